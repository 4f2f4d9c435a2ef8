/*
 * Lays out and runs the details window of one distribution. OnInitDialog builds the bars, the
 * filter buttons and the edge list, then starts two query threads, one for the father and one for
 * the sons. Father answers go through ReadFather into m_fatherDoc and are shown by
 * DisplayFatherData; edge answers go through OnDisplayList and MergeEdges into m_edgeRows.
 * RefreshSonsQuery lowers m_sonsMaySend and MergeEdges raises it again, and m_filter holds the
 * state mask that goes out with each sons query. The Drop methods release the document, filter and
 * rows, so handlers test those pointers before use.
 */
#include "distributions/detail_distribution_dlg.h"

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>

#include "baselib.h"
#include "controls/icon_wnd.h"
#include "controls/resource_loader.h"
#include "core/distributions/detail_distribution_texts.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/text_helpers.h"
#include "distributions/details_prefs.h"
#include "distributions/edge_commands.h"
#include "joblists/detail_panels.h"
#include "joblists/detail_window_steps.h"
#include "joblists/shared_dialogs.h"
#include "nodelink.h"
#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/help.h"
#include "shell/thread_list.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"

namespace {

namespace prefs = distribution_details;
using ui::ControlKind;

const char* const kCaption = "Distribution Details";
// The state in which the sons area is hidden and no edge query is posted. It is the same number
// the Scheduled filter button carries as its state.
constexpr int kScheduledState = 7;
constexpr int kHelpTopic = 60;
constexpr unsigned kReadOnly = ui::kControlReadOnly;
constexpr unsigned kHidden = ui::kControlHidden;

// An entry holds id, kind, text, a flag, its running position and a rectangle of x, y, width and
// height. The DetailField entries with a BAR id, and 1616 to 1621, are placeholders that
// InitTransferBars swaps for text bars. Those six literals must stay equal to
// IDC_DD_STAGE_BAR_FIRST up to IDC_DD_STAGE_BAR_LAST, because the code walks them as an id range.
constexpr ui::ControlSpec kControls[] = {
    {IDC_DD_GENERAL, ControlKind::GroupBox, "General", true, 0, {7, 4, 282, 110}},
    DetailLabel(IDC_DD_LABEL_ID, "Distribution ID:", 1, 14, 16, 80),
    DetailField(IDC_DD_ID, 2, 96, 16, 150),
    DetailLabel(IDC_DD_LABEL_STATE, "State:", 3, 14, 28, 80),
    DetailField(IDC_DD_STATE, 4, 96, 28, 150),
    DetailLabel(IDC_DD_LABEL_STAGE, "Stage:", 5, 14, 40, 80),
    DetailField(IDC_DD_STAGE, 6, 96, 40, 186),
    DetailLabel(IDC_DD_LABEL_TYPE, "Type:", 7, 14, 52, 80),
    DetailField(IDC_DD_TYPE, 8, 96, 52, 186),
    DetailLabel(IDC_DD_LABEL_RETRIES, "Recovery Attempts:", 9, 14, 64, 80),
    DetailField(IDC_DD_RETRIES, 10, 96, 64, 150),
    DetailLabel(IDC_DD_LABEL_PRIORITY, "Priority Level:", 11, 14, 76, 80),
    DetailField(IDC_DD_PRIORITY, 12, 96, 76, 150),
    DetailLabel(IDC_DD_LABEL_SOURCE, "Source Directory:", 13, 14, 88, 80),
    DetailField(IDC_DD_SOURCE, 14, 96, 88, 186),
    DetailLabel(IDC_DD_LABEL_ENGINE, "Transport Engine:", 15, 14, 100, 80),
    DetailField(IDC_DD_ENGINE, 16, 96, 100, 186),
    {IDC_DD_ICON_FRAME, ControlKind::Static, "", true, 17, {250, 12, 32, 24}},
    {IDC_DD_MESSAGE_GROUP, ControlKind::GroupBox, "&System Message", true, 18, {292, 4, 280, 50}},
    {IDC_DD_MESSAGE,
     ControlKind::Edit,
     "",
     true,
     19,
     {298, 15, 268, 34},
     kReadOnly | ui::kControlMultiline},
    {IDC_DD_REPORTS_GROUP, ControlKind::GroupBox, "&Reports", true, 20, {292, 58, 280, 56}},
    {IDC_DD_REPORTS, ControlKind::ComboBox, "", true, 21, {298, 72, 200, 80}},
    {IDC_DD_VIEW, ControlKind::PushButton, "&View", true, 22, {516, 72, 50, 14}},
    {IDC_DD_COMMANDS, ControlKind::GroupBox, "Commands", true, 23, {7, 118, 282, 64}},
    DetailLabel(IDC_DD_LABEL_PRE, "Pre Command:", 24, 14, 130, 92),
    DetailEdit(IDC_DD_PRE, 25, 108, 129, 174),
    DetailLabel(IDC_DD_LABEL_PRE_PARAM, "Pre Command Param:", 26, 14, 142, 92),
    DetailEdit(IDC_DD_PRE_PARAM, 27, 108, 141, 174),
    DetailLabel(IDC_DD_LABEL_POST, "Post Command:", 28, 14, 154, 92),
    DetailEdit(IDC_DD_POST, 29, 108, 153, 174),
    DetailLabel(IDC_DD_LABEL_POST_PARAM, "Post Command Param:", 30, 14, 166, 92),
    DetailEdit(IDC_DD_POST_PARAM, 31, 108, 165, 174),
    {IDC_DD_TRANSFER, ControlKind::GroupBox, "Transfer", true, 32, {292, 118, 280, 64}},
    DetailField(IDC_DD_UC_BAR, 33, 298, 130, 230),
    DetailField(IDC_DD_UC_PERCENT, 34, 532, 130, 34),
    DetailField(IDC_DD_MC_BYTES_BAR, 35, 298, 142, 230),
    DetailField(IDC_DD_MC_BYTES_PERCENT, 36, 532, 142, 34),
    DetailField(IDC_DD_MC_FILES_BAR, 37, 298, 154, 230),
    DetailField(IDC_DD_MC_FILES_PERCENT, 38, 532, 154, 34),
    DetailField(IDC_DD_MC_PACKING_BAR, 39, 298, 166, 230),
    DetailField(IDC_DD_MC_PACKING_PERCENT, 40, 532, 166, 34),
    {IDC_DD_EDGES, ControlKind::GroupBox, "Edges", true, 41, {7, 186, 282, 58}},
    DetailLabel(IDC_DD_LABEL_TOTAL, "Total Number of Edges:", 42, 14, 198, 90),
    DetailField(IDC_DD_TOTAL, 43, 106, 198, 30),
    DetailLabel(IDC_DD_LABEL_RUNNING, "Running:", 44, 14, 210, 90),
    DetailField(IDC_DD_RUNNING, 45, 106, 210, 30),
    DetailLabel(IDC_DD_LABEL_COMPLETED, "Completed:", 46, 14, 222, 90),
    DetailField(IDC_DD_COMPLETED, 47, 106, 222, 30),
    DetailLabel(IDC_DD_LABEL_FAILED, "Failed:", 48, 14, 234, 90),
    DetailField(IDC_DD_FAILED, 49, 106, 234, 30),
    DetailLabel(IDC_DD_LABEL_ABORTED, "Aborted:", 50, 140, 198, 114),
    DetailField(IDC_DD_ABORTED, 51, 256, 198, 28),
    DetailLabel(IDC_DD_LABEL_MC_EDGES, "Number of Multicast Edges:", 52, 140, 210, 114),
    DetailField(IDC_DD_MC_EDGES, 53, 256, 210, 28),
    DetailLabel(IDC_DD_LABEL_UC_EDGES, "Number of Unicast Edges:", 54, 140, 222, 114),
    DetailField(IDC_DD_UC_EDGES, 55, 256, 222, 28),
    {IDC_DD_SCHEDULING, ControlKind::GroupBox, "Scheduling", true, 56, {292, 186, 280, 58}},
    DetailLabel(IDC_DD_LABEL_SUBMIT, "Submission Time:", 57, 298, 198, 80),
    DetailField(IDC_DD_SUBMIT, 58, 382, 198, 184),
    DetailLabel(IDC_DD_LABEL_END, "End Time:", 59, 298, 210, 80),
    DetailField(IDC_DD_END, 60, 382, 210, 184),
    DetailLabel(IDC_DD_LABEL_SCHEDULED, "Scheduled:", 61, 298, 222, 80),
    DetailField(IDC_DD_SCHEDULED, 62, 382, 222, 184),
    DetailLabel(IDC_DD_LABEL_SCHEDULE_TYPE, "Schedule type:", 63, 298, 234, 80),
    {IDC_DD_SCHEDULE_TYPE,
     ControlKind::Edit,
     "",
     true,
     64,
     {382, 233, 184, 9},
     kReadOnly | ui::kControlMultiline},
    {IDC_DD_FILTER_FRAME,
     ControlKind::GroupBox,
     "Edge Filters",
     true,
     65,
     {7, 248, 200, 16},
     kHidden},
    {IDC_DD_EDGE_LIST, ControlKind::List, "", true, 66, {7, 268, 565, 90}},
    DetailField(1616, 67, 7, 362, 90),
    DetailField(1617, 68, 102, 362, 90),
    DetailField(1618, 69, 197, 362, 90),
    DetailField(1619, 70, 292, 362, 90),
    DetailField(1620, 71, 387, 362, 90),
    DetailField(1621, 72, 482, 362, 90),
    {IDC_DD_BUSY_LABEL, ControlKind::Static, "Retrieving job...", true, 73, {7, 378, 70, 9}},
    DetailField(IDC_DD_BUSY_BAR, 74, 80, 378, 200),
    {IDCANCEL, ControlKind::PushButton, "&Close", true, 75, {522, 378, 50, 14}},
};

constexpr ui::DialogTemplate kTemplate{IDD_DISTRIBUTION_DETAILS, "", 579, 400, kControls};

// The captions and group boxes handed to InitCommonControls. The fields that show values are not
// listed, so a new caption has to be added here as well as in kControls.
constexpr int kBoldIds[] = {
    IDC_DD_LABEL_ID,         IDC_DD_LABEL_STATE,     IDC_DD_LABEL_STAGE,
    IDC_DD_LABEL_TYPE,       IDC_DD_LABEL_RETRIES,   IDC_DD_LABEL_PRIORITY,
    IDC_DD_LABEL_SOURCE,     IDC_DD_LABEL_ENGINE,    IDC_DD_MESSAGE_GROUP,
    IDC_DD_LABEL_PRE,        IDC_DD_LABEL_PRE_PARAM, IDC_DD_LABEL_POST,
    IDC_DD_LABEL_POST_PARAM, IDC_DD_LABEL_TOTAL,     IDC_DD_LABEL_RUNNING,
    IDC_DD_LABEL_COMPLETED,  IDC_DD_LABEL_FAILED,    IDC_DD_LABEL_ABORTED,
    IDC_DD_LABEL_MC_EDGES,   IDC_DD_LABEL_UC_EDGES,  IDC_DD_LABEL_SUBMIT,
    IDC_DD_LABEL_END,        IDC_DD_LABEL_SCHEDULED, IDC_DD_LABEL_SCHEDULE_TYPE,
    IDC_DD_GENERAL,          IDC_DD_REPORTS_GROUP,   IDC_DD_COMMANDS,
    IDC_DD_TRANSFER,         IDC_DD_EDGES,           IDC_DD_SCHEDULING,
    IDC_DD_FILTER_FRAME,
};

// The filter buttons in their bar's order: the command, the job state whose
// icon it shows, and its string (the tooltip is the part after the newline).
struct FilterButton {
    // Serves both as the tool's id in the bar and as the key given to CRepMask, so OnEdgeFilter
    // can pass an event's id straight to ToggleState.
    int command;
    // Used for the icon alone, through GetJobStateImageIndex; the filter itself goes by the
    // command.
    int state;
    const char* text;
};
// The order here is the order on screen and does not follow the state numbers: Held, state 8,
// stands second.
constexpr FilterButton kFilterButtons[] = {
    {ID_FILTER_SUBMITTED, 0, "Show submitted edges\nSubmitted"},
    {ID_FILTER_HOLD, 8, "Show held edges\nHeld"},
    {ID_FILTER_RUNNING, 2, "Show running edges\nRunning"},
    {ID_FILTER_COMPLETED, 3, "Show completed edges\nCompleted"},
    {ID_FILTER_FAILED, 4, "Show failed edges\nFailed"},
    {ID_FILTER_USER_ABORTED, 6, "Show aborted edges\nAborted"},
    {ID_FILTER_SCHEDULED, 7, "Show scheduled edges\nScheduled"},
    {ID_FILTER_RECOVERING, 9, "Show recovering edges\nRecovering"},
    {ID_FILTER_PREVIEW, 10, "Show edges waiting for confirmation\nPreview"},
};

// "Show held edges\nHeld" gives "Held". A text without a newline comes back whole.
CString ToolTipOf(const char* text) {
    const CString whole(text);
    const int newline = whole.Find('\n');
    return newline < 0 ? whole : whole.Mid(newline + 1);
}

// Runs during static initialisation, so the factory and the template are registered before a
// window is asked for. It can use kTemplate at that point because a constexpr object needs no
// run-time construction.
const bool g_registered = [] {
    SetDetailsDialogFactory(kDetailDialogDistribution, MakeDetailsDialog<CDetailDistributionDlg>);
    return RegisterSharedDialog(kTemplate);
}();

CString Decimal(int value) {
    return CString::Format("%d", value);
}

CString Percent(int value) {
    return CString::Format("%d%%", value);
}

// The zone is asked for anew at each call and not kept, so a change made by BeforeAnswer counts
// for the answer read right after it. Without a connection object the fixed 781 is handed on
// instead.
int CenterMinutesFromGmt() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr ? communication->GetControllerMinutesFromGmt() : 781;
}

