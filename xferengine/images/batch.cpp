// Batch transfers through the scheduler: the submission of the transfer
// command with `batch`, its scheduling fields and wait, and the two exports
// that ask for a batch job's state and control batch jobs. The scheduler
// interface library is bound from CommonDir on first use.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/util.h"
#include "images/images.h"
#include "images/zl_monitor.h"
#include "local/con_file.h"
#include "plantables.h"
#include "platform/path_open.h"
#include "session/protocol.h"
#include "session/zl_sec.h"
#include "xferengine.h"

namespace {

using namespace zl;

// The scheduler interface's routines, bound once per process.
struct Scheduler {
    void* module = nullptr;
    // Taking each pointer's type from the declaration in the header lets the compiler check the
    // calls below against it. The routines are found by name at run time, so nothing here may be
    // called before bind_scheduler has returned true.
    decltype(&get_plantables_file_table) file_table = nullptr;
    decltype(&get_Num_PlantablesFile) file_count = nullptr;
    decltype(&get_query_fields_table) query_table = nullptr;
    decltype(&get_Num_QueryFields) query_count = nullptr;
    decltype(&sa_allocate_handle) allocate = nullptr;
    decltype(&sa_free_handle) free_handle = nullptr;
    decltype(&sa_submit) submit = nullptr;
    decltype(&sa_get_sched_details) details = nullptr;
    decltype(&sa_hold_job) hold = nullptr;
    decltype(&sa_resume_job) resume = nullptr;
    decltype(&sa_abort_job) abort_job = nullptr;
    decltype(&sa_delete_job) delete_job = nullptr;
    decltype(&sa_init_enum_jobs) init_enum = nullptr;
    decltype(&sa_get_next_job) next_job = nullptr;
    decltype(&sa_free_enum_context) free_enum = nullptr;
    decltype(&sa_free) free_buffer = nullptr;
    bool bound = false;
};

Scheduler g_scheduler;
// Held for the whole of bind_scheduler, so two threads making the first use together do not both
// load the library and fill the slots.
std::mutex g_scheduler_lock;

// Fn is deduced from the slot, so the untyped address from dlsym is given the slot's own type. A
// name the library does not export leaves null in the slot and returns false.
template <typename Fn>
bool bind(void* module, Fn* slot, const char* name) {
    *slot = reinterpret_cast<Fn>(dlsym(module, name));
    return *slot != nullptr;
}

// Returns true at once when an earlier call succeeded. A failed attempt leaves bound false, so the
// next call starts again from the registry value.
bool bind_scheduler() {
    std::lock_guard<std::mutex> guard(g_scheduler_lock);
    if (g_scheduler.bound) return true;
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Corvalen\\Common", "CommonDir", &value, &count,
                               REG_ROOT_LOCAL_MACHINE))
        return false;
    // Copies the text up to its first NUL, looking at no more than count bytes, because the buffer
    // is released on the next line.
    std::string dir(value, strnlen(value, count));
    new_reg_free(&value);
    // Adds a slash only where the value lacks one: "/opt/x" and "/opt/x/" both give
    // "/opt/x/libplantables.so".
    std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + "libplantables.so";
    // Root loads no library another account could have placed or replaced.
    if (!vx::platform::may_take_code_from(path)) {
        err_add_error(ERR_SYS_ERRMSG, ("<" + path + "> is not root's alone").c_str());
        return false;
    }
    // dlopen already runs the library's constructors, so the check of the path has to come before
    // it. RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
    // keeps the library's names from resolving references in libraries loaded afterwards.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror hands out its message once and then clears it, so the pointer is kept and not
        // asked for a second time.
        const char* why = dlerror();
        err_add_error(ERR_SYS_ERRMSG, why != nullptr ? why : path.c_str());
        return false;
    }
    Scheduler& s = g_scheduler;
    // The chain stops at the first name that is missing, and one missing routine refuses the whole
    // library. Code that runs after a successful bind therefore needs no null tests on the slots.
    bool ok =
        bind(module, &s.file_table, "get_plantables_file_table") &&
        bind(module, &s.file_count, "get_Num_PlantablesFile") &&
        bind(module, &s.query_table, "get_query_fields_table") &&
        bind(module, &s.query_count, "get_Num_QueryFields") &&
        bind(module, &s.allocate, "sa_allocate_handle") &&
        bind(module, &s.free_handle, "sa_free_handle") && bind(module, &s.submit, "sa_submit") &&
        bind(module, &s.details, "sa_get_sched_details") && bind(module, &s.hold, "sa_hold_job") &&
        bind(module, &s.resume, "sa_resume_job") && bind(module, &s.abort_job, "sa_abort_job") &&
        bind(module, &s.delete_job, "sa_delete_job") &&
        bind(module, &s.init_enum, "sa_init_enum_jobs") &&
        bind(module, &s.next_job, "sa_get_next_job") &&
        bind(module, &s.free_enum, "sa_free_enum_context") &&
        bind(module, &s.free_buffer, "sa_free");
    if (!ok) {
        dlclose(module);
        return false;
    }
    // The module stays loaded from here on, as the slots point into it. The bound flag is set
    // last, once everything it vouches for is in place.
    s.module = module;
    s.bound = true;
    return true;
}

