// Transfer monitoring through the outside library mon_api, loaded once per
// process from CommonDir: the operation stream of the command side and the
// server stream of the daemon side. Monitoring never fails a transfer.
#include "images/zl_monitor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/settings.h"
#include "core/std_acc.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "local/con_file.h"
#include "local/report.h"
#include "outside/mon_api/mon_api.h"
#include "platform/path_open.h"
#include "session/login.h"
#include "session/protocol.h"

namespace {

using namespace zl;

// The library's routines, bound once per process.
struct MonitorLibrary {
    void* module = nullptr;
    bool bound = false;
    decltype(&mon_api_init) init = nullptr;
    decltype(&mon_api_clean) clean = nullptr;
    decltype(&mon_api_handle_allocate) allocate = nullptr;
    decltype(&mon_api_handle_init) handle_init = nullptr;
    decltype(&mon_api_handle_set_product) set_product = nullptr;
    decltype(&mon_api_handle_set_monitoring_group) set_group = nullptr;
    decltype(&mon_api_handle_set_defaults) set_defaults = nullptr;
    decltype(&mon_api_handle_send_event_with_defaults) send_defaulted = nullptr;
    decltype(&mon_api_handle_send_event) send_event = nullptr;
    decltype(&mon_api_handle_clean) handle_clean = nullptr;
    decltype(&mon_api_handle_free) handle_free = nullptr;
    std::string missing;  // the first routine that could not be bound
    std::string load_error;
};

MonitorLibrary g_library;
std::once_flag g_load_once;

struct MonitorState {
    mon_api_handle command = nullptr;
    mon_api_handle daemon = nullptr;
    int parent_application = 0;
    int parent_uid = 0;
    int operation_uid = 0;
    int monitor_flag = 0;
    int daemon_flag = 0;
    int32_t event_word = 0;
    std::string login[7];
    std::string short_texts[2];
    std::string file_texts[3];
    ~MonitorState() {
        for (mon_api_handle* h : {&command, &daemon}) {
            if (*h != nullptr && g_library.bound) {
                g_library.handle_clean(*h);
                g_library.handle_free(*h);
                g_library.clean();
            }
            *h = nullptr;
        }
    }
};

ZL_MODULE_FRAME(zl_monitor, MonitorState)

MonitorState& st() {
    static thread_local MonitorState fallback;
    MonitorState* s = zl_monitor_local_vars();
    return s != nullptr ? *s : fallback;
}

constexpr const char* kCommonKey = "SOFTWARE\\Corvalen\\Common";

std::string common_directory() {
    char* value = nullptr;
    uint32_t count = 0;
    ErrorStackSaver keep;
    if (!new_reg_get_key_value(kCommonKey, "CommonDir", &value, &count, REG_ROOT_LOCAL_MACHINE)) {
        keep.restore();
        return {};
    }
    std::string dir(value, strnlen(value, count));
    new_reg_free(&value);
    return dir;
}

template <typename Fn>
void bind(Fn* slot, const char* name) {
    void* address = dlsym(g_library.module, name);
    if (address == nullptr && g_library.missing.empty()) g_library.missing = name;
    *slot = reinterpret_cast<Fn>(address);
}

void load_library() {
    std::string dir = common_directory();
    if (dir.empty()) {
        g_library.load_error = "CommonDir";
        return;
    }
    std::string path = dir + (dir.back() == '/' ? "" : "/") + "libmon_api.so";
    // Root loads no monitor another account could have placed or replaced.
    if (!vx::platform::may_take_code_from(path)) {
        g_library.load_error = path;
        return;
    }
    g_library.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (g_library.module == nullptr) {
        g_library.load_error = path;
        return;
    }
    bind(&g_library.init, "mon_api_init");
    bind(&g_library.clean, "mon_api_clean");
    bind(&g_library.allocate, "mon_api_handle_allocate");
    bind(&g_library.handle_init, "mon_api_handle_init");
    bind(&g_library.set_product, "mon_api_handle_set_product");
    bind(&g_library.set_group, "mon_api_handle_set_monitoring_group");
    bind(&g_library.set_defaults, "mon_api_handle_set_defaults");
    bind(&g_library.send_defaulted, "mon_api_handle_send_event_with_defaults");
    bind(&g_library.send_event, "mon_api_handle_send_event");
    bind(&g_library.handle_clean, "mon_api_handle_clean");
    bind(&g_library.handle_free, "mon_api_handle_free");
    g_library.bound = g_library.missing.empty();
}

int failed(int result) {
    zlr_print_screen(err_get_error_msg(), -2);
    err_clear_error_stack();
    return result;
}

const char* group_text() {
    return qual_text(kQualMonitorGroup);
}

std::string local_node_text() {
    const char* node = m_text(kLocalNode);
    if (node != nullptr) return node;
    const unsigned char* a = m_get_local_address();
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return text;
}

void explicit_event(mon_api_handle handle, const std::string& node, int application, int uid,
                    int code1, int code2, const std::string& description, const char* data) {
    mon_api_event event{};
    event.node = node.c_str();
    event.application = application;
    event.uid = uid;
    event.code1 = code1;
    event.code2 = code2;
    event.group = group_text();
    event.empty = "";
    event.time = static_cast<int64_t>(std::time(nullptr));
    event.description = description.c_str();
    event.data = data;
    event.data_length = data != nullptr ? static_cast<int32_t>(std::strlen(data) + 1) : 0;
    g_library.send_event(handle, &event);
}

int send(mon_api_handle handle, int code1, int code2, const std::string& description,
         const char* data = nullptr) {
    if (handle == nullptr || !g_library.bound) return 0;
    int length = data != nullptr ? static_cast<int>(std::strlen(data) + 1) : 0;
    int rc = g_library.send_defaulted(handle, code1, code2, &st().event_word,
                                      static_cast<int64_t>(std::time(nullptr)), description.c_str(),
                                      data, length);
    if (rc != 1) new_dbg_str(ZLMON, "zl_monitor - send failed: %s\n", err_get_error_msg());
    return rc;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buffer[17000];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// The operation stream's gate: 1 go on, 0 off (result 1), -1 no handle.
int gate(int kind) {
    MonitorState& s = st();
    if (!s.monitor_flag) return 0;
    if (s.command == nullptr) return -1;
    if (kind >= 0 && !pr_monitor_wanted(kind)) return 0;
    return 1;
}

bool incoming() {
    return m_operation_kind() == 2;
}

}  // namespace

namespace zl {

int load_and_map_api_mon_dll(int application) {
    MonitorState& s = st();
    std::call_once(g_load_once, load_library);
    if (g_library.module == nullptr) {
        if (g_library.load_error == "CommonDir") {
            err_add_error(kZlRegEntry, "CommonDir", kCommonKey);
        } else {
            err_add_text_error(
                format("Failed to load \"%s\" DLL", g_library.load_error.c_str()).c_str());
        }
        err_add_error(kZlMonitorInfo, "Monitor messages would not be produced");
        return failed(0);
    }
    if (!g_library.bound) {
        err_add_text_error(format("Failed to map \"%s\" routine address, in \"%s\" DLL",
                                  g_library.missing.c_str(), "mon_api")
                               .c_str());
        check_error(kEventControl, 0, 0);
        return 0;
    }
    if (g_library.init() != 1) {
        err_add_error(kZlSubmJob, "error starting monitor");
        err_add_error(kZlMonitorInfo, "Monitor messages would not be produced");
        return failed(0);
    }
    const char* parent = std::getenv("CV_PARENT_JOB_ID");
    if (parent != nullptr && std::strlen(parent) <= 31) {
        s.parent_uid = std::atoi(parent);
        s.parent_application = kMonJob;
        application = kMonJob;
    }
    mon_api_handle* handle = nullptr;
    if (application == kMonJob || application == kMonOperation) {
        handle = &s.command;
    } else if (application == kMonDaemon) {
        handle = &s.daemon;
    } else {
        err_add_error(kZlSubmJob, "error starting monitor");
        err_add_error(kZlMonitorInfo, "Monitor messages would not be produced");
        return failed(0);
    }
    if (*handle != nullptr) return 1;
    if (!g_library.allocate(handle, 1) || g_library.handle_init(*handle) != 1) {
        if (*handle != nullptr) g_library.handle_free(*handle);
        *handle = nullptr;
        err_add_error(kZlSubmJob, "error starting monitor");
        err_add_error(kZlMonitorInfo, "Monitor messages would not be produced");
        return failed(0);
    }
    int32_t value = 0;
    if (qual_number(kQualMonParentApplication, &value) && qual_present(kQualMonParentApplication))
        s.parent_application = value;
    if (qual_number(kQualMonParentUid, &value) && qual_present(kQualMonParentUid))
        s.parent_uid = value;
    if (application == kMonOperation && s.parent_uid == 0) {
        int created = 0;
        int master = zl_mon_get_user_master_uid(
            m_text(kLocalUser) != nullptr ? m_text(kLocalUser) : env_get_current_username(),
            &created);
        if (master <= 0) {
            err_add_error(kZlMonitorInfo, "Failed to get user master uid for this operation.");
            return failed(0);
        }
        s.parent_application = kMonOperation;
        s.parent_uid = master;
        if (created) {
            explicit_event(*handle, local_node_text(), kMonOperation, master, 4, 4,
                           format("User %s jobs", env_get_current_username()), nullptr);
        }
    }
    bool from_file = false;
    if (s.operation_uid == 0) {
        if (m_get_job_unique_id() != 0) {
            s.operation_uid = m_get_job_unique_id();
        } else if (qual_number(kQualMonitorUid, &value) && qual_present(kQualMonitorUid)) {
            s.operation_uid = value;
        } else {
            s.operation_uid = zl_mon_get_new_uid();
            from_file = true;
        }
    }
    if (s.operation_uid <= 0) {
        s.operation_uid = 0;
        err_add_error(kZlMonitorInfo, "Failed to get uid for this operation.");
        return failed(0);
    }
    if (application == kMonOperation) {
        if (from_file) zl_mon_add_uid_to_command(s.operation_uid);
        zlr_print(format("ZLANE-I-MON, operation is monitored by uid %d", s.operation_uid).c_str(),
                  2);
        if (from_file) {
            std::string data = format("%d %d", kMonOperation, s.operation_uid);
            explicit_event(*handle, local_node_text(), kMonOperation, s.parent_uid, 4, 8,
                           format("Job %d", s.operation_uid), data.c_str());
        }
    }
    g_library.set_product(*handle, application);
    g_library.set_group(*handle, group_text());
    g_library.set_defaults(*handle, s.operation_uid, s.parent_application, s.parent_uid, 0, 0);
    return 1;
}

int zl_monitor_release_handle(int application) {
    MonitorState& s = st();
    mon_api_handle* handle = nullptr;
    if (application == kMonJob) {
        if (!s.monitor_flag) return 1;
        handle = &s.command;
    } else if (application == kMonDaemon) {
        if (!s.daemon_flag) return 1;
        handle = &s.daemon;
    } else {
        return 0;
    }
    if (!g_library.bound) return 1;
    if (*handle != nullptr) {
        if (g_library.handle_clean(*handle) != 1 || g_library.handle_free(*handle) != 1) {
            new_dbg_str(ZLMON, "zl_monitor_release_handle() - handle not released\n");
            return 0;
        }
    }
    g_library.clean();
    *handle = nullptr;
    return 1;
}

int zl_mon_get_monitor_flag() {
    return st().monitor_flag;
}
void zl_mon_set_monitor_flag(int flag) {
    st().monitor_flag = flag;
}
int zl_mon_get_daemon_monitoring_flag() {
    return st().daemon_flag;
}
void zl_mon_set_daemon_monitoring_flag(int flag) {
    st().daemon_flag = flag;
}
int zl_mon_get_operation_uid() {
    return st().operation_uid;
}
int zl_mon_get_second_indication() {
    return 0;
}

int zl_mon_get_new_uid() {
    std::string dir = binaries_directory();
    if (dir.empty()) return -1;
    std::string path = dir + (dir.back() == '/' ? "" : "/") + "monitor.uid";
    FILE* file = gf_noninheritfopen(path.c_str(), "r+");
    if (file == nullptr) return -1;
    if (!gf_lock_plain_file(path.c_str(), file, 1, 3000, 1)) {
        err_print_error_msg();
        std::fclose(file);
        return -1;
    }
    char line[64] = {};
    int result = -1;
    if (std::fgets(line, sizeof line, file) != nullptr) {
        long value = std::strtol(str_trim(line), nullptr, 10);
        if (value > 0 && value < 0x7FFFFFFF) {
            result = static_cast<int>(value + 1);
            std::rewind(file);
            std::fprintf(file, "%d\n", result);
            std::fflush(file);
            int fd = fileno(file);
            if (ftruncate(fd, std::ftell(file)) != 0) result = -1;
        }
    }
    gf_unlock_plain_file(file);
    std::fclose(file);
    return result;
}

int zl_mon_get_user_master_uid(const char* user, int* created) {
    *created = 0;
    std::string dir = binaries_directory();
    if (dir.empty() || user == nullptr) return -1;
    if (dir.back() != '/') dir += '/';
    std::string path = dir + "monitor/" + user + ".monitor";
    if (::access(path.c_str(), F_OK) != 0) {
        std::string temp = path + ".temp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) return -1;
            std_os_sleep(500);
        } else {
            int uid = zl_mon_get_new_uid();
            bool ok = uid > 0;
            if (ok) {
                std::string text = std::to_string(uid) + "\n";
                ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            }
            ::close(fd);
            if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
                ::unlink(temp.c_str());
                return -1;
            }
            ::chmod(path.c_str(), 0444);
            *created = 1;
        }
    }
    FILE* file = gf_noninheritfopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    char line[64] = {};
    int result = -1;
    if (std::fgets(line, sizeof line, file) != nullptr) {
        long value = std::strtol(line, nullptr, 10);
        if (value > 0 && value < 0x7FFFFFFF) result = static_cast<int>(value);
    }
    std::fclose(file);
    return result;
}

