// Command-line parameters split into program arguments.
//
// The rules are those of the escaping the system's own string helpers
// produce (str_re_escape, str_wrap_for_cli), which is the word syntax of a
// POSIX shell without any expansion:
// - blanks (space, tab, line ends) outside quotes separate words;
// - outside quotes a backslash takes the next character as it is;
// - between double quotes a backslash takes a following double quote,
//   backslash, tab or line feed as it is and stays before anything else;
// - between single quotes every character stands for itself;
// - quoted and unquoted pieces next to each other make one word, and ""
//   makes an empty word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::api {

// False (words undefined) when a quote is not closed.
bool split_command_line(std::string_view text, std::vector<std::string>* words);

}  // namespace vx::api
