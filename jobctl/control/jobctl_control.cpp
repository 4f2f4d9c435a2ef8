// Handlers of the job-control and settings verbs: hold, resume, abort and
// delete one job, purge finished jobs, preview and confirm, scramble a
// password, keep the user's connection defaults, print versions and check
// the scheduler's health.
#include "jobctl_control.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_internal.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

enum {
    MSG_SCHKILL = 0x8334,
    MSG_SCHPID = 0x8335,
    MSG_HJ = 0x8343,
    MSG_RJ = 0x8344,
    MSG_AJ = 0x8345,
    MSG_DJ = 0x8346,
    MSG_SETS = 0x834C,
    MSG_HJS = 0x8352,
    MSG_RJS = 0x8353,
    MSG_AJS = 0x8354,
    MSG_DJS = 0x8355,
    MSG_PJS = 0x8356,
    MSG_CON_TEXT = 0x8361,
    MSG_CNFS = 0x8362,
    MSG_PRVE = 0x8371,
    MSG_CNFE = 0x8372
};

enum { CONTROL_ABORT = 0, CONTROL_HOLD = 1, CONTROL_RESUME = 2, CONTROL_DELETE = 3 };

const char* const kUserKey = "SOFTWARE\\Vantorix";

// A job id of the line as control records carry it; false (with the
// message) for one that does not fit.
bool job_id_text(int id, char* text) {
    cli_parse_node* node = nullptr;
    if (!cli_get_value(id, 'Q', &node) || node == nullptr) return false;
    std::snprintf(text, NODELINK_JOB_ID_SIZE, "%d", node->number);
    return true;
}

void delete_once_archived(session_handle session, const std::vector<control_req*>& records);

int send_one_control(session_handle session, const char* job_id, int code, const char* parameter) {
    if (std::strlen(job_id) >= NODELINK_JOB_ID_SIZE)
        return params_error("send_job_control", "job_id");
    control_req record{};
    std::snprintf(record.job_id, sizeof record.job_id, "%s", job_id);
    record.operation = code;
    std::string copy = parameter != nullptr ? parameter : "";
    record.parameters = parameter != nullptr ? copy.data() : nullptr;
    control_req* table[] = {&record};
    int ok = nodelink_control(session, table, 1);
    if (ok && code == CONTROL_DELETE) delete_once_archived(session, {&record});
    if (ok && record.result != 1) {
        api_trace("command result is %d\n", record.result);
        err_set_error(MSG_CON_TEXT, record.error_message != nullptr ? record.error_message : "");
        ok = 0;
    }
    std::free(record.error_message);
    return ok;
}

struct SingleJobVerb {
    const char* name;
    int code;
    int success;
    int failure;
};

// The scheduler refuses to delete a job that is not archived with this
// text (its answer carries no code for a single job).
bool is_refusal_as_active(const char* text) {
    return text != nullptr && std::strstr(text, "cannot delete job") != nullptr;
}

bool refused_as_active() {
    return is_refusal_as_active(err_get_error_msg());
}

bool add_filter(query_definition* definition, int field, const std::string& value) {
    std::string item = "(x|" + value + ")";
    return nodelink_add_item_to_qd(definition, field, item.c_str()) != 0;
}

// A job that has ended is listed as such a moment before the scheduler
// has moved it to the archive, and only an archived job can be deleted:
// the delete of a job listed as ended is sent again until the archive has
// it (its move follows the end at once; the wait is for a loaded host).
constexpr int kArchiveWaitMs = 20000;
constexpr int kArchiveLookMs = 250;
constexpr int kEndedMask =
    (1 << QMT_API_COMPLETED_SUCCESS) | (1 << QMT_API_COMPLETED_ERROR) | (1 << QMT_API_ABORTED);

bool refused_as_unarchived(const control_req& record) {
    return record.result == 0 && is_refusal_as_active(record.error_message);
}