int zl_mon_add_uid_to_command(int uid) {
    std::string standard = con_get_recover_command();
    char* command = std_acc_standard_to_command(standard.c_str(), STD_OS_NT);
    if (command == nullptr) {
        err_add_error(kZlUnexp, "zl_monitor", __LINE__);
        err_add_error(kZlMalloc);
        check_error(kEventControl, 0, 0);
        return 0;
    }
    std::string line = format("%s -monitor_uid=%d", command, uid);
    std::free(command);
    cli_context_handle saved = cli_get_context_handle();
    if (saved == nullptr || !cli_save_context_to_handle(saved)) return 0;
    int ok = cli_dcl_parse(line.c_str());
    char* updated = ok ? std_acc_command_to_standard() : nullptr;
    if (updated != nullptr) {
        con_set_cmd_line(updated, static_cast<int>(std::strlen(updated)));
        std::free(updated);
        write_context_file();
    }
    cli_load_context_from_handle(saved);
    cli_free_context_handle(saved);
    return updated != nullptr ? 1 : 0;
}

int zl_mon_operation_start(int recover_status) {
    MonitorState& s = st();
    if (!s.monitor_flag) return 1;
    if (s.command == nullptr) return 1;
    const char* parent = std::getenv("CV_PARENT_JOB_ID");
    if (recover_status == 0 && parent != nullptr) {
        std::string data = format("%d %d", kMonJob, m_get_job_unique_id());
        explicit_event(
            s.command, m_address_text(session()->local_address), kMonJob, std::atoi(parent), 8, 8,
            format("Sub job [%d] was submitted...", m_get_job_unique_id()), data.c_str());
    }
    int pid = static_cast<int>(getpid());
    const char* text = recover_status == 0   ? "Zephlane operation started (pid %d)"
                       : recover_status == 1 ? "Zephlane operation continuing (pid %d)"
                       : recover_status == 2 ? "Zephlane operation recovering (pid %d)"
                                             : "Zephlane operation...";
    int rc = send(s.command, 4, 16, format(text, pid));
    if (recover_status == 0) {
        const char* node = zllg_get_remote_node();
        send(s.command, 4, 16,
             format("Peer node is <%s> , Operation is <%s> ", or_null(node),
                    incoming() ? "Incoming" : "Outgoing"));
        if (const char* comment = qual_text(kQualComment))
            send(s.command, 4, 16, format("User comment :<%s>", comment));
    }
    return rc;
}

