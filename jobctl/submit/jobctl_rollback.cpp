// The "rollback" and "mirrorrevert" verbs: a rollback job definition made
// from the user's stored rollback defaults and the command's qualifiers,
// checked and submitted to the controller.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "baselib.h"
#include "jobctl_definition.h"
#include "jobctl_submit.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

enum {
    MSG_CLI_QMUST = 0x1109,
    MSG_QMT_RUNOPT = 0x8333,
    MSG_QMT_PRIO = 0x8306,
    MSG_QMT_ARCMAX = 0x831B,
    MSG_QMT_SUS = 0x834D
};

enum {
    Q_DESCRIPTION = 4,
    Q_USER = 6,
    Q_PASSWORD = 7,
    Q_SCRAMBLED_PASSWORD = 9,
    Q_PRE_LOCAL_COMMAND = 75,
    Q_PRE_LOCAL_PARAMETERS = 76,
    Q_PRE_REMOTE_COMMAND = 77,
    Q_PRE_REMOTE_PARAMETERS = 78,
    Q_POST_LOCAL_COMMAND = 79,
    Q_POST_LOCAL_PARAMETERS = 80,
    Q_POST_REMOTE_COMMAND = 81,
    Q_POST_REMOTE_PARAMETERS = 82,
    Q_POST_COMMAND_TIMEOUT = 84,
    Q_PRE_COMMAND_TIMEOUT = 85,
    Q_DEBUG_MASK = 127,
    Q_PRIORITY = 133,
    Q_RUN_OPTION = 135,
    Q_TRIGGER_FILE = 136,
    Q_ONCE_TIME = 139,
    Q_TERMINATE_AFTER = 143,
    Q_AUTHORIZED_USERS = 145,
    Q_AUTHORIZED_GROUPS = 146,
    Q_JOB = 195,
    Q_NAME = 196,
    Q_ROLLBACK_TO_TIME = 257
};

constexpr int kRollbackApplication = 0x2000;
constexpr uint32_t kControllerRollbackDefaults = 0x20000;
constexpr uint32_t kLocalRollbackDefaults = 0x10000;
constexpr int kRunOnce = 1;

cli_parse_node* given(int id) {
    cli_parse_node* node = nullptr;
    return cli_true_present_no_default(id, 'Q', &node) ? node : nullptr;
}

const char* given_text(int id) {
    cli_parse_node* node = given(id);
    return node != nullptr && node->value != nullptr ? node->value : nullptr;
}

// The definition: the edge rollback file and the scheduler API file.
class RollbackDefinition {
  public:
    RollbackDefinition() {
        if (!conf_allocate_handle(&cf_)) return;
        if (!conf_set_table(cf_, GetEdgeRolbckTable(), GetEdgeRolbckNum()) ||
            !conf_set_table(cf_, get_plantables_file_table(), get_Num_PlantablesFile()))
            conf_free_handle(&cf_);
    }
    ~RollbackDefinition() { conf_free_handle(&cf_); }
    RollbackDefinition(const RollbackDefinition&) = delete;
    RollbackDefinition& operator=(const RollbackDefinition&) = delete;
    conf_handle* get() const { return cf_; }

  private:
    conf_handle* cf_ = nullptr;
};

int rb(const char* section, const char* name) {
    return rollback_key(section, name).constant;
}

int sched(const char* name) {
    return sched_key(name).constant;
}

bool copy_text(conf_handle* cf, int id, int constant) {
    const char* value = given_text(id);
    return value == nullptr || conf_set_string_field_by_const(cf, constant, value) != 0;
}

bool copy_number(conf_handle* cf, int id, int constant) {
    cli_parse_node* node = given(id);
    return node == nullptr || conf_set_int_field_by_const(cf, constant, node->number) != 0;
}

// The commands around the rollback, before and after.
void integrate_commands(conf_handle* cf) {
    struct Commands {
        const char* section;
        const char* timeout;
        int local, local_parameters, remote, remote_parameters, timeout_id;
    };
    const Commands sides[] = {
        {"Pre Commands", "Pre Commands Timeout", Q_PRE_LOCAL_COMMAND, Q_PRE_LOCAL_PARAMETERS,
         Q_PRE_REMOTE_COMMAND, Q_PRE_REMOTE_PARAMETERS, Q_PRE_COMMAND_TIMEOUT},
        {"Post Commands", "Post Commands Timeout", Q_POST_LOCAL_COMMAND, Q_POST_LOCAL_PARAMETERS,
         Q_POST_REMOTE_COMMAND, Q_POST_REMOTE_PARAMETERS, Q_POST_COMMAND_TIMEOUT}};
    for (const Commands& side : sides) {
        copy_text(cf, side.local, rb(side.section, "Local Command"));
        copy_text(cf, side.local_parameters, rb(side.section, "Local Parameter"));
        copy_text(cf, side.remote, rb(side.section, "Remote Command"));
        copy_text(cf, side.remote_parameters, rb(side.section, "Remote Parameter"));
        copy_number(cf, side.timeout_id, rb(side.section, side.timeout));
    }
}

