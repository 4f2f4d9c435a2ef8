// Output and temporary names: the slave computes where a file lands from
// the source name, the source pattern, the target specification and the
// sub-directory; wildcards of the target take what the source pattern's
// wildcards matched.
#pragma once

#include <optional>
#include <string>

namespace zl {

// The full output name, or nullopt when it cannot be formed (a name too
// long, more than 20 wildcards, a path that cannot be expanded).
std::optional<std::string> parse_output_name(const std::string& source_pattern,
                                             const std::string& target_pattern,
                                             std::string& source_name, int assume_directory,
                                             int source_is_directory, int name_case);
std::string set_wildcards(const std::string& text);
bool scan_wildcards(const std::string& pattern, const std::string& name, int* starts, int* lengths);
std::optional<std::string> make_replacement(const std::string& marked, const int* starts,
                                            const int* lengths, const std::string& name);
// Makes and reserves "<directory>/zl_" and 17 digits of UTC time (0600,
// created exclusively, retried a bounded number of times).
std::optional<std::string> make_temp_name(const std::string& directory);

// A specification expanded to a full local path; nullopt when it cannot be.
std::optional<std::string> zl_expand_spec(const std::string& spec);

void slave_parse_name();
// The output name the last PARSE_NAME of this thread gave, or "".
const std::string& last_parsed_output();
void slave_parse_open_model_file();
void slave_parse_temporary_name();
// The output name of a FILE_TRANSFER; nullopt after the reader's answer.
std::optional<std::string> file_transfer_output_name();

}  // namespace zl
