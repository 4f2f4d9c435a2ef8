// The peak memory of each stage of a job that reads or writes a list of the
// whole tree, for trees of 10,000, 100,000 and 1,000,000 files: the snapshot
// producer on a tree on disk (1,000 files a directory), the comparison of
// two snapshot lists, the transform of the picture lists, the split of the
// work list into 3 streams, the local deletion of a target list (its files
// on disk), and the engines' lists: the express client on a stream list
// (fresh, and resumed from an ack list of half its names) and the wide-area
// engine's list walk. Each runs once in a process of its own: a stage of
// the engine in a forked child whose peak is reset when it starts (VmHWM,
// through /proc/self/clear_refs), a program under GNU time (its maximum
// resident size). Counters: the peak (peak_MB), what the stage added to the
// process it ran in (grown_MB; for a program, over its run on an empty tree
// or list) and that growth per file (bytes_per_file). A stage whose growth
// per file stays flat as the tree grows holds the whole tree.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <keytables.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "baselib.h"
#include "job_fixture.h"
#include "jobengine.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kPerDirectory = 1000;
constexpr const char* kTime = "/usr/bin/time";

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 if missing.
long status_kb(const char* key) {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long value = -1;
    size_t length = strlen(key);
    while (fgets(line, sizeof line, status) != nullptr)
        if (strncmp(line, key, length) == 0 && line[length] == ':') {
            value = atol(line + length + 1);
            break;
        }
    fclose(status);
    return value;
}

struct Peak {
    long base_kb = -1;  // resident when the stage started
    long peak_kb = -1;  // the highest resident size during the stage
    bool ok = false;
};