// The password of the job that recorded the state: a scrambled one wins.
bool integrate_password(conf_handle* cf) {
    int field = rb("Reload_info", "Password");
    if (const char* scrambled = given_text(Q_SCRAMBLED_PASSWORD)) {
        std::string plain;
        if (!descramble_password(scrambled, &plain)) {
            err_set_error(MSG_QMT_DEC, "scrambled_password");
            return false;
        }
        bool ok = conf_set_string_field_by_const(cf, field, plain.c_str()) != 0;
        wipe(&plain);
        return ok;
    }
    return copy_text(cf, Q_PASSWORD, field);
}

// The definition's text for the trace, its password field shown as "***".
std::string traced_definition(const char* text) {
    std::string shown;
    const char* line = text;
    while (*line != '\0') {
        const char* end = std::strchr(line, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        std::string current(line, length);
        shown += current.rfind("Password=", 0) == 0 ? "Password=***" : current;
        if (end == nullptr) break;
        shown += '\n';
        line = end + 1;
    }
    return shown;
}

}  // namespace

int get_rollback_preferences(session_handle session, char** buffer) {
    api_trace("->%s\n", "get_rollback_preferences");
    *buffer = nullptr;
    if (session == nullptr) return 0;
    int location = 0;
    keytables_get_preferences_location(&location);
    err_clear_error_stack();
    nodelink_object_request request = {location != 0 ? 32u : 512u, nullptr};
    api_trace("Preferences type %u\n", request.object_type);
    int size = 0;
    int ok = nodelink_retrieve_object(session, &request, buffer, &size);
    api_trace("<-%s return=%d\n", "get_rollback_preferences", ok);
    return ok;
}

int load_rb_defaults(session_handle session, char** buffer, int32_t* locations) {
    api_trace("->load_rb_defaults\n");
    uint32_t type = kLocalRollbackDefaults;
    if (session != nullptr) {
        char* preferences = nullptr;
        if (!get_rollback_preferences(session, &preferences)) return 0;
        keytables_get_object_locations(locations, preferences);
        nodelink_free_object_buf(preferences);
        if (locations[LOCATION_DEFAULTS] != 0) type = kControllerRollbackDefaults;
    }
    nodelink_object_request request = {type, nullptr};
    int size = 0;
    int ok = nodelink_retrieve_object(session, &request, buffer, &size);
    api_trace("retrieve object status = %d\n", ok);
    api_trace("<-load_rb_defaults\n");
    return ok;
}

int load_rollback_defaults(session_handle session, char** buffer) {
    api_trace("->load_input_template\n");
    *buffer = nullptr;
    if (session == nullptr) return 0;
    int32_t locations[LOCATION_COUNT] = {};
    int ok = load_rb_defaults(session, buffer, locations);
    api_trace("<-load_input_template\n");
    return ok;
}

int integrate_rollback_cli(conf_handle* cf) {
    api_trace("->integrate_rollback_cli\n");
    cli_parse_node* job = given(Q_JOB);
    if (job == nullptr) {
        api_trace("-> job not specified\n");
        err_set_error(MSG_CLI_QMUST, "job");
        return 0;
    }
    std::string id = std::to_string(job->number);
    api_trace("->integrate_rollback_cli add <%s>\n", id.c_str());
    conf_set_string_field_by_const(cf, rb("Reload_info", "Original Unique id"), id.c_str());
    if (given_text(Q_NAME) != nullptr) {
        copy_text(cf, Q_NAME, rb("General", "Name"));
    } else {
        char name[160];
        std::snprintf(name, sizeof name, "Rollback of job [%.100s]", id.c_str());
        conf_set_string_field_by_const(cf, rb("General", "Name"), name);
    }
    copy_text(cf, Q_DESCRIPTION, rb("General", "Description"));
    if (!copy_text(cf, Q_USER, rb("Original Job Info", "User")) || !integrate_password(cf))
        return 0;
    integrate_commands(cf);
    copy_text(cf, Q_DEBUG_MASK, rb("Debug Options", "Internal Debug Mask"));
    copy_text(cf, Q_ROLLBACK_TO_TIME, rb("Reload_info", "RollBack To Time"));
    return 1;
}

