// VMS file specifications in the standard form, and the escape of bytes
// 200 to 255: both are installed into the foundation's standard-form
// module when the library loads.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xferbase.h"

namespace {

constexpr int kVms = 1;
constexpr size_t kPartMax = 254;

enum Element { kParent = 8, kAnyLevels = 10, kOdd = 11, kRoot = 12, kCurrent = 13, kDirSep = 14 };

// On unless a session's partner cannot read the escape: bytes 200-255 of
// UTF-8 names would otherwise be taken for the standard table's separators.
thread_local int t_encoding_level = 1;

// On while the thread's standard form reads this host's Linux names, in
// which ":" is a byte of a name: the Unix form would take the text before
// it for a node, and a name would lose its folders.
thread_local bool t_linux_names = false;

struct Parts {
    std::string node, device, directory, name, type, version;
};
thread_local Parts t_parts;        // the texts of the last read
thread_local std::string t_built;  // the last written form

char element(int number) {
    return std_get_element_char(number);
}

bool valid_version(const std::string& version) {
    if (version.empty() || version == "*") return true;
    size_t start = version[0] == '-' ? 1 : 0;
    if (start == version.size()) return start == 1;  // "-" alone: the previous version
    if (version.size() - start > 5) return false;
    for (size_t i = start; i < version.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(version[i]))) return false;
    }
    return std::atol(version.c_str() + start) < 32768;
}

// The directory between "[" and "]" in the element alphabet.
bool read_directory(const std::string& inside, std::string* out) {
    if (inside.empty()) {
        *out = element(kCurrent);
        return true;
    }
    size_t i = 0;
    if (inside[0] != '.' && inside[0] != '-' && inside[0] != '0') *out += element(kRoot);
    bool after_name = false;
    while (i < inside.size()) {
        if (inside.compare(i, 6, "000000") == 0 &&
            (i + 6 == inside.size() || inside[i + 6] == '.')) {
            *out += element(kRoot);
            i += 6;
            after_name = true;
        } else if (inside.compare(i, 3, "...") == 0) {
            *out += element(kAnyLevels);
            i += 3;
            after_name = false;
        } else if (inside[i] == '-') {
            *out += element(kParent);
            ++i;
            after_name = true;
        } else if (inside[i] == '.') {
            if (i != 0) *out += element(kDirSep);
            ++i;
            after_name = false;
        } else {
            *out += inside[i++];
            after_name = true;
        }
    }
    (void)after_name;
    *out += element(kDirSep);
    return true;
}

bool fits(const Parts& p) {
    for (const std::string* part :
         {&p.node, &p.device, &p.directory, &p.name, &p.type, &p.version}) {
        if (part->size() > kPartMax) return false;
    }
    return true;
}

bool parse(const std::string& spec, Parts* p) {
    *p = Parts{};
    size_t at = 0;
    bool have_node = false, have_device = false, have_directory = false;
    std::string rest = spec;
    for (;;) {
        size_t colon = rest.find(':', at);
        size_t bracket = rest.find('[', at);
        if (colon == std::string::npos || (bracket != std::string::npos && bracket < colon)) break;
        if (colon + 1 < rest.size() && rest[colon + 1] == ':') {
            if (have_node || have_device) return false;
            p->node = rest.substr(at, colon - at);
            have_node = true;
            at = colon + 2;
        } else {
            if (have_device) return false;
            p->device = rest.substr(at, colon - at);
            have_device = true;
            at = colon + 1;
        }
    }
    if (at < rest.size() && rest[at] == '[') {
        size_t close = rest.find(']', at);
        if (close == std::string::npos) return false;
        if (!read_directory(rest.substr(at + 1, close - at - 1), &p->directory)) return false;
        have_directory = true;
        at = close + 1;
        if (rest.find('[', at) != std::string::npos) return false;
    }
    (void)have_directory;
    size_t end = rest.find_first_of(".;", at);
    p->name = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end != std::string::npos && rest[end] == '.') {
        size_t type_end = rest.find_first_of(".;", end + 1);
        p->type = rest.substr(
            end + 1, type_end == std::string::npos ? std::string::npos : type_end - end - 1);
        end = type_end;
    }
    if (end != std::string::npos) p->version = rest.substr(end + 1);
    return valid_version(p->version) && fits(*p);
}

void set_part(std_filespec_part* part, const std::string& text) {
    part->text = text.c_str();
    part->length = static_cast<int32_t>(text.size());
}

int read_vms(int os_code, const char* filespec, std_filespec* out) {
    if (os_code != kVms || filespec == nullptr || out == nullptr) return 0;
    if (!parse(filespec, &t_parts)) return 0;
    set_part(&out->node, t_parts.node);
    set_part(&out->device, t_parts.device);
    set_part(&out->directory, t_parts.directory);
    set_part(&out->name, t_parts.name);
    set_part(&out->type, t_parts.type);
    set_part(&out->version, t_parts.version);
    return 1;
}

