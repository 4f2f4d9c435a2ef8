/*
 * Decides from plain job fields which commands a job or a selection allows, and builds what a
 * command then needs: window code, confirmation, parameter text, requests and error report.
 * RuleFieldsOf copies a record into JobRuleFields; a single job then goes through CommonRule and,
 * where that has no answer, its edition's own switch. A selection is judged differently: the
 * command becomes a control group and ValidateJobForCommand tests each state against it.
 * ContextMenuState joins both paths, choosing by the number of selected jobs. The functions share
 * no state, so results depend on the arguments alone.
 */
#include "core/joblists/command_rules.h"

#include <initializer_list>

#include "core/joblists/query_doc.h"

namespace {

bool StateIn(int state, std::initializer_list<int> states) {
    for (int one : states) {
        if (one == state) return true;
    }
    return false;
}

bool Ended(int state) {
    return StateIn(state, {kJobCompleted, kJobFail, kJobAbort});
}

// A job already on hold can be held again only with holdMode 0. States 8 and 10 are missing here
// although Abort accepts them, so such a job can be aborted but not held.
bool HoldAllowed(const JobRuleFields& job) {
    return StateIn(job.state, {0, 1, 2, 7, 9}) || (job.state == kJobHold && job.holdMode == 0);
}

// A job's run has details to show: a continuous update, or a job that is
// not waiting for its scheduled time.
bool DetailsAllowed(const JobRuleFields& job) {
    // A nonzero run type passes at once, even while scheduled. With run type 0 both the state and
    // the run option count: run option 10 has no details in any state.
    return job.runType != 0 ||
           (job.state != kJobScheduled && (job.runOption == 0 || job.runOption == 1));
}

bool ResubmitAllowed(const JobRuleFields& job, int excludedBits) {
    // Run type 1 blocks only the scheduled case; once ended, such a job can be resubmitted. The
    // excluded kind bits block both cases, and each edition passes its own mask.
    return ((job.state == kJobScheduled && job.runType != 1) || Ended(job.state)) &&
           (job.kind & excludedBits) == 0;
}

bool RollbackAllowed(const JobRuleFields& job, int excludedBits) {
    // All four conditions must hold, so a job with a father is refused even when it has ended and
    // has a rollback available.
    return job.rollbackAvailable && Ended(job.state) && (job.kind & excludedBits) == 0 &&
           !job.hasFather;
}

// The rules both editions share; nullopt where they differ.
std::optional<bool> CommonRule(int command, const JobRuleFields& job) {
    // An engaged false is a final answer, while nullopt sends the caller on to its edition's
    // switch. A command added here therefore never reaches the cases below in either edition.
    switch (command) {
        case ID_JOB_PROPERTIES:
            return true;
        case ID_JOB_DELETE:
            return Ended(job.state);
        case ID_JOB_ABORT:
            return StateIn(job.state, {0, 1, 2, 7, 8, 9, 10});
        case ID_JOB_CONTINUE:
            return job.state == kJobHold && job.holdMode == 0;
        case ID_JOB_HOLD_UNTIL:
        case ID_JOB_HOLD_INDEFINITELY:
            return HoldAllowed(job);
        case ID_JOB_PREVIEW:
            return job.state == kJobWaitForConfirm;
        case ID_JOB_IMMEDIATE_INSTANCE:
            // Run option 10 is left out here; in the QMT rules that is the very option Submit Now
            // requires, so there a job never has both commands.
            return job.state == kJobScheduled && job.runType == 0 && job.runOption != 10;
        default:
            return std::nullopt;
    }
}

// The groups the selection rules map commands to.
std::optional<int> SelectionGroupOf(int command, bool j5) {
    // Nullopt means the command is not available for a selection: both selection functions then
    // return false whatever the states are.
    switch (command) {
        case ID_JOB_DELETE:
            return kControlDelete;
        case ID_JOB_ABORT:
            return kControlAbort;
        case ID_JOB_HOLD_UNTIL:
        case ID_JOB_HOLD_INDEFINITELY:
            return kControlHold;
        case ID_JOB_CONTINUE:
            return kControlContinue;
        case ID_JOB_SUBMIT_NOW:
            return kControlDemandSubmission;
        case ID_JOB_SUBMIT_AND_HOLD_UNTIL:
            return j5 ? std::optional<int>(kControlDemandSubmission) : std::nullopt;
        default:
            return std::nullopt;
    }
}

CString Fill(const char* format, const CString& insert) {
    // The insert goes in by text replacement rather than as a printf argument string, so a percent
    // sign in a job id is not read as a format specifier.
    CString text = format;
    text.Replace("%1", insert);
    return text;
}

}  // namespace

