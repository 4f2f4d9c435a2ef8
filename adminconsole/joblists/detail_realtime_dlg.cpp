/*
 * Runs the real-time window of one job, the father, with a grid of its sons below it. OpenWindow
 * builds the frame, and OnInitDialog makes the first father query, starts one query thread for the
 * father and one for the sons, and sets the refresh timer. OnRefresh posts a request to a thread
 * whose last answer has been dealt with; answers return through OnConsoleMessage to
 * OnDisplayFather and OnDisplayList, which raise m_father_ready and m_sons_ready again. Commands
 * from menus and keys meet in OnCommand and act on the selected rows' records. CleanUp sets
 * m_cleanup_done, which the handlers test before they touch the data.
 */
#include "joblists/detail_realtime_dlg.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include "baselib.h"
#include "controls/resource_loader.h"
#include "core/distributions/detail_distribution_texts.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/text_helpers.h"
#include "distributions/details_prefs.h"
#include "distributions/details_tooltips.h"
#include "joblists/detail_panels.h"
#include "joblists/detail_window_steps.h"
#include "joblists/hold_dialog.h"
#include "joblists/job_reports.h"
#include "joblists/job_window_threads.h"
#include "joblists/realtime_commands.h"
#include "joblists/tooltip.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/help.h"
#include "shell/main_frame.h"
#include "shell/menu_text_helpers.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"
#include "ui/menus.h"
#include "ui/resources.h"
#include "ui/thread_messages.h"

namespace {

#include "console_images.inc"

namespace field = sons_field;
using ui::ControlKind;

constexpr int kAllStates = 2015;
constexpr int kJobCommandKeys = 304;
constexpr int kJobStateImages = 185;
constexpr int kDetailedLevel = 2;
constexpr int kHelpTopic = 60;
// Height of the strip at the grid's top that counts as its header for pop-ups: a click at y 39
// opens the View menu, one at y 40 the Actions menu.
constexpr int kHeaderBand = 40;
constexpr int kPropertiesKind = 129;
constexpr int kDistributionPropertiesKind = 142;
constexpr unsigned kReadOnly = ui::kControlReadOnly;

constexpr ui::ControlSpec kControls[] = {
    {IDC_RT_GENERAL, ControlKind::GroupBox, "General", true, 0, {7, 4, 282, 98}},
    DetailLabel(1558, "Job ID:", 1, 14, 16, 76),
    DetailField(IDC_RT_ID, 2, 92, 16, 150),
    DetailLabel(1567, "Name:", 3, 14, 28, 76),
    DetailField(IDC_RT_NAME, 4, 92, 28, 150),
    DetailLabel(1568, "State:", 5, 14, 40, 76),
    DetailField(IDC_RT_STATE, 6, 92, 40, 150),
    DetailLabel(1377, "Stage:", 7, 14, 52, 76),
    DetailField(IDC_RT_STAGE, 8, 92, 52, 190),
    DetailLabel(1569, "Type:", 9, 14, 64, 76),
    DetailField(IDC_RT_TYPE, 10, 92, 64, 190),
    DetailLabel(1570, "Priority Level:", 11, 14, 76, 76),
    DetailField(IDC_RT_PRIORITY, 12, 92, 76, 150),
    DetailLabel(1571, "Transport Engine:", 13, 14, 88, 76),
    DetailField(IDC_RT_ENGINE, 14, 92, 88, 190),
    {IDC_RT_ICON_FRAME, ControlKind::Static, "", true, 15, {250, 12, 32, 24}},
    {IDC_RT_DIRECTORIES, ControlKind::GroupBox, "Directories", true, 16, {7, 106, 282, 40}},
    DetailLabel(1378, "Source Directory:", 17, 14, 117, 76),
    DetailEdit(IDC_RT_SOURCE, 18, 92, 116, 190),
    DetailLabel(1572, "Target Directory:", 19, 14, 130, 76),
    DetailEdit(IDC_RT_TARGET, 20, 92, 129, 190),
    {IDC_RT_SCHEDULING, ControlKind::GroupBox, "Scheduling", true, 21, {292, 4, 280, 76}},
    DetailLabel(1573, "Submission Time:", 22, 298, 16, 84),
    DetailField(IDC_RT_SUBMIT, 23, 384, 16, 182),
    DetailLabel(1574, "End Time:", 24, 298, 28, 84),
    DetailField(IDC_RT_END, 25, 384, 28, 182),
    DetailLabel(1575, "Full Synchronization:", 26, 298, 40, 84),
    DetailEdit(IDC_RT_FULL_SYNC, 27, 384, 39, 182),
    DetailLabel(1576, "Next Synchronization:", 28, 298, 53, 84),
    DetailField(IDC_RT_NEXT_SYNC, 29, 384, 53, 182),
    DetailLabel(1577, "Count Down:", 30, 298, 65, 52),
    DetailLabel(1578, "(d:hh:mm:ss)", 31, 352, 65, 54),
    DetailField(IDC_RT_COUNT_DOWN, 32, 408, 65, 158),
    {IDC_RT_COMMANDS, ControlKind::GroupBox, "Commands", true, 33, {292, 84, 280, 62}},
    DetailLabel(1579, "Pre Command:", 34, 298, 95, 84),
    DetailEdit(IDC_RT_PRE, 35, 384, 94, 182),
    DetailLabel(1580, "Pre Command Param:", 36, 298, 107, 84),
    DetailEdit(IDC_RT_PRE_PARAM, 37, 384, 106, 182),
    DetailLabel(1581, "Post Command:", 38, 298, 119, 84),
    DetailEdit(IDC_RT_POST, 39, 384, 118, 182),
    DetailLabel(-1, "Post Command Param:", 40, 298, 131, 84),
    DetailEdit(IDC_RT_POST_PARAM, 41, 384, 130, 182),
    {IDC_RT_MESSAGE_GROUP, ControlKind::GroupBox, "System Message", true, 42, {7, 150, 565, 36}},
    {IDC_RT_MESSAGE,
     ControlKind::Edit,
     "",
     true,
     43,
     {13, 160, 553, 22},
     kReadOnly | ui::kControlMultiline},
    {IDC_RT_GRID, ControlKind::Static, "", true, 44, {7, 190, 565, 116}},
    DetailField(1616, 45, 7, 310, 55),
    DetailField(1617, 46, 63, 310, 55),
    DetailField(1624, 47, 119, 310, 55),
    DetailField(1625, 48, 175, 310, 55),
    DetailField(1618, 49, 231, 310, 55),
    DetailField(1619, 50, 287, 310, 55),
    DetailField(1626, 51, 343, 310, 55),
    DetailField(1627, 52, 399, 310, 55),
    DetailField(1620, 53, 455, 310, 55),
    DetailField(1621, 54, 511, 310, 61),
    {IDC_RT_BUSY_LABEL, ControlKind::Static, "Retrieving job...", true, 55, {7, 326, 70, 9}},
    DetailField(IDC_RT_BUSY_BAR, 56, 80, 326, 200),
    {ID_RT_CLOSE, ControlKind::PushButton, "Close", true, 57, {522, 324, 50, 14}},
};

constexpr ui::DialogTemplate kTemplate{IDD_REALTIME_DETAILS, "RealTime", 579, 344, kControls};

// MakeBold passes over an id that has no control in the window.
constexpr int kBoldIds[] = {1558, 1567, 1568, 1377, 1569, 1378, 1570, 1571, 1572, 1573, 1574, 1575,
                            1576, 1577, 1578, 1579, 1580, 1581, 1112, 1598, 1600, 1603, 1113};

constexpr ui::MenuItem kFileMenu[] = {
    {ID_JOB_SELECT_ALL, "&Select All", {}},
    {0, nullptr, {}},
    {ID_RT_CLOSE, "&Close", {}},
};
constexpr ui::MenuItem kViewMenu[] = {
    {ID_RT_CUSTOMIZE, "Customi&ze", {}},
    {ID_RT_REFRESH, "R&efresh", {}},
};
constexpr ui::MenuItem kHoldMenu[] = {
    {ID_JOB_HOLD_INDEFINITELY, "&Hold Indefinitely", {}},
    {ID_JOB_HOLD_UNTIL, "Hold &Until...", {}},
};
constexpr ui::MenuItem kActionsMenu[] = {
    {ID_JOB_ABORT, "&Abort...", {}},
    {ID_JOB_DELETE, "&Delete", {}},
    {0, "&Hold", kHoldMenu},
    {ID_JOB_CONTINUE, "&Continue", {}},
    {0, nullptr, {}},
    {ID_JOB_DETAILS, "&Detail", {}},
    {ID_JOB_PROPERTIES, "&Properties", {}},
};
// The positions matter: BuildContextMenu loads View as 1 and Actions as 2, and RebuildActionMenu
// takes menu 2 of the bar. A menu put in front of them means changing those numbers too.
constexpr ui::MenuItem kMenuBar[] = {
    {0, "&File", kFileMenu},
    {0, "&View", kViewMenu},
    {0, "&Actions", kActionsMenu},
};
constexpr ui::MenuResource kMenus[] = {{IDR_REALTIME_MENU, kMenuBar}};
constexpr ui::ImageData kWindowIcon[] = {{16, 16, kImage_continuous_job_16},
                                         {32, 32, kImage_continuous_job_32}};
constexpr ui::IconResource kIcons[] = {{IDI_REALTIME_DETAILS, kWindowIcon}};
constexpr ui::ResourceTable kTable{.icons = kIcons, .menus = kMenus};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kTable); }
};
// Registers the menu and icon while static objects are initialised, before a window asks for
// IDR_REALTIME_MENU.
Registration g_registration;

