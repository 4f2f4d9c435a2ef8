// The distribution side's definition files, written by three internal
// commands: a distribution's core definition, one node's partial
// definition (the fields that override the core one) and one node's
// pre-download definition.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_definition.h"
#include "jobctl_submit.h"
#include "keytables.h"
#include "nodelink.h"
#include "plantables.h"

namespace {

constexpr int MSG_QMT_GDF = 0x833E;
constexpr int Q_OUT_CORE_DEFAULT = 238;
constexpr int Q_OUT_DOWNLOAD_DIR = 240;
constexpr int Q_PD_COUNT = 241;
constexpr int Q_DEFAULT_CF = 242;
constexpr int Q_OUT_PARTIAL_CONFIG = 243;
// Check the filters and the express settings of the merged definition.
constexpr int kDistributionMask = CONVERT_CHECK_FILTER | CONVERT_CHECK_EXPRESS;
constexpr size_t kPathMax = 255;

struct Definition {
    conf_handle* cf = new_job_definition();
    ~Definition() { conf_free_handle(&cf); }
};

// The definition starts from the given file when it exists, else from the
// local defaults.
bool start_definition(conf_handle* cf, const char* file) {
    if (file != nullptr && gf_file_exist_no_error(file)) return conf_read_file_to_handle(cf, file);
    err_clear_error_stack();
    char* text = nullptr;
    int32_t locations[LOCATION_COUNT] = {};
    if (!load_defaults(nullptr, &text, nullptr, locations, 0)) {
        err_set_error(MSG_QMT_GDF);
        return false;
    }
    bool read = conf_read_buffer_to_handle(cf, text) != 0;
    nodelink_free_object_buf(text);
    return read;
}

bool merge(session_handle session, conf_handle* cf, int mask) {
    double version = 0;
    return nodelink_get_remote_version(session, &version) &&
           integrate_command_line_arguments_with_template_settings(cf, mask, version);
}

// Copies the wanted fields of one table from `from` into `to`; false when
// the reduced table has no rows and rows are required.
bool copy_wanted(conf_handle* from, conf_handle* to, const cf_key_def* rows, int count,
                 const int* wanted, int wanted_count, bool required) {
    std::vector<cf_key_def> reduced(static_cast<size_t>(count));
    int made = conf_create_dynamic_table(rows, count, reduced.data(), wanted, wanted_count);
    if (made <= 0) {
        if (required) api_trace("failed to create dynamic table\n");
        return !required;
    }
    return conf_copy_handle_by_table(from, to, reduced.data(), made) != 0;
}

// The pre-download name of a node: "__pd_<node>[_<count>]"; a node name
// that would lead the file out of its directory is refused.
bool pre_download_name(conf_handle* cf, const char* count, std::string* name) {
    char* node = nullptr;
    conf_get_string_field_by_const(cf, job_key("Remote node").constant, &node);
    std::string remote = node != nullptr ? node : "";
    if (remote.find('/') != std::string::npos || remote.find('\\') != std::string::npos ||
        remote.find("..") != std::string::npos)
        return params_error("create_sprd_pre_download_intern", "Remote node") != 0;
    *name = "__pd_" + remote;
    if (count != nullptr) *name += std::string("_") + count;
    return true;
}

}  // namespace

int create_sprd_core_def_intern(session_handle session, const char* file) {
    Definition definition;
    return definition.cf != nullptr && start_definition(definition.cf, file) &&
                   merge(session, definition.cf, kDistributionMask) &&
                   conf_write(definition.cf, file)
               ? 1
               : 0;
}

int vx_set_sprd_node_partial_cf_intern(const char* file, session_handle session) {
    Definition merged;
    conf_handle* partial = nullptr;
    bool ok = merged.cf != nullptr && conf_allocate_handle(&partial);
    if (ok && gf_file_exist_no_error(file))
        ok = conf_read_file_to_handle(partial, file) != 0;
    else
        err_clear_error_stack();
    ok = ok && merge(session, merged.cf, 0) &&
         copy_wanted(merged.cf, partial, keytables_get_job_cf_table(),
                     keytables_get_job_cf_keys_number(), get_wanted_fields(),
                     get_wanted_fields_count(), true) &&
         copy_wanted(merged.cf, partial, get_plantables_file_table(), get_Num_PlantablesFile(),
                     get_sched_wanted_fields(), get_sched_wanted_fields_count(), false) &&
         conf_write(partial, file);
    conf_free_handle(&partial);
    return ok ? 1 : 0;
}

int create_sprd_pre_download_intern(session_handle session, const char* directory,
                                    const char* count, std::string* name, const char* start) {
    Definition definition;
    if (definition.cf == nullptr || !start_definition(definition.cf, start) ||
        !merge(session, definition.cf, kDistributionMask) ||
        !pre_download_name(definition.cf, count, name))
        return 0;
    std::string path = std::string(directory) + "/" + *name + ".cf";
    if (name->size() > kPathMax || path.size() > kPathMax)
        return params_error("create_sprd_pre_download_intern", "out_download_dir");
    return conf_write(definition.cf, path.c_str());
}

int vx_set_sprd_core_def(session_handle session, int) {
    static const char* const kName = "vx_set_sprd_core_def";
    api_trace("->%s\n", kName);
    if (session == nullptr) return params_error(kName, "session");
    err_clear_error_stack();
    const char* file = qualifier_text(Q_OUT_CORE_DEFAULT);
    int ok = file != nullptr && create_sprd_core_def_intern(session, file);
    api_trace("<-%s\n", kName);
    return ok;
}

int vx_set_sprd_node_partial_cf(session_handle session, int) {
    static const char* const kName = "vx_set_sprd_node_partial_cf";
    api_trace("->%s\n", kName);
    if (session == nullptr) return params_error(kName, "session");
    const char* file = qualifier_text(Q_OUT_PARTIAL_CONFIG);
    int ok = file != nullptr && vx_set_sprd_node_partial_cf_intern(file, session);
    if (ok) err_clear_error_stack();
    api_trace("<-%s\n", kName);
    return ok;
}

int vx_set_sprd_pre_download_cf(session_handle session, int) {
    static const char* const kName = "vx_set_sprd_pre_download_cf";
    api_trace("->%s\n", kName);
    if (session == nullptr) return params_error(kName, "session");
    err_clear_error_stack();
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return 0;
    state->pre_download_text[0] = '\0';
    const char* directory = qualifier_text(Q_OUT_DOWNLOAD_DIR);
    std::string name;
    int ok = directory != nullptr &&
             create_sprd_pre_download_intern(session, directory, qualifier_text(Q_PD_COUNT), &name,
                                             qualifier_text(Q_DEFAULT_CF));
    if (ok)
        std::snprintf(state->pre_download_text, sizeof state->pre_download_text, "%s",
                      name.c_str());
    api_trace("<-%s\n", kName);
    return ok;
}

extern "C" int jobctl_pre_download(const char* command, char* result, session_handle session) {
    api_thread_state* state = get_api_thread_state();
    if (state == nullptr) return QMT_API_ERROR;
    if (command == nullptr) {
        state->last_status = QMT_API_ERROR;
        return QMT_API_ERROR;
    }
    int status = interpret_command(command, session);
    if (status == QMT_API_SUCCESS && result != nullptr)
        std::memcpy(result, state->pre_download_text, sizeof state->pre_download_text);
    return status;
}
