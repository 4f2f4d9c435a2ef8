#include "joblists/view_commands.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/joblists/query_doc.h"
#include "core/joblists/report_menu.h"
#include "core/shell/console_globals.h"
#include "joblists/ctrl.h"
#include "joblists/job_reports.h"
#include "joblists/new_detail.h"
#include "shell/communication.h"

namespace {

// A command item of a console id (above the range the toolkit checks menu
// ids against).
void AppendCommand(wxMenu* menu, int id, const char* text) {
    auto* entry = new wxMenuItem(menu, 0, wxString::FromUTF8(text));
    entry->SetId(id);
    menu->Append(entry);
}

// A command's menu text in each edition, with the key the console's
// accelerator table gives it (shown beside the text; empty for none).
struct CommandText {
    int id;
    const char* j5;
    const char* qmt;
    const char* key;
};

constexpr CommandText kCommandTexts[] = {
    {ID_JOB_PROPERTIES, "Pr&operties...", "Pr&operties...", "Ctrl+Space"},
    {ID_JOB_DETAILS, "De&tails...", "De&tails...", "Space"},
    {ID_JOB_PREVIEW, "&Preview...", "&Preview...", ""},
    {ID_JOB_ABORT, "&Abort...", "&Abort...", "Ctrl+End"},
    {ID_JOB_DELETE, "&Delete", "&Delete", "Delete"},
    {ID_JOB_HOLD_INDEFINITELY, "Hold Indefinitely", "&Hold Indefinitely", "Ctrl+Left"},
    {ID_JOB_HOLD_UNTIL, "&Hold Until...", "Hold &Until...", "Ctrl+Shift+Left"},
    {ID_JOB_CONTINUE, "&Continue", "&Continue", "Ctrl+Right"},
    {ID_JOB_REINITIALIZE, "R&einitialize", "", "Ctrl+E"},
    {ID_JOB_SUBMIT_NOW, "Submit &Now", "", "Ctrl+B"},
    {ID_JOB_SUBMIT_AND_HOLD_UNTIL, "Submit And Hold &Until...", "", "Ctrl+Shift+B"},
    {ID_JOB_RESUBMIT, "&Resubmit...", "&Resubmit...", "Ctrl+R"},
    {ID_JOB_IMMEDIATE_INSTANCE, "&Immediate Instance...", "&Immediate Instance...", "Ctrl+I"},
    {ID_JOB_ROLLBACK, "Roll&back...", "Roll&back...", ""},
};

void AppendCommand(wxMenu* menu, int id, bool j5) {
    for (const CommandText& text : kCommandTexts) {
        if (text.id != id) continue;
        std::string label = j5 ? text.j5 : text.qmt;
        if (*text.key != '\0') label += std::string("\t") + text.key;
        AppendCommand(menu, id, label.c_str());
        return;
    }
}

wxMenu* HoldMenu(bool j5) {
    auto* hold = new wxMenu;
    AppendCommand(hold, ID_JOB_HOLD_INDEFINITELY, j5);
    AppendCommand(hold, ID_JOB_HOLD_UNTIL, j5);
    return hold;
}

wxMenu* SubmitMenu() {
    auto* submit = new wxMenu;
    AppendCommand(submit, ID_JOB_SUBMIT_NOW, true);
    AppendCommand(submit, ID_JOB_SUBMIT_AND_HOLD_UNTIL, true);
    return submit;
}

// Every command the view dispatches, by edition.
std::vector<int> CommandsOf(bool j5) {
    std::vector<int> ids = {ID_JOB_PROPERTIES, ID_JOB_DETAILS,           ID_JOB_ABORT,
                            ID_JOB_DELETE,     ID_JOB_HOLD_INDEFINITELY, ID_JOB_HOLD_UNTIL,
                            ID_JOB_CONTINUE,   ID_JOB_RESUBMIT,          ID_JOB_IMMEDIATE_INSTANCE,
                            ID_JOB_PREVIEW,    ID_JOB_ROLLBACK,          ID_JOB_SUBMIT_NOW};
    if (j5) {
        ids.push_back(ID_JOB_REINITIALIZE);
        ids.push_back(ID_JOB_SUBMIT_AND_HOLD_UNTIL);
    }
    return ids;
}

bool IsReportCommandId(int id) {
    return id >= ID_REPORT_ROLLBACK_RECORDER && id <= ID_REPORT_LAST_JOB_FILE;
}

DemandGates CenterGates() {
    DemandGates gates;
    CCommunication* communication = g_consoleGlobals.pCommunication;
    if (communication == nullptr) return gates;
    gates.known = true;
    gates.demandAllScheduling = communication->IsDailyConvertVersion() != FALSE;
    gates.demandDelay = gates.demandAllScheduling;
    return gates;
}

bool Allows(const ActionsMenuState& states, int id) {
    return std::find(states.enabled.begin(), states.enabled.end(), id) != states.enabled.end();
}

void OpenDetails(JobWindowView& view, bool j5) {
    const std::vector<CQueryDoc*> records = view.SelectedRecords();
    if (records.empty() || records.front() == nullptr) return;
    const CQueryDoc& job = *records.front();
    // The QMT list opens every job's details as a plain replication, but
    // for a rollback's: those are the rollback details window.
    const int kind =
        j5 || job.m_applicationType == CVS_QMT_CORE_ROLLBACK ? job.m_applicationType : 1;
    StartNewDetail(job.m_jobId, 0, kind, job.m_runType, view.Owner(), view.Threads());
}

void RunAllowedCommand(JobWindowView& view, int id, bool j5) {
    switch (id) {
        case ID_JOB_DETAILS:
            return OpenDetails(view, j5);
        case ID_JOB_PROPERTIES:
        case ID_JOB_RESUBMIT:
        case ID_JOB_IMMEDIATE_INSTANCE:
        case ID_JOB_ROLLBACK:
            return OpenJobWindowCommand(view, id, j5);
        case ID_JOB_PREVIEW:
            return PreviewCommand(view, j5);
        case ID_JOB_ABORT:
            return CommonCommand(view, "Abort", kControlAbort, 0, j5);
        case ID_JOB_DELETE:
            return CommonCommand(view, "Delete", kControlDelete, 0, j5);
        case ID_JOB_CONTINUE:
            return CommonCommand(view, "Continue", kControlContinue, 0, j5);
        case ID_JOB_HOLD_INDEFINITELY:
            return CommonCommand(view, "Hold", kControlHold, 0, j5);
        case ID_JOB_HOLD_UNTIL:
            return HoldUntilCommand(view, j5, false);
        case ID_JOB_REINITIALIZE:
            return CommonCommand(view, "Reinitialize", kControlFullSynchronization, 0, j5);
        case ID_JOB_SUBMIT_NOW:
            return CommonCommand(view, j5 ? "Demand Submission" : "Submit Now",
                                 kControlDemandSubmission, 0, j5);
        case ID_JOB_SUBMIT_AND_HOLD_UNTIL:
            return HoldUntilCommand(view, j5, true);
        default:
            return;
    }
}

JobContextMenuRunner& ContextMenuRunner() {
    static JobContextMenuRunner runner;
    return runner;
}

}  // namespace

