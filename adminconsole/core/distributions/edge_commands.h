// The distribution details window's commands on its edge jobs, without
// widgets: which edge command the menu offers for one edge or a selection,
// and the control requests an abort, hold or continue builds (one entry a
// selected edge that may take it; the refused ones named for the
// operator). Shared with the other details windows that control jobs the
// same way.
#pragma once

#include <string>
#include <vector>

#include "core/joblists/command_rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The control request's job id field holds NODELINK_JOB_ID_SIZE bytes with
// its terminator: a longer id would be cut and could name another job.
inline constexpr size_t kControlJobIdBytes = 52;
ADMINCONSOLE_API bool FitsControlJobId(const CString& jobId);

// What the edge rules read of a record beyond the job rules' fields.
struct EdgeRuleFields {
    JobRuleFields job;
    bool rollbackEnabled = false;
    bool rollbackRecorded = false;
    bool fatherIdEmpty = true;
};

// One edge selected: menu 172's commands (Detail, Preview, Abort, Hold
// Indefinitely and Hold Until, Continue, Rollback, Properties).
ADMINCONSOLE_API bool IsEdgeCommandEnabled(int command, const EdgeRuleFields& edge);
// Several edges: a control group is allowed when no selected edge's state
// refuses it.
ADMINCONSOLE_API bool EdgeSelectionAllows(int group, const std::vector<int>& states);

struct EdgeControlJob {
    CString jobId;
    int jobNumber = 0;
    int state = 0;
};
struct EdgeControlPlan {
    std::vector<ControlEntry> entries;
    // "Cannot abort job [12]": one text per refused edge, in order.
    std::vector<CString> refusals;
};
// `verb` as the menu names it ("Abort"); the refusals use it in lower case.
ADMINCONSOLE_API EdgeControlPlan PlanEdgeControl(const std::vector<EdgeControlJob>& edges,
                                                 const CString& verb, int group,
                                                 const CString& parameter);
