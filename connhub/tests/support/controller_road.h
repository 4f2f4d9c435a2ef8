// A controller on loopback for the clients' road tests: the scheduler's
// daemons (a test stage in the job engine's place) and its interface
// server, a connection server over TLS, and a console's preferences. The
// jobs run as a user of the test's own, so the controller needs root.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "api_server.h"
#include "hub_test.h"
#include "sched_root.h"

namespace hubtest {

class ControllerRoad {
  public:
    explicit ControllerRoad(const char* user_prefix) : user(user_prefix) {}

    // Starts everything; false when the jobs' user could not be made.
    bool start_controller() {
        namespace fs = std::filesystem;
        if (!user.made()) return false;
        fs::permissions(install.root(), fs::perms(0755));
        for (int constant : {31, 51, 101}) sched_root.set_server_conf(constant, 1);
        sched_root.set_server_conf(154, 2);
        fs::create_symlink(VX_TEST_STAGE, install.path("controller/bin/jobengine"));
        api_server = std::make_unique<vxtest::ApiServer>(&sched_root);
        active = std::make_unique<vxtest::Daemon>(&sched_root, "runnerlauncher", "active.pid");
        archive = std::make_unique<vxtest::Daemon>(&sched_root, "historylauncher", "archive.pid");
        intake = std::make_unique<vxtest::Daemon>(&sched_root, "intakelauncher", "submit.pid");
        server = std::make_unique<Server>();
        fs::create_directories(install.path("console/preferences"));
        vxtest::write_file(install.path("console/preferences/preferences.cf"),
                           "[Location]\nDefaults location=0\nTemplate location=0\n");
        return true;
    }
    // Stops the connection server first, so no request reaches a daemon
    // that is stopping.
    void stop_controller() {
        server.reset();
        intake.reset();
        archive.reset();
        active.reset();
        api_server.reset();
    }

    // What the test stage does in the jobs submitted from now on: the
    // application parameters the console's job defaults carry.
    void stage_does(const std::string& parameters) {
        vxtest::write_file(install.path("console/preferences/defaults.cf"),
                           "[Application]\nApplication Params=" + parameters + "\n");
    }
    std::string active_dir(const std::string& id) const {
        return sched_root.sched_root() + "/active/" + id;
    }

    vxtest::SchedRoot sched_root;
    Installation install{sched_root.root()};
    TestUser user;
    std::unique_ptr<vxtest::ApiServer> api_server;
    std::unique_ptr<vxtest::Daemon> active;
    std::unique_ptr<vxtest::Daemon> archive;
    std::unique_ptr<vxtest::Daemon> intake;
    std::unique_ptr<Server> server;
};

}  // namespace hubtest
