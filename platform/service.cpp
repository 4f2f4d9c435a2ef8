// Services as detached daemons with a registry definition and a pid file.
#include "platform/service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/path_open.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/rewrite.h"
#include "platform/runtime_dir.h"

extern char** environ;

namespace vx::platform::service {

namespace {

namespace reg = vx::platform::registry;

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char* kNameVariable = "VX_SERVICE_NAME";
constexpr const char* kDefaultUnitDir = "/etc/systemd/system";

// Names end up in file names and registry keys.
bool valid_name(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0' || c == '\n') return false;
    }
    return true;
}

std::string key_of(std::string_view name) {
    return kServicesKey + std::string(name);
}

std::string pid_file_name(std::string_view name) {
    return "service." + std::string(name) + ".pid";
}

std::string pid_file(std::string_view name) {
    return runtime_object_path(pid_file_name(name), Sharing::kPrivate);
}

Status from_registry(reg::Status status) {
    if (status == reg::Status::kOk) return Status::kOk;
    if (status == reg::Status::kKeyMissing || status == reg::Status::kValueMissing) {
        errno = ENOENT;
        return Status::kMissing;
    }
    return Status::kFailed;
}

Status set_string(std::string_view name, const char* value_name, const std::string& text) {
    return from_registry(reg::set_value(reg::Root::kLocalMachine, key_of(name), value_name,
                                        reg::kTypeString, text.c_str(), text.size() + 1, false));
}

std::string multi_string(const std::vector<std::string>& items) {
    std::string data;
    for (const std::string& item : items) data += item + '\0';
    return data + '\0';
}

std::vector<std::string> split_multi_string(const std::string& data) {
    std::vector<std::string> items;
    for (size_t at = 0; at < data.size() && data[at] != '\0';) {
        size_t end = data.find('\0', at);
        if (end == std::string::npos) end = data.size();
        items.push_back(data.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

std::string value_text(const reg::Value& value) {
    std::string text = value.data;
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// systemd's own escaping of unit names, and its quoting of command lines
// ("%" and "$" would otherwise be expanded).
std::string unit_escape(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) != 0 || c == '_' || c == '.' || c == '-' || c == ':') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string unit_quote(const std::string& word) {
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '%' || c == '$') out += c;
        out += c;
    }
    return out + '"';
}

std::string unit_directory() {
    const char* dir = std::getenv("VX_SYSTEMD_UNIT_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    struct stat facts {};
    // Only where systemd runs.
    if (stat("/run/systemd/system", &facts) != 0) return "";
    return kDefaultUnitDir;
}

bool write_file_atomically(const std::string& path, const std::string& content, mode_t mode) {
    RewriteFacts facts;
    facts.mode = static_cast<int>(mode);
    facts.keep_replaced = false;
    return rewrite_file(path, content.data(), content.size(), facts);
}

std::string unit_file_name(std::string_view name) {
    return "vantorix-" + unit_escape(name) + ".service";
}

// Where an enabled unit is linked for the boot's default target.
std::string wants_link(std::string_view name) {
    return unit_directory() + "/multi-user.target.wants/" + unit_file_name(name);
}

// A running systemd reads new or removed units only when told to; a unit
// directory of the caller's own choice is not the manager's.
void reload_systemd() {
    const char* chosen = std::getenv("VX_SYSTEMD_UNIT_DIR");
    if ((chosen != nullptr && *chosen != '\0') || unit_directory().empty()) return;
    const char* argv[] = {"systemctl", "daemon-reload", nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "systemctl", nullptr, nullptr, const_cast<char**>(argv), environ) ==
        0) {
        waitpid(child, nullptr, 0);
    }
}

bool enable_unit(std::string_view name) {
    std::string link = wants_link(name);
    std::string dir = link.substr(0, link.rfind('/'));
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    unlink(link.c_str());
    return symlink(unit_path(name).c_str(), link.c_str()) == 0;
}

// The registry and runtime directories a service must share with the
// programs that install, start and stop it.
std::string unit_environment() {
    std::string lines;
    for (const char* variable : {"VX_REGISTRY_DIR", "VX_RUNTIME_DIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            lines += "Environment=" + unit_quote(std::string(variable) + "=" + value) + "\n";
        }
    }
    return lines;
}

std::string unit_description(std::string_view name, const Definition& definition) {
    if (!definition.description.empty()) return definition.description;
    return definition.display_name.empty() ? std::string(name) : definition.display_name;
}

bool write_unit(std::string_view name, const Definition& definition) {
    if (geteuid() != 0) return true;
    std::string dir = unit_directory();
    struct stat facts {};
    if (dir.empty() || stat(dir.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) return true;
    std::string command = unit_quote(definition.program);
    for (const std::string& argument : definition.arguments) command += " " + unit_quote(argument);
    // KillMode=process: a stopped service's children (workers, daemons,
    // running jobs) live on, as they do when a service stops elsewhere; the
    // daemon stops what it means to stop.
    std::string text = "[Unit]\nDescription=" + unit_description(name, definition) +
                       "\n\n[Service]\nType=simple\nEnvironment=" +
                       unit_quote(std::string(kNameVariable) + "=" + std::string(name)) + "\n" +
                       unit_environment() + "ExecStart=" + command +
                       "\nKillMode=process\n\n[Install]\nWantedBy=multi-user.target\n";
    if (!write_file_atomically(unit_path(name), text, 0644)) return false;
    if (definition.start_at_boot && !enable_unit(name)) return false;
    reload_systemd();
    return true;
}

// The daemon's pid from the pid file, when the process it names runs.
bool recorded_pid(std::string_view name, pid_t* pid) {
    // Only a pid file of root's or the caller's own is believed.
    int fd =
        open_existing_runtime_object(pid_file_name(name), Sharing::kPrivate, ObjectKind::kFile);
    FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) close(fd);
        return false;
    }
    char text[64] = {};
    bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    std::string id(text);
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    uint64_t start = 0;
    return read && process::parse_unique_id(id, pid, &start) &&
           process::match_unique_id(id) == process::Match::kRunning;
}

// What the detached child tells the starter: the daemon's pid, or the
// errno of a failed step (each record is written whole).
struct Report {
    int kind;  // 0 pid, 1 error
    int value;
};

[[noreturn]] void report_and_exit(int fd, int kind, int value) {
    Report report{kind, value};
    ssize_t ignored = write(fd, &report, sizeof report);
    (void)ignored;
    _exit(127);
}

// Runs in the forked child: only calls that are safe after fork.
[[noreturn]] void become_daemon(int report_fd, char* const* argv, char* const* envp) {
    if (setsid() < 0) report_and_exit(report_fd, 1, errno);
    pid_t daemon = fork();
    if (daemon < 0) report_and_exit(report_fd, 1, errno);
    if (daemon > 0) {
        Report report{0, static_cast<int>(daemon)};
        ssize_t ignored = write(report_fd, &report, sizeof report);
        (void)ignored;
        _exit(0);
    }
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir("/") != 0) report_and_exit(report_fd, 1, errno);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
    // Nothing of the starter's reaches the daemon; the report pipe closes
    // with the exec, which tells the starter that the exec succeeded.
    syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
    execve(argv[0], argv, envp);
    report_and_exit(report_fd, 1, errno);
}

