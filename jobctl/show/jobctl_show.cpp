// "show": the controller's identity, the jobs that match a filter at one of
// three levels (or their ids only), stored templates and containers, and
// the report files of the jobs shown.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_control.h"
#include "jobctl_internal.h"
#include "jobctl_print.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

enum { MSG_RGE = 0x832E, MSG_SHS = 0x834A, MSG_NOJOB = 0x835F, MSG_MORINFO = 0x1011 };
enum { LEVEL_LIST = 4 };
const int kTransferReportsField = 802;

const char* const kSupportSetting = "SupportSite";
const char* const kDefaultSupportSite = "http://www.vantorix.com";

// The setting is optional: its absence must not add a registry error to
// the stack that explains why a report could not be fetched.
std::string support_page() {
    const err_stack_entry* entries = nullptr;
    int byte_size = 0;
    int count = 0;
    std::vector<err_stack_entry> kept;
    if (err_get_stack_desc(&entries, &byte_size, &count) && entries != nullptr && count > 0)
        kept.assign(entries, entries + count);
    char* value = nullptr;
    uint32_t size = 0;
    std::string page;
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", kSupportSetting, &value, &size,
                              REG_ROOT_LOCAL_MACHINE)) {
        page.assign(value, strnlen(value, size));
        new_reg_free(&value);
    }
    err_clear_error_stack();
    if (!kept.empty())
        err_set_stack_desc(kept.data(), static_cast<int>(kept.size() * sizeof kept[0]),
                           static_cast<int>(kept.size()));
    return page.empty() ? kDefaultSupportSite : page;
}

// The viewer runs without a shell: its text gives the program and its own
// arguments, and the report file follows as one argument of its own.
void run_viewer(const char* viewer, const std::string& file) {
    std::string text = viewer;
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    std::string program;
    size_t end = 0;
    if (text[start] == '"') {
        end = text.find('"', start + 1);
        program = text.substr(start + 1, end == std::string::npos ? end : end - start - 1);
        end = end == std::string::npos ? text.size() : end + 1;
    } else {
        end = text.find_first_of(" \t", start);
        if (end == std::string::npos) end = text.size();
        program = text.substr(start, end - start);
    }
    std::string parameters = text.substr(end);
    // Single quotes keep every character of the name; a quote in it ends
    // them, is escaped and opens them again.
    parameters += " '";
    for (char c : file) parameters += c == '\'' ? std::string("'\\''") : std::string(1, c);
    parameters += "'";
    int exit_code = 0;
    api_system_command(program.c_str(), parameters.c_str(), &exit_code);
}

int show_report(session_handle session, const char* job_id, const char* report) {
    char local[JOBCTL_REPORT_FILE_SIZE] = {};
    if (!jobctl_get_job_report(session, job_id, report, local)) {
        print_to_output_stream("Error in showing report [%s] for job [%s]\n%s\n", report, job_id,
                               err_get_error_msg());
        return 0;
    }
    bool silent = switch_given(QID_SILENT) == 1;
    if (const char* viewer = qualifier_text(QID_VIEWER)) {
        run_viewer(viewer, local);
    } else if (!silent) {
        print_report_header(report);
        print_file_to_output_stream(local);
        print_report_trailer(report);
    }
    if (!silent) std::remove(local);
    return 1;
}

int show_templates(session_handle session) {
    int type = 256;
    if (const char* location = qualifier_text(QID_TEMPLATE_LOCATION))
        if (!get_template_location_type(location, &type))
            return params_error("show_templates", "template_location");
    stored_object_search_context* context =
        nodelink_init_stored_object_enum(session, static_cast<uint32_t>(type));
    if (context == nullptr) return 0;
    print_line_separator();
    int number = 0;
    while (nodelink_stored_object* object = nodelink_get_next_stored_object(context)) {
        print_to_output_stream("%d) Template name : %s\n", number++,
                               object->object_name != nullptr ? object->object_name : "");
        print_line_separator();
        nodelink_free_buffer(object);
    }
    return nodelink_close_stored_object_enum(context);
}

