// The slave loop: the receiving side of a session.
#pragma once

namespace zl {

// Serves the master until the session ends (does not return).
[[noreturn]] void slave();
// Serves a master whose login was refused: GET_ERROR_STACK and TERMINATE.
[[noreturn]] void r_slave();

}  // namespace zl
