/*
 * Carries a command from the selected jobs of a list view to the center and reports what came of
 * it. CommonCommand gathers the records, has the command confirmed, builds the distribution and
 * single-job requests, sends them in that order and merges their outcomes into one report.
 * HoldUntilCommand only puts the choice of a time in front of it. The exchanges go through one
 * replaceable set of calls, and the j5 flag selects the edition's rules along the way.
 */
#include "joblists/commands.h"

#include <wx/utils.h>

#include <memory>
#include <utility>

#include "baselib.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/shell/edition_words.h"
#include "jobdef/job_session_calls.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "joblists/control_request_table.h"
#include "joblists/hold_dialog.h"
#include "nodelink.h"
#include "shell/check_error.h"

namespace {

const char* const kCaption = "Jobs List";
constexpr int kOutOfMemory = 4097;
constexpr int kDistributionScope = 2;

// Fills empty members with the library's functions, so the senders can invoke both without
// checking.
JobControlCalls WithDefaults(JobControlCalls calls) {
    if (!calls.control) calls.control = nodelink_control;
    if (!calls.sprdControl) calls.sprdControl = nodelink_sprd_control;
    return calls;
}

// Built at first use and shared by all commands in the process; the reference lets
// SetJobControlCalls replace the contents.
JobControlCalls& Calls() {
    static JobControlCalls calls = WithDefaults({});
    return calls;
}

// The caller passes its own line, so the recorded error points to the step that failed and not to
// this helper.
void ShowOutOfMemory(int line) {
    err_set_error(kOutOfMemory, "CommonCommand", __FILE__, line);
    CheckError(nullptr, CString(), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
}

void ShowActionErrors(const ActionErrorReport& report) {
    if (!report.singleErrorText.IsEmpty()) {
        CheckError(nullptr, report.singleErrorText, kCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
    }
    // The single text and the list are independent of each other: a report may bring up one, both
    // in turn, or neither.
    if (!report.showList) return;
    CCommandError list;
    for (const ActionErrorRow& row : report.rows) list.AddResult(row.verb, row.jobId, row.text);
    list.DoModal();
}

// The distributions' request: the affected jobs' outcomes, or nullopt when
// the exchange failed.
std::optional<std::vector<ControlOutcome>> SendDistributions(ControlRequestTable& table) {
    int affected = 0;
    control_req** result = nullptr;
    const int sent = Calls().sprdControl(CenterSession(), table.Data(), table.Count(),
                                         kDistributionScope, &affected, &result);
    new_dbg_str(kConsoleTraceMask, "CommonCommand:: distribution control result %d\n", sent);
    std::vector<ControlOutcome> outcomes;
    // A missing result table or a null entry in it is skipped, so there may be fewer outcomes than
    // affected jobs.
    for (int n = 0; result != nullptr && n < affected; ++n) {
        if (result[n] != nullptr) outcomes.push_back(ControlRequestTable::OutcomeOf(*result[n]));
    }
    // The outcomes are taken out before the table is released, and the release comes before the
    // check of the return value so that a failed call goes through it too.
    nodelink_free_control_request_table(result, affected);
    // Zero means that the exchange failed. An empty vector is different: the request went through
    // but brought no outcomes.
    if (sent == 0) return std::nullopt;
    return outcomes;
}

void ShowDemandTexts(const std::vector<ControlOutcome>& outcomes) {
    for (const ControlOutcome& outcome : outcomes) {
        // Only successes that carry a text are shown here; failures are left to the action error
        // report, which gets the same outcomes.
        if (outcome.succeeded && !outcome.errorText.IsEmpty()) {
            DisplayString(nullptr, outcome.errorText, kCaption, MB_ICONINFORMATION);
        }
    }
}

}  // namespace

bool ConfirmJobCommand(wxWindow* parent, const CString& verb, int group, size_t count,
                       const CString& jobId, bool j5, CString& reason) {
    const CString question = ConfirmationQuestion(verb, group, count, jobId);
    const CString title = ConfirmationTitle(verb);
    switch (group) {
        case kControlContinue:
        case kControlDelete:
        case kControlFullSynchronization:
            return DisplayString(parent, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
        case kControlAbort: {
            CAbortDlg dialog;
            dialog.m_question = question;
            dialog.m_reason = DefaultAbortReason(j5);
            if (dialog.DoModal() != IDOK) return false;
            // The reason is written only when the abort is confirmed; on every other path the
            // caller's string stays untouched.
            reason = dialog.m_reason;
            return true;
        }
        default:
            return true;
    }
}

// Returns the previous set, so a caller can restore it by passing it back. An empty member goes
// back to the library's function, not to the one installed before.
JobControlCalls SetJobControlCalls(JobControlCalls calls) {
    return std::exchange(Calls(), WithDefaults(std::move(calls)));
}

void CommonCommand(JobListView& view, const CString& verb, int group, int parameter, bool j5) {
    const std::vector<CQueryDoc*> records = view.SelectedRecords();
    if (records.empty()) {
        new_dbg_str(kConsoleTraceMask, "CommonCommand:: no job is selected\n");
        return;
    }
    const CString singleId = records.front() != nullptr ? records.front()->m_jobId : CString();
    // A lone item without a record ends here, before any question is asked. In a larger selection
    // such items are dealt with after the confirmation.
    if (records.size() == 1 && records.front() == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CommonCommand:: the selected item has no job record\n");
        return;
    }
    CString reason;
    if (!ConfirmJobCommand(view.ViewWindow(), verb, group, records.size(), singleId, j5, reason))
        return;
    // Has to follow the confirmation, because an abort's reason is known only then.
    const CString parameterText = ControlParameterText(group, parameter, reason, j5);

    wxBusyCursor wait;
    std::vector<ControlJob> jobs;
    for (const CQueryDoc* record : records) {
        // With three items selected and the second lacking a record, the QMT list goes on with two
        // jobs, while the J5 list stops with nothing sent.
        if (record == nullptr) {
            if (!j5) continue;  // the QMT list skips items without a record
            ShowOutOfMemory(__LINE__);
            return;
        }
        jobs.push_back(
            {record->m_jobId, record->m_applicationType, record->m_runOption, record->m_runType});
    }
    const ControlRequests requests = BuildControlRequests(jobs, group, parameterText, j5);
    ControlRequestTable distributions;
    ControlRequestTable singles;
    // Both tables are filled before the first exchange, so an entry that cannot be added ends the
    // command while nothing has been sent.
    for (const ControlEntry& entry : requests.distributions) {
        if (!distributions.Add(entry)) return ShowOutOfMemory(__LINE__);
    }
    for (const ControlEntry& entry : requests.singles) {
        if (!singles.Add(entry)) return ShowOutOfMemory(__LINE__);
    }

    std::vector<ControlOutcome> outcomes;
    if (!distributions.Empty()) {
        std::optional<std::vector<ControlOutcome>> sent = SendDistributions(distributions);
        // A failed distribution exchange ends the command, and the single jobs are not sent.
        if (!sent) {
            CheckError(nullptr, "Error in command handling", kCaption, TRUE, MB_OK | MB_ICONSTOP,
                       FALSE);
            return;
        }
        outcomes = std::move(*sent);
    }
    if (!singles.Empty()) {
        if (Calls().control(CenterSession(), singles.Data(), singles.Count()) == 0) {
            // The error box alone, also after distributions were sent.
            CheckError(nullptr, "Error in command handling", kCaption, TRUE, MB_OK | MB_ICONSTOP,
                       FALSE);
            if (!j5) view.DisplayList();
            return;
        }
        // The single jobs' outcomes are read from the very table that was sent, whereas the
        // distributions' come in a separate result table. They are appended, so distributions come
        // first in the report.
        std::vector<ControlOutcome> more = singles.Outcomes();
        outcomes.insert(outcomes.end(), more.begin(), more.end());
    }
    if (j5) {
        if (group == kControlDemandSubmission) ShowDemandTexts(outcomes);
        ShowActionErrors(J5ActionErrors(verb, outcomes));
    } else {
        ShowActionErrors(QmtActionErrors(verb, outcomes));
        // The QMT view is queried again once the error windows are closed; the J5 branch starts no
        // query.
        view.DisplayList();
    }
}

void HoldUntilCommand(JobListView& view, bool j5, bool submit) {
    CHoldDialog dialog;
    if (submit) dialog.SetAsSubmitAtDlg();
    // Cancel sends nothing. After OK no second question follows, since ConfirmJobCommand lets both
    // Hold and Demand Submission pass unasked.
    if (dialog.DoModal() != IDOK) return;
    if (submit) {
        CommonCommand(view, "Demand Submission", kControlDemandSubmission, dialog.m_holdTime, j5);
    } else {
        CommonCommand(view, "Hold", kControlHold, dialog.m_holdTime, j5);
    }
}