// A container's jobs, each with its direction.
bool print_container_jobs(const char* directory, const char* name) {
    container_handle* container = nullptr;
    if (!container_allocate_handle(&container, directory, name)) return false;
    int jobs = get_container_number_of_jobs(container);
    for (int index = 0; index < jobs; ++index) {
        container_job* entry = nullptr;
        if (!get_container_job_data(container, index, &entry) || entry == nullptr) continue;
        print_to_output_stream("Job name : %s   Description : %s  Job type: %s\n",
                               entry->job_name != nullptr ? entry->job_name : "",
                               entry->job_description != nullptr ? entry->job_description : "",
                               direction_to_text(entry->job_type));
    }
    container_free_handle(container);
    return true;
}

int container_type(const char* function, int* type) {
    *type = 2048;
    if (const char* location = qualifier_text(QID_CONTAINER_LOCATION))
        if (!get_container_location_type(location, type))
            return params_error(function, "container_location");
    return 1;
}

int show_containers(session_handle session, int level) {
    int type = 0;
    if (!container_type("show_containers", &type)) return 0;
    stored_object_search_context* context =
        nodelink_init_stored_container_enum(session, static_cast<uint32_t>(type));
    if (context == nullptr) return 0;
    print_line_separator();
    int ok = 1;
    while (nodelink_stored_container* stored = nodelink_get_next_stored_container(context)) {
        print_to_output_stream("Container name : %s   Description : %s  Number of jobs : %d\n",
                               stored->name != nullptr ? stored->name : "",
                               stored->description != nullptr ? stored->description : "",
                               stored->jobs_count);
        if (level == QMT_QUERY_DETAILED) {
            char directory[NODELINK_CONTAINER_DIR_SIZE + 1] = {};
            nodelink_object_request request = {static_cast<uint32_t>(type), stored->name};
            if (nodelink_retrieve_container(session, &request, directory) &&
                !print_container_jobs(directory, stored->name))
                ok = 0;
        }
        print_line_separator();
        nodelink_free_buffer(stored);
    }
    nodelink_close_stored_container_enum(context);
    return ok;
}

int show_containers_by_name(session_handle session, int level, const char* names) {
    int type = 0;
    if (!container_type("show_containers_by_name", &type)) return 0;
    print_line_separator();
    int result = 0;
    std::string list = names;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        std::string name = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        char directory[NODELINK_CONTAINER_DIR_SIZE + 1] = {};
        nodelink_object_request request = {static_cast<uint32_t>(type), name.c_str()};
        result = nodelink_retrieve_container(session, &request, directory);
        if (!result) {
            print_to_output_stream("Failed to retrieve container : %s\n", name.c_str());
        } else {
            container_handle* container = nullptr;
            if (!container_allocate_handle(&container, directory, name.c_str())) return 0;
            char* description = nullptr;
            get_container_description(container, &description);
            print_to_output_stream("Container name : %s   Description : %s  Number of jobs : %d\n",
                                   name.c_str(), description != nullptr ? description : "",
                                   get_container_number_of_jobs(container));
            container_free_handle(container);
            if (level == QMT_QUERY_DETAILED) print_container_jobs(directory, name.c_str());
        }
        print_line_separator();
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return result;
}

// Every kind of job that show prints (replication, distribution, rollback).
constexpr int kEveryJobKind = 0x7FF;

