// Job store: 10,000 id reservations against creating 10,000 empty files
// with O_EXCL (goal: at most 3x), a read and rewrite of a full scheduler
// job file against the cf engine's round trip of the same text without the
// table (goal: within 20%), and the purge of 1,000 archived jobs against
// "rm -r" of the same trees (goal: at most 2x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "jobplanner_internal.h"
#include "keytables.h"
#include "store/store.h"

namespace {

// Both id benchmarks loop this many times per iteration, so one reported time covers 10,000
// operations on either side and the two can be divided directly.
constexpr int kIds = 10000;

// Used for setup only. It aborts the process on failure, a short write included, because a
// benchmark run over an incomplete tree would give a meaningless time.
void write_small_file(const std::string& path, const std::string& content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (fd < 0) std::abort();
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        std::abort();
    close(fd);
}

// A scratch installation with its own root and registry directories. Both directories are members,
// so they exist before the constructor body uses their paths, and they outlive everything a
// benchmark does with the object.
struct Installation {
    vxbench::ScratchDir root{"jobplanner"};
    vxbench::ScratchDir registry{"jobplanner-registry"};
    Installation() {
        // The variable is set before the registry call below, so that RootDir is written to the
        // scratch registry.
        setenv("VX_REGISTRY_DIR", registry.path().c_str(), 1);
        // The length counts the terminating NUL: a root of "/tmp/a" is stored with length 7.
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.path().c_str(),
                              static_cast<uint32_t>(root.path().size() + 1), REG_ROOT_LOCAL_MACHINE,
                              0);
        // Each run of a benchmark function builds a new root, so the names are reset and set up
        // again once RootDir points at it.
        keytables_names_clean();
        sched_names_init();
        // mkdir makes one level at a time, so parents must stand before their children in this
        // list.
        for (const char* dir :
             {"/config", "/controller", "/controller/scheduler", "/controller/scheduler/private"})
            mkdir((root.path() + dir).c_str(), 0755);
    }
    // Brings the store back to having no jobs and no reserved ids. Callers run it with the timer
    // paused.
    void clear_private() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        for (const auto& entry :
             fs::directory_iterator(root.path() + "/controller/scheduler/private"))
            fs::remove_all(entry.path(), ignored);
        fs::remove(root.path() + "/config/jobs.bitmap", ignored);
        // The bitmap file has just been unlinked. A descriptor still open on it would keep the
        // nameless old file in use, with its reservations.
        jobplanner::close_id_bitmap();
    }
};

// One iteration reserves 10,000 ids from an empty store. Without the clearing, each iteration
// would start with the ids of the previous one still taken.
void BM_ReserveIds(benchmark::State& state) {
    Installation installation;
    for (auto _ : state) {
        state.PauseTiming();
        installation.clear_private();
        state.ResumeTiming();
        for (int i = 0; i < kIds; ++i) {
            std::string id, temp;
            long number = 0;
            if (!jobplanner::get_new_job_id(&id, &number, &temp)) state.SkipWithError("failed");
        }
    }
}
BENCHMARK(BM_ReserveIds)->Unit(benchmark::kMillisecond);

// The baseline: the same directory receives "1.tmp_submit" to "10000.tmp_submit". The clearing is
// required here, since O_EXCL refuses a name left over from the previous iteration.
void BM_ExclusiveFiles(benchmark::State& state) {
    Installation installation;
    std::string dir = installation.root.path() + "/controller/scheduler/private/";
    for (auto _ : state) {
        state.PauseTiming();
        installation.clear_private();
        state.ResumeTiming();
        for (int i = 0; i < kIds; ++i) {
            std::string name = dir + std::to_string(i + 1) + ".tmp_submit";
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) state.SkipWithError("failed");
            close(fd);
        }
    }
}
BENCHMARK(BM_ExclusiveFiles)->Unit(benchmark::kMillisecond);

// A scheduler job file with every field set.
std::string full_job_file(const std::string& path) {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    const cf_key_def* rows = get_sched_file_table(0);
    conf_set_table(handle, rows, get_Num_SchedFile());
    for (int i = 0; i < get_Num_SchedFile(); ++i) {
        // Rows of type INT and STRING get a value; rows of other types, sections among them, are
        // passed over. An INT row at index 7 gets 1007.
        const cf_key_def& row = rows[i];
        if (row.type == CF_TYPE_INT) conf_set_int_field_by_const(handle, row.constant, 1000 + i);
        if (row.type == CF_TYPE_STRING)
            conf_set_string_field_by_const(handle, row.constant, "a value of ordinary length");
    }
    conf_write(handle, path.c_str());
    conf_free_handle(&handle);
    return path;
}

