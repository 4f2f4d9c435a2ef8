// The console window's job list view and its menus.
#include "shell/job_list_view.h"

#include <wx/menu.h>

#include "core/console_globals.h"
#include "shell/listdisplay.h"
#include "shell/listdisplay_qmt.h"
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
    const int help = bar->FindMenu("Help");
    bar->Insert(help == wxNOT_FOUND ? bar->GetMenuCount() : help, filter, "F&ilter");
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
