// The sessions the server opens for its handlers: the connection's session
// with the local scheduler, sessions to satellites, and the privileged-user
// decision with the trusted token the scheduler checks.
#pragma once

#include <string>

#include "connection/thread_data.h"

struct nodelink_session;

namespace connhub {

// Sets the administrator and privileged flags and the trusted digest of the
// connected user (the thread acts as that user). Always 1.
int handle_privileged_user(unsigned char* digest, const std::string& user,
                           const std::string& password, const std::string& domain,
                           bool deployment_mode, int* privileged, int* admin);

// (Re)opens the connection's session with the local scheduler.
int allocate_sa_handle(thread_data* state);
// server.conf's "Running Status" of the scheduler interface; the status is
// left as it was when the file cannot be read.
int get_scheduler_running_status(int* status);
// 1 when the scheduler interface server runs (its pid file names a live
// process).
int is_scheduler_up();
// Opens the connection's scheduler session when it has none.
bool ensure_sa_handle(thread_data* state);

// A connected session to a satellite from the credentials a console sent
// (the text of a job file); nullptr with the reason on the error stack.
nodelink_session* get_sat_session(const std::string& credentials);
// The satellite's port: the configured one, else this installation's.
int get_port(int32_t configured);
int disconnect_sat_session(nodelink_session* session);
void free_sat_session(nodelink_session** session);

// Fetches a satellite's file through a session of its own.
bool fetch_satellite_file(const std::string& credentials, const std::string& remote,
                          const std::string& local, int32_t mode);

// The satellite session of one handler call, closed and freed on every
// path.
class SatelliteSession {
  public:
    explicit SatelliteSession(const std::string& credentials)
        : session_(get_sat_session(credentials)) {}
    ~SatelliteSession() {
        disconnect_sat_session(session_);
        free_sat_session(&session_);
    }
    SatelliteSession(const SatelliteSession&) = delete;
    SatelliteSession& operator=(const SatelliteSession&) = delete;
    nodelink_session* get() const { return session_; }
    explicit operator bool() const { return session_ != nullptr; }

  private:
    nodelink_session* session_;
};

}  // namespace connhub
