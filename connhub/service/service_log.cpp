#include "service/service_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "connection/protocol.h"
#include "installation.h"

namespace connhub::service {

namespace {

constexpr time_t kOldLogAge = 86400;
constexpr size_t kMaxLineLength = 1999;

std::mutex g_log_lock;
std::string g_log_path;
bool g_started = false;

std::string dashes() {
    return std::string(79, '-');
}

void clean_old_logs(const std::string& logs) {
    char** names = nullptr;
    int count = 0;
    if (!gf_get_file_list(logs.c_str(), &names, &count, 0)) {
        err_clear_error_stack();
        return;
    }
    time_t now = time(nullptr);
    for (int i = 0; i < count; ++i) {
        std::string name = names[i];
        std::string path = logs + "/" + name;
        struct stat facts {};
        if (match_wildcard("hubservice*.*", name.c_str(), 1) && lstat(path.c_str(), &facts) == 0 &&
            S_ISREG(facts.st_mode) && facts.st_mtime < now - kOldLogAge) {
            unlink(path.c_str());
        }
        free(names[i]);
    }
    free(names);
}

std::string read_report_name(const std::string& report_file) {
    FILE* file = gf_noninheritfopen(report_file.c_str(), "r");
    if (file == nullptr) {
        err_clear_error_stack();
        return {};
    }
    char* line = nullptr;
    std::string name;
    if (str_read_next_line(file, &line) && line != nullptr) name = str_trim(line);
    cv_free(&line);
    gf_fclose(file);
    err_clear_error_stack();
    return name;
}

void write_banner(const std::string& path) {
    FILE* file = gf_noninheritfopen(path.c_str(), "a");
    if (file == nullptr) return;
    time_t now = time(nullptr);
    char started[64] = {};
    ctime_r(&now, started);
    std::fprintf(file, "\n\n%s\n\n", dashes().c_str());
    std::fprintf(file, "Vantorix Connection Service -\n\tVersion %s\n", kProductVersion);
    std::fprintf(file, "\tprogram compiled at %s %s\n", __DATE__, __TIME__);
    std::fprintf(file, "\tprocess id is %d\n", static_cast<int>(getpid()));
    std::fprintf(file, "\tprogram began to run at %s", started);
    std::fprintf(file, "\n\n");
    gf_fclose(file);
}

std::string start_locked() {
    if (g_started) return g_log_path;
    g_started = true;
    std::string logs = install::logs_dir();
    std::string config = install::config_dir();
    if (logs.empty() || config.empty()) {
        err_clear_error_stack();
        return g_log_path;
    }
    clean_old_logs(logs);
    std::string report_file = config + "/" + kReportNameFile;
    g_log_path = read_report_name(report_file);
    if (!g_log_path.empty()) return g_log_path;
    g_log_path = install::hubservice_log_name();
    if (g_log_path.empty()) {
        err_clear_error_stack();
        return g_log_path;
    }
    FILE* report = gf_noninheritfopen(report_file.c_str(), "w");
    if (report != nullptr) {
        std::fprintf(report, "%s\n", g_log_path.c_str());
        gf_fclose(report);
    }
    write_banner(g_log_path);
    err_clear_error_stack();
    return g_log_path;
}

}  // namespace

std::string log_time_stamp(time_t when) {
    tm local{};
    localtime_r(&when, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d, %02d:%02d:%02d ", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return text;
}

std::string start_service_log() {
    std::lock_guard<std::mutex> hold(g_log_lock);
    return start_locked();
}

void forget_service_log() {
    std::lock_guard<std::mutex> hold(g_log_lock);
    g_started = false;
    g_log_path.clear();
}

void write_service_log(const char* format, ...) {
    std::vector<char> text(kMaxLineLength + 1);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    std::string line = log_time_stamp(time(nullptr)) + text.data();
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    std::lock_guard<std::mutex> hold(g_log_lock);
    std::string path = start_locked();
    FILE* file = path.empty() ? nullptr : gf_noninheritfopen(path.c_str(), "a");
    if (file != nullptr) {
        std::fputs(line.c_str(), file);
        std::fflush(file);
        gf_fclose(file);
    } else {
        err_clear_error_stack();
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    dbg_str("%s", line.c_str());
}

}  // namespace connhub::service