// Tells the shared base class which ids of this template play which part. Designated initialisers
// must follow the order in which the struct declares its members. belowListFirst and belowListLast
// span 1616 to 1623: the six stage bars, the busy bar and its label, so a control placed under the
// list needs an id that fits this range.
constexpr DistributionDetailsParts kParts{
    .templateId = IDD_DISTRIBUTION_DETAILS,
    .caption = kCaption,
    .traceName = "CDetailDistributionDlg",
    .helpTopic = kHelpTopic,
    .refreshKey = true,
    .jobIdText = IDC_DD_ID,
    .message = IDC_DD_MESSAGE,
    .reports = IDC_DD_REPORTS,
    .view = IDC_DD_VIEW,
    .iconFrame = IDC_DD_ICON_FRAME,
    .stateIcon = IDC_DD_STATE_ICON,
    .stateStrip = IDB_JOB_STATES,
    .busyBar = IDC_DD_BUSY_BAR,
    .busyLabel = IDC_DD_BUSY_LABEL,
    .sonsList = IDC_DD_EDGE_LIST,
    .belowListFirst = IDC_DD_STAGE_BAR_FIRST,
    .belowListLast = IDC_DD_BUSY_LABEL,
    .busyTimer = IDT_DD_BUSY,
    .releaseTimer = IDT_DD_RELEASE,
    .refreshTimer = IDT_DD_REFRESH,
};

}  // namespace

