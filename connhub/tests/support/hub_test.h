// Helpers of the connection server's tests: an installation of the test's
// own, a server on a port of its own, and a client that speaks the
// protocol element by element.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_accounts.h"
#include "test_env.h"
#include "test_net.h"

struct nodelink_session;
struct query_definition;

namespace hubtest {

// An installation root with its registry and runtime directories, the
// settings files the server reads and a test PKI as its default keys.
class Installation {
  public:
    // In a directory of its own, or in a root another helper made (a
    // scheduler installation of the scheduler's tests).
    explicit Installation(const std::string& existing_root = "");
    ~Installation();

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    const vxtest::TestPki& pki() const { return *pki_; }

    // server.conf's "Vantorix Server" section: extra lines after the defaults.
    void write_server_conf(const std::string& extra_lines = "");
    // An SSL configuration file (ssl_control.conf or ssl_data.conf).
    void write_ssl_conf(const std::string& file, const std::string& lines);
    // A value under HKLM SOFTWARE\Vantorix.
    void set_setting(const std::string& name, const std::string& value);
    // Marks the scheduler's interface server as running (this process).
    void pretend_scheduler_runs();
    // Roots the J5 part of the installation at path(folder) in the
    // registry and drops the program names keytables worked out before.
    std::string set_j5_root(const std::string& folder);
    // Makes each program file keytables names (an image) a link to the
    // built program that plays it.
    static void place_programs(const std::vector<std::pair<const char*, std::string>>& programs);

  private:
    vxtest::TempDir dir_;
    std::string root_;
    std::unique_ptr<vxtest::TestPki> pki_;
};

// Serves connections with server_entry on threads, as the worker's
// listener does, on a loopback port of the kernel's choice.
class Server {
  public:
    // On loopback, or on every address of the host.
    explicit Server(bool all_addresses = false);
    ~Server();
    uint16_t port() const { return port_; }
    // Waits until every connection thread has ended.
    bool wait_idle(int milliseconds = 10000);

  private:
    void accept_loop();
    int socket_ = -1;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::atomic<int> active_{0};
    std::atomic<bool> stopping_{false};
    // A duplicate of each live connection's socket: the destructor shuts
    // the connections down through them, so no connection thread outlives
    // the server (a duplicate is closed only here, so its number is never
    // another file's).
    std::mutex connections_lock_;
    std::set<int> connections_;
};

// A request under construction.
class Request {
  public:
    Request();
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    Request& code(int16_t code);
    Request& integer(int16_t code, uint32_t value);
    Request& boolean(int16_t code, bool value);
    Request& text(int16_t code, const std::string& value);
    // A string element that carries every byte of the value, a NUL inside
    // included, as no well-behaved client sends it.
    Request& raw_text(int16_t code, const std::string& value);
    Request& bytes(int16_t code, const std::string& value);
    Request& file(int16_t code, const std::string& path, uint32_t mode = 1);
    Request& buffer_file(int16_t code, const std::string& content, uint32_t mode = 0);
    cvm_message* get() { return message_; }

  private:
    cvm_message* message_ = nullptr;
};

// An answer read element by element; every reader fails the test when
// the element is not what it expects.
class Answer {
  public:
    Answer();
    ~Answer();
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    cvm_message* get() { return message_; }

    int16_t code();
    uint32_t integer();
    bool boolean();
    std::string text();
    std::string bytes();
    std::string attachment();
    void skip();
    // 0 and the failure text, or an empty optional for a success answer.
    bool failed(std::string* text = nullptr);
    // Reads the leading success code (and checks it).
    void expect_ok();
    // The value of the first element with the code, reading elements of
    // the given shapes; code -2 ends the search.
    bool find_int(int16_t code, uint32_t* value);
    bool find_text(int16_t code, std::string* value);

  private:
    cvm_message* message_ = nullptr;
};

// A raw TCP connection to the server from a loopback (or namespace)
// address of the test's choice, so that connections count as from another
// host; -1 when it cannot be made.
int connect_from(const char* source, uint16_t port, const char* destination = "127.0.0.1");

// A client connection that speaks the protocol directly.
class Client {
  public:
    explicit Client(uint16_t port, const char* host = "127.0.0.1");
    // From the given local (loopback) source address, as another host.
    Client(uint16_t port, const char* host, const char* source);
    ~Client();
    // Sends the request and reads the answer, reading through keep-alives.
    bool exchange(Request& request, Answer& answer, int* keep_alives = nullptr);
    // The TLS handshake with the test PKI's client keys.
    bool start_tls(const vxtest::TestPki& pki, bool with_client_cert = true);
    cv_net_handle* net() { return net_; }
    void set_temp_dir(const std::string& directory);

  private:
    cv_net_handle* net_ = nullptr;
    cve_ssl_handle* ssl_ = nullptr;
    std::string temp_dir_;
};

// A connect request (5, 50) of the given kind of client.
void connect_request(Request& request, int32_t appl_id, const std::string& user,
                     const std::string* password, int minor_version = 27);
// The password as clients send it.
std::string enciphered_password(const std::string& password);

// A client logged on without a password (root's socket on loopback is
// trusted for any user) as a client of version 2.<minor>; its attachments
// arrive in temp_dir.
std::unique_ptr<Client> log_on(uint16_t port, const std::string& temp_dir, int32_t appl_id,
                               const std::string& user = "root", int minor = 27,
                               bool deployment = false);
// Sends the request: the failure text of its answer, empty when it
// succeeded (the answer is then read past its success code).
std::string run(Client& client, Request& request, Answer& answer);

// Walks a job list of the client library: each job's id and scheduler
// information; false when the list could not be had.
bool walk_jobs(nodelink_session* session, query_definition* query,
               const std::function<void(const std::string& id, const std::string& sched)>& visit);

// A client library session of root's, connected to the server under TLS
// without a password (the server trusts root's own loopback sockets);
// nullptr with the error on the stack when it cannot connect. End it with
// end_session.
nodelink_session* connect_root_session(const Server& server, const Installation& install,
                                       int32_t appl_id = 128);
// The same for the test's user with its password, its attachments going to
// `temp_dir` (opened to everyone: the server writes there as the user).
nodelink_session* connect_user_session(const Server& server, const std::string& user,
                                       const std::string& password, const std::string& temp_dir,
                                       int32_t appl_id = 1);
void end_session(nodelink_session* session);

// A local user made for the test when the test runs as root; removed when
// the object goes.
class TestUser {
  public:
    explicit TestUser(const std::string& prefix, const std::string& groups = "");
    ~TestUser();
    bool made() const { return made_; }
    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    static constexpr const char* kPassword = "Hub-Test-5x!";
    // Removes every account still made, for a test about to end without
    // its destructors.
    static void remove_all();

  private:
    void remove();

    std::string name_;
    uid_t uid_ = 0;
    bool made_ = false;
};

using vxtest::account_command;

// A group of the test's own ("<prefix><pid>"), made as root and removed at
// the end, for the AdminGroup setting to name.
class TestGroup {
  public:
    explicit TestGroup(const std::string& prefix) : name_(prefix + std::to_string(getpid())) {
        made_ = geteuid() == 0 && account_command("groupadd " + name_) == 0;
    }
    ~TestGroup() {
        if (made_) account_command("groupdel " + name_);
    }
    TestGroup(const TestGroup&) = delete;
    TestGroup& operator=(const TestGroup&) = delete;
    const std::string& name() const { return name_; }
    bool made() const { return made_; }

  private:
    std::string name_;
    bool made_ = false;
};

}  // namespace hubtest