// Translates a field's name into the constant the conf setters take, using the first row that
// matches. Rows without a name are skipped, and an unknown name gives -1.
int32_t field_const(const cf_key_def* rows, int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (rows[i].key_name != nullptr && std::strcmp(rows[i].key_name, name) == 0)
            return rows[i].constant;
    return -1;
}

// The job file being built.
class JobFile {
  public:
    // Must succeed before any setter is used, and needs bind_scheduler to have run, since the
    // field table comes from the scheduler library. If only the table step fails, the handle is
    // kept and the destructor frees it.
    bool open() {
        return conf_allocate_handle(&handle_) &&
               conf_set_table(handle_, g_scheduler.file_table(), g_scheduler.file_count());
    }
    ~JobFile() {
        if (handle_ != nullptr) conf_free_handle(&handle_);
    }
    // A null value counts as success and leaves the field as it was. That lets fill_job_file pass
    // on the text of qualifiers that were not given without testing each one.
    bool set_text(const char* field, const char* value) {
        if (value == nullptr) return true;
        return conf_set_string_field_by_const(handle_, constant(field), value) != 0;
    }
    bool set_int(const char* field, int32_t value) {
        return conf_set_int_field_by_const(handle_, constant(field), value) != 0;
    }
    conf_handle* handle() { return handle_; }

  private:
    // Looks the name up in the same table that open() attached to the handle, so the constant
    // belongs to that handle's fields.
    int32_t constant(const char* field) {
        return field_const(g_scheduler.file_table(), g_scheduler.file_count(), field);
    }
    conf_handle* handle_ = nullptr;
};

std::string engine_text(const char* name) {
    return engine_setting(name, "");
}

// The exit of a failed submission: no job directory is left behind.
std::string g_job_directory;

// Does not return, so callers may rely on the tested condition after calling it and need no return
// of their own. A text is added as a kZlNtBatch error ahead of the general kZlSubmFailed; with
// null only the general one is added. The directory is removed only once zl_batch_submit has
// recorded it.
[[noreturn]] void submission_failed(const char* text) {
    std::string name = con_full_name();
    close_context_file();
    if (!name.empty()) ::unlink(name.c_str());
    if (!g_job_directory.empty()) gf_remove_recursive(g_job_directory.c_str(), 1);
    if (text != nullptr) err_add_error(kZlNtBatch, text);
    err_add_error(kZlSubmFailed);
    check_error(kEventControl, 0, 0);
    zl_end_run();
}

