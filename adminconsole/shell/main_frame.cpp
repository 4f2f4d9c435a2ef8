// The console window's document, frame and placeholder view, and the
// template gui_allocate gives the host.
#include "shell/main_frame.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include <array>

#include "controls/text_progress_ctrl.h"
#include "core/controls/window_placement.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "shell/about_dlg.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/help.h"
#include "shell/preference_prop_sheet.h"
#include "shell/preferences_doc.h"
#include "shell/window_layout.h"
#include "shell/window_slot.h"
#include "ui/menus.h"
#include "ui/resources.h"
#include "ui/thread_messages.h"

namespace {

constexpr int kRefreshTimerId = 1;
constexpr int kDefaultRefreshSeconds = 10;
constexpr double kTransferPaneShare = 0.42;
constexpr double kStagePaneShare = 0.09;
constexpr int kVkF1 = 0x70;
constexpr int kVkF5 = 0x74;
constexpr uint32_t kShowNormal = 1;     // SW_SHOWNORMAL of a kept placement
constexpr uint32_t kShowMaximized = 3;  // SW_SHOWMAXIMIZED
// How far a console opened while others are goes right and down: about a
// title bar, so the one before shows its title above it.
constexpr int kCascadeStep = 24;

// The menus: File, Edit, View, Actions (the fourth) and Help, in the J5
// edition's words (the other editions' come through the word table). The
// bars' items and Pause Refresh are check items: their marks say whether
// the bar shows and whether the refresh is paused.
constexpr ui::MenuItem kFileMenu[] = {
    {ID_CONNECT, "&Connect...", {}},
    {ID_DISCONNECT, "&Disconnect", {}},
    {0, nullptr, {}},
    {ID_PREFERENCES, "&Preferences...", {}},
    {0, nullptr, {}},
    {ID_APP_EXIT, "E&xit", {}},
};
constexpr ui::MenuItem kEditMenu[] = {
    {ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A", {}},
};
constexpr ui::MenuItem kViewMenu[] = {
    {ID_VIEW_STATUS_BAR, "&Status Bar", {}, true},
    {ID_VIEW_STAGE_BAR, "&Job Stage Bar", {}, true},
};
constexpr ui::MenuItem kActionsMenu[] = {
    {ID_REFRESH, "&Refresh\tF5", {}},
    {ID_PAUSE_REFRESH, "&Pause Refresh", {}, true},
};
constexpr ui::MenuItem kHelpMenu[] = {
    {ID_HELP_FINDER, "&Help Topics\tF1", {}},
    {0, nullptr, {}},
    {ID_APP_ABOUT, "&About Console...", {}},
};
constexpr ui::MenuItem kMenuBar[] = {
    {0, "&File", kFileMenu},       {0, "&Edit", kEditMenu}, {0, "&View", kViewMenu},
    {0, "&Actions", kActionsMenu}, {0, "&Help", kHelpMenu},
};
constexpr ui::MenuResource kMenus[] = {
    {IDR_MAINFRAME_QMT, kMenuBar},
    {IDR_MAINFRAME, kMenuBar},
};
constexpr ui::Accelerator kAccelerators[] = {
    {ui::FVIRTKEY, kVkF5, ID_REFRESH},
    {ui::FVIRTKEY, kVkF1, ID_HELP_FINDER},
    {ui::FVIRTKEY | ui::FCONTROL, 'A', ID_EDIT_SELECT_ALL},
    {ui::FVIRTKEY | ui::FCONTROL, 'P', ID_PREFERENCES},
};
constexpr ui::AcceleratorResource kAcceleratorTables[] = {{IDR_MAINFRAME, kAccelerators}};
constexpr ui::ResourceTable kFrameTable{.menus = kMenus, .accelerators = kAcceleratorTables};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kFrameTable); }
};
Registration g_registration;

std::function<void(CMainFrame*)>& CreationHook() {
    static std::function<void(CMainFrame*)> hook;
    return hook;
}

std::function<void(void*, unsigned long)>& SendToSupportHook() {
    static std::function<void(void*, unsigned long)> hook;
    return hook;
}

std::array<wxClassInfo*, 4>& ViewClasses() {
    static std::array<wxClassInfo*, 4> classes{};
    return classes;
}

std::array<wxClassInfo*, 4>& DocClasses() {
    static std::array<wxClassInfo*, 4> classes{};
    return classes;
}

CMainFrame* g_mainFrame = nullptr;

int PaneIndex(std::span<const int> ids, int id) {
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<int>(i);
    return -1;
}

