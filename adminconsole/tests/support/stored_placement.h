// The window placement a console keeps under a value of the account's own
// registry root, as a test reads it back.
#pragma once

#include <cstdint>

#include "baselib/registry.h"
#include "core/controls/window_placement.h"

namespace consoletest {

// The placement kept under `name`; false when none is kept or it cannot be
// decoded.
inline bool ReadStoredPlacement(const char* name, WINDOWPLACEMENT* kept) {
    char* buffer = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(nullptr, name, &buffer, &count, REG_ROOT_CURRENT_USER) != 1)
        return false;
    const bool decoded = DecodePlacement(reinterpret_cast<unsigned char*>(buffer), count, kept);
    new_reg_free(&buffer);
    return decoded;
}

}  // namespace consoletest
