// The change-password utility's run: its report, the termination check
// every step calls, the request, and the steps over the installation's
// files (scheduler jobs, templates/containers/defaults, and the files of
// the installation itself).
#pragma once

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "baselib.h"
#include "credtools.h"

namespace rotator {

constexpr const char kProgram[] = "Change Password Utility";
constexpr uint32_t kDebugMask = 0x1;

// Object types: what a job file belongs to.
enum ObjectType : uint32_t {
    kSchedulerJob = 1,
    kQmtTemplate = 2,
    kQmtContainer = 4,
    kQmtDefaults = 8,
    kJ5Template = 16,
    kJ5Defaults = 64,
    kHxbTemplate = 128
};

// The report: timed lines ("hh:mm:ss text") and raw lines, to the report
// file or standard output.
class Report {
  public:
    void set_stream(FILE* stream) { stream_ = stream; }
    FILE* stream() const { return stream_; }
    void timed(const std::string& text);
    void raw(const std::string& text);
    void blank() { raw(" "); }
    void separator();
    // "<label>: <message>\n\t<error text>\n\n" for one object.
    void object_failure(uint32_t object_type, const std::string& name, const std::string& message);
    // "<message>\n\t<error text>\n\n".
    void failure(const std::string& message);
    // The failure lines written so far.
    int failures() const { return failures_; }

  private:
    FILE* stream_ = stdout;
    int failures_ = 0;
};

// The run's last word when it went through with failures of single files
// or steps (the report's last line and the exit file's message).
std::string completed_with_failures(int failures);

// A termination request ends the run at the next check; the run unwinds
// to the program's end, which finishes it as the request says.
struct Terminated {};

// What the hold step changed in server.conf, so that every way out of the
// run puts it back.
struct HoldState {
    bool written = false;
    int32_t allow_new_processes = 1;
    int32_t stop_all_jobs = 0;
};

// What the run found for one host: passwords of the account to replace,
// and ones that were not the old password.
struct HostResult {
    std::string host;
    int replaced = 0;
    int mismatched = 0;
    int already_new = 0;
};

struct Run {
    Report report;
    lp_passwd_util_params params{};
    // By host, in the order first met (compared without regard to case).
    std::vector<HostResult> hosts;
    std::string termination_file;
    HoldState hold;
    int hold_timeout_seconds = 3600;
    // Throws Terminated when the termination-request file exists.
    void check_termination() const;
};

// The account that asked for the run, when the connection server runs the
// utility as the service for an administrator: every file the request
// names by path (the parameters, report, debug and exit files, the
// termination request) is touched with that account's rights alone. Taken once, from the variable
// the server sets; false (with the reason on the error stack) when it
// names no account.
bool take_asking_account();
// For the object's lifetime the process's file accesses carry the asking
// account's rights; without one it changes nothing. The utility runs on
// one thread, whose groups are the process's.
class AsAskingAccount {
  public:
    AsAskingAccount();
    ~AsAskingAccount();
    AsAskingAccount(const AsAskingAccount&) = delete;
    AsAskingAccount& operator=(const AsAskingAccount&) = delete;
    bool ok() const { return ok_; }

  private:
    bool switched_ = false;
    bool ok_ = true;
    std::vector<gid_t> saved_groups_;
};

// Steps over the installation (each reports its own failures).
bool update_scheduler_jobs(Run& run);
bool handle_job_intern(Run& run, const std::string& directory, const std::string& job_file,
                       const std::string& name, uint32_t application_type, uint32_t object_type);
bool handle_eraser_cfs(Run& run, const std::string& directory, const std::string& name,
                       uint32_t object_type, bool check_termination);
bool update_console_objects(Run& run, uint32_t components);
bool update_center_objects(Run& run, uint32_t components);
bool active_eraser_update_passwd(Run& run);
bool failover_cf_update_passwd(Run& run);
bool credstore_update_passwd(Run& run);
bool nvo_update_passwd(Run& run);
bool tkl_update_passwd(Run& run);
bool stop_all_running_jobs(Run& run);
bool resume_all_running_jobs(Run& run);

// Small shared helpers.
enum class Existence { kPresent, kMissing, kError };
Existence existence(const std::string& path);
bool ends_with_nocase(const std::string& text, const char* suffix);
std::string join_path(const std::string& directory, const std::string& name);
// One path element: no "/", not "." or "..", not empty.
bool is_path_element(const std::string& name);
std::string error_text();

// A configuration handle that frees itself.
class Handle {
  public:
    Handle();
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    conf_handle* get() const { return handle_; }
    bool ok() const { return handle_ != nullptr; }
    bool bind(const cf_key_def* rows, int count);

  private:
    conf_handle* handle_ = nullptr;
};

// Directory listing entries: kind 0 directory, 1 file (plus 2 through a
// link, which is never followed).
struct Entry {
    int level;
    int kind;
    std::string path;
};
bool generate_dirs_list(const std::string& directory, const std::string& pattern, int levels,
                        int list_kind, std::vector<Entry>* list);

}  // namespace rotator
