// A node's management information (read into a handle by administrators,
// changed by API constant, sent back), the e-mail test, and the
// controller's performance logs, objects, counters and samples.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "jobctl_jobs.h"
#include "keytables.h"
#include "nodelink.h"

namespace {

constexpr const char* kAdminValue = "SOFTWARE\\Vantorix\\GroupAdminPriv";
constexpr const char* kAdminKey = "SOFTWARE\\Vantorix";
constexpr const char* kAdminName = "GroupAdminPriv";
constexpr int kManageInfo = 1;
constexpr int kEmailTest = 2;
constexpr int kPlatform = 1;
constexpr int kVersionQmt = 2;
constexpr int kVersionJ5 = 6;
constexpr int kAdministratorViewAllJobs = 108;
constexpr int kEraserHold = 228;
constexpr int kEraserHoldUntil = 229;

key_table table(const cf_key_def* rows, int32_t count) {
    return {rows, count};
}

int32_t field_named(const cf_key_def* rows, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; ++i)
        if (rows[i].type != CF_TYPE_SECTION && rows[i].key_name != nullptr &&
            std::strcmp(rows[i].key_name, name) == 0)
            return rows[i].constant;
    return -1;
}

// The node's answer into the handle, then what the session knows better.
bool fill_from_node(session_handle session, job_info* handle) {
    int version = 1;
    char* text = nullptr;
    int length = 0;
    if (!nodelink_get_manage_info(session, &version, &text, &length)) return false;
    int read = conf_read_buffer_to_handle(handle->api_converted_cf, text);
    nodelink_free_buffer(text);
    if (!read) return false;
    conf_handle* cf = handle->api_converted_cf;
    if (const char* os = nodelink_get_os_version_string(session))
        conf_set_string_field_by_const(cf, kPlatform, os);
    nodelink_version_record record{};
    if (nodelink_get_controller_version(session, &record)) {
        conf_set_string_field_by_const(cf, kVersionQmt, record.version_text);
        conf_set_string_field_by_const(cf, kVersionJ5, record.version_text);
    }
    // The registry value is read whole (any length the client library
    // takes); an unreadable one leaves the node's own answer.
    char value[256] = "";
    if (nodelink_get_reg_key_value(session, kAdminValue, value, sizeof value, 0))
        conf_set_bool_field_by_const(cf, kAdministratorViewAllJobs, std::atoi(value) > 0 ? 1 : 0);
    err_clear_error_stack();
    return true;
}

// The handle's fields as the management file's text.
bool manage_text(job_info* handle, char** text, int* length) {
    conf_handle* cf = nullptr;
    bool ok =
        conf_allocate_handle(&cf) &&
        conf_set_table(cf, handle->job_file_table.rows, handle->job_file_table.count) &&
        conf_copy_handle_consts_table_by_conversion_table(
            handle->api_converted_cf, cf, handle->job_file_table.rows, handle->job_file_table.count,
            handle->conv_api_job_table.pairs, handle->conv_api_job_table.count, nullptr, 0, 0) &&
        conf_write_buffer(cf, text, length);
    conf_free_handle(&cf);
    return ok;
}

// Holds or resumes the eraser as the handle says.
void control_eraser(session_handle session, job_info* handle) {
    int hold = 0;
    int32_t until = 0;
    conf_get_bool_field_by_const(handle->api_converted_cf, kEraserHold, &hold);
    conf_get_int_field_by_const(handle->api_converted_cf, kEraserHoldUntil, &until);
    api_trace_flow("eraser %s\n", hold ? "hold" : "resume");
    jobctl_common_job_command(session, "eraser", hold ? 1 : 2, hold ? until : 0, nullptr);
}

// The calling thread's error stack, kept across a request whose own
// outcome does not count.
class SavedErrors {
  public:
    SavedErrors() {
        const err_stack_entry* entries = nullptr;
        if (!err_get_stack_desc(&entries, &bytes_, &count_) || entries == nullptr) return;
        copy_.assign(entries, entries + count_);
    }
    void restore() {
        err_clear_error_stack();
        if (!copy_.empty()) err_set_stack_desc(copy_.data(), bytes_, count_);
    }

  private:
    std::vector<err_stack_entry> copy_;
    int bytes_ = 0;
    int count_ = 0;
};

void empty_lists(char*** a, char*** b = nullptr, char*** c = nullptr) {
    for (char*** list : {a, b, c})
        if (list != nullptr) *list = nullptr;
}

}  // namespace