JobRuleFields RuleFieldsOf(const CQueryDoc& record) {
    JobRuleFields job;
    job.state = record.m_state;
    job.holdMode = record.m_holdMode;
    job.runType = record.m_runType;
    job.runOption = record.m_runOption;
    job.kind = record.m_applicationType;
    // Either flag is enough; the rules don't distinguish the two kinds of rollback.
    job.rollbackAvailable = record.m_rollbackEnabled || record.m_rollbackRealTime;
    job.hasFather = !record.m_fatherId.IsEmpty();
    return job;
}

bool IsQmtCommandEnabled(int command, const JobRuleFields& job) {
    // The test is whether a rule exists, not whether it says yes. A common answer of false returns
    // here too.
    if (std::optional<bool> common = CommonRule(command, job)) return *common;
    switch (command) {
        case ID_JOB_DETAILS:
            // A rollback's details are the rollback details window's.
            return DetailsAllowed(job);
        case ID_JOB_RESUBMIT:
            return ResubmitAllowed(job, 0x100);
        case ID_JOB_SUBMIT_NOW:
            return job.holdMode == 0 && job.state == kJobScheduled && job.runType == 0 &&
                   job.runOption == 10;
        case ID_JOB_ROLLBACK:
            return RollbackAllowed(job, 0x100);
        default:
            return false;
    }
}

bool IsJ5CommandEnabled(int command, const JobRuleFields& job, const DemandGates& gates) {
    if (std::optional<bool> common = CommonRule(command, job)) return *common;
    // Without known gates both submit commands stay off. With demandAllScheduling any run option
    // but 0 and 1 will do, so option 3 passes; without it only option 10 does.
    const bool submitNow = gates.known && job.state == kJobScheduled && job.runType == 0 &&
                           (gates.demandAllScheduling ? job.runOption != 0 && job.runOption != 1
                                                      : job.runOption == 10);
    switch (command) {
        case ID_JOB_DETAILS:
            return job.kind != 1024 && DetailsAllowed(job);
        case ID_JOB_RESUBMIT:
            // The mask 0x480 covers bits 0x400 and 0x80; one of them is enough to refuse.
            return ResubmitAllowed(job, 0x480);
        case ID_JOB_REINITIALIZE:
            return job.state == kJobScheduled && job.runType == 1;
        case ID_JOB_SUBMIT_NOW:
            return submitNow;
        case ID_JOB_SUBMIT_AND_HOLD_UNTIL:
            // Repeats the test for option 10 because submitNow may have passed on a wider one:
            // option 3 can be submitted now but not submitted and held.
            return submitNow && job.runOption == 10 && gates.demandDelay;
        case ID_JOB_ROLLBACK:
            return RollbackAllowed(job, 0x480);
        default:
            return false;
    }
}

std::optional<int> ControlGroupOf(int command, bool j5) {
    // Handled here and not in SelectionGroupOf, so Reinitialize has a group to send but is never
    // enabled for a selection of several jobs.
    if (command == ID_JOB_REINITIALIZE) {
        return j5 ? std::optional<int>(kControlFullSynchronization) : std::nullopt;
    }
    return SelectionGroupOf(command, j5);
}

BOOL ValidateJobForCommand(int group, int state) {
    // The sense is inverted: TRUE forbids. Demand submission is forbidden in every state, which
    // keeps the submit commands off for selections, and an unlisted group forbids nothing.
    switch (group) {
        case kControlAbort:
            return Ended(state) ? TRUE : FALSE;
        case kControlHold:
            return Ended(state) || state == kJobWaitForConfirm ? TRUE : FALSE;
        case kControlContinue:
            return state != kJobHold ? TRUE : FALSE;
        case kControlDelete:
            return StateIn(state, {0, 1, 2, 7, 8, 9, 10}) ? TRUE : FALSE;
        case kControlDemandSubmission:
            return TRUE;
        default:
            return FALSE;
    }
}

