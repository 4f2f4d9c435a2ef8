// Releasing what a run leaves in the thread's module blocks, so that the
// next run on the thread starts clean.
#pragma once

namespace zl {

// The typed-message layer and the work buffers.
void release_message_state();
// Files, compression, filters, the SSL session and the login state.
void release_transfer_state();
// Everything else of the run: the report, the context, the texts.
void release_run_state();

}  // namespace zl