// The jobs listed as ended, by the state their records give; empty when
// the list cannot be had.
std::set<std::string> listed_as_ended(session_handle session) {
    std::set<std::string> ended;
    query_definition* definition = nodelink_init_qd();
    conf_handle* record = nullptr;
    query_context* context = nullptr;
    bool ok = definition != nullptr && nodelink_add_section_to_qd(definition, "Query Section") &&
              add_filter(definition, 10103, std::to_string(kEndedMask)) &&
              conf_allocate_handle(&record) &&
              conf_set_table(record, get_query_fields_table(), get_Num_QueryFields()) &&
              (context = nodelink_init_query(session, QMT_QUERY_BASIC, definition, nullptr, nullptr,
                                             nullptr)) != nullptr;
    while (ok) {
        char* job_text = nullptr;
        char* sched_text = nullptr;
        int job_length = 0;
        int sched_length = 0;
        int changed = 0;
        char id[NODELINK_JOB_ID_SIZE] = {};
        int32_t state = -1;
        char* unique_id = nullptr;
        if (!nodelink_query_next_job(context, &job_text, &job_length, &sched_text, &sched_length,
                                     &changed, id))
            break;
        if (sched_text != nullptr && conf_read_buffer_to_handle(record, sched_text) &&
            conf_get_string_field_by_const(record, 10203, &unique_id) && unique_id != nullptr &&
            conf_get_int_field_by_const(record, 10103, &state) && state >= 0 && state < 31 &&
            (kEndedMask & (1 << state)) != 0)
            ended.insert(unique_id);
    }
    if (context != nullptr) nodelink_close_query(context);
    if (definition != nullptr) nodelink_free_qd(definition);
    conf_free_handle(&record);
    err_clear_error_stack();
    return ended;
}

// Sends the deletes the scheduler refused as of jobs not yet archived
// again, for the jobs listed as ended, until each is taken or refused for
// another reason, or the wait is over. The records keep the last answer.
void delete_once_archived(session_handle session, const std::vector<control_req*>& records) {
    std::vector<control_req*> waiting;
    for (control_req* record : records)
        if (refused_as_unarchived(*record)) waiting.push_back(record);
    if (waiting.empty()) return;
    const std::set<std::string> ended = listed_as_ended(session);
    std::erase_if(waiting, [&](control_req* record) { return ended.count(record->job_id) == 0; });
    for (int waited = 0; !waiting.empty() && waited < kArchiveWaitMs; waited += kArchiveLookMs) {
        usleep(kArchiveLookMs * 1000);
        std::vector<std::string> refusals;
        for (control_req* record : waiting) {
            refusals.emplace_back(record->error_message != nullptr ? record->error_message : "");
            std::free(record->error_message);
            record->error_message = nullptr;
        }
        if (!nodelink_control(session, waiting.data(), static_cast<int>(waiting.size()))) {
            // The earlier refusals stand.
            for (size_t i = 0; i < waiting.size(); ++i) {
                std::free(waiting[i]->error_message);
                waiting[i]->error_message = strdup(refusals[i].c_str());
                waiting[i]->result = 0;
            }
            err_clear_error_stack();
            return;
        }
        std::erase_if(waiting, [](control_req* record) { return !refused_as_unarchived(*record); });
    }
}

int single_job(session_handle session, const SingleJobVerb& verb) {
    api_trace("->%s\n", verb.name);
    char job_id[NODELINK_JOB_ID_SIZE] = {};
    if (!job_id_text(QID_JOB_ID, job_id)) return 0;
    std::string parameter;
    const char* given = nullptr;
    if (verb.code == CONTROL_HOLD) {
        cli_parse_node* node = nullptr;
        if (cli_get_value(QID_HOLD_UNTIL, 'Q', &node) && node != nullptr) {
            struct tm when = node->date;
            when.tm_isdst = -1;
            parameter = std::to_string(static_cast<long>(std::mktime(&when))) + " " +
                        (node->value != nullptr ? node->value : "");
        } else {
            parameter = "0 0";
        }
        given = parameter.c_str();
    } else if (verb.code == CONTROL_ABORT) {
        const char* reason = qualifier_text(QID_REASON);
        parameter = reason != nullptr ? reason : "QMT-E-Aborted by user";
        given = parameter.c_str();
    }
    if (!send_job_control(job_id, verb.code, given, session)) {
        if (verb.code == CONTROL_DELETE && refused_as_active())
            err_add_error(ERR_GEN_GENERAL,
                          ("only an ended job can be deleted: abort job <" + std::string(job_id) +
                           "> first (abort -job_id=" + job_id + "), then delete it")
                              .c_str());
        err_add_error(verb.failure, job_id);
        return 0;
    }
    err_set_error(verb.success, job_id);
    return 1;
}