// Reads an hour and a minute written together as digits: "0830" gives minute 30 and hour 8. Fewer
// than four characters, a character that is no digit, or values beyond 23 and 59 are refused, and
// the two fields then keep their zeros.
bool set_daily_time(JobFile& file, const char* text) {
    if (text == nullptr) return false;
    size_t length = std::strlen(text);
    if (length < 4) return false;
    std::string all = text;
    for (char c : all)
        if (c < '0' || c > '9') return false;
    int minute = std::atoi(all.substr(length - 2).c_str());
    int hour = std::atoi(all.substr(length - 4, 2).c_str());
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    return file.set_int("Daily Hour", hour) && file.set_int("Daily Minute", minute);
}

// Returns 0 when the qualifier has no value, the same number set_schedule_properties uses for an
// unset field. The date is copied because mktime normalises the structure it is given, which would
// otherwise alter the parsed command; it reads the date as local time.
time_t time_of(int qualifier) {
    cli_parse_node* node = nullptr;
    if (!cli_get_value(qualifier, 'Q', &node) || node == nullptr) return 0;
    struct tm date = node->date;
    return mktime(&date);
}

// Returns 0 so that set_schedule_properties can report the missing qualifier and fail in a single
// return statement.
int missing_required(const char* qualifier, const char* option) {
    err_add_error(0x31E6, qualifier, option);  // "Could not find qualifier ..."
    return 0;
}

// Turns the scheduling qualifiers into the job file's fields. False means the submission must be
// given up. The repeating flag becomes 1 for the "every" and "daily" options, and zl_batch_submit
// uses it to choose what to tell the monitor.
bool set_schedule_properties(JobFile& file, int* repeating) {
    *repeating = 0;
    // Every scheduling field gets a value first, so the branches below set only what their option
    // needs and the others stay 0.
    for (const char* field : {"Run Option", "Hold Until", "Every Minutes", "Daily Hour",
                              "Daily Minute", "Weekly", "Run Concurrently", "Terminate After"}) {
        file.set_int(field, 0);
    }
    file.set_text("Filename", "");
    if (qual_present(kQualTerminateAfter))
        file.set_int("Terminate After", static_cast<int32_t>(time_of(kQualTerminateAfter)));
    // Hold-until takes precedence: it returns before the trigger file and the run option are
    // looked at. It is stored just like "once", as option 1 with a time.
    if (qual_present(kQualHoldUntil)) {
        file.set_int("Run Option", 1);
        return file.set_int("Hold Until", static_cast<int32_t>(time_of(kQualHoldUntil)));
    }
    // Set ahead of the option tests because the "triggerfile" branch only checks that the
    // qualifier is present and relies on the name stored here. The "filespec" branch replaces it
    // with its own.
    if (const char* trigger = qual_text(kQualTriggerFile)) file.set_text("Filename", trigger);
    const char* option = qual_text(kQualRunOption);
    // Without a run option the schedule is valid as it stands, with Run Option still 0, the same
    // result "immediate" gives.
    if (option == nullptr || !qual_present(kQualRunOption)) return true;
    std::string words = option;
    // Tests whether the word occurs anywhere in the option's text, so where several words occur
    // the order of the tests below decides.
    auto has = [&](const char* word) { return words.find(word) != std::string::npos; };
    if (has("immediate")) return true;
    if (has("once")) {
        file.set_int("Run Option", 1);
        if (!qual_present(kQualOnceTime)) return missing_required("once_time", "once");
        return file.set_int("Hold Until", static_cast<int32_t>(time_of(kQualOnceTime)));
    }
    if (has("every")) {
        file.set_int("Run Option", 2);
        *repeating = 1;
        int32_t minutes = 0;
        if (!qual_present(kQualEvery)) return missing_required("every", "every");
        qual_number(kQualEvery, &minutes);
        if (minutes > 0) return file.set_int("Every Minutes", minutes);
        err_add_error(0x31E8, minutes);  // invalid "every" value
    }
    if (has("daily")) {
        file.set_int("Run Option", 3);
        *repeating = 1;
        if (!qual_present(kQualDaily)) return missing_required("daily", "daily");
        return set_daily_time(file, qual_text(kQualDaily));
    }
    if (has("triggerfile")) {
        file.set_int("Run Option", 5);
        if (!qual_present(kQualTriggerFile)) return missing_required("trigger_file", "triggerfile");
        return true;
    }
    if (has("filespec")) {
        file.set_int("Run Option", 6);
        if (!qual_present(kQualFileSpecExistance))
            return missing_required("file_spec_existance", "filespec");
        return file.set_text("Filename", qual_text(kQualFileSpecExistance));
    }
    if (has("weekly")) {
        err_add_error(0x31E7);  // weekly not supported
        return false;
    }
    return false;
}