CDetailDistributionDlg::CDetailDistributionDlg()
    : CDistributionDetailsBase(kParts), m_filterTimer(this, IDT_DD_FILTER) {
    (void)g_registered;
    // The filter starts from the mask kept in the preferences, so the buttons and the first sons
    // query agree with the user's last choice.
    m_filter = std::make_unique<CRepMask>(prefs::EdgeFilterMask());
    m_fatherDoc = std::make_unique<CDetailDistributionDoc>();
}

// This has to happen here and not be left to the base destructor: virtual calls made from this
// body still reach this class's overrides, and the members they use still exist. The workers stop
// before the data goes, and m_cleanedUp keeps a window that was already cleaned up from doing it
// twice.
CDetailDistributionDlg::~CDetailDistributionDlg() {
    StopWorkers();
    if (!m_cleanedUp) CleanUp();
}

void CDetailDistributionDlg::StopWorkers() {
    // A pending filter click must not fire a refresh once the workers are going away, so the timer
    // stops before the base stops the rest.
    m_filterTimer.Stop();
    CDistributionDetailsBase::StopWorkers();
}

// Must run before InitStageBars and before anything is shown in a bar, since GetBar is looked up
// by the same ids the placeholders had.
void CDetailDistributionDlg::InitTransferBars() {
    for (int id :
         {IDC_DD_UC_BAR, IDC_DD_MC_BYTES_BAR, IDC_DD_MC_FILES_BAR, IDC_DD_MC_PACKING_BAR}) {
        ReplaceWithTextBar(GetDlgItem(id), true);
    }
    for (int id = IDC_DD_STAGE_BAR_FIRST; id <= IDC_DD_STAGE_BAR_LAST; ++id) {
        ReplaceWithTextBar(GetDlgItem(id), true);
    }
    const std::pair<int, const char*> texts[] = {
        {IDC_DD_UC_BAR, "UC Files: % of Transferred Files"},
        {IDC_DD_MC_BYTES_BAR, "MC Bytes: N.A."},
        {IDC_DD_MC_FILES_BAR, "MC Files: N.A."},
        {IDC_DD_MC_PACKING_BAR, "MC Packing: N.A."},
    };
    for (const auto& [id, text] : texts) {
        if (CTextProgressCtrl* bar = GetBar(id)) bar->SetText(text);
    }
    // DisplayFatherData and SetBar rewrite a percentage when the bar's position changes. A
    // transfer still at 0 would therefore leave its field empty if "0%" were not written here.
    for (int id : {IDC_DD_UC_PERCENT, IDC_DD_MC_BYTES_PERCENT, IDC_DD_MC_FILES_PERCENT,
                   IDC_DD_MC_PACKING_PERCENT}) {
        SetShownText(GetDlgItem(id), Percent(0));
    }
}

