// Texts of the rule engine: variables, quoting and addresses.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pr_state.h"

namespace pr {
namespace {

const char* or_empty(const char* text) {
    return text != nullptr ? text : "";
}

bool variable_value(char letter, const Criteria& c, std::string* value) {
    switch (letter) {
        case 'n':
            *value = or_empty(c.r_node);
            return true;
        case 'u':
            *value = or_empty(c.r_user);
            return true;
        case 'g':
            *value = or_empty(c.r_group);
            return true;
        case 'N':
            *value = or_empty(c.l_node);
            return true;
        case 'p':
            *value = or_empty(c.p_node);
            return true;
        case 'U':
            *value = or_empty(c.l_user);
            return true;
        case 'a':
            *value = c.p_address != nullptr ? dotted(c.p_address) : "";
            return true;
        case 'o':
            *value = or_empty(c.t_user);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '"' || c == '\t' || c == '\n' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Criteria values are compared, never parsed, so they keep the quoting
// that only wraps values holding a blank. The final actions text is parsed
// again: there every value is quoted and escaped, so that a name cannot
// add qualifiers of its own.
std::string replace_variables(const std::string& text, const Criteria& c, Quoting quoting) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char letter = text[i + 1];
        std::string value;
        if (letter == '%') {
            out += '%';
        } else if (variable_value(letter, c, &value)) {
            bool quote = quoting == Quoting::kAlways || value.find(' ') != std::string::npos;
            out += quote ? '"' + escaped(value) + '"' : value;
        } else {
            out += '%';
            out += letter;
        }
        ++i;
    }
    return out;
}

std::string dotted(const unsigned char* address) {
    if (address == nullptr) return std::string();
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return text;
}

bool parse_address(const char* text, unsigned char out[4]) {
    if (text == nullptr) return false;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(p, &end, 0);
        if (errno != 0 || end == p || value < 0 || value > 255) return false;
        out[part] = static_cast<unsigned char>(value);
        p = end;
        if (part < 3) {
            if (*p != '.') return false;
            ++p;
        }
    }
    return *p == '\0';
}

}  // namespace pr
