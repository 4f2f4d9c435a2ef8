// Shared pieces of the names modules.
#pragma once

#include <new>
#include <string>

#include "names/thread_block.h"

namespace kt {

// Catalog codes the names modules push.
enum : int {
    kErrNoRoot = 0x1010,   // "failed to resolve installation root directory name"
    kErrMakeDir = 0x1723,  // "failed to create directory <%s>"
    kErrOpenFile = 0x1709  // "error opening file <%s>"
};

// The cached name, building it (and its bases) on first use; NULL with the
// reason on the error stack.
const char* name(NameId id);

// Pushes the out-of-memory error naming the function.
void out_of_memory(const char* function, const char* module, int line);

}  // namespace kt