// The order matters: the placeholders become bars before they get texts, the row object exists
// before the list's events are bound to handlers that use it, and the query threads start last,
// when there is something to show their answers in.
BOOL CDetailDistributionDlg::OnInitDialog() {
    CScrollDialog::OnInitDialog();
    InitCommonControls(std::vector<int>(std::begin(kBoldIds), std::end(kBoldIds)));
    InitTransferBars();
    InitStageBars();
    CreateFilterToolBar();
    if (wxListCtrl* list = GetEdgeList()) {
        m_edgeRows = std::make_unique<CEdgeListRows>(list);
        // The sort column is set before the headers are made, so they are built with the saved
        // order already known.
        m_edgeRows->SetSortColumn(prefs::EdgeSortedByColumn());
        m_edgeRows->InitializeListHeaders();
        list->Bind(wxEVT_LIST_COL_CLICK, &CDetailDistributionDlg::OnColumnClick, this);
        list->Bind(wxEVT_LIST_ITEM_SELECTED, &CDetailDistributionDlg::OnListItemChanged, this);
        list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CDetailDistributionDlg::OnListItemChanged, this);
        // The commands on the selected edges: their menu, keys and windows.
        AttachDistributionEdgeCommands(list, m_edgeRows.get(), m_threadList.get(),
                                       ui::WindowRef(this), [this] { OnRefresh(); });
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                // With no report chosen, or no combo box, a press on View does nothing.
                auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DD_REPORTS));
                if (reports == nullptr || reports->GetSelection() == wxNOT_FOUND) return;
                ViewDistributionReport(reports->GetStringSelection(), m_jobId, m_threadList.get(),
                                       ui::WindowRef(this));
            },
            IDC_DD_VIEW);
    }
    m_tooltips = std::make_unique<CDistributionDetailsTooltips>();
    // Giving up here leaves before StartQueryThread, so neither of the window's query threads has
    // been started.
    if (!m_tooltips->Create(this, GetEdgeList())) {
        Trace("OnInitDialog no tooltips");
        return FALSE;
    }

    // Comes before the caption is set, because the caption takes the name and description from the
    // document as this call leaves it.
    ShowFirstFather();
    // The flag has the meaning it has in MakeQueryThread: false asks for the edge jobs, true for
    // the distribution itself.
    m_sonsThread = StartQueryThread(false);
    m_fatherThread = StartQueryThread(true);

    const CDetailDistributionDoc& doc = *m_fatherDoc;
    SetTitle(DistributionDetailsCaption(doc.m_name, m_jobId, doc.m_description));
    if (wxListCtrl* list = GetEdgeList()) {
        const wxSize client = GetClientSize();
        wxRect rect = list->GetRect();
        // The list is widened to end 10 pixels before the client edge and is never narrowed. With
        // a client width of 800, a right edge at 700 moves to 790, while one at 795 stays.
        if (rect.GetRight() < client.GetWidth() - 10) {
            rect.SetRight(client.GetWidth() - 10);
            list->SetSize(rect);
        }
    }
    // Follows the widening so that the list is measured at its final size.
    MeasureSonsList();
    StartRefreshing(this);
    return TRUE;
}