JobContextMenuRunner SetJobContextMenuRunner(JobContextMenuRunner runner) {
    return std::exchange(ContextMenuRunner(), std::move(runner));
}

int RunJobContextMenu(wxWindow* owner, wxMenu& menu, const wxPoint& where) {
    if (ContextMenuRunner()) return ContextMenuRunner()(owner, menu, where);
    return owner->GetPopupMenuSelectionFromUser(menu, where);
}

std::vector<CQueryDoc*> JobListCommandTarget::SelectedRecords() {
    std::vector<CQueryDoc*> records;
    for (long item = list_.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = list_.GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        records.push_back(list_.GetItemDataFromHash(static_cast<int>(item)));
    }
    return records;
}

wxWindow* JobListCommandTarget::ViewWindow() {
    return &list_;
}

void JobListCommandTarget::DisplayList() {
    list_.DisplayList();
}

ThreadList* JobListCommandTarget::Threads() {
    return list_.GetThreadList();
}

ui::WindowRef JobListCommandTarget::Owner() {
    return ui::WindowRef(&list_);
}

bool IsJobCommandId(int id) {
    const std::vector<int> all = CommandsOf(true);
    return IsReportCommandId(id) || id == ID_REPORT_SEND_TO_SUPPORT ||
           std::find(all.begin(), all.end(), id) != all.end();
}

