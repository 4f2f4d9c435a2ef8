// What the metabase modules share: the IISMB messages, the job-file keys
// they read, the split of element names and the error-stack helpers.
#pragma once

#include <string>

#include "baselib.h"

namespace kt::mb {

inline constexpr const char* kModule = "keytables_iis_metabase";
inline constexpr uint32_t kTraceMask = 0x80000;

// Messages of the facility IISMB.
enum : int {
    kErrGen = 0x10101,
    kErrSnp = 0x10102,
    kErrCreate = 0x10103,
    kErrTrans = 0x10104,
    kErrImp = 0x10105,
    kErrDel = 0x10106,
    kErrBrws = 0x10107,
    kErrTools = 0x10108,
    kErrIisVersion = 0x10109,
    kErrServerBindingsMissing = 0x1010A,
    kErrNameMissing = 0x1010C,
    kErrVirtualDirName = 0x1010D,
    kErrContinuousUpdate = 0x1010E,
    kErrAdmins = 0x10111,
    kErrCscript = 0x10113,
    kErrServerBinding = 0x10115,
    kErrSslBinding = 0x10116,
    kErrAddress = 0x10117,
    kErrExcludes = 0x10118,
    kErrPortFormat = 0x10119,
    kErrUnknownKind = 0x1011A,
    kErrReplicateAll = 0x1011B,
};

// Other catalog messages.
enum : int {
    kErrOpenFile = 0x1709,   // FIL OPEN "error opening file <%s>"
    kErrWriteFile = 0x1008,  // GEN ERRWRITE "error writing to file <%s>"
};

// Job-file keys of the metabase checks.
enum : int32_t {
    kPreserveServerBindings = 1333,
    kServerBindings = 1334,
    kPreserveSslBindings = 1335,
    kSslBindings = 1336,
    kRunType = 10411,
};

// "parent/child" at the first slash, neither half empty.
bool split_parent_and_child(const std::string& name, std::string* parent, std::string* child);

// The whole error text, for putting back as one entry after clean-ups.
std::string saved_error_text();
// The stack becomes the text as one plain entry (none for an empty text).
void restore_error_text(const std::string& text);

}  // namespace kt::mb