// ---- Purge -----------------------------------------------------------------------------------

// The controller takes a delete and its archive daemon removes the job
// moments later: a purge answers once the jobs it deleted are gone, so
// that what it says is what the list shows. It waits while jobs go, and
// gives up once none has gone for this long (the archive daemon is down
// or stuck): those it counts as marked for deletion, not as purged.
constexpr int kPurgeStallMs = 10000;
constexpr int kPurgeLookMs = 250;

struct PurgeCounts {
    int purged = 0;
    int marked = 0;  // taken by the controller, not gone yet
    int requested = 0;
};

// The query of the jobs a purge asks for, from its qualifiers; NULL on
// failure. The caller frees it.
query_definition* purge_definition(bool traced) {
    query_definition* definition = nodelink_init_qd();
    bool ok = definition != nullptr && nodelink_add_section_to_qd(definition, "Query Section");
    int mask = 0x58;
    if (const char* states = qualifier_text(QID_STATE)) mask = get_state_mask(states);
    if (traced) api_trace("state <%d>\n", mask);
    ok = ok && add_filter(definition, 10103, std::to_string(mask));
    const struct {
        int qualifier;
        int field;
        const char* trace;
    } kFilters[] = {{QID_SATELLITE, 11801, "satellite filter <%s>\n"},
                    {QID_JOB_ID, 10203, "id filter <%s>\n"},
                    {QID_NAME, 10201, "name filter <%s>\n"}};
    for (const auto& filter : kFilters) {
        const char* value = qualifier_text(filter.qualifier);
        if (!ok || value == nullptr) continue;
        if (traced) api_trace(filter.trace, value);
        ok = add_filter(definition, filter.field, value);
    }
    if (ok) return definition;
    if (definition != nullptr) nodelink_free_qd(definition);
    return nullptr;
}

// Waits until the jobs are no longer listed; *gone marks those that went.
void wait_until_gone(session_handle session, const std::vector<std::string>& ids,
                     std::vector<bool>* gone) {
    gone->assign(ids.size(), false);
    query_definition* definition = ids.empty() ? nullptr : purge_definition(false);
    size_t left = ids.size();
    int stalled_ms = 0;
    while (definition != nullptr && left > 0 && stalled_ms < kPurgeStallMs) {
        char** listed = nullptr;
        if (!nodelink_get_jobs_list(session, 4, definition, &listed)) break;
        std::set<std::string> still;
        for (char** id = listed; id != nullptr && *id != nullptr; ++id) still.insert(*id);
        nodelink_free_jobs_list(listed);
        size_t before = left;
        for (size_t i = 0; i < ids.size(); ++i) {
            if ((*gone)[i] || still.count(ids[i]) != 0) continue;
            (*gone)[i] = true;
            --left;
        }
        stalled_ms = left < before ? 0 : stalled_ms + kPurgeLookMs;
        if (left > 0) usleep(kPurgeLookMs * 1000);
    }
    err_clear_error_stack();
    if (definition != nullptr) nodelink_free_qd(definition);
}

void log_purged(bool logging, const control_req& record, bool gone) {
    if (!logging) return;
    if (record.result == 0)
        print_to_output_stream("QMT-E-PURGE: failed to purge job <%s>\n %s\n", record.job_id,
                               record.error_message != nullptr ? record.error_message : "");
    else if (gone)
        print_to_output_stream("QMT-I-PURGE: job <%s> successfully purged\n", record.job_id);
    else
        print_to_output_stream("QMT-I-PURGE: job <%s> marked for deletion\n", record.job_id);
}

