// The failure of an expander: a damaged block is an error, never a read or
// write out of bounds.
#pragma once

#include "xferbase.h"

namespace xb {

inline constexpr int kErrCorrupt = 0x1027;  // GEN CORRUPT, "input file is corrupted"

inline int corrupt_block(const char* function) {
    err_add_error(kErrCorrupt);
    err_add_error(ERR_GEN_GENERAL, function);
    return 0;
}

}  // namespace xb
