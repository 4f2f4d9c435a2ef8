// Helpers of the engine's tests: a private installation (registry, runtime
// and system directories, access rules), the daemon run as the real
// program on a free loopback port, and the command program run as a child.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_env.h"

namespace zltest {

// A fresh installation for one test: VX_REGISTRY_DIR, VX_RUNTIME_DIR and
// VX_SYSTEM_DIR point into a temporary directory; the registry names the
// build's programs and libraries and an access-rule file that approves
// every requester.
class EngineEnv {
  public:
    // With `shared`, the registry and runtime directories the process
    // already points at (another installation's) are kept.
    enum class Registry { kOwn, kShared };
    explicit EngineEnv(Registry registry = Registry::kOwn);
    ~EngineEnv();
    EngineEnv(const EngineEnv&) = delete;
    EngineEnv& operator=(const EngineEnv&) = delete;

    const vxtest::TempDir& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::string& runtime_dir() const { return runtime_dir_; }
    // Replaces the access rules.
    void set_rules(const std::string& text) const;
    // A text value of the engine's key.
    void set_engine_value(const std::string& name, const std::string& value) const;
    void set_engine_number(const std::string& name, uint32_t value) const;

  private:
    vxtest::TempDir dir_;
    std::string runtime_dir_;
};

// The result of a program run.
struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments to its end (stdin from /dev/null unless
// input is given), collecting its output.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {});
// Starts a program in the background; its pid.
pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::string& output_file);

// The program and arguments that run `program` inside a network namespace
// (`ip netns exec`); unchanged for an empty namespace name.
std::pair<std::string, std::vector<std::string>> in_namespace(const std::string& ns,
                                                              const std::string& program,
                                                              std::vector<std::string> args);

// The daemon on a free port (of 127.0.0.1, or inside a network namespace),
// in user mode unless told otherwise; stopped (kill file) when the object
// goes.
class Daemon {
  public:
    explicit Daemon(const EngineEnv& env, std::vector<std::string> options = {"-mode=user"},
                    const std::string& ns = {});
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running() const;
    // Writes the kill file and waits (bounded) for the daemon to end; the
    // children it leaves (a session whose partner is gone) are killed.
    bool stop();
    std::string kill_file() const;

  private:
    const EngineEnv& env_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Every process below `pid` (children first found, deepest last).
std::vector<pid_t> descendants(pid_t pid);

// A port nobody listens on right now.
int free_port();

// zlane against the daemon: the arguments, then -port, -user and
// -password (a daemon in user mode checks no password).
RunResult zlane(const Daemon& daemon, std::vector<std::string> args);
// The remote form of a local path on the daemon's host.
std::string remote(const std::string& path);

// A proxy on a free loopback port: each connection is forwarded to the
// target port, one at a time, counting every byte. With a hook, the
// connecting side's bytes go frame by frame (the engine's frames) and the
// hook may change each frame before it is passed on.
class ForwardingProxy {
  public:
    using FrameHook = std::function<void(unsigned char* frame, uint32_t length)>;
    // Called with the count of the connecting side's bytes passed on so
    // far, before each further chunk goes on; for protocols of any frame.
    struct ByteWatch {
        std::function<void(int64_t forwarded)> on_forward;
    };
    explicit ForwardingProxy(int target_port, FrameHook hook = {});
    ForwardingProxy(int target_port, ByteWatch watch);
    ~ForwardingProxy();
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    int port() const { return port_; }
    int64_t bytes() const { return bytes_; }

  private:
    void start();
    void serve();
    void pump(int from, int to, bool upstream = false);
    void forward_frames(int from, int to);

    int target_;
    FrameHook hook_;
    ByteWatch watch_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int64_t> bytes_{0};
    std::thread thread_;
};

// Two network namespaces joined by the link emulator (a TUN device in each,
// packets delayed each way, a seeded share of the command side's packets
// dropped): the command side at 10.200.0.1, the daemon's at 10.200.0.2.
// Needs root; `why_not()` says why the link is not up.
class NamespaceLink {
  public:
    static constexpr const char* kCommandAddress = "10.200.0.1";
    static constexpr const char* kDaemonAddress = "10.200.0.2";

    NamespaceLink(int delay_ms, int loss_per_mille, unsigned seed);
    ~NamespaceLink();
    NamespaceLink(const NamespaceLink&) = delete;
    NamespaceLink& operator=(const NamespaceLink&) = delete;

    bool up() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    const std::string& command_ns() const { return command_ns_; }
    const std::string& daemon_ns() const { return daemon_ns_; }
    // From now on the link loses every packet.
    void drop_everything() const;

  private:
    bool start_emulator(int delay_ms, int loss_per_mille, unsigned seed);

    std::string command_ns_;
    std::string daemon_ns_;
    std::vector<std::string> made_;
    pid_t emulator_ = -1;
    std::string why_not_;
};

std::string random_bytes(size_t size, unsigned seed);
bool same_file(const std::string& a, const std::string& b);

}  // namespace zltest