// Commands that depend on the selection. The constructor binds an update handler for these ids,
// and OnCommand checks them once more before it runs one. A new command that needs a selection
// belongs here as well.
constexpr int kGuardedCommands[] = {ID_JOB_ABORT,      ID_JOB_CONTINUE,          ID_JOB_DETAILS,
                                    ID_JOB_HOLD_UNTIL, ID_JOB_HOLD_INDEFINITELY, ID_JOB_PROPERTIES,
                                    ID_JOB_DELETE};

struct ColumnSpec {
    const char* name;
    int width;
};
// The name is the data set field and also the source of the caption, which CreateGrid passes
// through ReplaceTextJ5ToQMT. It has to match a field that AddSonsFields creates. The widths are
// minimums: CreateGrid may widen a column to fit its usual texts.
constexpr ColumnSpec kColumns[] = {
    {field::kUniqueId, 70},       {field::kName, 110},          {field::kState, 80},
    {field::kDescription, 110},   {field::kType, 80},           {field::kEdge, 100},
    {field::kStage, 110},         {field::kEngine, 110},        {field::kSubmitTime, 110},
    {field::kEndTime, 110},       {field::kMulticastFiles, 90}, {field::kUnicastFiles, 90},
    {field::kCopiedFiles, 150},   {field::kDeletedFiles, 90},   {field::kCompletionMessage, 160},
    {field::kScheduledTime, 110}, {field::kPriority, 60},
};

// Ties kDetailDialogRealTime to this class during static initialisation, so the details thread can
// make the window by its kind alone.
const bool g_factory = [] {
    SetDetailsDialogFactory(kDetailDialogRealTime, MakeDetailsDialog<CRealTimeDetailsDlg>);
    return true;
}();

void Trace(const char* text) {
    new_dbg_str(kConsoleTraceMask, "%s", text);
}

// One sons answer as the client library hands it out.
class ContextAnswer : public SonsAnswer {
  public:
    // Borrows the context and does not free it; the object lives on the stack of OnDisplayList,
    // for one merge.
    explicit ContextAnswer(query_context* context) : m_context(context) {}
    bool NextJob(SonsJob& job) override {
        AnswerJob next;
        if (!NextAnswerJob(m_context, &next)) return false;
        job.jobId = next.id;
        job.jobBuffer = next.jobBuffer;
        job.schedulerBuffer = next.schedulerBuffer;
        job.changed = next.changed;
        return true;
    }

  private:
    query_context* m_context;
};

// A job's reports pop-up goes before another job's is added.
void RemoveReportMenu(wxMenu* menu) {
    if (menu == nullptr) return;
    // Runs from the last item to the first, because destroying an item shifts those after it. With
    // three items, at takes 2, 1 and 0.
    for (size_t at = menu->GetMenuItemCount(); at-- > 0;) {
        wxMenuItem* item = menu->FindItemByPosition(at);
        // The label is compared with its ampersand, and in lower case so that capitals make no
        // difference.
        if (item->GetItemLabel().Lower() == "&reports") menu->Destroy(item);
    }
}

}  // namespace

// Makes the record, the thread list and the event bindings, but no window yet: BuildWindow calls
// Create later. The father's record asks for the detailed level, the same one CreateGrid gives to
// the sons' records.
CRealTimeDetailsDlg::CRealTimeDetailsDlg()
    : ui::TemplateHost(&kTemplate),
      m_busy_timer(this, IDT_RT_BUSY),
      m_release_timer(this, IDT_RT_RELEASE),
      m_refresh_timer(this, IDT_RT_REFRESH) {
    (void)g_factory;
    m_father_doc = std::make_unique<CQueryDoc>(GetCommunication());
    m_father_doc->m_queryLevel = kDetailedLevel;
    m_threads = std::make_unique<ThreadList>();
    Bind(wxEVT_TIMER, &CRealTimeDetailsDlg::OnTimer, this);
    Bind(ui::EVT_CONSOLE_MESSAGE, &CRealTimeDetailsDlg::OnConsoleMessage, this);
    Bind(wxEVT_MENU, &CRealTimeDetailsDlg::OnMenu, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, ID_RT_CLOSE);
    for (int id : kGuardedCommands) {
        Bind(wxEVT_UPDATE_UI, &CRealTimeDetailsDlg::OnUpdateCommand, this, id);
    }
    Bind(wxEVT_CONTEXT_MENU, &CRealTimeDetailsDlg::OnContextMenu, this);
    Bind(wxEVT_SIZE, &CRealTimeDetailsDlg::OnSizeEvent, this);
    Bind(wxEVT_CLOSE_WINDOW, &CRealTimeDetailsDlg::OnClose, this);
    // The hook sees a key before the focused control does. The branches that return consume it;
    // the others reach Skip, so the grid and the text fields still get their keys. Escape closes
    // the window only without a modifier.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) return OnCancel();
        if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers())
            return ShowHelpTopic(kHelpTopic, this);
        if ((event.GetKeyCode() == WXK_MENU && !event.HasAnyModifiers()) ||
            (event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT))
            return ShowActionsAtFocusedRow();
        event.Skip();
    });
}