// Sends the records in one request and counts them once the jobs it
// deleted are gone.
bool purge_records(session_handle session, std::vector<control_req>* records, bool logging,
                   bool each_logged_as_refused, PurgeCounts* counts) {
    if (records->empty()) return true;
    std::vector<control_req*> table;
    for (control_req& record : *records) table.push_back(&record);
    int ok = nodelink_control(session, table.data(), static_cast<int>(table.size()));
    if (ok) delete_once_archived(session, table);
    std::vector<std::string> taken;
    for (const control_req& record : *records)
        if (ok && record.result != 0) taken.push_back(record.job_id);
    std::vector<bool> gone;
    wait_until_gone(session, taken, &gone);
    size_t next = 0;
    for (control_req& record : *records) {
        if (ok) {
            bool went = record.result != 0 && gone[next++];
            if (logging && record.result == 0 && each_logged_as_refused)
                print_to_output_stream("Job id = %s error is = %s\n", record.job_id,
                                       record.error_message != nullptr ? record.error_message : "");
            else
                log_purged(logging, record, went);
            if (went) ++counts->purged;
            if (record.result != 0 && !went) ++counts->marked;
        }
        std::free(record.error_message);
        record.error_message = nullptr;
    }
    return ok != 0;
}

bool purge_one(session_handle session, const char* job_id, bool logging, PurgeCounts* counts) {
    std::vector<control_req> records(1);
    std::snprintf(records[0].job_id, sizeof records[0].job_id, "%s", job_id);
    records[0].operation = CONTROL_DELETE;
    ++counts->requested;
    purge_records(session, &records, logging, false, counts);
    return true;
}

}  // namespace

void delete_ended_once_archived(session_handle session, control_req** table, int count) {
    std::vector<control_req*> records;
    for (int i = 0; i < count; ++i)
        if (table[i]->operation == CONTROL_DELETE) records.push_back(table[i]);
    delete_once_archived(session, records);
}

int send_job_control(const char* job_id, int code, const char* parameter, session_handle given) {
    CommandSession session(given);
    if (!session.open(2)) return 0;
    return send_one_control(session.get(), job_id, code, parameter);
}

