// The Python stub of the automation module, made from the member table.
#pragma once

#include <string>

#include "exported.h"

namespace comgate {

COMGATE_INTERNAL std::string python_stub();
// The Python class name of an interface: its class's name, or the
// interface's own name when no class implements it.
COMGATE_INTERNAL std::string python_class_name(const char* interface);

}  // namespace comgate
