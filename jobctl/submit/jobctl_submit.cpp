// The submission verbs: "submit" (from a template, the stored defaults or a
// stored container), "resubmit" and "update" (from the job the controller
// holds), their name=value parameters, and the wait for the jobs they made.
#include "jobctl_submit.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_definition.h"
#include "jobctl_print.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

enum {
    MSG_SJ = 0x8340,
    MSG_RESJ = 0x8341,
    MSG_UPJ = 0x8342,
    MSG_SUS = 0x834D,
    MSG_RS = 0x834E,
    MSG_US = 0x834F,
    MSG_SWWOS = 0x8357,
    MSG_STRUN = 0x8305,
    MSG_SCJF = 0x8332
};

enum {
    Q_WAIT = 228,
    Q_WAIT_INTERVAL = 229,
    Q_WAIT_TIMEOUT = 230,
    Q_INPUT_CONTAINER = 222,
    Q_INPUT_CONTAINER_LOCATION = 223,
    Q_WARNING_EXIT_STATUS = 231
};

constexpr size_t kNameMax = 255;

bool wait_wanted() {
    cli_parse_node* node = nullptr;
    return cli_true_present(Q_WAIT, 'Q', &node) && node != nullptr && node->given;
}

struct DefinitionHandle {
    conf_handle* cf = new_job_definition();
    ~DefinitionHandle() { conf_free_handle(&cf); }
};

struct RenderedDefinition {
    char* text = nullptr;
    int length = 0;
    ~RenderedDefinition() { conf_free_buffer(&text); }
};

int status_of_completed(conf_handle* job) {
    int32_t transferred = 0;
    int32_t to_replicate = 0;
    conf_get_int_field_by_const(job, job_key("Total Transfered files").constant, &transferred);
    conf_get_int_field_by_const(job, job_key("Source FilesToReplicate").constant, &to_replicate);
    return transferred == to_replicate ? 0 : 1;
}

}  // namespace

// The user list file that goes with a definition ("List Source" 1, the
// caller's side); false (with the message) for a name too long to keep.
bool user_list_file(conf_handle* definition, std::string* file) {
    int32_t source = 0;
    char* name = nullptr;
    file->clear();
    if (!conf_get_int_field_by_const(definition, job_key("List Source").constant, &source) ||
        source != 1)
        return true;
    if (!conf_get_string_field_by_const(definition, job_key("List Name").constant, &name) ||
        name == nullptr)
        return true;
    if (std::strlen(name) > kNameMax)
        return params_error("perform_client_submit", "List Name") != 0;
    file->assign(name);
    return true;
}

double server_version(session_handle session) {
    double version = 0;
    if (session != nullptr && !nodelink_get_remote_version(session, &version)) return 0;
    return version;
}

int perform_client_submit(session_handle session, conf_handle* definition, char* job_id) {
    std::string list;
    RenderedDefinition rendered;
    if (!user_list_file(definition, &list) ||
        !conf_write_buffer(definition, &rendered.text, &rendered.length))
        return 0;
    return nodelink_submit(session, rendered.text, rendered.length, job_id,
                           list.empty() ? nullptr : list.c_str());
}

int submit_job(session_handle session, const char* job_file, char* job_id, submitted_job* record) {
    DefinitionHandle definition;
    if (definition.cf == nullptr) return 0;
    if (job_file == nullptr) {
        char* text = nullptr;
        int size = 0;
        object_identity identity;
        if (!load_input_template(session, &text, &size, &identity)) return 0;
        int read = conf_read_buffer_to_handle(definition.cf, text);
        nodelink_free_object_buf(text);
        if (!read) return 0;
    } else if (!conf_read_file_to_handle(definition.cf, job_file)) {
        return 0;
    }
    double version = server_version(session);
    int mask = get_convert_mask_by_version(session, version);
    if (!integrate_command_line_arguments_with_template_settings(definition.cf, mask, version) ||
        !parameter_processing(definition.cf) || !check_source_directory(definition.cf) ||
        !perform_client_submit(session, definition.cf, job_id))
        return 0;
    err_add_error(MSG_SUS, job_id);
    std::snprintf(record->job_id, sizeof record->job_id, "%s", job_id);
    record->completed = 0;
    record->completion_status = 3;
    return 1;
}