// The job list's stand-in until the job lists come: an empty report list.
class CPlaceholderListView : public wxView {
  public:
    bool OnCreate(wxDocument* document, long flags) override {
        if (!wxView::OnCreate(document, flags)) return false;
        CMainFrame* frame = NewConsoleFrame(this);
        auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxLC_REPORT | wxBORDER_NONE);
        list->SetName("job list");
        frame->SetViewWindow(list);
        Activate(true);
        return true;
    }
    void OnDraw(wxDC*) override {}
    void OnChangeFilename() override {
        if (auto* frame = dynamic_cast<CMainFrame*>(GetFrame())) frame->UpdateTitle();
    }
    bool OnClose(bool deleteWindow) override {
        if (!wxView::OnClose(deleteWindow)) return false;
        Activate(false);
        return true;
    }

  private:
    wxDECLARE_DYNAMIC_CLASS(CPlaceholderListView);
};

wxIMPLEMENT_DYNAMIC_CLASS(CPlaceholderListView, wxView);

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CAppDoc, wxDocument);

bool CAppDoc::OnNewDocument() {
    if (!wxDocument::OnNewDocument()) return false;
    SetTitle(GetProductName() + " Console");
    return true;
}

wxBEGIN_EVENT_TABLE(CMainFrame, wxDocParentFrame)
    EVT_TIMER(kRefreshTimerId, CMainFrame::OnRefreshTimer) EVT_SIZE(CMainFrame::OnSize)
        EVT_CLOSE(CMainFrame::OnClose) EVT_MENU(ID_VIEW_STAGE_BAR, CMainFrame::OnViewStageBar)
            EVT_UPDATE_UI(ID_VIEW_STAGE_BAR, CMainFrame::OnUpdateViewStageBar)
                EVT_MENU(ID_VIEW_STATUS_BAR, CMainFrame::OnViewStatusBar)
                    EVT_UPDATE_UI(ID_VIEW_STATUS_BAR, CMainFrame::OnUpdateViewStatusBar)
                        EVT_MENU(ID_REFRESH,
                                 CMainFrame::OnRefresh) EVT_MENU(ID_PAUSE_REFRESH,
                                                                 CMainFrame::OnPauseRefresh)
                            EVT_UPDATE_UI(ID_PAUSE_REFRESH, CMainFrame::OnUpdatePauseRefresh)
                                EVT_MENU(ID_PREFERENCES, CMainFrame::OnPreferences)
                                    EVT_UPDATE_UI(ID_PREFERENCES, CMainFrame::OnUpdatePreferences)
                                        EVT_MENU(ID_APP_ABOUT, CMainFrame::OnAbout)
                                            EVT_MENU(ID_APP_EXIT, CMainFrame::OnExit)
                                                wxEND_EVENT_TABLE()

                                                    CMainFrame::CMainFrame(wxDocManager* manager,
                                                                           wxDocument* document)
    : wxDocParentFrame(manager, nullptr, wxID_ANY, document ? document->GetTitle() : wxString(),
                       wxDefaultPosition, wxSize(900, 600)),
      refreshTimer_(this, kRefreshTimerId) {
    g_mainFrame = this;
    SetMenuBar(
        ui::LoadMenuBar(IsQMTConsole() || IsNVOConsole() ? IDR_MAINFRAME_QMT : IDR_MAINFRAME));
    wxAcceleratorTable accelerators = ui::LoadAccelerators(IDR_MAINFRAME);
    if (accelerators.IsOk()) SetAcceleratorTable(accelerators);
    CreateBars();
    UpdateTitle();
    RestorePlacement();
    wxTheApp->SetTopWindow(this);
    Bind(ui::EVT_CONSOLE_MESSAGE, &CMainFrame::OnConsoleMessage, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowHelpContents(this); }, ID_HELP_FINDER);
    StartRefreshTimer();
    if (CreationHook()) CreationHook()(this);
}

CMainFrame::~CMainFrame() {
    refreshTimer_.Stop();
    if (g_mainFrame == this) g_mainFrame = nullptr;
    // The console's main trace ends with its window.
    delete g_consoleGlobals.pMainTrace;
    g_consoleGlobals.pMainTrace = nullptr;
}

void CMainFrame::CreateBars() {
    CreateStatusBar(static_cast<int>(std::size(kStatusPaneIds)));
    // The first pane takes what the others leave; the job lists fit theirs.
    std::array<int, std::size(kStatusPaneIds)> widths{};
    widths.fill(-1);
    widths[0] = -2;
    GetStatusBar()->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    stageBar_ = new wxStatusBar(this, ID_JOB_STAGE_BAR, wxSTB_SHOW_TIPS | wxFULL_REPAINT_ON_RESIZE);
    stageBar_->SetFieldsCount(static_cast<int>(StagePaneIds().size()));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(stageBar_, 0, wxEXPAND);
    SetSizer(sizer);
    LayOutStageBar();
}

