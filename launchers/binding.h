// Binding a library by path through the run-time loader, with the loader's
// message when it cannot be bound: the service hosts and the launchers end
// with status 1 then, rather than the dynamic linker's 127 or a silent 0.
#pragma once

#include <initializer_list>

#include "platform/loader.h"

namespace launchers {

inline constexpr int kUnboundStatus = 1;

// Loads file (beside the program, else in directory, else in CommonDir)
// and looks up each export. On failure prints the loader's message on
// standard error, and also to syslog when asked, and returns null.
void* bind_library(const char* file, const char* directory,
                   std::initializer_list<const char*> exports, bool to_syslog,
                   int scope = LOADER_GLOBAL);

}  // namespace launchers