std::string text_of(const std_filespec_part& part) {
    return part.text != nullptr && part.length > 0 ? std::string(part.text, part.length)
                                                   : std::string();
}

std::string odd_to_underscore(std::string text) {
    for (char& c : text) c = c == element(kOdd) ? '_' : c;
    return text;
}

bool is_separator_element(char c) {
    return c == element(kDirSep);
}

std::string write_directory(const std::string& directory, bool has_device) {
    std::string out;
    bool name_before = false;
    bool first_name = true;
    for (size_t i = 0; i < directory.size(); ++i) {
        char c = directory[i];
        bool last = i + 1 == directory.size();
        if (c == element(kCurrent)) continue;
        if (c == element(kParent)) {
            if (name_before) out += '.';
            out += '-';
            name_before = false;
        } else if (c == element(kDirSep)) {
            if (!last) out += '.';
            name_before = false;
        } else if (c == element(kAnyLevels)) {
            out += "...";
            name_before = false;
        } else if (c == element(kOdd)) {
            out += '_';
            name_before = true;
        } else if (c == element(kRoot)) {
            bool whole = directory.size() == 1 ||
                         (directory.size() == 2 && is_separator_element(directory[1]));
            if (whole || (!last && is_separator_element(directory[i + 1]))) out += "000000";
        } else {
            if (first_name && !has_device && out.empty()) out += '.';  // a relative directory
            first_name = false;
            out += c;
            name_before = true;
        }
    }
    return out.empty() ? std::string() : "[" + out + "]";
}

const char* write_vms(int os_code, const std_filespec* spec, int no_version) {
    if (os_code != kVms || spec == nullptr) return nullptr;
    std::string node = text_of(spec->node);
    std::string device = text_of(spec->device);
    std::string type = text_of(spec->type);
    std::string version = text_of(spec->version);
    t_built.clear();
    if (!node.empty()) t_built += odd_to_underscore(node) + "::";
    if (!device.empty()) t_built += odd_to_underscore(device) + ":";
    t_built += write_directory(text_of(spec->directory), !device.empty());
    t_built += text_of(spec->name);
    if (!type.empty()) t_built += "." + type;
    if (!version.empty() && !no_version)
        t_built += std::string(type.empty() ? "." : "") + ";" + version;
    return t_built.c_str();
}

bool is_escaped_byte(unsigned char c) {
    return c >= 200 || (c == ':' && t_linux_names);
}

// The first pair of different letters from "a" to "y" that does not stand
// side by side in the text.
bool choose_marker(const std::string& text, char marker[2]) {
    for (char first = 'a'; first <= 'y'; ++first) {
        for (char second = 'a'; second <= 'y'; ++second) {
            if (first == second) continue;
            const char pair[3] = {first, second, '\0'};
            if (text.find(pair) != std::string::npos) continue;
            marker[0] = first;
            marker[1] = second;
            return true;
        }
    }
    return false;
}

char* escape_spec(const char* filespec, char** mark) {
    if (t_encoding_level == 0 || filespec == nullptr || mark == nullptr) return nullptr;
    std::string text = filespec;
    bool any = false;
    for (char c : text) any = any || is_escaped_byte(static_cast<unsigned char>(c));
    char marker[2];
    if (!any || !choose_marker(text, marker)) return nullptr;
    std::string escaped;
    for (char c : text) {
        if (!is_escaped_byte(static_cast<unsigned char>(c))) {
            escaped += c;
            continue;
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        escaped += marker[0];
        escaped += marker[1];
        escaped += hex;
    }
    char mark_text[16];
    std::snprintf(mark_text, sizeof mark_text, "#E%02d%c%c#", 2, marker[0], marker[1]);
    *mark = strdup(mark_text);
    return strdup(escaped.c_str());
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char* unescape_spec(const char* mark, const char* filespec) {
    if (mark == nullptr || filespec == nullptr || std::strlen(mark) < 7) return nullptr;
    const char marker[2] = {mark[4], mark[5]};
    std::string text = filespec;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i + 3 < text.size() && text[i] == marker[0] && text[i + 1] == marker[1] &&
            hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return strdup(out.c_str());
}

const std_form_hooks kHooks = {read_vms, write_vms, escape_spec, unescape_spec};

__attribute__((constructor)) void install_forms() {
    std_set_form_hooks(&kHooks);
}

__attribute__((destructor)) void remove_forms() {
    std_set_form_hooks(nullptr);
}

}  // namespace

int std_set_linux_names(int on) {
    t_linux_names = on != 0;
    return 1;
}

int std_set_encoding_level(int level) {
    t_encoding_level = level;
    return 1;
}

int std_get_encoding_level(void) {
    return t_encoding_level;
}
