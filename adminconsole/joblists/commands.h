// The control commands of both job lists (Abort, Hold, Continue, Delete,
// Reinitialize, Submit Now and Submit And Hold Until): the confirmation,
// one request to the center for the selected jobs (the J5 list sends the
// distributions first, in a request of their own), and the outcome per job
// in the "Action Error" list. They work on a view through JobListView, so
// both editions' list views share them.
#pragma once

#include <functional>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/thread_info.h"
#include "ui/vocabulary.h"

class CQueryDoc;
class wxWindow;
struct control_req;
struct nodelink_session;

// The question before a command on `count` jobs (the first `jobId`):
// Continue, Delete and Full Synchronization ask yes or no, Abort opens the
// abort dialog, whose reason comes back (the J5 words' default with `j5`);
// the other commands ask nothing. FALSE when the command ends here.
ADMINCONSOLE_API bool ConfirmJobCommand(wxWindow* parent, const CString& verb, int group,
                                        size_t count, const CString& jobId, bool j5,
                                        CString& reason);

// What the commands need of a job list view.
class ADMINCONSOLE_API JobListView {
  public:
    virtual ~JobListView() = default;
    // The selected items' records in list order; null for an item that has
    // no record.
    virtual std::vector<CQueryDoc*> SelectedRecords() = 0;
    virtual wxWindow* ViewWindow() = 0;
    // Runs a new query pass (DisplayList).
    virtual void DisplayList() = 0;
};

// The client library's control calls; tests put stand-ins in place. A
// member left null keeps the library's own.
struct JobControlCalls {
    std::function<int(nodelink_session*, control_req** table, int count)> control;
    std::function<int(nodelink_session*, control_req** table, int count, int scope, int* affected,
                      control_req*** result)>
        sprdControl;
};
ADMINCONSOLE_API JobControlCalls SetJobControlCalls(JobControlCalls calls);

// One control for the selected jobs of the view. `parameter` is the hold
// time of groups 1 and 5.
ADMINCONSOLE_API void CommonCommand(JobListView& view, const CString& verb, int group,
                                    int parameter, bool j5);

// Hold Until (and, J5, Submit And Hold Until): the hold dialog, then the
// control with the chosen time.
ADMINCONSOLE_API void HoldUntilCommand(JobListView& view, bool j5, bool submit);
