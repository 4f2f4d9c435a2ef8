// The write-back of job.cf and every end of a run: exit_info, the hold, the
// confirmation wait and the break-point exit.
#include "run/run_end.h"

#include <keytables.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"
#include "run/stage_ops.h"
#include "worklists/list_seal.h"

namespace jobengine {

namespace {

constexpr int32_t kExitCodeKey = KT_EXIT_CODE;
constexpr int32_t kExitMessageKey = KT_EXIT_MESSAGE;
constexpr int32_t kExitParameterKey = KT_EXIT_PARAMETER;

// Hold and confirmation state of this process. core_end reads confirm_wait and the hold to choose
// what goes into exit_info, so both must be set before it is called.
struct EndState {
    bool confirm_wait = false;
    bool hold_seen = false;
    int hold_until = 0;
    std::string hold_file;
};

EndState& end_state() {
    static EndState state;
    return state;
}

// What the last save of job.cf wrote, and the file it made: a save that
// would write the same text over that same file writes nothing.
struct LastSave {
    std::string text;
    struct stat file {};
    bool known = false;
};

LastSave& last_save() {
    static LastSave save;
    return save;
}

// Device and inode catch a file replaced by another; size and the modification time, compared to
// the nanosecond, catch one rewritten in place.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The text a save would write; empty when it cannot be made. The error
// stack stays as it was: it may hold the cause a failing step reports next.
std::string rendered(conf_handle* job) {
    const err_stack_entry* entries = nullptr;
    int bytes = 0;
    int count = 0;
    // The entries are copied before rendering, since a failing conf_write_buffer may add to the
    // stack they were read from.
    std::vector<err_stack_entry> kept;
    if (err_get_stack_desc(&entries, &bytes, &count) && entries != nullptr && count > 0)
        kept.assign(entries, entries + count);
    char* buffer = nullptr;
    int length = 0;
    std::string text;
    if (conf_write_buffer(job, &buffer, &length) && buffer != nullptr && length > 0) {
        text.assign(buffer, static_cast<size_t>(length));
    } else {
        err_set_stack_desc(kept.data(), static_cast<int>(kept.size() * sizeof(err_stack_entry)),
                           static_cast<int>(kept.size()));
    }
    conf_free_buffer(&buffer);
    return text;
}

// Nothing changed since the last save, and nobody replaced the file since.
bool unchanged_since_last_save(const std::string& text) {
    // An empty text means rendering failed. It counts as changed, so cf_access goes on to
    // conf_write and reports that call's own error.
    const LastSave& save = last_save();
    struct stat now {};
    return save.known && !text.empty() && text == save.text && stat(get_cf_name(), &now) == 0 &&
           same_file(now, save.file);
}

void remember_save(std::string text) {
    LastSave& save = last_save();
    // known stays false when nothing was rendered or the file cannot be examined, and the next
    // cf_access then writes. The test must precede the move, which takes the text away.
    save.known = !text.empty() && stat(get_cf_name(), &save.file) == 0;
    save.text = std::move(text);
}

std::string in_job_dir(const char* name) {
    return join_path(get_local_job_dir(), name);
}

// Builds exit_info in a handle of its own and writes it to the job directory. The first failing
// step ends the chain and gives false. A null message is stored as empty text, while a null
// parameter leaves its field unset.
bool write_exit_info(int code, const char* message, const char* parameter) {
    conf_handle* file = nullptr;
    std::string path = in_job_dir("exit_info");
    bool written =
        conf_allocate_handle(&file) &&
        conf_set_table(file, keytables_get_exit_info_table(),
                       keytables_get_exit_info_keys_number()) &&
        conf_set_int_field_by_const(file, kExitCodeKey, code) &&
        conf_set_string_field_by_const(file, kExitMessageKey, message ? message : "") &&
        (!parameter || conf_set_string_field_by_const(file, kExitParameterKey, parameter)) &&
        conf_write(file, path.c_str());
    if (file) conf_free_handle(&file);
    return written;
}

// Takes ownership of the session: it is freed here, so the caller must not use it afterwards.
void touch_and_free(void* session, conf_handle* job) {
    ops().touch_job_at_scheduler(session, job);
    core_debug_printf("core_end : going to free sa_handle\n");
    ops().free_scheduler_session(session);
    core_debug_printf("core_end : after free sa_handle\n");
}

// What every end of a process does last.
void close_connections() {
    disconnect_session();
    cv_net_clean();
}

}  // namespace

void reset_run_end_for_tests() {
    end_state() = EndState{};
    last_save() = LastSave{};
}

}  // namespace jobengine

using jobengine::end_state;

