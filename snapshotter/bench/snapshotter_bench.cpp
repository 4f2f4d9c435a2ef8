// Listing a tree into a file with the snapshot producer against find and
// rsync, on a warm cache, for three shapes of VX_BENCH_ENTRIES entries (default
// 200000): flat, 1000 directories of 200, and 200 levels deep. Each run
// reports the child's user and system time beside the wall time, and
// BM_SnapshotterOverFind runs the producer and `find -printf` in turn on
// one tree and reports the producer's time as a multiple of find's, which
// a busy host skews less than two separate benchmarks.
// BM_FullUnixSecurityOverBits lists one tree in the Unix formats with the
// protection bits alone and in the full form (every mode bit and the
// checksum of ACLs, owner, group and two named attributes), in turn, and
// reports the full form's time as a multiple of the bits'.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "baselib.h"
#include "bench_support.h"
#include "keytables.h"

extern char** environ;

namespace {

enum Shape { kFlat, kWide, kDeep };

struct Tree {
    vxbench::ScratchDir dir{"snapshot"};
    std::string root = dir.path() + "/tree";
    std::string params = dir.path() + "/params.rpl";

    explicit Tree(Shape shape) {
        long entries = vxbench::setting("VX_BENCH_ENTRIES", 200000);
        mkdir(root.c_str(), 0755);
        long per_dir = shape == kFlat ? entries : shape == kWide ? 200 : entries / 200;
        std::string current = root;
        for (long made = 0, dir_index = 0; made < entries; ++dir_index) {
            std::string directory = shape == kFlat ? root
                                    : shape == kWide
                                        ? root + "/d" + std::to_string(dir_index)
                                        : current + "/level" + std::to_string(dir_index);
            if (shape != kFlat) mkdir(directory.c_str(), 0755);
            if (shape == kDeep) current = directory;
            for (long i = 0; i < per_dir && made < entries; ++i, ++made) {
                int fd =
                    open((directory + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0) close(fd);
            }
        }
        write_params();
    }

    // A parameter file of the Unix formats, "write_UNIX_security" given.
    std::string unix_params(int32_t security) const {
        std::string path = dir.path() + "/params-unix-" + std::to_string(security) + ".rpl";
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, ML_get_CommandFileTable(), ML_get_Num_CommandFile());
        conf_read_file_to_handle(handle, params.c_str());
        conf_set_string_field_by_const(handle, 21, "Unix");
        conf_set_string_field_by_const(handle, 22, "Unix");
        conf_set_int_field_by_const(handle, 10, security);
        char* names[] = {const_cast<char*>("vx.origin,vx.colour"), nullptr};
        conf_set_ml_string_field_by_const(handle, 33, names, "x");
        conf_write(handle, path.c_str());
        conf_free_handle(&handle);
        return path;
    }

