// The runtime directory: per-boot files of the platform layers (named
// mutexes, volatile registry keys, event FIFOs). VX_RUNTIME_DIR overrides
// it; otherwise /run/vantorix for root, $XDG_RUNTIME_DIR/vantorix or
// /tmp/vantorix-<uid> for other users.
#pragma once

#include <string>

namespace vx::platform {

std::string runtime_directory();
// Creates the directory (mode 0700) when missing and checks that it is a
// real directory owned by the caller; false with errno set otherwise.
bool ensure_runtime_directory(std::string* path);

}  // namespace vx::platform