int zl_mon_operation_end(int short_status, const char* message, int full_status, int outcome) {
    MonitorState& s = st();
    (void)short_status;
    (void)full_status;
    if (!s.monitor_flag) return 1;
    if (s.command == nullptr) return 0;
    if (const char* log = zlr_get_log_name()) zl_mon_send_log_file_name_message(log);
    return send(s.command, outcome == 1 ? 4 : 1, 16,
                format("Zephlane operation end. Zephlane exit message was \"%s\"",
                       message != nullptr ? message : ""));
}

int zl_mon_send_log_file_name_message(const char* name) {
    MonitorState& s = st();
    if (!s.monitor_flag) return 1;
    if (s.command == nullptr) return 0;
    if (name == nullptr) return 1;
    std::string shown = name;
    if (m_get_job_unique_id() != 0 && !qual_present(kQualLogFile)) {
        size_t slash = shown.rfind('/');
        if (slash != std::string::npos) shown = shown.substr(slash + 1);
    } else if (m_get_job_unique_id() == 0 && name[0] != '/') {
        char full[4096] = {};
        if (gf_expand_full_path(name, full, sizeof full)) shown = full;
    }
    return send(s.command, 4, 64, format("Zephlane operation log file name is: [%s].", name),
                shown.c_str());
}