    void write_params() {
        setenv("VX_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
        std::string install = dir.path();
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, install.c_str(),
                              static_cast<uint32_t>(install.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, ML_get_CommandFileTable(), ML_get_Num_CommandFile());
        conf_set_string_field_by_const(handle, 2, root.c_str());
        conf_set_string_field_by_const(handle, 6, (dir.path() + "/list").c_str());
        conf_set_string_field_by_const(handle, 18, "/");
        conf_set_string_field_by_const(handle, 21, "cross_platform");
        conf_set_string_field_by_const(handle, 22, "cross_platform");
        conf_set_string_field_by_const(handle, 40, (dir.path() + "/ignored").c_str());
        conf_set_int_field_by_const(handle, 24, 0);
        conf_set_int_field_by_const(handle, 10, 1);
        conf_set_int_field_by_const(handle, 29, 0);
        conf_set_int_field_by_const(handle, 20, 0);
        conf_set_bool_field_by_const(handle, 38, 1);
        char* specs[] = {const_cast<char*>("*"), nullptr};
        conf_set_ml_string_field_by_const(handle, 5, specs, "x");
        conf_write(handle, params.c_str());
        conf_free_handle(&handle);
    }
};

struct Times {
    double wall = -1;  // seconds; negative when the command could not run
    double user = 0;
    double system = 0;
};

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Wall and processor times of one run of a command, its standard output
// written to `output` (created anew).
Times run(const std::vector<std::string>& command, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Times times;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return times;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return times;
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.user = seconds_of(usage.ru_utime);
    times.system = seconds_of(usage.ru_stime);
    return times;
}

// The producer writes its list into a file; the other tools' output goes
// into a file as well, so that each run pays for writing its list.
std::string output_of(const Tree& tree, int tool) {
    return tool == 0 ? std::string("/dev/null") : tree.dir.path() + "/tool-list";
}

std::vector<std::string> command_of(const Tree& tree, int tool) {
    if (tool == 0) return {VX_SNAPSHOTTER, tree.params};
    if (tool == 1) return {"find", tree.root, "-printf", "%y %s %T@ %m %P\n"};
    return {"rsync", "-r", "--list-only", tree.root + "/"};
}

// Mean processor times per run, in milliseconds.
void report_cpu(benchmark::State& state, double user, double system) {
    double runs = static_cast<double>(state.iterations());
    state.counters["user_ms"] = 1000 * user / runs;
    state.counters["sys_ms"] = 1000 * system / runs;
}

void measure(benchmark::State& state, int tool) {
    Tree tree(static_cast<Shape>(state.range(0)));
    std::vector<std::string> command = command_of(tree, tool);
    std::string output = output_of(tree, tool);
    run(command, output);  // warm the cache
    double user = 0;
    double system = 0;
    for (auto _ : state) {
        Times times = run(command, output);
        if (times.wall < 0) {
            state.SkipWithError("cannot run");
            break;
        }
        state.SetIterationTime(times.wall);
        user += times.user;
        system += times.system;
    }
    report_cpu(state, user, system);
}

// The producer and find in turn on the same tree: the iteration time is the
// producer's, "over_find" its wall time divided by find's.
void BM_SnapshotterOverFind(benchmark::State& state) {
    Tree tree(static_cast<Shape>(state.range(0)));
    std::vector<std::string> producer = command_of(tree, 0);
    std::vector<std::string> find = command_of(tree, 1);
    run(find, output_of(tree, 1));  // warm the cache
    double producer_wall = 0;
    double find_wall = 0;
    double user = 0;
    double system = 0;
    for (auto _ : state) {
        Times ours = run(producer, output_of(tree, 0));
        Times theirs = run(find, output_of(tree, 1));
        if (ours.wall < 0 || theirs.wall < 0) {
            state.SkipWithError("cannot run");
            break;
        }
        state.SetIterationTime(ours.wall);
        producer_wall += ours.wall;
        find_wall += theirs.wall;
        user += ours.user;
        system += ours.system;
    }
    if (find_wall > 0) state.counters["over_find"] = producer_wall / find_wall;
    report_cpu(state, user, system);
}

void BM_FullUnixSecurityOverBits(benchmark::State& state) {
    Tree tree(static_cast<Shape>(state.range(0)));
    std::vector<std::string> bits = {VX_SNAPSHOTTER, tree.unix_params(1)};
    std::vector<std::string> full = {VX_SNAPSHOTTER, tree.unix_params(63)};
    run(bits, "/dev/null");  // warm the cache
    double bits_wall = 0;
    double full_wall = 0;
    for (auto _ : state) {
        Times plain = run(bits, "/dev/null");
        Times whole = run(full, "/dev/null");
        if (plain.wall < 0 || whole.wall < 0) {
            state.SkipWithError("cannot run");
            break;
        }
        state.SetIterationTime(whole.wall);
        bits_wall += plain.wall;
        full_wall += whole.wall;
    }
    if (bits_wall > 0) state.counters["over_bits"] = full_wall / bits_wall;
}

void BM_Snapshotter(benchmark::State& state) {
    measure(state, 0);
}
void BM_Find(benchmark::State& state) {
    measure(state, 1);
}
void BM_RsyncList(benchmark::State& state) {
    measure(state, 2);
}
BENCHMARK(BM_Snapshotter)
    ->DenseRange(kFlat, kDeep)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotterOverFind)
    ->DenseRange(kFlat, kDeep)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullUnixSecurityOverBits)
    ->Arg(kWide)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find)
    ->DenseRange(kFlat, kDeep)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsyncList)
    ->DenseRange(kFlat, kDeep)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
