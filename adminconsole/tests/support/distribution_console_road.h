// The road of the distribution details windows' tests: a real controller
// on loopback whose scheduler runs the build's distribution coordinator
// from the J5 center's programs (where the connection server looks for it)
// and the spread stand-ins' fixture in the edges' job engine's place, and
// the console connected to it over TLS in the J5 edition's words. The
// controller runs its jobs as a user of the test's own, so the road needs
// root; a test skips without it, or without a display.
//
// The test's target defines SPREADHOST and SPREAD_FIXTURE (the coordinator
// and the fixture of the build).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "baselib/errors.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "nodelink.h"
#include "shell/communication.h"

namespace consoletest {

class DistributionConsoleRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    // `account`: the road's job owner (each road test has its own).
    explicit DistributionConsoleRoad(const char* account) : ControllerRoad(account) {}

    void SetUp() override {
        namespace fs = std::filesystem;
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        const std::string j5 = install.set_j5_root("J5");
        fs::create_directories(j5 + "/center/bin");
        fs::create_symlink(SPREADHOST, j5 + "/center/bin/spreadhost");
        fs::remove(install.path("controller/bin/jobengine"));
        fs::create_symlink(SPREAD_FIXTURE, install.path("controller/bin/jobengine"));
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        session_ = hubtest::connect_user_session(*server, user.name(), hubtest::TestUser::kPassword,
                                                 files_.path());
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionJ5;
        communication_.m_session = session_;
        g_consoleGlobals.pCommunication = &communication_;
    }

    // A gated edge still waiting ends now, before the daemons stop.
    void ReleaseEdge(const std::string& id) {
        if (std::filesystem::exists(active_dir(id))) {
            vxtest::write_file(active_dir(id) + "/release", "");
        }
    }

    // The console's connection ends and the controller stops; the test ends
    // its own windows and jobs first.
    void EndRoad() {
        g_consoleGlobals.pCommunication = nullptr;
        communication_.m_session = nullptr;
        InitConsoleGlobals();
        hubtest::end_session(session_);
        stop_controller();
    }

    nodelink_session* session_ = nullptr;
    CCommunication communication_;
    vxtest::TempDir files_;
};

}  // namespace consoletest
