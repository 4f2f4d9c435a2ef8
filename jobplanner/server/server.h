// The scheduler interface server: sessions, answers and handlers.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

#include "groups/job_groups.h"
#include "jobplanner_internal.h"
#include "plantables.h"

namespace jobplanner {

// Who a session acts for.
struct UserRecord {
    std::string name;
    std::string password;
    std::string domain;
    std::string groups;  // ",<domain>\<group>," per group
    bool has_name = false;
    bool has_domain = false;
    void clear() { *this = UserRecord(); }
};

struct Session {
    cv_net_handle* connection = nullptr;
    int fd = -1;
    cvm_message* message = nullptr;
    UserRecord user;
    UserRecord deployment;
    bool use_deployment = false;
    bool no_credentials = false;
    bool administrator = false;
    int privileged = 0;
    int virtual_user = 0;
    bool connected = false;
    // The connection server vouched, by its trusted token, for the user
    // and the password of this session: its own logon proved them.
    bool password_proved = false;
    // The digest of the user's shadow entry the password was proved against
    // (never the entry itself); empty when the logon could not see it (the
    // connection server's): the session's first submission records it.
    std::string mark_digest;
    // The connection server opened this session for its user, by its
    // trusted token.
    bool vouched = false;
    // The peer's socket belongs to root (the scheduler's own daemons).
    bool root_peer = false;
    uid_t peer_uid = static_cast<uid_t>(-1);
    // The local account a session without credentials was trusted as (its
    // socket is that account's, or root's naming it): a process of that
    // account on this host. -1 for every other session.
    uid_t local_account = static_cast<uid_t>(-1);
    bool channel = false;
    FILE* held_lock = nullptr;
    // Connects of this session whose token or logon failed.
    int failed_connects = 0;
    // Answers wait in the message until the server sends them outside its
    // dispatch lock, so a peer that does not read holds up no one else.
    bool defer_answer = false;
    bool answer_pending = false;

    const UserRecord& checked_user() const { return use_deployment ? deployment : user; }
};

class ConnectGuard;

// The server's state for its handlers.
struct ServerState {
    JobGroupList groups;
    FILE* log = nullptr;
    // Bounds on failed connects; none without it.
    ConnectGuard* guard = nullptr;
};

// Channel codes of the daemons.
enum {
    JOBPLANNER_ACTIVE_CHANNEL = 16,
    JOBPLANNER_SUBMIT_CHANNEL = 33,
    JOBPLANNER_ARCHIVE_CHANNEL = 34,
    JOBPLANNER_G_ACTIVE_CHANNEL = 38,
    JOBPLANNER_PERFORM_CHANNEL = 44
};
enum {
    SAS_ADD_TO_GROUP = 35,
    SAS_DELETE_FROM_GROUP = 36,
    SAS_ABORT_GROUP = 37,
    SAS_DELETE_GROUP = 39
};

// Answers: each returns the result of sending (1 keeps the session).
int sas_send(Session* session);
int sas_send_ok_status(Session* session);
int sas_send_error_status(Session* session);
int sas_send_unsupported(Session* session);
// The failure answer of a request, with the thread's error text.
int sas_send_failure(Session* session, int16_t request);

// One request on a session: received, handled and answered; 0 closes the
// session.
int sas_dispatch(ServerState* server, Session* session);
// The two halves of it: the receive of one message, and the handling of
// the message received.
int sas_receive(Session* session);
int sas_handle_request(ServerState* server, Session* session);
// Sends an answer a handler left waiting (defer_answer); 1 when there was
// none.
int sas_send_pending(Session* session);

int sas_handle_connect(ServerState* server, Session* session);
// The owner of the peer's socket of a TCP connection on this host.
bool peer_socket_owner(int fd, uid_t* uid);

// Handlers of the requests on jobs.
int sas_handle_submit(ServerState* server, Session* session);
int sas_handle_get_dir(ServerState* server, Session* session);
int sas_handle_job_exists(ServerState* server, Session* session);
int sas_handle_get_job_state(ServerState* server, Session* session);
int sas_handle_set_lock(ServerState* server, Session* session);
int sas_handle_get_alternate_dir(ServerState* server, Session* session);
int sas_handle_create_group(ServerState* server, Session* session);
int sas_handle_add_to_group(ServerState* server, Session* session);
int sas_handle_delete_from_group(ServerState* server, Session* session);
int sas_handle_delete_group(ServerState* server, Session* session);
int sas_handle_set_distribution_list(ServerState* server, Session* session);
int sas_handle_touch_job(ServerState* server, Session* session);
int sas_handle_sanity_check(ServerState* server, Session* session);
int sas_handle_enum(ServerState* server, Session* session);
int sas_handle_details(ServerState* server, Session* session);
// Performance data (request 45): the sampled values of one counter in a
// range of times, newest first; a query that fails closes the session.
int sas_handle_query_perform_data(ServerState* server, Session* session);
// The values of the counter between the bounds (0: no bound), which are
// narrowed to the times returned; 0 when the counter is not sampled or
// its ring file cannot be read.
int perform_query(const char* path, int32_t* lower, int32_t* upper,
                  std::vector<std::string>* values);

// A job's state as one bit of the state mask; 0 for an unknown state.
int translate_job_state(int32_t state);

// Rights: whether the session may act on the job.
int operation_allowed_to_user(const Session& session, const char* operation, const char* job_id);
// The check of a job id that a request names: 1 when the session may act on
// the job; with `must_exist` false an id that names no job passes too (the
// request then finds nothing to reveal or change). 0 refused, with the
// reason on the thread's error stack.
int session_may_name_job(const Session& session, const std::string& job_id, bool must_exist);
int check_privileged_user(conf_handle* handle, const UserRecord& user);

// Releases a session's lock and everything it holds.
void free_session(Session* session);

// The interface server's entry (function 4).
int api_server_main(GAhandle handle);

}  // namespace jobplanner
