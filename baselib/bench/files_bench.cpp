// The generic-file layer against the system's own tools and calls:
// - copying one large file with gf_copy_plain_file against cp (goal: within
//   5%); VX_BENCH_COPY_MB sets the size (default 1024);
// - file facts of many files against plain stat; VX_BENCH_FACT_FILES sets
//   the count (default 100000).
// The files live in a directory under /tmp that is removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib.h"
#include "bench_support.h"

namespace {

using vxbench::setting;

// Times plain file copies and file fact lookups through the gf calls, each beside a baseline: the
// cp command for copies and stat for facts. Input files are created on first use inside one
// scratch directory and shared by the benchmarks that follow. Each benchmark asks for its input
// before its loop, so creation is not timed.
vxbench::ScratchDir& workspace() {
    static vxbench::ScratchDir space("files");
    return space;
}

// Creates the source once, in whole blocks of 1 MiB, so the default setting of 1024 makes 1 GiB. A
// short or failed write aborts the program, as a smaller file would falsify the byte rates.
const std::string& big_file() {
    static const std::string name = [] {
        std::string file = workspace().path() + "/source.bin";
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> block(1 << 20);
        // As 131 is odd, every run of 256 bytes holds each byte value once: 7, 138, 13 and so on.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        for (long mb = 0; mb < setting("VX_BENCH_COPY_MB", 1024); ++mb) {
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                std::abort();
            }
        }
        close(fd);
        return file;
    }();
    return name;
}

void BM_CopyWithLayer(benchmark::State& state) {
    const std::string& source = big_file();
    std::string target = workspace().path() + "/copy-layer.bin";
    for (auto _ : state) {
        if (!gf_copy_plain_file(source.c_str(), target.c_str())) state.SkipWithError("copy failed");
        // Removing the copy is not timed, and it makes each round create its target anew instead
        // of overwriting one.
        state.PauseTiming();
        unlink(target.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * setting("VX_BENCH_COPY_MB", 1024) * (1 << 20));
}
// Wall time is reported, since a copy may spend much of its time waiting rather than on the CPU.
BENCHMARK(BM_CopyWithLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CopyWithCp(benchmark::State& state) {
    const std::string& source = big_file();
    std::string target = workspace().path() + "/copy-cp.bin";
    // Has cp carry over mode, times and extended attributes too. The quotes keep the shell from
    // splitting the paths.
    std::string command = "cp --preserve=mode,timestamps,xattr '" + source + "' '" + target + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
        state.PauseTiming();
        unlink(target.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * setting("VX_BENCH_COPY_MB", 1024) * (1 << 20));
}
// Real time is essential here: cp runs in a child process, whose CPU time is not part of this
// thread's.
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Creates empty files, as only their metadata is looked at. The list is static, so the fact
// benchmarks share one set of files.
const std::vector<std::string>& many_files() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> files;
        std::string dir = workspace().path() + "/facts";
        mkdir(dir.c_str(), 0755);
        long count = setting("VX_BENCH_FACT_FILES", 100000);
        for (long i = 0; i < count; ++i) {
            files.push_back(dir + "/file-" + std::to_string(i) + ".dat");
            int fd = open(files.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            close(fd);
        }
        return files;
    }();
    return names;
}

void BM_FactsPlainStat(benchmark::State& state) {
    const auto& files = many_files();
    for (auto _ : state) {
        for (const std::string& name : files) {
            struct stat facts;
            // Consuming the result keeps the call from being dropped as unused.
            benchmark::DoNotOptimize(stat(name.c_str(), &facts));
        }
    }
    // Counts files, not passes: 10 passes over 100000 files are 1000000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_FactsPlainStat)->Unit(benchmark::kMillisecond);

void BM_FactsFileExist(benchmark::State& state) {
    const auto& files = many_files();
    for (auto _ : state) {
        for (const std::string& name : files) benchmark::DoNotOptimize(gf_file_exist(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_FactsFileExist)->Unit(benchmark::kMillisecond);

void BM_FactsModifyTime(benchmark::State& state) {
    const auto& files = many_files();
    for (auto _ : state) {
        for (const std::string& name : files) {
            time_t seconds = 0;
            benchmark::DoNotOptimize(gf_get_plain_file_modify_time(name.c_str(), &seconds));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_FactsModifyTime)->Unit(benchmark::kMillisecond);

// The handle's information read: type, times, size and NT attributes.
void BM_FactsHandleInfo(benchmark::State& state) {
    const auto& files = many_files();
    gf_handle handle = -1;
    gf_allocate_handle(&handle);
    for (auto _ : state) {
        for (const std::string& name : files) {
            // One handle serves all files, so giving it the next name is part of the time per
            // file.
            gf_set_res_file_name(handle, name.c_str());
            benchmark::DoNotOptimize(gf_get_file_info(handle));
        }
    }
    gf_free_handle(handle);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_FactsHandleInfo)->Unit(benchmark::kMillisecond);

}  // namespace
