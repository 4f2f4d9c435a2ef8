// NT file specifications: the reader into the six standard components and
// the writer back. "\\node\", "drive:", "\" and relative "." and ".." parts
// map onto the encoded alphabet of the standard form.
#include <cstring>
#include <string>

#include "baselib/cli.h"
#include "baselib/errors.h"
#include "baselib/standard.h"
#include "standard_internal.h"
#include "thread_record.h"
#include "trace.h"

namespace {

using namespace vx::stdform;

// Owns the texts that both directions hand out. nt_to_standard() fills the six components and
// standard_to_nt() only `result`, so neither call disturbs what the other returned.
struct NtRecord {
    std::string node, device, directory, name, type, version, result;
};

using Records = vx::ThreadRecord<NtRecord>;

// The part borrows the string's memory: it is valid only until that string is changed or
// destroyed.
void set_part(std_filespec_part& part, const std::string& text) {
    part.text = text.c_str();
    part.length = static_cast<int32_t>(text.size());
}

// Call this only when all six strings are final, as a later change could move their memory.
void fill(const NtRecord& rec, std_filespec* out) {
    set_part(out->node, rec.node);
    set_part(out->device, rec.device);
    set_part(out->directory, rec.directory);
    set_part(out->name, rec.name);
    set_part(out->type, rec.type);
    set_part(out->version, rec.version);
}

// The path after node and device, encoded; `device` gets the drive.
std::string encode(const char* p, const unsigned char* sep, std::string& device) {
    Encoder enc(sep, '\\');
    bool after_device = true;
    for (; *p != '\0'; ++p) {
        char c = *p;
        // State 4 is set by the backslash branch below, so the character after a separator goes to
        // the encoder first, and so does each one while dots are being counted. The tests below
        // see a character only outside these two states.
        if (enc.state == 4) {
            enc.after_separator(c);
        } else if (enc.state == 8) {
            enc.counting_dots(c);
        } else if (c == '.') {
            // At the start of a part a dot may begin "." or "..", so it is held for counting.
            // Elsewhere, as in "file.txt", it is a plain dot.
            if (enc.start) {
                enc.begin_dots();
            } else {
                enc.put(kDot);
            }
            after_device = false;
        } else if (c == ':') {
            // What was collected so far turns out to be the drive: "C:\dir" gives the device "C",
            // the path starts over empty, and the backslash that follows is encoded as a root.
            device = enc.path;
            enc.path.clear();
            enc.start = true;
            after_device = true;
        } else if (c == '\\') {
            enc.put(after_device ? kRoot : kDirSep);
            enc.state = 4;
            enc.start = true;
        } else {
            enc.path += c;
            enc.start = false;
            after_device = false;
        }
    }
    enc.finish();
    return enc.path;
}

}  // namespace

void vx::stdform::nt_clean() {
    // This also ends the life of the texts handed out earlier by both conversions.
    if (NtRecord* rec = Records::peek()) *rec = NtRecord{};
}

// Returns 0 without touching `out` when an argument is null or no record can be had, otherwise 1.
// The parts in `out` point into the record, so the next call that uses it replaces them. The
// version always comes back empty, as nothing here fills it.
int nt_to_standard(const char* filespec, std_filespec* out) {
    if (filespec == nullptr || out == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "nt_to_standard", filespec == nullptr ? "filespec" : "out");
        return 0;
    }
    NtRecord* rec = Records::get();
    if (rec == nullptr) return 0;
    const unsigned char* sep = separators();
    rec->node.clear();
    rec->device.clear();
    rec->directory.clear();
    rec->name.clear();
    rec->type.clear();
    rec->version.clear();
    const char* p = filespec;
    // "\\srv\dir\f" gives the node "srv" and leaves "dir\f": the backslash that ends the node is
    // consumed and not encoded as a root. With "\\srv" alone nothing is left and the other
    // components stay empty.
    if (p[0] == '\\' && p[1] == '\\') {
        p += 2;
        const char* end = std::strchr(p, '\\');
        rec->node.assign(p, end != nullptr ? end : p + std::strlen(p));
        p = end != nullptr ? end + 1 : p + std::strlen(p);
    }
    if (*p != '\0') {
        std::string path = encode(p, sep, rec->device);
        split_path(path, sep, rec->directory, rec->name, rec->type);
    }
    fill(*rec, out);
    return 1;
}

const char* standard_to_nt(const std_filespec* spec, int no_version) {
    if (spec == nullptr) return nullptr;
    NtRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    const unsigned char* sep = separators();
    // `spec` may have been filled by nt_to_standard() from this same record; that works because
    // only `result` is written here.
    std::string& out = rec->result;
    out.clear();
    if (spec->node.length > 0) {
        out += "\\\\";
        out.append(spec->node.text, spec->node.length);
        out += '\\';
    }
    bool device = spec->device.length > 0 &&
                  !is_entry(spec->device.text, spec->device.length, sep, kNoDevice);
    // The drive is written together with its root backslash, so a root code in the directory must
    // not add a second one.
    if (device) {
        append_dotted(out, spec->device.text, spec->device.length, sep);
        out += ":\\";
    }
    // A root written first is followed by no further separator: "\\" at the
    // start would read back as the name of a server.
    bool bare_root = spec->node.length == 0 && !device;
    for (int i = 0; i < spec->directory.length; ++i) {
        auto c = static_cast<unsigned char>(spec->directory.text[i]);
        if (bare_root && out == "\\" && c == sep[kDirSep]) continue;
        if (c == sep[kCurrent]) {
            out += ".\\";
        } else if (c == sep[kParent]) {
            out += "..\\";
        } else if (c == sep[kDirSep]) {
            out += '\\';
        } else if (c == sep[kDot]) {
            out += '.';
        } else if (c == sep[kSkipped]) {
        } else if (c == sep[kRoot]) {
            if (device) {
                vx_trace(DBG_BIT_STANDARD, "standard_to_nt() - saw a root\n");
            } else {
                out += '\\';
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    append_dotted(out, spec->name.text, spec->name.length, sep);
    // A type of length zero writes nothing, while the empty-type code writes the dot alone, which
    // keeps "name" and "name." apart.
    if (spec->type.length > 0) {
        out += '.';
        if (!is_entry(spec->type.text, spec->type.length, sep, kEmptyType))
            out.append(spec->type.text, spec->type.length);
    }
    if (spec->version.length > 0 && !no_version) {
        out += ';';
        out.append(spec->version.text, spec->version.length);
    }
    // The text belongs to the record and lasts until the next standard_to_nt() or nt_clean() on
    // it; callers that keep it must copy it.
    return out.c_str();
}

// Texts of the NT command syntax for restated command lines.
const char* vx::stdform::nt_negation() {
    // The parse mode is asked at each call, so the answer can change when the mode does.
    return cli_get_parse_mode() == 1 ? "NO" : "-";
}

const char* vx::stdform::nt_list_separator() {
    return ",";
}