int zl_mon_transfer_end(int copied, int identical, int failed_count) {
    int g = gate(2);
    if (g <= 0) return g == 0 ? 1 : 0;
    return send(st().command, 4, 16,
                format("Transfer end: Files Copied: %d   Files identical: %d   Files Failed: %d",
                       copied, identical, failed_count));
}

int zl_mon_command(int local, const char* command, const char* log_file, int is_command,
                   int failed_flag, int completed) {
    int g = gate(local ? 4 : 3);
    if (g <= 0) return g == 0 ? 1 : 0;
    std::string text = format(is_command ? "%s command: [%s]" : "%s pre-command: [%s]",
                              local ? "Local" : "Remote", command != nullptr ? command : "Unknown");
    if (failed_flag) {
        text += completed ? " failed" : " - submission failed";
    } else {
        text += completed ? " completed succssusfully" : " submitted succssusfully";
    }
    if (log_file != nullptr && *log_file != '\0')
        text += ", log file is [" + std::string(log_file) + "]";
    return send(st().command, failed_flag ? 1 : 4, failed_flag ? 1 : 4, text);
}

int zl_mon_file_start(const char* source, const char* target, const char* size) {
    int g = gate(5);
    if (g <= 0) return g == 0 ? 1 : 0;
    return send(
        st().command, 4, 16,
        format("Zephlane File start: Source File: [%s]   Target Files: [%s]   File Size: %s",
               or_null(source), or_null(target), or_null(size)));
}

