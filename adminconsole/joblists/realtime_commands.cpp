#include "joblists/realtime_commands.h"

#include <wx/utils.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "baselib.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/realtime_details.h"
#include "core/shell/edition_words.h"
#include "jobdef/job_session_calls.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "joblists/commands.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "ui/run_blocking.h"

static_assert(kControlJobIdSize == NODELINK_JOB_ID_SIZE,
              "the refused ids follow the request's id field");

namespace {

constexpr int kOutOfMemory = 4097;
constexpr int kDistributionScope = 2;

JobControlCalls WithDefaults(JobControlCalls calls) {
    if (!calls.control) calls.control = nodelink_control;
    if (!calls.sprdControl) calls.sprdControl = nodelink_sprd_control;
    return calls;
}

JobControlCalls& Calls() {
    static JobControlCalls calls = WithDefaults({});
    return calls;
}

// A request table in the client library's layout: the entries and the
// table from malloc, freed by the library's own call with their error
// texts; the parameter copies are ours.
class RequestTable {
  public:
    RequestTable() = default;
    RequestTable(const RequestTable&) = delete;
    RequestTable& operator=(const RequestTable&) = delete;
    ~RequestTable() {
        for (control_req* entry : m_entries) std::free(entry->parameters);
        if (m_entries.empty()) return;
        auto** table =
            static_cast<control_req**>(std::calloc(m_entries.size(), sizeof(control_req*)));
        if (table != nullptr) {
            std::memcpy(table, m_entries.data(), m_entries.size() * sizeof(control_req*));
            nodelink_free_control_request_table(table, Count());
            return;
        }
        for (control_req* entry : m_entries) {
            nodelink_free_buffer(entry->error_message);
            std::free(entry);
        }
    }
    // FALSE when memory runs out (the id was checked to fit before).
    BOOL Add(const ControlEntry& request) {
        const std::string id = request.jobId.utf8_string();
        auto* entry = static_cast<control_req*>(std::calloc(1, sizeof(control_req)));
        if (entry == nullptr || id.size() >= sizeof entry->job_id) {
            std::free(entry);
            return FALSE;
        }
        std::memcpy(entry->job_id, id.c_str(), id.size() + 1);
        entry->operation = request.group;
        if (!request.parameter.IsEmpty()) {
            entry->parameters = strdup(request.parameter.utf8_str());
            if (entry->parameters == nullptr) {
                std::free(entry);
                return FALSE;
            }
        }
        m_entries.push_back(entry);
        return TRUE;
    }
    control_req** Data() { return m_entries.data(); }
    int Count() const { return static_cast<int>(m_entries.size()); }
    bool Empty() const { return m_entries.empty(); }
    std::vector<ControlOutcome> Outcomes() const {
        std::vector<ControlOutcome> outcomes;
        for (const control_req* entry : m_entries) outcomes.push_back(OutcomeOf(*entry));
        return outcomes;
    }
    static ControlOutcome OutcomeOf(const control_req& entry) {
        return {
            CString::FromUTF8(entry.job_id), entry.result != 0,
            entry.error_message != nullptr ? CString::FromUTF8(entry.error_message) : CString()};
    }

  private:
    std::vector<control_req*> m_entries;
};

void ShowAssertion(wxWindow* parent, int line) {
    err_set_error(kOutOfMemory, "CommonCommand", __FILE__, line);
    CheckError(parent, CString(), kRealTimeCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
}

// The distributions' answer: the affected jobs' outcomes; nullopt when the
// exchange failed.
std::optional<std::vector<ControlOutcome>> SendDistributions(RequestTable& table) {
    int affected = 0;
    control_req** result = nullptr;
    const int sent = ui::RunBlocking([&] {
        return Calls().sprdControl(CenterSession(), table.Data(), table.Count(), kDistributionScope,
                                   &affected, &result);
    });
    std::vector<ControlOutcome> outcomes;
    for (int n = 0; result != nullptr && n < affected; ++n) {
        if (result[n] != nullptr) outcomes.push_back(RequestTable::OutcomeOf(*result[n]));
    }
    if (result != nullptr) nodelink_free_control_request_table(result, affected);
    if (sent == 0) return std::nullopt;
    return outcomes;
}

}  // namespace

JobControlCalls SetRealTimeControlCalls(JobControlCalls calls) {
    return std::exchange(Calls(), WithDefaults(std::move(calls)));
}

void ShowGridStepError(wxWindow* parent, const GridStepError& error) {
    CheckError(parent, GridStepErrorText(error), kRealTimeCaption, FALSE, MB_OK | MB_ICONERROR,
               FALSE);
}

void RealTimeCommonCommand(JobListView& view, const CString& verb, int group, int holdValue) {
    std::vector<CQueryDoc*> records;
    try {
        records = view.SelectedRecords();
    } catch (const GridStepError& error) {
        ShowGridStepError(view.ViewWindow(), error);
        return;
    }
    if (records.empty() || (records.size() == 1 && records.front() == nullptr)) return;
    CString reason;
    const CString singleId = records.front() != nullptr ? records.front()->m_jobId : CString();
    if (!ConfirmJobCommand(view.ViewWindow(), verb, group, records.size(), singleId, true, reason))
        return;
    const CString parameter = ControlParameterText(group, holdValue, reason, true);

    std::vector<RealTimeControlJob> jobs;
    for (const CQueryDoc* record : records) {
        if (record == nullptr) return ShowAssertion(view.ViewWindow(), __LINE__);
        jobs.push_back({record->m_jobId, record->m_applicationType, record->m_runType});
    }
    const RealTimeControlTables tables = BuildRealTimeControlTables(jobs, group, parameter);
    RequestTable distributions;
    RequestTable singles;
    for (const ControlEntry& entry : tables.distributions) {
        if (!distributions.Add(entry)) return ShowAssertion(view.ViewWindow(), __LINE__);
    }
    for (const ControlEntry& entry : tables.jobs) {
        if (!singles.Add(entry)) return ShowAssertion(view.ViewWindow(), __LINE__);
    }

    wxBusyCursor wait;
    std::vector<ControlOutcome> outcomes;
    if (!distributions.Empty()) {
        std::optional<std::vector<ControlOutcome>> answered = SendDistributions(distributions);
        if (!answered) {
            CheckError(view.ViewWindow(), "Error in command handling", kRealTimeCaption, TRUE,
                       MB_OK | MB_ICONERROR, FALSE);
            return;
        }
        outcomes = std::move(*answered);
    }
    if (!singles.Empty()) {
        const int sent = ui::RunBlocking(
            [&] { return Calls().control(CenterSession(), singles.Data(), singles.Count()); });
        if (sent == 0) {
            CheckError(view.ViewWindow(), "Error in command handling", kRealTimeCaption, TRUE,
                       MB_OK | MB_ICONERROR, FALSE);
            return;
        }
        const std::vector<ControlOutcome> more = singles.Outcomes();
        outcomes.insert(outcomes.end(), more.begin(), more.end());
    }
    for (const CString& refused : tables.refused)
        outcomes.push_back({refused, false, kJobIdTooLong});

    const ActionErrorReport report = J5ActionErrors(verb, outcomes);
    if (!report.showList) return;
    CCommandError list;
    for (const ActionErrorRow& row : report.rows) list.AddResult(row.verb, row.jobId, row.text);
    list.DoModal();
}
