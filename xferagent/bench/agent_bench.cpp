// The transfer agent's costs against their anchors:
// - 1,000,000 progress events that change nothing (goal: under 1 us each),
//   played by the scripted command library;
// - a monitored loopback transfer through the real command library and
//   engine daemon against the same command run by the engine's own command
//   program without the agent (goal: within 5%), for 10,000 small files
//   and for 200 files of 4 MiB.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int run_agent(const char* program, const std::vector<std::string>& variables) {
    std::vector<std::string> entries = variables;
    for (char** variable = environ; *variable; ++variable) entries.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_UnchangedEvents(benchmark::State& state) {
    vxtest::TempDir dir;
    fs::create_directories(dir.file("job"));
    vxtest::write_file(dir.file("script"),
                       "counters\t0\t0\t0\nrepeat\t1000000\tcounters\t0\t0\t0\nstatus\t1\n");
    std::string lib = XFERAGENT_LIB_DIR;
    setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
    new_reg_set_key_value("SOFTWARE\\Vantorix", "CommonDir", REG_SZ, lib.c_str(),
                          static_cast<uint32_t>(lib.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    std::vector<std::string> variables = {
        "ZLANE_COMMAND_LINE=zlane x", "CV_HOME_DIR=" + dir.file("job"),
        "VANTORIX_CONFIG_FILE=" + dir.file("job/1_job.cf"), "VANTORIX_MONITOR_TRANSFER=TRUE",
        "XFERAPI_SCRIPT=" + dir.file("script")};
    for (auto _ : state)
        if (run_agent(XFERAGENT_SCRIPTED, variables) != 0) state.SkipWithError("the agent failed");
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_UnchangedEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Loopback {
    explicit Loopback(int files, size_t size) {
        engine = std::make_unique<zltest::EngineEnv>();
        std::string lib = XFERAGENT_LIB_DIR;
        new_reg_set_key_value("SOFTWARE\\Vantorix", "CommonDir", REG_SZ, lib.c_str(),
                              static_cast<uint32_t>(lib.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        daemon = std::make_unique<zltest::Daemon>(*engine);
        std::string block = zltest::random_bytes(size + 512, 3);
        std::string list;
        for (int n = 0; n < files; ++n) {
            std::string name = engine->file("src/d" + std::to_string(n % 50) + "/f" +
                                            std::to_string(n));
            fs::create_directories(fs::path(name).parent_path());
            vxtest::write_file(name, block.substr(static_cast<size_t>(n) % 512, size));
            list += name + "\n";
        }
        fs::create_directories(engine->file("job"));
        vxtest::write_file(engine->file("job/list"), list);
    }
    std::vector<std::string> arguments() const {
        return {"*",
                "\\\\localhost\\" + engine->file("dst/"),
                "-list=" + engine->file("job/list"),
                "-list_recursion_base=" + engine->file("src"),
                "-path_create=all",
                "-replace",
                "-context_file=" + engine->file("job/ctx"),
                "-port=" + std::to_string(daemon->port()),
                "-user=tester",
                "-password=any"};
    }
    std::unique_ptr<zltest::EngineEnv> engine;
    std::unique_ptr<zltest::Daemon> daemon;
};

void transfer_through_agent(benchmark::State& state, Loopback& loop) {
    // The same arguments as one command line: quoted values escape their backslashes.
    std::string command = "zlane * \"\\\\\\\\localhost\\\\" + loop.engine->file("dst/") + "\"";
    std::vector<std::string> arguments = loop.arguments();
    for (size_t i = 2; i < arguments.size(); ++i) command += " " + arguments[i];
    std::vector<std::string> variables = {"ZLANE_COMMAND_LINE=" + command,
                                          "CV_HOME_DIR=" + loop.engine->file("job"),
                                          "VANTORIX_CONFIG_FILE=" + loop.engine->file("job/1_job.cf"),
                                          "VANTORIX_MONITOR_TRANSFER=TRUE",
                                          "ZLANE_ACK_FILE=" + loop.engine->file("job/ack"),
                                          "ZLANE_NACK_FILE=" + loop.engine->file("job/nack")};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(loop.engine->file("dst"));
        fs::remove(loop.engine->file("job/ctx"));
        state.ResumeTiming();
        int code = run_agent(XFERAGENT_PROGRAM, variables);
        if (code != 0) {
            state.SkipWithError(("exit " + std::to_string(code) + " " +
                                 vxtest::read_file(loop.engine->file("job/1_job.cf")))
                                    .c_str());
            break;
        }
    }
}

void transfer_without_agent(benchmark::State& state, Loopback& loop) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(loop.engine->file("dst"));
        fs::remove(loop.engine->file("job/ctx"));
        state.ResumeTiming();
        zltest::RunResult run = zltest::run_program(VX_ZLANE, loop.arguments());
        if (run.exit_code % 2 != 1) {
            state.SkipWithError((run.out + run.err).c_str());
            break;
        }
    }
}

Loopback& small_files() {
    static Loopback made(10000, 1024);
    return made;
}
Loopback& large_files() {
    static Loopback made(200, 4 << 20);
    return made;
}

void BM_SmallFilesMonitoredAgent(benchmark::State& state) {
    transfer_through_agent(state, small_files());
}
void BM_SmallFilesWithoutAgent(benchmark::State& state) {
    transfer_without_agent(state, small_files());
}
void BM_LargeFilesMonitoredAgent(benchmark::State& state) {
    transfer_through_agent(state, large_files());
}
void BM_LargeFilesWithoutAgent(benchmark::State& state) {
    transfer_without_agent(state, large_files());
}
BENCHMARK(BM_SmallFilesMonitoredAgent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SmallFilesWithoutAgent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LargeFilesMonitoredAgent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LargeFilesWithoutAgent)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
