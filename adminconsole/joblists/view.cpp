// The console window's job list view and its menus.
#include "joblists/view.h"

#include <wx/listctrl.h>
#include <wx/menu.h>

#include <algorithm>

#include "core/joblists/report_menu.h"
#include "core/shell/console_globals.h"
#include "joblists/executive_summary_dlg.h"
#include "joblists/keys.h"
#include "joblists/listdisplay.h"
#include "joblists/listdisplay_qmt.h"
#include "joblists/new_detail.h"
#include "joblists/new_job_commands.h"
#include "joblists/new_report.h"
#include "joblists/view_commands.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "ui/thread_messages.h"

namespace {

struct FilterItem {
    int id;
    const char* text;
};

// In the order of the Filter menu.
constexpr FilterItem kFilterItems[] = {
    {ID_FILTER_SUBMITTED, "&Submitted"},     {ID_FILTER_HOLD, "&Hold"},
    {ID_FILTER_RUNNING, "&Running"},         {ID_FILTER_COMPLETED, "&Completed"},
    {ID_FILTER_FAILED, "&Failed"},           {ID_FILTER_USER_ABORTED, "&User Aborted"},
    {ID_FILTER_SCHEDULED, "Sc&heduled Job"}, {ID_FILTER_RECOVERING, "Reco&vering"},
    {ID_FILTER_PREVIEW, "&Preview"},
};

const bool g_registered = [] {
    SetConsoleViewClass(0, wxCLASSINFO(CJobListView));
    return true;
}();

// The job commands both editions bind (the QMT list's keys for the J5
// commands reach the rules, which allow them nothing there).
constexpr int kJobCommandIds[] = {
    ID_JOB_PROPERTIES,
    ID_JOB_DETAILS,
    ID_JOB_ABORT,
    ID_JOB_DELETE,
    ID_JOB_HOLD_INDEFINITELY,
    ID_JOB_HOLD_UNTIL,
    ID_JOB_CONTINUE,
    ID_JOB_RESUBMIT,
    ID_JOB_IMMEDIATE_INSTANCE,
    ID_JOB_PREVIEW,
    ID_JOB_ROLLBACK,
    ID_JOB_SUBMIT_NOW,
    ID_JOB_REINITIALIZE,
    ID_JOB_SUBMIT_AND_HOLD_UNTIL,
};

// The window-level commands both editions bind (each edition's menu
// shows its own; RunListWindowCommand refuses the other's).
constexpr int kListWindowCommandIds[] = {
    ID_JOB_NEW_DOWNLOAD,
    ID_JOB_NEW_UPLOAD,
    ID_JOB_NEW_DISTRIBUTION,
    ID_JOB_TEMPLATE,
    ID_JOB_CONTAINER,
    ID_JOB_WIZARD,
    ID_JOB_SELECT_ALL,
    ID_MANAGE_CONTROLLER,
    ID_QMT_CONSOLE_SSL_SETTINGS,
    ID_J5_CONSOLE_SSL_SETTINGS,
};

bool IsFilterCommand(int id) {
    for (const FilterItem& item : kFilterItems)
        if (item.id == id) return true;
    return false;
}

// A menu item of a console command id (above the range the toolkit checks
// menu ids against, as the console's menus are made).
wxMenuItem* CommandItem(wxMenu* menu, int id, const char* text, wxItemKind kind = wxITEM_NORMAL) {
    auto* entry = new wxMenuItem(menu, 0, wxString::FromUTF8(text), wxString(), kind);
    entry->SetId(id);
    return entry;
}

// Replaces the frame's item `id` by the view's items, at its place.
void ReplaceItem(wxMenuBar* bar, int id, std::initializer_list<FilterItem> items) {
    wxMenu* menu = nullptr;
    wxMenuItem* old = bar->FindItem(id, &menu);
    if (!old || !menu) return;
    size_t position = 0;
    menu->FindChildItem(id, &position);
    menu->Destroy(old);
    for (const FilterItem& item : items)
        menu->Insert(position++, CommandItem(menu, item.id, item.text));
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CJobListView, wxView);

CJobListView::CJobListView() = default;
CJobListView::~CJobListView() = default;

bool CJobListView::OnCreate(wxDocument* document, long flags) {
    (void)g_registered;
    if (!wxView::OnCreate(document, flags)) return false;
    CMainFrame* frame = NewConsoleFrame(this);
    if (IsJ5Console()) {
        list_ = new CListDisplay;
    } else {
        list_ = new CListDisplayQMT;
    }
    list_->Create(frame);
    list_->SetQueryControl(CJobListCtrl::MakeQueryControl(*list_));
    list_->Bind(ui::EVT_CONSOLE_MESSAGE, &CJobListView::OnConsoleMessage, this);
    frame->SetViewWindow(list_);
    AddMenus();
    AttachJobCommands();
    Activate(true);
    if (!list_->OnInitialUpdate()) {
        frame->Close(true);
        return false;
    }
    return true;
}

void CJobListView::AddMenus() {
    wxMenuBar* bar = GetFrame() ? static_cast<wxFrame*>(GetFrame())->GetMenuBar() : nullptr;
    if (!bar) return;
    ReplaceItem(bar, ID_CONNECT,
                {{ID_JOBS_CONNECT, "&Connect..."}, {ID_JOBS_RECONNECT, "&Reconnect"}});
    ReplaceItem(bar, ID_DISCONNECT, {{ID_JOBS_DISCONNECT, "&Disconnect"}});
    auto* filter = new wxMenu;
    for (const FilterItem& item : kFilterItems)
        filter->Append(CommandItem(filter, item.id, item.text, wxITEM_CHECK));
    if (!IsJ5Console()) AddSatelliteFilter(filter);
    const int help = bar->FindMenu("Help");
    bar->Insert(help == wxNOT_FOUND ? bar->GetMenuCount() : help, filter, "F&ilter");
    const int manageAt = bar->FindMenu("Help");
    bar->Insert(manageAt == wxNOT_FOUND ? bar->GetMenuCount() : manageAt,
                MakeManageMenu(IsJ5Console()), "&Manage");
    const int file = bar->FindMenu("File");
    if (file != wxNOT_FOUND) InsertNewJobCommands(bar->GetMenu(file), IsJ5Console());
    const int commands[] = {ID_JOBS_CONNECT, ID_JOBS_RECONNECT,   ID_JOBS_DISCONNECT,
                            ID_JOBS_REFRESH, ID_JOBS_PREFERENCES, ID_PREFERENCES};
    for (int id : commands) {
        Bind(wxEVT_MENU, &CJobListView::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CJobListView::OnUpdateCommand, this, id);
    }
    for (const FilterItem& item : kFilterItems) {
        Bind(wxEVT_MENU, &CJobListView::OnCommand, this, item.id);
        Bind(wxEVT_UPDATE_UI, &CJobListView::OnUpdateCommand, this, item.id);
    }
    const int actions = bar->FindMenu("Actions");
    if (actions != wxNOT_FOUND) AppendJobCommands(bar->GetMenu(actions), IsJ5Console());
}

// The QMT list filters by satellite name too: "Filter By" > "Satellite".
void CJobListView::AddSatelliteFilter(wxMenu* filter) {
    auto* by = new wxMenu;
    wxMenuItem* satellite = CommandItem(by, ID_FILTER_BY_SATELLITE, "&Satellite");
    satellite->SetHelp("Jobs will be filtered by satellite name matching wildcard");
    by->Append(satellite);
    filter->AppendSeparator();
    filter->AppendSubMenu(by, "Filter &By");
    Bind(wxEVT_MENU, &CJobListView::OnFilterBySatellite, this, ID_FILTER_BY_SATELLITE);
}

void CJobListView::OnFilterBySatellite(wxCommandEvent&) {
    // The preferences keep only the states; the pattern stays the view's.
    if (list_ && commands_) FilterBySatelliteCommand(*commands_, list_->StateFilter(), nullptr);
}

// The job commands: on the list's window (its keys and its context menu)
// and in the frame's Actions menu; the summary and report windows the
// commands open get the details window and the lost-center notice.
void CJobListView::AttachJobCommands() {
    commands_ = std::make_unique<JobListCommandTarget>(*list_);
    list_->SetAcceleratorTable(JobListAccelerators());
    list_->Bind(wxEVT_CONTEXT_MENU, &CJobListView::OnContextMenu, this);
    for (int id : kJobCommandIds) {
        list_->Bind(wxEVT_MENU, &CJobListView::OnJobCommand, this, id);
        Bind(wxEVT_MENU, &CJobListView::OnJobCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CJobListView::OnUpdateJobCommand, this, id);
    }
    // The list's thread list keeps one details window per job, whether the
    // list or a summary opened it; a list already gone opens an untracked one.
    for (int id : kListWindowCommandIds) {
        list_->Bind(wxEVT_MENU, &CJobListView::OnListWindowCommand, this, id);
        Bind(wxEVT_MENU, &CJobListView::OnListWindowCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CJobListView::OnUpdateListWindowCommand, this, id);
    }
    // The frame's own Select All selects the rows too.
    Bind(wxEVT_MENU, &CJobListView::OnListWindowCommand, this, ID_EDIT_SELECT_ALL);
    list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        if (list_ && commands_) RunJobCommand(*commands_, ID_JOB_DETAILS, IsJ5Console());
    });
    SetSummaryDetailsOpener([list = ui::WindowRef(list_)](const SummaryNode& node, wxWindow* tree) {
        auto* owner = dynamic_cast<CJobListCtrl*>(list.Get());
        StartNewDetail(node.id, 0, node.kind, 0, ui::WindowRef(tree),
                       owner != nullptr ? owner->GetThreadList() : nullptr);
    });
    SetReportCenterLostNotice(ShowCenterNotConnectedOnce);
}