struct Credentials {
    std::string user, password, domain;
    // Wipes the password on every way out of the owner's scope, including those that come before
    // zl_batch_submit wipes it itself.
    ~Credentials() { wipe_string(password); }
};

// Fills each part from the engine's settings first and lets the command's qualifiers override
// them. A missing user falls back to the current login name and a missing domain to the current
// domain, while a missing password ends the submission. With user "a" in the settings and "b" on
// the command, "b" is used.
void controller_credentials(Credentials* c) {
    c->user = engine_text("ControllerUser");
    if (const char* user = qual_text(kQualControllerUser)) c->user = user;
    if (c->user.empty()) {
        const char* me = env_get_current_username();
        c->user = me != nullptr ? me : "";
    }
    if (c->user.empty()) submission_failed("controller_user must be specified");
    std::string scrambled = engine_text("ControllerPassword");
    if (!scrambled.empty() && !zls_unscramble_command_password(scrambled.c_str(), &c->password))
        submission_failed("failed to decrypt scrambled reg controller password");
    // The scrambled form has served its purpose once the password is out of it, so it is wiped
    // here and does not linger until the string is destroyed.
    wipe_string(scrambled);
    if (const char* given = qual_text(kQualScrambledControllerPassword)) {
        if (!zls_unscramble_command_password(given, &c->password))
            submission_failed("failed to decrypt scrambled controller password");
    }
    // Comes last, so a password given in clear wins over a scrambled one on the command, which in
    // turn wins over the stored one.
    if (const char* clear = qual_text(kQualControllerPassword)) c->password = clear;
    if (c->password.empty()) submission_failed("controller password must be specified");
    c->domain = engine_text("ControllerDomain");
    if (const char* domain = qual_text(kQualControllerDomain)) c->domain = domain;
    if (c->domain.empty()) {
        const char* current = nullptr;
        if (env_get_current_domain(&current) && current != nullptr) c->domain = current;
    }
    // Tested after the fallback, so that asking for no domain is not undone by filling in the
    // current one. The empty string left here becomes a null domain when the session is opened.
    if (strcasecmp(c->domain.c_str(), "NODOMAIN") == 0) c->domain.clear();
}

// Copies the job's name, its retry rules and its surrounding commands from the qualifiers, with
// defaults for the name and the numbers. Commands that were not given are passed as null, which
// set_text leaves unset.
void fill_job_file(JobFile& file) {
    file.set_text("Job Name", qual_text_or(kQualJobName, "Zephlane batch job"));
    if (const char* group = qual_text(kQualGroup)) file.set_text("Job Group", group);
    int32_t value = 0;
    // -1 stands for a retry count that was not given, which keeps it apart from an explicit 0.
    file.set_int("Number of Retries", qual_number(kQualRetries, &value) ? value : -1);
    // Both intervals are multiplied by 60 before they are stored: a base interval of 5 becomes
    // 300, and the defaults of 1 and 10 become 60 and 600.
    file.set_int("Base Interval", (qual_number(kQualBaseInterval, &value) ? value : 1) * 60);
    file.set_int("Retry Factor", qual_number(kQualFactor, &value) ? value : 0);
    file.set_int("Max Interval", (qual_number(kQualMaxInterval, &value) ? value : 10) * 60);
    file.set_text("Init Command", qual_text(kQualInitCommand));
    file.set_text("Init Command Params", qual_text(kQualInitParameter));
    file.set_text("Pre Run Command", qual_text(kQualLinkUpCommand));
    file.set_text("Pre Run Command Params", qual_text(kQualPLinkUpCommand));
    file.set_text("Post Run Command", qual_text(kQualLinkDownCommand));
    file.set_text("Post Run Command Params", qual_text(kQualPLinkDownCommand));
    // The one exit command and its parameters are stored for all four outcomes, under field names
    // built from the outcome, such as "Abort Exit Command".
    for (const char* kind : {"Abort", "Error", "Warning", "Success"}) {
        file.set_text((std::string(kind) + " Exit Command").c_str(), qual_text(kQualExitCommand));
        file.set_text((std::string(kind) + " Exit Command Params").c_str(),
                      qual_text(kQualPExitCommand));
    }
}

