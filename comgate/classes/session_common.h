// What the two session classes share: report text, previews and
// scrambling through the C API.
#pragma once

#include <cstdio>
#include <string>

#include "jobctl.h"

namespace comgate {

// The text of a file with every line ending in CR LF and empty lines
// dropped; false when the file cannot be measured or read.
bool read_report_lines(FILE* file, std::string* text);

// A job's preview: the C API's status; *text is set only when the preview
// had a size and was read.
int fetch_preview(session_handle session, const char* job_id, std::string* text, bool* got);

// A password's scrambled form. *sized is false when the C API could not
// say how long it is; *text is set only when it was made.
int scramble(const char* password, std::string* text, bool* sized, bool* made);

}  // namespace comgate