// Both threads are of the same class; m_father alone tells them apart. The application type is
// copied in before the thread is handed back, so it is set by the time the caller starts it.
std::shared_ptr<CDetailsQueryThread> CDetailDistributionDlg::MakeQueryThread(bool father) {
    auto thread =
        std::make_shared<CDistributionQueryThread>(MakeConsoleDistributionQuerySource(this));
    thread->m_app_type = m_applicationType;
    thread->m_father = father ? TRUE : FALSE;
    return thread;
}

void CDetailDistributionDlg::TakeFirstQueryZone(const CenterZone& zone) {
    if (CCommunication* communication = GetCommunication()) {
        communication->SetControllerTimeZone(zone.minutesFromGmt, zone.daylight);
    }
}

// The center's zone as the thread's last query told it goes to the
// connection object, on this thread, before the answer is read.
void CDetailDistributionDlg::BeforeAnswer(const CDetailsQueryThread* thread) {
    // A thread that has not finished a query has no zone to tell, so a count of 0 leaves the
    // connection object's zone as it was.
    CCommunication* communication = GetCommunication();
    if (thread == nullptr || communication == nullptr || thread->GetQueryTimes() == 0) return;
    communication->SetControllerTimeZone(thread->GetCenterMinutesFromGmt(),
                                         thread->GetCenterDaylight());
}

// Answers false once DropFatherData has released the document, as well as when the document cannot
// read the buffers.
bool CDetailDistributionDlg::ReadFather(const char* jobBuffer, const char* schedulerBuffer) {
    // The document tells when it cannot read the answer.
    return m_fatherDoc &&
           m_fatherDoc->GetDetailData(jobBuffer, schedulerBuffer, CenterMinutesFromGmt());
}

// Input is released first because EnableViewButton asks TakesInput; the other way round the button
// would be judged by the busy state.
void CDetailDistributionDlg::OnBusyReleased() {
    ReleaseInput();
    EnableViewButton();
}

// Reached when the clicks on the filter buttons have settled. False tells the caller that the
// timer is not this class's own. The mask is put in the preferences here, while SavePreferences is
// called later, on a column click or at closing.
bool CDetailDistributionDlg::OnOwnTimer(int id) {
    if (id != IDT_DD_FILTER) return false;
    OnRefresh();
    prefs::SetEdgeFilterMask(m_filter->GetMask());
    return true;
}

void CDetailDistributionDlg::CreateFilterToolBar() {
    // This hidden group box serves as a place marker: the bar takes its position. Without it there
    // is no bar, and m_filterBar stays null, which SetFilterButtons allows for.
    wxWindow* frame = GetDlgItem(IDC_DD_FILTER_FRAME);
    if (frame == nullptr) return;
    const wxRect rect = frame->GetRect();
    m_filterBar = new wxToolBar(this, wxID_ANY, rect.GetPosition(), wxDefaultSize,
                                wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    m_filterBar->SetToolBitmapSize(wxSize(16, 16));
    CResourceLoader loader;
    wxBitmap strip = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, 0);
    // The strip's magenta is its transparent colour, as in the list.
    if (strip.IsOk()) strip.SetMask(new wxMask(strip, wxColour(255, 0, 255)));
    for (const FilterButton& button : kFilterButtons) {
        wxBitmap icon(16, 16);
        if (strip.IsOk()) {
            // The strip is a row of cells 16 pixels wide, so image index 3 is cut out from x = 48.
            const int cell = GetJobStateImageIndex(button.state, 0, 0, 0);
            icon = strip.GetSubBitmap(wxRect(cell * 16, 0, 16, 16));
        }
        const CString tip = ToolTipOf(button.text);
        m_filterBar->AddCheckTool(button.command, tip, icon, wxNullBitmap, tip);
        m_filterBar->Bind(wxEVT_TOOL, &CDetailDistributionDlg::OnEdgeFilter, this, button.command);
    }
    // The tools must be realized before the best size is asked for, since that size depends on
    // them.
    m_filterBar->Realize();
    // Outside a frame nothing lays the bar out: it takes its tools' size.
    m_filterBar->SetSize(m_filterBar->GetBestSize());
    SetFilterButtons();
}