// Leaves the command in the job directory as zlane_info.cf. It needs g_job_directory to be set,
// and zl_batch_submit calls it before submitting, so the file is written before the scheduler
// knows of the job.
void write_info_file() {
    static const cf_key_def kInfo[] = {
        {1, "Zlane Info", CF_TYPE_SECTION, nullptr, 0, 0, nullptr},
        {2, "Zlane Command", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    };
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle))
        submission_failed("failed to allocate conf handle (zlane_info)");
    if (!conf_set_table(handle, kInfo, 2)) {
        conf_free_handle(&handle);
        submission_failed("failed to set table on conf handle (zlane_info)");
    }
    // What goes to disk is the result of zl_hidden, not the command text itself.
    std::string hidden = zl_hidden(m_get_hidden_command());
    // The 2 is the constant of the "Zlane Command" row in the table above; the two must be changed
    // together.
    conf_set_string_field_by_const(handle, 2, hidden.c_str());
    conf_write(handle, (g_job_directory + "/zlane_info.cf").c_str());
    conf_free_handle(&handle);
}

// Returns -1 only when the scheduler gives no details. Details that cannot be read as a conf
// buffer give 0, which has no end bit set, so wait_for_job goes on polling instead of giving up.
int32_t job_state_of(sa_session* session, const std::string& job) {
    char* details = nullptr;
    int32_t length = 0;
    int32_t modified = 0;
    if (!g_scheduler.details(session, job.c_str(), nullptr, 0, &modified, &details, &length))
        return -1;
    conf_handle* handle = nullptr;
    int32_t state = 0;
    if (conf_allocate_handle(&handle) &&
        conf_set_table(handle, g_scheduler.query_table(), g_scheduler.query_count()) &&
        conf_read_buffer_to_handle(handle, details)) {
        conf_get_int_field(handle, "Job State", "State", &state);
    }
    if (handle != nullptr) conf_free_handle(&handle);
    // The details were allocated by the scheduler library, so they go back through its own free
    // routine, whether or not they could be read.
    g_scheduler.free_buffer(&details);
    return state;
}

// Returns -1 when the qualifier is absent or has no text, which wait_for_job takes as "no timeout"
// or "use the default interval". A value starting with a minus sign, or one that cannot be
// converted, becomes 60; only the first of these is reported.
int seconds_of(int qualifier, const char* label) {
    const char* text = qual_text(qualifier);
    if (text == nullptr || !qual_present(qualifier)) return -1;
    if (text[0] == '-') {
        err_add_error(0x31F2, label, 60);  // WAITING: invalid wait value, default used
        pr_log_error_stack();
        return 60;
    }
    int32_t seconds = 0;
    if (!conv_string_to_seconds(text, &seconds)) return 60;
    return seconds;
}

