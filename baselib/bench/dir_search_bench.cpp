// Directory searches of a handle against a plain readdir and lstat of every
// entry (what the search must at least do); VX_BENCH_DIR_FILES sets the
// number of files (default 20000). Also the next version name among many
// versions. The files live in a directory under /tmp that is removed at exit.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "baselib.h"
#include "bench_support.h"

namespace {

using vxbench::setting;

// The scratch directory with its numbered log files.
class Workspace : public vxbench::ScratchDir {
  public:
    Workspace() : ScratchDir("dir") {
        const std::string& dir = path();
        for (long i = 0; i < setting("VX_BENCH_DIR_FILES", 20000); ++i) {
            char name[32];
            snprintf(name, sizeof name, "/run.log.%05ld", i + 1);
            int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            close(fd);
        }
    }
};

Workspace& workspace() {
    static Workspace space;
    return space;
}

void BM_PlainReaddirLstat(benchmark::State& state) {
    const std::string& dir = workspace().path();
    long count = 0;
    for (auto _ : state) {
        DIR* listing = opendir(dir.c_str());
        while (struct dirent* entry = readdir(listing)) {
            if (fnmatch("*.0*", entry->d_name, 0) != 0) continue;
            struct stat facts;
            std::string full = dir + "/" + entry->d_name;
            benchmark::DoNotOptimize(lstat(full.c_str(), &facts));
            ++count;
        }
        closedir(listing);
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_PlainReaddirLstat)->Unit(benchmark::kMillisecond);

void BM_HandleSearch(benchmark::State& state) {
    std::string pattern = workspace().path() + "/*.0*";
    gf_handle handle = GF_NO_HANDLE;
    gf_allocate_handle(&handle);
    gf_set_file_name(handle, pattern.c_str());
    long count = 0;
    for (auto _ : state) {
        if (!gf_init_search(handle)) state.SkipWithError("search failed");
        while (gf_next_file(handle)) ++count;
    }
    gf_free_handle(handle);
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_HandleSearch)->Unit(benchmark::kMillisecond);

void BM_NextVersionName(benchmark::State& state) {
    std::string base = workspace().path() + "/run.log";
    gf_handle handle = GF_NO_HANDLE;
    gf_allocate_handle(&handle);
    gf_set_file_name(handle, base.c_str());
    for (auto _ : state) {
        if (!gf_set_new_version_name(handle)) state.SkipWithError("version failed");
    }
    gf_free_handle(handle);
}
BENCHMARK(BM_NextVersionName)->Unit(benchmark::kMillisecond);

}  // namespace
