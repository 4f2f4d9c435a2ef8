// The transfer stage's process-wide state, forgotten as a whole for tests
// that run several jobs in one process.
#include "transfer/rollback/rollback.h"
#include "transfer/transfer.h"

namespace jobengine::transfer {

void reset_transfer_for_tests() {
    reset_command_state();
    reset_monitor_state();
    reset_deletion_state();
    reset_stage_state();
    reset_properties_report();
    reset_rollback_state();
}

}  // namespace jobengine::transfer
