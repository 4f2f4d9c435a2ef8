// Error handling: the central policy, the event stack, the exit routines
// and the exit statuses.
#include "core/error_h.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/m_type.h"
#include "core/run_state.h"
#include "frame/module_frame.h"
#include "images/zl_monitor.h"
#include "images/zl_template.h"
#include "images/zlw.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/report.h"
#include "session/login.h"
#include "session/protocol.h"
#include "transfer/recover.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferengine.h"

namespace zl {
[[noreturn]] void err_run_exit_routine();
}

namespace {

using namespace zl;

constexpr int kMaxEvents = 6;
constexpr int kCategories = 17;

// Thrown by a fatal check_error raised while the run is already ending:
// the handler that raised it is left and the unwinding goes on.
struct NestedEnd {};

struct ErrorState {
    int results_handle = -1;
    int exit_category = -1;
    int exit_status = -1;
    int exit_command = -1;
    int events[kMaxEvents] = {};
    int tos = 0;
    int no_recover = 0;
    int last_status[kCategories] = {};
    int last_command[kCategories] = {};
    int full_exit = 0;
    int short_exit = 0;
    int final_severity = 0;
    int final_code = -1;
    int fatal_category = 0;
    int delete_context = 0;
    int submission = 0;
    int batch[3] = {};
    int error_side = 0;
    int logic_flag = 1;
    ExitRoutine exit_routine = kTerminator;
    int image = 0;
    int ending = 0;
    bool in_run = false;
};

ZL_MODULE_FRAME(error, ErrorState)

ErrorState& st() {
    static thread_local ErrorState fallback;
    ErrorState* s = error_local_vars();
    return s != nullptr ? *s : fallback;
}

bool error_abort() {
    return qual_present(kQualErrorAbort);
}
bool warning_abort() {
    return qual_present(kQualWarningAbort);
}
bool daemon_side() {
    return m_get_side() == kSideDaemon;
}
bool command_side() {
    return m_get_side() == kSideCommand;
}

// Adds a ZLANE message; the facility's name is "ZLANE" on an engine thread.
template <typename... Args>
void add(int code, Args... args) {
    err_add_error(code, args...);
}

const char* text_or_null(int id) {
    const char* text = qual_text(id);
    return text != nullptr ? text : "*NULL*";
}

const char* context_name(int which) {
    static thread_local std::string name;
    name = which == 0 ? con_source_name() : which == 1 ? con_dest_name() : con_temp_name();
    return name.c_str();
}

// ---- The policy -----------------------------------------------------------------

struct Outcome {
    bool fatal = false;
    bool report = false;
    bool partner = false;
    bool no_logic = false;
    int no_recover = -1;  // -1: unchanged
};

// Event 4 popped and pushed again, and a file error reported: the run goes
// on with the logic flag set, so the caller's check_error writes the stack
// to the report and clears it (the nested report, which takes no logic,
// cleared the flag). A stack left standing would end the run as failed.
void keep_going() {
    check_error(kEventControl, 0, kEventFiles);
    check_error(kEventControl, 1, kEventFiles);
    check_error(kFileError, 0, 0);
    st().logic_flag = 1;
}

void close_and_go_on(bool default_action) {
    check_error(kEventControl, 0, kEventOpenFile);
    new_dbg_str(ZLERROR, default_action ? "error_h() - check_error() - after ERASE of OPEN_FILE \n"
                                        : "exit_on_error() - after ERASE of OPEN_FILE \n");
    check_error(kFileError, 0, 0);
    st().logic_flag = 1;
}

Outcome file_policy(int command) {
    Outcome o;
    if (m_get_mode() == kModeSlave) {
        if (command != 0) check_error(kEventControl, 0, kEventOpenFile);
        return o;
    }
    switch (command) {
        case 0:  // A
            o.no_logic = true;
            return o;
        case 1:  // B
            if (warning_abort()) {
                o.fatal = o.report = true;
                return o;
            }
            new_files_handler();
            keep_going();
            return o;
        case 2:
        case 7:
        case 33:
        case 34:  // C
            new_files_handler();
            o.fatal = o.report = true;
            return o;
        case 4:
        case 21:
        case 22:
        case 30:
        case 31:  // D
            new_files_handler();
            o.partner = true;
            if (error_abort()) {
                o.fatal = o.report = true;
            } else {
                keep_going();
            }
            return o;
        case 5:
        case 13:
        case 24:
        case 29:  // E
            new_files_handler();
            if (error_abort() && !qual_present(kQualSkipMissingFiles)) {
                o.fatal = o.report = true;
            } else {
                keep_going();
            }
            return o;
        case 6:
        case 10:
        case 12:  // F
            new_files_handler();
            o.partner = true;
            if (error_abort() || m_get_run_mode() != 0) {
                o.fatal = o.report = true;
            } else {
                close_and_go_on(false);
            }
            return o;
        case 20:  // G
            new_files_handler();
            o.partner = o.fatal = o.report = true;
            return o;
        case 23:  // H
            new_files_handler();
            o.partner = true;
            return o;
        case 25:
        case 26:  // I
            o.fatal = o.report = true;
            return o;
        case 28:  // J
            if (error_abort()) {
                o.fatal = o.report = true;
                o.no_recover = 1;
            } else {
                keep_going();
            }
            return o;
        case 32:  // K
            if (error_abort()) o.fatal = o.report = true;
            return o;
        case 35:  // L
            if (error_abort()) o.fatal = o.report = true;
            return o;
        case kFcSourceChanged:  // raised with -error_abort only, its cause on the stack
            add(kZlSndFile, context_name(0));
            o.fatal = o.report = true;
            return o;
        default:  // M
            if (error_abort()) {
                o.fatal = o.report = true;
            } else {
                close_and_go_on(true);
            }
            return o;
    }
}

// The node-qualified form of a name of the partner.
std::string partner_name(const char* name) {
    const char* node = zllg_get_remote_node();
    std::string out = "\\\\";
    out += node != nullptr ? node : "";
    if (name != nullptr && name[0] != '\\') out += "\\";
    out += name != nullptr ? name : "";
    return out;
}

Outcome operation_policy(int command) {
    Outcome o;
    bool slave = m_get_mode() == kModeSlave;
    bool force = recover_mode_is_force();
    switch (command) {
        case 0:
            o.no_logic = true;
            o.no_recover = 0;
            return o;
        case 1:
            add(kZlIllMsg);
            if (!slave) o.fatal = o.report = true;
            return o;
        case 3:
            add(kZlMismatch);
            o.fatal = o.report = true;
            return o;
        case 5:
            add(kZlSourceCrc, context_name(0));
            o.fatal = o.report = true;
            return o;
        case 6:
            add(kZlDestCrc, context_name(1));
            o.partner = true;
            if (force) {
                check_error(kOperationError, 0, 0);
            } else {
                o.fatal = o.report = true;
            }
            return o;
        case 7: {
            std::string output = command_side() ? partner_name(context_name(1)) : context_name(1);
            add(kZlVerify, context_name(0), output.c_str());
            if (force) {
                check_error(kOperationError, 0, 0);
            } else {
                o.fatal = o.report = true;
            }
            return o;
        }
        case 8:
            add(kZlVerSrc, context_name(0));
            o.fatal = o.report = true;
            return o;
        case 9:
            add(kZlVerDest, context_name(1));
            o.fatal = o.partner = o.report = true;
            return o;
        case 10:
            add(kZlVerify, context_name(0), context_name(1));
            o.fatal = o.report = true;
            return o;
        case 11:
            add(kZlCompMis);
            check_error(kOperationError, 0, 0);
            return o;
        case 12:
            if (error_abort()) {
                add(kZlCompUnk);
                o.fatal = o.report = true;
            } else {
                add(kZlCompUnkWarn);
                check_error(kOperationError, 0, 0);
            }
            return o;
        case 13:
            add(kZlCompCrc);
            o.fatal = o.report = true;
            return o;
        case 14:
            add(kZlUncompCrc);
            o.fatal = o.report = true;
            return o;
        case 15:
            add(kZlLComm, text_or_null(kQualLocalCommand));
            o.report = true;
            o.partner = daemon_side();
            return o;
        case 16:
            add(kZlRComm, text_or_null(kQualRemoteCommand));
            o.report = true;
            o.partner = command_side();
            return o;
        case 17:
        case 18:
            if (command == 17) {
                add(kZlRepAcc, text_or_null(kQualReport));
            } else {
                add(kZlRepOpen, qual_present(kQualLogFile) ? text_or_null(kQualLogFile)
                                                           : text_or_null(kQualReport));
            }
            if (error_abort()) {
                o.fatal = o.report = true;
            } else {
                check_error(kOperationError, 0, 0);
            }
            return o;
        case 19:
            add(kZlUnexp, "error_h", 817);
            o.fatal = o.report = true;
            return o;
        case 20:
            add(kZlSubmJob);
            if (error_abort()) o.fatal = o.report = true;
            return o;
        case 21:
            add(kZlMonitor);
            if (error_abort()) o.fatal = o.report = true;
            return o;
        case 22:
            add(kZlSndFile, context_name(0));
            o.partner = true;
            if (error_abort()) o.fatal = o.report = true;
            return o;
        case 23:
            add(kZlMacAbort);
            o.fatal = o.report = true;
            return o;
        case 24:
            add(kZlTrnsErr, context_name(1));
            o.fatal = o.partner = o.report = true;
            return o;
        case 25:
            add(kZlLPreComm, text_or_null(kQualLocalPreCommand));
            o.report = true;
            return o;
        case 26:
            add(kZlRPreComm, text_or_null(kQualRemotePreCommand));
            o.partner = o.report = true;
            return o;
        case 27:
            add(kZlPreCommFail);
            o.fatal = o.report = true;
            return o;
        case 28:
            add(kZlPostCommFail);
            o.fatal = o.report = true;
            return o;
        case 29:
            add(kZlRetLog, text_or_null(kQualRemoteLogFile));
            o.fatal = o.report = true;
            o.partner = command_side();
            return o;
        default:
            // Commands 2, 4 and any other: a failure of an operation that
            // has no message of its own ends the run.
            o.fatal = o.report = true;
            return o;
    }
}

Outcome command_policy(int command) {
    Outcome o;
    o.report = true;
    switch (command) {
        case 0:
            o.report = false;
            return o;
        case 1:
        case 2:
        case 9:
        case 10:
        case 11:
        case 12:
        case 17: {
            static const int kCodes[18] = {
                0,           kZlBothRmt, kZlBothLcl,  0,          0, 0, 0, 0, 0,
                kZlNoSource, kZlNoDest,  kZlModNoTmp, kZlExNoRem, 0, 0, 0, 0, kZlNoRComm};
            add(kCodes[command]);
            o.fatal = true;
            o.no_recover = 1;
            return o;
        }
        case 13:
            add(kZlUsrNam);
            o.fatal = true;
            o.no_recover = 0;
            return o;
        case 14: {
            const char* node = zllg_get_remote_node();
            add(kZlConNotAll, node != nullptr ? node : "");
            o.fatal = true;
            o.no_recover = 0;
            return o;
        }
        case 15:
            add(kZlMisLPhr);
            o.fatal = true;
            o.no_recover = 0;
            return o;
        case 7:
        case 8:
            o.fatal = !qual_present(kQualIgnoreCwdError);
            o.no_recover = 0;
            return o;
        default:
            o.fatal = true;
            o.no_recover = 0;
            return o;
    }
}

Outcome policy(int category, int status, int command) {
    ErrorState& s = st();
    Outcome o;
    switch (category) {
        case kContextError:
            o.fatal = o.no_logic = o.report = true;
            o.no_recover = 1;
            return o;
        case kAbortError:
            o.fatal = o.no_logic = true;
            o.no_recover = 1;
            return o;
        case kFileError:
            return file_policy(command);
        case kWarningError:
            return o;
        case kSpecError: {
            o.fatal = o.report = true;
            o.no_recover = 0;
            char* value = nullptr;
            if (command == 2) {
                cli_get_string_value(kParamSource, 'P', &value);
                add(kZlParSource, value != nullptr ? value : "");
            } else if (command == 3) {
                cli_get_string_value(kParamTarget, 'P', &value);
                add(kZlParDest, value != nullptr ? value : "");
                o.partner = true;
            } else if (command == 4) {
                const char* dir = qual_text_or(kQualTempDir, "");
                std::string shown = command_side() ? partner_name(dir) : dir;
                add(kZlParDir, shown.c_str());
                o.partner = true;
            }
            return o;
        }
        case kParseError:
            add(daemon_side() ? kZlRemParse : kZlParse);
            o.fatal = o.report = true;
            o.no_recover = 1;
            return o;
        case kNetworkError:
            o.fatal = true;
            o.no_recover = 0;
            if (command == 3 && (status == 22 || status == 17)) {
                new_dbg_str(ZLERROR, "going to use logic_handler()\n");
                o.partner = true;
            } else {
                o.no_logic = true;
            }
            return o;
        case kOperationError:
            return operation_policy(command);
        case kCommandError:
            return command_policy(command);
        case kUnexpectedError:
            add(kZlUnexp, "error_h", 742);
            o.no_recover = 1;
            if (m_get_mode() != kModeSlave) o.fatal = o.report = true;
            return o;
        case kInitError:
            if (command == 1) add(kZlInitFil);
            if (command == 2) {
                add(kZlInitNetp);
                o.partner = true;
            }
            if (command == 3) add(kZlInitFl);
            add(kZlInit);
            o.fatal = true;
            o.no_recover = 0;
            return o;
        default:
            o.fatal = o.report = true;
            o.no_recover = 0;
            (void)s;
            return o;
    }
}

int exit_on_error(int category, int status, int command) {
    ErrorState& s = st();
    s.error_side = m_get_mode();
    s.logic_flag = 1;
    Outcome o = policy(category, status, command);
    if (o.partner) s.error_side = kModeSlave;
    if (o.no_logic) s.logic_flag = 0;
    if (o.no_recover >= 0) s.no_recover = o.no_recover;
    if (o.report) {
        load_short_msg_st(m_get_partner_unique_id(), err_get_error_msg());
        daemon_fs_mon_server(0, "check_error");
    }
    return o.fatal ? 1 : 0;
}

// ---- Event stack ------------------------------------------------------------------

void call_handler(int event) {
    switch (event) {
        case kEventExit:
            err_run_exit_routine();
            break;
        case kEventCommandLine:
            break;
        case kEventContextFile:
            context_file_handler();
            break;
        case kEventNetwork:
            net_handler();
            break;
        case kEventFiles:
        case kEventOpenFile:
            files_exit_handler();
            break;
        default:
            break;
    }
}

// Runs a handler while the run ends: a nested fatal error leaves only that
// handler.
void call_handler_ending(int event) {
    try {
        call_handler(event);
    } catch (const NestedEnd&) {
        new_dbg_str(ZLERROR, "error_h() - handler of event %d ended by a further error\n", event);
    }
}

void push_event(int event) {
    ErrorState& s = st();
    if (s.tos >= kMaxEvents || event < 0 || event >= kMaxEvents) return;
    for (int i = 0; i < s.tos; ++i)
        if (s.events[i] == event) return;  // one entry per event
    s.events[s.tos++] = event;
}

void pop_to_event(int event) {
    ErrorState& s = st();
    new_dbg_str(ZLERROR, "error_h() - pop_to_event() - requested to pop to event %d \n", event);
    if (event == -1) return;
    while (s.tos > 0) {
        int top = s.events[s.tos - 1];
        new_dbg_str(ZLERROR, "error_h() - pop to event(): popping event = %d \n", top);
        if (top < event) return;
        --s.tos;
        call_handler(top);
        if (top == event) return;
    }
}

[[noreturn]] void exit_handler() {
    ErrorState& s = st();
    new_dbg_str(ZLERROR, "exit_handler()\n");
    bool first = true;
    while (s.tos > 0) {
        int top = s.events[--s.tos];
        if (top > 1 && first) {
            new_dbg_str(ZLERROR, "error_h() - exit_handler() - first time on exit \n");
            first = false;
        } else {
            new_dbg_str(ZLERROR, "error_h() - exit_handler() - NOT first time on exit \n");
        }
        call_handler_ending(top);
    }
    // No exit routine on the stack (a module used outside an image run):
    // the run still ends here.
    s.ending = 0;
    throw RunEnded{};
}

void new_logic_handler(int exit_flag) {
    ErrorState& s = st();
    new_dbg_str(ZLERROR, "new_logic_handler() - exit flag is %d\n", exit_flag);
    if (exit_flag == 1) {
        if (s.error_side == kModeSlave) {
            if (daemon_side()) {
                err_send_exit_info(0);
            } else {
                err_fetch_partner_errors(0);
            }
        } else if (daemon_side()) {
            err_send_exit_info(1);
        }
        return;
    }
    if (s.error_side == kModeSlave) err_fetch_partner_errors(1);
    pr_log_error_stack();
}

// The run ends: the logic handler (unless it is not wanted), then the
// events' handlers.
[[noreturn]] void end_run(bool with_logic) {
    ErrorState& s = st();
    if (s.ending > 0) throw NestedEnd{};
    s.ending = 1;
    if (with_logic) {
        try {
            new_logic_handler(1);
        } catch (const NestedEnd&) {
            new_dbg_str(ZLERROR, "new_logic_handler() ended by a further error\n");
        }
    }
    exit_handler();
}

// ---- Exit statuses -----------------------------------------------------------------

int severity_bits(int severity) {
    switch (severity) {
        case ERR_SEV_S:
            return 1;
        case ERR_SEV_I:
            return 3;
        case ERR_SEV_W:
            return 2;
        default:
            return 0;
    }
}

void set_text_result(int id, const char* text) {
    int handle = st().results_handle;
    if (handle < 0) return;
    if (text != nullptr) {
        api_set_str_param(handle, id, text);
    } else {
        api_set_param(handle, id, API_PARAM_STR, nullptr, 0);
    }
}

void set_int_result(int id, int value) {
    int handle = st().results_handle;
    if (handle >= 0) api_set_int_param(handle, id, value);
}

// The done command for the scheduler; empty for severities I and F.
std::string build_done_command() {
    ErrorState& s = st();
    char head[80];
    std::snprintf(head, sizeof head, "zlane_done -job_id=%d -salt=%d", m_get_job_unique_id(),
                  m_get_done_salt());
    std::string text = str_re_escape(err_get_error_msg());
    switch (s.final_severity) {
        case ERR_SEV_S:
            return std::string(head) + " -success";
        case ERR_SEV_W:
            return std::string(head) + " -warning -norecover -error_msg=\"" + text + "\"";
        case ERR_SEV_E: {
            std::string out = std::string(head) + " -error_msg=\"" + text +
                              "\" -return_code=" + std::to_string(s.full_exit);
            out += s.no_recover ? " -norecover " : " -recover ";
            if (con_is_modified()) out += " -modified ";
            return out;
        }
        default:
            return {};
    }
}

[[noreturn]] void terminator_stage_1() {
    ErrorState& s = st();
    new_dbg_str(ZLERROR, "stage 1 terminator 2()\n");
    err_compute_exit_status();
    new_dbg_str(ZLERROR, "err_terminator_stage_1() - full exit status is %d \n", s.full_exit);
    new_dbg_str(ZLERROR, "err_terminator_stage_1() - short exit status is %d \n", s.short_exit);
    release_message_state();
    if (s.delete_context) {
        close_context_file();
        delete_context_file(0);
        con_init(nullptr);
    }
    set_int_result(3, s.short_exit);
    set_int_result(4, s.full_exit);
    std::string cf_name = con_full_name();
    set_text_result(2, con_in_buffer_mode() ? nullptr : cf_name.c_str());
    if (s.results_handle >= 0) {
        int length = con_get_context_len();
        api_set_void_param(s.results_handle, 36, con_get_context_buffer(), length);
    }
    set_text_result(17, zlr_get_log_name());
    set_int_result(18, m_get_job_unique_id());
    set_int_result(19, s.no_recover);
    set_int_result(20, s.submission);
    set_int_result(30, s.batch[0]);
    set_int_result(31, s.batch[2]);
    set_int_result(32, s.batch[1]);
    set_text_result(29, zlw_get_status_file_name());
    set_text_result(35, zlt_get_saved_command());
    set_int_result(34, zlr_get_quiet());
    set_text_result(38, m_get_hidden_command());
    set_text_result(39, err_get_error_msg());
    release_run_state();
    s.ending = 0;
    throw RunEnded{};
}

[[noreturn]] void terminator_stage_2() {
    ErrorState& s = st();
    new_dbg_str(ZLERROR, "stage 2 terminator 2()\n");
    err_compute_exit_status();
    if (s.short_exit == 1) {
        pr_check_all_copied();
        err_compute_exit_status();
    }
    if (s.final_severity == ERR_SEV_W) {
        const char* status = qual_text(kQualWarningStatus);
        if (status != nullptr && strcasecmp(status, "success") == 0) {
            pr_log_error_stack();
            err_compute_exit_status();
        }
    }
    std::string success_text;
    if (s.short_exit == 1) {
        success_text = zlr_set_final_message();
        err_compute_exit_status();
    }
    zlr_print_log(err_get_error_msg(), -2);
    new_dbg_str(ZLERROR, "err_terminator_stage_2() - full exit status is %d \n", s.full_exit);
    new_dbg_str(ZLERROR, "err_terminator_stage_2() - short exit status is %d \n", s.short_exit);
    release_message_state();
    release_transfer_state();
    const char* final_text =
        s.short_exit == 1 ? err_get_entry(kZlFinished)->format : err_get_error_msg();
    zl_mon_operation_end(s.short_exit, final_text, s.full_exit, s.short_exit == 1 ? 1 : 0);
    zl_monitor_release_handle(kMonJob);
    zl_mon_set_monitor_flag(0);
    // The run's last message: its errors, else its success message.
    std::string message = err_get_stack_depth() > 0 ? err_get_error_msg() : success_text;
    zlw_progress(6, 100, "0", 0.0F, con_get_num_files_copied(),
                 con_get_num_files_should_have() - con_get_num_files_copied() -
                     con_get_num_files_filtered());
    zlw_run_end(s.full_exit, message.c_str());
    if (m_get_job_unique_id() != 0) {
        std::string done = build_done_command();
        if (!done.empty()) new_dbg_str(ZLERROR, "done command: %s\n", done.c_str());
    } else if (command_side() && s.delete_context) {
        delete_context_file(1);
    }
    set_int_result(3, s.short_exit);
    set_int_result(4, s.full_exit);
    set_int_result(34, zlr_get_quiet());
    set_text_result(39, message.c_str());
    release_run_state();
    new_dbg_str(ZLERROR, "going to longjmp to %d\n", 1);
    s.ending = 0;
    throw RunEnded{};
}

[[noreturn]] void terminator() {
    ErrorState& s = st();
    new_dbg_str(ZLERROR, "terminator 2()\n");
    if (daemon_side()) {
        char* value = nullptr;
        uint32_t count = 0;
        if (new_reg_get_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "DuplicateSocket",
                                  &value, &count, REG_ROOT_LOCAL_MACHINE)) {
            uint32_t word = 0;
            if (count >= 4) std::memcpy(&word, value, 4);
            new_reg_free(&value);
            if (word != 0) std_os_sleep(10000);
        }
    }
    release_message_state();
    if (command_side() && s.delete_context == 1) delete_context_file(1);
    release_run_state();
    std::fflush(nullptr);
    _exit(0);
}

}  // namespace

