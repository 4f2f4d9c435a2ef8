/*
 * Runs real message boxes and compares the code each one returns with the button or key that
 * closed it. A box blocks its caller until it closes, so a test first registers a callback with
 * WhenShown and then opens the box; the callback runs while the box waits and presses something in
 * it. The hook test needs no callback, because the hook supplies the result.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include "gui_test.h"
#include "ui/testing/modal_hook.h"

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::WhenShown;

class MessageBoxTest : public GuiTest {};

// Clicks the button that answers `code` in the box captioned `caption`.
void PressButtonWhenShown(const char* caption, int code) {
    // The box does not exist yet at this point, so it is given as a lookup by caption and not as a
    // pointer.
    WhenShown([caption] { return ui::testing::FindTopLevel(caption); },
              [code](wxWindow* box) {
                  // A button's window id is the code it answers, so the code alone finds it.
                  wxWindow* button = box->FindWindow(code);
                  ASSERT_NE(button, nullptr) << "no button for " << code;
                  wxCommandEvent click(wxEVT_BUTTON, code);
                  click.SetEventObject(button);
                  button->ProcessWindowEvent(click);
              });
}

TEST_F(MessageBoxTest, EveryButtonAnswersItsCode) {
    const unsigned types[] = {MB_OK,    MB_OKCANCEL,    MB_ABORTRETRYIGNORE, MB_YESNOCANCEL,
                              MB_YESNO, MB_RETRYCANCEL, MB_CANCELTRYCONTINUE};
    for (unsigned type : types) {
        for (int code : ui::MessageBoxButtons(type)) {
            SCOPED_TRACE(testing::Message() << "type " << type << " button " << code);
            PressButtonWhenShown("Buttons", code);
            // The icon bit is added here but not in the MessageBoxButtons call above, so the pass
            // also shows that an icon leaves the answers alone.
            EXPECT_EQ(ui::MessageBox(nullptr, "Press a button", "Buttons", type | MB_ICONQUESTION),
                      code);
        }
    }
    // The loop takes its codes from MessageBoxButtons itself and would not notice one missing from
    // the list, so two lists are spelled out.
    EXPECT_EQ(ui::MessageBoxButtons(MB_ABORTRETRYIGNORE),
              (std::vector<int>{IDABORT, IDRETRY, IDIGNORE}));
    EXPECT_EQ(ui::MessageBoxButtons(MB_RETRYCANCEL), (std::vector<int>{IDRETRY, IDCANCEL}));
}

TEST_F(MessageBoxTest, KeysThroughTheXServer) {
    struct Case {
        unsigned type;
        int key;
        int result;
        int modifiers = 0;
    };
    // Escape answers Cancel, or No in a Yes/No box, or OK when that is the sole button. Return
    // answers the default button: MB_DEFBUTTON3 on Abort, Retry, Ignore gives IDIGNORE, and with
    // no MB_DEFBUTTON flag the first button counts, so Retry/Cancel gives IDRETRY.
    const Case cases[] = {
        {MB_OK | MB_ICONSTOP, WXK_ESCAPE, IDOK},
        {MB_OKCANCEL, WXK_ESCAPE, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION, WXK_ESCAPE, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, WXK_RETURN, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, WXK_RETURN, IDIGNORE},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, WXK_RETURN, IDRETRY},
        {MB_YESNO, WXK_ESCAPE, IDNO},
        {MB_ABORTRETRYIGNORE, 'R', IDRETRY, wxMOD_ALT},
        {MB_YESNOCANCEL, 'N', IDNO, wxMOD_ALT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " key " << c.key);
        WhenShown([] { return ui::testing::FindTopLevel("Keys"); },
                  [&](wxWindow*) { PressKey(c.key, c.modifiers); });
        EXPECT_EQ(ui::MessageBox(nullptr, "Press a key", "Keys", c.type), c.result);
    }
}

TEST_F(MessageBoxTest, EscapeCannotLeaveABoxWithoutCancelOrNo) {
    // Abort/Retry/Ignore has neither: Escape does nothing, so the box is
    // still there when Ignore is pressed after it.
    WhenShown([] { return ui::testing::FindTopLevel("No way out"); },
              [](wxWindow* box) {
                  PressKey(WXK_ESCAPE);
                  // The condition never holds, so this just handles events for 0.3 seconds, giving
                  // Escape time to take effect before Ignore is pressed.
                  ui::testing::RunUntil([] { return false; }, 0.3);
                  wxCommandEvent click(wxEVT_BUTTON, IDIGNORE);
                  box->FindWindow(IDIGNORE)->ProcessWindowEvent(click);
              });
    EXPECT_EQ(ui::MessageBox(nullptr, "Go on?", "No way out", MB_ABORTRETRYIGNORE), IDIGNORE);
}

TEST_F(MessageBoxTest, HookRecordsAndAnswers) {
    ui::ModalHook hook;
    // One answer serves one box: the first takes IDRETRY and the second finds none left.
    hook.AnswerMessageBox(IDRETRY);
    EXPECT_EQ(ui::MessageBox(nullptr, "first", "Hooked", MB_RETRYCANCEL), IDRETRY);
    // Without an answer the default button stands, and the box is marked.
    EXPECT_EQ(ui::MessageBox(nullptr, "second", "Hooked", MB_YESNO | MB_DEFBUTTON2), IDNO);
    auto shown = hook.messagesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "first");
    EXPECT_TRUE(shown[0].answered);
    EXPECT_EQ(shown[1].caption, "Hooked");
    EXPECT_FALSE(shown[1].answered);
}

}  // namespace
