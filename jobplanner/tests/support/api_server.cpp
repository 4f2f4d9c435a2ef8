/*
 * Gives the tests real processes and accounts to work with: it starts scheduler daemons from a
 * test root's bin directory, talks to the interface server over a raw connection, and makes
 * throwaway local users and job file texts. Each launcher is forked and executed, and the parent
 * then records the child's unique id in the pid file under the root. The server counts as started
 * only once that very process listens on its port. A raw session keeps one connection and one
 * message, which serves for both request and answer, so its calls must follow one another.
 */
#include "api_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "baselib.h"
#include "jobplanner.h"
#include "plantables.h"
#include "platform/process.h"
#include "test_accounts.h"

namespace vxtest {

Daemon::Daemon(SchedRoot* root, const char* launcher, const char* pid_file) {
    std::string path = root->sched_root() + "/bin/" + launcher;
    pid_ = fork();
    if (pid_ == 0) {
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. 127 is the status shells use for a command that could not
        // be run.
        _exit(127);
    }
    std::string id;
    vx::platform::process::unique_id_of(pid_, &id);
    write_file(root->config(pid_file), id + "\n");
}

Daemon::~Daemon() {
    end_child(pid_);
}

namespace {

// The port in the address is left 0, which makes the kernel pick a free one, and getsockname then
// reads it back. Closing the socket gives the port up again, so it is free only at this moment.
uint16_t free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Whether the process itself listens on the loopback port (and not some
// other program that took the port): the listening socket's inode among
// the process's descriptors.
bool listens(pid_t pid, uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line, inode;
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::getline(table, line);  // the heading
    while (inode.empty() && std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> node;
        // State 0A is a listening socket. The inode is the tenth word of the row, which is why the
        // nine before it are read.
        if (local == wanted && state == "0A") inode = node;
    }
    if (inode.empty()) return false;
    std::string socket_link = "socket:[" + inode + "]";
    std::error_code error;
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // With the error code given, a process that is gone or unreadable yields an empty walk, and so
    // false, instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable).string() == socket_link)
            return true;
    }
    return false;
}

}  // namespace

ApiServer::ApiServer(SchedRoot* root) : root_(root) {
    // A port chosen free may be taken by another program (an outgoing
    // connection's end) before the server binds it; the server then ends,
    // and is started again on another one.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (start()) return;
        end_child(pid_, SIGKILL);
    }
    throw std::runtime_error("the scheduler interface server does not listen");
}

