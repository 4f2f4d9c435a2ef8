// Helpers several programs share: installed components, stopping the
// system's processes, the report files of a job directory, the "running
// as" report line, the trimmed line reader and the port check.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "keytables.h"

namespace {

constexpr const char* kModule = "general_utils";

enum : int { kErrBadPort = 0x111C };  // "value '%d' is not allowed port number. ..."

bool exists(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0;
}

// A component is present when its marker exists below its directory; a
// directory that cannot be named means the component is absent.
bool present(const char* dir, const char* marker) {
    if (dir == nullptr || *dir == '\0') return false;
    return exists(marker == nullptr ? std::string(dir) : std::string(dir) + "/" + marker);
}

constexpr const char* kReportFiles[] = {"report.log",
                                        "transfer.log",
                                        "pre_local_commands.log",
                                        "pre_remote_commands.log",
                                        "post_local_commands.log",
                                        "post_remote_commands.log",
                                        "deleted_files.log",
                                        "ignore_files_report.log",
                                        "recorder_report.log",
                                        "reloader_report.log"};

int update_reports_filed(conf_handle* handle, const char* dir, int32_t constant) {
    int mask = 0;
    if (!check_report_kinds(dir, &mask, nullptr)) return 0;
    return conf_set_int_field_by_const(handle, constant, mask);
}

bool same_text_ignoring_case(const char* a, const char* b) {
    return strcasecmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

}  // namespace

extern "C" {

KEYTABLES_API int keytables_get_installed_components(uint32_t* mask) {
    if (mask == nullptr) return 0;
    struct Component {
        uint32_t bit;
        const char* (*dir)();
        const char* marker;
    };
    static const Component kComponents[] = {
        {0x0002, keytables_get_controller_bin_dir, "jobengine"},
        {0x0004, keytables_get_jobs_dir, nullptr},
        {0x0008, keytables_get_console_bin_dir, "qmt"},
        {0x0010, keytables_get_j5_console_dir, "bin/j5"},
        {0x0020, keytables_get_j5_center_bin_dir, "spreadhost"},
        {0x0040, keytables_get_j5_edge_bin_dir, "mcastreceiver"},
        {0x0100, keytables_get_nvo_console_bin_dir, "nvo"},
        {0x0200, keytables_get_em_dir, nullptr},
        {0x0400, keytables_get_tkl_bin_dir, "tkl"},
        {0x0800, keytables_get_tkl_config_dir, nullptr},
        {0x1000, keytables_get_hxb_console_bin_dir, "hxbconsole"},
    };
    *mask = 0;
    for (const Component& c : kComponents) {
        if (present(c.dir(), c.marker)) *mask |= c.bit;
    }
    if (*mask == 0) *mask = 0x0001;
    return 1;
}

KEYTABLES_API int kill_vantorix_processes(void) {
    const char* file = keytables_get_process_names_file_name();
    if (file == nullptr) return 0;
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) {
        new_dbg_str(0x1, "kill_vantorix_processes : failed to allocate_handle\n");
        return 0;
    }
    int ok = conf_set_table(handle, GetProcessNameTable(), GetProcessNameNum()) &&
             conf_read_file_to_handle(handle, file);
    char** names = nullptr;
    if (ok) ok = conf_get_ml_string_field_by_const(handle, 1, &names);
    if (!ok) {
        new_dbg_str(0x1, "kill_vantorix_processes : set table/read file\n");
    } else if (names != nullptr && names[0] != nullptr) {
        // Whole program names only: "agent" does not stop "myagent".
        ok = kill_os_processes(const_cast<const char* const*>(names));
        if (!ok) new_dbg_str(0x1, "kill_vantorix_processes : failed to kill processes\n");
    }
    conf_free_handle(&handle);
    return ok;
}

KEYTABLES_API int check_report_kinds(const char* dir, int* mask, char*** stream_reports) {
    if (dir == nullptr || mask == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "check_report_kinds", dir == nullptr ? "dir" : "mask");
        return 0;
    }
    *mask = 0;
    bool has_transfer_log = false;
    for (int bit = 0; bit < static_cast<int>(std::size(kReportFiles)); ++bit) {
        if (!exists(std::string(dir) + "/" + kReportFiles[bit])) continue;
        *mask |= 1 << bit;
        if (bit == 1) has_transfer_log = true;
    }
    if (stream_reports == nullptr) return 1;
    *stream_reports = nullptr;
    if (has_transfer_log) return 1;
    DIR* listing = opendir(dir);
    if (listing == nullptr) return 1;  // no names, as when none match
    int ok = 1;
    while (dirent* entry = readdir(listing)) {
        if (fnmatch("*_transfer.log", entry->d_name, FNM_PERIOD) != 0) continue;
        if (!ml_add_element(stream_reports, entry->d_name)) {
            err_add_error(ERR_GEN_MEMORY, "check_report_kinds", kModule, __LINE__);
            ok = 0;
            break;
        }
    }
    closedir(listing);
    if (!ok) {
        ml_free(*stream_reports);
        *stream_reports = nullptr;
    }
    return ok;
}

