// A job sheet on the screen against a real controller on loopback (the
// connection server over TLS and the scheduler's daemons): a session of
// the test's user is the console's connection to a Linux controller of
// version 2.027. Jobs run as a user the fixture makes, so the tests need
// root; they are skipped without it or without a display.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "baselib/errors.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "test_env.h"

class JobSheetCenterTest : public ui::testing::GuiTest, protected hubtest::ControllerRoad {
  protected:
    // The test user's name starts with the prefix (one per test program).
    explicit JobSheetCenterTest(const char* userPrefix) : ControllerRoad(userPrefix) {}

    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        session_ = hubtest::connect_user_session(*server, user.name(), hubtest::TestUser::kPassword,
                                                 files_.path());
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        g_consoleGlobals.appType = kEditionQMT;
        communication_.m_remoteVersion = 2.027;
        communication_.m_linuxCenter = TRUE;
        communication_.m_unixCenter = TRUE;
        communication_.m_dirSeparator = "/";
        communication_.m_session = session_;
        g_consoleGlobals.pCommunication = &communication_;
    }
    void TearDown() override {
        g_consoleGlobals.pCommunication = nullptr;
        communication_.m_session = nullptr;
        InitConsoleGlobals();
        hubtest::end_session(session_);
        stop_controller();
    }

    vxtest::TempDir files_;
    nodelink_session* session_ = nullptr;
    CCommunication communication_;
};
