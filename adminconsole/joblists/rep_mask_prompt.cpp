// The job-state filter's unknown command ids go to the console's
// validation prompt once the shell is loaded: Abort ends the calling
// thread, Retry and Ignore go on with the filter's first row.
#include "core/joblists/rep_mask.h"
#include "shell/replicationutil.h"

namespace {

void PromptUnknownJobState(const char* file, int line, const char* text) {
    GuiValidationPrompt(file, line, text);
}

struct Installation {
    Installation() { SetUnknownJobStateReporter(PromptUnknownJobState); }
    ~Installation() { SetUnknownJobStateReporter(nullptr); }
};

Installation g_installation;

}  // namespace