std::span<const int> CMainFrame::StagePaneIds() const {
    if (IsJ5Console()) return kJ5StagePaneIds;
    return kQMTStagePaneIds;
}

void CMainFrame::LayOutStageBar() {
    if (!stageBar_) return;
    std::span<const int> ids = StagePaneIds();
    int width = GetClientSize().GetWidth();
    std::vector<int> widths;
    for (int id : ids) {
        if (IsJ5Console()) {
            widths.push_back(width / static_cast<int>(ids.size()));
        } else {
            double share = id == kTransferStagePaneId ? kTransferPaneShare : kStagePaneShare;
            widths.push_back(static_cast<int>(width * share));
        }
    }
    // Each pane holds its bar, inside the bar's border round the pane.
    std::vector<CTextProgressCtrl*> bars;
    for (wxWindow* child : stageBar_->GetChildren()) {
        if (auto* control = dynamic_cast<CTextProgressCtrl*>(child)) bars.push_back(control);
    }
    int total = 0;
    for (int pane : widths) total += pane;
    if (bars.size() == widths.size())
        widths = FitWidthsToNeeds(widths, BarRowNeeds(bars, total, 2 * stageBar_->GetBorderX()));
    stageBar_->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
}

int CMainFrame::GetStagePaneWidth(int paneId) const {
    int index = PaneIndex(StagePaneIds(), paneId);
    if (index < 0 || !stageBar_) return -1;
    wxRect rect;
    if (!stageBar_->GetFieldRect(index, rect)) return -1;
    return stageBar_->GetStatusWidth(index);
}

void CMainFrame::SetViewWindow(wxWindow* window) {
    viewWindow_ = window;
    if (wxSizer* sizer = GetSizer()) sizer->Insert(0, window, 1, wxEXPAND);
    Layout();
    window->SetFocus();
}

bool CMainFrame::SetPaneText(int paneId, const CString& text) {
    int index = PaneIndex(kStatusPaneIds, paneId);
    if (index >= 0) {
        GetStatusBar()->SetStatusText(text, index);
        return true;
    }
    index = PaneIndex(StagePaneIds(), paneId);
    if (index < 0) return false;
    stageBar_->SetStatusText(text, index);
    return true;
}

CString CMainFrame::GetPaneText(int paneId) const {
    int index = PaneIndex(kStatusPaneIds, paneId);
    if (index >= 0) return GetStatusBar()->GetStatusText(index);
    index = PaneIndex(StagePaneIds(), paneId);
    return index < 0 ? CString() : stageBar_->GetStatusText(index);
}

void CMainFrame::StartRefreshTimer() {
    refreshTimer_.Stop();
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (preferences && !preferences->m_AutoRefresh) return;
    int seconds = preferences ? preferences->m_RefreshRate : kDefaultRefreshSeconds;
    if (seconds <= 0) seconds = kDefaultRefreshSeconds;
    refreshTimer_.Start(seconds * 1000);
}

void CMainFrame::UpdateTitle() {
    CString title = GetProductName() + " Console";
    CCommunication* communication = GetCommunication();
    if (communication && communication->IsConnected()) title += " - " + communication->m_server;
    SetTitle(title);
}

void CMainFrame::SetCreationHook(std::function<void(CMainFrame*)> hook) {
    CreationHook() = std::move(hook);
}

void CMainFrame::SetSendToSupportHook(std::function<void(void*, unsigned long)> hook) {
    SendToSupportHook() = std::move(hook);
}

void CMainFrame::SendJobToSupport(void* job, unsigned long thread) {
    if (SendToSupportHook()) SendToSupportHook()(job, thread);
}

void CMainFrame::OnConsoleMessage(wxEvent& base) {
    auto& event = static_cast<ui::MessageEvent&>(base);
    if (event.GetMessageNumber() != kSendToSupportMessage) {
        event.Skip();
        return;
    }
    // The sender owns the record and deletes it when this returns.
    SendJobToSupport(reinterpret_cast<void*>(event.GetWParam()),
                     static_cast<unsigned long>(event.GetLParam()));
    event.SetResult(1);
}

void CMainFrame::OnRefreshTimer(wxTimerEvent&) {
    if (wxDocument* document = m_docManager ? m_docManager->GetCurrentDocument() : nullptr)
        document->UpdateAllViews();
}

void CMainFrame::OnSize(wxSizeEvent& event) {
    event.Skip();
    LayOutStageBar();
}