// The port is stored before the fork so that the server finds it when it starts. Returning false
// may leave the child running, and the constructor ends it before the next attempt.
bool ApiServer::start() {
    port_ = free_port();
    std::string digits = std::to_string(port_);
    // The size counts the terminating zero: "40123" is stored with 6 bytes.
    new_reg_set_key_value("SOFTWARE\\Vantorix", "ScdServiceName", REG_SZ, digits.c_str(),
                          static_cast<uint32_t>(digits.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    std::string launcher = root_->sched_root() + "/bin/planapilauncher";
    pid_ = fork();
    if (pid_ == 0) {
        execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string id;
    if (!vx::platform::process::unique_id_of(pid_, &id)) return false;
    write_file(root_->config("api_server.pid"), id + "\n");
    bool ended = false;
    auto settled = [&] {
        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
        return ended || listens(pid_, port_);
    };
    // Waiting stops on either outcome, listening or ended, so a true result alone does not mean
    // success.
    if (eventually(settled, 120000) && !ended) return true;
    if (ended) pid_ = -1;  // reaped already
    return false;
}

// The server is asked to stop first and killed only if it does not end in time. The waiting check
// also reaps it.
ApiServer::~ApiServer() {
    cvs_stop_daemon(SCHED_DAEMON_API_SERVER);
    if (!eventually([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 30000))
        end_child(pid_, SIGKILL);
}

sa_session* open_own_session() {
    sa_session* session = nullptr;
    sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0,
                       nullptr, nullptr, nullptr, nullptr);
    return session;
}

RawSession::RawSession(uint16_t port) {
    cv_net_remote_info info{"127.0.0.1", nullptr, port};
    // The chain stops at the first step that fails, and connected_ is true only if all succeeded.
    // The message comes last and may be missing while the connection exists, so the destructor
    // tests each on its own.
    connected_ = cv_net_allocate_handle(CV_NET_TCP, &connection_) &&
                 cv_net_set_remote_info(connection_, 0, &info) && cv_net_connect(connection_) &&
                 cv_net_set_recv_timeout(connection_, 60) && cvm_allocate_handle(&message_);
}

RawSession::~RawSession() {
    if (message_ != nullptr) cvm_free_handle(&message_);
    if (connection_ != nullptr) cv_net_free_handle(connection_);
}

int RawSession::connect(const ConnectRequest& request) {
    if (!connected_) return -1;
    cvm_init_handle(message_);
    cvm_insert_code(message_, SA_REQ_CONNECT);
    // A null user or token is left out of the request altogether, which keeps it distinct from an
    // empty string.
    if (request.user != nullptr) cvm_set_string(message_, 1, request.user);
    cvm_set_int(message_, 4, static_cast<uint32_t>(request.token_type));
    if (request.token != nullptr) cvm_set_string(message_, 5, request.token);
    cvm_set_int(message_, 6, static_cast<uint32_t>(request.privileged));
    cvm_set_int(message_, 7, request.no_credentials ? 1 : 0);
    return exchange();
}

int RawSession::ping() {
    if (!connected_) return -1;
    cvm_init_handle(message_);
    cvm_insert_code(message_, SA_REQ_PING);
    return exchange();
}

// Sends the prepared message, then clears and reuses it for the answer. The parts must be read in
// the order they arrive: answer code, element code, status, then perhaps a text as element 1. A
// missing text still returns the status, while any earlier failure gives -1.
int RawSession::exchange() {
    int16_t code = -1, element = -1;
    int status = -1;
    bool answered = cvm_send(message_, connection_, 1) && cvm_init_handle(message_) &&
                    cvm_recv(message_, connection_) && cvm_get_code(message_, &code) &&
                    code == SA_ANS_STATUS && cvm_get_code(message_, &element) &&
                    cvm_get_bool(message_, &status);
    text_.clear();
    char* text = nullptr;
    if (answered && cvm_get_code(message_, &element) && element == 1 &&
        cvm_get_string(message_, &text) && text != nullptr) {
        text_ = text;
    }
    cv_free(&text);
    // Errors from a failed exchange are dropped here so that they do not show up in a test's later
    // error messages.
    err_clear_error_stack();
    return answered ? status : -1;
}

// The name is kept only after every step has worked, so an empty name means there is no account to
// use. With process 4321 and suffix "m" it is vxsc4321m; an account left over under that name is
// deleted first.
TestUser::TestUser(const std::string& suffix) {
    if (geteuid() != 0) return;
    std::string name = "vxsc" + std::to_string(getpid()) + suffix;
    std::system(("userdel -r " + name + " >/dev/null 2>&1").c_str());
    if (account_command("useradd -m " + name + " 2>/dev/null") != 0) return;
    if (account_command("echo '" + name + ":" + kPassword + "' | chpasswd 2>/dev/null") != 0)
        return;
    name_ = name;
}

TestUser::~TestUser() {
    if (!name_.empty()) remove_test_account(name_, uid());
}

// Needs a non-empty name whose account still exists, because the lookup result is used without a
// null check.
uid_t TestUser::uid() const {
    return getpwnam(name_.c_str())->pw_uid;
}
gid_t TestUser::gid() const {
    return getpwnam(name_.c_str())->pw_gid;
}

std::string job_file_text(const std::string& user, const std::string& password, int run_option,
                          int application_type) {
    JobSpec spec;
    spec.user = user;
    spec.password = password;
    spec.run_option = run_option;
    spec.application_type = application_type;
    return job_file_text(spec);
}

std::string job_file_text(const JobSpec& spec) {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
    conf_set_string_field_by_const(handle, SCHED_JOB_NAME, "replication of a tree");
    conf_set_string_field_by_const(handle, SCHED_USER_NAME, spec.user.c_str());
    conf_set_string_field_by_const(handle, SCHED_USER_PASSWORD, spec.password.c_str());
    conf_set_int_field_by_const(handle, SCHED_RUN_OPTION, spec.run_option);
    conf_set_int_field_by_const(handle, SCHED_APPLICATION_TYPE, spec.application_type);
    conf_set_string_field_by_const(handle, SCHED_APPLICATION_NAME, spec.application.c_str());
    conf_set_string_field_by_const(handle, SCHED_APPLICATION_PARAMS, spec.parameters.c_str());
    // These lists are applied after the named fields, so an entry with the same key replaces the
    // value set above.
    for (const auto& [key, value] : spec.ints) conf_set_int_field_by_const(handle, key, value);
    for (const auto& [key, value] : spec.flags) conf_set_bool_field_by_const(handle, key, value);
    for (const auto& [key, value] : spec.texts)
        conf_set_string_field_by_const(handle, key, value.c_str());
    char* text = nullptr;
    int length = 0;
    conf_write_buffer(handle, &text, &length);
    // The text is taken by its length and copied before the buffer is freed.
    std::string result(text, static_cast<size_t>(length));
    conf_free_buffer(&text);
    conf_free_handle(&handle);
    // The cf text ends at its 0xFF mark, which the submit carries too.
    return result;
}

}  // namespace vxtest
