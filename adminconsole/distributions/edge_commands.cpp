#define GUI_ASSERT_CAPTION "Distribution Details"
#include "distributions/edge_commands.h"

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <utility>

#include "baselib.h"
#include "core/distributions/edge_commands.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/report_menu.h"
#include "core/shell/edition_words.h"
#include "distributions/edge_list.h"
#include "distributions/preview_calls.h"
#include "distributions/preview_dialog.h"
#include "jobdef/job_session_calls.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "joblists/control_request_table.h"
#include "joblists/hold_dialog.h"
#include "joblists/job_reports.h"
#include "joblists/new_detail.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"
#include "ui/menus.h"
#include "ui/resources.h"

namespace {

const char* const kCaption = "Distribution Details";

// Menu 172 (the edge menu) and 179 (the preview trees' item menu).
constexpr ui::MenuItem kHoldItems[] = {
    {ID_EDGE_HOLD_INDEFINITELY, "&Hold Indefinitely", {}},
    {ID_EDGE_HOLD_UNTIL, "&Hold Until...", {}},
};
constexpr ui::MenuItem kEdgeItems[] = {
    {ID_EDGE_ABORT, "&Abort...", {}},
    {0, "&Hold", kHoldItems},
    {ID_EDGE_CONTINUE, "&Continue", {}},
    {0, nullptr, {}},
    {ID_EDGE_ROLLBACK, "&Rollback...", {}},
    {ID_EDGE_PREVIEW, "&Preview...", {}},
    {0, nullptr, {}},
    {ID_EDGE_DETAIL, "&Detail...", {}},
    {ID_EDGE_PROPERTIES, "&Properties...", {}},
};
constexpr ui::MenuItem kEdgeMenu[] = {{0, "Edge", kEdgeItems}};
constexpr ui::MenuItem kPreviewItems[] = {{ID_PREVIEW_IGNORE, "Ignore", {}}};
constexpr ui::MenuItem kPreviewMenu[] = {{0, "Preview", kPreviewItems}};
constexpr ui::MenuResource kMenus[] = {
    {IDR_EDGE_MENU, kEdgeMenu},
    {IDR_PREVIEW_MENU, kPreviewMenu},
};

const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.menus = kMenus});
    return true;
}();

constexpr int kAcceleratorTable = 304;

EdgeControlCall& ControlCall() {
    static EdgeControlCall call = nodelink_control;
    return call;
}

EdgeRuleFields EdgeFieldsOf(const CQueryDoc& record) {
    EdgeRuleFields edge;
    edge.job = RuleFieldsOf(record);
    edge.rollbackEnabled = record.m_rollbackEnabled != FALSE;
    edge.rollbackRecorded = record.m_rollbackRealTime != FALSE;
    edge.fatherIdEmpty = record.m_fatherId.IsEmpty();
    return edge;
}

void EnableByLabel(wxMenu& menu, const CString& label, bool enable) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->GetItemLabel() == label) item->Enable(enable);
    }
}

void DisableAll(wxMenu& menu) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (item->IsSubMenu()) DisableAll(*item->GetSubMenu());
        item->Enable(false);
    }
}

}  // namespace

EdgeControlCall SetEdgeControlCall(EdgeControlCall call) {
    if (!call) call = nodelink_control;
    return std::exchange(ControlCall(), std::move(call));
}

DistributionEdgeCommands::DistributionEdgeCommands(wxListCtrl* list, CEdgeListRows* rows,
                                                   ThreadList* threads, const ui::WindowRef& owner,
                                                   std::function<void()> refresh)
    : m_list(list),
      m_rows(rows),
      m_threads(threads),
      m_owner(owner),
      m_refresh(std::move(refresh)) {
    (void)g_registered;
}

std::vector<CQueryDoc*> DistributionEdgeCommands::SelectedRecords() {
    std::vector<CQueryDoc*> records;
    for (long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = m_list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        records.push_back(m_rows->GetRecord(static_cast<int>(row)));
    }
    return records;
}

wxWindow* DistributionEdgeCommands::ViewWindow() {
    return m_list;
}