void CDetailDistributionDlg::SetFilterButtons() {
    if (m_filterBar == nullptr || !m_filter) return;
    for (const FilterButton& button : kFilterButtons) {
        // The buttons follow the mask and not their own toggled look, so after a click the bar
        // shows what the next query will ask for.
        m_filterBar->ToggleTool(button.command, m_filter->IsStateSet(button.command) != FALSE);
    }
}

// A toggle settles for a second before it is queried, so several clicks
// make one refresh.
void CDetailDistributionDlg::OnEdgeFilter(wxCommandEvent& event) {
    // A click can still arrive after clean-up, when the filter is gone.
    if (m_cleanedUp || !m_filter) return;
    m_filter->ToggleState(event.GetId());
    SetFilterButtons();
    // Starting a running timer begins its wait again. Clicks at 0, 400 and 900 ms give one
    // refresh, at about 1900 ms.
    m_filterTimer.StartOnce(1000);
}

// Holds back further sons queries until MergeEdges has taken the answer to this one.
void CDetailDistributionDlg::RefreshSonsQuery() {
    m_sonsMaySend = FALSE;
    // No answer will come for a scheduled distribution, so the data counts as arrived at once;
    // HasEdgeData would otherwise stay FALSE.
    if (m_fatherDoc && m_fatherDoc->m_state == kScheduledState) {
        HideSonsArea();
        m_sonsArrived = TRUE;
        return;
    }
    // Cleared just before the mask is read for the query, so a later toggle marks the filter as
    // modified anew.
    m_filter->ClearModified();
    if (!PostQuery(m_sonsThread, m_filter->GetMask())) Trace("RefreshSonsQuery no sons thread");
}

// A scheduled distribution has no edges yet: the window keeps its upper
// part only.
void CDetailDistributionDlg::HideSonsArea() {
    // Each refresh of a scheduled distribution comes through here; the controls need hiding just
    // once.
    if (m_sonsHidden) return;
    m_sonsHidden = TRUE;
    for (int id = IDC_DD_STAGE_BAR_FIRST; id <= IDC_DD_STAGE_BAR_LAST; ++id) {
        if (wxWindow* bar = GetDlgItem(id)) bar->Hide();
    }
    for (int id : {IDC_DD_MC_PACKING_BAR, IDC_DD_MC_BYTES_BAR, IDC_DD_UC_BAR, IDC_DD_MC_FILES_BAR,
                   IDC_DD_UC_PERCENT, IDC_DD_MC_FILES_PERCENT, IDC_DD_MC_PACKING_PERCENT,
                   IDC_DD_MC_BYTES_PERCENT, IDC_DD_TRANSFER, IDC_DD_EDGE_LIST}) {
        if (wxWindow* control = GetDlgItem(id)) control->Hide();
    }
    DisableControl(m_filterBar);
    // The Close button goes just below the upper part's lowest frame and the
    // window shrinks by as much.
    wxWindow* close = GetDlgItem(IDCANCEL);
    wxWindow* lowest = GetDlgItem(IDC_DD_SCHEDULING);
    if (close == nullptr || lowest == nullptr) return;
    // The gap is a third of the button's height. With a button 21 pixels high at top 560 and a
    // frame ending at 360, the gap is 7 and the shift 560 - 367 = 193.
    const int gap = close->GetSize().GetHeight() / 3;
    const int shift = close->GetRect().GetTop() - (lowest->GetRect().GetBottom() + gap);
    // The button already sits high enough, so neither it nor the window's height is changed.
    if (shift <= 0) return;
    close->Move(close->GetPosition().x, close->GetPosition().y - shift);
    const wxSize size = GetSize();
    SetSize(size.GetWidth(), size.GetHeight() - shift);
}

