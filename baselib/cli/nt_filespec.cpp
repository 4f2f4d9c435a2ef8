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

// A type of its own, so that this module keeps a per-thread record of its own.
struct NtRecord : FilespecRecord {};

using Records = vx::ThreadRecord<NtRecord>;

}  // namespace

void vx::stdform::nt_clean() {
    if (NtRecord* rec = Records::peek()) *rec = NtRecord{};
}

int nt_to_standard(const char* filespec, std_filespec* out) {
    if (filespec == nullptr || out == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "nt_to_standard", filespec == nullptr ? "filespec" : "out");
        return 0;
    }
    NtRecord* rec = Records::get();
    if (rec == nullptr) return 0;
    const unsigned char* sep = separators();
    rec->clear_components();
    const char* p = filespec;
    if (p[0] == '\\' && p[1] == '\\') {
        p += 2;
        const char* end = std::strchr(p, '\\');
        rec->node.assign(p, end != nullptr ? end : p + std::strlen(p));
        p = end != nullptr ? end + 1 : p + std::strlen(p);
    }
    if (*p != '\0') {
        std::string path = encode_path(p, sep, '\\', nullptr, rec->device);
        split_path(path, sep, rec->directory, rec->name, rec->type);
    }
    fill_filespec(*rec, out);
    return 1;
}

const char* standard_to_nt(const std_filespec* spec, int no_version) {
    if (spec == nullptr) return nullptr;
    NtRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    const unsigned char* sep = separators();
    std::string& out = rec->result;
    out.clear();
    if (spec->node.length > 0) {
        out += "\\\\";
        out.append(spec->node.text, spec->node.length);
        out += '\\';
    }
    bool device = spec->device.length > 0 &&
                  !is_entry(spec->device.text, spec->device.length, sep, kNoDevice);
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
    append_name_type_version(out, spec, sep, no_version);
    return out.c_str();
}

// Texts of the NT command syntax for restated command lines.
const char* vx::stdform::nt_negation() {
    return cli_get_parse_mode() == 1 ? "NO" : "-";
}

const char* vx::stdform::nt_list_separator() {
    return ",";
}
