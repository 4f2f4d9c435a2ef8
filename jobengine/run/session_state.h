// The session module's process state, for resets between runs in tests.
#pragma once

namespace jobengine {

void reset_session_for_tests();

}  // namespace jobengine
