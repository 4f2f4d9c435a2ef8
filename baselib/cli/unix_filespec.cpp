// Unix file specifications: the reader into the six standard components and
// the writer back. "node:" names a host, and a Windows drive travels as a
// path under "/dev/" so that an NT path survives the round trip.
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
struct UnixRecord : FilespecRecord {};

using Records = vx::ThreadRecord<UnixRecord>;

// A path under "/dev/" carries a drive: its first component is the device
// (the no-device marker when empty), and a separator right after it is the
// device's root.
void take_device(std::string& path, const unsigned char* sep, std::string& device) {
    const char prefix[] = {static_cast<char>(sep[kRoot]), 'd', 'e', 'v',
                           static_cast<char>(sep[kDirSep])};
    if (path.compare(0, sizeof prefix, prefix, sizeof prefix) != 0) return;
    std::string rest = path.substr(sizeof prefix);
    size_t end = rest.find(static_cast<char>(sep[kDirSep]));
    if (end == std::string::npos) {
        device = rest;
        rest.clear();
    } else {
        device = rest.substr(0, end);
        rest.erase(0, end + 1);
        if (!rest.empty() && static_cast<unsigned char>(rest[0]) == sep[kDirSep])
            rest[0] = static_cast<char>(sep[kRoot]);
    }
    if (device.empty()) device = std::string(1, static_cast<char>(sep[kNoDevice]));
    path = rest;
}

}  // namespace

void vx::stdform::unix_clean() {
    if (UnixRecord* rec = Records::peek()) *rec = UnixRecord{};
}

const char* vx::stdform::unix_qualifier_prefix() {
    return "-";
}
const char* vx::stdform::unix_value_assignment() {
    return cli_get_parse_mode() == 1 ? "=" : "";
}
const char* vx::stdform::unix_list_open() {
    return "";
}
const char* vx::stdform::unix_list_close() {
    return "";
}

int unix_to_standard(const char* filespec, std_filespec* out) {
    if (filespec == nullptr || out == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "unix_to_standard", filespec == nullptr ? "filespec" : "out");
        return 0;
    }
    UnixRecord* rec = Records::get();
    if (rec == nullptr) return 0;
    const unsigned char* sep = separators();
    rec->clear_components();
    if (*filespec != '\0') {
        // Dots before the first double backslash are ordinary characters.
        std::string path =
            encode_path(filespec, sep, '/', std::strstr(filespec, "\\\\"), rec->node);
        take_device(path, sep, rec->device);
        split_path(path, sep, rec->directory, rec->name, rec->type);
    }
    fill_filespec(*rec, out);
    return 1;
}

const char* standard_to_unix(const std_filespec* spec, int no_version) {
    if (spec == nullptr) return nullptr;
    UnixRecord* rec = Records::get();
    if (rec == nullptr) return nullptr;
    const unsigned char* sep = separators();
    std::string& out = rec->result;
    out.clear();
    if (spec->node.length > 0) {
        out.append(spec->node.text, spec->node.length);
        out += ':';
    }
    if (spec->device.length > 0) {
        out += "/dev/";
        if (!is_entry(spec->device.text, spec->device.length, sep, kNoDevice)) {
            append_dotted(out, spec->device.text, spec->device.length, sep);
            out += '/';
        }
    }
    bool bare = spec->name.length == 0 && spec->type.length == 0;
    for (int i = 0; i < spec->directory.length; ++i) {
        auto c = static_cast<unsigned char>(spec->directory.text[i]);
        if (c == sep[kCurrent]) {
            out += "./";
        } else if (c == sep[kParent]) {
            out += "../";
        } else if (c == sep[kDirSep]) {
            out += '/';
        } else if (c == sep[kDot]) {
            out += '.';
        } else if (c == sep[kRoot]) {
            vx_trace(DBG_BIT_STANDARD, "standard_to_unix() - saw a root\n");
            out += '/';
        } else if (c == sep[kSkipped]) {
            if (bare) ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    append_name_type_version(out, spec, sep, no_version);
    return out.c_str();
}