// Shows the document as the last father answer left it. Bars are touched on a change alone, while
// the plain texts go through SetShownText each time.
void CDetailDistributionDlg::DisplayFatherData() {
    if (!m_fatherDoc) return;
    const CDetailDistributionDoc& doc = *m_fatherDoc;
    if (m_stateIcon != nullptr) {
        m_stateIcon->SetIcon(GetJobStateImageIndex(doc.m_state, 0, 0, 0), TRUE);
    }
    // NormalizeNewLines works in place, so it gets a copy and the document keeps the text as it
    // was read. "one\ntwo" is shown as "one\r\ntwo", the line end the edit control needs.
    CString message = doc.m_exitMessage;
    NormalizeNewLines(message);
    const std::pair<int, CString> texts[] = {
        {IDC_DD_SOURCE, doc.m_sourceDirectory},
        {IDC_DD_TYPE, DistributionTypeText(doc)},
        {IDC_DD_MESSAGE, message},
        {IDC_DD_STATE, doc.m_stateText},
        {IDC_DD_STAGE, doc.m_stageText},
        {IDC_DD_ABORTED, Decimal(doc.m_abortedEdges)},
        {IDC_DD_TOTAL, Decimal(doc.m_totalEdges)},
        {IDC_DD_COMPLETED, Decimal(doc.m_completedEdges)},
        {IDC_DD_FAILED, Decimal(doc.m_failedEdges)},
        {IDC_DD_RUNNING, Decimal(doc.m_runningEdges)},
        {IDC_DD_RETRIES, Decimal(doc.m_retries)},
        {IDC_DD_MC_EDGES, Decimal(doc.m_multicastEdges)},
        {IDC_DD_UC_EDGES, Decimal(doc.m_unicastEdges)},
        {IDC_DD_PRIORITY, Decimal(doc.m_priority)},
        {IDC_DD_ENGINE, DistributionEngineText(doc)},
        {IDC_DD_SUBMIT, doc.m_submitTime},
        {IDC_DD_END, doc.m_endTime},
        {IDC_DD_SCHEDULE_TYPE, doc.m_scheduleType},
        {IDC_DD_SCHEDULED, doc.m_nextSchedule},
        {IDC_DD_PRE, doc.m_preCommand},
        {IDC_DD_PRE_PARAM, doc.m_preCommandParam},
        {IDC_DD_POST, doc.m_postCommand},
        {IDC_DD_POST_PARAM, doc.m_postCommandParam},
    };
    for (const auto& [id, text] : texts) SetShownText(GetDlgItem(id), text);
    ShowMulticastBars();
    if (CTextProgressCtrl* unicast = GetBar(IDC_DD_UC_BAR)) {
        // The field beside the bar is written together with the position, so the two always tell
        // the same number.
        if (unicast->GetPos() != doc.m_unicastTransferProgress) {
            unicast->SetPos(doc.m_unicastTransferProgress);
            SetShownText(GetDlgItem(IDC_DD_UC_PERCENT), Percent(doc.m_unicastTransferProgress));
        }
    }
    // The choices are not refilled while the user has the list open, which would change it under
    // the pointer. A later refresh catches up.
    if (m_comboClosed) FillReports(DistributionReportRows(m_fatherDoc->m_existingReports));
    // Comes after the refill, because the button depends on how many reports the combo box holds.
    EnableViewButton();
}

// View opens a report once the window takes input and there is one.
void CDetailDistributionDlg::EnableViewButton() {
    auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DD_REPORTS));
    if (wxWindow* view = GetDlgItem(IDC_DD_VIEW)) {
        // The document is tested before its report value is read, as this can also run from
        // OnBusyReleased, where nothing else has checked it.
        view->Enable(TakesInput() && m_fatherDoc && reports != nullptr && reports->GetCount() > 0 &&
                     m_fatherDoc->m_existingReports != 0);
    }
}

// Text and position are compared separately, so a refresh with the same values repaints nothing. A
// new text at an unchanged 40 percent redraws the bar and leaves the percent field alone.
void CDetailDistributionDlg::SetBar(int barId, int percentId, const CString& text, int percent) {
    CTextProgressCtrl* bar = GetBar(barId);
    if (bar == nullptr) return;
    if (bar->GetText() != text) {
        bar->SetText(text);
        bar->Redraw();
    }
    if (bar->GetPos() != percent) {
        bar->SetPos(percent);
        SetShownText(GetDlgItem(percentId), Percent(percent));
    }
}

// Needs a document; DisplayFatherData has checked it before calling.
void CDetailDistributionDlg::ShowMulticastBars() {
    const std::optional<MulticastBars> bars = ComputeMulticastBars(*m_fatherDoc);
    // With nothing to compute, the bars keep what they show, which at first is the "N.A." texts
    // from InitTransferBars.
    if (!bars) return;
    SetBar(IDC_DD_MC_BYTES_BAR, IDC_DD_MC_BYTES_PERCENT, bars->bytes.text, bars->bytes.percent);
    SetBar(IDC_DD_MC_FILES_BAR, IDC_DD_MC_FILES_PERCENT, bars->files.text, bars->files.percent);
    SetBar(IDC_DD_MC_PACKING_BAR, IDC_DD_MC_PACKING_PERCENT, bars->packing.text,
           bars->packing.percent);
}

// Null when the control is absent or is not a list, so callers test the result.
wxListCtrl* CDetailDistributionDlg::GetEdgeList() const {
    return dynamic_cast<wxListCtrl*>(GetDlgItem(IDC_DD_EDGE_LIST));
}

// An answer that comes in after clean-up is dropped here, before its context is read.
void CDetailDistributionDlg::OnDisplayList(query_context* context) {
    if (m_cleanedUp || !m_fatherDoc) return;
    MergeEdges(EdgeAnswerOf(context));
}

