// A job directory of its own for each test: registry, runtime directory and
// installation root in a fresh temporary tree, job.cf fields set through the
// job key table, and runs of the engine as a child process.
#pragma once

#include <baselib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {
class FakeScheduler;
}

namespace jobtest {

struct ExitInfo {
    bool present = false;
    int code = -1;
    std::string message;
    std::string parameter;
};

struct RunResult {
    int code = -1;       // exit code, or -signal
    std::string output;  // standard output and error
};

class JobFixture {
  public:
    JobFixture();
    ~JobFixture();
    JobFixture(const JobFixture&) = delete;
    JobFixture& operator=(const JobFixture&) = delete;

    const std::string& root() const { return root_; }
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // job.cf: the fixture starts from a valid upload job at State 0 and
    // writes the file before every run.
    conf_handle* job() { return job_; }
    void set_int(int32_t key, int32_t value);
    void set_text(int32_t key, const std::string& value);
    void set_bool(int32_t key, bool value);
    void set_lines(int32_t key, const std::vector<std::string>& lines);
    void save();
    // job.cf as the last run left it.
    void reload();
    int32_t get_int(int32_t key);
    std::string get_text(int32_t key);
    bool get_bool(int32_t key);
    std::vector<std::string> get_lines(int32_t key);
    std::vector<int32_t> get_int_list(int32_t key);

    ExitInfo exit_info() const;
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;
    bool exists(const std::string& name) const;

    // core_bp.cf of the distribution coordinator.
    void write_break_points(const std::vector<std::string>& names);
    void set_registry_text(const char* name, const std::string& value);

    // The job environment the scheduler gives; entries can be changed or
    // removed (an empty optional removes) before a run.
    std::map<std::string, std::string>& environment() { return environment_; }
    std::vector<std::string>& removed_environment() { return removed_; }

    // Runs write job.cf first unless told to keep the file as it is.
    bool save_before_run = true;

    // The real launcher, or the core with stage doubles ("name=result[/out],...").
    RunResult run_launcher(const std::string& program = "");
    RunResult run_with_doubles(const std::string& doubles);

    // The local scheduler the runs touch at their end.
    vxtest::FakeScheduler& scheduler() { return *scheduler_; }

  private:
    RunResult run_program(const std::string& program, const std::string& doubles);

    std::unique_ptr<vxtest::FakeScheduler> scheduler_;
    std::string root_;
    std::string dir_;
    conf_handle* job_ = nullptr;
    std::map<std::string, std::string> environment_;
    std::vector<std::string> removed_;
};

// Doubles that carry a run through every stage that other parts build.
extern const char* const kAllStagesSucceed;

// Hands this process the records as the scheduler hands a stage its
// secrets: a filled pipe that VX_JOB_SECRETS_FD names.
void hand_secrets(const std::vector<std::pair<std::string, std::string>>& records);

}  // namespace jobtest