bool QmtSelectionAllows(int command, const std::vector<std::optional<int>>& states) {
    std::optional<int> group = SelectionGroupOf(command, false);
    // The empty check is needed because the loop would otherwise finish without an objection and
    // allow the command for no jobs.
    if (!group || states.empty()) return false;
    for (const std::optional<int>& state : states) {
        // An item without a record cannot be shown to allow it.
        if (!state || ValidateJobForCommand(*group, *state)) return false;
    }
    return true;
}

bool J5SelectionAllows(int command, const std::vector<std::optional<int>>& states) {
    std::optional<int> group = SelectionGroupOf(command, true);
    if (!group) return false;
    // Order matters: the first job that allows the command ends the walk with true, so a missing
    // record counts only when it comes before that job.
    for (const std::optional<int>& state : states) {
        if (!state) return false;
        if (!ValidateJobForCommand(*group, *state)) return true;
    }
    return false;
}

int ResubmitWindowCode(int state) {
    return state == kJobScheduled ? 133 : 134;
}

int QmtWindowCode(int code, int kind) {
    return code == 129 && (kind & 0x100) != 0 ? 153 : code;
}

int J5WindowCode(int code, int kind) {
    // An exact match, not a bit test: a kind with further bits set skips this table and goes to
    // the bit checks below.
    if (kind == CVS_SPRD) {
        switch (code) {
            case 129:
                return 142;
            case 130:
                return 143;
            case 131:
                return 144;
            case 133:
                return 146;
            case 134:
                return 147;
            case 135:
                return 148;
            case 136:
                return 149;
            case 153:
                return 155;
            case 154:
                return 156;
            default:
                return code;
        }
    }
    // Tested before 0x80, so a kind with both bits, 0x480, turns 129 into 153 and not 155.
    if (code == 129 && (kind & 0x400) != 0) return 153;
    if (code == 129 && (kind & 0x80) != 0) return 155;
    return code;
}

CString ConfirmationTitle(const CString& verb) {
    return verb + " Confirmation";
}

CString ConfirmationQuestion(const CString& verb, int group, size_t count,
                             const CString& singleJobId) {
    // A count of 0 or 1 takes the single form with the job id; 3 gives "3 selected jobs?".
    const CString object = count > 1 ? Fill("%1 selected jobs?", CString::Format("%zu", count))
                                     : Fill("job [%1]?", singleJobId);
    return (group == kControlFullSynchronization ? CString("Reinitialize") : verb) + " " + object;
}

CString DefaultAbortReason(bool j5) {
    return j5 ? "J5-E-Aborted by user command" : "QMT-E-Aborted by user command";
}

CString ControlParameterText(int group, int parameter, const CString& reason, bool j5) {
    switch (group) {
        case kControlAbort:
            return reason;
        case kControlHold:
            // Zero is sent as the text "0" here, while a demand submission with 0 sends an empty
            // parameter.
            return CString::Format("%d", parameter);
        case kControlDemandSubmission:
            if (!j5 || parameter == 0) return CString();
            return CString::Format("%d", parameter);
        default:
            return CString();
    }
}

bool IsDistributionControl(int kind, int runOption, int runType) {
    // The mask 0x82 accepts bit 0x02 or 0x80. A job of kind 0x80 with run option 10 still counts
    // as a single.
    return (kind & 0x82) != 0 && (runOption == 0 || runOption == 1) && runType != 1;
}

ControlRequests BuildControlRequests(const std::vector<ControlJob>& jobs, int group,
                                     const CString& parameter, bool splitByKind) {
    ControlRequests requests;
    for (const ControlJob& job : jobs) {
        ControlEntry entry{job.jobId, group, parameter};
        // With splitByKind false everything lands in singles. Both lists keep the order of the
        // selection.
        if (splitByKind && IsDistributionControl(job.kind, job.runOption, job.runType)) {
            requests.distributions.push_back(entry);
        } else {
            requests.singles.push_back(entry);
        }
    }
    return requests;
}