// CleanUp runs here only if neither OnCancel nor Destroy has run it; the flag keeps the teardown
// to one pass.
CRealTimeDetailsDlg::~CRealTimeDetailsDlg() {
    StopWorkers();
    if (!m_cleanup_done) CleanUp();
}

bool CRealTimeDetailsDlg::Destroy() {
    // wxWidgets deletes a top-level window some time after Destroy returns, and events may still
    // come in between. Cleaning up first stops the timers and sets the flag that turns such events
    // away.
    if (!m_cleanup_done) CleanUp();
    return wxFrame::Destroy();
}

wxWindow* CRealTimeDetailsDlg::HostWindow() {
    return m_panel;
}

// The window is shown only when OnInitDialog succeeds; on FALSE it stays hidden.
BOOL CRealTimeDetailsDlg::OpenWindow() {
    BuildWindow();
    if (!OnInitDialog()) return FALSE;
    Show();
    return TRUE;
}

void CRealTimeDetailsDlg::BuildWindow() {
    Create(nullptr, wxID_ANY, kTemplate.caption, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_FRAME_STYLE);
    if (wxMenuBar* bar = ui::LoadMenuBar(IDR_REALTIME_MENU)) SetMenuBar(bar);
    wxAcceleratorTable keys = ui::LoadAccelerators(kJobCommandKeys);
    if (keys.IsOk()) SetAcceleratorTable(keys);
    // The panel has to exist before BuildControls, as HostWindow returns it and would give null
    // until now.
    m_panel = new wxPanel(this, wxID_ANY);
    BuildControls();
    // The template's size is in dialog units, which the panel converts with its own font; the
    // result is the client size, without frame and menu bar.
    SetClientSize(m_panel->ConvertDialogToPixels(wxSize(kTemplate.cx, kTemplate.cy)));
}

// Stops the timers only. The two query threads are ended in CleanUp.
void CRealTimeDetailsDlg::StopWorkers() {
    for (wxTimer* timer : {&m_busy_timer, &m_release_timer, &m_refresh_timer}) timer->Stop();
}

// Valid for 0 to 9. It also gives null while the control is missing or still the template's plain
// label, so callers test the result.
CTextProgressCtrl* CRealTimeDetailsDlg::GetStageBar(int index) const {
    if (index < 0 || index >= 10) return nullptr;
    return dynamic_cast<CTextProgressCtrl*>(GetDlgItem(kRealTimeStageBarIds[index]));
}

// Puts text bars in place of the ten labels at the bottom of the template. A bar that could not be
// made is still pushed, as null, so the list keeps ten entries in the order of
// kRealTimeStageBarIds.
void CRealTimeDetailsDlg::InitStageBar() {
    std::vector<CTextProgressCtrl*> bars;
    for (int i = 0; i < 10; ++i) {
        CTextProgressCtrl* bar = ReplaceWithTextBar(GetDlgItem(kRealTimeStageBarIds[i]), false);
        if (bar != nullptr) {
            bar->SetText(StageBarCaptions()[i]);
            bar->SetUsualTexts(StageBarUsualTexts(i));
        }
        bars.push_back(bar);
    }
    // The template's even widths cut the longer captions in the toolkit's
    // font: the bars with room give it to the others.
    FitBarRow(bars);
}

void CRealTimeDetailsDlg::CreateStateIcon() {
    m_state_icon =
        PlaceStateIcon(GetDlgItem(IDC_RT_ICON_FRAME), IDC_RT_STATE_ICON, kJobStateImages);
    if (m_state_icon != nullptr) m_state_icon->Hide();  // until the job's state is known
}

// The template's label only marks where the grid goes: its rectangle is read, then it is destroyed
// and the grid takes its id. Without the label m_grid stays null and OnInitDialog returns FALSE.
// The fields are added to the data set before the columns that refer to them.
void CRealTimeDetailsDlg::CreateGrid() {
    wxWindow* place = GetDlgItem(IDC_RT_GRID);
    if (place == nullptr) return;
    const wxRect rect = place->GetRect();
    place->Destroy();
    m_grid = new CdxDBGrid(m_panel, IDC_RT_GRID, rect.GetPosition(), rect.GetSize());
    AddSonsFields(m_grid->GetDataSet());
    std::vector<DxGridColumn> columns;
    for (const ColumnSpec& spec : kColumns) {
        DxGridColumn column;
        column.field = spec.name;
        column.caption = ReplaceTextJ5ToQMT(spec.name);  // the sons' hosts in the edition's word
        column.width = spec.width;
        if (column.field == field::kSubmitTime || column.field == field::kEndTime)
            column.displayFormat = kSonsDateFormat;
        if (column.field == field::kUniqueId) {
            column.countFooter = true;
            column.footerFormat = "Total: # Jobs";
        }
        columns.push_back(column);
    }
    // The columns of the system's texts (states, kinds, stages, engines)
    // start wide enough for the longest in the grid's font.
    {
        wxGrid* cells = m_grid->GetGridWindow();
        wxClientDC dc(cells->GetGridWindow());
        // The measuring context needs the cells' font, or the widths would be those of another
        // font.
        dc.SetFont(cells->GetDefaultCellFont());
        constexpr int kCellMargins = 8;
        for (DxGridColumn& column : columns) {
            for (const CString& text : SonsUsualTexts(column.field, IsJ5Console()))
                column.width = std::max(column.width, dc.GetTextExtent(text).x + kCellMargins);
        }
    }
    m_grid->SetColumns(std::move(columns));
    // The sons' list gets a maker for its records, so a record it creates carries the detailed
    // level and the current communication object.
    m_sons = std::make_unique<CRealTimeSons>(m_grid->GetDataSet(), [] {
        auto record = std::make_unique<CQueryDoc>(GetCommunication());
        record->m_queryLevel = kDetailedLevel;
        return record;
    });
    m_grid->Bind(EVT_DXGRID, &CRealTimeDetailsDlg::OnGridEvent, this);
    wxGrid* grid = m_grid->GetGridWindow();
    // wxGrid reports right clicks on cells and on labels as separate events; the flag tells
    // OnGridRightClick which one came.
    grid->Bind(wxEVT_GRID_CELL_RIGHT_CLICK,
               [this](wxGridEvent& event) { OnGridRightClick(event, false); });
    grid->Bind(wxEVT_GRID_LABEL_RIGHT_CLICK,
               [this](wxGridEvent& event) { OnGridRightClick(event, true); });
}

