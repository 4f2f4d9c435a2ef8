// The C API against what it is built on:
// - a command line that fails in parsing, through jobctl_do_command_ex,
//   against cli_dcl_parse of the same line (goal: at most 1.5 times);
// - 10,000 tagged value lines against fprintf of the same text (2 times);
// - jobctl_connect on loopback against nodelink_connect (1.1 times).
//
//   build/bench/jobctl_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "fake_hub.h"
#include "jobctl_command_table.h"
#include "jobctl_internal.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

const char* const kBadLine =
    "hold -job=12 -controller=ctl.example -controller_user=operator -reason=maintenance";

struct Env {
    Env() : dir("jobctl") {
        setenv("VX_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
        std::filesystem::create_directories(dir.path() + "/root/config/SSL");
        std::filesystem::create_directories(dir.path() + "/root/temp");
        std::string root = dir.path() + "/root";
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        nodelink_init();
        sink = std::fopen("/dev/null", "we");
    }
    ~Env() { std::fclose(sink); }

    vxbench::ScratchDir dir;
    FILE* sink = nullptr;
};

Env& env() {
    static Env instance;
    return instance;
}

void BM_InterpretFailingLine(benchmark::State& state) {
    jobctl_set_output_stream(env().sink);
    for (auto _ : state) benchmark::DoNotOptimize(jobctl_do_command_ex(kBadLine, nullptr));
    jobctl_set_output_stream(stdout);
}
BENCHMARK(BM_InterpretFailingLine);

void BM_ParseFailingLine(benchmark::State& state) {
    for (auto _ : state) {
        cli_init();
        cli_set_parse_mode(1);
        cli_set_command_table(command_table(), VERB_COUNT);
        benchmark::DoNotOptimize(cli_dcl_parse(kBadLine));
        cli_clean_up();
        err_clear_error_stack();
    }
}
BENCHMARK(BM_ParseFailingLine);

constexpr int kLines = 10000;

void BM_TaggedValueLines(benchmark::State& state) {
    jobctl_set_output_stream(env().sink);
    jobctl_print_set_tagged_output(1);
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i)
            jobctl_print_formated_string("source_directory", "/data/in & <out>");
    jobctl_print_set_tagged_output(0);
    jobctl_set_output_stream(stdout);
}
BENCHMARK(BM_TaggedValueLines);

void BM_FprintfValueLines(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i)
            std::fprintf(env().sink, "<%s>%s</%s>\n", "source_directory",
                         "/data/in &amp; &lt;out&gt;", "source_directory");
}
BENCHMARK(BM_FprintfValueLines);

void BM_JobctlConnect(benchmark::State& state) {
    nltest::FakeHub hub;
    session_handle session = nullptr;
    jobctl_allocate_session(&session, 4);
    jobctl_set_credentials(session, "127.0.0.1", "user", "pw", nullptr, nullptr, 0, hub.port(), 0);
    for (auto _ : state) {
        if (!jobctl_connect(session)) state.SkipWithError(err_get_error_msg());
        jobctl_disconnect(session);
    }
    jobctl_free_session(&session);
}
BENCHMARK(BM_JobctlConnect);

void BM_NodelinkConnect(benchmark::State& state) {
    nltest::FakeHub hub;
    nodelink_session* session = nodelink_allocate_session(4);
    nodelink_set_session_connect_info(session, "127.0.0.1", hub.port());
    nodelink_set_session_credentials(session, "user", "pw", nullptr);
    nodelink_set_session_temp_dir(session, keytables_get_temp_dir());
    for (auto _ : state) {
        if (!nodelink_connect(session)) state.SkipWithError(err_get_error_msg());
        nodelink_disconnect(session);
    }
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}
BENCHMARK(BM_NodelinkConnect);

}  // namespace
