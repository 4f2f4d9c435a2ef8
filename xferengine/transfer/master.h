// The master loop: the sending role of a session.
#pragma once

#include <string>

namespace zl {

void master();
// Replaces %n, %u, %a and %x in a target specification (at most 511
// characters are kept).
std::string master_expand_target_spec(const char* spec);

}  // namespace zl