namespace zl {

PolicyDecision err_policy_decision(int category, int status, int command) {
    Outcome o = policy(category, status, command);
    PolicyDecision d;
    d.fatal = o.fatal;
    d.report = o.report;
    d.partner = o.partner;
    d.no_logic = o.no_logic;
    d.no_recover = o.no_recover;
    return d;
}

void err_set_exit_routine(ExitRoutine routine) {
    st().exit_routine = routine;
}

[[noreturn]] void zl_end_run() {
    end_run(false);
}

bool err_in_run() {
    return st().in_run;
}

void err_mark_command_complete() {
    st().submission = 1;
}

void err_set_image(int image) {
    st().image = image;
}

void err_leave_run() {
    ErrorState& s = st();
    s.in_run = false;
    s.ending = 0;
    s.tos = 0;
}

int err_get_image() {
    return st().image;
}

[[noreturn]] void err_run_exit_routine() {
    switch (st().exit_routine) {
        case kTerminatorStage1:
            terminator_stage_1();
        case kTerminatorStage2:
            terminator_stage_2();
        default:
            terminator();
    }
}

}  // namespace zl

// ---- Exported interface ------------------------------------------------------------

int init_error_handler(int handle) {
    ErrorState& s = st();
    s.results_handle = -1;
    s.exit_category = s.exit_status = s.exit_command = -1;
    s.tos = 0;
    s.no_recover = 0;
    std::memset(s.last_status, 0, sizeof s.last_status);
    std::memset(s.last_command, 0, sizeof s.last_command);
    s.full_exit = s.short_exit = 0;
    s.final_severity = 0;
    s.final_code = -1;
    s.fatal_category = 0;
    s.delete_context = 0;
    s.submission = 0;
    s.batch[0] = s.batch[1] = s.batch[2] = 0;
    s.error_side = m_get_mode();
    s.logic_flag = 1;
    s.ending = 0;
    s.in_run = true;
    (void)handle;
    new_dbg_str(ZLERROR, "init_error_handler(): error_handler initialized \n");
    return 1;
}