// Reads the child's reports until the pipe closes.
bool collect_reports(int fd, pid_t* daemon) {
    int error = 0;
    Report report{};
    ssize_t got;
    while ((got = read(fd, &report, sizeof report)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof report)) {
            error = EIO;
            break;
        }
        if (report.kind == 0) *daemon = report.value;
        if (report.kind == 1) error = report.value;
    }
    errno = error;
    return error == 0 && *daemon > 0;
}

// Runs the command detached from the caller; the service's name goes into
// its environment when one is given, and no other's ever does.
bool spawn_command_detached(std::vector<std::string> words, const std::string* service_name,
                            pid_t* daemon) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string name_setting =
        service_name != nullptr ? std::string(kNameVariable) + "=" + *service_name : "";
    std::vector<char*> envp;
    for (char** at = environ; *at != nullptr; ++at) {
        if (std::strncmp(*at, kNameVariable, std::strlen(kNameVariable)) != 0) envp.push_back(*at);
    }
    if (service_name != nullptr) envp.push_back(name_setting.data());
    envp.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        become_daemon(report[1], argv.data(), envp.data());
    }
    int code = errno;
    close(report[1]);
    bool ok = child > 0 && collect_reports(report[0], daemon);
    if (child > 0) code = errno;
    close(report[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    errno = code;
    return ok;
}

bool spawn_detached(std::string_view name, const Definition& definition, pid_t* daemon) {
    std::vector<std::string> words{definition.program};
    words.insert(words.end(), definition.arguments.begin(), definition.arguments.end());
    std::string service_name(name);
    return spawn_command_detached(std::move(words), &service_name, daemon);
}

// A unit of the system's own systemd, which then restarts the service.
bool managed_by_systemd(std::string_view name) {
    const char* chosen = std::getenv("VX_SYSTEMD_UNIT_DIR");
    struct stat facts {};
    return (chosen == nullptr || *chosen == '\0') && !unit_directory().empty() &&
           stat(unit_path(name).c_str(), &facts) == 0;
}

// Whether the calling process belongs to the running service: started
// under its name, or its daemon or a process below it.
bool belongs_to(std::string_view name) {
    if (own_service_name() == name) return true;
    pid_t daemon = 0;
    if (!is_running(name, &daemon)) return false;
    for (pid_t at = getpid(); at > 1;) {
        if (at == daemon) return true;
        pid_t parent = 0;
        if (!process::parent_of(at, &parent)) return false;
        at = parent;
    }
    return false;
}

bool record_pid(std::string_view name, pid_t daemon) {
    std::string id;
    if (!process::unique_id_of(daemon, &id)) return false;
    return write_file_atomically(pid_file(name), id + "\n", 0644);
}

// A pollable descriptor of the daemon (not our child), taken while the pid
// file still names it, so no later process with its pid is ever signalled.
int open_daemon(std::string_view name, pid_t pid) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pid_t again = 0;
    if (fd >= 0 && (!is_running(name, &again) || again != pid)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool wait_for_end(int fd, int wait_ms) {
    pollfd item{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&item, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

}  // namespace

std::string exit_event_name(std::string_view name) {
    return "service." + std::string(name) + ".exit";
}

std::string own_service_name() {
    const char* name = std::getenv(kNameVariable);
    return name != nullptr ? name : "";
}

std::string unit_path(std::string_view name) {
    return unit_directory() + "/" + unit_file_name(name);
}

Status install(std::string_view name, const Definition& definition) {
    if (!valid_name(name) || definition.program.empty() || definition.program.front() != '/') {
        errno = EINVAL;
        return Status::kFailed;
    }
    std::string arguments = multi_string(definition.arguments);
    Status status = set_string(name, "ImagePath", definition.program);
    if (status == Status::kOk) {
        status = from_registry(reg::set_value(reg::Root::kLocalMachine, key_of(name), "Arguments",
                                              reg::kTypeMultiString, arguments.data(),
                                              arguments.size(), false));
    }
    if (status == Status::kOk) status = set_string(name, "DisplayName", definition.display_name);
    if (status == Status::kOk && !write_unit(name, definition)) status = Status::kFailed;
    return status;
}

Status remove(std::string_view name) {
    if (!valid_name(name)) {
        errno = EINVAL;
        return Status::kFailed;
    }
    Status status =
        from_registry(reg::delete_value(reg::Root::kLocalMachine, key_of(name), "ImagePath"));
    if (status != Status::kOk) return status;
    reg::delete_value(reg::Root::kLocalMachine, key_of(name), "Arguments");
    reg::delete_value(reg::Root::kLocalMachine, key_of(name), "DisplayName");
    if (geteuid() == 0 && !unit_directory().empty()) {
        unlink(wants_link(name).c_str());
        if (unlink(unit_path(name).c_str()) == 0) reload_systemd();
    }
    return Status::kOk;
}

Status read_definition(std::string_view name, Definition* definition) {
    if (!valid_name(name)) {
        errno = ENOENT;
        return Status::kMissing;
    }
    reg::Value value;
    Status status =
        from_registry(reg::get_value(reg::Root::kLocalMachine, key_of(name), "ImagePath", &value));
    if (status != Status::kOk) return status;
    definition->program = value_text(value);
    definition->arguments.clear();
    definition->display_name.clear();
    if (reg::get_value(reg::Root::kLocalMachine, key_of(name), "Arguments", &value) ==
        reg::Status::kOk) {
        definition->arguments = split_multi_string(value.data);
    }
    if (reg::get_value(reg::Root::kLocalMachine, key_of(name), "DisplayName", &value) ==
        reg::Status::kOk) {
        definition->display_name = value_text(value);
    }
    return Status::kOk;
}

bool is_running(std::string_view name, pid_t* pid) {
    pid_t found = 0;
    if (!valid_name(name) || !recorded_pid(name, &found)) return false;
    if (pid != nullptr) *pid = found;
    return true;
}

bool record_own_pid(std::string_view name) {
    if (!valid_name(name)) {
        errno = EINVAL;
        return false;
    }
    pid_t recorded = 0;
    if (is_running(name, &recorded)) {
        if (recorded == getpid()) return true;
        errno = EALREADY;
        return false;
    }
    return ensure_runtime_object_directory(Sharing::kPrivate, nullptr) &&
           record_pid(name, getpid());
}

Status start(std::string_view name) {
    Definition definition;
    Status status = read_definition(name, &definition);
    if (status != Status::kOk) return status;
    if (is_running(name, nullptr)) {
        errno = EALREADY;
        return Status::kFailed;
    }
    // Root starts no daemon another account could have placed or replaced.
    if (!may_take_code_from(definition.program)) return Status::kFailed;
    pid_t daemon = 0;
    if (!ensure_runtime_object_directory(Sharing::kPrivate, nullptr) ||
        !spawn_detached(name, definition, &daemon)) {
        return Status::kFailed;
    }
    // A daemon that ended at once leaves no pid file: it does not run.
    if (!record_pid(name, daemon) && errno != ESRCH) return Status::kFailed;
    return Status::kOk;
}

Status request_restart(std::string_view name, const std::string& helper) {
    Definition definition;
    Status status = read_definition(name, &definition);
    if (status != Status::kOk) return status;
    std::vector<std::string> words;
    if (managed_by_systemd(name)) {
        struct stat facts {};
        const char* systemctl =
            stat("/usr/bin/systemctl", &facts) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
        words = {systemctl, "--no-block", "restart", unit_file_name(name)};
    } else {
        words = {helper, "restart", std::string(name)};
    }
    // Root runs no helper another account could have placed or replaced.
    if (words[0].empty() || words[0][0] != '/') {
        errno = ENOENT;
        return Status::kFailed;
    }
    if (!may_take_code_from(words[0])) return Status::kFailed;
    pid_t helper_pid = 0;
    return spawn_command_detached(std::move(words), nullptr, &helper_pid) ? Status::kOk
                                                                          : Status::kFailed;
}

bool is_own_service(std::string_view name) {
    return valid_name(name) && belongs_to(name);
}

Status stop(std::string_view name, int wait_ms) {
    Definition definition;
    Status status = read_definition(name, &definition);
    if (status != Status::kOk) return status;
    pid_t pid = 0;
    if (!is_running(name, &pid)) {
        unlink(pid_file(name).c_str());
        return Status::kOk;
    }
    int fd = open_daemon(name, pid);
    if (fd >= 0) {
        event::signal_event(exit_event_name(name));
        bool ended = wait_for_end(fd, wait_ms);
        if (!ended && syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) == 0) {
            ended = wait_for_end(fd, wait_ms);
        }
        close(fd);
        if (!ended) {
            errno = ETIMEDOUT;
            return Status::kFailed;
        }
    }
    unlink(pid_file(name).c_str());
    return Status::kOk;
}

}  // namespace vx::platform::service
