// Registry paths as clients write them: a key, a backslash and the value's
// name.
#pragma once

#include <string>

namespace connhub {

// Splits at the last backslash (none: the hive's root key and the whole
// text as the value's name); one trailing newline of the name is dropped.
void split_reg_key(const std::string& path, std::string* key, std::string* name);
// The value's text (up to its first zero byte); false with the registry's
// reason on the error stack.
bool get_reg_key(const std::string& path, std::string* value, bool user_hive);
// The text without trailing newlines, carriage returns and blanks.
std::string trim_value_end(std::string text);

}  // namespace connhub