int get_state_mask(const char* list) {
    static const char* const kStates[] = {"submitted", "initializing", "running",     "completed",
                                          "failed",    "interrupted",  "aborted",     "scheduled",
                                          "hold",      "recovering",   "confirm_wait"};
    int mask = 0;
    std::string items = list != nullptr ? list : "";
    size_t at = 0;
    while (at <= items.size()) {
        size_t end = items.find(',', at);
        std::string item =
            items.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (int bit = 0; bit < 11; ++bit) {
            if (item != kStates[bit]) continue;
            mask |= 1 << bit;
            api_trace("state = %s <%d>\n", bit == 1 ? "initialized" : kStates[bit], mask);
        }
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return mask;
}

int hold_handler(session_handle session, int) {
    return single_job(session, {"hold", CONTROL_HOLD, MSG_HJS, MSG_HJ});
}

int resume_handler(session_handle session, int) {
    return single_job(session, {"resume", CONTROL_RESUME, MSG_RJS, MSG_RJ});
}

int abort_handler(session_handle session, int) {
    return single_job(session, {"abort", CONTROL_ABORT, MSG_AJS, MSG_AJ});
}

int delete_handler(session_handle session, int) {
    return single_job(session, {"delete", CONTROL_DELETE, MSG_DJS, MSG_DJ});
}

int purge_handler(session_handle given, int) {
    api_trace("purge()\n");
    conf_handle* record = nullptr;
    query_definition* definition = purge_definition(true);
    bool ok = definition != nullptr && conf_allocate_handle(&record) &&
              conf_set_table(record, get_query_fields_table(), get_Num_QueryFields());
    bool asking = switch_given(QID_CONFIRM) != 0;
    bool logging = switch_given(QID_LOG) == 1;
    CommandSession session(given);
    query_context* context = nullptr;
    ok = ok && session.open(2) &&
         (context = nodelink_init_query(session.get(), QMT_QUERY_BASIC, definition, nullptr,
                                        nullptr, nullptr)) != nullptr;
    PurgeCounts counts;
    std::vector<control_req> collected;
    while (ok) {
        char* job_text = nullptr;
        char* sched_text = nullptr;
        int job_length = 0;
        int sched_length = 0;
        int changed = 0;
        char id[NODELINK_JOB_ID_SIZE] = {};
        if (!nodelink_query_next_job(context, &job_text, &job_length, &sched_text, &sched_length,
                                     &changed, id))
            break;
        char* unique_id = nullptr;
        if (sched_text == nullptr || !conf_read_buffer_to_handle(record, sched_text) ||
            !conf_get_string_field_by_const(record, 10203, &unique_id) || unique_id == nullptr) {
            ok = false;
            break;
        }
        if (!asking) {
            control_req entry{};
            std::snprintf(entry.job_id, sizeof entry.job_id, "%s", unique_id);
            entry.operation = CONTROL_DELETE;
            collected.push_back(entry);
            continue;
        }
        std::string question =
            std::string("QMT-I-UI: Purge job <") + unique_id +
            "> ( y(es) /n(o) /a(ll) /q(uit) )?\n\t(Note: to avoid confirmation add -noconfirm "
            "to the command)?";
        char answer = ask_user(question, "ynaq", 'y', 'q');
        if (answer == 'q') break;
        if (answer == 'n') continue;
        if (answer == 'a') asking = false;
        purge_one(session.get(), unique_id, logging, &counts);
    }
    if (ok) {
        counts.requested += static_cast<int>(collected.size());
        if (!collected.empty())
            api_trace("Number of Jobs found <%d>\n", static_cast<int>(collected.size()));
        ok = purge_records(session.get(), &collected, logging, true, &counts);
    }
    if (ok) {
        print_to_output_stream("QMT-I-MPURGE: Purged <%d> jobs out of <%d> requested\n",
                               counts.purged, counts.requested);
        if (counts.marked > 0)
            print_to_output_stream(
                "QMT-I-MPURGE: <%d> more jobs are marked for deletion and not gone yet\n",
                counts.marked);
        err_set_error(MSG_PJS, counts.purged);
    }
    if (context != nullptr && !nodelink_close_query(context)) api_trace("vx_close_query failed\n");
    if (definition != nullptr) nodelink_free_qd(definition);
    conf_free_handle(&record);
    return ok ? 1 : 0;
}

int preview_handler(session_handle given, int) {
    api_trace("->preview\n");
    CommandSession session(given);
    if (!session.open(2)) return 0;
    char job_id[NODELINK_JOB_ID_SIZE] = {};
    if (!job_id_text(QID_JOB_ID, job_id)) return 0;
    int size = 0;
    std::string text;
    bool ok = jobctl_get_job_preview_buffer(session.get(), job_id, nullptr, &size) != 0;
    if (ok) {
        text.assign(static_cast<size_t>(size) + 1, '\0');
        ok = jobctl_get_job_preview_buffer(session.get(), job_id, text.data(), &size) != 0;
    }
    if (!ok) {
        // Over the reason the controller gave (no such job, no preview yet).
        err_add_error(MSG_PRVE, job_id);
        return 0;
    }
    if (FILE* stream = get_output_stream())
        std::fwrite(text.data(), 1, std::strlen(text.c_str()), stream);
    return 1;
}

int confirm_handler(session_handle given, int) {
    api_trace("->confirm\n");
    CommandSession session(given);
    if (!session.open(2)) return 0;
    char job_id[NODELINK_JOB_ID_SIZE] = {};
    if (!job_id_text(QID_JOB_ID, job_id)) return 0;
    int accept = switch_given(QID_REJECT) == 1 ? 0 : 1;
    bool ok = false;
    if (const char* input = qualifier_text(QID_INPUT)) {
        ok = jobctl_confirm_job_preview_file(session.get(), job_id, input, accept) != 0;
    } else {
        char source[NODELINK_FILE_NAME_SIZE] = {};
        char target[NODELINK_FILE_NAME_SIZE] = {};
        ok = nodelink_get_preview_lists(session.get(), job_id, source, target, 0) &&
             nodelink_confirm_operation(session.get(), job_id, source, target, accept, 0);
        if (source[0] != '\0') std::remove(source);
        if (target[0] != '\0') std::remove(target);
    }
    if (!ok) {
        err_add_error(MSG_CNFE, job_id);
        return 0;
    }
    err_set_error(MSG_CNFS, job_id);
    return 1;
}

int scramble_intern(const char* password, char* buffer, int* size) {
    if (password == nullptr) return params_error("scramble", "password");
    if (size == nullptr) return params_error("scramble", "buffer length");
    std::string scrambled;
    if (!scramble_password(password, &scrambled)) return 0;
    int needed = static_cast<int>(scrambled.size()) + 1;
    if (buffer == nullptr) {
        *size = needed;
        return 1;
    }
    if (*size < needed) {
        api_trace("user needs size - <%d>\n", needed);
        *size = needed;
        return 0;
    }
    std::memcpy(buffer, scrambled.c_str(), static_cast<size_t>(needed));
    return 1;
}

int scramble_handler(session_handle, int) {
    const char* password = qualifier_text(QID_PASSWORD);
    std::string scrambled;
    if (password == nullptr || !scramble_password(password, &scrambled)) return 0;
    print_to_output_stream("Your encrypted password is: %s\n", scrambled.c_str());
    return 1;
}

namespace {

// One per-user value of "set"; a failed write fails the command with the
// registry layer's message.
bool store_user_value(const char* name, const std::string& value, bool with_terminator = true) {
    uint32_t size = static_cast<uint32_t>(value.size() + (with_terminator ? 1 : 0));
    return new_reg_set_key_value(kUserKey, name, REG_SZ, value.c_str(), size, REG_ROOT_CURRENT_USER,
                                 0) != 0;
}

bool store_text_qualifier(int id, const char* name, const char* trace) {
    const char* value = qualifier_text(id);
    if (value == nullptr) {
        // A value given empty ("-controller_domain=") stores the empty text.
        cli_parse_node* node = nullptr;
        if (!cli_true_present_no_default(id, 'Q', &node) || node == nullptr) return true;
        value = "";
    }
    if (trace != nullptr) api_trace(trace, value);
    return store_user_value(name, value);
}

bool store_switch(int id, const char* name) {
    int on = switch_given(id);
    return on < 0 || store_user_value(name, on ? "1" : "0", false);
}

}  // namespace

int set_handler(session_handle, int) {
    api_trace("->vx_set\n");
    bool ok = store_text_qualifier(QID_CONTROLLER, "controller", "server <%s>\n") &&
              store_text_qualifier(QID_CONTROLLER_USER, "user", "user <%s>\n");
    cli_parse_node* node = nullptr;
    if (ok && cli_true_present_no_default(QID_CONTROLLER_PASSWORD, 'Q', &node) && node != nullptr) {
        std::string scrambled;
        const char* plain = node->value != nullptr ? node->value : "";
        if (*plain != '\0' && !scramble_password(plain, &scrambled)) return 0;
        ok = store_user_value("password", scrambled);
    } else if (ok) {
        ok = store_text_qualifier(QID_SCRAMBLED_CONTROLLER_PASSWORD, "password", nullptr);
    }
    ok = ok && store_text_qualifier(QID_CONTROLLER_DOMAIN, "domain", nullptr) &&
         store_switch(QID_CONTROLLER_SSL, "use_ssl");
    if (ok && cli_get_value(QID_CONTROLLER_PORT, 'Q', &node) && node != nullptr) {
        std::string port = node->value != nullptr ? node->value : std::to_string(node->number);
        api_trace("port string <%s>\n", port.c_str());
        ok = store_user_value("port", port);
    }
    ok = ok && store_switch(QID_USE_DEPLOYMENT_MODE, "use_deployment_mode") &&
         store_text_qualifier(QID_DEPLOYMENT_USER, "deployment_user", "deployment_user <%s>\n") &&
         store_text_qualifier(QID_DEPLOYMENT_DOMAIN, "deployment_domain",
                              "deployment_domain <%s>\n");
    if (!ok) return 0;
    err_set_error(MSG_SETS);
    api_trace("<-vx_set\n");
    return 1;
}

namespace {

void print_server_versions(const char* label, session_handle session) {
    nodelink_version_record record{};
    nodelink_get_controller_version(session, &record);
    const char* name = nodelink_get_session_controller(session);
    print_to_output_stream("%s \"%s\" information: \n   Version : %s\n   Build Date : %s\n\n",
                           label, name != nullptr ? name : "", record.server_name,
                           record.version_text);
}

// Whether a controller is named on the line or kept as the user's default.
bool controller_known() {
    if (qualifier_text(QID_CONTROLLER) != nullptr) return true;
    char* value = nullptr;
    uint32_t size = 0;
    bool known =
        new_reg_get_key_value(kUserKey, "controller", &value, &size, REG_ROOT_CURRENT_USER) &&
        value != nullptr && strnlen(value, size) > 0;
    new_reg_free(&value);
    err_clear_error_stack();
    return known;
}

bool satellite_session(const char* label) {
    if (qualifier_text(QID_SATELLITE) == nullptr) return true;
    session_handle satellite = nullptr;
    bool ok = connect_to_vx_sat(&satellite, 256) != 0;
    if (ok && label != nullptr) print_server_versions(label, satellite);
    if (ok && label == nullptr) {
        const char* name = nodelink_get_session_controller(satellite);
        print_to_output_stream("Satellite \"%s\" is up and running\n", name != nullptr ? name : "");
    }
    close_own_session(&satellite);
    return ok;
}

}  // namespace

int information_handler(session_handle given, int) {
    print_to_output_stream("Console information: \n   Version : %s\n   Build Date : %s %s\n\n",
                           "QMT 2.6", __DATE__, __TIME__);
    if (controller_known()) {
        CommandSession session(given);
        if (!session.open(256)) return 0;
        if (switch_given(QID_CONTROLLER_OS_TYPE) == 1)
            if (api_thread_state* state = get_api_thread_state())
                state->controller_is_unix = nodelink_is_controller_unix(session.get()) ? 1 : 0;
        print_server_versions("Controller", session.get());
    }
    if (!satellite_session("Satellite")) return 0;
    api_trace("<-info\n");
    return 1;
}

namespace {

struct Daemon {
    const char* kill_file;
    const char* pid_file;
    const char* image;
    int down_message;
};

// One scheduler daemon: no kill file, a pid file naming a living process.
bool daemon_is_up(const std::string& config, const std::string& bin, const Daemon& daemon) {
    std::string kill = config + "/" + daemon.kill_file;
    std::string pid = config + "/" + daemon.pid_file;
    if (access(kill.c_str(), F_OK) == 0) {
        err_set_error(MSG_SCHKILL, kill.c_str());
        return false;
    }
    FILE* file = std::fopen(pid.c_str(), "re");
    if (file == nullptr) {
        err_add_error(MSG_SCHPID, pid.c_str());
        return false;
    }
    char line[128] = {};
    bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    line[std::strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0') {
        err_set_error(MSG_SCHPID, pid.c_str());
        return false;
    }
    api_trace("daemon image <%s/%s>\n", bin.c_str(), daemon.image);
    if (is_process_alive_NT(line)) return true;
    err_add_error(daemon.down_message);
    return false;
}

}  // namespace

int health_check_handler(session_handle given, int) {
    api_trace("->vx_health_check\n");
    const char* config = keytables_get_config_dir();
    if (config == nullptr) {
        api_trace("can't get conf dir\n");
        return 0;
    }
    std::string config_dir = config;
    if (switch_given(QID_LOCAL_SCHEDULER) == 1) {
        const char* bin = keytables_get_scheduler_bin_dir();
        if (bin == nullptr) {
            api_trace("can't get scheduler_bin dir\n");
            return 0;
        }
        static const Daemon kDaemons[] = {
            {"submit.kill", "submit.pid", "intakelauncher", 0x8336},
            {"active.kill", "active.pid", "runnerlauncher", 0x8337},
            {"archive.kill", "archive.pid", "historylauncher", 0x8338},
            {"api_server.kill", "api_server.pid", "planapilauncher", 0x833A},
            {"perform.kill", "perform.pid", "perflauncher", 0x8339}};
        bool all_up = true;
        for (const Daemon& daemon : kDaemons)
            if (!daemon_is_up(config_dir, bin, daemon)) all_up = false;
        if (!all_up) return 0;
    }
    print_to_output_stream("Local Scheduler Health check has completed successfully.\n");
    if (controller_known()) {
        CommandSession session(given);
        if (!session.open(2)) return 0;
        const char* name = nodelink_get_session_controller(session.get());
        print_to_output_stream("Controller \"%s\" is up and running\n",
                               name != nullptr ? name : "");
    }
    if (!satellite_session(nullptr)) return 0;
    api_trace("<-health_check\n");
    return 1;
}