void CJobListView::OnJobCommand(wxCommandEvent& event) {
    if (!list_ || !commands_ || !RunJobCommand(*commands_, event.GetId(), IsJ5Console()))
        event.Skip();
}

void CJobListView::OnUpdateJobCommand(wxUpdateUIEvent& event) {
    if (!list_ || !commands_) return;
    const ActionsMenuState states = JobCommandStates(*commands_, IsJ5Console());
    const int id = event.GetId();
    event.Enable(std::find(states.enabled.begin(), states.enabled.end(), id) !=
                 states.enabled.end());
}

void CJobListView::OnListWindowCommand(wxCommandEvent& event) {
    const int id = event.GetId() == ID_EDIT_SELECT_ALL ? ID_JOB_SELECT_ALL : event.GetId();
    if (!list_ || !commands_ || !RunListWindowCommand(*list_, *commands_, id, IsJ5Console()))
        event.Skip();
}

void CJobListView::OnUpdateListWindowCommand(wxUpdateUIEvent& event) {
    event.Enable(IsListWindowCommandEnabled(event.GetId()));
}

void CJobListView::OnContextMenu(wxContextMenuEvent& event) {
    if (!list_ || !commands_) return;
    std::unique_ptr<wxMenu> menu(MakeJobContextMenu(*commands_, IsJ5Console()));
    if (!menu) return;
    wxPoint where = event.GetPosition();
    where = where == wxDefaultPosition ? wxDefaultPosition : list_->ScreenToClient(where);
    const int chosen = RunJobContextMenu(list_, *menu, where);
    if (chosen != wxID_NONE) RunJobCommand(*commands_, chosen, IsJ5Console());
}

