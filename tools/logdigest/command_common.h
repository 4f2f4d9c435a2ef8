// What both file-list commands do alike: their registry settings, the
// computer's name, and ending with exit_info.
#pragma once

#include <string>

#include "actions.h"

namespace logdigest {

// Values under HKEY_LOCAL_MACHINE "SOFTWARE\Vantorix\TransferLogExtractor".
bool trace_flag();
// A string value; false when missing or empty.
bool registry_text(const char* name, std::string* value);

// Starts the foundation for the thread; files the commands create are
// their owner's alone (mail copies hold the mail password).
void start_command();

bool computer_name(std::string* name);

// Opens "transfer_extractor.log" in the working directory when TraceFlag is
// set; false with the failure's text when it cannot.
bool start_trace(const std::string& working_dir, Trace* trace, std::string* failure);

// Writes Exit Code 0 and the message; returns status.
int fail(const std::string& working_dir, int status, const std::string& message);
// Writes Exit Code 1 and no message; returns status.
int succeed(const std::string& working_dir, int status);

// "error opening file <%s>, %s" with the C library's text for errno.
std::string open_error(const std::string& path);

}  // namespace logdigest
