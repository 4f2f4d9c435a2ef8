// The transfer daemon (image 3) and the daemon child: the daemon listens
// and starts one zlaned process per connection; that process (phase 1)
// logs the master's user in under the daemon's account and runs phase 2
// (image 4) as that user, which finishes the login and serves the master.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baselib.h"
#include "baselib/strangers.h"
#include "core/cli_acc.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "core/secrets.h"
#include "core/settings.h"
#include "core/std_acc.h"
#include "core/util.h"
#include "frame/module_frame.h"
#include "images/images.h"
#include "images/zl_monitor.h"
#include "local/report.h"
#include "platform/runtime_dir.h"
#include "session/login.h"
#include "session/rlogin.h"
#include "session/zl_sec.h"
#include "session/zl_ssl.h"
#include "transfer/slave.h"
#include "transfer/snd_data.h"
#include "wire/buffers.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferengine.h"

extern char** environ;

namespace {

using namespace zl;

// Parameters between the daemon, the child's phases and the host.
enum DaemonParam {
    kPInetd = 0,
    kPMask = 1,
    kPPort = 2,
    kPService = 3,
    kPSocket = 4,
    kPRemoteTrace = 6,
    kPDomain = 10,
    kPStrict = 12,
    kPSslActive = 13,
    kPSslDigest = 14,
    kPCipher = 16,
    kPCaDir = 17,
    kPCaFile = 18,
    kPCertificate = 19,
    kPKey = 20,
    kPKeyPhrase = 21,
    kPSsl = 22,
    kPStartStatus = 23,
    kPStartText = 24,
    kPSessionFlags = 26,
    kPLineCipher = 27,
    kPLineKey = 28,
    kPLineRequired = 29,
    kPScrambleCipher = 30,
    kPScramblePhrase = 31,
    kPRecursion = 32,
    kPMacKey = 33,
    kPChallenge1 = 34,
    kPChallenge2 = 35,
    kPMacInUse = 36,
    kPJointSecret = 37,
    kPClass = 38,
    kPDefaultDirectory = 39,
    kPRuleFilespec = 40,
    kPUserMode = 41,
    kPInterval = 42,
    kPBacklog = 43,
    kPInterface = 44,
    kPSecured = 46,
    kPConnectFrame = 47,
    kPMaxConnections = 48,
    kPMaxPerPeer = 49,
    kPLogonTimeout = 50,
    kPLogonFd = 51,
    kPUser = 10010
};

constexpr int kDefaultPort = 5745;
// The descriptor a connection's process reports its logon on.
constexpr int kChildLogonFd = 5;

// What a peer may hold of the daemon before it has logged on.
struct DaemonLimits {
    int max_connections = 256;  // processes, logged on or not
    int max_per_peer = 32;      // processes of one peer not yet logged on
    int logon_timeout = 30;     // seconds a process waits for its logon
};

struct DaemonState {
    int strict = 1;
    int ssl = 0;  // 0 no TLS, 1 TLS offered, 2 TLS required
    std::string cipher, ca_directory, ca_file, certificate, key, key_phrase;
    int socket = -1;
    int user_mode = 0;
    int secured = 0;
    int remote_trace_allowed = 0;
    std::string user;
    DaemonLimits limits;
    int logon_fd = -1;  // a connection's process: where its logon is reported
    ~DaemonState() { wipe_string(key_phrase); }
};

ZL_MODULE_FRAME(zld, DaemonState)

DaemonState& st() {
    static thread_local DaemonState fallback;
    DaemonState* s = zld_local_vars();
    return s != nullptr ? *s : fallback;
}

std::string text_param(GAhandle handle, int id) {
    const char* text = nullptr;
    if (!api_get_str_param(handle, id, &text) || text == nullptr) return {};
    return text;
}

int int_param(GAhandle handle, int id, int fallback) {
    int32_t value = 0;
    return api_get_int_param(handle, id, &value) ? value : fallback;
}

bool bytes_param(GAhandle handle, int id, std::string* out) {
    const void* value = nullptr;
    int size = 0;
    if (!api_get_param(handle, id, API_PARAM_VOID, &value, &size) || value == nullptr || size <= 0)
        return false;
    out->assign(static_cast<const char*>(value), static_cast<size_t>(size));
    return true;
}

// A missing required parameter: the message on the stack, printed, and the
// process ends.
// The start report to the host that ran the daemon image.
void report_start(GAhandle handle, int status) {
    api_set_int_param(handle, kPStartStatus, status);
    if (status != 1) api_set_str_param(handle, kPStartText, err_get_error_msg());
    if (!api_shr_go(handle)) {
        err_add_error(kZlIntErr);
        err_print_error_msg();
        _exit(255);
    }
    api_close_pipes(handle);
    if (status != 1) _exit(255);
}

// A caller that left out a parameter: the host hears of it when it waits
// for the start report.
[[noreturn]] void protocol_failure(GAhandle handle, bool report) {
    err_add_error(kZlDaemonProt);
    if (report) report_start(handle, 0);
    err_print_error_msg();
    std::fflush(nullptr);
    _exit(255);
}

void read_ssl_params(GAhandle handle) {
    DaemonState& s = st();
    s.ssl = int_param(handle, kPSsl, 0);
    if (!s.ssl) return;
    s.cipher = text_param(handle, kPCipher);
    s.ca_directory = text_param(handle, kPCaDir);
    s.ca_file = text_param(handle, kPCaFile);
    s.certificate = text_param(handle, kPCertificate);
    s.key = text_param(handle, kPKey);
    s.key_phrase = text_param(handle, kPKeyPhrase);
}

void pass_ssl_settings() {
    DaemonState& s = st();
    zl_ssl_set_policy(s.ssl);
    if (!s.ssl) return;
    auto given = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
    if (!s.cipher.empty()) zl_ssl_set_cipher(s.cipher.c_str());
    // A file the host was not given is this side's default in the binaries
    // directory (the key with its pass phrase setting): without them the
    // daemon offered TLS with no certificate at all.
    zl_ssl_set_ca_dir(given(s.ca_directory));
    zl_ssl_set_ca_file(given(s.ca_file));
    zl_ssl_set_certificate(given(s.certificate));
    zl_ssl_set_key(given(s.key));
    if (!s.key_phrase.empty()) zl_ssl_set_key_phrase(s.key_phrase.c_str());
}

std::string binaries_directory_or_empty() {
    return binaries_directory();
}

std::string kill_file_name(int port) {
    std::string dir = vx::platform::runtime_directory();
    char name[64];
    std::snprintf(name, sizeof name, "zlaned_%d.kill", static_cast<int16_t>(port));
    return dir + "/" + name;
}

// The child's program: "zlaned" in the binaries directory, else along the
// search path.
std::string child_program() {
    std::string dir = binaries_directory_or_empty();
    if (dir.empty()) return "zlaned";
    if (dir.back() != '/') dir += '/';
    return dir + "zlaned";
}

// The salt of a user-mode daemon's children, derived from its process id.
int user_mode_salt(pid_t pid) {
    return static_cast<int>((static_cast<uint32_t>(pid) * 2654435761u + 40503u) & 0x7FFFFFFF);
}

bool duplicate_socket_mode() {
    unsigned int value = 0;
    return engine_dword("DuplicateSocket", &value) && value != 0;
}

// Hands a socket over through the hand-over file for the stopped child.
void hand_over_socket(int socket, pid_t child) {
    cv_net_handle* handle = nullptr;
    int copy = dup(socket);
    if (copy < 0 || !cv_net_allocate_handle(0, &handle) || !cv_net_override_socket(handle, copy)) {
        if (copy >= 0) close(copy);
        new_dbg_str(ZLANED, "zlanedshr - cannot make a handle for the hand-over\n");
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "socket_%08X_%08X.dat", static_cast<unsigned>(child), 0u);
    std::string path = vx::platform::runtime_directory() + "/" + name;
    if (!cv_net_save_socket_for_process(handle, child, path.c_str()))
        new_dbg_str(ZLANED, "zlanedshr - hand-over file %s failed\n", path.c_str());
    cv_net_free_handle(handle);
}

}  // namespace