void CMainFrame::RestorePlacement() {
    slot_ = std::make_unique<CWindowSlot>("jobs");
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (!preferences) return;
    const RECT& kept = preferences->m_WindowPlacement.rcNormalPosition;
    if (kept.right <= kept.left || kept.bottom <= kept.top) return;
    RECT rect = kept;
    if (slot_->Index() > 0) {
        int display = wxDisplay::GetFromPoint(wxPoint(kept.left, kept.top));
        wxRect area =
            wxDisplay(display != wxNOT_FOUND ? static_cast<unsigned>(display) : 0u).GetClientArea();
        rect = CascadeInWorkArea(
            kept, slot_->Index(), kCascadeStep,
            {area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1});
        keptPlacement_ = kept;
        cascadedTo_ = wxRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    SetPlacementRect(this,
                     wxRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    if (preferences->m_WindowPlacement.showCmd == kShowMaximized) Maximize();
}

void CMainFrame::KeepPlacement() {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (!preferences) return;
    WINDOWPLACEMENT& placement = preferences->m_WindowPlacement;
    placement.length = sizeof(WINDOWPLACEMENT);
    placement.showCmd = IsMaximized() ? kShowMaximized : kShowNormal;
    if (!IsMaximized() && !IsIconized()) {
        wxRect rect = GetPlacementRect(this);
        placement.rcNormalPosition = {rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1,
                                      rect.GetBottom() + 1};
        // A console cascaded from the others leaves their placement alone.
        if (!cascadedTo_.IsEmpty() && rect == cascadedTo_)
            placement.rcNormalPosition = keptPlacement_;
    }
    preferences->SavePreferences();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    KeepPlacement();
    refreshTimer_.Stop();
    event.Skip();
}

void CMainFrame::OnViewStageBar(wxCommandEvent&) {
    stageBar_->Show(!stageBar_->IsShown());
    Layout();
}

void CMainFrame::OnUpdateViewStageBar(wxUpdateUIEvent& event) {
    event.Check(stageBar_ && stageBar_->IsShown());
}

void CMainFrame::OnViewStatusBar(wxCommandEvent&) {
    GetStatusBar()->Show(!GetStatusBar()->IsShown());
    SendSizeEvent();
}

void CMainFrame::OnUpdateViewStatusBar(wxUpdateUIEvent& event) {
    event.Check(GetStatusBar() && GetStatusBar()->IsShown());
}

void CMainFrame::OnRefresh(wxCommandEvent&) {
    wxTimerEvent tick(refreshTimer_);
    OnRefreshTimer(tick);
}

void CMainFrame::OnPauseRefresh(wxCommandEvent&) {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (!preferences) return;
    preferences->m_AutoRefresh = preferences->m_AutoRefresh ? 0 : 1;
    StartRefreshTimer();
}

void CMainFrame::OnUpdatePauseRefresh(wxUpdateUIEvent& event) {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    event.Enable(preferences != nullptr);
    event.Check(preferences && !preferences->m_AutoRefresh);
}

void CMainFrame::OnPreferences(wxCommandEvent&) {
    CPreferencePropSheet sheet("Preferences", this, 0);
    if (sheet.DoModal() == IDOK) StartRefreshTimer();
}

void CMainFrame::OnUpdatePreferences(wxUpdateUIEvent& event) {
    event.Enable(GetPreferencesDoc() != nullptr);
}

void CMainFrame::OnAbout(wxCommandEvent&) {
    CAboutDlg dialog(this);
    dialog.DoModal();
}

void CMainFrame::OnExit(wxCommandEvent&) {
    Close();
}

void SetConsoleViewClass(int kind, wxClassInfo* viewClass) {
    if (kind == 0 || kind == 3) ViewClasses()[kind] = viewClass;
}

wxClassInfo* GetConsoleViewClass(int kind) {
    wxClassInfo* chosen = kind == 0 || kind == 3 ? ViewClasses()[kind] : nullptr;
    return chosen ? chosen : wxCLASSINFO(CPlaceholderListView);
}

void SetConsoleDocClass(int kind, wxClassInfo* docClass) {
    if (kind == 0 || kind == 3) DocClasses()[kind] = docClass;
}

wxDocTemplate* NewConsoleTemplate(int kind) {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager) return nullptr;
    wxClassInfo* docClass = kind == 0 || kind == 3 ? DocClasses()[kind] : nullptr;
    return new (std::nothrow)
        wxDocTemplate(manager, "Console", "*.*", "", "", "CAppDoc", "Console view",
                      docClass ? docClass : wxCLASSINFO(CAppDoc), GetConsoleViewClass(kind),
                      wxTEMPLATE_INVISIBLE);
}

CMainFrame* NewConsoleFrame(wxView* view) {
    wxDocument* document = view->GetDocument();
    auto* frame = new CMainFrame(document ? document->GetDocumentManager() : nullptr, document);
    view->SetFrame(frame);
    return frame;
}

CMainFrame* GetMainFrame() {
    return g_mainFrame;
}