ActionErrorReport QmtActionErrors(const CString& verb,
                                  const std::vector<ControlOutcome>& outcomes) {
    ActionErrorReport report;
    // Applies only when one job was controlled in all. One failure among three jobs goes into the
    // list, even with a text.
    if (outcomes.size() == 1 && !outcomes[0].succeeded && !outcomes[0].errorText.IsEmpty()) {
        report.singleErrorText = outcomes[0].errorText;
        return report;
    }
    for (const ControlOutcome& outcome : outcomes) {
        if (!outcome.succeeded) report.rows.push_back({verb, outcome.jobId, outcome.errorText});
    }
    // One job that failed without a text still gets its row shown.
    report.showList = !report.rows.empty();
    return report;
}

ActionErrorReport J5ActionErrors(const CString& verb, const std::vector<ControlOutcome>& outcomes) {
    ActionErrorReport report;
    for (const ControlOutcome& outcome : outcomes) {
        // Rows are filled even when every job succeeded; showList, not the row count, tells
        // whether to show them.
        report.rows.push_back(
            {verb, outcome.jobId,
             outcome.succeeded ? CString(kOperationSucceeded) : outcome.errorText});
        if (!outcome.succeeded) report.showList = true;
    }
    return report;
}

ActionsMenuState ContextMenuState(const std::vector<std::optional<JobRuleFields>>& jobs, bool j5,
                                  const DemandGates& gates) {
    ActionsMenuState menu;
    if (jobs.empty()) return menu;
    auto enable = [&menu](int command) { menu.enabled.push_back(command); };
    if (jobs.size() > 1) {
        std::vector<std::optional<int>> states;
        for (const std::optional<JobRuleFields>& job : jobs) {
            states.push_back(job ? std::optional<int>(job->state) : std::nullopt);
        }
        auto allows = [&](int command) {
            return j5 ? J5SelectionAllows(command, states) : QmtSelectionAllows(command, states);
        };
        for (int command : {ID_JOB_DELETE, ID_JOB_ABORT, ID_JOB_CONTINUE}) {
            if (allows(command)) enable(command);
        }
        if (allows(ID_JOB_HOLD_UNTIL)) {
            // Both hold commands map to the same group and the same common rule, so one check
            // decides for the pair and the sub-menu.
            enable(ID_JOB_HOLD_UNTIL);
            enable(ID_JOB_HOLD_INDEFINITELY);
            menu.holdMenu = true;
        }
        return menu;
    }
    // A single item without a record leaves everything disabled, Properties and the reports
    // included.
    if (!jobs.front()) return menu;
    const JobRuleFields& job = *jobs.front();
    auto allowed = [&](int command) {
        return j5 ? IsJ5CommandEnabled(command, job, gates) : IsQmtCommandEnabled(command, job);
    };
    menu.reports = true;
    enable(ID_JOB_PROPERTIES);
    for (int command : {ID_JOB_DETAILS, ID_JOB_ABORT, ID_JOB_DELETE}) {
        if (allowed(command)) enable(command);
    }
    if (allowed(ID_JOB_HOLD_UNTIL)) {
        enable(ID_JOB_HOLD_UNTIL);
        enable(ID_JOB_HOLD_INDEFINITELY);
        menu.holdMenu = true;
    }
    std::vector<int> rest = {ID_JOB_PREVIEW, ID_JOB_RESUBMIT, ID_JOB_IMMEDIATE_INSTANCE,
                             ID_JOB_CONTINUE, ID_JOB_ROLLBACK};
    if (j5) rest.push_back(ID_JOB_REINITIALIZE);
    if (!j5) rest.push_back(ID_JOB_SUBMIT_NOW);
    for (int command : rest) {
        if (allowed(command)) enable(command);
    }
    if (j5) {
        // Kept apart from the other commands because either one also enables the sub-menu; in the
        // QMT list Submit Now is an ordinary command and submitMenu stays false.
        for (int command : {ID_JOB_SUBMIT_NOW, ID_JOB_SUBMIT_AND_HOLD_UNTIL}) {
            if (allowed(command)) {
                enable(command);
                menu.submitMenu = true;
            }
        }
    }
    return menu;
}