// The query of the show verb's filters. A job id names one job whatever
// its kind, so it is looked for among every kind, not the thread's alone.
query_definition* show_definition() {
    int types = 0;
    if (!jobctl_get_application_type(&types)) return nullptr;
    if (qualifier_text(QID_JOB_ID) != nullptr) types = kEveryJobKind;
    query_definition* definition = nodelink_init_qd();
    if (definition == nullptr) return nullptr;
    auto item = [&](int field, const std::string& value) {
        std::string text = "(x|" + value + ")";
        return nodelink_add_item_to_qd(definition, field, text.c_str()) != 0;
    };
    const char* states = qualifier_text(QID_STATE);
    int mask = states != nullptr ? get_state_mask(states) : QMT_API_DEFAULT_STATE_MASK;
    bool ok = nodelink_add_section_to_qd(definition, "general") &&
              item(10708, std::to_string(types)) && item(10103, std::to_string(mask));
    const struct {
        int qualifier;
        int field;
    } kFilters[] = {{QID_JOB_ID, 10203}, {QID_NAME, 10201}, {QID_SATELLITE, 11801}};
    for (const auto& filter : kFilters)
        if (const char* value = qualifier_text(filter.qualifier); ok && value != nullptr)
            ok = item(filter.field, value);
    if (ok) return definition;
    nodelink_free_qd(definition);
    return nullptr;
}

int show_list(session_handle session, query_definition* definition) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return -1;
    char** ids = nullptr;
    if (!nodelink_get_jobs_list(session, LEVEL_LIST, definition, &ids)) return -1;
    if (state->jobs_list != nullptr) nodelink_free_jobs_list(state->jobs_list);
    state->jobs_list = ids;
    int shown = 0;
    bool tagged = print_is_tagged_output() != 0;
    for (char** id = ids; id != nullptr && *id != nullptr; ++id) {
        if (shown++ == 0) print_to_output_stream(tagged ? "<qmt_job_ids>\n" : "qmt_job_ids\n");
        print_to_output_stream(tagged ? "<id>%s</id>\n" : "%s\n", *id);
    }
    return shown;
}

struct ShowHandles {
    conf_handle* job = nullptr;
    conf_handle* rollback = nullptr;
    conf_handle* sched = nullptr;
    ~ShowHandles() {
        conf_free_handle(&job);
        conf_free_handle(&rollback);
        conf_free_handle(&sched);
    }
    bool make() {
        // The job handle holds replication jobs only: bound to the edge
        // rollback table as well, whose constants overlap the job table's,
        // it would lose the report kinds and exit commands.
        return conf_allocate_handle(&job) &&
               conf_set_table(job, keytables_get_job_cf_table(),
                              keytables_get_job_cf_keys_number()) &&
               conf_allocate_handle(&rollback) &&
               conf_set_table(rollback, GetEdgeRolbckTable(), GetEdgeRolbckNum()) &&
               conf_allocate_handle(&sched) &&
               conf_set_table(sched, get_query_fields_table(), get_Num_QueryFields());
    }
};

// A handle of its own for one distribution's file: the tables of the
// kinds overlap, and a handle read before keeps what the next file lacks.
bool print_distribution_text(const char* text, conf_handle* sched, int level, int offset,
                             int type) {
    conf_handle* distribution = nullptr;
    bool rollback = type == 128;
    bool read = conf_allocate_handle(&distribution) &&
                conf_set_table(
                    distribution, rollback ? GetDstrbRolbckTable() : keytables_get_sprd_cf_table(),
                    rollback ? GetDstrbRolbckNum() : keytables_get_sprd_cf_keys_number()) &&
                conf_read_buffer_to_handle(distribution, text);
    if (read) {
        print_job_opening();
        print_distribution(distribution, sched, level, offset, type);
    }
    conf_free_handle(&distribution);
    return read;
}