std::unique_ptr<wxMenu> DistributionEdgeCommands::BuildEdgeMenu() {
    const std::vector<CQueryDoc*> records = SelectedRecords();
    if (records.empty()) return nullptr;
    std::unique_ptr<wxMenu> menu(ui::LoadPopupMenu(IDR_EDGE_MENU, 0));
    if (!menu) return nullptr;
    DisableAll(*menu);
    if (records.size() > 1) {
        std::vector<int> states;
        for (const CQueryDoc* record : records) {
            if (record != nullptr) states.push_back(record->m_state);
        }
        menu->Enable(ID_EDGE_ABORT, EdgeSelectionAllows(kControlAbort, states));
        const bool hold = EdgeSelectionAllows(kControlHold, states);
        menu->Enable(ID_EDGE_HOLD_INDEFINITELY, hold);
        menu->Enable(ID_EDGE_HOLD_UNTIL, hold);
        EnableByLabel(*menu, "&Hold", hold);
        menu->Enable(ID_EDGE_CONTINUE, EdgeSelectionAllows(kControlContinue, states));
        return menu;
    }
    CQueryDoc* record = records.front();
    if (record == nullptr) {
        // Abort ends the window's thread; Retry and Ignore show the menu
        // with nothing enabled.
        GUI_VALIDATE("Reason: Item in list is not connected to relevant data");
        return menu;
    }
    CreateReportMenu(record, menu.get());
    menu->Enable(ID_EDGE_PROPERTIES, true);
    const EdgeRuleFields edge = EdgeFieldsOf(*record);
    for (int id : {ID_EDGE_DETAIL, ID_EDGE_PREVIEW, ID_EDGE_ABORT, ID_EDGE_HOLD_INDEFINITELY,
                   ID_EDGE_HOLD_UNTIL, ID_EDGE_CONTINUE, ID_EDGE_ROLLBACK}) {
        menu->Enable(id, IsEdgeCommandEnabled(id, edge));
    }
    EnableByLabel(*menu, "&Hold", IsEdgeCommandEnabled(ID_EDGE_HOLD_INDEFINITELY, edge));
    return menu;
}

void DistributionEdgeCommands::OnContextMenu(const wxPoint& at, bool fromKeyboard) {
    std::unique_ptr<wxMenu> menu = BuildEdgeMenu();
    if (!menu) return;
    m_list->PopupMenu(menu.get(), fromKeyboard ? wxPoint(5, 5) : at);
}

bool DistributionEdgeCommands::OnCommand(int id) {
    const bool report = (id >= ID_REPORT_ROLLBACK_RECORDER && id <= ID_REPORT_GENERAL) ||
                        (id >= ID_REPORT_FIRST_STREAM && id <= ID_REPORT_LAST_STREAM) ||
                        (id >= ID_REPORT_FIRST_JOB_FILE && id <= ID_REPORT_LAST_JOB_FILE);
    if (report) {
        ReportCommand(*this, id);
        return true;
    }
    switch (id) {
        case ID_EDGE_ABORT:
            CommonCommand("Abort", kControlAbort, 0);
            return true;
        case ID_EDGE_CONTINUE:
            CommonCommand("Continue", kControlContinue, 0);
            return true;
        case ID_EDGE_HOLD_INDEFINITELY:
            CommonCommand("Hold", kControlHold, 0);
            return true;
        case ID_EDGE_HOLD_UNTIL: {
            CHoldDialog dialog;
            if (dialog.DoModal() == IDOK) CommonCommand("Hold", kControlHold, dialog.m_holdTime);
            return true;
        }
        case ID_EDGE_PREVIEW:
            OnMenuPreview();
            return true;
        case ID_EDGE_DETAIL:
            // Space, like the menu, opens one edge's details only.
            if (m_list->GetSelectedItemCount() == 1) OnMenuDetail();
            return true;
        case ID_EDGE_PROPERTIES:
        case ID_EDGE_ROLLBACK:
            OpenJobWindowCommand(
                *this, id == ID_EDGE_PROPERTIES ? ID_JOB_PROPERTIES : ID_JOB_ROLLBACK, true);
            return true;
        case ID_EDGE_SELECT_ALL:
            OnSelectAll();
            return true;
        case ID_EDGE_REFRESH:
            if (m_refresh) m_refresh();
            return true;
        case ID_EDGE_SEND_TO_SUPPORT: {
            const std::vector<CQueryDoc*> records = SelectedRecords();
            if (!records.empty() && records.front() == nullptr) {
                GUI_VALIDATE("Job is invalid for support");
                return true;
            }
            // A copy, sent and done with before the next refresh can touch
            // the row's own record.
            SendToSupportCommand(*this);
            return true;
        }
        default:
            return false;
    }
}

