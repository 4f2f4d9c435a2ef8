// The message catalog: one read-only table of facilities and one of
// messages, in catalog order (the default row 0xFFFF last).
#pragma once

#include <span>

#include "baselib/errors.h"

namespace vx {

std::span<const err_entry> err_catalog();
// Facility rows with their first-message indexes filled in.
std::span<const err_facility_entry> err_facilities();

}  // namespace vx
