// The standard form of command lines and file specifications, the verify
// flags and the file-definition settings.
#pragma once

namespace zl {

// Verify flags.
enum VerifyFlag {
    kVerifySync = 1,
    kVerifyCompare = 2,
    kVerifyCrc = 4,
    kVerifyFlushPacket = 8,
    kVerifyFlushFile = 16
};

}  // namespace zl

#include "xferengine.h"