int retrieve_input_container(session_handle session, const char* name, char* directory) {
    int type = 2048;
    if (const char* location = qualifier_text(Q_INPUT_CONTAINER_LOCATION))
        if (!get_container_location_type(location, &type))
            return params_error("retrieve_input_container", "input_container_location");
    nodelink_object_request request = {static_cast<uint32_t>(type), name};
    return nodelink_retrieve_container(session, &request, directory);
}

int submit_container(session_handle session, const char* directory, const char* name, char* job_id,
                     std::vector<submitted_job>* records) {
    records->clear();
    container_handle* container = nullptr;
    if (!container_allocate_handle(&container, directory, name)) return 0;
    int jobs = get_container_number_of_jobs(container);
    bool ok = true;
    for (int index = 0; index < jobs && ok; ++index) {
        records->push_back({});
        const char* file = get_container_job_filename(container, index);
        if (file == nullptr || !submit_job(session, file, job_id, &records->back())) {
            records->pop_back();
            err_add_error(MSG_SCJF, file != nullptr ? file : "");
            ok = false;
        }
    }
    close_container_file(container);
    if (!container_free_handle(container)) ok = false;
    return ok ? 1 : 0;
}

namespace {

// The account the session acts as: the one it named, or, for a session
// without a name, the local account the controller trusts it as.
std::string session_user(session_handle session) {
    nodelink_session_settings settings{};
    if (nodelink_get_session_settings(session, &settings) && settings.user != nullptr &&
        *settings.user != '\0')
        return settings.user;
    err_clear_error_stack();
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return {};
    return found->pw_name;
}

// Whether the job is another account's (an administrator's resubmit of
// it): the controller keeps such a job its owner's, with the logons it
// keeps for it, only when told which job is resubmitted.
bool anothers_job(session_handle session, conf_handle* definition) {
    char* owner = nullptr;
    if (!conf_get_string_field_by_const(definition, sched_key("User Name").constant, &owner)) {
        err_clear_error_stack();
        return false;
    }
    return owner != nullptr && *owner != '\0' && session_user(session) != owner;
}

// The job's schedule: when it runs, how often it tries, how long its
// instances are kept.
constexpr int kScheduleFields[] = {10202, 10208, 10210, 10401, 10402, 10403, 10404, 10405, 10406,
                                   10407, 10408, 10411, 10412, 10414, 10415, 10417, 10601, 10602,
                                   10603, 10604, 10605, 11401, 11402, 11403, 11404};

// Marks the rows of the table whose constant is one of those given.
std::vector<int> rows_among(const cf_key_def* rows, int count, const int* constants, int given,
                            std::vector<int> marked = {}) {
    marked.resize(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < given; ++j)
            if (rows[i].type != CF_TYPE_SECTION && rows[i].constant == constants[j]) marked[i] = 1;
    return marked;
}

// Another account's job goes back as the controller holds it, with what
// the command line changed and the schedule it gives: the controller keeps
// the job its owner's while it is the owner's definition but for its
// schedule, and a field this program merely writes its own way would
// count as a change.
bool held_job_with_changes(conf_handle* integrated, const char* held, RenderedDefinition* out) {
    DefinitionHandle sent;
    std::vector<int> job_rows =
        rows_among(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                   get_wanted_fields(), get_wanted_fields_count());
    const cf_key_def* sched_table = get_plantables_file_table();
    int sched_count = get_Num_PlantablesFile();
    std::vector<int> sched_rows = rows_among(
        sched_table, sched_count, kScheduleFields, static_cast<int>(std::size(kScheduleFields)),
        rows_among(sched_table, sched_count, get_sched_wanted_fields(),
                   get_sched_wanted_fields_count()));
    return sent.cf != nullptr && conf_read_buffer_to_handle(sent.cf, held) &&
           conf_copy_handle_by_table_by_fields(integrated, sent.cf, keytables_get_job_cf_table(),
                                               keytables_get_job_cf_keys_number(),
                                               job_rows.data()) &&
           conf_copy_handle_by_table_by_fields(integrated, sent.cf, sched_table, sched_count,
                                               sched_rows.data()) &&
           conf_write_buffer(sent.cf, &out->text, &out->length);
}

}  // namespace

int is_job_active_state(int state) {
    return state >= 3 && state <= 7 ? 0 : 1;
}

