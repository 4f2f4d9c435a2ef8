// The scheduler interface server of a test: run as its own process on a
// port of its own, in a scheduler root of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sched_root.h"

struct sa_session;
struct cv_net_handle;
struct cvm_message;

namespace vxtest {

class ApiServer {
  public:
    explicit ApiServer(SchedRoot* root);
    ~ApiServer();
    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    static constexpr int kStartAttempts = 3;
    // Starts the server on a port chosen free; false when it ended (the
    // port was taken meanwhile) or did not listen in time.
    bool start();

    SchedRoot* root_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// One of the scheduler's daemons as its own process, started through its
// launcher with the pid file the scheduler's service would write; ended
// with the object.
class Daemon {
  public:
    Daemon(SchedRoot* root, const char* launcher, const char* pid_file);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

  private:
    pid_t pid_ = -1;
};

// Opens a session as the calling process's own user, without credentials.
sa_session* open_own_session();

// A session through the raw message protocol, to send what the client
// library would not.
struct ConnectRequest {
    const char* user = nullptr;
    int32_t token_type = 0;
    const char* token = nullptr;
    int32_t privileged = 0;
    bool no_credentials = false;
};
class RawSession {
  public:
    explicit RawSession(uint16_t port);
    ~RawSession();
    RawSession(const RawSession&) = delete;
    RawSession& operator=(const RawSession&) = delete;
    bool connected() const { return connected_; }
    // The status of the answer: 1 TRUE, 0 FALSE, -1 no answer (the server
    // closed the session).
    int connect(const ConnectRequest& request);
    int ping();
    // The text of the last answer (a failure's reason), if it had one.
    const std::string& text() const { return text_; }

  private:
    int exchange();
    std::string text_;

    ::cv_net_handle* connection_ = nullptr;
    ::cvm_message* message_ = nullptr;
    bool connected_ = false;
};

// A local user with a password, made for one test (root only): empty name
// when it cannot be made. A test that needs two gives each its own suffix.
class TestUser {
  public:
    explicit TestUser(const std::string& suffix = "");
    ~TestUser();
    const std::string& name() const { return name_; }
    static constexpr const char* kPassword = "Vx-test-Pass1";
    uid_t uid() const;
    gid_t gid() const;

  private:
    std::string name_;
};

// A scheduler job file text for a submit: integer fields by constant, the
// application stage's image and parameters.
struct JobSpec {
    std::string user;
    std::string password;
    int run_option = 0;
    int application_type = 1;
    std::string application;
    std::string parameters;
    std::vector<std::pair<int, int>> ints;
    std::vector<std::pair<int, bool>> flags;
    std::vector<std::pair<int, std::string>> texts;
};
std::string job_file_text(const JobSpec& spec);
std::string job_file_text(const std::string& user, const std::string& password, int run_option,
                          int application_type = 1);

}  // namespace vxtest
