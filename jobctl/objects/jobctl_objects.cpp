// What a controller keeps besides jobs: stored templates (listed, made,
// filled from a job information handle, read back and deleted), the control
// request for one job, browsing trees and drives of the controller or of a
// satellite through it, and the debugging allocator switch.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "baselib/debug_alloc.h"
#include "jobctl_control.h"
#include "jobctl_jobs.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

// The characters a stored object's name may not hold: each one cuts it.
constexpr const char* kNameSeparators = "\\/:\"*?<>|";

int application_flags() {
    int types = 0;
    jobctl_get_application_type(&types);
    return types;
}

uint32_t template_type(int remote, int common) {
    return keytables_get_template_location(remote != 0 ? 1 : 0, common != 0 ? 1 : 0);
}

std::string clean_object_name(const char* name) {
    std::string cleaned;
    std::string piece;
    auto take_piece = [&] {
        if (piece.empty()) return;
        if (!cleaned.empty()) cleaned += '_';
        cleaned += piece;
        piece.clear();
    };
    for (const char* c = name; *c != '\0'; ++c) {
        if (std::strchr(kNameSeparators, *c) != nullptr)
            take_piece();
        else
            piece += *c;
    }
    take_piece();
    return cleaned;
}

char* copy_text(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

nodelink_object_request request_of(const stored_object* object) {
    return {static_cast<uint32_t>(object->object_type), object->name};
}

// The parameter text a control request carries.
std::string control_parameter(int control_type, int delay, const char* reason, bool* present) {
    *present = true;
    switch (control_type) {
        case 1:
            return std::to_string(delay);
        case 5:
            *present = delay >= 1;
            return *present ? std::to_string(delay) : std::string();
        case 0:
            *present = reason != nullptr;
            return reason != nullptr ? reason : "";
        default:
            *present = false;
            return {};
    }
}

}  // namespace