extern "C" {

int cf_access(conf_handle* job) {
    if (!core_update_reports(job, get_local_job_dir())) {
        core_debug_printf("cf_access : failed to update reports information\n");
        return 0;
    }
    // The time stamp goes in before the text is rendered, so a save in a later second differs from
    // the last one. A skip therefore needs two saves within the same second.
    time_t now = time(nullptr);
    if (!conf_set_int_field_by_const(job, jcf::kLastUpdate, static_cast<int32_t>(now))) {
        core_debug_printf("cf_access : failed in config file operation. should exit...\n");
        return 0;
    }
    std::string text = jobengine::rendered(job);
    if (jobengine::unchanged_since_last_save(text)) return 1;
    time_t old = 0;
    bool had_time = gf_get_plain_file_modify_time(get_cf_name(), &old) != 0;
    // No old time, as on the first save, is no error; its entry is cleared so it cannot be taken
    // for the cause of a later failure.
    if (!had_time) err_clear_error_stack();
    bool written = conf_write(job, nullptr) != 0;
    // The cause is taken before the modification time is set, since that call may change the error
    // stack.
    std::string failure = written ? "" : jobengine::error_text();
    // Readers notice a change by the modification time: it must move forward
    // even when two write-backs fall within one second or the clock went back.
    if (had_time && now <= old) gf_set_plain_file_modify_time(get_cf_name(), old + 1);
    // Remembered after the time may have been moved on, so the stored stat matches the file as it
    // stays. With an old time of 1000 and a clock at 1000, that is 1001.
    if (written) jobengine::remember_save(std::move(text));
    if (!written) {
        core_report_line("Error updating job configuration file\n%s\n", failure.c_str());
        core_debug_printf("cf_access : failed to write cf. should exit \n%s\n", failure.c_str());
        return 0;
    }
    return 1;
}

int core_exit(int code, const char* message) {
    core_debug_printf("core_exit : going to create exit file . status is <%d>\n", code);
    if (!jobengine::write_exit_info(code, message, nullptr)) {
        core_debug_printf("core_end : failed in config file operation. should exit...\n");
        return 0;
    }
    jobengine::close_connections();
    return 1;
}

// Ends a run: saves job.cf, records the exit code and message, touches the scheduler and closes
// the report. It takes over scheduler_session and frees it; with null it opens one of its own. A
// failure to open one just skips the touch.
int core_end(conf_handle* job, void* scheduler_session) {
    core_debug_printf("core_end : in core_end()\n");
    // None of a list's temporaries goes into the job's archive.
    jobengine::remove_list_temporaries();
    conf_set_int_field_by_const(job, jcf::kEndTime, static_cast<int32_t>(time(nullptr)));
    cf_access(job);
    std::string message;
    // exit_info gets 4 for a confirmation wait, 3 for State 18 and 1 for other states. A hold
    // writes no exit_info here. The message is the one stored in the job, so callers must set it
    // first.
    if (end_state().confirm_wait) {
        if (!jobengine::read_text(job, jcf::kReplicationMSG, &message)) {
            core_debug_printf("core_end : failed in config file operation. should exit...\n");
            return 0;
        }
        core_exit(4, message.c_str());
    } else if (!hold_requested(job)) {
        int32_t state = 0;
        if (!jobengine::read_text(job, jcf::kReplicationMSG, &message) ||
            !jobengine::read_int(job, jcf::kState, &state)) {
            core_debug_printf("core_end : failed in config file operation. should exit...\n");
            return 0;
        }
        core_exit(state == 18 ? 3 : 1, message.c_str());
    }
    // exit_info is on disk before the scheduler is told to look.
    void* session = scheduler_session;
    char error[512] = {};
    if (!session) session = jobengine::ops().open_scheduler_session(error, sizeof error);
    if (session) jobengine::touch_and_free(session, job);
    jobengine::close_connections();
    core_report_close();
    return 1;
}

// Stops a run at a break point: exit_info gets code 5, the break point's name as message and the
// stop time as parameter. Unlike core_end it opens no scheduler session, so a null one means no
// touch.
int core_bp_exit(conf_handle* job, const char* name, void* scheduler_session) {
    core_debug_printf("core_end : in core_bp_exit() - got break point <%s>\n", name ? name : "");
    if (!conf_set_bool_field_by_const(job, jcf::kExitedDueToSprdBreakPoint, 1)) {
        core_debug_printf("core_bp_exit : failed in config file operation. should exit...\n");
        return 0;
    }
    // What the run that goes on from here reports as the end of this one.
    set_replication_msg(job, "-I-Stopped at break point <%s>", name ? name : "");
    time_t now = time(nullptr);
    conf_set_int_field_by_const(job, jcf::kEndTime, static_cast<int32_t>(now));
    std::string stop_time = std::to_string(static_cast<long long>(now));
    if (!jobengine::write_exit_info(5, name, stop_time.c_str())) {
        core_debug_printf("core_bp_exit : failed in config file operation. should exit...\n");
        return 0;
    }
    if (scheduler_session) jobengine::touch_and_free(scheduler_session, job);
    cf_access(job);
    jobengine::close_connections();
    core_report_close();
    return 1;
}

// The first sight of the hold file stops the recorder, reads the end time and deletes the file.
// From then on hold_seen answers 1, so each later call in this process sees the hold although the
// file is gone.
int hold_requested(conf_handle* job) {
    auto& state = end_state();
    core_debug_printf("hold_requested : checking for hold instruction -");
    if (state.hold_file.empty()) state.hold_file = jobengine::in_job_dir("cv_sched_hold");
    if (state.hold_seen) {
        core_debug_printf(" got hold\n");
        return 1;
    }
    if (!gf_file_exist_no_error(state.hold_file.c_str())) {
        core_debug_printf(" no hold\n");
        return 0;
    }
    jobengine::stop_registered_recorder(job);
    // The end time must be read before the next line deletes the file that carries it.
    read_hold_until_info(state.hold_file.c_str());
    gf_delete_plain_file(state.hold_file.c_str());
    state.hold_seen = true;
    core_debug_printf(" got hold\n");
    return 1;
}

int read_hold_until_info(const char* hold_file) {
    if (!hold_file) {
        err_set_error(ERR_GEN_PARAMS, "read_hold_until_info", "hold_file_name");
        return 0;
    }
    FILE* file = gf_noninheritfopen(hold_file, "r");
    if (!file) {
        err_set_system_error(1);
        err_add_error(jobengine::kFilOpen, hold_file);
        return 0;
    }
    char line[8000] = {};
    int at_end = 0;
    if (get_one_trimmed_input_line(line, &at_end, file, 1) && !at_end) {
        char word[64];
        int until = 0;
        // Takes a word and a number: the line "x 1700000000" sets hold_until to 1700000000. Any
        // other form leaves it as it was and still returns 1, so the job is held without an end
        // time. The width 63 leaves room for the terminator in word.
        if (sscanf(line, "%63s %d", word, &until) == 2) end_state().hold_until = until;
    }
    fclose(file);
    return 1;
}

int get_hold_until_info(int* hold_until) {
    if (!hold_until) {
        err_set_error(ERR_GEN_PARAMS, "get_hold_until_info", "out_hold_until");
        return 0;
    }
    *hold_until = end_state().hold_until;
    return 1;
}

int generate_hold_message(char* buffer, size_t size) {
    if (!buffer || size == 0) {
        err_set_error(ERR_GEN_PARAMS, "generate_hold_message", "hold_str");
        return 0;
    }
    int until = 0;
    get_hold_until_info(&until);
    core_debug_printf("generate_hold_message : hold_until = <%d>\n", until);
    const char* held = "-I-Job held by user instruction";
    if (until > 0) {
        time_t when = until;
        struct tm local {};
        localtime_r(&when, &local);
        // tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 124 print as 01 and
        // 2024. The full text takes 57 characters, and snprintf cuts it to a smaller buffer.
        snprintf(buffer, size, "%s until %02d/%02d/%04d %02d:%02d:%02d", held, local.tm_mon + 1,
                 local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    } else {
        snprintf(buffer, size, "%s", held);
    }
    return 1;
}

// Creates the confirm_wait file and sets the flag that makes core_end write code 4. Without the
// file the flag stays unset and 0 is returned; a failed write of its text is just logged.
int exit_set_confirm_wait(void) {
    core_debug_printf("core_end : setting confirm wait indication \n");
    std::string path = jobengine::in_job_dir("confirm_wait");
    FILE* file = gf_noninheritfopen(path.c_str(), "w");
    if (!file) {
        err_set_system_error(1);
        core_debug_printf("core_end : failed to open confirm file <%s>, error is:\n<%s>\n",
                          path.c_str(), jobengine::error_text().c_str());
        return 0;
    }
    if (fputs("Confirmation waiting\n", file) < 0)
        core_debug_printf("exit_set_confirm_wait : failed to write to file\n");
    fflush(file);
    fclose(file);
    end_state().confirm_wait = true;
    return 1;
}

int is_confirmed(void) {
    core_debug_printf("core_end : checking for confirmation \n");
    return gf_file_exist_no_error(jobengine::in_job_dir("confirmed").c_str()) ? 1 : 0;
}

// Drops the wait and an earlier confirmation, so a confirmation given for old lists does not count
// for new ones. Files already absent are fine, which lets the stages call it again on each pass.
int remove_confirm_indication(void) {
    core_debug_printf("-> remove_confirm_indication\n");
    end_state().confirm_wait = false;
    for (const char* name : {"confirmed", "confirm_wait"}) {
        std::string path = jobengine::in_job_dir(name);
        if (gf_file_exist_no_error(path.c_str()) && !gf_delete_plain_file(path.c_str())) {
            core_debug_printf(
                "remove_confirm_indication : failed to delete confirm file <%s>, error is:\n<%s>\n",
                path.c_str(), jobengine::error_text().c_str());
            return 0;
        }
    }
    return 1;
}

}  // extern "C"
