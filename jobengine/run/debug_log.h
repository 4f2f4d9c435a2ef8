// The debug trace file debug.rpl: a plain text file, or (the default) the
// enciphered log of the key tables library, whose form keeps casual readers
// out but is obfuscation, not protection. Either way it is created for its
// owner only, and no secret is ever written to it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace jobengine {

bool open_debug_log(const std::string& path, bool plain);
bool debug_log_open();
// The plain file's stream (for the foundation's own trace), else null.
FILE* plain_debug_stream();
void write_debug_line(const std::string& line);
void close_debug_log();

// printf-style formatting into a string of whatever length it needs.
std::string vformat(const char* format, va_list arguments);
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

void reset_report_for_tests();

}  // namespace jobengine
