// Pieces of the standard form shared by the standard, NT and Unix modules:
// the separator table in force, the encoder of path characters and the
// split of an encoded path into directory, name and type.
#pragma once

#include <string>

namespace vx::stdform {

inline constexpr int kSeparators = 17;

// Roles of the separator table's entries.
enum Sep : int {
    kEndValue = 0,    // end of a command name, a qualifier, a single value
    kField = 1,       // field separator inside an element
    kListNext = 2,    // between the values of a list
    kMarker = 3,      // introduces a file-spec component marker
    kNoValue = 4,     // qualifier without value
    kNoValueAlt = 5,  // accepted for kNoValue when reading
    kNegated = 6,     // negated qualifier
    kEndParam = 7,    // end of a parameter element
    kParent = 8,      // parent directory
    kBoundary = 9,    // directory boundary of another form
    kSkipped = 10,    // dropped when a directory is written
    kDot = 11,        // dot inside a name, type or device
    kRoot = 12,       // root
    kCurrent = 13,    // current directory
    kDirSep = 14,     // directory separator
    kEmptyType = 15,  // a name that ends with a dot
    kNoDevice = 16,   // a device part that names none
};

// The calling thread's table in force.
const unsigned char* separators();

// Frees the NT and Unix modules' buffers of the calling thread.
void nt_clean();
void unix_clean();

// Texts of the command syntax of restated command lines, by parse mode.
const char* nt_negation();
const char* nt_list_separator();
const char* unix_qualifier_prefix();
const char* unix_value_assignment();
const char* unix_list_open();
const char* unix_list_close();

// Encodes the characters of a path after its first component: separators,
// "." and ".." components and dots inside names.
class Encoder {
  public:
    Encoder(const unsigned char* sep, char slash) : sep_(sep), slash_(slash) {}

    std::string path;
    int state = 0;  // 0 first component, 4 after a separator, 8 counting dots
    bool start = true;

    void put(int entry) { path += static_cast<char>(sep_[entry]); }

    void begin_dots() {
        state = 8;
        dots_ = 1;
    }

    void after_separator(char c) {
        if (c == '.') {
            if (start) {
                begin_dots();
            } else {
                put(kDot);
            }
        } else if (c == slash_) {
            put(kDirSep);
            start = true;
        } else {
            path += c;
            start = false;
        }
    }

    void counting_dots(char c) {
        if (c == '.') {
            if (++dots_ == 3) {
                put(kDot);
                put(kDot);
            } else if (dots_ > 3) {
                put(kDot);
            }
            return;
        }
        if (c == slash_) {
            if (dots_ == 1) {
                put(kCurrent);
            } else if (dots_ == 2) {
                put(kParent);
            } else {
                put(kDot);
                put(kDirSep);
            }
            start = true;
        } else {
            if (dots_ == 2) put(kDot);
            put(kDot);
            path += c;
            start = false;
        }
        state = 4;
    }

    void finish() {
        if (state != 8) return;
        if (dots_ == 1) {
            put(kCurrent);
        } else if (dots_ == 2) {
            put(kParent);
        } else {
            put(kDot);
        }
        state = 4;
    }

  private:
    const unsigned char* sep_;
    char slash_;
    int dots_ = 0;
};

// Directory up to its last separator-like entry, then name and type split
// at the last encoded dot.
inline void split_path(const std::string& path, const unsigned char* sep, std::string& directory,
                       std::string& name, std::string& type) {
    size_t end = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        if (c == sep[kCurrent] || c == sep[kParent] || c == sep[kBoundary] || c == sep[kRoot] ||
            c == sep[kDirSep])
            end = i + 1;
    }
    directory = path.substr(0, end);
    std::string rest = path.substr(end);
    size_t dot = rest.rfind(static_cast<char>(sep[kDot]));
    if (dot == std::string::npos) {
        name = rest;
        type.clear();
        return;
    }
    name = rest.substr(0, dot);
    type = dot + 1 == rest.size() ? std::string(1, static_cast<char>(sep[kEmptyType]))
                                  : rest.substr(dot + 1);
}

// Appends a component with every encoded dot turned back into ".".
inline void append_dotted(std::string& out, const char* text, int length,
                          const unsigned char* sep) {
    for (int i = 0; i < length; ++i)
        out += static_cast<unsigned char>(text[i]) == sep[kDot] ? '.' : text[i];
}

inline bool is_entry(const char* text, int length, const unsigned char* sep, int entry) {
    return length == 1 && static_cast<unsigned char>(text[0]) == sep[entry];
}

// Encodes a path into the standard alphabet. `slash` is the form's
// separator; the text before a ":" goes to `before_colon` (a drive in NT
// form, a node in Unix form), and dots before `literal_dots_end` (when not
// null) are ordinary characters.
inline std::string encode_path(const char* spec, const unsigned char* sep, char slash,
                               const char* literal_dots_end, std::string& before_colon) {
    Encoder enc(sep, slash);
    bool root = true;  // a separator here stands for the root
    for (const char* p = spec; *p != '\0'; ++p) {
        char c = *p;
        if (enc.state == 4) {
            enc.after_separator(c);
        } else if (enc.state == 8) {
            enc.counting_dots(c);
        } else if (c == '.' && literal_dots_end != nullptr && p < literal_dots_end) {
            enc.path += c;
            enc.start = false;
            root = false;
        } else if (c == '.') {
            if (enc.start) {
                enc.begin_dots();
            } else {
                enc.put(kDot);
            }
            root = false;
        } else if (c == ':') {
            before_colon = enc.path;
            enc.path.clear();
            enc.start = true;
            root = true;
        } else if (c == slash) {
            enc.put(root ? kRoot : kDirSep);
            enc.state = 4;
            enc.start = true;
        } else {
            enc.path += c;
            enc.start = false;
            root = false;
        }
    }
    enc.finish();
    return enc.path;
}

// The per-thread record of a file-specification reader and writer: the six
// components last read, and the last text written.
struct FilespecRecord {
    std::string node, device, directory, name, type, version, result;

    // Empties the six components before a new reading.
    void clear_components() {
        node.clear();
        device.clear();
        directory.clear();
        name.clear();
        type.clear();
        version.clear();
    }
};

// Points the caller's components at the record's texts.
inline void fill_filespec(const FilespecRecord& rec, std_filespec* out) {
    auto set_part = [](std_filespec_part& part, const std::string& text) {
        part.text = text.c_str();
        part.length = static_cast<int32_t>(text.size());
    };
    set_part(out->node, rec.node);
    set_part(out->device, rec.device);
    set_part(out->directory, rec.directory);
    set_part(out->name, rec.name);
    set_part(out->type, rec.type);
    set_part(out->version, rec.version);
}

// Writes name, ".type" and ";version" (unless no_version) after a path.
inline void append_name_type_version(std::string& out, const std_filespec* spec,
                                     const unsigned char* sep, int no_version) {
    append_dotted(out, spec->name.text, spec->name.length, sep);
    if (spec->type.length > 0) {
        out += '.';
        if (!is_entry(spec->type.text, spec->type.length, sep, kEmptyType))
            out.append(spec->type.text, spec->type.length);
    }
    if (spec->version.length > 0 && !no_version) {
        out += ';';
        out.append(spec->version.text, spec->version.length);
    }
}

}  // namespace vx::stdform