int integrate_vx_sched_cli(conf_handle* cf) {
    copy_number(cf, Q_PRIORITY, sched("Job Priority"));
    bool ok = true;
    if (const char* option = given_text(Q_RUN_OPTION)) {
        int index = get_run_option_index();
        if (index == -1) {
            err_set_error(MSG_QMT_RUNOPT, option);
            return 0;
        }
        ok = conf_set_int_field_by_const(cf, sched("Run Type"), 0) &&
             conf_set_int_field_by_const(cf, sched("Run Option"), index);
    }
    ok = ok && copy_text(cf, Q_TRIGGER_FILE, sched("Filename"));
    if (cli_parse_node* once = given(Q_ONCE_TIME)) {
        struct tm local = once->date;
        api_trace("once time - year <%d> month<%d> day <%d> hour <%d> min <%d> sec <%d>\n",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
        local.tm_isdst = -1;
        ok = ok &&
             conf_set_int_field_by_const(cf, sched("Hold Until"),
                                         static_cast<int32_t>(std::mktime(&local))) &&
             conf_set_string_field_by_const(cf, sched("Hold Until string"),
                                            once->value != nullptr ? once->value : "");
    } else {
        int32_t option = 0;
        int32_t hold_until = 0;
        conf_get_int_field_by_const(cf, sched("Run Option"), &option);
        conf_get_int_field_by_const(cf, sched("Hold Until"), &hold_until);
        if (option == kRunOnce && hold_until == 0)
            ok = ok && conf_set_int_field_by_const(cf, sched("Run Option"), 0);
    }
    for (const auto& [id, field] : {std::pair{Q_AUTHORIZED_USERS, "Approved Users"},
                                    {Q_AUTHORIZED_GROUPS, "Approved Groups"}})
        if (const char* list = given_text(id))
            ok = ok && api_set_ml_string(cf, list, sched(field), nullptr);
    ok = ok && copy_number(cf, Q_TERMINATE_AFTER, sched("Terminate After"));
    if (!ok)
        api_trace("integrate_vx_sched_cli:: Error conf_set_(string/int/bool)_field_by_const %s\n",
                  err_get_error_msg());
    return ok ? 1 : 0;
}

int check_rollback_definition(conf_handle* cf) {
    err_clear_error_stack();
    int32_t priority = 0;
    int32_t archived = 0;
    conf_get_int_field_by_const(cf, sched("Job Priority"), &priority);
    conf_get_int_field_by_const(cf, sched("Max Archived Instances"), &archived);
    if (priority < -1 || priority > 10) {
        err_set_error(MSG_QMT_PRIO, priority);
        return 0;
    }
    if (archived < -1) {
        err_set_error(MSG_QMT_ARCMAX, archived);
        return 0;
    }
    return 1;
}

int submit_rollback2(session_handle session, char* job_id, int kind) {
    static const char* const kName = "submit_rollback";
    api_trace("-> submit_rollback2\n");
    RollbackDefinition definition;
    conf_handle* cf = definition.get();
    if (cf == nullptr) return 0;
    char* defaults = nullptr;
    if (load_rollback_defaults(session, &defaults) && defaults != nullptr) {
        int read = conf_read_buffer_to_handle(cf, defaults);
        nodelink_free_object_buf(defaults);
        if (!read) return 0;
    }
    err_clear_error_stack();
    api_trace("->%s - after get template to handle\n", kName);
    if (!integrate_rollback_cli(cf)) {
        api_trace("->%s - failed to integrate rollback cli\n", kName);
        return 0;
    }
    if (!integrate_vx_sched_cli(cf)) {
        api_trace("->%s - failed to integrate sched cli\n", kName);
        return 0;
    }
    if (!conf_set_int_field_by_const(cf, sched("Application Type"), kind) ||
        !conf_set_int_field_by_const(cf, rb("General", "Sched Application type"), kind)) {
        api_trace("failed to conf <%s>\n", err_get_error_msg());
        return 0;
    }
    api_trace("before parameter_processing\n");
    if (!check_rollback_definition(cf)) {
        api_trace("->%s - failed to check integrity\n", kName);
        return 0;
    }
    api_trace("before perform_client_submit\n");
    char* text = nullptr;
    int length = 0;
    if (!conf_write_buffer(cf, &text, &length)) {
        api_trace("->%s - failed to write buffer\n", kName);
        return 0;
    }
    api_trace("buffer:\n %s\n", traced_definition(text).c_str());
    int ok = nodelink_rollback_submit(session, text, length, job_id, nullptr);
    conf_free_buffer(&text);
    if (!ok) {
        api_trace("->%s - failed to submit rollback job\n", kName);
        return 0;
    }
    err_add_error(MSG_QMT_SUS, job_id);
    api_trace("<-%s\n", kName);
    return 1;
}

int submit_rollback(session_handle given_session, int kind) {
    api_trace("session <%d>\n", given_session != nullptr ? 1 : 0);
    CommandSession session(given_session);
    if (!session.open(kRollbackApplication)) return 0;
    char job_id[NODELINK_JOB_ID_SIZE] = {};
    if (!submit_rollback2(session.get(), job_id, kind)) return 0;
    api_thread_state* state = get_api_thread_state();
    if (state != nullptr)
        std::snprintf(state->result_text, sizeof state->result_text, "%s", job_id);
    return 1;
}