// Runs `stage` in a forked child and returns its peak.
Peak peak_in_child(const std::function<bool()>& stage) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        // "5" resets the peak to what is resident now.
        int clear = open("/proc/self/clear_refs", O_WRONLY);
        if (clear < 0 || write(clear, "5", 1) != 1) _exit(2);
        close(clear);
        Peak peak;
        peak.base_kb = status_kb("VmRSS");
        peak.ok = stage();
        peak.peak_kb = status_kb("VmHWM");
        ssize_t wrote = write(pipe_ends[1], &peak, sizeof peak);
        _exit(wrote == sizeof peak ? 0 : 3);
    }
    close(pipe_ends[1]);
    Peak peak;
    if (pid < 0 || read(pipe_ends[0], &peak, sizeof peak) != sizeof peak) peak = {};
    close(pipe_ends[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return peak;
}

void report(benchmark::State& state, const Peak& peak, long files) {
    if (!peak.ok || peak.peak_kb < 0) {
        state.SkipWithError("the stage failed");
        return;
    }
    double grown = static_cast<double>(peak.peak_kb - peak.base_kb) * 1024.0;
    state.counters["peak_MB"] = static_cast<double>(peak.peak_kb) / 1024.0;
    state.counters["grown_MB"] = grown / (1024.0 * 1024.0);
    state.counters["bytes_per_file"] = grown / static_cast<double>(files);
}

// Empty files `root`/d<N>/f<I>, 1,000 a directory.
void make_tree(const std::string& root, long files) {
    for (long i = 0; i < files; ++i) {
        std::string directory = root + "/d" + std::to_string(i / kPerDirectory);
        if (i % kPerDirectory == 0) fs::create_directories(directory);
        int fd = open((directory + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
}

// The peak (kB) of a program run with `variables` added to the
// environment; -1 if it could not start or `accept` refuses its exit code.
// GNU time starts it: a program started from this process would inherit
// this process's peak as its own (the peak of the image it replaced).
long program_peak_kb(const std::vector<std::string>& command,
                     const std::vector<std::string>& variables,
                     const std::function<bool(int)>& accept) {
    std::string pattern = (fs::temp_directory_path() / "vxstagemem-peak-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return -1;
    close(fd);
    std::vector<std::string> words = {kTime, "-f", "%M", "-o", pattern};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& variable : variables)
        env.push_back(const_cast<char*>(variable.c_str()));
    for (char** variable = environ; *variable != nullptr; ++variable) env.push_back(*variable);
    env.push_back(nullptr);
    pid_t pid = 0;
    long peak = -1;
    int status = 0;
    if (posix_spawn(&pid, kTime, nullptr, nullptr, argv.data(), env.data()) == 0 &&
        waitpid(pid, &status, 0) == pid && WIFEXITED(status) && accept(WEXITSTATUS(status))) {
        // The last line: a failed command's status line comes first.
        std::ifstream in(pattern);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) peak = atol(line.c_str());
    }
    unlink(pattern.c_str());
    return peak > 0 ? peak : -1;
}

// ---------------------------------------------------------------- producer

struct ProducerTree {
    explicit ProducerTree(long files) {
        std::string pattern = (fs::temp_directory_path() / "vxstagemem-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        fs::create_directories(dir + "/tree");
        fs::create_directories(dir + "/empty");
        make_tree(dir + "/tree", files);
        setenv("VX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, dir.c_str(),
                              static_cast<uint32_t>(dir.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    }
    ~ProducerTree() { fs::remove_all(dir); }

    // The producer's parameter file for `root`, its list written to `list`.
    std::string params(const std::string& root, const std::string& name) const {
        std::string path = dir + "/" + name + ".rpl";
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, ML_get_CommandFileTable(), ML_get_Num_CommandFile());
        conf_set_string_field_by_const(handle, 2, root.c_str());
        conf_set_string_field_by_const(handle, 6, (dir + "/" + name + ".list").c_str());
        conf_set_string_field_by_const(handle, 18, "/");
        conf_set_string_field_by_const(handle, 21, "Unix");
        conf_set_string_field_by_const(handle, 22, "Unix");
        conf_set_string_field_by_const(handle, 40, (dir + "/" + name + ".ignored").c_str());
        conf_set_int_field_by_const(handle, 24, 0);
        conf_set_int_field_by_const(handle, 10, 1);
        conf_set_int_field_by_const(handle, 29, 0);
        conf_set_int_field_by_const(handle, 20, 0);
        conf_set_bool_field_by_const(handle, 38, 1);
        char* specs[] = {const_cast<char*>("*"), nullptr};
        conf_set_ml_string_field_by_const(handle, 5, specs, "x");
        conf_write(handle, path.c_str());
        conf_free_handle(&handle);
        return path;
    }

    std::string dir;
};

void BM_SnapshotProducer(benchmark::State& state) {
    long files = state.range(0);
    ProducerTree tree(files);
    std::string tree_params = tree.params(tree.dir + "/tree", "tree");
    std::string empty_params = tree.params(tree.dir + "/empty", "empty");
    Peak peak;
    for (auto _ : state) {
        auto succeeded = [](int code) { return code == 0; };
        peak.base_kb = program_peak_kb({JOBENGINE_SNAPSHOTTER, empty_params}, {}, succeeded);
        peak.peak_kb = program_peak_kb({JOBENGINE_SNAPSHOTTER, tree_params}, {}, succeeded);
        peak.ok = peak.base_kb >= 0 && peak.peak_kb >= 0;
    }
    report(state, peak, files);
}

// -------------------------------------------------------------- comparison

constexpr const char* kListHeader =
    "INCOM\r\nversion=0.3\r\ntime_format=short\r\nsnapshot_start_time=6B100000\r\nfstype="
    "ext4\r\nEND\r\n";

struct JobDir {
    JobDir() {
        err_init();
        std::string pattern = (fs::temp_directory_path() / "vxstagemem-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        set_local_job_dir(dir.c_str());
        set_job_direction(1);
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_string_field_by_const(job, jcf::kWorkingMode, "Unix");
        core_report_init();
    }
    ~JobDir() {
        core_report_close();
        conf_free_handle(&job);
        fs::remove_all(dir);
    }
    std::string dir;
    conf_handle* job = nullptr;
};

// Two snapshot lists, 1% of their entries changed or on one side only.
void write_snapshot_lists(const std::string& dir, long entries) {
    FILE* source = fopen((dir + "/controller_list.rpl").c_str(), "w");
    FILE* target = fopen((dir + "/satellite_list.rpl").c_str(), "w");
    fputs(kListHeader, source);
    fputs(kListHeader, target);
    for (long i = 0; i < entries; ++i) {
        char name[64];
        int length = snprintf(name, sizeof name, "d%04ld/file%08ld.dat", i / kPerDirectory, i);
        bool only_source = i % 200 == 7, only_target = i % 200 == 107, changed = i % 200 == 150;
        if (!only_target)
            fprintf(source, "f %ld 6B000000 6B000000 420 %d %s\r\n", 1000 + i % 997, length, name);
        if (!only_source)
            fprintf(target, "f %ld 6B000000 6B000000 420 %d %s\r\n",
                    1000 + i % 997 + (changed ? 1 : 0), length, name);
    }
    fclose(source);
    fclose(target);
    for (const char* name : {"controller_ignore_list.rpl", "satellite_ignore_list.rpl"})
        fclose(fopen((dir + "/" + name).c_str(), "w"));
}

void BM_Comparison(benchmark::State& state) {
    long files = state.range(0);
    JobDir job;
    conf_set_bool_field_by_const(job.job, jcf::kPurgeFolders, 1);
    set_remote_version_from_string(job.job, "2.012");
    write_snapshot_lists(job.dir, files);
    Peak peak;
    for (auto _ : state)
        peak = peak_in_child([&] {
            int stage = 0;
            return core_compare_lists(job.job, &stage) == 1;
        });
    report(state, peak, files);
}

// The comparison after a run that ended before its permission pass: the
// record of the names it left waiting holds every source file, and each
// pair the merge finds alike is looked up in it.
void BM_ComparisonWithPendingNames(benchmark::State& state) {
    long files = state.range(0);
    // The job owner's home: one for the whole bench, gone at its end.
    static const struct Home {
        Home() {
            std::string pattern = (fs::temp_directory_path() / "vxstagemem-home-XXXXXX").string();
            dir = mkdtemp(pattern.data());
            setenv("CV_HOME_DIR", dir.c_str(), 1);
        }
        ~Home() { fs::remove_all(dir); }
        std::string dir;
    } owner_home;
    const std::string& home = owner_home.dir;
    JobDir job;
    conf_set_bool_field_by_const(job.job, jcf::kPurgeFolders, 1);
    set_remote_version_from_string(job.job, "2.012");
    for (auto [key, value] :
         {std::pair{jcf::kRemoteNode, "compare-bench"}, std::pair{jcf::kSourceDir, "/srv/source"},
          std::pair{jcf::kTargetDir, "/srv/target"}})
        conf_set_string_field_by_const(job.job, key, value);
    write_snapshot_lists(job.dir, files);
    // Named as the engine names it: the digest of what names the replica.
    std::string key = "1\ncompare-bench\n/srv/source\n/srv/target";
    md5_context digest{};
    MD5Init(&digest);
    MD5Update(&digest, reinterpret_cast<const unsigned char*>(key.data()),
              static_cast<unsigned int>(key.size()));
    MD5Final(&digest);
    std::string record = home + "/.vantorix/pending_attributes/";
    fs::create_directories(record);
    char hex[3];
    for (unsigned char byte : digest.digest) {
        snprintf(hex, sizeof hex, "%02x", byte);
        record += hex;
    }
    FILE* names = fopen((record + ".files").c_str(), "w");
    for (long i = 0; i < files; ++i) fprintf(names, "d%04ld/file%08ld.dat\n", i / kPerDirectory, i);
    fclose(names);
    Peak peak;
    for (auto _ : state)
        peak = peak_in_child([&] {
            int stage = 0;
            return core_compare_lists(job.job, &stage) == 1;
        });
    fs::remove(record + ".files");
    report(state, peak, files);
}

// --------------------------------------------------------------- transform

void BM_Transform(benchmark::State& state) {
    long files = state.range(0);
    JobDir job;
    for (auto [key, value] :
         {std::pair{jcf::kLocalOS, "Unix"}, std::pair{jcf::kRemoteOS, "Unix"},
          std::pair{jcf::kSourceDir, "/srv/source"}, std::pair{jcf::kTargetDir, "/srv/target"}})
        conf_set_string_field_by_const(job.job, key, value);
    conf_set_bool_field_by_const(job.job, jcf::kPreserveIntermediateFiles, 1);
    // Picture lists: one directory line in 20, 1% deletions.
    FILE* source = fopen((job.dir + "/source_action.rpl").c_str(), "w");
    FILE* target = fopen((job.dir + "/target_action.rpl").c_str(), "w");
    for (long i = 0; i < files; ++i) {
        if (i % 20 == 19)
            fprintf(source, "T D 0 dir%06ld\n", i / 20);
        else
            fprintf(source, "T F %ld dir%06ld/file%08ld.dat\n", 1000 + i % 997, i / 20, i);
        if (i % 100 == 0) fprintf(target, "A F 10 old/file%08ld.dat\n", i);
    }
    fclose(source);
    fclose(target);
    Peak peak;
    for (auto _ : state)
        peak = peak_in_child([&] {
            int resume = 0;
            return core_transform_lists(job.job, &resume) != 0;
        });
    report(state, peak, files);
}

// ------------------------------------------------------------ stream split

void BM_StreamSplit(benchmark::State& state) {
    long files = state.range(0);
    jobengine_reset_process_state();
    jobtest::JobFixture job;
    set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
    FILE* list = fopen(job.path("unicast_list.rpl").c_str(), "w");
    uint64_t total = 0;
    for (long n = 0; n < files; ++n) {
        uint64_t size = 1000 + static_cast<uint64_t>(n % 977) * 13;
        total += size;
        fprintf(list, "%llu /srv/src/d%04ld/file_%08ld.dat\n",
                static_cast<unsigned long long>(size), n / kPerDirectory, n);
    }
    fclose(list);
    job.set_int(jcf::kTransferMultiStreamsNumber, 3);
    cvbn* big = cvbn_allocate_handle();
    cvbn_fromasc(big, std::to_string(total).c_str());
    conf_set_big_int_field_by_const(job.job(), jcf::kTotalTransferedFileSize, big);
    cvbn_free_handle(big);
    job.save();
    job.reload();
    Peak peak;
    for (auto _ : state)
        peak =
            peak_in_child([&] { return split_transfer_list(job.job(), "unicast_list.rpl") == 1; });
    report(state, peak, files);
}

// ---------------------------------------------------------------- deletion

void BM_Deletion(benchmark::State& state) {
    long files = state.range(0);
    err_init();
    keytables_names_clean();
    jobengine_reset_process_state();
    jobtest::JobFixture job;
    set_local_job_dir_and_friends(job.dir().c_str(), "jobuser", "", nullptr, nullptr);
    set_job_direction(0);
    set_remote_version_from_string(job.job(), "2.013");
    std::string root = job.root() + "/target";
    job.set_text(jcf::kTargetDir, root);
    job.save();
    core_report_init();
    make_tree(root, files);
    FILE* list = fopen(job.path("target_pre_delete.rpl").c_str(), "w");
    fputs("ignore_all_delete_errors\n", list);
    for (long i = 0; i < files; ++i)
        fprintf(list, "%s/d%ld/f%ld\n", root.c_str(), i / kPerDirectory, i);
    fclose(list);
    Peak peak;
    for (auto _ : state)
        peak = peak_in_child([&] { return core_pre_transfer_deletion(job.job()) == 1; });
    if (fs::exists(root + "/d0/f0")) state.SkipWithError("files left");
    core_report_close();
    report(state, peak, files);
}

// ------------------------------------------------------- the engines' lists

// A port on the loopback that refuses connections: bound, never listened on.
struct RefusingPort {
    RefusingPort() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~RefusingPort() { close(fd); }
    int fd = -1;
    int port = 0;
};

// The express engine's client on one stream list of `files` names (range
// 1: half of them acknowledged by an earlier run, which it resumes; one in
// a hundred of those went alone and was acknowledged after the rest, out
// of the list's order), its connection refused: its peak is what it holds
// of its lists before it connects (what it keeps of the acknowledged names
// while it writes the names left to send; every name when it read its
// whole list first). The transfer's own pass reads the list a line at a
// time.
void BM_ExpressList(benchmark::State& state) {
    long files = state.range(0);
    bool resume = state.range(1) != 0;
    JobDir job;
    RefusingPort refusing;
    auto params = [&](const std::string& name, long names) {
        std::string list = job.dir + "/" + name + ".list";
        std::string ack = job.dir + "/" + name + ".ack";
        FILE* out = fopen(list.c_str(), "w");
        FILE* acks = fopen(ack.c_str(), "w");
        for (long i = 0; i < names; ++i)
            fprintf(out, "/srv/source/d%04ld/file_%08ld.dat\n", i / kPerDirectory, i);
        for (bool late : {false, true})
            for (long i = 0; resume && i < names; i += 2)
                if ((i % 200 == 0) == late)
                    fprintf(acks, "%ld /srv/source/d%04ld/file_%08ld.dat\n", 1000 + i % 997,
                            i / kPerDirectory, i);
        fclose(out);
        fclose(acks);
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, vxe_get_cf_table(), vxe_get_cf_keys_number());
        conf_set_int_field_by_const(handle, 2, 1);
        conf_set_string_field_by_const(handle, 3, "127.0.0.1");
        conf_set_string_field_by_const(handle, 4, "jobuser");
        conf_set_string_field_by_const(handle, 11, (job.dir + "/" + name + ".result").c_str());
        conf_set_string_field_by_const(handle, 12, list.c_str());
        conf_set_string_field_by_const(handle, 13, "/srv/source");
        conf_set_string_field_by_const(handle, 14, "/srv/target");
        conf_set_string_field_by_const(handle, 15, ack.c_str());
        conf_set_string_field_by_const(handle, 16, (job.dir + "/" + name + ".nack").c_str());
        conf_set_int_field_by_const(handle, 38, 2);
        conf_set_int_field_by_const(handle, 40, refusing.port);
        std::string path = job.dir + "/" + name + ".cf";
        conf_write(handle, path.c_str());
        conf_free_handle(&handle);
        return path;
    };
    std::string empty = params("empty", 0), full = params("full", files);
    // 2: the transfer failed (its connection refused).
    auto refused = [](int code) { return code == 2; };
    Peak peak;
    for (auto _ : state) {
        peak.base_kb = program_peak_kb(
            {VX_LANXFER}, {"VXE_MODE=VXE_CLIENT", "VXE_CONFIG_FILE=" + empty}, refused);
        peak.peak_kb = program_peak_kb({VX_LANXFER},
                                       {"VXE_MODE=VXE_CLIENT", "VXE_CONFIG_FILE=" + full}, refused);
        peak.ok = peak.base_kb >= 0 && peak.peak_kb >= 0;
    }
    report(state, peak, files);
}
BENCHMARK(BM_ExpressList)
    ->ArgNames({"files", "resume"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The wide-area engine's list walk (the source specification of a stream
// as it takes its names, one a line).
void BM_WideAreaList(benchmark::State& state) {
    long files = state.range(0);
    JobDir job;
    std::string list = job.dir + "/stream.list";
    FILE* out = fopen(list.c_str(), "w");
    for (long i = 0; i < files; ++i)
        fprintf(out, "/srv/source/d%04ld/file_%08ld.dat\n", i / kPerDirectory, i);
    fclose(out);
    Peak peak;
    for (auto _ : state)
        peak = peak_in_child([&] {
            gf_handle search = GF_NO_HANDLE;
            if (gf_allocate_handle(&search) != 1) return false;
            gf_set_search_type(search, GF_SEARCH_LIST_FILE);
            gf_set_search_file(search, list.c_str());
            gf_set_file_name(search, "*");
            long found = 0;
            if (gf_init_search(search))
                while (gf_next_file(search)) ++found;
            gf_free_handle(search);
            return found == files;
        });
    report(state, peak, files);
}

#define VX_STAGE_SIZES(stage)           \
    BENCHMARK(stage)                    \
        ->ArgName("files")              \
        ->Arg(10000)                    \
        ->Arg(100000)                   \
        ->Arg(1000000)                  \
        ->Iterations(1)                 \
        ->Unit(benchmark::kMillisecond) \
        ->UseRealTime()

VX_STAGE_SIZES(BM_SnapshotProducer);
VX_STAGE_SIZES(BM_Comparison);
VX_STAGE_SIZES(BM_ComparisonWithPendingNames);
VX_STAGE_SIZES(BM_Transform);
VX_STAGE_SIZES(BM_StreamSplit);
VX_STAGE_SIZES(BM_Deletion);
VX_STAGE_SIZES(BM_WideAreaList);

}  // namespace
