// The job report (report.log) and the debug trace (debug.rpl): time-stamped
// lines, flushed at once so the console sees progress and nothing is lost
// when the process is stopped, and the completion message of the run.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "jobengine.h"
#include "run/cf_fields.h"
#include "run/debug_log.h"
#include "run/job_keys.h"

namespace jobengine {

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Vantorix";

struct ReportState {
    bool initialised = false;
    FILE* file = nullptr;
    std::string path;
    bool reduced = false;
};

ReportState& report() {
    static ReportState state;
    return state;
}

std::string time_of_day() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void write_report(const std::string& text) {
    FILE* file = report().file;
    if (!file) return;
    fputs(text.c_str(), file);
    fflush(file);
}

std::string registry_text(const char* name) {
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(kProductKey, name, &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return "";
    }
    std::string text = value ? value : "";
    new_reg_free(&value);
    return text;
}

const char* product_word(conf_handle* job) {
    int32_t type = 1;
    if (!job || !read_int(job, jcf::kCoreAppicationType, &type)) return "QMT";
    if (type == 1) return "QMT";
    return type == 8192 ? "HXB" : "J5";
}

// The job file's message is one line, as it ends the run as its exit
// message (the cf writer would store a line break or a 0xFF byte escaped,
// which a peer of an earlier version reads as the escape text itself): line
// breaks, tabs and other control characters become single spaces, a 0xFF
// byte becomes "?", and trailing blanks go, which the reader trims anyway.
// The report keeps the message as it was.
int store_replication_msg(conf_handle* job, const std::string& message) {
    std::string line;
    line.reserve(message.size());
    for (char c : message) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool blank = byte < 0x20 || byte == 0x7F;
        if (byte == 0xFF) {
            line.push_back('?');
        } else if (!blank) {
            line.push_back(c);
        } else if (!line.empty() && line.back() != ' ') {
            line.push_back(' ');
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return conf_set_string_field_by_const(job, jcf::kReplicationMSG, line.c_str());
}

}  // namespace

std::string vformat(const char* format, va_list arguments) {
    if (!format) return "";
    va_list copy;
    va_copy(copy, arguments);
    char small[512];
    int length = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return "";
    if (static_cast<size_t>(length) < sizeof small) return std::string(small, length);
    // Longer texts get a buffer of their own size: nothing is cut.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string format_text(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = vformat(format, arguments);
    va_end(arguments);
    return text;
}

void reset_report_for_tests() {
    core_report_close();
    report() = ReportState{};
}

}  // namespace jobengine

using jobengine::report;

extern "C" {

int core_report_init(void) {
    auto& r = report();
    if (r.initialised) return 1;
    r.reduced = false;
    r.path = jobengine::join_path(get_local_job_dir(), "report.log");
    r.file = gf_noninheritfopen(r.path.c_str(), "a+");
    if (!r.file) {
        err_set_error(ERR_SYS_ERRMSG, strerror(errno));
        return 0;
    }
    r.reduced = jobengine::registry_text("ReduceReport") == "reduce";
    r.initialised = true;
    return 1;
}

void core_report_close(void) {
    auto& r = report();
    if (r.file) fclose(r.file);
    r.file = nullptr;
}

int core_report_restart(void) {
    auto& r = report();
    if (!r.file) return 0;
    core_report_close();
    std::string emptied = r.path + "_t";
    FILE* empty = gf_noninheritfopen(emptied.c_str(), "w");
    if (!empty) return 0;
    fclose(empty);
    gf_rename_plain_file(emptied.c_str(), r.path.c_str());
    if (gf_file_exist_no_error(emptied.c_str())) gf_delete_plain_file(emptied.c_str());
    r.file = gf_noninheritfopen(r.path.c_str(), "w");
    return r.file ? 1 : 0;
}

int core_report_age_minutes(void) {
    struct statx facts {};
    const std::string& path = report().path;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &facts) != 0) return 0;
    time_t born = (facts.stx_mask & STATX_BTIME) ? facts.stx_btime.tv_sec : facts.stx_mtime.tv_sec;
    return static_cast<int>((time(nullptr) - born) / 60);
}

int is_report_reduced(void) {
    return report().reduced ? 1 : 0;
}

void core_report_line(const char* format, ...) {
    if (!report().file) return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = jobengine::vformat(format, arguments);
    va_end(arguments);
    jobengine::write_report(jobengine::time_of_day() + " " + text);
}

void core_report_text(const char* format, ...) {
    if (!report().file) return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = jobengine::vformat(format, arguments);
    va_end(arguments);
    jobengine::write_report(" " + text);
}

void core_report_newline(void) {
    jobengine::write_report(" \n");
}

int exit_msg(conf_handle* job, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = jobengine::product_word(job) + jobengine::vformat(format, arguments);
    va_end(arguments);
    jobengine::write_report(jobengine::time_of_day() + " " + message + "\n\n");
    return jobengine::store_replication_msg(job, message);
}

int set_replication_msg(conf_handle* job, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = jobengine::product_word(job) + jobengine::vformat(format, arguments);
    va_end(arguments);
    return jobengine::store_replication_msg(job, message);
}

int core_debug_init(conf_handle* job) {
    bool debug = false;
    if (!jobengine::read_bool(job, jcf::kDebug, &debug)) return 0;
    if (!debug) return 1;
    std::string path = jobengine::join_path(get_local_job_dir(), "debug.rpl");
    bool plain = jobengine::registry_text("ClearDebug") == "clear";
    if (!jobengine::open_debug_log(path, plain)) return 0;
    bool internal = false;
    if (!jobengine::read_bool(job, jcf::kInternalDebug, &internal)) return 0;
    if (plain && internal) {
        std::string mask;
        if (!jobengine::read_text(job, jcf::kInternalDebugMask, &mask)) return 0;
        if (!mask.empty()) {
            dbg_init_debug("CORE_DEBUG_MASK");
            dbg_set_debug_output(jobengine::plain_debug_stream());
            dbg_set_debug_mask_string(mask.c_str());
        }
    }
    return 1;
}

void core_debug_printf(const char* format, ...) {
    if (!jobengine::debug_log_open()) return;
    va_list arguments;
    va_start(arguments, format);
    std::string text = jobengine::vformat(format, arguments);
    va_end(arguments);
    jobengine::write_debug_line(jobengine::time_of_day() + " " + text);
}

}  // extern "C"
