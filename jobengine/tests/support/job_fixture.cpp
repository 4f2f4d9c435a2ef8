// The job directory fixture.
#include "job_fixture.h"

#include <fcntl.h>
#include <keytables.h>
#include <plantables.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fake_scheduler.h"
#include "platform/registry.h"
#include "platform/secret_pipe.h"
#include "run/job_keys.h"

// Builds a throwaway tree per test, fills an in-memory job handle with valid defaults and runs the
// engine against it as a child process. The constructor points the process environment at the tree
// before it writes registry values, and the setters change only the handle until save() puts it
// into job.cf. A run goes through run_program, which saves the handle, builds the child's
// environment, bounds its time and collects its output. Afterwards reload() replaces the handle
// with what the run left on disk, and exit_info() parses the result file. Failed calls on the job
// handle throw, so a broken setup ends the test early.
extern char** environ;

namespace fs = std::filesystem;

namespace jobtest {

// Each item is "operation=result", with "/out" for operations that also hand back a value:
// "check_transfer_engine=1/1" returns 1 and sets its out parameter to 1. Operations not listed
// keep their own implementation, and a name the test program does not know ends the run with code
// 99.
const char* const kAllStagesSucceed =
    "set_default_qualifiers=1,zlane_interface=1,core_start=1,core_get_remote_info=1,"
    "check_paths=1,convert_remote_info=1,core_make_remote_working=1,"
    "core_clean_remote_general=1,core_pre_commands=1,core_build_filter_param_files=1,"
    "build_param_files_for_snapshotters=1,core_snapshotters=1,core_compare_lists=1,"
    "core_transform_lists=1,core_clean_picture_lists=1,core_pre_transfer_deletion=1,"
    "core_transfer_2_target=1,core_security_modify=1,core_copy_shares=1,core_handle_ads=1,"
    "core_post_transfer_deletion=1,core_keep_tree_times=1,core_post_commands=1,core_clean_remote_end=1,"
    "core_check_for_eraser_files_necessity=1,get_session=1,check_transfer_engine=1/1";

namespace {

// Turns a zero result of the C interface into an exception that carries the text of the error
// stack, so err_init must have run before the first use.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + err_get_error_msg());
}

}  // namespace