// The steps depend on each other. The grid comes before the tooltips, which attach to its cells;
// the father query comes before the title, which uses the name and description it brings. A
// failure of grid or tooltips returns FALSE before a query or thread is started.
BOOL CRealTimeDetailsDlg::OnInitDialog() {
    SetShownText(GetDlgItem(IDC_RT_MESSAGE), CString());
    CreateGrid();
    if (m_grid == nullptr || !CreateTooltips()) return FALSE;
    for (int id : kBoldIds) MakeBold(*this, {id});
    CreateStateIcon();
    InitStageBar();
    SetShownText(GetDlgItem(IDC_RT_ID), m_job_id);
    m_busy_bar = ReplaceWithBusyBar(GetDlgItem(IDC_RT_BUSY_BAR));

    // The first father answer is handled by the same OnDisplayFather as later ones, so it also
    // raises m_father_ready. A server time of zero or less is ignored and the earlier
    // m_center_time stays.
    RunFirstFatherQuery({StatesItem(kAllStates), AppTypeItem(m_app_type), JobIdItem(m_job_id)},
                        "CRealTimeDetailsDlg",
                        [this](query_context* context, const CenterZone& zone) {
                            if (zone.serverTime > 0) m_center_time = zone.serverTime;
                            OnDisplayFather(context);
                        });
    StartQueryThreads();

    SetTitle(RealTimeTitle(m_father_doc->m_name, m_job_id, m_father_doc->m_description));
    SetIcon(CResourceLoader().LoadIcon(IDI_REALTIME_DETAILS, 32, 32, 0));
    // Records the layout OnSizeEvent measures against. With a client width of 900 and a grid whose
    // right edge is at 889, the right margin is 11.
    const wxSize client = m_panel->GetClientSize();
    const wxRect rect = m_grid->GetRect();
    m_grid_right_margin = client.GetWidth() - rect.GetRight();
    m_grid_bottom_margin = client.GetHeight() - rect.GetBottom();
    m_grid_width = rect.GetWidth();
    m_grid_height = rect.GetHeight();
    m_last_client_size = client;
    // Set last: size events before this point would work with margins that are not measured yet.
    m_layout_ready = TRUE;
    // The grid takes no input until the release timer enables it again in OnTimer.
    m_grid->Disable();
    m_busy_timer.Start(300);
    OnRefresh();
    const int rate = distribution_details::RefreshRate();
    // The rate is in seconds: 5 gives 5000 ms, while zero or a negative value falls back to 3000
    // ms.
    m_refresh_timer.Start(rate > 0 ? rate * 1000 : 3000);
    return TRUE;
}

// The fields are filled before Start, since the thread may read them as soon as it runs. Null
// means it did not start; the refresh methods check for that.
std::shared_ptr<CDistributionQueryThread> CRealTimeDetailsDlg::StartQueryThread(BOOL father) {
    auto thread =
        std::make_shared<CDistributionQueryThread>(MakeConsoleDistributionQuerySource(this));
    thread->m_job_id = m_job_id;
    thread->m_app_type = m_app_type;
    thread->m_father = father;
    thread->m_real_time = TRUE;
    thread->m_reply_window = ui::WindowRef(this);
    if (!thread->Start()) return nullptr;
    return thread;
}

void CRealTimeDetailsDlg::StartQueryThreads() {
    m_sons_thread = StartQueryThread(FALSE);
    m_father_thread = StartQueryThread(TRUE);
}

// Asks a thread again only after its previous answer was handled, so a slow center does not pile
// up requests. At a rate of 3 seconds and an answer that takes 7, the ticks at 3 and 6 skip that
// half and the tick at 9 sends the next request. The two halves are independent of each other.
void CRealTimeDetailsDlg::OnRefresh() {
    if (m_cleanup_done) return;
    if (m_father_ready) RefreshFatherQuery();
    if (m_sons_ready) RefreshSonsQuery();
    UpdateStageBar();
}

void CRealTimeDetailsDlg::RefreshFatherQuery() {
    // Lowered before the post, so only the answer to this request can raise it. When there is no
    // thread or the post fails, it stays FALSE and later refreshes leave the father out.
    m_father_ready = FALSE;
    if (!m_father_thread || !ui::PostThreadMessage(m_father_thread->GetThreadId(),
                                                   {ID_THREAD_INIT_QUERY_REQUEST, kAllStates, 0})) {
        Trace("CRealTimeDetailsDlg::RefreshFatherQuery no father thread\n");
    }
}

// The sons' half of the same handshake: MergeSons raises the flag once an answer is merged, and a
// failed post leaves it down.
void CRealTimeDetailsDlg::RefreshSonsQuery() {
    m_sons_ready = FALSE;
    if (!m_sons_thread || !ui::PostThreadMessage(m_sons_thread->GetThreadId(),
                                                 {ID_THREAD_INIT_QUERY_REQUEST, kAllStates, 0})) {
        Trace("CRealTimeDetailsDlg::RefreshSonsQuery no sons thread\n");
    }
}

// Takes the first job of the answer only. An unchanged job keeps the fields as they are but still
// moves the count down on, and an answer without a job just allows the next request.
void CRealTimeDetailsDlg::OnDisplayFather(query_context* context) {
    if (m_cleanup_done || !m_father_doc) return;
    AnswerJob job;
    if (NextAnswerJob(context, &job)) {
        if (job.changed) {
            // An answer that cannot be read stops the father's refresh.
            if (job.jobBuffer == nullptr || job.schedulerBuffer == nullptr) return;
            if (!m_father_doc->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer)) return;
            FillFatherFields();
        }
        UpdateCountDown();
    }
    m_father_ready = TRUE;
}

namespace {

// The fields whose tooltip tells their whole text.
constexpr int kTooltipFields[] = {IDC_RT_SOURCE,    IDC_RT_ENGINE, IDC_RT_PRE,
                                  IDC_RT_PRE_PARAM, IDC_RT_POST,   IDC_RT_POST_PARAM,
                                  IDC_RT_FULL_SYNC};

}  // namespace

// The grid has one tool whose text follows the row under the pointer, and the fields have one tool
// per control. FALSE, when the second tooltip cannot be created, makes OnInitDialog fail.
bool CRealTimeDetailsDlg::CreateTooltips() {
    // The first call gives the wxGrid, the second the inner window that draws the cells; mouse
    // motion over the rows arrives there.
    wxWindow* cells = m_grid->GetGridWindow()->GetGridWindow();
    InitJobsToolTip(cells, &m_jobs_tooltip, distribution_details::TooltipDelaySeconds() * 1000);
    m_jobs_tooltip.SetNotify(this);
    cells->Bind(wxEVT_MOTION, &CRealTimeDetailsDlg::OnGridMotion, this);
    if (!m_fields_tooltip.Create(this)) return false;
    SetJobTooltipLooks(m_fields_tooltip);
    m_fields_tooltip.SetNotify(this);
    for (int id : kTooltipFields) {
        wxWindow* field = GetDlgItem(id);
        if (field == nullptr) continue;
        // The text is a placeholder: SetFieldTool replaces it before the tooltip is relayed the
        // mouse position.
        m_fields_tooltip.AddTool(field, "This text will be changing dynamically");
        field->Bind(wxEVT_MOTION, &CRealTimeDetailsDlg::OnFieldMotion, this);
    }
    return true;
}

// Rewrites tool 0 for the row at a point of the cells' window. FALSE means no row or no record
// there, and the caller then takes the tooltip down.
bool CRealTimeDetailsDlg::SetSonTool(const wxPoint& where) {
    PPTOOLTIP_INFO tool;
    if (!m_sons || !m_jobs_tooltip.GetTool(0, tool)) return false;
    wxGrid* grid = m_grid->GetGridWindow();
    // YToRow wants a position in the whole table: scrolled down by 200 pixels, y 30 becomes 230.
    // Below the last row it gives a negative number, which the next line turns into no record.
    const int row = grid->YToRow(grid->CalcUnscrolledPosition(where).y);
    const CQueryDoc* son = row >= 0 ? m_sons->RecordAt(row) : nullptr;
    if (son == nullptr) return false;
    tool.sTooltip = EdgeRowTooltip(*son);
    m_jobs_tooltip.SetTool(0, tool);
    return true;
}

