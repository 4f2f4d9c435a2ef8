// The flush of a batch of small files, on a quiet disk and right after
// another process left VX_BENCH_DIRTY_MB (768) MB unwritten in a file of
// its own on the same file system. VX_BENCH_FILES (1000) files of 4 KB in
// folders of 100 are rewritten in batches of 512 as the express engine
// writes them: by the batch as it flushes today (its own files and
// folders, or the file system whole when nobody else left anything
// unwritten), by the batch flushing its own files and folders whatever
// the disk holds, by the flush the batch made before (syncfs of the file
// system, twice: data, then names), and by `rsync -a --fsync` of the same
// tree beside them. The counter dirty_left_mb is what /proc/meminfo's
// Dirty still holds after the case: a flush that writes back the other
// process's data leaves ~0; whole_flushes counts the file systems the
// batch's flush wrote back whole in a run of the case (the flush before
// does it twice a batch, uncounted).
//   build-rel/bench/batch_flush_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/flush.h"
#include "platform/rewrite.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = 4096;
constexpr size_t kBatchFiles = 512;

struct Scratch {
    vxbench::ScratchDir dir{"batchflush"};
    std::string source = dir.path() + "/source";
    std::vector<std::string> names;  // relative to a tree's root
    std::string data = std::string(kFileBytes, 'x');
    Scratch() {
        long files = vxbench::setting("VX_BENCH_FILES", 1000);
        for (long i = 0; i < files; ++i) {
            std::string folder = "d" + std::to_string(i / 100);
            if (i % 100 == 0) fs::create_directories(source + "/" + folder);
            names.push_back(folder + "/f" + std::to_string(i));
            FILE* out = std::fopen((source + "/" + names.back()).c_str(), "w");
            std::fwrite(data.data(), 1, data.size(), out);
            std::fclose(out);
        }
    }
    static Scratch& get() {
        static Scratch scratch;
        return scratch;
    }
};