// Times the whole cycle from allocating the handle to freeing it. The file is rewritten in place,
// so each iteration reads what the one before wrote; after the first, the state is already 150 and
// the text no longer changes.
void BM_SchedFileRoundTrip(benchmark::State& state) {
    vxbench::ScratchDir dir("jobplanner-file");
    std::string path = full_job_file(dir.path() + "/1.active");
    for (auto _ : state) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        // The table goes in before the read and the change, because the by_const call below finds
        // its field by number through it.
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_read_file_to_handle(handle, path.c_str());
        conf_set_int_field_by_const(handle, SCHED_STATE, 150);
        conf_write(handle, path.c_str());
        conf_free_handle(&handle);
    }
}
BENCHMARK(BM_SchedFileRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_CfRoundTrip(benchmark::State& state) {
    vxbench::ScratchDir dir("jobplanner-file");
    std::string path = full_job_file(dir.path() + "/1.active");
    for (auto _ : state) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_read_file_to_handle(handle, path.c_str());
        // With no table set, the field is addressed by section and key name and the value is given
        // as text.
        conf_set_string_field(handle, "Job State", "State", "150");
        conf_write(handle, path.c_str());
        conf_free_handle(&handle);
    }
}
BENCHMARK(BM_CfRoundTrip)->Unit(benchmark::kMicrosecond);

constexpr int kPurgedJobs = 1000;

// 1,000 archived jobs: each a job file and a directory of a few files and
// a sub-directory, as a finished replication leaves them.
void make_archived_jobs(const std::string& archive, const std::string& private_dir) {
    // The result is not checked: the rm benchmark empties this directory but leaves it, so from
    // its second iteration on mkdir finds it there.
    mkdir(archive.c_str(), 0755);
    std::string content(1024, 'x');
    for (int id = 1; id <= kPurgedJobs; ++id) {
        std::string dir = archive + "/" + std::to_string(id);
        mkdir(dir.c_str(), 0750);
        mkdir((dir + "/reports").c_str(), 0750);
        // Six files here and one in the private directory make 7,000 files and 2,000 directories
        // for 1,000 jobs. The reports directory must exist first, or write_small_file aborts.
        for (const char* name : {"job.cf", "runs.log", "source_action.rpl", "target_action.rpl",
                                 "reports/transfer.log", "reports/compare.log"})
            write_small_file(dir + "/" + name, content);
        write_small_file(private_dir + "/" + std::to_string(id) + ".archive", content);
    }
}

// The base constructor has finished before these members are initialised, so root.path() is valid
// and the private directory is there to take the filter sub-directory.
struct PurgeInstallation : Installation {
    std::string archive = root.path() + "/controller/scheduler/archive";
    std::string private_dir = root.path() + "/controller/scheduler/private";
    PurgeInstallation() { mkdir((private_dir + "/filter").c_str(), 0755); }
};

// The purge consumes its input, so the trees are built again for each iteration while the timer is
// paused. The timed part is one delete call per id, 1 to 1,000.
void BM_PurgeArchivedJobs(benchmark::State& state) {
    PurgeInstallation installation;
    for (auto _ : state) {
        state.PauseTiming();
        make_archived_jobs(installation.archive, installation.private_dir);
        state.ResumeTiming();
        for (int id = 1; id <= kPurgedJobs; ++id) {
            if (!jobplanner::sched_delete_job_files("ARCHIVE_DIR", std::to_string(id).c_str(),
                                                    nullptr))
                state.SkipWithError(err_get_error_msg());
        }
    }
}
BENCHMARK(BM_PurgeArchivedJobs)->Unit(benchmark::kMillisecond);

void BM_RemoveTreesWithRm(benchmark::State& state) {
    PurgeInstallation installation;
    for (auto _ : state) {
        state.PauseTiming();
        make_archived_jobs(installation.archive, installation.private_dir);
        // The patterns take the contents of archive and only the .archive files of private, so
        // both directories and private/filter remain for the next iteration. The timed part
        // includes starting the shell and expanding the patterns.
        std::string command =
            "rm -r " + installation.archive + "/* " + installation.private_dir + "/*.archive";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("rm failed");
    }
}
BENCHMARK(BM_RemoveTreesWithRm)->Unit(benchmark::kMillisecond);

}  // namespace