int check_error(int category, int status, int command) {
    ErrorState& s = st();
    new_dbg_str(ZLERROR, "check_error() - category=%d, status=%d, command=%d\n", category, status,
                command);
    if (category >= 0 && category < kCategories) {
        s.last_status[category] = status;
        s.last_command[category] = command;
    }
    if (category == kEventControl) {
        if (status == 1) {
            push_event(command);
        } else if (command == 0) {
            end_run(false);
        } else {
            pop_to_event(command);
        }
        return 1;
    }
    int fatal = exit_on_error(category, status, command);
    if (fatal) {
        new_dbg_str(ZLERROR, "exit on - category=%d, status=%d, command=%d\n", category, status,
                    command);
        s.fatal_category = category;
        s.exit_category = category;
        s.exit_status = status;
        s.exit_command = command;
        new_dbg_str(ZLERROR, "mode is %d , logic_handler_flag is %d\n", m_get_mode(), s.logic_flag);
        end_run(m_get_mode() != kModeSlave && s.logic_flag);
    }
    if (m_get_mode() != kModeSlave && s.logic_flag) new_logic_handler(0);
    return 0;
}

void err_set_longjmp(void* buffer) {
    new_dbg_str(ZLERROR, "longjmp set to %d\n", buffer != nullptr ? 1 : 0);
}