void CJobListView::OnCommand(wxCommandEvent& event) {
    if (!list_) return;
    const int id = event.GetId();
    if (IsFilterCommand(id)) {
        list_->OnFilterState(id);
        return;
    }
    switch (id) {
        case ID_JOBS_CONNECT:
            list_->OnConnect();
            break;
        case ID_JOBS_RECONNECT:
            list_->OnReconnect();
            break;
        case ID_JOBS_DISCONNECT:
            list_->OnDisconnectController();
            break;
        case ID_JOBS_REFRESH:
            list_->OnRefresh();
            break;
        case ID_JOBS_PREFERENCES:
        case ID_PREFERENCES:
            list_->OnShowColumns();
            break;
        default:
            event.Skip();
    }
}

void CJobListView::OnUpdateCommand(wxUpdateUIEvent& event) {
    if (!list_) return;
    const int id = event.GetId();
    if (IsFilterCommand(id)) {
        event.Check(list_->IsFilterStateSet(id) != FALSE);
        return;
    }
    switch (id) {
        case ID_JOBS_CONNECT:
            event.Enable(list_->CanConnect());
            break;
        case ID_JOBS_RECONNECT:
            event.Enable(list_->CanReconnect());
            break;
        case ID_JOBS_DISCONNECT:
            event.Enable(list_->CanDisconnect());
            break;
        case ID_PREFERENCES:
        case ID_JOBS_PREFERENCES:
            event.Enable(GetPreferencesDoc() != nullptr);
            break;
        default:
            event.Skip();
    }
}

void CJobListView::OnConsoleMessage(wxEvent& base) {
    auto& event = static_cast<ui::MessageEvent&>(base);
    if (!list_) return;
    switch (event.GetMessageNumber()) {
        case WM_RESTART_COMMUNICATION_REQUEST: {
            // wParam: a heap reference to the asking window, which the
            // handler takes over (0: nobody to answer).
            std::unique_ptr<ui::WindowRef> asking(
                reinterpret_cast<ui::WindowRef*>(event.GetWParam()));
            list_->OnRestartCommunication(asking ? *asking : ui::WindowRef());
            event.SetResult(1);
            break;
        }
        case ID_THREAD_QUERY_REPLY:
            list_->OnDisplayList(reinterpret_cast<query_context*>(event.GetWParam()));
            break;
        case ID_THREAD_EXITED_REPLY:
            list_->OnDetailExited(static_cast<int>(event.GetWParam()),
                                  static_cast<int>(event.GetLParam()));
            break;
        default:
            event.Skip();
    }
}

void CJobListView::OnUpdate(wxView*, wxObject*) {
    if (list_) list_->DisplayList();
}

void CJobListView::OnChangeFilename() {
    if (auto* frame = dynamic_cast<CMainFrame*>(GetFrame())) frame->UpdateTitle();
}

bool CJobListView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    if (list_ && !closed_) {
        closed_ = true;
        list_->GatherColumnInfo();
        list_->PostNcDestroy();
    }
    Activate(false);
    return true;
}