namespace {

// Starts the process of the accepted connection (s.socket); logon_pipe, when
// there is one, is the end it reports its logon on. The child's id, or -1.
pid_t spawn_connection_process(int user_mode, int logon_pipe) {
    DaemonState& s = st();
    bool duplicate = duplicate_socket_mode();
    std::string program = child_program();
    std::vector<std::string> args = {program, "-inetd",
                                     "-socket=" + std::to_string(duplicate ? 0 : 3),
                                     "-nt_ppid=" + std::to_string(getpid())};
    args.push_back(s.strict ? "-strict" : "-nostrict");
    int phrase_pipe[2] = {-1, -1};
    if (s.ssl) {
        args.push_back(s.cipher.empty() ? std::string("-ssl") : "-encrypt=" + s.cipher);
        if (!s.ca_directory.empty()) args.push_back("-ca_dir=" + s.ca_directory);
        if (!s.ca_file.empty()) args.push_back("-ca_file=" + s.ca_file);
        if (!s.certificate.empty()) args.push_back("-certificate=" + s.certificate);
        if (!s.key.empty()) args.push_back("-key=" + s.key);
        // The key phrase goes through a pipe only the child holds.
        if (!s.key_phrase.empty() && pipe2(phrase_pipe, O_CLOEXEC) == 0) {
            args.push_back("-key_phrase_fd=4");
        }
    } else {
        args.push_back("-nossl");
    }
    if (s.ssl == 2) args.push_back("-require_ssl");
    args.push_back("-logon_timeout=" + std::to_string(s.limits.logon_timeout));
    if (logon_pipe >= 0) args.push_back("-logon_fd=" + std::to_string(kChildLogonFd));
    if (user_mode) {
        args.push_back("-mode=user");
        args.push_back("-salt=" + std::to_string(user_mode_salt(getpid())));
    }
    if (s.secured) args.push_back("-secured");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!duplicate) posix_spawn_file_actions_adddup2(&actions, s.socket, 3);
    if (phrase_pipe[0] >= 0) posix_spawn_file_actions_adddup2(&actions, phrase_pipe[0], 4);
    if (logon_pipe >= 0) posix_spawn_file_actions_adddup2(&actions, logon_pipe, kChildLogonFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    int rc =
        program.find('/') != std::string::npos
            ? posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ)
            : posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (phrase_pipe[0] >= 0) close(phrase_pipe[0]);
    if (rc != 0) {
        new_dbg_str(ZLANED, "zlanedshr_nt_create_subprocess() - spawn failed (%d)\n", rc);
        if (phrase_pipe[1] >= 0) close(phrase_pipe[1]);
        return -1;
    }
    if (phrase_pipe[1] >= 0) {
        ssize_t ignored = write(phrase_pipe[1], s.key_phrase.data(), s.key_phrase.size());
        (void)ignored;
        close(phrase_pipe[1]);
    }
    if (duplicate) {
        // The child waits for its socket file before it reads it.
        hand_over_socket(s.socket, child);
    }
    new_dbg_str(ZLANED, "zlanedshr - started child %d\n", static_cast<int>(child));
    return child;
}

}  // namespace

int zlanedshr_nt_create_subprocess(int user_mode) {
    return spawn_connection_process(user_mode, -1) > 0 ? 1 : 0;
}

uint16_t zlaned_get_port_number(int port, const char* service) {
    int result = kDefaultPort;
    if (port != -1) {
        result = port;
    } else if (const char* env = std::getenv("ZLANED_PORT"); env != nullptr && *env != '\0') {
        result = std::atoi(env);
    } else {
        std::string name;
        if (service != nullptr && *service != '\0') {
            name = service;
        } else if (const char* env_service = std::getenv("ZLANED_SERVICE");
                   env_service != nullptr && *env_service != '\0') {
            name = env_service;
        } else if (const char* mode = std::getenv("ZLANE_MODE");
                   mode != nullptr && std::strcmp(mode, "user") == 0) {
            const char* user = env_get_current_username();
            name = std::string("zlane$") + (user != nullptr ? user : "");
        } else {
            name = "zlane$server";
        }
        struct servent entry {};
        struct servent* found = nullptr;
        char buffer[1024];
        if (getservbyname_r(name.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 ||
            found == nullptr) {
            new_dbg_str(ZLANED, "ZLANED-W-NOSERV , service %s is unknown.\n", name.c_str());
            new_dbg_str(ZLANED, "ZLANED-I-DEFPORT , using Zephlane default port %d\n",
                        kDefaultPort);
        } else {
            result = ntohs(static_cast<uint16_t>(found->s_port));
            if (result == 65535) result = kDefaultPort;
        }
    }
    new_dbg_str(ZLANED, "zlaned port is %d\n", result);
    return static_cast<uint16_t>(result);
}

void zld_import_key_list() {
    std::string list = engine_setting("DaemonKeyList", "");
    if (list.empty()) {
        new_dbg_str(ZLANED, "zld_import_key_list() - nothing to import\n");
        return;
    }
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle) ||
        !conf_set_table(handle, zls_key_list_table(), zls_key_list_count()) ||
        !conf_read_file_to_handle(handle, list.c_str())) {
        new_dbg_str(ZLANED, "zld_import_key_list() - cannot read %s\n", list.c_str());
        if (handle != nullptr) conf_free_handle(&handle);
        err_clear_error_stack();
        return;
    }
    char* name = nullptr;
    char* material = nullptr;
    char* phrase = nullptr;
    if (conf_get_string_field_by_const(handle, 1, &name) &&
        conf_get_string_field_by_const(handle, 2, &material) &&
        conf_get_string_field_by_const(handle, 3, &phrase) && name != nullptr) {
        auto store = [&](const char* suffix, const char* value) {
            if (value == nullptr) return;
            std::string value_name = std::string(name) + suffix;
            if (new_reg_set_key_value(kEngineKey, value_name.c_str(), REG_SZ, value,
                                      static_cast<uint32_t>(std::strlen(value) + 1),
                                      REG_ROOT_LOCAL_MACHINE, 0))
                new_dbg_str(ZLANED, "zld_import_key_list() - %s imported\n", value_name.c_str());
        };
        store("_material", material);
        store("_phrase", phrase);
    }
    conf_free_handle(&handle);
    err_clear_error_stack();
}

