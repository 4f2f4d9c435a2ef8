// How the job list views meet the console's job-list query thread: the
// list as a JobListSink, the view's JobQueryControl over CQueryThread, and
// the QMT view's own update pass over an answer that another thread holds
// (message 0x8200).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/joblists/sink.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "joblists/ctrl.h"
#include "ui/waitable.h"

struct query_context;

// The sink over the view's list (its steps run on the GUI thread).
ADMINCONSOLE_API std::unique_ptr<JobListSink> MakeJobListSink(CJobListCtrl& view);

// The console's query thread for the view, started and registered; null
// when it cannot start.
ADMINCONSOLE_API std::shared_ptr<JobQueryControl> MakeQueryThreadControl(CJobListCtrl& view);

// One job of an answer, copied out of the sender's query.
struct CopiedQueryJob {
    CString id;
    std::string jobBuffer;
    std::string schedulerBuffer;
    bool hasJobBuffer = false;
    bool hasSchedulerBuffer = false;
    bool changed = false;
};

// Reads every job of the open query (null: none) into copies; the query
// stays the caller's.
ADMINCONSOLE_API std::vector<CopiedQueryJob> CopyQueryAnswer(query_context* query);

// Runs the update pass over the copied answer on a worker of its own: the
// rows of the answer's jobs are refilled or added, the others removed, as
// the query thread's pass does; it stops between jobs when the view's
// stop-pass flag is set and holds the view's pass lock throughout. The
// worker's handle, or null (with the reason on the error stack) when it
// could not start.
ADMINCONSOLE_API std::shared_ptr<ui::Waitable> StartDisplayPass(CJobListCtrl& view,
                                                                std::vector<CopiedQueryJob> jobs);