extern "C" {

// ---- Stored templates -------------------------------------------------------------

int jobctl_init_stored_object_enum(session_handle session, int remote, int common,
                                   stored_object_search_context** context) {
    if (context == nullptr) return params_error("jobctl_init_stored_object_enum", "context");
    api_trace("->jobctl_init_stored_object_enum remote %d common %d\n", remote, common);
    *context = nodelink_init_stored_object_enum_ex(session, template_type(remote, common),
                                                   application_flags());
    return *context != nullptr ? 1 : 0;
}

stored_object* jobctl_get_next_stored_object(stored_object_search_context* context) {
    if (context == nullptr) return nullptr;
    nodelink_stored_object* found = nodelink_get_next_stored_object(context);
    if (found == nullptr) return nullptr;
    auto* object = static_cast<stored_object*>(std::calloc(1, sizeof(stored_object)));
    if (object != nullptr) {
        object->object_type = static_cast<int32_t>(found->object_type);
        object->name = copy_text(found->object_name != nullptr ? found->object_name : "");
        if (object->name == nullptr) {
            std::free(object);
            object = nullptr;
        }
    }
    if (object == nullptr)
        err_set_error(MSG_GEN_MEMORY, "jobctl_get_next_stored_object", "jobctl_objects", __LINE__);
    nodelink_free_buffer(found);
    return object;
}

int jobctl_free_stored_object_enum(stored_object_search_context** context) {
    if (context == nullptr || *context == nullptr) return 1;
    int ok = nodelink_close_stored_object_enum(*context);
    *context = nullptr;
    return ok;
}

int jobctl_init_stored_object(void*, int remote, int common, const char* name,
                              stored_object** object) {
    if (object == nullptr) return params_error("jobctl_init_stored_object", "stored_object");
    *object = static_cast<stored_object*>(std::calloc(1, sizeof(stored_object)));
    if (*object != nullptr)
        (*object)->name = copy_text(clean_object_name(name != nullptr ? name : "new object"));
    if (*object == nullptr || (*object)->name == nullptr) {
        jobctl_free_stored_object(object);
        err_set_error(MSG_GEN_MEMORY, "jobctl_init_stored_object", "jobctl_objects", __LINE__);
        return 0;
    }
    (*object)->object_type = static_cast<int32_t>(template_type(remote, common));
    api_trace("stored object <%s> type %d\n", (*object)->name, (*object)->object_type);
    return 1;
}

int jobctl_free_stored_object(stored_object** object) {
    if (object == nullptr || *object == nullptr) return 1;
    std::free((*object)->name);
    std::free(*object);
    *object = nullptr;
    return 1;
}

int jobctl_remove_stored_object(session_handle session, stored_object* object) {
    if (object == nullptr) return params_error("jobctl_remove_stored_object", "stored_object");
    nodelink_object_request request = request_of(object);
    return nodelink_delete_object_ex(session, &request, application_flags());
}

int jobctl_set_stored_object_data(session_handle session, stored_object* object, job_info* info) {
    if (info == nullptr || info->api_converted_cf == nullptr) return 0;
    if (object == nullptr) return params_error("jobctl_set_stored_object_data", "stored_object");
    char* text = nullptr;
    int length = 0;
    if (!conf_write_buffer(info->api_converted_cf, &text, &length)) return 0;
    nodelink_object_request request = request_of(object);
    int ok = nodelink_store_object_ex(session, &request, text, length, application_flags());
    conf_free_buffer(&text);
    return ok;
}

int jobctl_get_stored_object_data(session_handle session, stored_object* object, job_info** info) {
    static const char* const kFunction = "jobctl_get_stored_object_data";
    if (object == nullptr) return params_error(kFunction, "stored_object");
    if (info == nullptr) return params_error(kFunction, "job_info");
    nodelink_object_request request = request_of(object);
    char* text = nullptr;
    int size = 0;
    if (!nodelink_retrieve_object_ex(session, &request, &text, &size, application_flags()))
        return 0;
    job_info* made = nullptr;
    int ok = jobctl_init_job_handle(1, 1, 0x2000, &made) &&
             conf_read_buffer_to_handle(made->api_converted_cf, text);
    nodelink_free_object_buf(text);
    if (!ok) {
        jobctl_free_job_info(&made);
        return 0;
    }
    *info = made;
    return 1;
}

// ---- One job's control request ---------------------------------------------------------

int jobctl_common_job_command(session_handle session, const char* job_id, int control_type,
                              int delay, const char* reason) {
    err_clear_error_stack();
    api_trace_flow("->jobctl_common_job_command <%s> type %d\n", job_id != nullptr ? job_id : "",
                   control_type);
    if (job_id != nullptr && std::strlen(job_id) >= NODELINK_JOB_ID_SIZE)
        return params_error("jobctl_common_job_command", "job_id");
    control_req record{};
    std::snprintf(record.job_id, sizeof record.job_id, "%s", job_id != nullptr ? job_id : "");
    record.operation = control_type;
    bool present = false;
    std::string parameter = control_parameter(control_type, delay, reason, &present);
    record.parameters = present ? parameter.data() : nullptr;
    control_req* table[] = {&record};
    if (!nodelink_control(session, table, 1)) {
        std::free(record.error_message);
        return 0;
    }
    delete_ended_once_archived(session, table, 1);
    err_clear_error_stack();
    if (record.error_message != nullptr && record.error_message[0] != '\0')
        err_add_text_error(record.error_message);
    std::free(record.error_message);
    api_trace_flow("<-jobctl_common_job_command result %d\n", record.result);
    return record.result == 1 ? 1 : 0;
}

// ---- Browsing trees and drives ------------------------------------------------------------

int jobctl_browse_controller_tree(session_handle session, const char* root, int levels,
                                  int file_kind, int follow_links, int extra_attributes,
                                  browsed_item** files_array, int* files_number, int* reserved) {
    static const char* const kFunction = "jobctl_browse_controller_tree";
    if (reserved != nullptr) *reserved = 0;
    if (session == nullptr) return params_error(kFunction, "session");
    if (root == nullptr) return params_error(kFunction, "root");
    if (files_array == nullptr) return params_error(kFunction, "files_array");
    if (files_number == nullptr) return params_error(kFunction, "files_number");
    api_trace_flow("->%s <%s> levels %d\n", kFunction, root, levels);
    return nodelink_get_controller_tree(session, root, levels, file_kind, follow_links,
                                        extra_attributes, files_array, files_number);
}

int jobctl_browse_satellite_tree(session_handle session, satellite_credentials* satellite,
                                 const char* root, int levels, int file_kind, int follow_links,
                                 int extra_attributes, browsed_item** files_array,
                                 int* files_number, int* reserved) {
    static const char* const kFunction = "jobctl_browse_satellite_tree";
    if (reserved != nullptr) *reserved = 0;
    if (session == nullptr) return params_error(kFunction, "session");
    if (satellite == nullptr) return params_error(kFunction, "satellite_credentials");
    if (root == nullptr) return params_error(kFunction, "root");
    if (files_array == nullptr) return params_error(kFunction, "files_array");
    if (files_number == nullptr) return params_error(kFunction, "files_number");
    api_trace_flow("->%s <%s> levels %d\n", kFunction, root, levels);
    return nodelink_get_satellite_tree(session, satellite, root, levels, file_kind, follow_links,
                                       extra_attributes, files_array, files_number);
}

int jobctl_free_browsed_tree(browsed_item** files_array, int files_number) {
    if (files_array == nullptr || *files_array == nullptr) return 1;
    return nodelink_free_controller_tree(files_array, files_number);
}

int jobctl_browse_controller_drives(session_handle session, int drive_types, drive_entry* drives,
                                    int* count) {
    static const char* const kFunction = "jobctl_browse_controller_drives";
    if (session == nullptr) return params_error(kFunction, "session");
    if (drives == nullptr) return params_error(kFunction, "drives");
    if (count == nullptr) return params_error(kFunction, "count");
    api_trace_flow("->%s mask %d\n", kFunction, drive_types);
    return nodelink_get_controller_drives_ex(session, drive_types, drives, count);
}

int jobctl_browse_satellite_drives(session_handle session, satellite_credentials* satellite,
                                   int drive_types, drive_entry* drives, int* count) {
    static const char* const kFunction = "jobctl_browse_satellite_drives";
    if (session == nullptr) return params_error(kFunction, "session");
    if (satellite == nullptr) return params_error(kFunction, "satellite_credentials");
    if (drives == nullptr) return params_error(kFunction, "drives");
    if (count == nullptr) return params_error(kFunction, "count");
    api_trace_flow("->%s mask %d\n", kFunction, drive_types);
    return nodelink_get_satellite_drives_ex(session, satellite, drive_types, drives, count);
}

int jobctl_free_browsed_drives(drive_entry* drives, int count) {
    if (drives == nullptr || count <= 0) return 1;
    return nodelink_free_drives_array(drives, count);
}

// ---- The debugging allocator -----------------------------------------------------------------

void jobctl_debug_malloc_start(void) {
    const char* logs = keytables_get_logs_dir();
    if (logs == nullptr) {
        err_clear_error_stack();
        return;
    }
    // The report's name carries the time to the second: a second start
    // within the same second would otherwise reuse the last report.
    sleep(1);
    char* report = keytables_get_unique_name_in_dir(logs, "_jobctl_dll_debug_malloc_test.log");
    if (report == nullptr) {
        err_clear_error_stack();
        return;
    }
    cv_malloc_init(report);
    keytables_free(&report);
}

void jobctl_debug_malloc_end(void) {
    cv_malloc_end();
}

}  // extern "C"
