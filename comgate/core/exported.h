// The C++ functions that the Python module and the programs built beside
// the library use: exported from libcomgate.so, not part of its C API.
#pragma once

#define COMGATE_INTERNAL __attribute__((visibility("default")))