int zl_mon_file_end(const char* source) {
    int g = gate(6);
    if (g <= 0) return g == 0 ? 1 : 0;
    return send(st().command, 4, 16,
                format("Zephlane File end: Source File: [%s]", or_null(source)));
}

int zl_mon_packet_sent(int number, int percent, int uncompressed, int compressed, double ratio) {
    int g = gate(7);
    if (g <= 0) return g == 0 ? 1 : 0;
    return send(
        st().command, 4, 16,
        format("Packet %d %s, %d%% completed , Uncompressed size: %d   compressed size: %d "
               ", ratio is 1:%.2f",
               number, incoming() ? "received" : "sent", percent, uncompressed, compressed, ratio));
}

int zl_mon_report_scheduler_job_sub(const char* job) {
    MonitorState& s = st();
    if (!s.monitor_flag || s.command == nullptr) return 0;
    return send(s.command, 4, 16, format("Scheduler job [%s] was submitted.", or_null(job)));
}

int zl_mon_client_msg(const char* text) {
    MonitorState& s = st();
    if (!s.monitor_flag) return 1;
    if (s.command == nullptr) return 0;
    return send(s.command, 4, 16, text != nullptr ? text : "");
}

void load_login_msg_st(const char* unique_id, const char* remote_system, const char* remote_user,
                       const char* remote_address, const char* remote_node, const char* local_user,
                       const char* details) {
    MonitorState& s = st();
    if (!s.daemon_flag) return;
    const char* values[7] = {unique_id,   remote_system, remote_user, remote_address,
                             remote_node, local_user,    details};
    for (int i = 0; i < 7; ++i) s.login[i] = values[i] != nullptr ? values[i] : "NULL Pointer";
}

void load_short_msg_st(const char* unique_id, const char* details) {
    MonitorState& s = st();
    if (!s.daemon_flag) return;
    s.short_texts[0] = unique_id != nullptr ? unique_id : "NULL Pointer";
    s.short_texts[1] = details != nullptr ? details : "NULL Pointer";
}

void load_trans_msg_st(const char* unique_id, const char* file_name, const char* details) {
    MonitorState& s = st();
    if (!s.daemon_flag) return;
    s.file_texts[0] = unique_id != nullptr ? unique_id : "NULL Pointer";
    s.file_texts[1] = file_name != nullptr ? file_name : "NULL Pointer";
    s.file_texts[2] = details != nullptr ? details : "NULL Pointer";
}

int daemon_fs_mon_server(int event, const char* caller) {
    MonitorState& s = st();
    if (!s.daemon_flag || m_get_side() != kSideDaemon) return 1;
    new_dbg_str(ZLMON, "daemon_fs_mon_server(%d) from %s\n", event, or_null(caller));
    if (s.daemon == nullptr && load_and_map_api_mon_dll(kMonDaemon) != 1) {
        new_dbg_str(ZLMON, "daemon_fs_mon_server() - monitor not loaded\n");
        s.daemon_flag = 0;
        return 0;
    }
    static const char* const kNames[] = {
        "CV_ERROR",         "MSG_LOGIN_REQUEST", "MSG_LOGIN_SUCCESSFULLY",
        "MSG_LOGIN_FAILED", "MSG_LOGOUT",        "MSG_FILE_REQESTED",
        "MSG_FILE_IN",      "MSG_FILE_OUT",      "MSG_FILE_INP_REQ",
        "MSG_COMMAND_EXE"};
    bool known = event >= 1 && event <= 9;
    const char* name = kNames[known ? event : 0];
    std::string text;
    if (event == 1 || event == 2) {
        text = format(
            "[%s]   unique_id: %s   Remote sys: %s   Remote User: %s   Remote addr: [%s]   "
            "Remote node: %s   Local user: %s   Details: [%s]",
            name, s.login[0].c_str(), s.login[1].c_str(), s.login[2].c_str(), s.login[3].c_str(),
            s.login[4].c_str(), s.login[5].c_str(), s.login[6].c_str());
    } else if (event >= 5 && event <= 8) {
        text = format("[%s]   unique_id: %s   filename: [%s]   Details: [%s]", name,
                      s.file_texts[0].c_str(), s.file_texts[1].c_str(), s.file_texts[2].c_str());
    } else {
        text = format("[%s]  unique_id: %s   Details: [%s]", name, s.short_texts[0].c_str(),
                      s.short_texts[1].c_str());
    }
    return zl_mon_server_msg(text.c_str(), known ? 0 : 1);
}

int zl_mon_server_msg(const char* text, int failed_flag) {
    MonitorState& s = st();
    if (s.daemon == nullptr) return 0;
    return send(s.daemon, failed_flag ? 1 : 4, failed_flag ? 1 : 4, text != nullptr ? text : "");
}

void zl_mon_end_run() {
    MonitorState& s = st();
    zl_monitor_release_handle(kMonJob);
    s.monitor_flag = 0;
    s.operation_uid = 0;
    s.parent_application = 0;
    s.parent_uid = 0;
}

}  // namespace zl
