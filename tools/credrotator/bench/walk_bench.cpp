// The walk over the scheduler's jobs (1,000 archived replication jobs, each
// a private scheduler file and a job file holding the account's password)
// against reading and writing the same files with the cf engine alone
// (the anchor).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "rotator.h"

namespace {

namespace fs = std::filesystem;
constexpr int kJobs = 1000;

void write_cf(const std::string& path, const cf_key_def* rows, int count,
              void (*fill)(conf_handle*, int), int job) {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, rows, count);
    fill(h, job);
    conf_write(h, path.c_str());
    conf_free_handle(&h);
}

// A folder of the benchmark's own, removed with its files at the end. The
// benchmark needs nothing of the tests: it builds without them.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "credrotator-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

struct Installation {
    ScratchDir dir;
    std::string root = dir.file("root");
    std::string private_dir = root + "/controller/scheduler/private";
    std::string archive_dir = root + "/controller/scheduler/archive";

    Installation() {
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir.file("run").c_str(), 1);
        fs::create_directories(private_dir);
        fs::create_directories(archive_dir);
        fs::create_directories(dir.file("run"));
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        keytables_names_clean();
        sched_names_clean();
        for (int job = 0; job < kJobs; ++job) {
            std::string id = "J" + std::to_string(job);
            fs::create_directories(archive_dir + "/" + id);
            write_cf(private_dir + "/" + id + ".job", get_sched_file_table(get_Num_SchedFile()),
                     get_Num_SchedFile(), fill_scheduler_file, job);
            write_cf(archive_dir + "/" + id + "/job.cf", keytables_get_job_cf_table(),
                     keytables_get_job_cf_keys_number(), fill_job_file, job);
        }
    }

    static void fill_scheduler_file(conf_handle* h, int job) {
        conf_set_string_field_by_const(h, 10101, "ARCHIVE_DIR");
        conf_set_string_field_by_const(h, 10203, ("J" + std::to_string(job)).c_str());
        conf_set_int_field_by_const(h, 10708, 1);
        conf_set_string_field_by_const(h, 10801, "alice");
        conf_set_string_field_by_const(h, 10803, "old");
    }
    static void fill_job_file(conf_handle* h, int) {
        conf_set_string_field_by_const(h, 54, "hosta");
        conf_set_string_field_by_const(h, 602, "alice");
        conf_set_string_field_by_const(h, 603, "old");
    }
};

Installation& installation() {
    static Installation shared;  // its folder goes when the program ends
    return shared;
}

std::string field_of(const std::string& path, const cf_key_def* rows, int count, int32_t key) {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, rows, count);
    char* value = nullptr;
    std::string text;
    if (conf_read_file_to_handle(h, path.c_str()) && conf_get_string_field_by_const(h, key, &value))
        text = value != nullptr ? value : "";
    conf_free_handle(&h);
    return text;
}
std::string password_of(const std::string& job_file) {
    return field_of(job_file, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                    603);
}
std::string scheduler_password_of(const std::string& file) {
    return field_of(file, get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile(), 10803);
}

void read_and_write(const std::string& path, const cf_key_def* rows, int count) {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, rows, count);
    conf_read_file_to_handle(h, path.c_str());
    conf_write(h, path.c_str());
    conf_free_handle(&h);
}

void BM_EngineReadWriteJobs(benchmark::State& state) {
    Installation& inst = installation();
    for (auto _ : state) {
        for (int job = 0; job < kJobs; ++job) {
            std::string id = "J" + std::to_string(job);
            read_and_write(inst.private_dir + "/" + id + ".job",
                           get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile());
            read_and_write(inst.archive_dir + "/" + id + "/job.cf", keytables_get_job_cf_table(),
                           keytables_get_job_cf_keys_number());
        }
    }
}
BENCHMARK(BM_EngineReadWriteJobs)->Unit(benchmark::kMillisecond);

void BM_SchedulerJobsWalk(benchmark::State& state) {
    installation();
    rotator::Run run;
    FILE* sink = std::fopen("/dev/null", "w");
    run.report.set_stream(sink);
    // The jobs' transfer credentials name hosta; the scheduler's own are
    // for this computer.
    char local[256] = {};
    uint32_t size = sizeof local;
    env_get_nodename(local, &size);
    ml_add_element(&run.params.host_list, "hosta");
    ml_add_element(&run.params.host_list, local);
    extend_machine_names(&run.params);
    run.params.user_name = strdup("alice");
    run.params.domain_name = strdup("");
    // The files hold what the last round (of any repetition) wrote.
    static std::string current = "old";
    run.params.old_password = strdup(current.c_str());
    run.params.new_password = strdup(current == "old" ? "new" : "old");
    Installation& inst = installation();
    for (auto _ : state) {
        if (!rotator::update_scheduler_jobs(run)) state.SkipWithError(err_get_error_msg());
        // Every job's files changed (the last one's stands for them).
        std::string last = "J" + std::to_string(kJobs - 1);
        if (password_of(inst.archive_dir + "/" + last + "/job.cf") != run.params.new_password ||
            scheduler_password_of(inst.private_dir + "/" + last + ".job") !=
                run.params.new_password)
            state.SkipWithError("the walk did not change the job files");
        // Each round changes the password back, so each round writes.
        current = run.params.new_password;
        std::swap(run.params.old_password, run.params.new_password);
    }
    credtools_free_params(&run.params);
    std::fclose(sink);
}
BENCHMARK(BM_SchedulerJobsWalk)->Unit(benchmark::kMillisecond);

}  // namespace
