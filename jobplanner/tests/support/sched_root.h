// A scheduler installation of a test's own: root, configuration, logs,
// registry and runtime directories, server.conf, and the service host, the
// launchers and the scheduler's library in <scheduler root>/bin.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "test_env.h"

namespace vxtest {

class SchedRoot {
  public:
    // Points this process (and the children it starts) at the new
    // installation. update_action is server.conf's "Update Action".
    explicit SchedRoot(int update_action = 2);
    ~SchedRoot();

    const std::string& root() const { return root_.path(); }
    std::string sched_root() const { return root_.path() + "/controller/scheduler"; }
    std::string config(const std::string& name) const { return root_.path() + "/config/" + name; }
    std::string private_file(const std::string& name) const {
        return sched_root() + "/private/" + name;
    }
    // Sets one key of server.conf's section (by name) and writes it.
    void set_server_conf(int constant, int value);
    int server_conf(int constant);

  private:
    TempDir root_;
    TempDir registry_;
    TempDir runtime_;
};

// Polls until the condition holds or the time is up.
bool eventually(const std::function<bool()>& condition, int timeout_ms = 10000);

// Ends a child of the test: the signal, then SIGKILL when it has not ended
// within the time. A child that outlived its test would keep what it
// inherited (a lock held around the test run among them) for good.
void end_child(pid_t pid, int signal_number = SIGTERM, int timeout_ms = 60000);

}  // namespace vxtest
