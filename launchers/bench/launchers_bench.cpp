// The service hosts' stop and the launchers' start, each against its
// plainest counterpart:
// - the stop control of the connection service (its exit event, as
//   "hubservice stop" sends it) to the host's end, against the same event
//   to a daemon that only waits for it; the server (a stand-in) stops at
//   once, so only the host's own part is measured;
// - a launcher's start to its function's entry, against the runner's
//   starter "imagestarter" running the same function of the same library.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "baselib.h"
#include "platform/service.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace service = vx::platform::service;

constexpr const char* kHub = "Vantorix Server";
constexpr const char* kPlain = "plain waiting daemon";

std::string read_text(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "re")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

void wait_for(const std::string& path, const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (read_text(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) throw std::runtime_error("no " + text);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

long long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void set_text(const char* key, const char* name, const std::string& text) {
    if (!new_reg_set_key_value(key, name, REG_SZ, text.c_str(),
                               static_cast<uint32_t>(text.size() + 1), REG_ROOT_LOCAL_MACHINE, 0))
        throw std::runtime_error(err_get_error_msg());
}

// One installation for the whole run, laid out as the tests lay theirs.
class Installation {
  public:
    Installation() {
        char pattern[] = "/tmp/vxbench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        root_ = dir_ + "/root";
        for (const char* sub : {"/registry", "/root/common", "/root/controller/scheduler/bin"})
            fs::create_directories(dir_ + sub);
        setenv("VX_REGISTRY_DIR", (dir_ + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        setenv("VX_STANDIN_MARKER", marker().c_str(), 1);
        std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (std::string(LAUNCHERS_BIN_DIR) + ":" + path).c_str(), 1);
        fs::copy_file(LAUNCHERS_BIN_DIR "/hubservice", common() + "/hubservice");
        fs::copy_file(LAUNCHERS_BIN_DIR "/intakelauncher", launcher());
        for (const char* name : {"libbaselib.so", "libkeytables.so", "liblaunchers.so"})
            fs::create_symlink(std::string(LAUNCHERS_LIB_DIR "/") + name, common() + "/" + name);
        fs::create_symlink(STANDIN_HUB_LIBRARY, common() + "/libconnhub.so");
        fs::create_symlink(STANDIN_SCHEDULER_LIBRARY,
                           root_ + "/controller/scheduler/bin/libjobplanner.so");
        set_text("SOFTWARE\\Vantorix", "RootDir", root_);
        set_text("SOFTWARE\\Vantorix", "CommonDir", common());
        service::install(kHub, {common() + "/hubservice", {}, kHub});
        service::install(kPlain, {BENCH_DAEMON, {marker()}, kPlain});
    }
    ~Installation() {
        service::stop(kHub, 1000);
        service::stop(kPlain, 1000);
        fs::remove_all(dir_);
    }
    std::string common() const { return root_ + "/common"; }
    std::string launcher() const { return root_ + "/controller/scheduler/bin/intakelauncher"; }
    std::string marker() const { return dir_ + "/marker"; }
    void clear_marker() const { fs::remove(marker()); }

  private:
    std::string dir_;
    std::string root_;
};

Installation& installation() {
    static Installation instance;
    return instance;
}

// Started detached and running; then the stop is timed.
void stop_service(benchmark::State& state, const char* name, const char* ready) {
    Installation& setup = installation();
    for (auto _ : state) {
        setup.clear_marker();
        if (service::start(name) != service::Status::kOk) state.SkipWithError("cannot start");
        wait_for(setup.marker(), ready);
        auto begin = std::chrono::steady_clock::now();
        service::stop(name, 10000);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

void BM_HubServiceStop(benchmark::State& state) {
    stop_service(state, kHub, "entered 1");
}
BENCHMARK(BM_HubServiceStop)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_WaitingDaemonStop(benchmark::State& state) {
    stop_service(state, kPlain, "started");
}
BENCHMARK(BM_WaitingDaemonStop)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// From just before the start to the entry's clock line.
long long entry_delay(long long began) {
    std::string text = read_text(installation().marker());
    size_t at = text.find("clock ");
    if (at == std::string::npos) throw std::runtime_error("the function did not run");
    return std::stoll(text.substr(at + 6)) - began;
}

void BM_LauncherStart(benchmark::State& state) {
    Installation& setup = installation();
    setenv("VX_STANDIN_CLOCK", "1", 1);
    std::string program = setup.launcher();
    char* argv[] = {program.data(), nullptr};
    for (auto _ : state) {
        setup.clear_marker();
        long long began = now_ns();
        pid_t child = 0;
        posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
        waitpid(child, nullptr, 0);
        state.SetIterationTime(static_cast<double>(entry_delay(began)) / 1e9);
    }
    unsetenv("VX_STANDIN_CLOCK");
}
BENCHMARK(BM_LauncherStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_ImageStarterStart(benchmark::State& state) {
    Installation& setup = installation();
    setenv("VX_STANDIN_CLOCK", "1", 1);
    err_init();
    api_init();
    for (auto _ : state) {
        setup.clear_marker();
        GAhandle handle = -1;
        api_allocate_handle(&handle, API_KIND_SHR);
        api_set_shr_image_name(handle, STANDIN_SCHEDULER_LIBRARY);
        api_set_shr_function(handle, 1);
        // A context makes the runner start the image in a child, through
        // the starter.
        api_set_context(handle, env_get_current_username(), "/");
        long long began = now_ns();
        if (!api_wait_shr(handle)) state.SkipWithError(err_get_error_msg());
        state.SetIterationTime(static_cast<double>(entry_delay(began)) / 1e9);
        api_free_handle(handle);
    }
    unsetenv("VX_STANDIN_CLOCK");
}
BENCHMARK(BM_ImageStarterStart)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace
