// The transfer agent's core: runs one command through the command library
// and keeps the stream's result file and acknowledgement files current.
//
// The job engine reads the result file while the agent writes it, so every
// write goes through the configuration file's lock; each write renders every
// field set so far. The agent ends itself from the progress routine when the
// job engine that started it has ended, which the pidfd taken at start tells
// even when the pid has been reused since.
#include <baselib.h>
#include <keytables.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xferagent.h"
#include "xferapi.h"

namespace {

// Result-file constants of the transfer result key table.
enum : int32_t {
    kSourceFile = 655,
    kTargetFile = 656,
    kTransferredFileSize = 657,
    kFilesCopied = 702,
    kFilesFailed = 703,
    kTotalBytesTransferred = 704,
    kExitCode = 705,
    kLastMsg = 706,
    kFinished = 707,
};

constexpr char kSuccessText[] = "Zephlane operation completed successfully\n";
// Each write is a synced rewrite of the whole file, and the job engine reads
// the file only every few seconds and at the agent's end: the progress of
// the file in transfer and the counts reach the file at most this often
// (a count per file made two fsyncs per file of a tree of small ones); the
// first event and the end are written at once.
constexpr std::chrono::milliseconds kProgressWriteInterval{500};

struct AgentState {
    FILE* trace = nullptr;
    conf_handle* result = nullptr;
    std::string result_path;
    cvbn* count = nullptr;
    std::string source, target;
    int32_t files_copied = 0;
    int32_t files_failed = 0;
    bool first_call = true;
    int writes = 0;
    bool write_pending = false;  // changes not yet in the file
    std::chrono::steady_clock::time_point last_write;
    int issuer = -1;  // pidfd of the job engine, -1 for no watch
    FILE* ack = nullptr;
    FILE* nack = nullptr;
    const xferagent_api* api = nullptr;
};

AgentState g_agent;

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
    if (!g_agent.trace) return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(g_agent.trace, format, arguments);
    va_end(arguments);
    fflush(g_agent.trace);
}

// Messages that must be seen: the trace when it is on, else standard output.
void say(const char* text) {
    FILE* stream = g_agent.trace ? g_agent.trace : stdout;
    fputs(text, stream);
    fflush(stream);
}

bool is_success(int status) {
    return (status & 1) != 0;
}

void close_ack_nack_files() {
    if (g_agent.ack) gf_fclose(g_agent.ack);
    if (g_agent.nack) gf_fclose(g_agent.nack);
    g_agent.ack = g_agent.nack = nullptr;
}

bool open_one_list(const char* variable, FILE** list) {
    const char* name = getenv(variable);
    if (!name || *name == '\0') return true;
    // Close-on-exec: no child of the command library keeps the list open.
    *list = gf_noninheritfopen(name, "w");
    if (*list) return true;
    err_set_system_error(0);
    err_add_error(GF_ERR_OPEN, name);
    return false;
}

bool open_ack_nack_files() {
    if (open_one_list("ZLANE_ACK_FILE", &g_agent.ack) &&
        open_one_list("ZLANE_NACK_FILE", &g_agent.nack))
        return true;
    close_ack_nack_files();
    return false;
}

void append_name(FILE* list, const char* name) {
    if (!list || !name) return;
    fprintf(list, "%s\n", name);
    fflush(list);
}

void write_result() {
    if (!g_agent.result) return;
    ++g_agent.writes;
    g_agent.write_pending = false;
    g_agent.last_write = std::chrono::steady_clock::now();
    if (conf_write(g_agent.result, g_agent.result_path.c_str())) return;
    // The counts and the end matter more than the name of the file in
    // transfer: a result that cannot be written with it goes without it.
    trace("cannot write the result file: %s\n", err_get_error_msg());
    err_clear_error_stack();
    conf_set_string_field_by_const(g_agent.result, kSourceFile, "");
    conf_set_string_field_by_const(g_agent.result, kTargetFile, "");
    if (!conf_write(g_agent.result, g_agent.result_path.c_str())) {
        trace("cannot write the result file: %s\n", err_get_error_msg());
        err_clear_error_stack();
    }
}

// A change during the command: written when the last write is old enough,
// else left for a later event or the end.
void write_progress() {
    if (std::chrono::steady_clock::now() - g_agent.last_write >= kProgressWriteInterval) {
        write_result();
    } else {
        g_agent.write_pending = true;
    }
}

// "Exit_Code", "Finished" and "Last_MSG" of a finished command.
void set_end_fields(int status, const char* message) {
    if (!g_agent.result) return;
    bool success = is_success(status);
    conf_set_int_field_by_const(g_agent.result, kExitCode, success ? 0 : status);
    conf_set_bool_field_by_const(g_agent.result, kFinished, 1);
    conf_set_ml_string_field_by_const_as_string(
        g_agent.result, kLastMsg, success ? kSuccessText : (message ? message : ""), 0);
}

bool set_big(int32_t key, const char* decimal) {
    return cvbn_fromasc(g_agent.count, decimal ? decimal : "0") &&
           conf_set_big_int_field_by_const(g_agent.result, key, g_agent.count);
}

[[noreturn]] void end_agent(int code) {
    close_ack_nack_files();
    if (g_agent.trace && g_agent.trace != stderr) fclose(g_agent.trace);
    fflush(stdout);
    _exit(code);
}

bool issuer_has_ended() {
    if (g_agent.issuer < 0) return false;
    pollfd watch{g_agent.issuer, POLLIN, 0};
    return poll(&watch, 1, 0) > 0;
}

// Event 3, kind 2: the file now being transferred. An update the result
// cannot record is left out (the names go blank, so no earlier file is
// shown as the current one); the transfer goes on.
void handle_transfer_update(const xferapi_update_record* update) {
    g_agent.source = update->source ? update->source : "";
    g_agent.target = update->target ? update->target : "";
    if (!g_agent.result) return;
    if (!conf_set_string_field_by_const(g_agent.result, kSourceFile, g_agent.source.c_str()) ||
        !conf_set_string_field_by_const(g_agent.result, kTargetFile, g_agent.target.c_str()) ||
        !set_big(kTransferredFileSize, update->bytes_done)) {
        trace("failed to record the transfer update: %s\n", err_get_error_msg());
        err_clear_error_stack();
        conf_set_string_field_by_const(g_agent.result, kSourceFile, "");
        conf_set_string_field_by_const(g_agent.result, kTargetFile, "");
    }
}

// Event 3, kind 8: the end of one file, into the ack or nack list.
void handle_file_transfer_end(const xferapi_file_end_record* end) {
    append_name(end->status == 1 ? g_agent.ack : g_agent.nack, end->file_name);
}

bool handle_counters(const xferapi_counters_record* counters) {
    bool changed = false;
    if (counters->files_transferred != g_agent.files_copied) {
        g_agent.files_copied = counters->files_transferred;
        if (g_agent.result) {
            conf_set_int_field_by_const(g_agent.result, kFilesCopied, g_agent.files_copied);
            set_big(kTotalBytesTransferred, counters->bytes_transferred_text);
        }
        changed = true;
    }
    if (counters->files_failed != g_agent.files_failed) {
        g_agent.files_failed = counters->files_failed;
        if (g_agent.result)
            conf_set_int_field_by_const(g_agent.result, kFilesFailed, g_agent.files_failed);
        changed = true;
    }
    return changed;
}

extern "C" void zl_progress_cb(int event, void* data) {
    if (issuer_has_ended()) {
        if (g_agent.write_pending) write_result();  // the result keeps the last progress
        end_agent(0);
    }
    bool changed = false;
    bool progress = false;
    bool ended = false;
    if (data && event == XFERAPI_EVENT_FILE) {
        const auto* file = static_cast<const xferapi_file_event*>(data);
        if (file->kind == XFERAPI_FILE_UPDATE && file->record) {
            handle_transfer_update(static_cast<const xferapi_update_record*>(file->record));
            progress = true;
        } else if (file->kind == XFERAPI_FILE_END && file->record) {
            handle_file_transfer_end(static_cast<const xferapi_file_end_record*>(file->record));
        }
    } else if (data && event == XFERAPI_EVENT_COUNTERS) {
        changed = handle_counters(static_cast<const xferapi_counters_record*>(data));
    } else if (data && event == XFERAPI_EVENT_END) {
        const auto* end = static_cast<const xferapi_end_record*>(data);
        set_end_fields(end->status, end->message);
        ended = true;
    }
    if (g_agent.first_call || ended) {
        write_result();
    } else if (changed || progress || g_agent.write_pending) {
        write_progress();
    }
    g_agent.first_call = false;
}

// The pidfd of the issuer; a pid that cannot be opened leaves no watch.
void watch_issuer() {
    const char* text = getenv("VANTORIX_ISSUER_PID");
    if (!text) return;
    char* end = nullptr;
    long pid = strtol(text, &end, 10);
    if (end == text || *end != '\0' || pid <= 0 || pid > 0x7fffffff) return;
    g_agent.issuer = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

bool prepare_result_file() {
    const char* path = getenv("VANTORIX_CONFIG_FILE");
    if (!path) {
        trace("config file not specified\n");
        return true;
    }
    g_agent.result_path = path;
    return conf_allocate_handle(&g_agent.result) &&
           conf_set_lock_use_on_handle(g_agent.result, 1) &&
           conf_set_table(g_agent.result, keytables_get_trans_cf_table(),
                          keytables_get_trans_cf_keys_number());
}

// The command library takes the text after the command word "zlane".
const char* command_text(const char* line) {
    const char* at = line;
    while (*at == ' ') ++at;
    if (strncmp(at, "zlane", 5) != 0) return line;
    if (at[5] == '\0') return at + 5;
    return at[5] == ' ' ? at + 6 : line;
    return line;
}

// The line as the trace shows it: the values of "-password=" and
// "-key_phrase=" never reach a file.
std::string without_secrets(std::string line) {
    for (const char* name : {"-password=", "-key_phrase="}) {
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
            size_t value = at + strlen(name), end = value;
            if (end < line.size() && line[end] == '"') {
                for (++end; end < line.size() && line[end] != '"'; ++end)
                    if (line[end] == '\\') ++end;
                end = std::min(end + 1, line.size());
            } else {
                end = std::min(line.find(' ', value), line.size());
            }
            line.erase(value, end - value);
        }
    }
    return line;
}

}  // namespace

extern "C" int xferagent_exit_code(int status) {
    if (is_success(status)) return 0;
    return status >= 1 && status <= 255 ? status : 255;
}

extern "C" int xferagent_run(const xferagent_api* api, const char* command_line, FILE* trace_file) {
    g_agent = AgentState{};
    g_agent.trace = trace_file;
    g_agent.api = api;
    g_agent.count = cvbn_allocate_handle();
    trace("zlane command line was <%s>\n", without_secrets(command_line).c_str());
    watch_issuer();
    if (!g_agent.count || !prepare_result_file()) {
        trace("cannot set up the result file: %s\n", err_get_error_msg());
        return 0;
    }
    if (!getenv("CV_HOME_DIR")) {
        trace("job directory not specified.\n");
        return 0;
    }
    bool monitored = getenv("VANTORIX_MONITOR_TRANSFER") != nullptr;
    if (monitored) api->set_user_monitor_routine(zl_progress_cb);
    if (!open_ack_nack_files()) {
        say(err_get_error_msg());
        say("\n");
        return 0;
    }

    int status = api->do_command(command_text(command_line));
    if (g_agent.write_pending) write_result();  // a command that ended without its end event
    trace("result file written %d times, status %d\n", g_agent.writes, status);
    const char* message = api->get_last_msg();
    if (!monitored) {
        set_end_fields(status, message);
        write_result();
    }
    if (!is_success(status) && g_agent.trace) {
        trace("error message was :\n%s\n", message ? message : "");
        if (g_agent.result)
            conf_set_ml_string_field_by_const_as_string(g_agent.result, kLastMsg,
                                                        message ? message : "", 0);
        write_result();
    }
    close_ack_nack_files();
    if (g_agent.issuer >= 0) close(g_agent.issuer);
    if (g_agent.result) conf_free_handle(&g_agent.result);
    cvbn_free_handle(g_agent.count);
    return xferagent_exit_code(status);
}
