// The control commands of the continuous update details window over its
// selected son jobs: the confirmation, the two requests (jobs of
// application type 2 that do not run continuously through the
// distribution control, the others through the job control) and one
// "Action Error" line per job, shown when one failed.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "joblists/commands.h"

class GridStepError;
class wxWindow;

// The client library's control calls; tests put stand-ins in place. A
// member left null keeps the library's own. Returns the ones replaced.
ADMINCONSOLE_API JobControlCalls SetRealTimeControlCalls(JobControlCalls calls);

// One control for the selected rows of the view; `holdValue` is the hold
// time of Hold (0 indefinitely).
ADMINCONSOLE_API void RealTimeCommonCommand(JobListView& view, const CString& verb, int group,
                                            int holdValue);

// The grid error box of the window.
ADMINCONSOLE_API void ShowGridStepError(wxWindow* parent, const GridStepError& error);