int resubmit_job(session_handle session, char* job_id, int update) {
    char* record_text = nullptr;
    int record_length = 0;
    if (!nodelink_get_job(session, 0, job_id, &record_text, &record_length)) return 0;
    conf_handle* record = nullptr;
    bool ok = conf_allocate_handle(&record) &&
              conf_set_table(record, get_query_fields_table(), get_Num_QueryFields()) &&
              conf_read_buffer_to_handle(record, record_text);
    nodelink_free_buffer(record_text);
    int32_t state = 0;
    int32_t type = 0;
    ok = ok && conf_get_int_field_by_const(record, 10103, &state) &&
         conf_get_int_field_by_const(record, 10708, &type);
    conf_free_handle(&record);
    if (!ok) return 0;
    if (is_job_active_state(state)) {
        err_set_error(MSG_STRUN);
        return 0;
    }
    char* job_text = nullptr;
    int job_length = 0;
    if (!nodelink_get_job(session, 2, job_id, &job_text, &job_length)) return 0;
    std::string held(job_text != nullptr ? job_text : "", static_cast<size_t>(job_length));
    nodelink_free_buffer(job_text);
    if (held.empty() || held.back() != '\0') held.push_back('\0');
    DefinitionHandle definition;
    ok = definition.cf != nullptr && conf_read_buffer_to_handle(definition.cf, held.c_str());
    if (!ok) return 0;
    bool anothers = anothers_job(session, definition.cf);
    double version = server_version(session);
    int mask = get_convert_mask_by_version(session, version);
    int32_t run_option = 0;
    std::string list;
    RenderedDefinition rendered;
    if (!integrate_command_line_arguments_with_template_settings(definition.cf, mask, version) ||
        !conf_get_int_field_by_const(definition.cf, sched_key("Run Option").constant,
                                     &run_option) ||
        !user_list_file(definition.cf, &list) ||
        !(anothers ? held_job_with_changes(definition.cf, held.c_str(), &rendered)
                   : conf_write_buffer(definition.cf, &rendered.text, &rendered.length) != 0))
        return 0;
    std::string old_id = job_id;
    const char* list_file = list.empty() ? nullptr : list.c_str();
    if (update) {
        if (!nodelink_update(session, job_id, rendered.text, rendered.length, list_file)) return 0;
        err_add_error(MSG_US, old_id.c_str());
        return 1;
    }
    // An edge of a distribution goes through the controller's resubmit,
    // which keeps it an edge of its distribution; so does another
    // account's job, which the controller keeps its owner's.
    constexpr int32_t kEdgeJob = 4;
    ok = run_option == 0 && type != kEdgeJob && !anothers
             ? nodelink_submit(session, rendered.text, rendered.length, job_id, list_file)
             : nodelink_resubmit(session, job_id, rendered.text, rendered.length, list_file);
    if (!ok) return 0;
    err_add_error(MSG_RS, old_id.c_str(), job_id);
    return 1;
}

// ---- Waiting --------------------------------------------------------------------------

int jobs_still_running(const std::vector<submitted_job>& records) {
    for (const submitted_job& record : records)
        if (!record.completed) return 1;
    return 0;
}

int has_job_finished(submitted_job* record, session_handle session) {
    query_definition* definition = nodelink_init_qd();
    if (definition == nullptr) return 0;
    std::string state_item = "(x|" + std::to_string(QMT_API_DEFAULT_STATE_MASK) + ")";
    std::string id_item = std::string("(x|") + record->job_id + ")";
    int minutes = 0;
    query_context* context = nullptr;
    conf_handle* job = nullptr;
    conf_handle* sched = nullptr;
    bool ok =
        nodelink_add_section_to_qd(definition, "general") &&
        nodelink_add_item_to_qd(definition, 10103, state_item.c_str()) &&
        nodelink_add_item_to_qd(definition, 10203, id_item.c_str()) &&
        (context = nodelink_init_query(session, QMT_QUERY_DETAILED, definition, nullptr, &minutes,
                                       nullptr)) != nullptr &&
        conf_allocate_handle(&job) &&
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
        conf_allocate_handle(&sched) &&
        conf_set_table(sched, get_query_fields_table(), get_Num_QueryFields());
    int count = 0;
    if (ok) ok = nodelink_get_query_job_count(context, &count) && count == 1;
    char* job_text = nullptr;
    char* sched_text = nullptr;
    int job_length = 0;
    int sched_length = 0;
    int changed = 0;
    char id[JOBCTL_RESULT_TEXT_SIZE] = {};
    int32_t state = 0;
    ok = ok &&
         nodelink_query_next_job(context, &job_text, &job_length, &sched_text, &sched_length,
                                 &changed, id) &&
         job_text != nullptr && sched_text != nullptr &&
         conf_read_buffer_to_handle(job, job_text) &&
         conf_read_buffer_to_handle(sched, sched_text) &&
         conf_get_int_field_by_const(sched, 10103, &state);
    if (ok) {
        record->completed = 0;
        if (state == QMT_API_COMPLETED_SUCCESS || state == QMT_API_COMPLETED_ERROR ||
            state == QMT_API_ABORTED) {
            record->completed = 1;
            record->completion_status =
                state == QMT_API_COMPLETED_SUCCESS ? status_of_completed(job) : 2;
            err_set_error(MSG_SWWOS, record->job_id, enum_to_state(state, 0));
            print_job_detailed_info(job, sched, minutes);
            print_line_separator();
        }
    }
    if (context != nullptr) nodelink_close_query(context);
    nodelink_free_qd(definition);
    conf_free_handle(&job);
    conf_free_handle(&sched);
    return ok ? 1 : 0;
}

