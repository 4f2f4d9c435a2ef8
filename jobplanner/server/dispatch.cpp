// Dispatch of one request and the answers several requests share.
#include <string>
#include <vector>

#include "control/breakpoints.h"
#include "control/control.h"
#include "daemons/daemons.h"
#include "server/server.h"

namespace jobplanner {

namespace {

using Handler = int (*)(ServerState*, Session*);

// Where a request names jobs. Every job id a request names is checked in
// the dispatch, before its handler runs, with the rights check of job
// details and control (the job's owner, a privileged session, what
// administrators may do, a process of root's or of the owner's own account
// on this host). Every element of an id's code counts, wherever it stands
// in the message, so that no reading of a handler takes an id the check
// did not see.
struct JobIds {
    int16_t element;  // the job the request acts on or tells of; -1 none
    int16_t listed;   // -1, or the jobs it lists besides (members, terms)
    bool changes;     // it writes, signals or locks the job: the job must exist
};

constexpr JobIds reads(int16_t element) {
    return {element, -1, false};
}
constexpr JobIds changes(int16_t element, int16_t listed = -1) {
    return {element, listed, true};
}
// Requests that name no job here: submit checks the job an update replaces
// and control each job of its request, in their own operations, whose
// answers carry the refusal; an enumeration leaves out the jobs the session
// may not see. Job exists answers everyone: it tells no more than whether
// an id is taken, which the refusal of any request here tells as well.
constexpr JobIds kNoJobChecked{-1, -1, false};

// Every route says where its request names jobs: a new one cannot leave
// that out.
struct Route {
    constexpr Route(int16_t code, Handler call, JobIds ids)
        : request(code), handler(call), jobs(ids) {}
    int16_t request;
    Handler handler;
    JobIds jobs;
};

int ping(ServerState*, Session* session) {
    return sas_send_ok_status(session);
}

int set_bp(ServerState* server, Session* session) {
    return sas_handle_bp_command(server, session, SA_REQ_SET_BP);
}
int add_bp(ServerState* server, Session* session) {
    return sas_handle_bp_command(server, session, SA_REQ_ADD_BP);
}
int delete_bp(ServerState* server, Session* session) {
    return sas_handle_bp_command(server, session, SA_REQ_DELETE_BP);
}
int set_wakeup(ServerState* server, Session* session) {
    return sas_handle_bp_command(server, session, SA_REQ_SET_WAKEUP);
}

// Requests a session may send once it has connected.
constexpr Route kRoutes[] = {
    {SA_REQ_SUBMIT, sas_handle_submit, kNoJobChecked},
    {SA_REQ_CONTROL, sas_handle_control, kNoJobChecked},
    {SA_REQ_JOB_DIR, sas_handle_get_dir, reads(1)},
    {SA_REQ_ENUM, sas_handle_enum, kNoJobChecked},
    {SA_REQ_DETAILS, sas_handle_details, reads(1)},
    {SA_REQ_JOB_EXISTS, sas_handle_job_exists, kNoJobChecked},
    {SA_REQ_JOB_STATE, sas_handle_get_job_state, reads(1)},
    {SA_REQ_LOCK, sas_handle_set_lock, changes(0)},
    {SA_REQ_ALT_DIR, sas_handle_get_alternate_dir, reads(0)},
    {SA_REQ_CREATE_GROUP, sas_handle_create_group, kNoJobChecked},
    {SA_REQ_SET_DIST_LIST, sas_handle_set_distribution_list, changes(0, 2)},
    {SA_REQ_SANITY, sas_handle_sanity_check, kNoJobChecked},
    {SA_REQ_TOUCH, sas_handle_touch_job, changes(38)},
    {SA_REQ_IS_BP_SET, sas_handle_is_bp_set, reads(1)},
    {SA_REQ_SET_BP, set_bp, changes(1)},
    {SA_REQ_ADD_BP, add_bp, changes(1)},
    {SA_REQ_DELETE_BP, delete_bp, changes(1)},
    {SA_REQ_SET_WAKEUP, set_wakeup, changes(1, 5)},
    {SA_REQ_LAST_BP, sas_handle_get_last_reported_bp, reads(1)},
    {SA_REQ_PERFORM, sas_handle_query_perform_data, kNoJobChecked},
};

// The daemons' group messages, only on a channel session: the daemons are
// root's own.
constexpr Route kChannelRoutes[] = {
    {SAS_ADD_TO_GROUP, sas_handle_add_to_group, kNoJobChecked},
    {SAS_DELETE_FROM_GROUP, sas_handle_delete_from_group, kNoJobChecked},
    {SAS_DELETE_GROUP, sas_handle_delete_group, kNoJobChecked},
    {SAS_ABORT_GROUP, sas_handle_abort_group, kNoJobChecked},
};

// The lock request's element that tells a lock (nonzero) from a release.
constexpr int16_t kLockFlagElement = 1;

struct NamedJobs {
    std::vector<std::string> named;
    std::vector<std::string> listed;
    bool locks = false;
};

// Reads the ids through a second reader over the message received, so the
// handler still reads the message from its start. Elements are taken by
// type as the handlers take them: an id is a string.
bool read_named_jobs(cvm_message* message, const JobIds& ids, NamedJobs* jobs) {
    const void* buffer = nullptr;
    uint32_t size = 0;
    cvm_message* reader = nullptr;
    if (!cvm_get_message_ptr(message, &buffer) || !cvm_get_size(message, &size) ||
        !cvm_read_message_to_handle(&reader, buffer, size))
        return false;
    int16_t code = 0;
    bool ok = cvm_get_code(reader, &code) != 0;  // the request's own code
    while (ok && cvm_get_code(reader, &code)) {
        if (code == CVM_END_CODE) continue;
        char* text = nullptr;
        uint32_t number = 0;
        int flag = 0;
        if (cvm_get_string(reader, &text)) {
            std::string id = text != nullptr ? text : "";
            cv_free(&text);
            if (code == ids.element) jobs->named.push_back(id);
            if (code == ids.listed) jobs->listed.push_back(id);
        } else if (cvm_get_int(reader, &number)) {
            if (code == kLockFlagElement && number != 0) jobs->locks = true;
        } else if (cvm_get_bool(reader, &flag)) {
            if (code == kLockFlagElement && flag != 0) jobs->locks = true;
        } else {
            ok = cvm_skip_element(reader) != 0;
        }
    }
    cvm_free_handle(&reader);
    err_clear_error_stack();
    return ok;
}

// True when the session may send the request for the jobs it names; else
// the request's failure answer has gone out and *sent holds its result.
bool job_rights_allow(ServerState* server, Session* session, const Route& route, int* sent) {
    const JobIds& ids = route.jobs;
    if (ids.element < 0 && ids.listed < 0) return true;
    NamedJobs jobs;
    if (!read_named_jobs(session->message, ids, &jobs)) {
        // A message its handler could not read either: the session ends.
        write_log_line(server->log, "request %d cannot be read", route.request);
        *sent = 0;
        return false;
    }
    // A release of the session's own lock acts on no job.
    bool checked = route.request != SA_REQ_LOCK || jobs.locks;
    auto refuse = [&](const std::string& id) {
        write_log_line(server->log, "request %d on job <%s> refused: %s", route.request, id.c_str(),
                       err_get_error_msg());
        *sent = sas_send_failure(session, route.request);
        return false;
    };
    for (const std::string& id : jobs.named)
        if (checked && !id.empty() && !session_may_name_job(*session, id, ids.changes))
            return refuse(id);
    for (const std::string& id : jobs.listed)
        if (!id.empty() && !session_may_name_job(*session, id, false)) return refuse(id);
    err_clear_error_stack();
    return true;
}

bool is_channel_code(int16_t code) {
    return code == JOBPLANNER_ACTIVE_CHANNEL || code == JOBPLANNER_SUBMIT_CHANNEL ||
           code == JOBPLANNER_ARCHIVE_CHANNEL || code == JOBPLANNER_G_ACTIVE_CHANNEL ||
           code == JOBPLANNER_PERFORM_CHANNEL;
}

bool is_group_message(int16_t code) {
    return code == SAS_ADD_TO_GROUP || code == SAS_DELETE_FROM_GROUP || code == SAS_ABORT_GROUP ||
           code == SAS_DELETE_GROUP;
}

// How a request fails: its answer code and where the error text goes.
struct FailureForm {
    int16_t request;
    int16_t answer;
    int16_t status_code;  // -1: none
    int16_t text_code;
    int16_t minus_one_code;  // -1: none; an int -1 after the text
};

constexpr FailureForm kFailureForms[] = {
    {SA_REQ_SUBMIT, SA_ANS_SUBMIT, 1, 3, -1},
    {SA_REQ_CONTROL, SA_ANS_CONTROL, 1, 3, -1},
    {SA_REQ_JOB_DIR, SA_ANS_JOB_DIR, 1, 3, -1},
    {SA_REQ_ENUM, SA_ANS_ENUM, 1, 3, -1},
    {SA_REQ_DETAILS, SA_ANS_DETAILS, 1, 4, -1},
    {SA_REQ_JOB_EXISTS, SA_ANS_JOB_EXISTS, 1, 3, -1},
    {SA_REQ_IS_BP_SET, SA_ANS_IS_BP_SET, -1, 2, 1},
    {SA_REQ_LAST_BP, SA_ANS_LAST_BP, -1, 3, -1},
    {SA_REQ_JOB_STATE, SA_ANS_JOB_STATE, -1, 1, 0},
    {SA_REQ_LOCK, SA_ANS_LOCK, 1, 3, -1},
    {SA_REQ_ALT_DIR, SA_ANS_ALT_DIR, 0, 2, -1},
    {SA_REQ_CREATE_GROUP, SA_ANS_CREATE_GROUP, 0, 2, -1},
    {SA_REQ_SANITY, SA_ANS_SANITY, -1, 1, 0},
};

}  // namespace

int sas_send(Session* session) {
    if (session->defer_answer) {
        session->answer_pending = true;
        return 1;
    }
    return cvm_send(session->message, session->connection, 1);
}

int sas_send_pending(Session* session) {
    if (!session->answer_pending) return 1;
    session->answer_pending = false;
    return cvm_send(session->message, session->connection, 1);
}

int sas_send_ok_status(Session* session) {
    cvm_init_handle(session->message);
    cvm_insert_code(session->message, SA_ANS_STATUS);
    cvm_set_bool(session->message, 0, 1);
    return sas_send(session);
}

int sas_send_error_status(Session* session) {
    std::string text = err_get_error_msg();
    cvm_init_handle(session->message);
    cvm_insert_code(session->message, SA_ANS_STATUS);
    cvm_set_bool(session->message, 0, 0);
    cvm_set_string(session->message, 1, text.c_str());
    return sas_send(session);
}

int sas_send_unsupported(Session* session) {
    cvm_init_handle(session->message);
    cvm_insert_code(session->message, JOBPLANNER_UNSUPPORTED);
    return sas_send(session);
}

int sas_send_failure(Session* session, int16_t request) {
    for (const FailureForm& form : kFailureForms) {
        if (form.request != request) continue;
        std::string text = err_get_error_msg();
        cvm_init_handle(session->message);
        cvm_insert_code(session->message, form.answer);
        if (form.status_code >= 0) cvm_set_bool(session->message, form.status_code, 0);
        cvm_set_string(session->message, form.text_code, text.c_str());
        if (form.minus_one_code >= 0)
            cvm_set_int(session->message, form.minus_one_code, static_cast<uint32_t>(-1));
        return sas_send(session);
    }
    return sas_send_error_status(session);
}

int sas_receive(Session* session) {
    return cvm_init_handle(session->message) && cvm_recv(session->message, session->connection);
}

int sas_dispatch(ServerState* server, Session* session) {
    if (!sas_receive(session)) return 0;
    int keep = sas_handle_request(server, session);
    int sent = sas_send_pending(session);
    return keep && sent;
}

int sas_handle_request(ServerState* server, Session* session) {
    int16_t code = 0;
    if (!cvm_get_code(session->message, &code)) return 0;
    if (code == SA_REQ_CONNECT) return sas_handle_connect(server, session);
    if (code == SA_REQ_PING) return ping(server, session);
    if (is_channel_code(code)) {
        // Channels are the scheduler's own daemons, which run as root.
        if (!session->root_peer) {
            write_log_line(server->log, "channel %d refused: the peer is not root", code);
            return 0;
        }
        write_log_line(server->log, "daemon channel %d opened", code);
        session->channel = true;
        return 1;
    }
    if (is_group_message(code)) {
        if (!session->channel) return 0;
        for (const Route& route : kChannelRoutes)
            if (route.request == code) return route.handler(server, session);
        return 1;
    }
    for (const Route& route : kRoutes) {
        if (route.request != code) continue;
        if (!session->connected) {
            err_add_error(kErrBadCredentials);
            return sas_send_failure(session, code);
        }
        int refused = 0;
        if (!job_rights_allow(server, session, route, &refused)) return refused;
        return route.handler(server, session);
    }
    return sas_send_unsupported(session);
}

}  // namespace jobplanner
