/*
 * Decides from a job's state, kind and hold mode which commands an edge accepts, and builds the
 * control entries for a selection. IsEdgeCommandEnabled answers for one edge, EdgeSelectionAllows
 * for several. PlanEdgeControl asks ValidateJobForCommand again for each edge, so an edge that
 * refuses the command ends up as a refusal text and not as an entry.
 */
#include "core/distributions/edge_commands.h"

#include <algorithm>
#include <initializer_list>

#include "core/shell/stringu.h"

namespace {

bool StateIn(int state, std::initializer_list<int> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

constexpr int kScheduled = 7;
constexpr int kHeld = 8;
constexpr int kWaitingForConfirm = 10;
constexpr int kRollbackKinds = 0x80 | 0x400;

}  // namespace

// The limit counts UTF-8 bytes, not characters: 51 bytes fit beside the terminator, and 26
// two-byte characters (52 bytes) do not. A failed conversion counts as not fitting.
bool FitsControlJobId(const CString& jobId) {
    const CStringToUTF8 utf8(jobId);
    return utf8.c_str() != nullptr && utf8.length() < kControlJobIdBytes;
}

bool IsEdgeCommandEnabled(int command, const EdgeRuleFields& edge) {
    const JobRuleFields& job = edge.job;
    // A held job with hold mode 0 can be continued, and can also be given a new hold.
    const bool heldToContinue = job.state == kHeld && job.holdMode == 0;
    switch (command) {
        case ID_JOB_DETAILS:
            if (job.state == kScheduled) return job.runType != 0;
            return job.runOption == 0 || job.runOption == 1 || job.runType != 0;
        case ID_JOB_PREVIEW:
            return job.state == kWaitingForConfirm;
        case ID_JOB_ABORT:
            return StateIn(job.state, {0, 1, 2, 7, 8, 9, 10});
        case ID_JOB_HOLD_INDEFINITELY:
        case ID_JOB_HOLD_UNTIL:
            return StateIn(job.state, {0, 1, 2, 7, 9}) || heldToContinue;
        case ID_JOB_CONTINUE:
            return heldToContinue;
        case ID_JOB_ROLLBACK:
            return edge.rollbackEnabled && edge.rollbackRecorded && StateIn(job.state, {3, 4, 6}) &&
                   (job.kind & kRollbackKinds) == 0 && edge.fatherIdEmpty;
        case ID_JOB_PROPERTIES:
            return true;
        default:
            return false;
    }
}

// ValidateJobForCommand answers true for a refusal, hence none_of. An empty selection is allowed.
bool EdgeSelectionAllows(int group, const std::vector<int>& states) {
    return std::none_of(states.begin(), states.end(),
                        [group](int state) { return ValidateJobForCommand(group, state); });
}

EdgeControlPlan PlanEdgeControl(const std::vector<EdgeControlJob>& edges, const CString& verb,
                                int group, const CString& parameter) {
    EdgeControlPlan plan;
    const CString lower = verb.Lower();
    for (const EdgeControlJob& edge : edges) {
        if (ValidateJobForCommand(group, edge.state) || !FitsControlJobId(edge.jobId)) {
            plan.refusals.push_back(CString::Format("Cannot %s job [%d]", lower, edge.jobNumber));
            continue;
        }
        plan.entries.push_back({edge.jobId, group, parameter});
    }
    return plan;
}
