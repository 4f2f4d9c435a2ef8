// Starting a trivial child: through the process runner (handle, context,
// log file, spawn, wait, exit record) against posix_spawn and waitpid
// alone. Goal: the runner adds little beyond the spawn itself.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "baselib.h"

extern char** environ;

namespace {

constexpr const char* kTrivial = "/bin/true";

std::string scratch_directory() {
    static std::string dir = [] {
        std::string made = (std::filesystem::temp_directory_path() / "vxrunbench-XXXXXX").string();
        if (mkdtemp(made.data()) == nullptr) std::abort();
        setenv("VX_RUNTIME_DIR", (made + "/run").c_str(), 1);
        setenv("VX_REGISTRY_DIR", (made + "/registry").c_str(), 1);
        return made;
    }();
    return dir;
}

void BM_RunnerSyncExecute(benchmark::State& state) {
    std::string log = scratch_directory() + "/bench.log";
    GAhandle handle = -1;
    if (!api_allocate_handle(&handle, API_KIND_USER)) std::abort();
    for (auto _ : state) {
        if (!api_sync_execute_user_image(handle, kTrivial, nullptr, log.c_str(), nullptr, nullptr,
                                         nullptr, nullptr, 0)) {
            state.SkipWithError(err_get_error_msg());
            break;
        }
    }
    api_free_handle(handle);
}
BENCHMARK(BM_RunnerSyncExecute)->Unit(benchmark::kMicrosecond);

void BM_RunnerSystemCommand(benchmark::State& state) {
    scratch_directory();
    for (auto _ : state) {
        int code = -1;
        if (!api_system_command(kTrivial, nullptr, &code) || code != 0) {
            state.SkipWithError(err_get_error_msg());
            break;
        }
    }
}
BENCHMARK(BM_RunnerSystemCommand)->Unit(benchmark::kMicrosecond);

void BM_PosixSpawnDirect(benchmark::State& state) {
    char* argv[] = {const_cast<char*>(kTrivial), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, kTrivial, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_PosixSpawnDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