void settle(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

long dirty_mb() {
    FILE* info = std::fopen("/proc/meminfo", "r");
    char line[256];
    long kb = 0;
    while (info != nullptr && std::fgets(line, sizeof line, info) != nullptr)
        if (std::strncmp(line, "Dirty:", 6) == 0) kb = std::atol(line + 6);
    if (info != nullptr) std::fclose(info);
    return kb / 1024;
}

// What the other process leaves unwritten: a file of its own, not flushed.
void leave_dirty(const std::string& path, long mb) {
    std::vector<char> block(1 << 20, 'd');
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (long i = 0; i < mb && fd >= 0; ++i)
        if (write(fd, block.data(), block.size()) < 0) break;
    if (fd >= 0) close(fd);
}

// The files of a fresh target tree, by the batch as it flushes today.
bool by_batch(const std::string& target) {
    Scratch& s = Scratch::get();
    vx::platform::RewriteBatch batch;
    bool done = true;
    for (size_t i = 0; i < s.names.size(); ++i) {
        done = batch.add(target + "/" + s.names[i], s.data.data(), s.data.size()) && done;
        if (batch.size() == kBatchFiles || i + 1 == s.names.size())
            for (int result : batch.commit()) done = done && result == 0;
    }
    return done;
}

// The same by the flush the batch made before: the same temporaries,
// syncfs, renames, syncfs.
bool by_whole_file_system(const std::string& target) {
    Scratch& s = Scratch::get();
    auto batch = std::make_unique<vx::platform::RewriteBatch>();
    bool done = true;
    for (size_t i = 0; i < s.names.size(); ++i) {
        done = batch->add(target + "/" + s.names[i], s.data.data(), s.data.size()) && done;
        if (batch->size() == kBatchFiles || i + 1 == s.names.size()) {
            settle(target);
            for (int result : batch->rename_flushed()) done = done && result == 0;
            settle(target);
            batch = std::make_unique<vx::platform::RewriteBatch>();
        }
    }
    return done;
}

bool by_rsync(const std::string& target) {
    Scratch& s = Scratch::get();
    std::string from = s.source + "/", to = target + "/";
    std::vector<char*> args = {const_cast<char*>("rsync"),
                               const_cast<char*>("-a"),
                               const_cast<char*>("--fsync"),
                               from.data(),
                               to.data(),
                               nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "rsync", nullptr, nullptr, args.data(), environ) != 0) return false;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long g_whole_flushes = 0;

void count_whole(int, bool whole) {
    if (whole) ++g_whole_flushes;
}

enum class Way { kBatch, kBatchOwnOnly, kWholeFileSystem, kRsync };

void flush_case(benchmark::State& state, Way way) {
    Scratch& s = Scratch::get();
    const bool dirty = state.range(0) != 0;
    const long dirty_size = vxbench::setting("VX_BENCH_DIRTY_MB", 768);
    std::string target = s.dir.path() + "/target";
    std::string other = s.dir.path() + "/other.bin";
    long left = 0;
    g_whole_flushes = 0;
    vx::platform::set_flush_observer(count_whole);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        fs::remove(other);
        settle(s.dir.path());
        if (way != Way::kRsync)
            for (size_t i = 0; i < s.names.size(); i += 100)
                fs::create_directories(target + "/" + fs::path(s.names[i]).parent_path().string());
        if (dirty) leave_dirty(other, dirty_size);
        vx::platform::set_whole_flush(way == Way::kBatchOwnOnly
                                          ? vx::platform::WholeFlush::kNever
                                          : vx::platform::WholeFlush::kWhenQuiet);
        state.ResumeTiming();
        bool done = way == Way::kBatch || way == Way::kBatchOwnOnly ? by_batch(target)
                    : way == Way::kWholeFileSystem                  ? by_whole_file_system(target)
                                                                    : by_rsync(target);
        state.PauseTiming();
        left += dirty_mb();
        state.ResumeTiming();
        if (!done) state.SkipWithError("the files were not all written");
    }
    vx::platform::set_flush_observer(nullptr);
    vx::platform::set_whole_flush(vx::platform::WholeFlush::kWhenQuiet);
    state.counters["whole_flushes"] =
        static_cast<double>(g_whole_flushes) / static_cast<double>(state.iterations());
    state.counters["dirty_left_mb"] =
        static_cast<double>(left) / static_cast<double>(state.iterations());
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * s.names.size()), benchmark::Counter::kIsRate);
    fs::remove(other);
}

void BM_Batch(benchmark::State& state) {
    flush_case(state, Way::kBatch);
}
void BM_BatchOwnFilesOnly(benchmark::State& state) {
    flush_case(state, Way::kBatchOwnOnly);
}
void BM_BatchWholeFileSystem(benchmark::State& state) {
    flush_case(state, Way::kWholeFileSystem);
}
void BM_RsyncFsync(benchmark::State& state) {
    flush_case(state, Way::kRsync);
}

// Interleaved per disk state, so that the three ways meet the same disk.
#define FLUSH_CASE(name, dirty)         \
    BENCHMARK(name)                     \
        ->ArgName("dirty")              \
        ->Arg(dirty)                    \
        ->Unit(benchmark::kMillisecond) \
        ->UseRealTime()                 \
        ->Iterations(5)
FLUSH_CASE(BM_Batch, 0);
FLUSH_CASE(BM_BatchOwnFilesOnly, 0);
FLUSH_CASE(BM_BatchWholeFileSystem, 0);
FLUSH_CASE(BM_RsyncFsync, 0);
FLUSH_CASE(BM_Batch, 1);
FLUSH_CASE(BM_BatchOwnFilesOnly, 1);
FLUSH_CASE(BM_BatchWholeFileSystem, 1);
FLUSH_CASE(BM_RsyncFsync, 1);

}  // namespace
