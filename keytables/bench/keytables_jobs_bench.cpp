// Job utilities of the key-table library: the snapshot list check on a
// 1,000,000-line list against reading the same list line by line with the
// foundation's line reader (anchor; goal within 1.2x), and reading a
// 100,000-line user-defined list in the ANSI code page (CP1252) against
// `iconv -f CP1252 -t UTF-8` on the same file (anchor; goal within 1.5x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "bench_support.h"
#include "keytables.h"
#include "utils/udl_reader.h"

extern char** environ;

namespace {

// A sorted snapshot list as the producer writes it: a header with the
// times, one line per entry, and the end line.
std::string write_list(const std::string& dir, long lines) {
    std::string path = dir + "/list.srt";
    FILE* out = fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    std::fputs(
        "status=OK\ntime_format=short\nsnapshot_start_time=6500000A\n"
        "snapshot_end_time=6500002A\n",
        out);
    for (long i = 0; i < lines; ++i)
        std::fprintf(out, "F 0000000000001000 6500000A 00000000 dir%ld/sub/file%08ld.dat\n",
                     i / 1000, i);
    std::fputs("END\n", out);
    fclose(out);
    return path;
}

// Include specifications with letters of the upper half of CP1252.
std::string write_udl(const std::string& dir, long lines) {
    std::string path = dir + "/list.udl";
    FILE* out = fopen(path.c_str(), "w");
    if (out == nullptr) std::abort();
    for (long i = 0; i < lines; ++i)
        std::fprintf(out, "d\xE9p\xF4t%ld\\caf\xE9_%08ld.txt,*.c\xF6\r\n", i / 100, i);
    fclose(out);
    return path;
}

void BM_CheckListHeader(benchmark::State& state) {
    vxbench::ScratchDir dir("keytables-list");
    std::string list = write_list(dir.path(), vxbench::setting("VX_BENCH_LINES", 1000000));
    for (auto _ : state) {
        int duration = 0;
        if (!check_list_header(list.c_str(), &duration) || duration != 32)
            state.SkipWithError(err_get_error_msg());
    }
}
BENCHMARK(BM_CheckListHeader)->Unit(benchmark::kMillisecond);

void BM_LineReaderAnchor(benchmark::State& state) {
    vxbench::ScratchDir dir("keytables-lines");
    std::string list = write_list(dir.path(), vxbench::setting("VX_BENCH_LINES", 1000000));
    for (auto _ : state) {
        FILE* in = fopen(list.c_str(), "r");
        long count = 0;
        for (char* line = nullptr; str_read_next_plain_line(in, &line) && line != nullptr;) {
            ++count;
            cv_free(&line);
        }
        fclose(in);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_LineReaderAnchor)->Unit(benchmark::kMillisecond);

void BM_ReadUdl(benchmark::State& state) {
    vxbench::ScratchDir dir("keytables-udl");
    setenv("VX_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
    std::string udl = write_udl(dir.path(), vxbench::setting("VX_BENCH_UDL_LINES", 100000));
    for (auto _ : state) {
        state.PauseTiming();
        ml_list non_recursive = nullptr, recursive = nullptr;
        ml_init_list(0, &non_recursive);
        ml_init_list(0, &recursive);
        state.ResumeTiming();
        if (!kt::add_udl_to_include_spec(&non_recursive, &recursive, udl.c_str()))
            state.SkipWithError(err_get_error_msg());
        // Freeing the lists is their owner's work, later.
        state.PauseTiming();
        ml_free(non_recursive);
        ml_free(recursive);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadUdl)->Unit(benchmark::kMillisecond);

// The reader alone: every line converted and cut out, no list built.
void BM_ReadUdlLines(benchmark::State& state) {
    vxbench::ScratchDir dir("keytables-udl-lines");
    setenv("VX_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
    std::string udl = write_udl(dir.path(), vxbench::setting("VX_BENCH_UDL_LINES", 100000));
    for (auto _ : state) {
        FILE* in = fopen(udl.c_str(), "r");
        size_t bytes = 0;
        if (!kt::read_udl(in, 0, [&](std::string_view line) {
                bytes += line.size();
                return true;
            }))
            state.SkipWithError(err_get_error_msg());
        fclose(in);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadUdlLines)->Unit(benchmark::kMillisecond);

void BM_IconvAnchor(benchmark::State& state) {
    vxbench::ScratchDir dir("keytables-iconv");
    std::string udl = write_udl(dir.path(), vxbench::setting("VX_BENCH_UDL_LINES", 100000));
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"iconv", "-f", "CP1252", "-t", "UTF-8", udl.c_str(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (posix_spawnp(&pid, "iconv", &actions, nullptr, const_cast<char**>(argv), environ) !=
                0 ||
            waitpid(pid, &status, 0) != pid || status != 0)
            state.SkipWithError("iconv failed");
        posix_spawn_file_actions_destroy(&actions);
    }
}
BENCHMARK(BM_IconvAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
