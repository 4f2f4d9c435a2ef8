// The verify flags and the file-definition settings.
#include "core/verify.h"

#include <strings.h>

#include <cstring>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/m_type.h"
#include "core/std_acc.h"
#include "frame/module_frame.h"
#include "xferengine.h"

namespace {

struct VerifyState {
    int flags = 0;
};

struct FdlState {
    int description_kind = 0;
    int create_kind = 0;
};

ZL_MODULE_FRAME(verify, VerifyState)
ZL_MODULE_FRAME(fdl, FdlState)

VerifyState& vst() {
    static thread_local VerifyState fallback;
    VerifyState* s = verify_local_vars();
    return s != nullptr ? *s : fallback;
}

FdlState& fst() {
    static thread_local FdlState fallback;
    FdlState* s = fdl_local_vars();
    return s != nullptr ? *s : fallback;
}

}  // namespace

namespace zl {

int verify_get() {
    return vst().flags;
}

void verify_clear() {
    vst().flags = 0;
}

void verify_set(int flags) {
    vst().flags = flags;
}

void verify_add(int bits) {
    VerifyState& s = vst();
    s.flags |= bits;
    if (bits & kVerifyFlushPacket) s.flags |= kVerifySync;
}

void verify_from_command() {
    verify_clear();
    const char* words = qual_text(kQualVerify);
    if (qual_present(kQualVerify) && words != nullptr) {
        int flags = 0;
        if (std::strstr(words, "sync") != nullptr) flags |= kVerifySync;
        if (std::strstr(words, "compare") != nullptr) flags |= kVerifyCompare;
        if (std::strstr(words, "crc") != nullptr) flags |= kVerifyCrc;
        verify_set(flags);
    }
    const char* rate = qual_text(kQualFlushRate);
    if (rate == nullptr || strcasecmp(rate, "none") == 0) return;
    verify_add(strcasecmp(rate, "file") == 0 ? kVerifyFlushFile : kVerifyFlushPacket);
}

int fdl_get_description_kind() {
    return fst().description_kind;
}

int fdl_get_create_kind() {
    return fst().create_kind;
}

void fdl_set_create_kind(int kind) {
    fst().create_kind = kind;
}

void fdl_setup_from_command() {
    FdlState& s = fst();
    if (!qual_present(kQualRmsRestore)) {
        s.description_kind = 0;
        s.create_kind = 0;
        return;
    }
    const char* value = qual_text(kQualRmsRestore);
    s.description_kind = value != nullptr && std::strcmp(value, "fdl") == 0 ? 2 : 3;
    int partner = m_get_partner_system_type();
    s.create_kind = partner == 4 || partner == 5 ? 1 : s.description_kind;
}

}  // namespace zl