// Finds the tool by its control's id and reads the text from the control now, as a refresh may
// have changed it. The loop ends when GetTool refuses an index.
void CRealTimeDetailsDlg::SetFieldTool(int fieldId) {
    PPTOOLTIP_INFO tool;
    for (int index = 0; m_fields_tooltip.GetTool(index, tool); ++index) {
        if (tool.window == nullptr || tool.window->GetId() != fieldId) continue;
        tool.sTooltip = FieldTooltip(fieldId, GetShownText(tool.window));
        m_fields_tooltip.SetTool(index, tool);
        return;
    }
}

void CRealTimeDetailsDlg::OnGridMotion(wxMouseEvent& event) {
    // Skipped first, so the grid keeps its own mouse handling whichever way this method returns.
    event.Skip();
    if (m_cleanup_done || !distribution_details::TooltipsEnabled()) return;
    auto* cells = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (SetSonTool(event.GetPosition())) {
        m_jobs_tooltip.RelayEvent(cells, event.GetPosition());
    } else {
        m_jobs_tooltip.Pop();
    }
}

void CRealTimeDetailsDlg::OnFieldMotion(wxMouseEvent& event) {
    event.Skip();
    if (m_cleanup_done || !distribution_details::TooltipsEnabled()) return;
    auto* field = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (field == nullptr) return;
    // The text goes in before RelayEvent, so a tooltip shown by it tells the field's current
    // content.
    SetFieldTool(field->GetId());
    m_fields_tooltip.RelayEvent(field, event.GetPosition());
}

// Rewrites the whole father part from m_father_doc; OnDisplayFather calls it only after the record
// was read from a changed answer. The state icon, hidden since CreateStateIcon, appears here for
// the first time.
void CRealTimeDetailsDlg::FillFatherFields() {
    const CQueryDoc& doc = *m_father_doc;
    if (m_state_icon != nullptr) {
        m_state_icon->SetIcon(GetJobStateImageIndex(doc.m_state, doc.m_runType, 0, doc.m_holdMode),
                              TRUE);
        m_state_icon->Show();
    }
    // The line ends are changed in a copy, so the record keeps the message as it was received.
    CString message = doc.m_exitMessage;
    NormalizeNewLines(message);
    // The center's offset from GMT goes into the three time texts; without a communication object
    // it counts as 0.
    const int minutes =
        GetCommunication() != nullptr ? GetCommunication()->GetControllerMinutesFromGmt() : 0;
    const std::pair<int, CString> texts[] = {
        {IDC_RT_NAME, doc.m_name},
        {IDC_RT_SOURCE, doc.m_source},
        {IDC_RT_TARGET, doc.m_target},
        {IDC_RT_TYPE, doc.GetJobTypeString()},
        {IDC_RT_MESSAGE, message},
        {IDC_RT_STATE, CString::FromUTF8(enum_to_state(doc.m_state, doc.m_runType))},
        {IDC_RT_STAGE, doc.m_stageText},
        {IDC_RT_SUBMIT, TimeToCString(doc.m_submitTime, minutes, TRUE)},
        {IDC_RT_END, TimeToCString(doc.m_endTime, minutes, TRUE)},
        {IDC_RT_FULL_SYNC, doc.m_scheduleText},
        {IDC_RT_NEXT_SYNC, TimeToCString(doc.m_nextSchedule, minutes, TRUE)},
        {IDC_RT_PRIORITY, RealTimePriorityText(doc.m_priority)},
        {IDC_RT_PRE, doc.m_preLocalCommand},
        {IDC_RT_PRE_PARAM, doc.m_preLocalParameter},
        {IDC_RT_POST, doc.m_postLocalCommand},
        {IDC_RT_POST_PARAM, doc.m_postLocalParameter},
        {IDC_RT_ENGINE, RealTimeEngineText(doc, doc.m_applicationType == CVS_SPRD)},
    };
    for (const auto& [id, text] : texts) SetShownText(GetDlgItem(id), text);
}

// Counts against the center's time, not this computer's clock, so a wrong local clock does not
// shift the result. The communication object's time is preferred while it is above zero; otherwise
// the last time that came with an answer serves.
void CRealTimeDetailsDlg::UpdateCountDown() {
    int centerTime = m_center_time;
    if (CCommunication* communication = GetCommunication();
        communication != nullptr && communication->GetControllerTime() > 0) {
        centerTime = communication->GetControllerTime();
    }
    const int next = m_father_doc ? m_father_doc->m_nextSchedule : 0;
    SetShownText(GetDlgItem(IDC_RT_COUNT_DOWN), CountDownText(next, centerTime));
}