int return_upon_completion(std::vector<submitted_job>* records, session_handle session) {
    cli_parse_node* node = nullptr;
    int interval = cli_get_value(Q_WAIT_INTERVAL, 'Q', &node) ? node->number : 30;
    int limit = (cli_get_value(Q_WAIT_TIMEOUT, 'Q', &node) ? node->number : 60) * 60;
    // An interval below one second would never advance the elapsed time; a
    // limit below a minute stops after the first poll.
    interval = std::max(interval, 1);
    limit = std::max(limit, 0);
    int elapsed = 0;
    bool timed_out = false;
    if (!jobs_still_running(*records)) return 1;
    for (;;) {
        if (timed_out) return 1;
        sleep(static_cast<unsigned>(interval));
        elapsed += interval;
        for (submitted_job& record : *records)
            if (!record.completed && !has_job_finished(&record, session)) return 0;
        if (elapsed >= limit) timed_out = true;
        if (!jobs_still_running(*records)) return 1;
    }
}

int warning_exit_status_value(const char* text) {
    if (text != nullptr && std::strcmp(text, "success") == 0) return 0;
    if (text != nullptr && std::strcmp(text, "warning") == 0) return 1;
    return 2;
}

int evaluate_exit_status(const std::vector<submitted_job>& records) {
    int accepted = -1;
    if (const char* text = qualifier_text(Q_WARNING_EXIT_STATUS))
        accepted = warning_exit_status_value(text);
    int final_status = 0;
    for (const submitted_job& record : records)
        final_status = std::max(final_status, record.completion_status);
    api_trace("evaluate_exit_status - final status <%d>, warning counts as <%d>\n", final_status,
              accepted);
    return 1;
}

// ---- The handlers -----------------------------------------------------------------------

namespace {

void keep_result(const char* job_id) {
    if (api_thread_state* state = get_api_thread_state())
        std::snprintf(state->result_text, sizeof state->result_text, "%s", job_id);
}

bool wait_and_evaluate(std::vector<submitted_job>* records, session_handle session) {
    if (!wait_wanted()) return true;
    if (!return_upon_completion(records, session)) return false;
    evaluate_exit_status(*records);
    return true;
}

int resubmit_or_update(session_handle given, int update) {
    CommandSession session(given);
    if (!session.open(2)) return 0;
    cli_parse_node* node = nullptr;
    if (!cli_get_value(QID_JOB_ID, 'Q', &node) || node == nullptr) return 0;
    char job_id[JOBCTL_RESULT_TEXT_SIZE];
    std::snprintf(job_id, sizeof job_id, "%d", node->number);
    std::string old_id = job_id;
    if (!resubmit_job(session.get(), job_id, update)) {
        err_add_error(update ? MSG_UPJ : MSG_RESJ, old_id.c_str());
        return 0;
    }
    std::vector<submitted_job> records(1);
    std::snprintf(records[0].job_id, sizeof records[0].job_id, "%s", job_id);
    records[0].completion_status = 3;
    if (!wait_and_evaluate(&records, session.get())) return 0;
    keep_result(job_id);
    return 1;
}

}  // namespace

