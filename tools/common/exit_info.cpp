/*
 * Writes the exit_info file through baselib's conf functions. Both exported functions go through
 * write() and differ only in whether the multi-line field is filled even for a message of one
 * line. A handle is allocated, given the field table, filled and written in one chain that stops
 * at the first call that fails.
 */
#include "exit_info.h"

#include <string>

#include "baselib.h"

namespace {

// These are the numbers in the first column of kExitInfoTable; the two must be changed together.
constexpr int32_t kExitCode = 2;
constexpr int32_t kExitMessage = 3;
constexpr int32_t kMultiLineMessage = 5;

const cf_key_def kExitInfoTable[] = {
    {1, "Exit Info", CF_TYPE_SECTION, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {2, "Exit Code", CF_TYPE_INT, "0", 0, CF_FLAG_FIELD, nullptr},
    {3, "Exit Message", CF_TYPE_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
    {4, "Exit Parameter", CF_TYPE_STRING, "0", 0, CF_FLAG_FIELD, nullptr},
    {5, "Multi Line Exit Message", CF_TYPE_ML_STRING, nullptr, 0, CF_FLAG_FIELD, nullptr},
};

// A cf value is one line: a message of several lines is kept whole in the
// multi-line field, and the one-line field gets its lines joined by blanks.
std::string one_line(const char* message) {
    // A null message counts as empty. The length does not change: "\r\n" becomes two blanks.
    std::string text = message ? message : "";
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

int write(const char* dir, int code, const char* message, bool lines) {
    if (!dir || !*dir) {
        err_set_error(ERR_GEN_PARAMS, "vxtools_write_exit_info", "dir");
        return 0;
    }
    std::string path = dir;
    // "/job" and "/job/" both lead to "/job/exit_info".
    if (path.back() != '/') path += '/';
    path += "exit_info";
    conf_handle* handle = nullptr;
    // The multi-line field is skipped only if lines is false and joining changed nothing. "done"
    // fills Exit Message alone; "a\nb" becomes "a b", which differs, so the whole text is stored
    // too.
    int ok = conf_allocate_handle(&handle) &&
             conf_set_table(handle, kExitInfoTable,
                            static_cast<int>(sizeof kExitInfoTable / sizeof kExitInfoTable[0])) &&
             conf_set_int_field_by_const(handle, kExitCode, code) &&
             conf_set_string_field_by_const(handle, kExitMessage, one_line(message).c_str()) &&
             ((!lines && one_line(message) == (message ? message : "")) ||
              conf_set_ml_string_field_by_const_as_string(handle, kMultiLineMessage,
                                                          message ? message : "", nullptr)) &&
             conf_write(handle, path.c_str());
    // Runs after success and failure alike; handle is still null if nothing was allocated.
    if (handle) conf_free_handle(&handle);
    return ok ? 1 : 0;
}

}  // namespace

extern "C" {

int vxtools_write_exit_info(const char* dir, int code, const char* message) {
    return write(dir, code, message, false);
}

int vxtools_write_exit_info_lines(const char* dir, int code, const char* message) {
    return write(dir, code, message, true);
}
}