// Polls the job's state until an end bit shows, the state cannot be had, or the timeout runs out.
// A negative timeout sets no limit. The session must stay open throughout.
void wait_for_job(sa_session* session, const std::string& job) {
    int timeout = seconds_of(kQualWaitTimeout, "timeout");
    int interval = seconds_of(kQualWaitInterval, "interval ");
    if (interval <= 0) interval = 60;
    err_add_error(kZlSubmOk, std::atoi(job.c_str()));
    pr_log_error_stack();
    err_clear_error_stack();
    int remaining = timeout;
    int32_t state = 0;
    for (;;) {
        int pause = interval;
        // Shortens the last pause so the wait ends on time. With a timeout of 150 and an interval
        // of 60 the pauses are 60, 60 and 30, and remaining goes 90, 30, -30. A timeout of 0 still
        // waits one full interval and looks once.
        if (timeout >= 0 && remaining < pause && remaining > 0) pause = remaining;
        if (!qual_present(kQualWaitNoMessages)) {
            err_add_error(0x31F3, job.c_str());
            pr_log_error_stack();
            err_clear_error_stack();
        }
        std_os_sleep(pause * 1000);
        remaining -= interval;
        state = job_state_of(session, job);
        if (state < 0) {
            err_add_error(0x31F4);
            break;
        }
        // 0x1e0 is 0x20, 0x40, 0x80 and 0x100 together, the four bits told apart after the loop.
        // This test comes before the timeout's, so a job that ends during the last pause is
        // reported as ended.
        if (state & 0x1e0) break;
        if (timeout >= 0 && remaining <= 0) break;
    }
    if (state < 0) {
        pr_log_error_stack();
        err_clear_error_stack();
        return;
    }
    if (!(state & 0x1e0) && timeout >= 0) {
        err_add_error(0x31F5, job.c_str());
        return;
    }
    // The bits are tested from the lowest up, so one message is chosen even if several are set.
    // The messages for 0x20, 0x40 and 0x80 stay on the error stack for the caller; the one for
    // 0x100 is logged and cleared here.
    if (state & 0x20) {
        err_add_error(0x31F6, job.c_str());
    } else if (state & 0x40) {
        err_add_error(0x31F7, job.c_str());
    } else if (state & 0x80) {
        err_add_error(0x31F8, job.c_str());
    } else {
        if (state & 0x100) {
            err_add_error(0x31F9, job.c_str());
        } else {
            err_add_error(0x31FA, job.c_str(), state);
        }
        pr_log_error_stack();
        err_clear_error_stack();
    }
}

// Connects to the scheduler on this machine. On success the caller owns the session and must
// release it with free_handle; on failure the result is null and the library's error text is freed
// without being reported.
sa_session* open_session(const char* user, const char* password, const char* domain) {
    sa_session* session = nullptr;
    char* error = nullptr;
    if (!g_scheduler.allocate(&session, "localhost", user, password, domain, 0, 0, nullptr, 0, 0, 0,
                              nullptr, nullptr, nullptr, &error)) {
        if (error != nullptr) g_scheduler.free_buffer(&error);
        return nullptr;
    }
    return session;
}

}  // namespace