KEYTABLES_API int core_update_reports(conf_handle* job, const char* dir) {
    int mask = 0;
    char** names = nullptr;
    if (!check_report_kinds(dir, &mask, &names)) return 0;
    int ok = conf_set_ml_string_field_by_const(job, 802, names, nullptr) &&
             conf_set_int_field_by_const(job, 801, mask);
    ml_free(names);
    return ok;
}

KEYTABLES_API int sprd_update_reports(conf_handle* handle, const char* dir) {
    return update_reports_filed(handle, dir, 721);
}

KEYTABLES_API int drb_update_reports(conf_handle* handle, const char* dir) {
    return update_reports_filed(handle, dir, 651);
}

KEYTABLES_API int erb_update_reports(conf_handle* handle, const char* dir) {
    return update_reports_filed(handle, dir, 751);
}

KEYTABLES_API int build_running_as_report_line(const char* user, const char* domain,
                                               const char* demanding_user,
                                               const char* demanding_domain, char* line,
                                               size_t size) {
    if (user == nullptr || demanding_user == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "is_same_user_run_and_demand",
                      user == nullptr ? "user" : "demanding_user");
        return 0;
    }
    if (line == nullptr || size == 0) {
        err_set_error(ERR_GEN_PARAMS, "build_running_as_report_line", "line");
        return 0;
    }
    const char* d = domain != nullptr ? domain : "";
    const char* dd = demanding_domain != nullptr ? demanding_domain : "";
    bool as_demanded = *demanding_user == '\0' || (same_text_ignoring_case(user, demanding_user) &&
                                                   same_text_ignoring_case(d, dd));
    std::string runner =
        *d != '\0' ? std::string("<") + d + "\\" + user + ">" : std::string("<") + user + ">";
    std::string text = "running as " + runner;
    if (!as_demanded) {
        text += ", demanded by ";
        text += *dd != '\0' ? std::string("<") + dd + "\\" + demanding_user + ">"
                            : std::string("<") + demanding_user + ">";
    }
    snprintf(line, size, "%s", text.c_str());
    return 1;
}

KEYTABLES_API int get_one_trimmed_input_line(char* line, int* end_of_file, FILE* stream, int trim) {
    if (line == nullptr || end_of_file == nullptr || stream == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "get_one_trimmed_input_line", "line");
        return 0;
    }
    *end_of_file = 0;
    char* read = nullptr;
    size_t capacity = 0;
    int result = 1;
    for (;;) {
        ssize_t length = getline(&read, &capacity, stream);
        if (length < 0) {
            if (ferror(stream)) {
                err_set_system_error(1);
                result = 0;
            } else {
                *end_of_file = 1;
            }
            break;
        }
        std::string text(read, static_cast<size_t>(length));
        if (trim) {
            while (!text.empty() && strchr("\r\n ", text.back()) != nullptr) text.pop_back();
            size_t first = text.find_first_not_of(' ');
            text = first == std::string::npos ? "" : text.substr(first);
        } else if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        if (text.empty()) continue;
        if (text.size() >= KEYTABLES_INPUT_LINE_SIZE) {
            // A longer line does not fit: its tail must not pass for a line.
            err_set_error(ERR_GEN_GENERAL, "input line longer than 7999 characters");
            result = 0;
            break;
        }
        memcpy(line, text.c_str(), text.size() + 1);
        break;
    }
    free(read);
    return result;
}

KEYTABLES_API int is_port_valid(int port) {
    if (port >= 0 && port <= 65535) return 1;
    err_set_error(kErrBadPort, port);
    return 0;
}

}  // extern "C"