void err_set_results_handle(int handle) {
    st().results_handle = handle;
}

int err_set_delete_context(int flag) {
    st().delete_context = flag;
    return 1;
}

int err_get_delete_context() {
    return st().delete_context;
}

void err_set_no_recover(int flag) {
    st().no_recover = flag;
}

int err_get_no_recover() {
    return st().no_recover;
}

void err_set_submission_flag(int value) {
    st().submission = value;
}

void err_set_batch_results(int a, int b, int c) {
    ErrorState& s = st();
    s.batch[0] = a;
    s.batch[1] = b;
    s.batch[2] = c;
}

void err_set_partner_exit(const int32_t* exit_array) {
    if (exit_array == nullptr) return;
    ErrorState& s = st();
    s.fatal_category = exit_array[0];
    s.exit_category = exit_array[0];
    s.exit_status = exit_array[1];
    s.exit_command = exit_array[2];
}

int err_get_last_status(int category, int* status, int* command) {
    ErrorState& s = st();
    if (category < 0 || category >= kCategories) return 0;
    if (status != nullptr) *status = s.last_status[category];
    if (command != nullptr) *command = s.last_command[category];
    return 1;
}

int16_t err_get_exit_info(int32_t* out) {
    ErrorState& s = st();
    if (out != nullptr) {
        out[0] = s.exit_category;
        out[1] = s.exit_status;
        out[2] = s.exit_command;
    }
    int16_t preview = s.exit_category == -1 ? 1 : (s.no_recover ? 0 : 4);
    new_dbg_str(ZLERROR, "preview status - %d\n", preview);
    return preview;
}

