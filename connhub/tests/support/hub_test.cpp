#include "hub_test.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "connhub.h"
#include "gtest/gtest.h"
#include "keytables.h"
#include "nodelink.h"
#include "platform/process.h"
#include "test_accounts.h"

namespace hubtest {

namespace fs = std::filesystem;

namespace {

void set_registry_text(const char* name, const std::string& value) {
    if (!new_reg_set_key_value("SOFTWARE\\Vantorix", name, REG_SZ, value.c_str(),
                               static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE,
                               0)) {
        throw std::runtime_error("cannot set registry value");
    }
}

}  // namespace

Installation::Installation(const std::string& existing_root)
    : root_(existing_root.empty() ? dir_.path() : existing_root) {
    chmod(root_.c_str(), 0755);
    for (const char* part : {"registry", "run", "config/SSL", "logs", "temp", "common",
                             "controller/bin", "controller/scheduler/bin", "pki"}) {
        fs::create_directories(path(part));
    }
    chmod(path("temp").c_str(), 01777);
    chmod(path("run").c_str(), 0700);
    setenv("VX_REGISTRY_DIR", path("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", path("run").c_str(), 1);
    // Names a thread cached for an earlier installation are forgotten.
    keytables_names_clean();
    set_registry_text("RootDir", root_);
    set_registry_text("CommonDir", path("common"));
    pki_ = std::make_unique<vxtest::TestPki>(path("pki"));
    fs::copy_file(pki_->ca_cert, path("config/SSL/trusted_ca_cert.pem"));
    fs::copy_file(pki_->server_cert, path("config/SSL/qmt_server_cert.pem"));
    fs::copy_file(pki_->server_key, path("config/SSL/qmt_server_key.pem"));
    fs::copy_file(pki_->client_cert, path("config/SSL/qmt_client_cert.pem"));
    fs::copy_file(pki_->client_key, path("config/SSL/qmt_client_key.pem"));
    write_server_conf();
    write_ssl_conf("ssl_control.conf", "");
    write_ssl_conf("ssl_data.conf", "");
    fs::create_symlink(HUB_WORKER_PROGRAM, path("common/hubworker"));
}

Installation::~Installation() {
    unsetenv("VX_REGISTRY_DIR");
    unsetenv("VX_RUNTIME_DIR");
}

void Installation::write_server_conf(const std::string& extra_lines) {
    vxtest::write_file(path("config/server.conf"),
                       "[Vantorix Server]\nUse SSL=1\nConsole SSL=1\nCore SSL=1\n"
                       "Express Use SSL=1\nFS SSL=1\n" +
                           extra_lines);
}

void Installation::write_ssl_conf(const std::string& file, const std::string& lines) {
    vxtest::write_file(path("config/SSL/" + file), "[Server SSL Configuration]\n" + lines);
}

void Installation::set_setting(const std::string& name, const std::string& value) {
    set_registry_text(name.c_str(), value);
}

void Installation::pretend_scheduler_runs() {
    std::string id;
    if (!vx::platform::process::unique_id_of(getpid(), &id)) throw std::runtime_error("no id");
    vxtest::write_file(path("config/api_server.pid"), id + "\n");
}

std::string Installation::set_j5_root(const std::string& folder) {
    std::string j5 = path(folder);
    EXPECT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", REG_SZ, j5.c_str(),
                              static_cast<uint32_t>(j5.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1);
    keytables_names_clean();
    return j5;
}

void Installation::place_programs(
    const std::vector<std::pair<const char*, std::string>>& programs) {
    for (const auto& [image, built] : programs) {
        ASSERT_NE(image, nullptr);
        fs::create_directories(fs::path(image).parent_path());
        fs::create_symlink(built, image);
    }
}

Server::Server(bool all_addresses) {
    // As the worker does before it serves: the shared cache of settings files.
    static std::once_flag cache_made;
    std::call_once(cache_made, [] {
        cconf_init(2000);
        cconf_set_lock_critical_section(1);
        cconf_use_only_table(1);
    });
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(all_addresses ? INADDR_ANY : INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket_, SOMAXCONN) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

Server::~Server() {
    stopping_ = true;
    shutdown(socket_, SHUT_RDWR);
    acceptor_.join();
    close(socket_);
    {
        // A stopped server's clients see their connection end, as when
        // the real server stops.
        std::lock_guard lock(connections_lock_);
        for (int connection : connections_) shutdown(connection, SHUT_RDWR);
    }
    // The connection threads use this object until they end.
    if (!wait_idle(120000)) {
        std::fprintf(stderr,
                     "hubtest::Server: a connection thread did not end within 120 s of the stop\n");
        // The test ends here without its destructors: its accounts go first.
        TestUser::remove_all();
        std::abort();
    }
}

bool Server::wait_idle(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (active_.load() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(10000);
    }
    return true;
}

void Server::accept_loop() {
    for (;;) {
        int accepted = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            if (stopping_) return;
            continue;
        }
        cv_net_handle* handle = nullptr;
        cv_net_allocate_handle(CV_NET_TCP, &handle);
        cv_net_override_socket(handle, accepted);
        const int duplicate = fcntl(accepted, F_DUPFD_CLOEXEC, 0);
        if (duplicate >= 0) {
            std::lock_guard lock(connections_lock_);
            connections_.insert(duplicate);
        }
        ++active_;
        std::thread([this, handle, duplicate] {
            server_entry(handle);
            clean_glob_thread();
            if (duplicate >= 0) {
                std::lock_guard lock(connections_lock_);
                connections_.erase(duplicate);
                close(duplicate);
            }
            --active_;
        }).detach();
    }
}

Request::Request() {
    cvm_allocate_handle(&message_);
}

Request::~Request() {
    cvm_free_handle(&message_);
}

Request& Request::code(int16_t code) {
    cvm_insert_code(message_, code);
    return *this;
}

Request& Request::integer(int16_t code, uint32_t value) {
    cvm_set_int(message_, code, value);
    return *this;
}

Request& Request::boolean(int16_t code, bool value) {
    cvm_set_bool(message_, code, value ? 1 : 0);
    return *this;
}

Request& Request::text(int16_t code, const std::string& value) {
    cvm_set_string(message_, code, value.c_str());
    return *this;
}

Request& Request::raw_text(int16_t code, const std::string& value) {
    // Written with a stand-in byte, then patched in the message's buffer
    // (the checksum is taken when the message is sent).
    std::string stand_in = value;
    for (char& c : stand_in) c = c == '\0' ? '\x01' : c;
    uint32_t before = 0;
    cvm_get_size(message_, &before);
    cvm_set_string(message_, code, stand_in.c_str());
    const void* data = nullptr;
    cvm_get_message_ptr(message_, &data);
    auto* bytes = static_cast<char*>(const_cast<void*>(data));
    uint32_t after = 0;
    cvm_get_size(message_, &after);
    char* text = bytes + after - stand_in.size() - 1;
    for (size_t i = 0; i < value.size(); ++i) text[i] = value[i];
    return *this;
}

Request& Request::bytes(int16_t code, const std::string& value) {
    cvm_set_void(message_, code, value.data(), static_cast<uint32_t>(value.size()));
    return *this;
}

Request& Request::file(int16_t code, const std::string& path, uint32_t mode) {
    cvm_set_att(message_, code, path.c_str(), mode);
    return *this;
}

Request& Request::buffer_file(int16_t code, const std::string& content, uint32_t mode) {
    cvm_set_buffer_as_att(message_, code, content.data(), static_cast<uint32_t>(content.size()),
                          mode);
    return *this;
}

Answer::Answer() {
    cvm_allocate_handle(&message_);
}

Answer::~Answer() {
    cvm_free_handle(&message_);
}

int16_t Answer::code() {
    int16_t value = 0;
    EXPECT_TRUE(cvm_get_code(message_, &value)) << err_get_error_msg();
    return value;
}

uint32_t Answer::integer() {
    uint32_t value = 0;
    EXPECT_TRUE(cvm_get_int(message_, &value)) << err_get_error_msg();
    return value;
}

bool Answer::boolean() {
    int value = 0;
    EXPECT_TRUE(cvm_get_bool(message_, &value)) << err_get_error_msg();
    return value != 0;
}

std::string Answer::text() {
    char* value = nullptr;
    EXPECT_TRUE(cvm_get_string(message_, &value)) << err_get_error_msg();
    std::string result = value != nullptr ? value : "";
    cv_free(&value);
    return result;
}

std::string Answer::bytes() {
    void* data = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(cvm_get_void(message_, &data, &length)) << err_get_error_msg();
    std::string result(static_cast<const char*>(data), data != nullptr ? length : 0);
    cv_free(&data);
    return result;
}

std::string Answer::attachment() {
    char* name = nullptr;
    uint32_t mode = 0;
    EXPECT_TRUE(cvm_get_att(message_, &name, &mode)) << err_get_error_msg();
    std::string result = name != nullptr ? name : "";
    cv_free(&name);
    return result;
}

void Answer::skip() {
    EXPECT_TRUE(cvm_skip_element(message_)) << err_get_error_msg();
}

bool Answer::failed(std::string* text) {
    int16_t first = code();
    if (first != 0) {
        EXPECT_EQ(first, 1) << "neither success nor failure";
        return false;
    }
    std::string reason = this->text();
    if (text != nullptr) *text = reason;
    return true;
}

void Answer::expect_ok() {
    std::string reason;
    EXPECT_FALSE(failed(&reason)) << reason;
}

bool Answer::find_int(int16_t wanted, uint32_t* value) {
    for (;;) {
        int16_t next = 0;
        if (!cvm_get_code(message_, &next) || next == -2) return false;
        if (next == wanted) return cvm_get_int(message_, value) != 0;
        if (!cvm_skip_element(message_)) return false;
    }
}

bool Answer::find_text(int16_t wanted, std::string* value) {
    for (;;) {
        int16_t next = 0;
        if (!cvm_get_code(message_, &next) || next == -2) return false;
        if (next == wanted) {
            *value = text();
            return true;
        }
        if (!cvm_skip_element(message_)) return false;
    }
}

Client::Client(uint16_t port, const char* host) {
    net_ = vxtest::client_for(port, host);
    if (!cv_net_connect(net_)) {
        cv_net_free_handle(net_);
        throw std::runtime_error("cannot connect");
    }
    cv_net_set_recv_timeout(net_, 60);
}

int connect_from(const char* source, uint16_t port, const char* destination) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, destination, &remote.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

Client::Client(uint16_t port, const char* host, const char* source) {
    net_ = vxtest::client_for(port, host);
    int fd = connect_from(source, port, host);
    if (fd < 0) {
        cv_net_free_handle(net_);
        throw std::runtime_error("cannot connect");
    }
    cv_net_override_socket(net_, fd);
    cv_net_set_recv_timeout(net_, 60);
}

Client::~Client() {
    cv_net_set_hook_state(net_, 0);
    if (ssl_ != nullptr) cve_free_ssl_handle(ssl_);
    cv_net_free_handle(net_);
}

void Client::set_temp_dir(const std::string& directory) {
    temp_dir_ = directory;
}

bool Client::exchange(Request& request, Answer& answer, int* keep_alives) {
    if (!cvm_send(request.get(), net_, 1)) return false;
    if (keep_alives != nullptr) *keep_alives = 0;
    for (;;) {
        cvm_init_handle(answer.get());
        if (!temp_dir_.empty()) cvm_set_temp_dir(answer.get(), temp_dir_.c_str());
        if (!cvm_recv(answer.get(), net_)) return false;
        // The first code of the body, behind its checksum, without reading it.
        const void* data = nullptr;
        uint32_t size = 0;
        cvm_get_message_ptr(answer.get(), &data);
        cvm_get_size(answer.get(), &size);
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (bytes == nullptr || size < 6 || ((bytes[4] << 8) | bytes[5]) != 1600) return true;
        if (keep_alives != nullptr) ++*keep_alives;
    }
}

bool Client::start_tls(const vxtest::TestPki& pki, bool with_client_cert) {
    if (!cve_allocate_ssl_handle(&ssl_)) return false;
    cve_set_ca_file(ssl_, pki.ca_cert.c_str());
    if (with_client_cert) {
        cve_set_certificate_file(ssl_, pki.client_cert.c_str());
        cve_set_private_key(ssl_, pki.client_key.c_str(), "");
    }
    cve_set_verify_mode(ssl_, CVE_VERIFY_PEER);
    return cve_init_ssl_handle(ssl_) && cve_connect(ssl_, net_) &&
           cv_net_set_hook_data(net_, ssl_) &&
           cv_net_set_hook_routine(net_, CV_NET_HOOK_SEND, cve_hook_send) &&
           cv_net_set_hook_routine(net_, CV_NET_HOOK_RECV, cve_hook_recv) &&
           cv_net_set_hook_state(net_, 1);
}

std::string enciphered_password(const std::string& password) {
    unsigned char* cipher = nullptr;
    int size =
        cv_desenc(password.c_str(), static_cast<int16_t>(password.size() + 1), "vesk", &cipher);
    std::string result(reinterpret_cast<const char*>(cipher), size > 0 ? size : 0);
    cv_free(&cipher);
    return result;
}

void connect_request(Request& request, int32_t appl_id, const std::string& user,
                     const std::string* password, int minor_version) {
    request.code(5).code(50).integer(120, appl_id).text(100, user);
    if (password != nullptr) request.bytes(101, enciphered_password(*password));
    request.text(151, "testhost").integer(160, 0).text(155, "127.0.0.1").text(152, "root");
    request.integer(98, 2);
    if (minor_version >= 0) request.integer(99, minor_version);
}

std::unique_ptr<Client> log_on(uint16_t port, const std::string& temp_dir, int32_t appl_id,
                               const std::string& user, int minor, bool deployment) {
    auto client = std::make_unique<Client>(port);
    client->set_temp_dir(temp_dir);
    Request request;
    connect_request(request, appl_id, user, nullptr, minor);
    if (deployment) request.boolean(1700, true).text(1701, user);
    Answer answer;
    EXPECT_TRUE(client->exchange(request, answer));
    answer.expect_ok();
    return client;
}

std::string run(Client& client, Request& request, Answer& answer) {
    EXPECT_TRUE(client.exchange(request, answer)) << err_get_error_msg();
    std::string text;
    return answer.failed(&text) ? text : std::string();
}

bool walk_jobs(nodelink_session* session, query_definition* query,
               const std::function<void(const std::string& id, const std::string& sched)>& visit) {
    query_context* context = nodelink_init_query(session, 1, query, nullptr, nullptr, nullptr);
    if (context == nullptr) return false;
    char* job = nullptr;
    char* sched = nullptr;
    int job_length = 0;
    int sched_length = 0;
    int changed = 0;
    char id[NODELINK_JOB_ID_SIZE];
    while (
        nodelink_query_next_job(context, &job, &job_length, &sched, &sched_length, &changed, id)) {
        visit(id, sched != nullptr ? std::string(sched, static_cast<size_t>(sched_length)) : "");
    }
    err_clear_error_stack();
    nodelink_close_query(context);
    return true;
}

namespace {

std::mutex made_accounts_lock;
std::set<TestUser*> made_accounts;

}  // namespace

TestUser::TestUser(const std::string& prefix, const std::string& groups) {
    if (geteuid() != 0) return;
    name_ = prefix + std::to_string(getpid());
    std::system(("userdel -r " + name_ + " >/dev/null 2>&1").c_str());
    std::string extra = groups.empty() ? "" : " -G " + groups;
    if (account_command("useradd -m" + extra + " " + name_ + " 2>/dev/null") != 0 ||
        account_command("echo '" + name_ + ":" + kPassword + "' | chpasswd 2>/dev/null") != 0) {
        return;
    }
    passwd* entry = getpwnam(name_.c_str());
    if (entry == nullptr) return;
    uid_ = entry->pw_uid;
    made_ = true;
    std::lock_guard lock(made_accounts_lock);
    made_accounts.insert(this);
}

TestUser::~TestUser() {
    {
        std::lock_guard lock(made_accounts_lock);
        made_accounts.erase(this);
    }
    remove();
}

void TestUser::remove_all() {
    std::lock_guard lock(made_accounts_lock);
    for (TestUser* account : made_accounts) account->remove();
}

void TestUser::remove() {
    if (!made_) return;
    made_ = false;
    vxtest::remove_test_account(name_, uid_);
}

nodelink_session* connect_root_session(const Server& server, const Installation& install,
                                       int32_t appl_id) {
    nodelink_session* session = nodelink_allocate_session(appl_id);
    if (session == nullptr) return nullptr;
    nodelink_set_session_connect_info(session, "127.0.0.1", server.port());
    nodelink_set_session_credentials(session, "root", nullptr, nullptr);
    nodelink_set_session_temp_dir(session, install.path("temp").c_str());
    if (nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) != 1 ||
        nodelink_connect(session) != 1) {
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
        return nullptr;
    }
    return session;
}

nodelink_session* connect_user_session(const Server& server, const std::string& user,
                                       const std::string& password, const std::string& temp_dir,
                                       int32_t appl_id) {
    nodelink_session* session = nodelink_allocate_session(appl_id);
    if (session == nullptr) return nullptr;
    nodelink_set_session_connect_info(session, "127.0.0.1", server.port());
    nodelink_set_session_credentials(session, user.c_str(), password.c_str(), nullptr);
    nodelink_set_session_temp_dir(session, temp_dir.c_str());
    chmod(temp_dir.c_str(), 0777);
    if (nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr) != 1 ||
        nodelink_connect(session) != 1) {
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
        return nullptr;
    }
    return session;
}

void end_session(nodelink_session* session) {
    if (session == nullptr) return;
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

}  // namespace hubtest
