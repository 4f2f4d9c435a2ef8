// The fixture of the Organizer's tools wizards against a fake hub: the
// toolkit on the display, the installation's temp and logs folders, the
// console's own registry keys and globals (the QMT edition), and connects
// run on the calling thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "nl_env.h"
#include "shell/communication.h"

namespace consoletest {

class ToolWizardTest : public nltest::NodelinkTest {
  protected:
    // A fixture's own set-up follows unless this skipped or failed.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        NodelinkTest::SetUp();
        std::filesystem::create_directories(root() + "/temp");
        std::filesystem::create_directories(root() + "/logs");
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        runner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
    }
    // After the fixture's own windows and hub are gone.
    void TearDown() override {
        if (IsSkipped()) return;
        CCommunication::SetConnectRunner(runner_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }

    CCommunication::ConnectRunner runner_;
};

}  // namespace consoletest