JobFixture::JobFixture() {
    err_init();
    cv_net_init();
    scheduler_ = std::make_unique<vxtest::FakeScheduler>();
    // Answers each touch request with success.
    scheduler_->on(SA_REQ_TOUCH, [](const vxtest::Request&, cvm_message* answer) {
        return vxtest::FakeScheduler::status(answer, true);
    });
    // mkdtemp writes the final name over the XXXXXX in place, so it needs a writable buffer, and
    // root_ is copied only afterwards.
    std::string pattern = (fs::temp_directory_path() / "vxjob-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    dir_ = root_ + "/job";
    fs::create_directories(dir_);
    fs::create_directories(root_ + "/install");
    // Set before the first registry write below, so that the values land in this test's tree.
    // Child runs get the same variables through environ.
    setenv("VX_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    // The job owner's home: what a run keeps there stays in the test's tree.
    fs::create_directories(root_ + "/home");
    setenv("CV_HOME_DIR", (root_ + "/home").c_str(), 1);
    // An earlier fixture in this process may have left cached values of its own, by now deleted,
    // tree.
    vx::platform::registry::reset_cache();
    set_registry_text("RootDir", root_ + "/install");
    set_registry_text("CommonDir", JOBENGINE_LIB_DIR);
    set_registry_text("ClearDebug", "clear");
    vxtest::set_scheduler_port(scheduler_->port());

    require(conf_allocate_handle(&job_), "allocate");
    // The table comes before the fields, because the setters below address them by key.
    require(conf_set_table(job_, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()),
            "table");
    set_text(jcf::kUniqueId, "job17");
    set_text(jcf::kReplicationName, "nightly");
    set_text(jcf::kSourceDir, "/srv/src");
    set_text(jcf::kTargetDir, "/srv/dst");
    set_text(jcf::kRemoteNode, "target");
    set_text(jcf::kRemoteVantorixDir, "/opt/vantorix");
    set_text(jcf::kRemoteDir, "/opt/vantorix/satellite/jobs/ctl_job17_1");
    set_int(jcf::kState, 0);
    // Snapshots of this run: fresh.
    set_int(jcf::kListsTime, static_cast<int32_t>(time(nullptr)));

    // Applied to child runs only; the test process itself does not get these variables.
    environment_ = {{"VX_JOB_WORKING_DIR", dir_},
                    {"VX_JOB_UNIQUE_ID", "job17"},
                    {"VX_JOB_USER", "jobuser"},
                    {"VX_JOB_DOMAIN", ""}};
}

// The scheduler goes before the tree is deleted, and the error_code form of remove_all keeps a
// failed deletion from throwing out of the destructor.
JobFixture::~JobFixture() {
    if (job_) conf_free_handle(&job_);
    scheduler_.reset();
    vx::platform::registry::reset_cache();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void JobFixture::set_int(int32_t key, int32_t value) {
    require(conf_set_int_field_by_const(job_, key, value), "set int");
}
void JobFixture::set_text(int32_t key, const std::string& value) {
    require(conf_set_string_field_by_const(job_, key, value.c_str()), "set text");
}
void JobFixture::set_bool(int32_t key, bool value) {
    require(conf_set_bool_field_by_const(job_, key, value ? 1 : 0), "set bool");
}
// The list is an array of pointers into the caller's strings, closed by a null pointer; an empty
// vector gives just the terminator.
void JobFixture::set_lines(int32_t key, const std::vector<std::string>& lines) {
    std::vector<char*> list;
    for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
    list.push_back(nullptr);
    require(conf_set_ml_string_field_by_const(job_, key, list.data(), nullptr), "set lines");
}

void JobFixture::save() {
    require(conf_write(job_, path("job.cf").c_str()), "write job.cf");
}

// Changes not yet saved are lost, and a pointer taken earlier from job() is no longer valid, since
// the handle is freed and allocated anew.
void JobFixture::reload() {
    conf_free_handle(&job_);
    require(conf_allocate_handle(&job_), "allocate");
    require(conf_set_table(job_, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()),
            "table");
    require(conf_read_file_to_handle(job_, path("job.cf").c_str()), "read job.cf");
}

int32_t JobFixture::get_int(int32_t key) {
    int32_t value = 0;
    require(conf_get_int_field_by_const(job_, key, &value), "get int");
    return value;
}
std::string JobFixture::get_text(int32_t key) {
    char* value = nullptr;
    require(conf_get_string_field_by_const(job_, key, &value), "get text");
    return value ? value : "";
}
bool JobFixture::get_bool(int32_t key) {
    int32_t value = 0;
    require(conf_get_bool_field_by_const(job_, key, &value), "get bool");
    return value != 0;
}
std::vector<std::string> JobFixture::get_lines(int32_t key) {
    char** list = nullptr;
    require(conf_get_ml_string_field_by_const(job_, key, &list), "get lines");
    std::vector<std::string> lines;
    for (char** line = list; line && *line; ++line) lines.emplace_back(*line);
    return lines;
}
std::vector<int32_t> JobFixture::get_int_list(int32_t key) {
    int32_t* array = nullptr;
    int32_t count = 0;
    require(conf_get_ml_int_field_by_const(job_, key, &array, &count), "get int list");
    // A null array gives an empty vector whatever the count says.
    return std::vector<int32_t>(array, array + (array ? count : 0));
}

// Without the file the defaults stay: present false and code -1. If a key occurs twice, the later
// line wins.
ExitInfo JobFixture::exit_info() const {
    ExitInfo info;
    std::string text = read("exit_info");
    if (!exists("exit_info")) return info;
    info.present = true;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto value_of = [&](const char* key) -> const char* {
            size_t length = strlen(key);
            // Returns the text after the key or null: "Exit Code=12" with the 10-character key
            // gives "12". The pointer is into line, so it must be used before the next getline.
            return line.compare(0, length, key) == 0 ? line.c_str() + length : nullptr;
        };
        if (const char* v = value_of("Exit Code=")) info.code = atoi(v);
        if (const char* v = value_of("Exit Message=")) info.message = v;
        if (const char* v = value_of("Exit Parameter=")) info.parameter = v;
    }
    return info;
}

// A missing file reads as an empty string; exists() tells the two apart.
std::string JobFixture::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void JobFixture::write(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << content;
}

bool JobFixture::exists(const std::string& name) const {
    return fs::exists(path(name));
}

// Uses a handle and key table of its own, so the job's fields are untouched.
void JobFixture::write_break_points(const std::vector<std::string>& names) {
    conf_handle* file = nullptr;
    require(conf_allocate_handle(&file), "allocate");
    require(conf_set_table(file, keytables_get_sprd_core_bp_cf_table(),
                           keytables_get_sprd_core_bp_cf_keys_number()),
            "table");
    std::vector<char*> list;
    for (const std::string& name : names) list.push_back(const_cast<char*>(name.c_str()));
    list.push_back(nullptr);
    require(conf_set_ml_string_field_by_const(file, 2, list.data(), nullptr), "set list");
    require(conf_write(file, path("core_bp.cf").c_str()), "write core_bp.cf");
    conf_free_handle(&file);
}

void JobFixture::set_registry_text(const char* name, const std::string& value) {
    namespace reg = vx::platform::registry;
    // The size counts the terminating null: "clear" is stored as 6 bytes.
    if (reg::set_value(reg::Root::kLocalMachine, "SOFTWARE\\Vantorix", name, reg::kTypeString,
                       value.c_str(), value.size() + 1, false) != reg::Status::kOk)
        throw std::runtime_error("registry");
}

RunResult JobFixture::run_launcher(const std::string& program) {
    return run_program(program.empty() ? JOBENGINE_LAUNCHER : program, "");
}

RunResult JobFixture::run_with_doubles(const std::string& doubles) {
    return run_program(JOBENGINE_TEST_RUN, doubles);
}

RunResult JobFixture::run_program(const std::string& program, const std::string& doubles) {
    // With save_before_run off, the child sees job.cf as the previous run or the test left it.
    if (save_before_run) save();
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        // Splits at the first '=', so a value may itself contain one: "A=b=c" becomes A and "b=c".
        size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // The order sets the precedence: the fixture's entries replace inherited ones, removals beat
    // both, and the doubles are set last so that they always reach the child.
    for (const auto& [name, value] : environment_) variables[name] = value;
    for (const std::string& name : removed_) variables.erase(name);
    variables["VX_TEST_STAGE_DOUBLES"] = doubles;
    // A run that overstays is stopped with SIGABRT: under ASan it prints
    // where it was.
    variables["ASAN_OPTIONS"] +=
        variables["ASAN_OPTIONS"].empty() ? "handle_abort=1" : ":handle_abort=1";
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once texts is complete, because growing the vector could move the
    // strings and leave them dangling.
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string output_path = root_ + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncated at each start, so the output is that of this run alone.
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Must follow the open of descriptor 1, as the actions run in order; both streams then share
    // one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    // There is no PATH search, and failure comes back as the return value, not in errno.
    int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw std::runtime_error("spawn " + program);
    // Every run is bounded: a run that has not ended in two minutes is
    // stopped, and the test sees its output.
    int status = 0;
    bool overstayed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // waitpid gives 0 while the child still runs; once it returns the pid, the child is reaped and
    // status is filled.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Second expiry: 10 seconds after SIGABRT the child is killed outright, and the
            // blocking wait reaps it.
            if (overstayed) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            overstayed = true;
            kill(pid, SIGABRT);
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RunResult result;
    // An exit with 3 gives 3, while death by SIGKILL gives -9, which is how a "crash" double shows
    // up.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::ifstream in(output_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    result.output = text.str();
    if (overstayed) result.output += "\n[the run did not end within 120 s and was stopped]\n";
    return result;
}

// The variable is set only after the pipe has been filled, and it stays set in this process after
// the call.
void hand_secrets(const std::vector<std::pair<std::string, std::string>>& records) {
    vx::platform::SecretPipe pipe;
    for (const auto& [name, value] : records) pipe.add(name, value);
    if (!pipe.fill()) throw std::runtime_error("cannot fill the secrets pipe");
    setenv("VX_JOB_SECRETS_FD", std::to_string(pipe.release_read_end()).c_str(), 1);
}

}  // namespace jobtest