ActionsMenuState JobCommandStates(JobListView& view, bool j5) {
    std::vector<std::optional<JobRuleFields>> jobs;
    for (const CQueryDoc* record : view.SelectedRecords()) {
        jobs.push_back(record != nullptr ? std::optional(RuleFieldsOf(*record)) : std::nullopt);
    }
    return ContextMenuState(jobs, j5, CenterGates());
}

void AppendJobCommands(wxMenu* menu, bool j5) {
    menu->AppendSeparator();
    AppendCommand(menu, ID_JOB_PROPERTIES, j5);
    AppendCommand(menu, ID_JOB_DETAILS, j5);
    AppendCommand(menu, ID_JOB_PREVIEW, j5);
    menu->AppendSeparator();
    AppendCommand(menu, ID_JOB_ABORT, j5);
    AppendCommand(menu, ID_JOB_DELETE, j5);
    menu->AppendSubMenu(HoldMenu(j5), "&Hold");
    AppendCommand(menu, ID_JOB_CONTINUE, j5);
    // QMT has no Submit menu: its Submit Now is reached by its key alone.
    if (j5) {
        AppendCommand(menu, ID_JOB_REINITIALIZE, j5);
        menu->AppendSubMenu(SubmitMenu(), "&Submit");
    }
    menu->AppendSeparator();
    AppendCommand(menu, ID_JOB_RESUBMIT, j5);
    AppendCommand(menu, ID_JOB_IMMEDIATE_INSTANCE, j5);
    AppendCommand(menu, ID_JOB_ROLLBACK, j5);
}

wxMenu* MakeJobContextMenu(JobListView& view, bool j5) {
    const std::vector<CQueryDoc*> records = view.SelectedRecords();
    if (records.empty()) return nullptr;
    const ActionsMenuState states = JobCommandStates(view, j5);
    auto* menu = new wxMenu;
    AppendJobCommands(menu, j5);
    // The separator the Actions menu needs leads nothing here.
    menu->Destroy(menu->FindItemByPosition(0));
    for (int id : CommandsOf(j5)) {
        if (menu->FindItem(id) != nullptr) menu->Enable(id, Allows(states, id));
    }
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (!item->IsSubMenu()) continue;
        const bool hold = item->GetSubMenu()->FindItem(ID_JOB_HOLD_UNTIL) != nullptr;
        item->Enable(hold ? states.holdMenu : states.submitMenu);
    }
    if (states.reports && records.front() != nullptr) CreateReportMenu(records.front(), menu);
    return menu;
}

bool RunJobCommand(JobWindowView& view, int id, bool j5) {
    if (IsReportCommandId(id)) {
        ReportCommand(view, id);
        return true;
    }
    if (id == ID_REPORT_SEND_TO_SUPPORT) {
        SendToSupportCommand(view);
        return true;
    }
    const std::vector<int> commands = CommandsOf(j5);
    if (std::find(commands.begin(), commands.end(), id) == commands.end()) return false;
    // Keys reach here without a menu: the rules decide as the menu would.
    if (!Allows(JobCommandStates(view, j5), id)) return true;
    RunAllowedCommand(view, id, j5);
    return true;
}
