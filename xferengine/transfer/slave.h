// The slave loop: the receiving side of a session.
#pragma once

namespace zl {

// Serves the master until the session ends (does not return).
[[noreturn]] void slave();
// Serves a master whose login was refused: GET_ERROR_STACK and TERMINATE.
[[noreturn]] void r_slave();
// At the end of a run: the received files still waiting for their batch's
// flush are flushed and put in place (their answers can no longer go), so
// a session that ends before it answers them leaves each file on disk
// under its name, or under its partial name when its flush failed.
void slave_end_run();

}  // namespace zl
