// Shared pieces of the ends of a run.
#pragma once

namespace jobengine {

// Catalog codes the engine raises itself.
inline constexpr int kFilOpen = 0x1709;   // "error opening file <%s>"
inline constexpr int kGenWrite = 0x1008;  // "error writing to file <%s>"

void reset_run_end_for_tests();

}  // namespace jobengine
