#include "shell/check_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "ui/testing/modal_hook.h"

namespace {

class CheckErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        err_clear_error_stack();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override {
        InitConsoleGlobals();
        err_clear_error_stack();
    }
    ui::ModalHook hook_;
};

TEST_F(CheckErrorTest, TextThenTheErrorStack) {
    err_add_text_error("the reason below");
    hook_.AnswerMessageBox(IDRETRY);
    EXPECT_EQ(CheckError(nullptr, "It failed.", "Utilities", TRUE, MB_RETRYCANCEL, FALSE), IDRETRY);
    auto shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.StartsWith("It failed.\n"));
    EXPECT_NE(shown[0].text.Find("the reason below"), wxNOT_FOUND);
    EXPECT_EQ(shown[0].caption, "Utilities - QMT");

    // Without the stack, or with an empty one, the text stands alone.
    CheckError(nullptr, "Alone.", "GUI", FALSE, MB_OK, FALSE);
    err_clear_error_stack();
    CheckError(nullptr, "Empty stack.", "GUI", TRUE, MB_OK, FALSE);
    shown = hook_.messagesShown();
    EXPECT_EQ(shown[1].text, "Alone.");
    EXPECT_EQ(shown[2].text, "Empty stack.");
}

TEST_F(CheckErrorTest, SystemErrorGoesOnTopOfTheStack) {
    err_add_text_error("older entry");
    CheckError(nullptr, "Cannot open.", "GUI", TRUE, MB_OK, TRUE, ENOENT);
    auto shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 1u);
    int reason = shown[0].text.Find("No such file or directory");
    EXPECT_NE(reason, wxNOT_FOUND);
    EXPECT_GT(shown[0].text.Find("older entry"), reason) << "the older context stays below";
}

TEST_F(CheckErrorTest, CapturedMessagesAreKeptNotShown) {
    g_consoleGlobals.captureMessages = 1;
    EXPECT_EQ(DisplayString(nullptr, "kept text", "GUI", MB_YESNO), IDOK);
    EXPECT_EQ(g_consoleGlobals.lastMessage, "kept text");
    EXPECT_TRUE(hook_.messagesShown().empty());
    g_consoleGlobals.captureMessages = 0;
    hook_.AnswerMessageBox(IDYES);
    EXPECT_EQ(DisplayString(nullptr, "shown text", "GUI", MB_YESNO), IDYES);
    EXPECT_EQ(g_consoleGlobals.lastMessage, "kept text");
}

}  // namespace