namespace zl {

// Builds the job file in memory, opens a session, submits the job and, if asked, waits for it.
// Each failure goes through submission_failed, which does not return, so a session or buffer
// opened here has to be released before that call.
[[noreturn]] void zl_batch_submit() {
    new_dbg_str(XFERENGINE, "xferengine() - batch on windows\n");
    std::string name = con_full_name();
    size_t slash = name.rfind('/');
    // The job's directory is the one holding the context file: "/jobs/17/a.con" gives "/jobs/17",
    // and a name without a slash gives the current directory. From here on submission_failed
    // removes it.
    g_job_directory = slash == std::string::npos ? "." : name.substr(0, slash);
    close_context_file();
    if (!bind_scheduler()) submission_failed("failed to load scheduler api module");
    std::string dir = binaries_directory();
    if (dir.empty()) submission_failed("failed to get Zephlane dir registry entry");
    std::string wrapper = dir + (dir.back() == '/' ? "" : "/") + "zl_wrapper";
    Credentials credentials;
    controller_credentials(&credentials);
    cv_net_init();
    JobFile file;
    if (!file.open()) submission_failed("failed to allocate conf handle");
    fill_job_file(file);
    int repeating = 0;
    if (!set_schedule_properties(file, &repeating))
        submission_failed("failed to set scheduling properties");
    file.set_text("Application Name", wrapper.c_str());
    bool named_report = (qual_present(kQualReport) && qual_text(kQualReport) != nullptr &&
                         *qual_text(kQualReport) != '\0') ||
                        qual_present(kQualLogFile);
    // The wrapper gets a digit, 0 when a report or log file was named and 1 otherwise, and then
    // the trace value. With none of these qualifiers the parameters are " 1 NONE".
    std::string params =
        std::string(named_report ? " 0 " : " 1 ") + qual_text_or(kQualTrace, "NONE");
    file.set_text("Application Params", params.c_str());
    file.set_text("User Name", credentials.user.c_str());
    file.set_text("User Password", credentials.password.c_str());
    file.set_text("User Domain", credentials.domain.c_str());
    sa_session* session =
        open_session(credentials.user.c_str(), credentials.password.c_str(),
                     credentials.domain.empty() ? nullptr : credentials.domain.c_str());
    // Both uses of the password, the job file and the session, are behind us. The wipe stands
    // before the test because submission_failed would not come back to it.
    wipe_string(credentials.password);
    if (session == nullptr) submission_failed("failed to allocate sa handle");
    char* buffer = nullptr;
    int length = 0;
    if (!conf_write_buffer(file.handle(), &buffer, &length)) {
        g_scheduler.free_handle(&session);
        submission_failed("failed to write conf buffer");
    }
    write_info_file();
    char job[64] = {};
    int submitted =
        g_scheduler.submit(session, buffer, length, g_job_directory.c_str(), job, sizeof job, 0);
    // Freed before the result is looked at, so that success and failure both release it.
    conf_free_buffer(&buffer);
    if (!submitted) {
        g_scheduler.free_handle(&session);
        submission_failed(nullptr);
    }
    m_set_job_unique_id(std::atoi(job));
    if (qual_present(kQualNewMonitor) && !qual_present(kQualProbe)) {
        // The flag is raised before the monitor library is loaded and taken back if loading does
        // not return 1, so it does not stay on without a monitor.
        zl_mon_set_monitor_flag(1);
        if (load_and_map_api_mon_dll(kMonJob) != 1) {
            zl_mon_set_monitor_flag(0);
        } else if (repeating) {
            zl_mon_report_scheduler_job_sub(job);
        }
    }
    if (qual_present(kQualWait)) {
        m_set_job_unique_id(0);
        wait_for_job(session, job);
    }
    g_scheduler.free_handle(&session);
    err_mark_command_complete();
    new_dbg_str(XFERENGINE, "xferengine() - WINNT batch - end of submit.\n");
    check_error(kEventControl, 0, 0);
    zl_end_run();
}

}  // namespace zl