void CDetailDistributionDlg::MergeEdges(const EdgeAnswer& answer) {
    if (m_cleanedUp || !m_edgeRows) return;
    // Read once and kept, because the headers and the merge both need it and the preference is
    // cleared afterwards.
    const bool columnsChanged = prefs::EdgeColumnsChanged();
    // The headers are rebuilt before the merge, so the rows are filled into the new columns.
    if (columnsChanged) m_edgeRows->InitializeListHeaders();
    MergeEdgeAnswer(*m_edgeRows, answer, columnsChanged, GetCommunication());
    prefs::ClearEdgeColumnsChanged();
    m_sonsMaySend = TRUE;
    m_sonsArrived = TRUE;
    // The merge can change the selected edge's progress or remove that edge without the user
    // touching the list, so the bars are worked out again.
    UpdateStageBars();
}

void CDetailDistributionDlg::InitStageBars() {
    // The names stand in id order: 1616 is Init and 1616 + 3 = 1619 is Transfer. UpdateStageBars
    // relies on the same order for its percentages.
    static const char* const kStageNames[] = {"Init",     "Pre-Command",  "Planning",
                                              "Transfer", "Post-Command", "Cleanup"};
    std::vector<CTextProgressCtrl*> bars;
    for (int bar = 0; bar < 6; ++bar) {
        CTextProgressCtrl* control = GetBar(IDC_DD_STAGE_BAR_FIRST + bar);
        if (control != nullptr) control->SetText(kStageNames[bar]);
        // A missing bar is stored as null and not skipped, so that index 3 below still means
        // Transfer.
        bars.push_back(control);
    }
    // A selected edge's transfer bar tells its files' share and its sizes:
    // the bars with room give it theirs.
    if (CTextProgressCtrl* transfer = bars[3]) transfer->SetUsualTexts({WidestEdgeTransferText()});
    // Runs after the names and the widest transfer text are set, since the widths are shared out
    // by what the bars have to show.
    FitBarRow(bars);
}

void CDetailDistributionDlg::UpdateStageBars() {
    if (!m_edgeRows) return;
    // Worked out from the current selection at each call, so a change of selection and a merge of
    // new data can use the same method.
    const EdgeStageBars bars = ComputeEdgeStageBars(m_edgeRows->GetSingleSelection());
    for (int bar = 0; bar < 6; ++bar) {
        CTextProgressCtrl* control = GetBar(IDC_DD_STAGE_BAR_FIRST + bar);
        if (control == nullptr) continue;
        const int percent = bars.percent[static_cast<size_t>(bar)];
        if (control->GetPos() != percent) control->SetPos(percent);
        // The transfer bar is the one stage whose text changes with the edge; the other five keep
        // their names.
        if (bar == 3 && control->GetText() != bars.transferText) {
            control->SetText(bars.transferText);
            control->Redraw();
        }
    }
}

// Sorting works without preferences too; just the remembering is skipped. The column state is
// gathered after the sort, so what is saved matches what the user sees.
void CDetailDistributionDlg::OnColumnClick(wxListEvent& event) {
    if (!m_edgeRows) return;
    m_edgeRows->SortByDisplayed(event.GetColumn());
    if (!prefs::HasPreferences()) return;
    m_edgeRows->GatherColumnInfo();
    prefs::SetEdgeSortedByColumn(m_edgeRows->GetSortColumn());
    if (m_filter) prefs::SetEdgeFilterMask(m_filter->GetMask());
    // A failed save has shown its own box.
    prefs::SavePreferences();
}

void CDetailDistributionDlg::OnListItemChanged(wxListEvent& event) {
    UpdateStageBars();
    // Lets other handlers of the same list event run as well.
    event.Skip();
}

// The sort column is not written here, because OnColumnClick has recorded it at the moment it
// changed. Column layout and filter mask are taken from the live objects, as far as they still
// exist.
void CDetailDistributionDlg::SavePreferences() {
    if (!prefs::HasPreferences()) return;
    if (m_edgeRows) m_edgeRows->GatherColumnInfo();
    if (m_filter) prefs::SetEdgeFilterMask(m_filter->GetMask());
    // A failed save has shown its own box.
    prefs::SavePreferences();
}

// Has to run before DropSonsData: once the rows and the filter are gone, their state could no
// longer be saved.
void CDetailDistributionDlg::BeforeClose() {
    SavePreferences();
    if (m_tooltips) m_tooltips->Pop();
}

// From here on GetDocument answers null, and answers still under way are turned away by the tests
// on m_fatherDoc.
void CDetailDistributionDlg::DropFatherData() {
    m_fatherDoc.reset();
}

void CDetailDistributionDlg::DropSonsData() {
    // GetFilterMask answers 0 from now on, and filter clicks are ignored.
    m_filter.reset();
    if (m_edgeRows) {
        // The list is emptied while the row object still exists to do it; the control itself
        // belongs to the window and outlives the rows.
        m_edgeRows->RemoveListItems();
        m_edgeRows.reset();
    }
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