// One job of the answer printed at the level; false when it is passed over.
bool print_one_job(const ShowHandles& handles, const char* job_text, const char* sched_text,
                   int level, int offset) {
    int32_t type = 0;
    if (job_text == nullptr || sched_text == nullptr ||
        !conf_read_buffer_to_handle(handles.sched, sched_text) ||
        !conf_get_int_field_by_const(handles.sched, 10708, &type))
        return false;
    // A distribution's edge (4) and the instances and kinds of replication
    // jobs (8, 32, 64) are replication jobs, the edge rollbacks (512, 1024)
    // rollbacks: each shows as one. Distributions show their own file.
    if (type == 1 || type == 4 || type == 8 || type == 32 || type == 64) {
        if (!conf_read_buffer_to_handle(handles.job, job_text)) return false;
        print_job_opening();
        if (level == QMT_QUERY_BASIC)
            print_job_basic_info(handles.job, handles.sched);
        else if (level == QMT_QUERY_DETAILED)
            print_job_detailed_info(handles.job, handles.sched, offset);
        else
            print_job_full_info(handles.job, handles.sched, offset);
        return true;
    }
    if (type == 2 || type == 16 || type == 128)
        return print_distribution_text(job_text, handles.sched, level, offset, type);
    if (type == 256 || type == 512 || type == 1024) {
        if (!conf_read_buffer_to_handle(handles.rollback, job_text)) return false;
        print_job_opening();
        if (level == QMT_QUERY_BASIC)
            jobctl_print_rollback_basic(handles.rollback, handles.sched, type);
        else
            jobctl_print_rollback_detailed(handles.rollback, handles.sched, offset, type);
        return true;
    }
    return false;
}

// A stream's own transfer report, as the job engine names it ("001_transfer.log").
std::string stream_transfer_report(long stream) {
    char name[32];
    std::snprintf(name, sizeof name, "%03ld_transfer.log", stream);
    return name;
}

// The stream reports the job file lists ("Transfer Reports"); the job
// directory holds them in place of "transfer.log" when a job ran several
// streams. Only plain names of that form are asked for. The job's text is
// read into a handle of its own: the shared job handle may still hold the
// list of a job shown before.
std::vector<std::string> listed_stream_reports(const char* job_text) {
    std::vector<std::string> names;
    conf_handle* job = nullptr;
    char** list = nullptr;
    bool read =
        job_text != nullptr && conf_allocate_handle(&job) &&
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) &&
        conf_read_buffer_to_handle(job, job_text) &&
        conf_get_ml_string_field_by_const(job, kTransferReportsField, &list) && list != nullptr;
    if (!read) {
        conf_free_handle(&job);
        return names;
    }
    static const std::string kSuffix = "_transfer.log";
    for (char** entry = list; *entry != nullptr && **entry != '\0'; ++entry) {
        std::string name = *entry;
        if (name.size() > kSuffix.size() && name.find('/') == std::string::npos &&
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
            names.push_back(name);
    }
    conf_free_handle(&job);
    return names;
}

// The report files to show for a job. The transfer report of a job that ran
// several streams is one file per stream: -stream=N picks stream N (0, or 1
// of a job that ran one stream, the single "transfer.log"); without it
// every stream report the job lists is shown in turn.
std::vector<std::string> report_files(const char* keyword, const char* job_text) {
    std::string single = get_report_log_by_keyword(keyword);
    if (std::strcmp(keyword, "transfer") != 0) return {single};
    std::vector<std::string> streams = listed_stream_reports(job_text);
    if (const char* stream = qualifier_text(QID_STREAM)) {
        long number = std::strtol(stream, nullptr, 10);
        if (number == 0 || (number == 1 && streams.empty())) return {single};
        return {stream_transfer_report(number)};
    }
    if (streams.empty()) return {single};
    return streams;
}

