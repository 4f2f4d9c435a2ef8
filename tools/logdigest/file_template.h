// The full file-list command's template file: an optional header, one body
// line and an optional footer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace logdigest {

// The body line used whenever a template gives none.
constexpr const char kDefaultBody[] = "file '%d' of size %z received on %t by node %n";

struct FileTemplate {
    bool begins_with_header = false;
    std::vector<std::string> header;
    bool has_body = false;
    std::string body = kDefaultBody;
    bool has_footer = false;
    std::vector<std::string> footer;
};

// Reads a template: "HEADER" lines, then "BODY" and the one body line, then
// "FOOTER" and the footer lines. A first line that is none of the keywords
// is the body. Lines are read whole.
FileTemplate read_template(FILE* stream);

// The same from a text (for tests and fuzzing).
FileTemplate parse_template(const std::string& text);

}  // namespace logdigest
