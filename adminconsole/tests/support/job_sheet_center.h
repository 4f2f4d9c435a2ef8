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
#include "core/console_globals.h"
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
        session_ = nodelink_allocate_session(1);
        ASSERT_NE(session_, nullptr);
        nodelink_set_session_connect_info(session_, "127.0.0.1", server->port());
        nodelink_set_session_credentials(session_, user.name().c_str(),
                                         hubtest::TestUser::kPassword, nullptr);
        nodelink_set_session_temp_dir(session_, files_.path().c_str());
        nodelink_set_session_ssl(session_, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
        chmod(files_.path().c_str(), 0777);
        ASSERT_EQ(nodelink_connect(session_), 1) << err_get_error_msg();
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
        if (session_ != nullptr) {
            nodelink_disconnect(session_);
            nodelink_free_session(session_);
            nodelink_free_session_handle(session_);
        }
        stop_controller();
    }

    vxtest::TempDir files_;
    nodelink_session* session_ = nullptr;
    CCommunication communication_;
};