int show_jobs(session_handle session, query_definition* definition, int level) {
    int offset = 0;
    query_context* context =
        nodelink_init_query(session, level, definition, nullptr, &offset, nullptr);
    if (context == nullptr) return -1;
    ShowHandles handles;
    if (!handles.make()) {
        nodelink_close_query(context);
        return -1;
    }
    const char* report = qualifier_text(QID_REPORT);
    int shown = 0;
    for (;;) {
        char* job_text = nullptr;
        char* sched_text = nullptr;
        int job_length = 0;
        int sched_length = 0;
        int changed = 0;
        char id[NODELINK_JOB_ID_SIZE] = {};
        if (!nodelink_query_next_job(context, &job_text, &job_length, &sched_text, &sched_length,
                                     &changed, id))
            break;
        // The printers' look-ups of fields a job lacks leave entries that
        // nobody reads (the stack is cleared after the walk); left to pile
        // up over a thousand jobs they cost more than the printing.
        err_clear_error_stack();
        if (!print_one_job(handles, job_text, sched_text, level, offset)) continue;
        ++shown;
        if (report != nullptr) {
            char* job_id = nullptr;
            conf_get_string_field_by_const(handles.sched, 10203, &job_id);
            // Only a replication job's text lists stream reports.
            int32_t type = 0;
            conf_get_int_field_by_const(handles.sched, 10708, &type);
            for (const std::string& name : report_files(report, type == 1 ? job_text : nullptr))
                show_report(session, job_id != nullptr ? job_id : id, name.c_str());
        }
        print_job_separator();
    }
    err_clear_error_stack();
    if (!nodelink_close_query(context)) return -1;
    return shown;
}

}  // namespace

int show_handler(session_handle given, int) {
    CommandSession session(given);
    if (!session.open(2)) return 0;
    if (switch_given(QID_SHOW_INFORMATION) != 0) {
        nodelink_version_record record{};
        if (!nodelink_get_controller_version(session.get(), &record)) return 0;
        const char* node = nodelink_get_session_controller(session.get());
        print_to_output_stream(
            "Controller [%s] information: \n   Version : %s\n   Build Date : %s\n\n",
            node != nullptr ? node : "", record.server_name, record.version_text);
    }
    int level = QMT_QUERY_BASIC;
    if (const char* query = qualifier_text(QID_QUERY)) jobctl_get_query_type(query, &level);
    if (switch_given(QID_LIST) == 1) level = LEVEL_LIST;
    if (switch_given(QID_TEMPLATE) == 1) {
        show_templates(session.get());
        return 1;
    }
    if (switch_given(QID_CONTAINER) == 1) {
        const char* names = qualifier_text(QID_CONTAINER_NAMES);
        if (names != nullptr && *names != '\0')
            show_containers_by_name(session.get(), level, names);
        else
            show_containers(session.get(), level);
        return 1;
    }
    query_definition* definition = show_definition();
    if (definition == nullptr) return 0;
    int shown = level == LEVEL_LIST ? show_list(session.get(), definition)
                                    : show_jobs(session.get(), definition, level);
    nodelink_free_qd(definition);
    if (shown < 0) return 0;
    if (shown > 0) {
        err_set_error(MSG_SHS, shown);
        return 1;
    }
    const char* node = nodelink_get_session_controller(session.get());
    err_set_error(MSG_NOJOB, node != nullptr ? node : "");
    return 0;
}

extern "C" int jobctl_get_job_report(session_handle session, const char* job_id, const char* report,
                                     char* local_file) {
    char received[NODELINK_FILE_NAME_SIZE] = {};
    if (session == nullptr || job_id == nullptr || report == nullptr || local_file == nullptr ||
        nodelink_get_job_report(session, job_id, report, received) != 1) {
        err_add_error(MSG_RGE, report != nullptr ? report : "", job_id != nullptr ? job_id : "");
        err_add_error(MSG_MORINFO, support_page().c_str());
        return 0;
    }
    // The report may hold what only the job's owner may read.
    chmod(received, 0600);
    if (std::strlen(received) >= JOBCTL_REPORT_FILE_SIZE) {
        std::remove(received);
        return params_error("jobctl_get_job_report", "local_file");
    }
    size_t length = std::strlen(received) + 1;
    std::memcpy(local_file, received, length);
    if (api_thread_state* state = get_api_thread_state())
        std::memcpy(state->report_file, received, length);
    return 1;
}
