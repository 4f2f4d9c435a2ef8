// The definition dialogs' own submit calls: the console's job submission.
#include "jobdef/job_submission.h"
#include "jobdef/replication_dialog.h"

DefinitionSubmitCalls DefaultDefinitionSubmitCalls() {
    DefinitionSubmitCalls calls;
    calls.submit = SubmitTheReplication;
    calls.saveInContainer = SaveJobInContainer;
    calls.centerNotConnected = HandleCenterNotConnected;
    return calls;
}