namespace {

// Clears the per-thread state that a child's phase starts from.
void reset_child_state() {
    bu_forget_all();
    zls_reset();
    zlr_reset();
    zllg_clean();
    acc_reset();
    cli_init();
    cli_acc_set_command_table(1);
    std_acc_init(STD_OS_UNIX);
    m_reset_defaults();
    DaemonState& s = st();
    m_set_user_mode(s.user_mode);
    m_set_remote_trace_allowed(s.remote_trace_allowed);
    m_set_user(s.user.empty() ? nullptr : s.user.c_str());
    uint32_t flags = 0x200;
    if (s.strict) flags |= 4;
    m_set_session_flags(flags);
    zl_msg_init_layer();
    m_set_partner_major(0);
    m_set_partner_minor(1);
    m_set_text(kLocalApplication, "ZEPHLANE");
    m_set_side(kSideDaemon);
}

void begin_child_run(GAhandle handle, int image) {
    init_error_handler(handle);
    err_set_results_handle(-1);
    err_set_exit_routine(kTerminator);
    err_set_image(image);
    check_error(kEventControl, 1, kEventExit);
}

[[noreturn]] void dumb_slave() {
    m_set_mode(kModeSlave);
    r_slave();
}

void set_bytes(GAhandle handle, int id, const void* data, int length) {
    if (data != nullptr && length > 0 && !api_set_void_param(handle, id, data, length)) {
        err_add_error(kZlIntErr);
        check_error(kEventControl, 0, 0);
    }
}

void set_text(GAhandle handle, int id, const char* text) {
    if (text != nullptr && !api_set_str_param(handle, id, text)) {
        err_add_error(kZlIntErr);
        check_error(kEventControl, 0, 0);
    }
}

void set_int(GAhandle handle, int id, int value) {
    if (!api_set_int_param(handle, id, value)) {
        err_add_error(kZlIntErr);
        check_error(kEventControl, 0, 0);
    }
}

std::string home_of(const char* user) {
    if (user == nullptr) return "/";
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return "/";
    return found->pw_dir != nullptr ? found->pw_dir : "/";
}

// Runs phase 2 as the logged-in user and waits for it; ends the process.
[[noreturn]] void call_nizlane_2() {
    DaemonState& s = st();
    GAhandle handle = -1;
    std::string peer = m_text(kPeerNode) != nullptr ? m_text(kPeerNode) : "";
    std::string partner = m_text(kPartnerCurrentUser) != nullptr ? m_text(kPartnerCurrentUser) : "";
    std::string process = "[zlaned_" + peer + "_" + partner + "]";
    if (!api_allocate_handle(&handle, API_KIND_SHR) ||
        !api_set_shr_image_name(handle, zl_library_path().c_str()) ||
        !api_set_process_name(handle, process.c_str())) {
        err_add_error(kZlInitErr);
        pr_sec_error_ans(17);
        dumb_slave();
    }
    api_set_shr_function(handle, 4);
    // A daemon run for one user serves as that user only: its logins check
    // no password.
    const char* user = s.user_mode ? env_get_current_username() : m_text(kEffectiveUser);
    std::string directory =
        m_text(kDefaultDirectory) != nullptr ? m_text(kDefaultDirectory) : home_of(user);
    // An account without a home (a service account, "/nonexistent") works
    // from the root directory.
    if (gf_is_dir(directory.c_str()) != 1) directory = "/";
    api_set_context(handle, user, directory.c_str());
    api_set_str_param(handle, API_PAR_STARTER_KEY, "Zephlane\\CurrentVersion");
    if (m_text(kRemoteTraceMask) != nullptr) {
        set_int(handle, API_PAR_LOG_VERSIONS, 1);
        std::string log = process.substr(1, process.size() - 2) + ".log";
        api_set_log_filename(handle, log.c_str(), 1);
    }
    set_int(handle, API_PAR_KILL_ON_FREE, 0);
    set_int(handle, API_PAR_INHERIT_FD, s.socket);
    set_int(handle, kPSocket, s.socket);
    set_int(handle, kPUserMode, s.user_mode);
    if (s.secured) set_int(handle, kPSecured, 1);
    set_int(handle, kPSsl, s.ssl);
    if (s.ssl) {
        if (!s.cipher.empty()) set_text(handle, kPCipher, s.cipher.c_str());
        if (!s.ca_directory.empty()) set_text(handle, kPCaDir, s.ca_directory.c_str());
        if (!s.ca_file.empty()) set_text(handle, kPCaFile, s.ca_file.c_str());
    }
    if (zl_ssl_in_use()) {
        set_int(handle, kPSslActive, 1);
        set_bytes(handle, kPSslDigest, zl_ssl_get_session_digest(),
                  zl_ssl_get_session_digest_length());
    }
    set_int(handle, kPSessionFlags, static_cast<int>(m_get_session_flags()));
    set_text(handle, kPLineCipher, zls_get_login_line_cipher());
    if (zls_get_login_line_encryption_required()) set_int(handle, kPLineRequired, 1);
    set_text(handle, kPScrambleCipher, m_text(kScrambleCipher));
    if (!m_get_recursion_allowed()) set_int(handle, kPRecursion, 0);
    set_int(handle, kPMacInUse, zls_get_mac_in_use());
    set_text(handle, kPClass, m_text(kClass));
    set_text(handle, kPDefaultDirectory, m_text(kDefaultDirectory));
    set_text(handle, kPRuleFilespec, m_text(kRuleFilespec));
    set_text(handle, kPDomain, m_text(kDomain));
    // The handle as traced holds no secret: the keys, challenges, phrase,
    // password and connect request (which carries the password) follow.
    ga_dump(handle);
    set_bytes(handle, kPLineKey, zls_get_login_line_key(), zls_get_login_line_key() ? 16 : 0);
    set_text(handle, kPScramblePhrase, m_text(kScramblePhrase));
    set_bytes(handle, kPMacKey, zls_get_mac_key(), zls_get_mac_key() ? 16 : 0);
    set_bytes(handle, kPChallenge1, zls_get_c1(), 16);
    set_bytes(handle, kPChallenge2, zls_get_c2(), 16);
    set_bytes(handle, kPJointSecret, zls_get_joint_secret(), 16);
    // The connect request, so that phase 2 can repeat the login step.
    set_bytes(handle, kPConnectFrame, zl_msg_connect_copy(), zl_msg_connect_copy_len());
    // The runner logs the user on again for the child: with the password
    // the login checked (never passed on to the child or a log).
    const char* password = m_get_received_password();
    if (!s.user_mode && password != nullptr && *password != '\0') {
        api_set_str_param(handle, API_PAR_CLEAR_PASSWORD, password);
        if (m_text(kDomain) != nullptr && *m_text(kDomain) != '\0')
            api_set_str_param(handle, API_PAR_DOMAIN, m_text(kDomain));
    }
    if (!api_wait_shr(handle)) {
        new_dbg_str(ZLANED, "call_nizlane_2() - phase 2 ended: %s\n", err_get_error_msg());
    }
    int32_t pid = 0;
    if (!api_get_int_param(handle, API_PAR_PID, &pid)) err_add_error(kZlIntErr);
    api_free_handle(handle);
    std::fflush(nullptr);
    _exit(1);
}

// A connection that has not logged on within the time-out ends: the
// process dies of the alarm, and the daemon reaps it.
void arm_logon_timer(int seconds) {
    if (seconds <= 0) return;
    signal(SIGALRM, SIG_DFL);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
    alarm(static_cast<unsigned>(seconds));
}

// The logon succeeded: no more time-out, and the daemon counts the
// connection as logged on.
void report_logon() {
    alarm(0);
    DaemonState& s = st();
    if (s.logon_fd < 0) return;
    char logged_on = 'L';
    ssize_t ignored = write(s.logon_fd, &logged_on, 1);
    (void)ignored;
    close(s.logon_fd);
    s.logon_fd = -1;
}

// A step of the logon (a connect request received, the switch to SSL
// answered, the client's first bytes of SSL, SSL set up): the daemon
// then lets the connection keep its place while it goes on.
void report_progress() {
    DaemonState& s = st();
    if (s.logon_fd < 0) return;
    char step = 'P';
    ssize_t ignored = write(s.logon_fd, &step, 1);
    (void)ignored;
}

[[noreturn]] void nizlane_1(GAhandle handle) {
    begin_child_run(handle, 3);
    try {
        reset_child_state();
        pass_ssl_settings();
        net_adopt_socket(st().socket, nullptr);
        arm_logon_timer(st().limits.logon_timeout);
        rlogin_set_progress_hook(report_progress);
        if (!pr_rlogin_1()) dumb_slave();
        report_logon();
        call_nizlane_2();
    } catch (const RunEnded&) {
    }
    std::fflush(nullptr);
    _exit(1);
}

void listener_trace() {
    std::string mask = engine_setting("ListenerTrace", "");
    std::string dir = binaries_directory_or_empty();
    if (mask.empty() || dir.empty()) return;
    std::string path = dir + "/listener_trace.log";
    FILE* file = gf_noninheritfopen(path.c_str(), "w");
    if (file == nullptr) return;
    dbg_set_debug_output(file);
    dbg_set_debug_mask_string(mask.c_str());
}

using Clock = std::chrono::steady_clock;

// A connection not yet logged on that is this old is idle: when its peer
// holds its share, it makes way for the peer's next connection. A logon,
// even one the daemon slows after failures, takes less.
constexpr auto kIdleBeforeDisplaced = std::chrono::seconds(3);

// Whom a connection counts for: another host by its address; a program of
// this host by the local account that owns its socket, since every local
// account shares the loopback addresses (root's, the system's own, and
// those whose owner is unknown, by address).
using PeerKey = uint64_t;

// The owner of the client's socket of a loopback connection, asked of the
// kernel's socket diagnostics by both ends.
bool loopback_owner(const sockaddr_in& peer, const sockaddr_in& local, uid_t* owner) {
    int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    query.request.id.idiag_sport = peer.sin_port;
    query.request.id.idiag_dport = local.sin_port;
    query.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (sendto(diag, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) == static_cast<ssize_t>(sizeof query)) {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t got = recv(diag, buffer, sizeof buffer, 0);
        auto* header = reinterpret_cast<nlmsghdr*>(buffer);
        if (got > 0 && NLMSG_OK(header, static_cast<unsigned>(got)) &&
            header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            *owner = static_cast<inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
            found = true;
        }
    }
    close(diag);
    return found;
}

PeerKey key_of(int accepted, const sockaddr_in& peer) {
    PeerKey by_address = peer.sin_addr.s_addr;
    if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) return by_address;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    uid_t owner = 0;
    if (getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        !loopback_owner(peer, local, &owner) || owner == 0) {
        return by_address;
    }
    return (PeerKey{1} << 32) | owner;
}

