// A failure of the transfer stage names its cause twice: in the report, as
// the line the operator reads under the step, and on the error stack, where
// the stage machine takes it into the job's final message. Without the
// second the console would show only "Failed to transfer files".
#include <cstdarg>
#include <string>

#include "run/debug_log.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

void report_reason(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string line = vformat(format, arguments);
    va_end(arguments);
    core_report_line("%s", line.c_str());
    keep_reason(line);
}

void keep_reason(const std::string& text) {
    size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return;
    // Taken whole before the stack is cleared: the text may be the stack's own.
    std::string reason = text.substr(0, end + 1);
    err_clear_error_stack();
    err_add_text_error(reason.c_str());
}

}  // namespace jobengine::transfer