int submit(session_handle given, int) {
    CommandSession session(given);
    if (!session.open(2)) return 0;
    char job_id[JOBCTL_RESULT_TEXT_SIZE] = {};
    std::vector<submitted_job> records;
    bool ok = false;
    if (const char* container = qualifier_text(Q_INPUT_CONTAINER)) {
        if (std::strlen(container) > kNameMax) return params_error("submit", "input_container");
        char directory[NODELINK_CONTAINER_DIR_SIZE + 1] = {};
        if (!retrieve_input_container(session.get(), container, directory)) return 0;
        ok = submit_container(session.get(), directory, container, job_id, &records);
    } else {
        records.resize(1);
        ok = submit_job(session.get(), nullptr, job_id, &records[0]);
    }
    if (!ok) {
        err_add_error(MSG_SJ);
        return 0;
    }
    if (!wait_and_evaluate(&records, session.get())) return 0;
    keep_result(job_id);
    return 1;
}

int resubmit(session_handle given, int) {
    return resubmit_or_update(given, 0);
}

int update(session_handle given, int) {
    return resubmit_or_update(given, 1);
}

// ---- Parameters --------------------------------------------------------------------------

int replace_name_with_value_throughout_string(const char* text, const char* name, const char* value,
                                              std::string* output, bool count_only) {
    if (output != nullptr) output->clear();
    std::string placeholder = std::string("$(") + name + ")";
    int count = 0;
    const char* rest = text;
    while (const char* found = std::strstr(rest, placeholder.c_str())) {
        ++count;
        if (!count_only && output != nullptr) output->append(rest, found).append(value);
        rest = found + placeholder.size();
    }
    if (!count_only && output != nullptr) output->append(rest);
    return count;
}

int replace_name_with_value(conf_handle* definition, const char* name, const char* value) {
    const cf_key_def* rows = keytables_get_job_cf_table();
    int count = keytables_get_job_cf_keys_number();
    std::string replaced;
    for (int i = 0; i < count; ++i) {
        const cf_key_def& row = rows[i];
        if (row.type == CF_TYPE_STRING) {
            char* text = nullptr;
            if (!conf_get_string_field_by_const(definition, row.constant, &text) ||
                text == nullptr || *text == '\0' ||
                replace_name_with_value_throughout_string(text, name, value, nullptr, true) == 0)
                continue;
            replace_name_with_value_throughout_string(text, name, value, &replaced, false);
            if (!conf_set_string_field_by_const(definition, row.constant, replaced.c_str()))
                return 0;
        } else if (row.type == CF_TYPE_ML_STRING) {
            char* joined = nullptr;
            if (!conf_get_ml_string_field_by_const_as_string(definition, row.constant, &joined))
                continue;
            bool found =
                joined != nullptr && *joined != '\0' &&
                replace_name_with_value_throughout_string(joined, name, value, nullptr, true) > 0;
            if (found)
                replace_name_with_value_throughout_string(joined, name, value, &replaced, false);
            cv_free(&joined);
            if (found && !conf_set_ml_string_field_by_const_as_string(definition, row.constant,
                                                                      replaced.c_str(), nullptr))
                return 0;
        }
    }
    return 1;
}

// A parameter "name = value": the name is what stands before the first "=",
// the value what follows the run of "=" (and blanks) up to the next "=".
bool split_parameter(const std::string& parameter, std::string* name, std::string* value) {
    size_t equals = parameter.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    *name = parameter.substr(0, equals);
    size_t at = equals;
    while (at < parameter.size() && parameter[at] == '=') ++at;
    while (at < parameter.size() && std::isspace(static_cast<unsigned char>(parameter[at]))) ++at;
    size_t end = parameter.find('=', at);
    *value = parameter.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return !value->empty();
}

int parameter_processing(conf_handle* definition) {
    std::vector<std::string> parameters;
    cli_parse_node* node = nullptr;
    for (int id = -1; cli_get_value(id, 'P', &node) && node != nullptr; --id)
        parameters.push_back(node->value != nullptr ? node->value : "");
    for (const std::string& parameter : parameters) {
        std::string name;
        std::string value;
        if (!split_parameter(parameter, &name, &value)) {
            err_clear_error_stack();
            return params_error("parameter_processing", parameter.c_str());
        }
        if (!replace_name_with_value(definition, name.c_str(), value.c_str())) return 0;
    }
    return 1;
}