// Looks up one job and stores its state and, once it has ended, its exit code. Returns 0 for a
// null job id or when the library, the session or the enumeration fails. A 1 does not prove the
// job was found: if it was not, state is left as the caller set it and exit_code is 0.
int xferengine_get_batch_job_info(const char* job_id, const char* user, const char* password,
                                  const char* domain, int* state, int* exit_code) {
    dbg_init_debug("ZLAPI");
    new_dbg_str(XFERENGINE, "ENTRY - xferengine_get_batch_job_info()\n");
    if (exit_code != nullptr) *exit_code = 0;
    if (job_id == nullptr) return 0;
    if (!bind_scheduler()) return 0;
    sa_session* session = open_session(user, password, domain);
    if (session == nullptr) return 0;
    int result = 1;
    // Tries up to three times with half a second after each unfinished try, which covers a job not
    // yet listed and an ended job whose exit file has not yet appeared.
    for (int attempt = 0; attempt < 3; ++attempt) {
        sa_enum_context* context = nullptr;
        if (!g_scheduler.init_enum(session, -1, job_id, nullptr, 0, nullptr, 0, &context)) {
            result = 0;
            break;
        }
        sa_job_entry entry{};
        bool found = g_scheduler.next_job(context, &entry) != 0;
        bool done = false;
        if (found) {
            if (state != nullptr) *state = entry.job_state;
            done = true;
            // The exit file is looked for only when the job has ended and the caller wants the
            // code. If it cannot be opened the try counts as unfinished; if it opens but holds no
            // number, the code stays 0 and the search ends.
            if ((entry.job_state & 0x1e0) && exit_code != nullptr) {
                std::string path =
                    std::string(entry.job_dir != nullptr ? entry.job_dir : ".") + "/zl_exit.dat";
                FILE* file = gf_noninheritfopen(path.c_str(), "r");
                if (file != nullptr) {
                    int code = 0;
                    if (std::fscanf(file, "%d", &code) == 1) *exit_code = code;
                    std::fclose(file);
                } else {
                    done = false;
                }
            }
        }
        g_scheduler.free_enum(context);
        if (done) break;
        std_os_sleep(500);
    }
    g_scheduler.free_handle(&session);
    return result;
}

// Applies one command to the given job or, when job_id is null, to the jobs the scheduler lists
// for the group. The codes are 0 hold, 1 resume, 2 abort and 3 delete. With a job id the group is
// not used.
int xferengine_batch_submit_command(int code, const char* job_id, const char* user,
                                    const char* password, const char* domain, const char* group) {
    new_dbg_str(XFERENGINE, "ENTRY - xferengine_batch_submit_command()\n");
    if (code < 0 || code > 3) return 0;
    if (!bind_scheduler()) return 0;
    sa_session* session = open_session(user, password, domain);
    if (session == nullptr) return 0;
    new_dbg_str(XFERENGINE, "ENTRY - xferengine_batch_submit_command_intern()\n");
    std::vector<std::string> jobs;
    if (job_id != nullptr) {
        jobs.push_back(job_id);
    } else {
        new_dbg_str(XFERENGINE, "ENTRY - xferengine_batch_submit_command_for_jobs_array()\n");
        sa_enum_context* context = nullptr;
        if (g_scheduler.init_enum(session, -1, nullptr, nullptr, 0, group, 0, &context)) {
            sa_job_entry entry{};
            // The ids are copied and the enumeration is closed before any command is sent, so
            // deleting or aborting jobs cannot disturb the listing.
            while (g_scheduler.next_job(context, &entry)) {
                if (entry.job_id != nullptr) jobs.push_back(entry.job_id);
            }
            g_scheduler.free_enum(context);
        }
    }
    // No jobs at all counts as failure. Otherwise the result stays 1 only if each command
    // succeeds: with three jobs and the second refused, the third is still handled and the result
    // is 0.
    int result = jobs.empty() ? 0 : 1;
    for (const std::string& job : jobs) {
        char* answer = nullptr;
        int ok = 0;
        switch (code) {
            case 0:
                ok = g_scheduler.hold(session, job.c_str(), 0, &answer);
                break;
            case 1:
                ok = g_scheduler.resume(session, job.c_str(), &answer);
                break;
            case 2:
                ok = g_scheduler.abort_job(session, job.c_str(), nullptr, &answer);
                break;
            // The range check at the top leaves 3 as the only code that gets here. If that range
            // is widened, the new code needs its own case, or it would delete jobs.
            default:
                ok = g_scheduler.delete_job(session, job.c_str(), &answer);
                break;
        }
        // An answer may come with success or failure, so it is freed before the result is
        // considered, and the pointer starts as null again for the next job.
        if (answer != nullptr) g_scheduler.free_buffer(&answer);
        if (!ok) result = 0;
    }
    g_scheduler.free_handle(&session);
    return result;
}