extern "C" {

// ---- Management information ------------------------------------------------------------

int jobctl_get_manage_info(session_handle session, job_info** out) {
    static const char* const kFunction = "jobctl_get_manage_info";
    api_trace_flow("->%s\n", kFunction);
    if (session == nullptr || !nodelink_is_administrator(session)) {
        err_clear_error_stack();
        err_add_text_error("an under priviledged user tried to obtain management information.");
        return 0;
    }
    if (out == nullptr) return params_error(kFunction, "manage_handle");
    auto* handle = static_cast<job_info*>(std::calloc(1, sizeof(job_info)));
    if (handle == nullptr) {
        err_set_error(MSG_GEN_MEMORY, kFunction, "jobctl_manage", __LINE__);
        return 0;
    }
    handle->job_file_table = table(get_ManageTable(), get_Num_ManageTable());
    handle->api_job_table = table(get_ApiManageTable(), get_Num_ApiManageTable());
    handle->conv_api_job_table = {get_ApiConvertManageTable(), get_Num_ApiConvertManageTable()};
    bool ok = conf_allocate_handle(&handle->api_converted_cf) &&
              conf_set_table(handle->api_converted_cf, handle->api_job_table.rows,
                             handle->api_job_table.count) &&
              fill_from_node(session, handle);
    if (!ok) {
        jobctl_free_job_info(&handle);
        return 0;
    }
    *out = handle;
    return 1;
}

int jobctl_set_manage_info(session_handle session, job_info* handle) {
    static const char* const kFunction = "jobctl_set_manage_info";
    api_trace_flow("->%s\n", kFunction);
    if (handle == nullptr || handle->api_converted_cf == nullptr)
        return params_error(kFunction, "manage_handle");
    char* text = nullptr;
    int length = 0;
    if (!manage_text(handle, &text, &length)) {
        conf_free_buffer(&text);
        return 0;
    }
    int ok = nodelink_set_manage_info(session, kManageInfo, text, length);
    conf_free_buffer(&text);
    if (ok && nodelink_is_administrator(session)) {
        int all_jobs = 0;
        conf_get_bool_field_by_const(handle->api_converted_cf, kAdministratorViewAllJobs,
                                     &all_jobs);
        ok = nodelink_set_reg_key_value(session, kAdminKey, kAdminName, all_jobs ? "1" : "");
    }
    // The eraser follows the handle even when the node refused the rest;
    // the result stays the one above.
    SavedErrors saved;
    control_eraser(session, handle);
    saved.restore();
    return ok;
}

int jobctl_test_email_manage_info(session_handle session, void*, const char* smtp_host,
                                  const char* sender, const char* recipients, const char* user,
                                  const char* password) {
    api_trace_flow("->jobctl_test_email_manage_info host <%s>\n",
                   smtp_host != nullptr ? smtp_host : "");
    const cf_key_def* rows = get_MailConfigTable();
    int32_t count = get_Num_MailConfigTable();
    auto field = [&](const char* name) { return field_named(rows, count, name); };
    std::string from = sender != nullptr ? sender : "";
    size_t at = from.find('@');
    std::string domain = at != std::string::npos ? from.substr(at + 1) : "";
    std::string to = recipients != nullptr ? recipients : "";
    for (char& c : to)
        if (c == ';') c = '\n';
    bool authenticate = (user != nullptr && *user != '\0') || (password != nullptr && *password);
    conf_handle* cf = nullptr;
    char* text = nullptr;
    int length = 0;
    bool ok = conf_allocate_handle(&cf) && conf_set_table(cf, rows, count) &&
              conf_set_string_field_by_const(cf, field("SMTP Host Name"),
                                             smtp_host != nullptr ? smtp_host : "") &&
              conf_set_string_field_by_const(cf, field("SMTP Sender SMTP"), domain.c_str()) &&
              conf_set_string_field_by_const(cf, field("From"), from.c_str()) &&
              conf_set_ml_string_field_by_const_as_string(cf, field("To"), to.c_str(), nullptr) &&
              conf_set_string_field_by_const(cf, field("MIME Subject"),
                                             "Vantorix tests email configuration ") &&
              conf_set_bool_field_by_const(cf, field("Authenticate"), authenticate ? 1 : 0) &&
              conf_set_string_field_by_const(cf, field("Auth User"), user != nullptr ? user : "") &&
              conf_set_string_field_by_const(cf, field("Auth Pass"),
                                             password != nullptr ? password : "") &&
              conf_write_buffer(cf, &text, &length) &&
              nodelink_set_manage_info(session, kEmailTest, text, length);
    conf_free_buffer(&text);
    conf_free_handle(&cf);
    return ok ? 1 : 0;
}

int jobctl_free_manage_info(job_info** handle) {
    return jobctl_free_job_info(handle);
}

// ---- Performance data --------------------------------------------------------------------

int jobctl_get_perform_logs(session_handle session, char*** logs, char*** descriptions,
                            char*** scales) {
    empty_lists(logs, descriptions, scales);
    return nodelink_get_perform_logs(session, logs, descriptions, scales);
}

int jobctl_get_perform_objs(session_handle session, char*** objects) {
    empty_lists(objects);
    return nodelink_get_perform_objs(session, objects);
}

int jobctl_get_perform_cnts_insts(session_handle session, const char* object, char*** counters,
                                  char*** instances) {
    empty_lists(counters, instances);
    return nodelink_get_perform_cnts_insts(session, object, counters, instances);
}

int jobctl_query_perform_data(session_handle session, const char* query, int* lower, int* upper,
                              double** samples, int* count) {
    if (samples != nullptr) *samples = nullptr;
    if (count != nullptr) *count = 0;
    return nodelink_query_perform_data(session, query, lower, upper, samples, count);
}

int jobctl_free_perform_data(double* samples) {
    if (samples != nullptr) nodelink_free_buffer(samples);
    return 1;
}

}  // extern "C"