// A program of this host: it keeps the local reserve.
bool is_local(PeerKey key) {
    return (key >> 32) != 0 || (ntohl(static_cast<uint32_t>(key)) >> 24) == 127;
}

std::string key_text(PeerKey key) {
    if ((key >> 32) != 0) return "local account " + std::to_string(key & 0xffffffffu);
    char text[INET_ADDRSTRLEN] = {};
    uint32_t address = static_cast<uint32_t>(key);
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The daemon's processes, one per connection, each with the pipe whose
// bytes say the peer came a step further in its logon ('P') or logged on
// ('L'); its end, that the process is gone.
class ConnectionProcesses {
  public:
    struct Process {
        pid_t pid;
        PeerKey peer;
        int logon_pipe;
        bool logged_on;
        Clock::time_point started;
        int steps = 0;  // of its logon, the first few counted
        Clock::time_point progress{};
        // The daemon's copy of its socket until it logs on: whether the
        // peer sent what the process has yet to read.
        int socket = -1;

        // Since when it came no step further.
        Clock::time_point idle_since() const { return steps > 0 ? progress : started; }
    };

    size_t count() const { return processes_.size(); }

    int waiting_from(PeerKey peer) const {
        int waiting = 0;
        for (const Process& process : processes_)
            if (process.peer == peer && !process.logged_on) ++waiting;
        return waiting;
    }

    // Those of other hosts not yet logged on.
    int remote_waiting() const {
        return static_cast<int>(std::count_if(
            processes_.begin(), processes_.end(),
            [](const Process& process) { return !process.logged_on && !is_local(process.peer); }));
    }

    // Ends the peer's oldest connection not yet logged on, if it came no
    // step further in its logon since before `before`: its place goes to a
    // newcomer.
    bool displace_oldest(PeerKey peer, Clock::time_point before) {
        for (auto it = processes_.begin(); it != processes_.end(); ++it) {
            // In the order they started.
            if (it->peer != peer || it->logged_on || it->idle_since() >= before) continue;
            if (sent_unread(&*it, Clock::now())) continue;
            end_process(it);
            return true;
        }
        return false;
    }

    // Ends the connection not yet logged on that the shared rule picks to
    // make way for a newcomer of the peer; whose it was, if any.
    std::optional<PeerKey> displace_for(PeerKey peer, const vx::net::Crowding& crowding,
                                        Clock::time_point now) {
        std::optional<size_t> chosen;
        std::vector<size_t> where;
        for (;;) {
            std::vector<vx::net::Stranger> strangers;
            where.clear();
            for (size_t i = 0; i < processes_.size(); ++i) {
                const Process& process = processes_[i];
                if (process.logged_on) continue;
                vx::net::Stranger stranger{process.peer, 0, is_local(process.peer),
                                           process.started};
                stranger.progressed = process.steps > 0;
                stranger.progress = process.progress;
                strangers.push_back(stranger);
                where.push_back(i);
            }
            chosen = vx::net::stranger_to_make_way(strangers, {peer, 0, is_local(peer), now},
                                                   crowding, now);
            if (!chosen) return std::nullopt;
            // Chosen again once the one that sent something counts a step.
            if (!sent_unread(&processes_[where[*chosen]], now)) break;
        }
        auto going = processes_.begin() + static_cast<std::ptrdiff_t>(where[*chosen]);
        PeerKey owner = going->peer;
        end_process(going);
        return owner;
    }

    // Ends the connection of the peer, not yet logged on, that the shared
    // rule picks to make way for the peer's newcomer at work on its logon.
    bool displace_own_for(PeerKey peer, Clock::time_point now) {
        vx::net::Crowding own;
        own.peer_full = true;
        vx::net::Stranger newcomer{peer, 0, is_local(peer), now};
        newcomer.progressed = true;
        newcomer.progress = now;
        std::optional<size_t> chosen;
        std::vector<size_t> where;
        for (;;) {
            std::vector<vx::net::Stranger> strangers;
            where.clear();
            for (size_t i = 0; i < processes_.size(); ++i) {
                const Process& process = processes_[i];
                if (process.logged_on || process.peer != peer) continue;
                vx::net::Stranger stranger{process.peer, 0, is_local(process.peer),
                                           process.started};
                stranger.progressed = process.steps > 0;
                stranger.progress = process.progress;
                strangers.push_back(stranger);
                where.push_back(i);
            }
            chosen = vx::net::stranger_to_make_way(strangers, newcomer, own, now);
            if (!chosen) return false;
            if (!sent_unread(&processes_[where[*chosen]], now)) break;
        }
        end_process(processes_.begin() + static_cast<std::ptrdiff_t>(where[*chosen]));
        return true;
    }

    // Whether the peer may make room for itself now: once a second at
    // most, so that a peer that keeps connecting makes the daemon start
    // no more than a process a second for it.
    bool may_displace_own(PeerKey peer, Clock::time_point now) const {
        for (const auto& [who, when] : own_displacements_)
            if (who == peer && now - when < std::chrono::seconds(1)) return false;
        return true;
    }

    void note_own_displacement(PeerKey peer, Clock::time_point now) {
        // Only peers that made room for themselves within the second are kept.
        std::erase_if(own_displacements_, [&](const auto& entry) {
            return entry.first == peer || now - entry.second >= std::chrono::seconds(1);
        });
        own_displacements_.emplace_back(peer, now);
    }

    void add(const Process& process) { processes_.push_back(process); }

    // Whether the peer of a process that came no step yet sent what the
    // process has yet to read (a loaded host starts it slowly): that is
    // its first step.
    static bool sent_unread(Process* process, Clock::time_point now) {
        char byte = 0;
        if (process->steps > 0 || process->socket < 0 ||
            recv(process->socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) {
            return false;
        }
        process->steps = 1;
        process->progress = now;
        return true;
    }

    // Forgets the processes that ended.
    void reap() {
        pid_t ended = 0;
        while ((ended = waitpid(-1, nullptr, WNOHANG)) > 0) {
            for (auto it = processes_.begin(); it != processes_.end(); ++it) {
                if (it->pid != ended) continue;
                close_pipe(&*it);
                close_socket(&*it);
                processes_.erase(it);
                break;
            }
        }
    }

    // The pipes to watch, after the entries already in `watch`.
    void add_pipes(std::vector<pollfd>* watch) const {
        for (const Process& process : processes_)
            if (process.logon_pipe >= 0) watch->push_back({process.logon_pipe, POLLIN, 0});
    }

    // Reads what the watched pipes say.
    void note(const std::vector<pollfd>& watch) {
        for (const pollfd& entry : watch) {
            if (entry.revents == 0) continue;
            for (Process& process : processes_) {
                if (process.logon_pipe != entry.fd) continue;
                char bytes[16];
                ssize_t got = read(process.logon_pipe, bytes, sizeof bytes);
                for (ssize_t i = 0; i < got; ++i) {
                    if (bytes[i] == 'L') {
                        process.logged_on = true;
                        close_socket(&process);
                    }
                    if (bytes[i] == 'P' && process.steps < vx::net::kProgressSteps) {
                        ++process.steps;
                        process.progress = Clock::now();
                    }
                }
                if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                    close_pipe(&process);
                break;
            }
        }
    }

  private:
    // The process is killed and reaped here, so that it holds no place,
    // nor a process slot, from now.
    void end_process(std::vector<Process>::iterator it) {
        kill(it->pid, SIGKILL);
        while (waitpid(it->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        close_pipe(&*it);
        close_socket(&*it);
        processes_.erase(it);
    }

    static void close_pipe(Process* process) {
        if (process->logon_pipe >= 0) close(process->logon_pipe);
        process->logon_pipe = -1;
    }

    static void close_socket(Process* process) {
        if (process->socket >= 0) close(process->socket);
        process->socket = -1;
    }

    std::vector<Process> processes_;
    std::vector<std::pair<PeerKey, Clock::time_point>> own_displacements_;
};

// A condition that repeats (a refused peer, a failing accept) is told once
// when it starts and once when it is over, not at each occurrence.
class Episode {
  public:
    explicit Episode(const char* what) : what_(what) {}
    void happened(const std::string& detail) {
        if (active_) return;
        active_ = true;
        std::fprintf(stderr, "zlaned: %s: %s\n", what_, detail.c_str());
        std::fflush(stderr);
        new_dbg_str(ZLANED, "zlaned - %s: %s\n", what_, detail.c_str());
    }
    void over() {
        if (!active_) return;
        active_ = false;
        std::fprintf(stderr, "zlaned: %s: over\n", what_);
        std::fflush(stderr);
        new_dbg_str(ZLANED, "zlaned - %s: over\n", what_);
    }

  private:
    const char* what_;
    bool active_ = false;
};

// Errors of accept that pass: the daemon waits a moment when resources
// ran out, at once for the others, and keeps listening in every case.
bool accept_waits(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

DaemonLimits read_limits(GAhandle handle) {
    DaemonLimits limits;
    limits.max_connections = int_param(
        handle, kPMaxConnections, engine_number("DaemonMaxConnections", limits.max_connections));
    limits.max_per_peer =
        int_param(handle, kPMaxPerPeer, engine_number("DaemonMaxPerPeer", limits.max_per_peer));
    limits.logon_timeout = int_param(handle, kPLogonTimeout,
                                     engine_number("DaemonLogonTimeout", limits.logon_timeout));
    DaemonLimits defaults;
    if (limits.max_connections <= 0) limits.max_connections = defaults.max_connections;
    if (limits.max_per_peer <= 0) limits.max_per_peer = defaults.max_per_peer;
    if (limits.logon_timeout <= 0) limits.logon_timeout = defaults.logon_timeout;
    return limits;
}

struct RefusalEpisodes {
    Episode starving{"no resources for a connection"};
    Episode full{"connection limit reached"};
    Episode crowding{"connections refused"};
};

enum class Room { kGiven, kRefused, kPeerFull };

// Whether the peer's new connection may have a process. A peer that holds
// its share makes room by its own idle connections: for a newcomer that
// sent its first bytes by the rule the connection server follows too,
// else by its oldest idle one, once a second at most, so that a user of a
// host does not keep out the jobs that host's controller sends. Another,
// when the daemon is full or other hosts' connections not yet logged on
// hold all but the local reserve, takes the place of one that held its
// place a while without a logon, by the same rule. kPeerFull when the
// peer's share is taken still, kRefused when the daemon's places are.
Room make_room(PeerKey peer, bool at_work, ConnectionProcesses* processes,
               RefusalEpisodes* episodes, Clock::time_point now) {
    const DaemonLimits& limits = st().limits;
    if (processes->waiting_from(peer) >= limits.max_per_peer) {
        if (at_work && processes->displace_own_for(peer, now)) return Room::kGiven;
        if (!processes->may_displace_own(peer, now) ||
            !processes->displace_oldest(peer, now - kIdleBeforeDisplaced)) {
            return Room::kPeerFull;
        }
        processes->note_own_displacement(peer, now);
        return Room::kGiven;
    }
    vx::net::Crowding crowding;
    crowding.local_reserve = vx::net::local_reserve(limits.max_connections);
    int remote_places = limits.max_connections - crowding.local_reserve;
    crowding.remote_full = !is_local(peer) && processes->remote_waiting() >= remote_places;
    bool full = processes->count() >= static_cast<size_t>(limits.max_connections);
    if (full || crowding.remote_full) {
        std::optional<PeerKey> gave = processes->displace_for(peer, crowding, now);
        if (!gave) {
            episodes->full.happened(full ? std::to_string(limits.max_connections) + " connections"
                                         : std::to_string(remote_places) +
                                               " connections of other hosts not logged on");
            return Room::kRefused;
        }
        new_dbg_str(ZLANED, "zlaned - %s gives a place to %s\n", key_text(*gave).c_str(),
                    key_text(peer).c_str());
    }
    episodes->full.over();
    return Room::kGiven;
}

// Whether the peer already sent bytes on the socket.
bool sent_something(int socket) {
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Connections of peers that held their share when they came, kept without
// a process until the peer's idle connections make way for them (once
// they sent their first bytes), a place of the peer's comes free, or their
// logon time runs out. A peer keeps as many waiting as it may have
// processes, and the daemon as many as its places: a newcomer of a peer
// with every one taken takes the place of the peer's oldest that sent
// nothing, or is closed when all did.
class WaitingConnections {
  public:
    struct Waiting {
        int socket;
        PeerKey peer;
        Clock::time_point since;
        bool sent = false;
    };

    ~WaitingConnections() {
        for (Waiting& one : waiting_) close(one.socket);
    }

    bool empty() const { return waiting_.empty(); }

    // Keeps the connection (a copy of its socket); false when it, or one
    // of the peer's waiting for it, was closed.
    bool hold(int accepted, PeerKey peer, Clock::time_point now) {
        const DaemonLimits& limits = st().limits;
        int of_peer = 0;
        std::optional<size_t> oldest_idle;
        for (size_t i = 0; i < waiting_.size(); ++i) {
            if (waiting_[i].peer != peer) continue;
            ++of_peer;
            if (!oldest_idle && !waiting_[i].sent && !sent_something(waiting_[i].socket))
                oldest_idle = i;
        }
        bool pushed_out = false;
        if (of_peer >= limits.max_per_peer) {
            if (!oldest_idle) return false;
            drop(*oldest_idle);
            pushed_out = true;
        } else if (waiting_.size() >= static_cast<size_t>(limits.max_connections)) {
            return false;
        }
        int copy = fcntl(accepted, F_DUPFD_CLOEXEC, 10);
        if (copy < 0) return false;
        waiting_.push_back({copy, peer, now, sent_something(copy)});
        return !pushed_out;
    }

    // Those that sent nothing yet are watched for their first bytes.
    void add_sockets(std::vector<pollfd>* watch) const {
        for (const Waiting& one : waiting_)
            if (!one.sent) watch->push_back({one.socket, POLLIN, 0});
    }

    void note(const std::vector<pollfd>& watch) {
        for (const pollfd& entry : watch) {
            if (entry.revents == 0) continue;
            for (Waiting& one : waiting_)
                if (one.socket == entry.fd) one.sent = true;
        }
    }

    // Each in turn is given the room it may have now; those that got it,
    // or whose peer went or logon time ran out, leave. `serve` starts a
    // connection's process.
    template <typename Serve>
    void offer_room(ConnectionProcesses* processes, RefusalEpisodes* episodes, Serve serve) {
        Clock::time_point now = Clock::now();
        auto timeout = std::chrono::seconds(st().limits.logon_timeout);
        for (size_t i = 0; i < waiting_.size();) {
            Waiting& one = waiting_[i];
            char byte = 0;
            bool gone = one.sent && recv(one.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
            if (gone || now - one.since >= timeout) {
                drop(i);
                continue;
            }
            if (make_room(one.peer, one.sent, processes, episodes, now) == Room::kGiven) {
                serve(one.socket, one.peer);
                drop(i);
                continue;
            }
            ++i;
        }
    }

  private:
    void drop(size_t i) {
        close(waiting_[i].socket);
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::vector<Waiting> waiting_;
};

// Starts the accepted connection's process; it has its place.
void start_connection_process(int accepted, PeerKey peer, ConnectionProcesses* processes,
                              RefusalEpisodes* episodes) {
    DaemonState& s = st();
    Clock::time_point now = Clock::now();
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        episodes->starving.happened(std::strerror(errno));
        return;
    }
    // Above the numbers the child's descriptors are moved to.
    int write_end = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    int error = errno;
    close(ends[1]);
    if (write_end < 0) {
        close(ends[0]);
        episodes->starving.happened(std::strerror(error));
        return;
    }
    s.socket = accepted;
    pid_t child = spawn_connection_process(s.user_mode, write_end);
    s.socket = -1;
    close(write_end);
    if (child <= 0) {
        close(ends[0]);
        episodes->starving.happened("the connection's process did not start");
        return;
    }
    episodes->starving.over();
    ConnectionProcesses::Process process{child, peer, ends[0], false, now};
    process.socket = fcntl(accepted, F_DUPFD_CLOEXEC, 10);
    processes->add(process);
}

// Starts the accepted connection's process once it has a place; one whose
// peer holds its share waits for one.
void serve_accepted(int accepted, PeerKey peer, ConnectionProcesses* processes,
                    WaitingConnections* waiting, RefusalEpisodes* episodes) {
    Clock::time_point now = Clock::now();
    Room room = make_room(peer, sent_something(accepted), processes, episodes, now);
    if (room == Room::kGiven) {
        episodes->crowding.over();
        start_connection_process(accepted, peer, processes, episodes);
        return;
    }
    if (room == Room::kPeerFull && !waiting->hold(accepted, peer, now)) {
        episodes->crowding.happened(key_text(peer) + " holds " +
                                    std::to_string(st().limits.max_per_peer) +
                                    " connections not logged on");
    }
}

[[noreturn]] void run_daemon(GAhandle handle) {
    DaemonState& s = st();
    s.limits = read_limits(handle);
    int32_t interval = 0;
    int32_t backlog = 0;
    if (!api_get_int_param(handle, kPInterval, &interval) ||
        !api_get_int_param(handle, kPBacklog, &backlog)) {
        protocol_failure(handle, true);
    }
    int32_t interface = int_param(handle, kPInterface, -1);
    std::string service = text_param(handle, kPService);
    uint16_t port = zlaned_get_port_number(int_param(handle, kPPort, -1),
                                           service.empty() ? nullptr : service.c_str());
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        err_add_error(ERR_SYS_ERRMSG, std::strerror(errno));
        err_add_error(kZlDaemonSocket);
        report_start(handle, 0);
    }
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr =
        interface == -1 ? htonl(INADDR_ANY) : static_cast<uint32_t>(interface);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        err_add_error(ERR_SYS_ERRMSG, std::strerror(errno));
        err_add_error(kZlDaemonBind);
        report_start(handle, 0);
    }
    if (listen(listener, backlog) != 0) {
        err_add_error(ERR_SYS_ERRMSG, std::strerror(errno));
        err_add_error(kZlDaemonListen);
        report_start(handle, 0);
    }
    report_start(handle, 1);
    if (s.user_mode) setenv("ZLANE_MODE", "user", 1);
    uint32_t pid = static_cast<uint32_t>(getpid());
    new_reg_set_key_value(kEngineKey, "CurrDaemonPid", REG_DWORD, &pid, sizeof pid,
                          REG_ROOT_LOCAL_MACHINE, 0);
    err_clear_error_stack();
    std::string runtime;
    vx::platform::ensure_runtime_directory(&runtime);
    std::string kill_file = kill_file_name(port);
    new_dbg_str(ZLANED, "zlaned - listening on %d, kill file %s\n", port, kill_file.c_str());
    ConnectionProcesses processes;
    WaitingConnections waiting;
    RefusalEpisodes episodes;
    auto serve_waiting = [&](int socket, PeerKey peer) {
        start_connection_process(socket, peer, &processes, &episodes);
    };
    for (;;) {
        processes.reap();
        waiting.offer_room(&processes, &episodes, serve_waiting);
        if (::access(kill_file.c_str(), F_OK) == 0) {
            ::unlink(kill_file.c_str());
            ::close(listener);
            std::fflush(nullptr);
            _exit(0);
        }
        std::vector<pollfd> watch{{listener, POLLIN, 0}};
        processes.add_pipes(&watch);
        waiting.add_sockets(&watch);
        // Waiting connections look again for a place ten times a second.
        int wait_ms = waiting.empty() ? (interval > 0 ? interval : 1) * 1000 : 100;
        if (poll(watch.data(), watch.size(), wait_ms) <= 0) continue;
        processes.note(watch);
        waiting.note(watch);
        if ((watch[0].revents & POLLIN) == 0) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int accepted = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (accepted < 0) {
            int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) continue;
            episodes.starving.happened(std::string("accept: ") + std::strerror(error));
            if (accept_waits(error)) std_os_sleep(1000);
            continue;
        }
        serve_accepted(accepted, key_of(accepted, peer), &processes, &waiting, &episodes);
        ::close(accepted);
    }
}

}  // namespace

void zlanedshr_main(GAhandle handle) {
    listener_trace();
    dbg_init_debug("ZLANE_TRACE");
    zl_name_facility();
    cli_init();
    new_dbg_str(ZLANED, "zlanedshr - built %s %s, pid %d\n", __DATE__, __TIME__,
                static_cast<int>(getpid()));
    zld_import_key_list();
    DaemonState& s = st();
    int32_t inetd = 0;
    int32_t socket = -1;
    if (!api_get_int_param(handle, kPInetd, &inetd) ||
        !api_get_int_param(handle, kPSocket, &socket)) {
        protocol_failure(handle, inetd == 0);
    }
    std::string mask = text_param(handle, kPMask);
    if (!mask.empty()) dbg_set_debug_mask_string(mask.c_str());
    s.remote_trace_allowed = int_param(handle, kPRemoteTrace, 0) != 0 ? 1 : 0;
    s.user = text_param(handle, kPUser);
    s.strict = int_param(handle, kPStrict, 1);
    s.user_mode = int_param(handle, kPUserMode, 0);
    s.secured = int_param(handle, kPSecured, 0);
    m_set_user_mode(s.user_mode);
    read_ssl_params(handle);
    if (inetd != 0) {
        s.socket = socket;
        s.limits.logon_timeout = int_param(handle, kPLogonTimeout, 0);
        s.logon_fd = int_param(handle, kPLogonFd, -1);
        // Phase 2 and any program it starts get none of it.
        if (s.logon_fd >= 0 && fcntl(s.logon_fd, F_SETFD, FD_CLOEXEC) != 0) s.logon_fd = -1;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int rc = getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length);
        new_dbg_str(ZLANED, "zlanedshr - getpeername gave %d\n", rc);
        nizlane_1(handle);
    }
    run_daemon(handle);
}

void nizlane_2(GAhandle handle) {
    DaemonState& s = st();
    s.user_mode = int_param(handle, kPUserMode, 0);
    std::string trace = engine_setting("DaemonPhase2Trace", "");
    if (!trace.empty()) {
        std::string dir = binaries_directory_or_empty();
        std::string path = (dir.empty() ? std::string(".") : dir) + "/nizlane2.log";
        if (FILE* file = gf_noninheritfopen(path.c_str(), "a")) dbg_set_debug_output(file);
        dbg_set_debug_mask_string(trace.c_str());
    }
    dbg_init_debug("ZLANE_TRACE");
    zl_name_facility();
    new_dbg_str(ZLANED, "nizlane_2() - start\n");
    int32_t socket = -1;
    if (!api_get_int_param(handle, kPSocket, &socket)) protocol_failure(handle, false);
    s.socket = socket;
    s.secured = int_param(handle, kPSecured, 0);
    read_ssl_params(handle);
    std::string digest;
    int ssl_active = int_param(handle, kPSslActive, 0);
    if (ssl_active && !bytes_param(handle, kPSslDigest, &digest)) protocol_failure(handle, false);
    std::string domain = text_param(handle, kPDomain);
    if (domain.empty()) domain = engine_setting("DaemonDefaultDomain", "");
    if (domain.size() > 50) domain.resize(50);
    if (!domain.empty()) env_set_current_domain(domain.c_str());
    s.user = text_param(handle, kPUser);
    begin_child_run(handle, 4);
    try {
        network_init();
        net_adopt_socket(socket, nullptr);
        reset_child_state();
        m_set_session_flags(static_cast<uint32_t>(int_param(handle, kPSessionFlags, 0x20204)));
        std::string text;
        if (!(text = text_param(handle, kPLineCipher)).empty())
            zls_set_login_line_cipher(text.c_str());
        std::string bytes;
        if (bytes_param(handle, kPLineKey, &bytes) && bytes.size() == 16) {
            zls_set_login_line_key(reinterpret_cast<const unsigned char*>(bytes.data()));
        }
        zls_set_login_line_encryption_required(int_param(handle, kPLineRequired, 0));
        text = text_param(handle, kPScrambleCipher);
        m_set_text(kScrambleCipher, text.empty() ? nullptr : text.c_str());
        text = text_param(handle, kPScramblePhrase);
        m_set_text(kScramblePhrase, text.empty() ? nullptr : text.c_str());
        m_set_recursion_allowed(int_param(handle, kPRecursion, 1));
        zls_set_mac_in_use(int_param(handle, kPMacInUse, 0));
        if (bytes_param(handle, kPMacKey, &bytes) && bytes.size() == 16)
            zls_set_mac_key(reinterpret_cast<const unsigned char*>(bytes.data()));
        if (bytes_param(handle, kPChallenge1, &bytes) && bytes.size() == 16)
            zls_set_c1(reinterpret_cast<const unsigned char*>(bytes.data()));
        if (bytes_param(handle, kPChallenge2, &bytes) && bytes.size() == 16)
            zls_set_c2(reinterpret_cast<const unsigned char*>(bytes.data()));
        if (bytes_param(handle, kPJointSecret, &bytes) && bytes.size() == 16)
            zls_set_joint_secret(reinterpret_cast<const unsigned char*>(bytes.data()));
        wipe_string(bytes);
        text = text_param(handle, kPClass);
        m_set_text(kClass, text.empty() ? nullptr : text.c_str());
        text = text_param(handle, kPRuleFilespec);
        m_set_text(kRuleFilespec, text.empty() ? nullptr : text.c_str());
        text = text_param(handle, kPDefaultDirectory);
        m_set_text(kDefaultDirectory, text.empty() ? nullptr : text.c_str());
        const char* current_domain = nullptr;
        env_get_current_domain(&current_domain);
        m_set_text(kDomain,
                   current_domain != nullptr && *current_domain ? current_domain : nullptr);
        pass_ssl_settings();
        if (ssl_active) {
            zl_ssl_set_in_use(1);
            zl_ssl_set_session_digest(reinterpret_cast<const unsigned char*>(digest.data()),
                                      static_cast<int>(digest.size()));
        }
        std::string frame;
        bool have_frame = bytes_param(handle, kPConnectFrame, &frame);
        bool decoded = have_frame && zl_msg_decode_connect_frame(
                                         reinterpret_cast<const unsigned char*>(frame.data()),
                                         static_cast<int>(frame.size()));
        wipe_string(frame);
        new_dbg_str(ZLANED, "nizlane_2() - connect request %s, %s\n",
                    have_frame ? "handed over" : "missing", decoded ? "decoded" : "not decoded");
        bool repeated = decoded && rlogin_login_step(true);
        if (!repeated) {
            // The master always gets an answer before the restricted loop,
            // under the second SSL session when there is one.
            if (zl_ssl_in_use() && net_get_transport() != 1 && zl_ssl_reconnect_to_remote(1))
                net_set_transport(1);
            send_CONNECT_ANS(17);
            dumb_slave();
        }
        if (m_text(kRemoteTraceMask) != nullptr)
            dbg_set_debug_mask_string(m_text(kRemoteTraceMask));
        if (!pr_nt_rlogin_2()) {
            new_dbg_str(ZLANED, "pr_nt_rlogin_2() failed. Only in dumb slave mode\n");
            dumb_slave();
        }
        m_set_mode(kModeSlave);
        slave();
    } catch (const RunEnded&) {
    }
    std::fflush(nullptr);
    _exit(1);
}
