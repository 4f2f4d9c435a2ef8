// An installation of a test's own for the service hosts and launchers: the
// programs copied to where an installation keeps them (so each finds its
// libraries as installed), the system's libraries beside them, a registry,
// runtime and unit directory, and a way to run the programs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_env.h"

namespace launchtest {

constexpr const char* kHubService = "Vantorix Server";
constexpr const char* kScheduler = "Vantorix Scheduler";
constexpr const char* kPerformance = "Vantorix Performance Server";

struct Outcome {
    int status = -1;  // the exit status, -1 when it did not end in time
    std::string out;
    std::string err;
};

// A program started and not yet waited for.
struct Process {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

class ServiceRoot {
  public:
    // A bare installation with registry and runtime directories of its own.
    ServiceRoot();
    // The programs added to an installation that another fixture made (its
    // registry and runtime directories already in the environment).
    explicit ServiceRoot(const std::string& root);
    ~ServiceRoot();
    ServiceRoot(const ServiceRoot&) = delete;
    ServiceRoot& operator=(const ServiceRoot&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    std::string common() const { return path("common"); }
    std::string sched_bin() const { return path("controller/scheduler/bin"); }
    std::string hubservice() const { return common() + "/hubservice"; }
    std::string program(const std::string& name) const { return sched_bin() + "/" + name; }
    std::string temp(const std::string& name) const { return temp_.file(name); }
    std::string unit_dir() const { return temp_.file("units"); }

    // The system's libraries of the build, linked into the common directory.
    void put_system_libraries();
    // A server library (the build's or a stand-in) where its host runs it.
    void put_connhub(const std::string& library);
    void put_jobplanner(const std::string& library);

    // HKEY_LOCAL_MACHINE values.
    void set_text(const std::string& key, const std::string& name, const std::string& text);
    void set_number(const std::string& key, const std::string& name, uint32_t number);
    // A service's command line as installation registers it.
    void set_image_name(const std::string& service_key, const std::string& command);

    // Runs a program to its end (bounded), with extra "NAME=value" settings.
    Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {}, int timeout_ms = 60000);
    // The same in two steps: its output goes to files of its own.
    Process start(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});
    Outcome finish(const Process& process, int timeout_ms = 60000);

    // The service's daemon, or 0 when it does not run.
    pid_t daemon(const std::string& service) const;

  private:
    void lay_out();
    void stop_leftovers();

    vxtest::TempDir temp_;
    std::string root_;
    bool own_environment_ = false;
    int started_ = 0;
};

// Polls until the condition holds or the time is up.
bool eventually(const std::function<bool()>& condition, int timeout_ms = 20000);

// A loopback port nobody listened on when it was asked, drawn below the
// kernel's ephemeral range: a port the kernel hands out for bind(0) is one
// it also gives the next outgoing connection of any process, and the tests
// running side by side make many, so a service started seconds later could
// find it taken.
uint16_t free_port();

// Waits (bounded) until the process has ended; true when it did.
bool ended(pid_t pid, int timeout_ms = 20000);

}  // namespace launchtest
