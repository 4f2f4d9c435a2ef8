// Parameters of the full file-list exit command: the action type, template
// and temporary directory of one outcome of a job, and its recipients.
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "utils/settings.h"

namespace {

constexpr const char* kModule = "keytables_file_list";

// First of the four keys (action type, template, temp directory,
// recipients) of each outcome: success, error, abort.
constexpr int32_t kJobKeys[] = {1001, 1005, 1009};
constexpr int32_t kDistributionKeys[] = {741, 745, 749};

bool read_text(conf_handle* handle, int32_t constant, const char* role, std::string* text) {
    char* value = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &value)) {
        new_dbg_str(0x1, "build_file_list - failed to get %s\n", role);
        return false;
    }
    *text = value != nullptr && *value != '\0' ? value : "Unknown_Param";
    return true;
}

// The text becomes the file-list program's command line: a quoted value
// must not close its quotes or end the line, and a recipient (unquoted)
// must stay one argument.
bool refuse_if_unsafe(const std::string& value, const char* role, bool quoted) {
    const char* stoppers = quoted ? "\"\r\n" : "\" \t\r\n";
    if (value.find_first_of(stoppers) == std::string::npos) return true;
    std::string message = std::string("The file list's ") + role +
                          (quoted ? " holds a double quote or a line end: refused"
                                  : " holds a blank, a double quote or a line end: refused");
    err_set_error(ERR_GEN_GENERAL, message.c_str());
    return false;
}

}  // namespace

extern "C" {

KEYTABLES_API int build_file_list_param(int outcome, conf_handle* handle, char** text,
                                        int job_kind) {
    bool replication = job_kind == 0 || job_kind == 2;
    if (outcome < 0 || outcome > 2) {
        new_dbg_str(0x1, replication ? "build_file_list - invalid qmt exit command\n"
                                     : "build_file_list - invalid sprd exit command\n");
        err_set_error(ERR_GEN_PARAMS, "build_file_list_param", "exit_command");
        return 0;
    }
    if (handle == nullptr || text == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "build_file_list_param", handle == nullptr ? "cf" : "text");
        return 0;
    }
    int32_t first = (replication ? kJobKeys : kDistributionKeys)[outcome];
    std::string action, template_name, temp_dir;
    char** recipients = nullptr;
    if (!read_text(handle, first, "action type", &action) ||
        !conf_get_ml_string_field_by_const(handle, first + 3, &recipients) ||
        !read_text(handle, first + 2, "temp directory", &temp_dir) ||
        !read_text(handle, first + 1, "template", &template_name))
        return 0;
    if (!temp_dir.empty() && temp_dir.back() == '\\') temp_dir.pop_back();
    if (!refuse_if_unsafe(action, "action type", true) ||
        !refuse_if_unsafe(template_name, "template", true) ||
        !refuse_if_unsafe(temp_dir, "temp directory", true))
        return 0;
    std::string parameters = "\"" + action + "\" \"" + template_name + "\" \"" + temp_dir + "\"";
    for (char** recipient = recipients; recipient != nullptr && *recipient != nullptr;
         ++recipient) {
        if (!refuse_if_unsafe(*recipient, "e-mail recipient", false)) return 0;
        parameters += " ";
        parameters += *recipient;
    }
    *text = strdup(parameters.c_str());
    if (*text == nullptr) return kt::memory_error("build_file_list_param", kModule, __LINE__);
    return 1;
}

}  // extern "C"