void DistributionEdgeCommands::CommonCommand(const CString& name, int type, int value) {
    const std::vector<CQueryDoc*> records = SelectedRecords();
    if (records.empty()) return;
    const CString singleId = records.front() != nullptr ? records.front()->m_jobId : CString();
    const CString question = ConfirmationQuestion(name, type, records.size(), singleId);
    CString reason;
    switch (type) {
        case kControlContinue:
            if (DisplayString(m_list, question, ConfirmationTitle(name),
                              MB_YESNO | MB_ICONQUESTION) != IDYES) {
                return;
            }
            break;
        case kControlHold:
            reason = CString::Format("%d", value);
            break;
        case kControlAbort: {
            CAbortDlg dialog;
            dialog.m_question = question;
            dialog.m_reason = DefaultAbortReason(true);
            if (dialog.DoModal() != IDOK) return;
            reason = dialog.m_reason;
            break;
        }
        default:
            break;
    }
    std::vector<EdgeControlJob> edges;
    for (const CQueryDoc* record : records) {
        if (record != nullptr)
            edges.push_back({record->m_jobId, record->m_jobNumber, record->m_state});
    }
    const EdgeControlPlan plan = PlanEdgeControl(edges, name, type, reason);
    for (const CString& refusal : plan.refusals) {
        CheckError(m_list, refusal, kCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
    }
    ControlRequestTable table;
    for (const ControlEntry& entry : plan.entries) {
        if (!table.Add(entry)) {
            GUI_ASSERT(!"the control request could not be made");
            return;
        }
    }
    if (table.Empty()) return;
    wxBusyCursor wait;
    if (ControlCall()(CenterSession(), table.Data(), table.Count()) == 0) {
        CheckError(m_list, "Error in command handling.", kCaption, TRUE, MB_OK | MB_ICONSTOP,
                   FALSE);
        return;
    }
    CCommandError errors;
    bool any = false;
    const CString lower = name.Lower();
    for (const ControlOutcome& outcome : table.Outcomes()) {
        if (outcome.succeeded) continue;
        errors.AddResult(lower, outcome.jobId, outcome.errorText);
        any = true;
    }
    if (any) errors.DoModal();
}

void DistributionEdgeCommands::OnMenuPreview() {
    const std::vector<CQueryDoc*> records = SelectedRecords();
    GUI_ASSERT_QUIT(!records.empty() && records.front() != nullptr);
    wxBusyCursor wait;
    CQueryDoc edge;
    edge.Copy(records.front());
    GUI_ASSERT_QUIT(CenterSession() != nullptr);
    FetchedLists lists;
    if (!FetchPreviewLists(edge.m_jobId, lists)) {
        CheckError(m_list, "Preview data is corrupted\n", kCaption, TRUE, MB_OK | MB_ICONSTOP,
                   FALSE);
        return;
    }
    CPreviewDialog dialog;
    dialog.SetData(edge.m_name, edge.m_source, edge.m_target, lists.source, lists.target, &edge);
    if (dialog.DoModal() == IDOK && !SendPreviewLists(edge.m_jobId, lists, 1)) {
        CheckError(m_list, "Failed to confirm preview\n", kCaption, TRUE, MB_OK | MB_ICONSTOP,
                   FALSE);
    }
    DeleteFetchedLists(lists);
}

void DistributionEdgeCommands::OnMenuDetail() {
    const std::vector<CQueryDoc*> records = SelectedRecords();
    if (records.empty() || records.front() == nullptr) return;
    const CQueryDoc& edge = *records.front();
    if (edge.m_state == 7 && edge.m_runType == 0) {
        OpenJobWindowCommand(*this, ID_JOB_PROPERTIES, true);
        return;
    }
    // Raises an open details window of this edge instead of a second one.
    StartNewDetail(edge.m_jobId, edge.m_upload, edge.m_applicationType, edge.m_runType, m_owner,
                   m_threads);
}

void DistributionEdgeCommands::OnSelectAll() {
    if (m_list->GetItemCount() == 0) return;
    m_list->SetFocus();
    for (long row = 0; row < m_list->GetItemCount(); ++row) {
        m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
}

void ViewDistributionReport(const CString& reportName, const CString& jobId, ThreadList* threads,
                            const ui::WindowRef& owner) {
    if (reportName.IsEmpty()) return;
    std::shared_ptr<CThreadInfo> record;
    if (ReportSwitch(reportName, jobId, nullptr, record, threads, owner, -1,
                     ID_REPORT_FIRST_STREAM) &&
        record != nullptr && threads != nullptr) {
        RemoveAllUnTerminatedThreadsAndProcesses(threads);
        threads->push_back(record);
    }
}

DistributionEdgeCommands* AttachDistributionEdgeCommands(wxListCtrl* list, CEdgeListRows* rows,
                                                         ThreadList* threads,
                                                         const ui::WindowRef& owner,
                                                         std::function<void()> refresh) {
    auto* commands = new DistributionEdgeCommands(list, rows, threads, owner, std::move(refresh));
    list->SetClientObject(commands);
    list->Bind(wxEVT_CONTEXT_MENU, [commands, list](wxContextMenuEvent& event) {
        const bool keyboard = event.GetPosition() == wxDefaultPosition;
        commands->OnContextMenu(keyboard ? wxPoint() : list->ScreenToClient(event.GetPosition()),
                                keyboard);
    });
    list->Bind(wxEVT_MENU, [commands](wxCommandEvent& event) {
        if (!commands->OnCommand(event.GetId())) event.Skip();
    });
    list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [commands, list](wxListEvent&) {
        if (list->GetSelectedItemCount() == 1) commands->OnMenuDetail();
    });
    const wxAcceleratorTable keys = ui::LoadAccelerators(kAcceleratorTable);
    if (keys.IsOk()) list->SetAcceleratorTable(keys);
    return commands;
}