int err_compute_exit_status() {
    ErrorState& s = st();
    if (err_get_stack_depth() == 0 ||
        static_cast<uint32_t>(err_get_error_facility(0)) != kZlFacility) {
        s.final_code = 1;
        s.final_severity = ERR_SEV_S;
        s.fatal_category = 0;
        s.no_recover = 1;
    } else {
        s.final_code = err_get_error_code(0);
        s.final_severity = err_get_error_severity(0);
    }
    int bits = severity_bits(s.final_severity) | (s.no_recover == 0 ? 4 : 0);
    s.full_exit = ((((s.fatal_category | 0x200) << 16) | s.final_code) << 3) | bits;
    s.short_exit = ((s.fatal_category & 31) << 3) | bits;
    return 1;
}

int err_get_full_exit_status() {
    return st().full_exit;
}

int err_get_short_exit_status() {
    return st().short_exit;
}

void err_set_partner_exit_info(int clear_flag) {
    if (clear_flag == 1) err_clear_error_stack();
    gm_unpack_error_stack(nullptr, 0);
    int depth = err_get_stack_depth();
    if (depth >= 2) {
        int code = err_get_error_code(1);
        if (code == STD_GETQUAL) {
            err_clear_error_stack();
            err_set_error(kZlNotAllQlsSup);
            err_add_error(kZlRemParse);
            return;
        }
        if (code == STD_QUALUNKOWN) {
            std::string text = err_get_error_text(1) != nullptr ? err_get_error_text(1) : "";
            std::string format = "qualifier code %d is unknown";
            size_t at = 0;
            const char* format_text = err_get_entry(STD_QUALUNKOWN)->format;
            if (format_text != nullptr) format = format_text;
            size_t marker = text.find("qualifier code ");
            if (marker != std::string::npos) at = marker + std::strlen("qualifier code ");
            size_t end = text.find(' ', at);
            int id = std::atoi(
                text.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
            const char* name = cli_std_get_qual_name(id);
            if (name != nullptr) {
                err_clear_error_stack();
                err_set_error(CLI_QNOTFOUND, name);
                err_add_error(kZlRemParse);
            }
        }
    }
}

int err_send_exit_info(int clear_flag) {
    ErrorState& s = st();
    err_compute_exit_status();
    send_SET_EXIT_INFO(s.full_exit, s.short_exit, clear_flag);
    return 1;
}

int err_fetch_partner_errors(int flag) {
    send_GET_ERROR_STACK(flag);
    if (!get_protocol_msg(kMsgErrorStackDesc, static_cast<unsigned char*>(bu_get_net_buf_addr(
                                                  "err_fetch_partner_errors()\n"))))
        check_error(kOperationError, 2, 1);
    return error_merge_stacks();
}

int error_merge_stacks() {
    std::string saved;
    bool have_local = err_get_stack_depth() > 0;
    if (have_local) {
        saved.resize(GM_PACKED_ERROR_STACK_MAX);
        int length = gm_pack_error_stack(saved.data(), 1);
        if (length < 0) {
            have_local = false;
        } else {
            saved.resize(static_cast<size_t>(length));
        }
        err_clear_error_stack();
    }
    // The partner's entries of the message just received.
    gm_unpack_error_stack(nullptr, 0);
    if (have_local) {
        // gm_unpack_error_stack of a buffer parses it, which replaces the
        // received message's fields; they are not needed any more.
        gm_unpack_error_stack(saved.data(), static_cast<int>(saved.size()));
    }
    return 1;
}