// An inactive data set ends the window's own thread after the message. This path does not raise
// m_sons_ready, so no further sons request goes out.
void CRealTimeDetailsDlg::OnDisplayList(query_context* context) {
    if (m_cleanup_done || m_grid == nullptr) return;
    if (!m_grid->GetDataSet().Active()) {
        CheckError(this,
                   "Jobs list dataset is not in active state.\nNew version of "
                   "libadminconsole.so is needed.Please contact support.\n",
                   kRealTimeCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
        if (CNewDetail* thread = CNewDetail::Current()) thread->EndAtOnce();
        return;
    }
    ContextAnswer answer(context);
    MergeSons(answer);
}

void CRealTimeDetailsDlg::MergeSons(SonsAnswer& answer) {
    if (m_cleanup_done || !m_sons) return;
    m_grid->ReadTopRow();
    try {
        // The callback lets the merge give up when CleanUp has run meanwhile. On kStopped the
        // method returns at once, because the data it would go on with belongs to a window that is
        // closing.
        const CRealTimeSons::MergeEnd end =
            m_sons->Merge(answer, m_data_shown, [this] { return m_cleanup_done != FALSE; });
        if (end == CRealTimeSons::MergeEnd::kStopped) return;
        // These two ends show a message and then fall through: the sons count as ready again and
        // the next refresh tries anew. Only a GridStepError stops the requests.
        if (end == CRealTimeSons::MergeEnd::kRowWithoutRecord) {
            CheckError(this, "Error in inserting jobs list details", kRealTimeCaption, FALSE,
                       MB_OK | MB_ICONERROR, FALSE);
        } else if (end == CRealTimeSons::MergeEnd::kRecordNotMade) {
            err_set_error(4097, "OnDisplayList", __FILE__, __LINE__);
            CheckError(this, CString(), kRealTimeCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        }
    } catch (const GridStepError& error) {
        // The sons part stops here: no further request is sent.
        ShowGridStepError(this, error);
        return;
    }
    m_sons_ready = TRUE;
    // Tells StepBusyBar that rows have arrived, and is passed to the next merge.
    m_data_shown = TRUE;
    // The merge may have changed the selected son, so its bars are computed again.
    UpdateStageBar();
}

void CRealTimeDetailsDlg::UpdateStageBar() {
    if (m_cleanup_done || m_grid == nullptr || !m_sons) return;
    const DataSet& data = m_grid->GetDataSet();
    // The bars describe one son. With no row or several rows selected the pointer is null, and
    // ComputeStageBarValues gives the values for no son.
    const CQueryDoc* selected =
        data.SelectedCount() == 1 ? m_sons->RecordAt(data.SelectedRow(0)) : nullptr;
    const StageBarValues values = ComputeStageBarValues(selected);
    for (int i = 0; i < 10; ++i) {
        CTextProgressCtrl* bar = GetStageBar(i);
        if (bar == nullptr) continue;
        // Positions and texts are set only when they differ, which spares the bars a repaint on
        // refreshes that change nothing.
        if (bar->GetPos() != values[i].position) bar->SetPos(values[i].position);
        if (bar->GetText() != values[i].caption) {
            bar->SetText(values[i].caption);
            bar->Redraw();
        }
    }
}

void CRealTimeDetailsDlg::OnConsoleMessage(wxEvent& base) {
    // The cast holds because the constructor binds this handler to EVT_CONSOLE_MESSAGE only; a
    // binding to another event type would break it.
    auto& event = static_cast<ui::MessageEvent&>(base);
    switch (event.GetMessageNumber()) {
        case ID_THREAD_FATHER_QUERY_REPLY:
            // A father reply carries the center's time in lParam; zero or less leaves the previous
            // time. The query context travels as a pointer in wParam, in this reply and in the
            // sons' reply.
            if (event.GetLParam() > 0) m_center_time = static_cast<int>(event.GetLParam());
            OnDisplayFather(reinterpret_cast<query_context*>(event.GetWParam()));
            break;
        case ID_THREAD_QUERY_REPLY:
            OnDisplayList(reinterpret_cast<query_context*>(event.GetWParam()));
            break;
        case ID_THREAD_EXITED_REPLY:
            // The exit message of a child window's thread takes its record off m_threads. The list
            // is gone after CleanUp, so it is tested first.
            if (m_threads) {
                RemoveFromThreadsList(m_threads.get(), static_cast<int>(event.GetLParam()),
                                      static_cast<int>(event.GetWParam()));
            }
            break;
        default:
            event.Skip();
    }
}

// The start runs through two timers: the busy timer steps the bar until StepBusyBar hands over to
// the release timer, whose tick hides the bar and enables the grid. The refresh timer is
// independent of both.
void CRealTimeDetailsDlg::OnTimer(wxTimerEvent& event) {
    if (m_cleanup_done) return;
    switch (event.GetId()) {
        case IDT_RT_BUSY:
            StepBusyBar(m_busy_bar, m_data_shown, m_busy_timer, m_release_timer);
            break;
        case IDT_RT_RELEASE:
            HideBusyBar(m_busy_bar, GetDlgItem(IDC_RT_BUSY_LABEL));
            if (m_grid != nullptr) m_grid->Enable();
            break;
        case IDT_RT_REFRESH:
            OnRefresh();
            break;
        default:
            event.Skip();
    }
}

void CRealTimeDetailsDlg::OnGridEvent(DxGridEvent& event) {
    if (m_cleanup_done) return;
    const DataSet& data = m_grid->GetDataSet();
    const std::vector<DxGridColumn>& columns = m_grid->GetColumns();
    // An event with a column outside the list gets an empty name, so the index is not used
    // unchecked.
    const CString name = event.column >= 0 && event.column < static_cast<int>(columns.size())
                             ? columns[event.column].field
                             : CString();
    switch (event.DispatchId()) {
        case kDxEventDblClick: {
            const wxRect cell = m_grid->CellRect(data.FocusedRow(), field::kUniqueId);
            const wxPoint at = m_grid->ScreenToClient(wxGetMousePosition());
            // Only the height is compared with the focused row, so a double click in any column
            // opens the details, while one below the rows does not. With a cell from y 60 to 79, a
            // click at y 85 is ignored.
            if (!cell.IsEmpty() && at.y >= cell.GetTop() && at.y <= cell.GetBottom() &&
                wxRect(m_grid->GetClientSize()).Contains(at)) {
                OnMenuDetail();
            }
            break;
        }
        case kDxEventKeyDown:
            if ((event.key == WXK_UP || event.key == WXK_DOWN) && (event.shift & kDxShift) == 0) {
                // Deferred until this event has been handled, when the grid has had its chance to
                // move the focus and selection. Run directly, the menu and bars could still
                // describe the row being left.
                CallAfter([this] {
                    RebuildActionMenu();
                    UpdateStageBar();
                });
            }
            break;
        case kDxEventClick:
            // Deferred for the same reason as the arrow keys.
            CallAfter([this] {
                RebuildActionMenu();
                UpdateStageBar();
            });
            break;
        case kDxEventCellText:
            // The row is checked before the value is fetched; a row outside the data set keeps the
            // text the grid proposed.
            if (event.row >= 0 && event.row < data.RecordCount()) {
                event.text =
                    SonsCellText(name, data.ValueAt(event.row, data.FieldIndex(name)), event.text);
            }
            break;
        case kDxEventFooterText:
            event.text = SonsFooterText(name, event.value, event.text);
            event.colour = FooterBackgroundColour();
            break;
        case kDxEventColumnLayout:
            m_grid->FitColumns();
            break;
        default:
            break;
    }
}

// The records stay the property of m_sons, and a later merge may delete them. Use the pointers at
// once, or copy the record as OnMenuSendToSupport does.
std::vector<CQueryDoc*> CRealTimeDetailsDlg::SelectedRecords() {
    if (!m_sons || m_cleanup_done) return {};
    return m_sons->SelectedRecords();
}

// Serves the enabling rules, which are asked again and again through update events. A grid error
// therefore counts as an empty selection and shows no message.
std::vector<const CQueryDoc*> CRealTimeDetailsDlg::SelectedForRules() {
    std::vector<const CQueryDoc*> rows;
    try {
        for (CQueryDoc* record : SelectedRecords()) rows.push_back(record);
    } catch (const GridStepError&) {
        rows.clear();
    }
    return rows;
}

bool CRealTimeDetailsDlg::IsCommandEnabled(int command) {
    return RealTimeCommandEnabled(command, SelectedForRules());
}

void CRealTimeDetailsDlg::OnUpdateCommand(wxUpdateUIEvent& event) {
    event.Enable(IsCommandEnabled(event.GetId()));
}

// The Actions popup of the menu bar keeps the focused job's reports.
void CRealTimeDetailsDlg::RebuildActionMenu() {
    // The Actions menu is taken by position 2, so the bar needs at least three menus.
    if (m_cleanup_done || GetMenuBar() == nullptr || GetMenuBar()->GetMenuCount() < 3) return;
    const std::vector<const CQueryDoc*> rows = SelectedForRules();
    // With nothing selected the menu keeps the reports it had. Otherwise they follow the focused
    // row, which in a multiple selection is one of several.
    if (rows.empty()) return;
    const DataSet& data = m_grid->GetDataSet();
    CQueryDoc* current = data.FocusedRow() >= 0 ? m_sons->RecordAt(data.FocusedRow()) : nullptr;
    if (current == nullptr) return;
    wxMenu* actions = GetMenuBar()->GetMenu(2);
    // Removed before the new one is added; without this each click would add one more Reports
    // entry.
    RemoveReportMenu(actions);
    CreateReportMenu(current, actions);
}

// Returns a menu the caller must delete, or null with kNone in which. Null comes when the point
// lies outside the grid, the records cannot be read, or the one selected row has no record.
wxMenu* CRealTimeDetailsDlg::BuildContextMenu(const wxPoint& gridPoint, RealTimePopup* which) {
    *which = RealTimePopup::kNone;
    if (m_grid == nullptr || m_cleanup_done) return nullptr;
    std::vector<const CQueryDoc*> rows;
    try {
        for (CQueryDoc* record : SelectedRecords()) rows.push_back(record);
    } catch (const GridStepError& error) {
        // Keeps the description and line of the first error but puts a heading in front that names
        // this step.
        ShowGridStepError(this, GridStepError("Error in retrieving list selected records",
                                              error.description, error.line));
        return nullptr;
    }
    if (!wxRect(m_grid->GetClientSize()).Contains(gridPoint)) return nullptr;
    if (gridPoint.y < kHeaderBand) {
        *which = RealTimePopup::kView;
        return ui::LoadPopupMenu(IDR_REALTIME_MENU, 1);
    }
    wxMenu* menu = ui::LoadPopupMenu(IDR_REALTIME_MENU, 2);
    if (menu == nullptr) return nullptr;
    // Everything is disabled first and then enabled as the rules allow, so an empty selection
    // shows the Actions menu fully grey.
    EnableAllMenuItems(menu, FALSE);
    RemoveReportMenu(menu);
    auto enable = [&](int id) { menu->Enable(id, RealTimeCommandEnabled(id, rows)); };
    // Reports, Properties and Details concern a single job: with two rows selected they stay
    // disabled, while Delete, Abort, Hold and Continue are still judged over both.
    if (rows.size() == 1) {
        if (rows.front() == nullptr) {
            delete menu;
            return nullptr;
        }
        CreateReportMenu(const_cast<CQueryDoc*>(rows.front()), menu);
        enable(ID_JOB_PROPERTIES);
        enable(ID_JOB_DETAILS);
    }
    if (!rows.empty()) {
        for (int id : {ID_JOB_DELETE, ID_JOB_ABORT, ID_JOB_HOLD_UNTIL, ID_JOB_CONTINUE}) enable(id);
        // One answer decides for both hold commands and for the submenu that holds them, so an
        // enabled submenu does not open onto disabled entries.
        const bool hold = RealTimeCommandEnabled(ID_JOB_HOLD_UNTIL, rows);
        menu->Enable(ID_JOB_HOLD_INDEFINITELY, hold);
        EnableMenuItem(menu, "&Hold", hold ? TRUE : FALSE);
    }
    *which = RealTimePopup::kActions;
    return menu;
}

void CRealTimeDetailsDlg::ShowPopup(const wxPoint& gridPoint) {
    RealTimePopup which = RealTimePopup::kNone;
    // PopupMenu returns when the menu is dismissed, so the menu can be deleted at the end of this
    // method. The point is relative to the grid and is converted through the screen to the frame,
    // which shows the menu.
    std::unique_ptr<wxMenu> menu(BuildContextMenu(gridPoint, &which));
    if (!menu) return;
    PopupMenu(menu.get(), ScreenToClient(m_grid->ClientToScreen(gridPoint)));
}

void CRealTimeDetailsDlg::OnGridRightClick(wxGridEvent& event, bool header) {
    if (m_grid == nullptr) return;
    const wxPoint screen = wxGetMousePosition();
    wxPoint at = m_grid->ScreenToClient(screen);
    // The labels may be taller than the header band. Without the limit a label click at y 45 would
    // open the Actions menu; at 39 it opens View.
    if (header) at.y = std::min(at.y, kHeaderBand - 1);
    ShowPopup(at);
}

// The keyboard's context menu: the Actions popup at the focused row.
void CRealTimeDetailsDlg::ShowActionsAtFocusedRow() {
    if (m_grid == nullptr) return;
    // With no focused row the first one is taken. If its cell is not visible, the menu opens at
    // (4, 44), just under the header band.
    const int row = std::max(0, m_grid->GetDataSet().FocusedRow());
    const wxRect cell = m_grid->CellRect(row, field::kUniqueId);
    wxPoint at = cell.IsEmpty() ? wxPoint(4, kHeaderBand + 4) : cell.GetPosition() + wxPoint(4, 4);
    // Kept at 40 or more, so BuildContextMenu chooses the Actions menu and not View.
    at.y = std::max(at.y, kHeaderBand);
    ShowPopup(at);
}

void CRealTimeDetailsDlg::OnContextMenu(wxContextMenuEvent& event) {
    if (m_grid == nullptr) return;
    // wxWidgets gives wxDefaultPosition when the menu was asked for from the keyboard; otherwise
    // the position is in screen coordinates.
    if (event.GetPosition() == wxDefaultPosition) return ShowActionsAtFocusedRow();
    ShowPopup(m_grid->ScreenToClient(event.GetPosition()));
}

void CRealTimeDetailsDlg::OnMenu(wxCommandEvent& event) {
    OnCommand(event.GetId());
}

// The single entry for menu bar, pop-up and accelerator commands. What the selection does not
// allow is dropped here before the switch.
void CRealTimeDetailsDlg::OnCommand(int command) {
    if (m_cleanup_done) return;
    for (int guarded : kGuardedCommands) {
        // A key reaches a command the menu shows disabled: it does nothing.
        if (guarded == command && !IsCommandEnabled(command)) return;
    }
    switch (command) {
        case ID_JOB_ABORT:
            return RealTimeCommonCommand(*this, "Abort", kControlAbort, 0);
        case ID_JOB_DELETE:
            return RealTimeCommonCommand(*this, "Delete", kControlDelete, 0);
        case ID_JOB_CONTINUE:
            return RealTimeCommonCommand(*this, "Continue", kControlContinue, 0);
        case ID_JOB_HOLD_INDEFINITELY:
            return RealTimeCommonCommand(*this, "Hold", kControlHold, 0);
        case ID_JOB_HOLD_UNTIL:
            return HoldUntil();
        case ID_JOB_DETAILS:
            return OnMenuDetail();
        case ID_JOB_PROPERTIES:
            return OnStartReplication(kPropertiesKind);
        case ID_JOB_SELECT_ALL:
            return SelectAll();
        case ID_RT_CUSTOMIZE:
            return Customize();
        case ID_RT_REFRESH:
            return OnRefresh();
        case ID_RT_CLOSE:
            return OnCancel();
        case ID_RT_SEND_TO_SUPPORT:
            return OnMenuSendToSupport();
        default:
            // The ids of report commands: 1626 and 1628 to 1941, less 1738 to 1740. So 1700 goes
            // to ReportCommand, and 1739 does nothing.
            if (command == 1626 || (command >= 1628 && command <= 1941 && command != 1738 &&
                                    command != 1739 && command != 1740)) {
                ReportCommand(*this, command);
            }
    }
}

// The main window gathers the job's reports for support from a copy that is
// its own while the message is handled: a refresh may delete the row's
// record meanwhile.
void CRealTimeDetailsDlg::OnMenuSendToSupport() {
    std::vector<CQueryDoc*> records;
    try {
        records = SelectedRecords();
    } catch (const GridStepError& error) {
        return ShowGridStepError(this, error);
    }
    if (records.empty() || records.front() == nullptr) {
        // A selection without a usable record goes to the validation message; a nonzero answer
        // closes the window, zero leaves it open.
        if (DisplayAssertValidation(__FILE__, __LINE__, "Job is invalid for support",
                                    MB_ABORTRETRYIGNORE | MB_ICONSTOP)) {
            OnCancel();  // the operator chose to end the window
        }
        return;
    }
    auto copy = std::make_unique<CQueryDoc>();
    copy->Copy(records.front());
    wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    // The window does not send the message to itself when it is the application's top window.
    if (main == nullptr || main == this) return;
    const std::shared_ptr<CThreadInfo> host = m_host_thread.lock();
    // The copy stays owned here and is deleted when the method returns, so the receiver may use
    // the pointer only while it handles the message. The thread id is 0 when the host thread's
    // record is gone.
    ui::SendToWindow(ui::WindowRef(main),
                     {kSendToSupportMessage, reinterpret_cast<uintptr_t>(copy.get()),
                      host ? static_cast<intptr_t>(host->threadId) : 0});
}

void CRealTimeDetailsDlg::HoldUntil() {
    CHoldDialog dialog;
    if (dialog.DoModal() != IDOK) return;
    // Sends the same control as Hold Indefinitely, which passes 0 where this passes the chosen
    // time. Leaving the dialog without OK sends nothing.
    RealTimeCommonCommand(*this, "Hold", kControlHold, dialog.m_holdTime);
}

void CRealTimeDetailsDlg::SelectAll() {
    if (m_grid == nullptr) return;
    try {
        m_grid->GetGridWindow()->SetFocus();
        m_grid->GetDataSet().SelectAll();
    } catch (const DataSetError& failure) {
        ShowGridStepError(
            this, GridStepError("Error in selecting all records", failure.what(), __LINE__));
    }
    // With more than one row selected, the bars change to the values for no son.
    UpdateStageBar();
}

void CRealTimeDetailsDlg::Customize() {
    // The records ride in the rows' own slots, so every column may be
    // offered: none of them is an address.
    if (m_grid != nullptr) m_grid->CustomizeColumns();
}

// Acts on the first selected record. A scheduled job with run type 0 opens its properties in place
// of details. A details window is entered in m_threads, so CleanUp ends it together with this one.
void CRealTimeDetailsDlg::OnMenuDetail() {
    std::vector<CQueryDoc*> records;
    try {
        records = SelectedRecords();
    } catch (const GridStepError& error) {
        return ShowGridStepError(this, error);
    }
    if (records.empty() || records.front() == nullptr) return;
    const CQueryDoc& job = *records.front();
    if (job.m_state == kJobScheduled && job.m_runType == 0) {
        return OnStartReplication(kPropertiesKind);
    }
    StartNewDetail(job.m_jobId, job.m_upload, job.m_applicationType, job.m_runType, Owner(),
                   m_threads.get());
}

void CRealTimeDetailsDlg::OnStartReplication(int kind) {
    std::vector<CQueryDoc*> records;
    try {
        records = SelectedRecords();
    } catch (const GridStepError& error) {
        return ShowGridStepError(this, error);
    }
    if (records.empty() || records.front() == nullptr) return;
    const CQueryDoc& job = *records.front();
    // The kind is settled before IsThreadRunning, because the search and the start must use the
    // same one; otherwise an open distribution window would not be found and a second would start.
    if (job.m_applicationType == CVS_SPRD_CONTINUOUS_UPDATE && kind == kPropertiesKind)
        kind = kDistributionPropertiesKind;
    ui::DWORD running = 0;
    // A window of this kind already open for the job is brought to the front by a message to its
    // thread.
    if (IsThreadRunning(m_threads.get(), job.m_jobId, kind, &running)) {
        ui::PostThreadMessage(running, {ID_THREAD_SET_FOCUS_REQUEST, 0, 0});
        return;
    }
    std::shared_ptr<CThreadInfo> record;
    if (!InitThreadInfo(record)) return;
    StartJobWindowThread(kind, job.m_jobId, Owner(), record);
    // A null handle means the thread did not start: the record is dropped and does not enter the
    // list.
    if (record->handle == nullptr) return;
    // Records of ended threads are cleared before the new one is added, so the list does not grow
    // with each window opened and closed.
    RemoveAllUnTerminatedThreadsAndProcesses(m_threads.get());
    m_threads->push_back(record);
}

void CRealTimeDetailsDlg::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    if (!m_layout_ready || m_panel == nullptr || m_grid == nullptr) return;
    const wxSize client = GetClientSize();
    m_panel->SetSize(client);
    // The change since the last size: from 900 x 600 to 950 x 640 gives dx 50 and dy 40.
    // ComputeListMove turns it into the grid's own change, using the size and margins recorded in
    // OnInitDialog.
    const int dx = client.GetWidth() - m_last_client_size.GetWidth();
    const int dy = client.GetHeight() - m_last_client_size.GetHeight();
    // Stored before the early return and before the moves, so the next event measures from this
    // size.
    m_last_client_size = client;
    if (dx == 0 && dy == 0) return;
    const wxRect rect = m_grid->GetRect();
    const ListMove move =
        ComputeListMove({m_grid_width, m_grid_height, m_grid_right_margin, m_grid_bottom_margin},
                        rect.GetWidth(), rect.GetHeight(), client.GetWidth() - rect.GetRight(),
                        client.GetHeight() - rect.GetBottom(), dx, dy);
    m_grid->SetSize(rect.GetWidth() + move.dx, rect.GetHeight() + move.dy);
    // The Close button keeps to the lower right corner and moves both ways; the stage bars and the
    // busy row below only move down or up with the grid's lower edge.
    if (wxWindow* close = GetDlgItem(ID_RT_CLOSE))
        close->Move(close->GetPosition() + wxPoint(move.dx, move.dy));
    std::vector<int> lower(std::begin(kRealTimeStageBarIds), std::end(kRealTimeStageBarIds));
    lower.push_back(IDC_RT_BUSY_LABEL);
    lower.push_back(IDC_RT_BUSY_BAR);
    for (int id : lower) {
        if (wxWindow* control = GetDlgItem(id))
            control->Move(control->GetPosition() + wxPoint(0, move.dy));
    }
}

void CRealTimeDetailsDlg::OnClose(wxCloseEvent& event) {
    // The first close goes through OnCancel and is not skipped, so the default handling does not
    // destroy the window. After the cleanup the event is let through.
    if (!m_cleanup_done) return OnCancel();
    event.Skip();
}

// Hidden first, so the window is not seen while its data is taken away; the details thread is told
// to end only after CleanUp is done.
void CRealTimeDetailsDlg::OnCancel() {
    Hide();
    CleanUp();
    EndDetailsWindow(m_host_thread, this);
}

void CRealTimeDetailsDlg::CleanUp() {
    if (m_cleanup_done) {
        Trace("CRealTimeDetailsDlg::CleanUp was already done\n");
        return;
    }
    // Set before the teardown begins, so an event or a merge callback that comes during the steps
    // below finds the window closed.
    m_cleanup_done = TRUE;
    m_jobs_tooltip.Pop();
    m_fields_tooltip.Pop();
    StopWorkers();
    // The query threads are ended before the records go, since their answers are what fills them.
    EndDetailsQueryThread(m_father_thread);
    EndDetailsQueryThread(m_sons_thread);
    m_father_doc.reset();
    if (m_threads) {
        // Ends the windows opened from here and then drops the list; the exit handler tests for
        // the missing list.
        RemoveAllThreadsAndProcesses(m_threads.get());
        m_threads.reset();
    }
    if (m_sons) {
        // The error is shown and goes no further: CleanUp also runs from the destructor, and an
        // exception leaving that would end the program.
        try {
            m_sons->RemoveListItems();
        } catch (const GridStepError& error) {
            ShowGridStepError(this, error);
        }
    }
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
