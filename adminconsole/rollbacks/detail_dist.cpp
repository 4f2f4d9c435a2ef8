/*
 * Shows one rollback job: its fields, reports, five stage bars and a grid of its son jobs. One
 * query thread brings the father, which ReadFather puts into m_fatherDoc and DisplayFatherData
 * into the controls; another brings the sons, which MergeSons puts into the grid through m_sons.
 * Menu and key commands meet in OnCommand, which checks the sons' states where a rule applies and
 * sends control requests for the selected sons. The application type must be set and the father
 * document bound before OpenWindow. Late answers are possible, so handlers test m_cleanedUp and
 * the two data members.
 */
#include "rollbacks/detail_dist.h"

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/menu.h>

#include <algorithm>

#include "baselib.h"
#include "controls/icon_wnd.h"
#include "controls/resource_loader.h"
#include "controls/text_progress_ctrl.h"
#include "core/distributions/detail_distribution_texts.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/joblists/report_menu.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "distributions/details_prefs.h"
#include "jobdef/job_session_calls.h"
#include "joblists/abort_dlg.h"
#include "joblists/command_error.h"
#include "joblists/commands.h"
#include "joblists/control_request_table.h"
#include "joblists/detail_panels.h"
#include "joblists/detail_window_steps.h"
#include "joblists/hold_dialog.h"
#include "joblists/job_reports.h"
#include "joblists/job_window_threads.h"
#include "joblists/shared_dialogs.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/help.h"
#include "shell/main_frame.h"
#include "shell/menu_text_helpers.h"
#include "shell/replicationutil.h"
#include "ui/menus.h"
#include "ui/resources.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"

namespace {

using ui::ControlKind;
namespace fields = sons_fields;

const char* const kCaption = "Rollback Details";
constexpr int kAllStates = 2015;
constexpr int kScheduledState = 7;
constexpr int kHelpTopic = 60;
constexpr int kOutOfMemory = 4097;
constexpr int kJobStateImages = 185;  // the job state pictures, 16 by 16
constexpr int kPerEdgeScope = 2;
constexpr int kRollbackViewMode = 153;
constexpr int kFirstStreamReport = ID_REPORT_FIRST_STREAM;
// The rollbacks of one job: of a replication, of one edge, of an upload.
constexpr int kSingleRollbackBits = 256 | 512 | 1024;
constexpr unsigned kReadOnly = ui::kControlReadOnly;
constexpr int kRefreshCommand = 1143;  // F5
constexpr int kCommandKeys = 304;      // the detail windows' job command keys
constexpr int kStateStrip = 185;       // the job state images

// The number after the visible flag runs from 0 to 54 without a gap, in the order of the rows, so
// an inserted control shifts those after it. The layout keeps 7 units free at each side: the sons'
// place ends at 7 + 623 = 630 in a template 637 wide. The stage bars stand 126 apart (7, 133, 259,
// 385, 511), and the last is 119 wide instead of 120 to end at 630 too.
constexpr ui::ControlSpec kControls[] = {
    {IDC_RD_GENERAL, ControlKind::GroupBox, "General", true, 0, {7, 4, 300, 88}},
    DetailLabel(IDC_RD_LABEL_ID, "Job ID:", 1, 14, 16, 80),
    DetailField(IDC_RD_ID, 2, 96, 16, 150),
    DetailLabel(IDC_RD_LABEL_NAME, "Name:", 3, 14, 28, 80),
    DetailField(IDC_RD_NAME, 4, 96, 28, 204),
    DetailLabel(IDC_RD_LABEL_STATE, "State:", 5, 14, 40, 80),
    DetailField(IDC_RD_STATE, 6, 96, 40, 150),
    DetailLabel(IDC_RD_LABEL_STAGE, "Stage:", 7, 14, 52, 80),
    DetailField(IDC_RD_STAGE, 8, 96, 52, 204),
    DetailLabel(IDC_RD_LABEL_PRIORITY, "Priority Level:", 9, 14, 64, 80),
    DetailField(IDC_RD_PRIORITY, 10, 96, 64, 150),
    DetailLabel(IDC_RD_LABEL_RETRIES, "Recovery Attempts:", 11, 14, 76, 80),
    DetailField(IDC_RD_RETRIES, 12, 96, 76, 150),
    {IDC_RD_ICON_FRAME, ControlKind::Static, "", true, 13, {270, 14, 24, 24}},
    {IDC_RD_MESSAGE_GROUP, ControlKind::GroupBox, "&System Message", true, 14, {312, 4, 318, 48}},
    {IDC_RD_MESSAGE,
     ControlKind::Edit,
     "",
     true,
     15,
     {318, 15, 306, 32},
     kReadOnly | ui::kControlMultiline},
    {IDC_RD_REPORTS_GROUP, ControlKind::GroupBox, "&Reports", true, 16, {312, 56, 318, 36}},
    {IDC_RD_REPORTS, ControlKind::ComboBox, "", true, 17, {318, 70, 240, 80}},
    {IDC_RD_VIEW, ControlKind::PushButton, "&View", true, 18, {574, 69, 50, 14}},
    {IDC_RD_COMMANDS, ControlKind::GroupBox, "Commands", true, 19, {7, 96, 300, 64}},
    DetailLabel(IDC_RD_LABEL_PRE, "Pre Command:", 20, 14, 108, 92),
    DetailEdit(IDC_RD_PRE, 21, 108, 107, 192),
    DetailLabel(IDC_RD_LABEL_PRE_PARAM, "Pre Command Param:", 22, 14, 120, 92),
    DetailEdit(IDC_RD_PRE_PARAM, 23, 108, 119, 192),
    DetailLabel(IDC_RD_LABEL_POST, "Post Command:", 24, 14, 132, 92),
    DetailEdit(IDC_RD_POST, 25, 108, 131, 192),
    DetailLabel(IDC_RD_LABEL_POST_PARAM, "Post Command Param:", 26, 14, 144, 92),
    DetailEdit(IDC_RD_POST_PARAM, 27, 108, 143, 192),
    {IDC_RD_EDGES, ControlKind::GroupBox, "Edges", true, 28, {312, 96, 140, 64}},
    DetailLabel(IDC_RD_LABEL_TOTAL, "Total Number of Edges:", 29, 318, 108, 90),
    DetailField(IDC_RD_TOTAL, 30, 410, 108, 36),
    DetailLabel(IDC_RD_LABEL_RUNNING, "Running:", 31, 318, 118, 90),
    DetailField(IDC_RD_RUNNING, 32, 410, 118, 36),
    DetailLabel(IDC_RD_LABEL_COMPLETED, "Completed:", 33, 318, 128, 90),
    DetailField(IDC_RD_COMPLETED, 34, 410, 128, 36),
    DetailLabel(IDC_RD_LABEL_FAILED, "Failed:", 35, 318, 138, 90),
    DetailField(IDC_RD_FAILED, 36, 410, 138, 36),
    DetailLabel(IDC_RD_LABEL_ABORTED, "Aborted:", 37, 318, 148, 90),
    DetailField(IDC_RD_ABORTED, 38, 410, 148, 36),
    {IDC_RD_SCHEDULING, ControlKind::GroupBox, "Scheduling", true, 39, {456, 96, 174, 64}},
    DetailLabel(IDC_RD_LABEL_SUBMIT, "Submission Time:", 40, 462, 108, 62),
    DetailField(IDC_RD_SUBMIT, 41, 526, 108, 100),
    DetailLabel(IDC_RD_LABEL_END, "End Time:", 42, 462, 120, 62),
    DetailField(IDC_RD_END, 43, 526, 120, 100),
    DetailLabel(IDC_RD_LABEL_SCHEDULED, "Scheduled Time:", 44, 462, 132, 62),
    {IDC_RD_SCHEDULED,
     ControlKind::Edit,
     "",
     true,
     45,
     {526, 131, 100, 24},
     kReadOnly | ui::kControlMultiline},
    {IDC_RD_SONS, ControlKind::Static, "", true, 46, {7, 166, 623, 196}},
    DetailField(IDC_RD_BAR_INIT, 47, 7, 368, 120),
    DetailField(IDC_RD_BAR_PRE, 48, 133, 368, 120),
    DetailField(IDC_RD_BAR_RELOADING, 49, 259, 368, 120),
    DetailField(IDC_RD_BAR_POST, 50, 385, 368, 120),
    DetailField(IDC_RD_BAR_CLEANUP, 51, 511, 368, 119),
    {IDC_RD_BUSY_LABEL, ControlKind::Static, "Retrieving job...", true, 52, {7, 396, 70, 9}},
    DetailField(IDC_RD_BUSY_BAR, 53, 80, 396, 200),
    {IDCANCEL, ControlKind::PushButton, "Close", true, 54, {580, 394, 50, 14}},
};

constexpr ui::DialogTemplate kTemplate{IDD_ROLLBACK_DETAIL_DIST, "Rollback", 637, 416, kControls};

constexpr int kBoldIds[] = {
    IDC_RD_GENERAL,       IDC_RD_MESSAGE_GROUP, IDC_RD_REPORTS_GROUP, IDC_RD_COMMANDS,
    IDC_RD_EDGES,         IDC_RD_SCHEDULING,    IDC_RD_LABEL_ID,      IDC_RD_LABEL_NAME,
    IDC_RD_LABEL_RETRIES, IDC_RD_LABEL_TOTAL,   IDC_RD_LABEL_RUNNING, IDC_RD_LABEL_COMPLETED,
    IDC_RD_LABEL_FAILED,  IDC_RD_LABEL_ABORTED, IDC_RD_LABEL_POST,    IDC_RD_LABEL_POST_PARAM,
};

// The order counts: a bar's index here is also its index in the names of InitStageBars and in the
// percentages of UpdateStageBars. Index 2, for example, is the Reloading bar in all three.
constexpr int kStageBarIds[] = {IDC_RD_BAR_INIT, IDC_RD_BAR_PRE, IDC_RD_BAR_RELOADING,
                                IDC_RD_BAR_POST, IDC_RD_BAR_CLEANUP};

// Menu 1012; its third pop-up is the sons' context menu.
constexpr ui::MenuItem kHoldItems[] = {
    {ID_SON_HOLD_UNTIL, "Hold &Until...\tCtrl+Shift+Left", {}},
    {ID_SON_HOLD_INDEFINITELY, "&Hold Indefinitely\tCtrl+Left", {}},
};
// The Hold entry has no id of its own, so BuildContextMenu finds it by its label. A changed label
// must be changed there as well, or the pop-up stays grey.
constexpr ui::MenuItem kActionItems[] = {
    {ID_RD_DETAIL, "&Detail\tSpace", {}},
    {0, nullptr, {}},
    {ID_SON_ABORT, "&Abort\tCtrl+End", {}},
    {ID_SON_DELETE, "&Delete\tDel", {}},
    {0, "&Hold", kHoldItems},
    {ID_SON_CONTINUE, "&Continue\tCtrl+Right", {}},
    {0, nullptr, {}},
    {ID_SON_PROPERTIES, "&Properties\tCtrl+Space", {}},
};
constexpr ui::MenuItem kRefreshItems[] = {{kRefreshCommand, "&Refresh\tF5", {}}};
constexpr ui::MenuItem kMenuBar[] = {
    {0, "&File", kRefreshItems},
    {0, "&View", kRefreshItems},
    {0, "&Actions", kActionItems},
};
constexpr ui::MenuResource kMenus[] = {{IDR_ROLLBACK_DETAIL_MENU, kMenuBar}};

CString Decimal(int value) {
    return CString::Format("%d", value);
}

// Handed to the father document as its error reporter; the message gets no parent window, as the
// document knows none.
void ShowDocumentError(const CString& text, const char* caption) {
    CheckError(nullptr, text, caption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
}

// Runs while the library's statics are set up, before a window of this class can be asked for. The
// static anchor gives ModuleOf an address inside this library, so the menu is registered under its
// module. The value kept is that of the last step, the dialog's registration.
const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.menus = kMenus});
    SetDetailsDialogFactory(kDetailDialogRollback, MakeDetailsDialog<CRollbackDetailDist>);
    return RegisterSharedDialog(kTemplate);
}();

// The base class finds this window's controls and timers through these ids, so an id changed in
// kControls must be changed here too.
constexpr DistributionDetailsParts kParts{
    .templateId = IDD_ROLLBACK_DETAIL_DIST,
    .caption = kCaption,
    .traceName = "CRollbackDetailDist",
    .helpTopic = kHelpTopic,
    .refreshKey = false,  // the window's keys: F5 is kRefreshCommand
    .jobIdText = IDC_RD_ID,
    .message = IDC_RD_MESSAGE,
    .reports = IDC_RD_REPORTS,
    .view = IDC_RD_VIEW,
    .iconFrame = IDC_RD_ICON_FRAME,
    .stateIcon = IDC_RD_STATE_ICON,
    .stateStrip = kStateStrip,
    .busyBar = IDC_RD_BUSY_BAR,
    .busyLabel = IDC_RD_BUSY_LABEL,
    .sonsList = IDC_RD_SONS,
    .belowListFirst = IDC_RD_BAR_INIT,
    .belowListLast = IDC_RD_BUSY_LABEL,
    .busyTimer = IDT_RD_BUSY,
    .releaseTimer = IDT_RD_RELEASE,
    .refreshTimer = IDT_RD_REFRESH,
};

}  // namespace

CRollbackDetailDist::CRollbackDetailDist() : CDistributionDetailsBase(kParts) {
    (void)g_registered;
    // Set before the document is made, so the reporter is already there for its first error.
    SetRollbackDistDetailDocReporter(ShowDocumentError);
    m_fatherDoc = std::make_unique<CRollbackDistDetailDoc>();
    SetAccelerators(kCommandKeys);
    // Bound without an id, so all menu commands and keys arrive in OnCommand, which passes on
    // those it does not know.
    Bind(wxEVT_MENU, &CRollbackDetailDist::OnCommand, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewReport(); }, IDC_RD_VIEW);
    Bind(wxEVT_CONTEXT_MENU, &CRollbackDetailDist::OnContextMenu, this);
    Bind(EVT_DXGRID, &CRollbackDetailDist::OnGridEvent, this);
}

// Replaces the father document only when its kind no longer fits the type. A replacement starts
// anew, without what the old one had read or was bound to, so the type has to be set before the
// document is bound.
void CRollbackDetailDist::SetApplicationType(int type) {
    m_applicationType = type;
    const bool single = IsSingleRollback();
    if (m_fatherDoc && m_fatherDoc->IsEdgeRollback() != single)
        m_fatherDoc = std::make_unique<CRollbackDistDetailDoc>(single);
}

// The mask is 256 + 512 + 1024 = 1792. Type 512 gives 512 & 1792 = 512, a single job; type 64
// gives 0, a rollback with edges. The answer chooses the document's kind, the title and whether
// the edge counts are shown.
bool CRollbackDetailDist::IsSingleRollback() const {
    return (m_applicationType & kSingleRollbackBits) != 0;
}

// The workers stop first, as their query source was made from this window. CleanUp follows only if
// the window's end has not already run it.
CRollbackDetailDist::~CRollbackDetailDist() {
    StopWorkers();
    if (!m_cleanedUp) CleanUp();
    // The grid outlives the pictures it borrows.
    if (CdxDBGrid* grid = GetGrid()) grid->SetImageList(nullptr);
}

// An unbound document has no job to show, so the window is not opened and the caller gets FALSE.
BOOL CRollbackDetailDist::OpenWindow() {
    if (!m_fatherDoc || !m_fatherDoc->IsBound()) return FALSE;
    return CDistributionDetailsBase::OpenWindow();
}

// Null until CreateGrid has run: the template's static control has the same id, but the cast
// refuses it. Callers therefore test the result.
CdxDBGrid* CRollbackDetailDist::GetGrid() const {
    return dynamic_cast<CdxDBGrid*>(GetDlgItem(IDC_RD_SONS));
}

// Replaces the template's five fields by text bars. These names are the first texts; later only
// the Reloading bar's text is changed, by UpdateStageBars.
void CRollbackDetailDist::InitStageBars() {
    static const char* const kNames[] = {"Init", "Pre-Command", "Reloading", "Post-Command",
                                         "Cleanup"};
    for (size_t bar = 0; bar < std::size(kStageBarIds); ++bar) {
        if (CTextProgressCtrl* control = ReplaceWithTextBar(GetDlgItem(kStageBarIds[bar]), true)) {
            control->SetText(kNames[bar]);
        }
    }
}

// The template keeps a place for the grid; the grid takes its rectangle
// and its id.
void CRollbackDetailDist::CreateGrid() {
    wxWindow* place = GetDlgItem(IDC_RD_SONS);
    if (place == nullptr) return;
    // Read before Destroy, as the rectangle goes with the window. The placeholder must be gone
    // before the grid is made, or two windows would share the id and GetGrid could find the wrong
    // one.
    const wxRect rect = place->GetRect();
    place->Destroy();
    auto* grid = new CdxDBGrid(this, IDC_RD_SONS, rect.GetPosition(), rect.GetSize());
    // The fields are defined first, since the columns name them. The dataset is made active only
    // after SetColumns, and MergeSons takes no answer while it is inactive.
    DefineRollbackSonsFields(grid->GetDataSet());
    const char* const kDate = "hh:mm:ss dd/mm/yy";
    std::vector<DxGridColumn> columns = {
        {fields::kUniqueId, "Job ID", 80, true, "", true, "# Jobs", false},
        {fields::kState, "State", 120, true, "", false, "", false},
        {fields::kStage, "Stage", 90, true, "", false, "", false},
        {fields::kCompletionMessage, "Completion Message", 130, true, "", false, "", false},
        {fields::kName, "Name", 80, true, "", false, "", false},
        {fields::kDescription, "Description", 90, true, "", false, "", false},
        {fields::kType, "Type", 70, true, "", false, "", false},
        {fields::kEdge, "Edge", 70, true, "", false, "", false},
        {fields::kSubmitTime, "Submit Time", 70, true, kDate, false, "", false},
        {fields::kEndTime, "End Time", 70, true, kDate, false, "", false},
        {fields::kPriority, "Priority", 70, true, "", false, "", false},
        {fields::kScheduledTime, "Scheduled Time", 70, false, kDate, false, "", false},
    };
    // The State column shows the job lists' state picture of each son, in
    // grey; the Completion Message reads in blue.
    wxBitmap strip = CResourceLoader().LoadImage(kJobStateImages, IMAGE_BITMAP, 0, 0, 0);
    // A strip that cannot be loaded does not stop the window; the grid is then left without state
    // pictures.
    if (strip.IsOk()) {
        m_stateImages = std::make_unique<wxImageList>(16, 16, true);
        // The strip is 320 wide and a picture 16, so it gives 20 pictures. Magenta is the mask
        // colour and is not drawn.
        m_stateImages->Add(strip, wxColour(255, 0, 255));
        grid->SetImageList(m_stateImages.get());
    }
    // MapSonState gives a picture number and a shown text for one stored state. The picture is
    // taken here; the text is taken in OnGridEvent when the cell is drawn.
    grid->SetImageOfText(fields::kState,
                         [](const CString& stored) { return MapSonState(stored).image; });
    grid->SetTextColour(fields::kState, wxColour(128, 128, 128));
    grid->SetTextColour(fields::kCompletionMessage, wxColour(0, 0, 255));
    // The headers speak the edition's words (a QMT console's sons run on
    // satellites).
    for (DxGridColumn& column : columns) column.caption = ReplaceTextJ5ToQMT(column.caption);
    grid->SetColumns(std::move(columns));
    grid->GetDataSet().SetActive(true);
    // Made last, because it works on the dataset prepared above. Errors it reports are shown over
    // this window, with the error stack when it asks for that.
    m_sons = std::make_unique<RollbackSonsList>(
        grid->GetDataSet(), GetCommunication(), [this](const CString& text, bool withStack) {
            CheckError(this, text, kCaption, withStack ? TRUE : FALSE, MB_OK | MB_ICONSTOP, FALSE);
        });
}

// The order matters: the grid takes its place before the bars and the first display, and the
// threads start only once there are controls to fill. Without a grid the method returns FALSE
// before any thread has been started. Refreshing begins last, when both the grid and the threads
// are there.
BOOL CRollbackDetailDist::OnInitDialog() {
    CScrollDialog::OnInitDialog();
    InitCommonControls(std::vector<int>(std::begin(kBoldIds), std::end(kBoldIds)));
    CreateGrid();
    if (GetGrid() == nullptr) return FALSE;
    InitStageBars();

    ShowFirstFather();
    DisplayFatherData();

    m_fatherThread = StartQueryThread(true);
    m_sonsThread = StartQueryThread(false);
    // If job 12 rolls back the single job 7, the title reads "Rollback Job [12] : of Job [7]";
    // with edges it says "of Distribution Job [7]". Without a document the second id is empty.
    const CString original = m_fatherDoc ? m_fatherDoc->m_distributionJobId : CString();
    SetTitle(CString::Format(IsSingleRollback() ? "Rollback Job [%s] : of Job [%s]"
                                                : "Rollback Job [%s] : of Distribution Job [%s]",
                             m_jobId, original));
    if (IsSingleRollback()) {
        // One job rolled back: no edges to count.
        for (int id : {IDC_RD_EDGES, IDC_RD_LABEL_TOTAL, IDC_RD_TOTAL, IDC_RD_LABEL_RUNNING,
                       IDC_RD_RUNNING, IDC_RD_LABEL_COMPLETED, IDC_RD_COMPLETED,
                       IDC_RD_LABEL_FAILED, IDC_RD_FAILED, IDC_RD_LABEL_ABORTED, IDC_RD_ABORTED}) {
            if (wxWindow* item = GetDlgItem(id)) item->Hide();
        }
    }

    StartRefreshing(GetGrid());
    MeasureSonsList();
    return TRUE;
}

// Makes the thread for either query; the father flag tells the two apart. The application type is
// handed over here, so a type set later does not reach a thread already made.
std::shared_ptr<CDetailsQueryThread> CRollbackDetailDist::MakeQueryThread(bool father) {
    auto thread =
        std::make_shared<CRollbackDistQueryThread>(MakeConsoleDistributionQuerySource(this));
    thread->m_is_father = father ? 1 : 0;
    thread->m_father_app_type = m_applicationType;
    thread->m_single_job = IsSingleRollback() ? 1 : 0;
    return thread;
}

// The bias is kept twice: ReadFather uses the member for the father's times, and the sons' list
// has its own. MergeSons sets the latter again before each merge.
void CRollbackDetailDist::TakeFirstQueryZone(const CenterZone& zone) {
    m_minutesFromGmt = zone.minutesFromGmt;
    if (m_sons) m_sons->SetMinutesFromGmt(zone.minutesFromGmt);
}

// Asks for the next answer about the sons. m_sonsMaySend is cleared first, and a completed merge
// sets it again, so it stays FALSE while an answer is on its way. A father that is still scheduled
// has no sons to ask for, so nothing is posted.
void CRollbackDetailDist::RefreshSonsQuery() {
    m_sonsMaySend = FALSE;
    if (m_fatherDoc && m_fatherDoc->m_state == kScheduledState) {
        m_sonsArrived = TRUE;  // no edges yet: the busy bar completes
        return;
    }
    if (!PostQuery(m_sonsThread, kAllStates)) {
        Trace("RefreshSonsQuery no sons thread");
        return;
    }
    // Reached only after a successful post, so queries that found no thread are not counted.
    ++m_sonsPosted;
}

// Returns false once DropFatherData has run, so a late answer is ignored.
bool CRollbackDetailDist::ReadFather(const char* jobBuffer, const char* schedulerBuffer) {
    return m_fatherDoc && m_fatherDoc->GetDetailData(jobBuffer, schedulerBuffer, m_minutesFromGmt);
}

// Writes the document to the controls. It also runs before the first answer: m_state is then
// negative, the icon is left alone and the numbers stay empty, so that an unread count does not
// show as a real 0.
void CRollbackDetailDist::DisplayFatherData() {
    if (!m_fatherDoc) return;
    const CRollbackDistDetailDoc& doc = *m_fatherDoc;
    if (m_stateIcon != nullptr && doc.m_state >= 0) {
        m_stateIcon->SetIcon(
            GetJobStateImageIndex(doc.m_state, doc.m_runType, m_applicationType, 0), TRUE);
    }
    m_existingReports = doc.m_existingReports;
    // Copied, so that only the shown text gets its line ends changed and the document keeps the
    // message as it was read.
    CString message = doc.m_systemMessage;
    NormalizeNewLines(message);
    const bool read = doc.m_state >= 0;
    const std::pair<int, CString> texts[] = {
        {IDC_RD_NAME, doc.m_name},
        {IDC_RD_ID, m_jobId},
        {IDC_RD_POST, doc.m_centerPostCommand},
        {IDC_RD_POST_PARAM, doc.m_centerPostParameter},
        {IDC_RD_PRE, doc.m_centerPreCommand},
        {IDC_RD_PRE_PARAM, doc.m_centerPreParameter},
        {IDC_RD_PRIORITY, read ? Decimal(doc.m_priority) : CString()},
        {IDC_RD_SUBMIT, doc.m_submitTime},
        {IDC_RD_END, doc.m_endTime},
        {IDC_RD_MESSAGE, message},
        {IDC_RD_STATE, doc.m_stateText},
        {IDC_RD_STAGE, doc.m_stageText},
        {IDC_RD_ABORTED, read ? Decimal(doc.m_abortedEdges) : CString()},
        {IDC_RD_FAILED, read ? Decimal(doc.m_failedEdges) : CString()},
        {IDC_RD_RUNNING, read ? Decimal(doc.m_runningEdges) : CString()},
        {IDC_RD_COMPLETED, read ? Decimal(doc.m_completedEdges) : CString()},
        {IDC_RD_TOTAL, read ? Decimal(doc.m_totalEdges) : CString()},
        {IDC_RD_SCHEDULED, doc.m_scheduledText},
        {IDC_RD_RETRIES, read ? Decimal(doc.m_attemptNumber) : CString()},
    };
    for (const auto& [id, text] : texts) SetShownText(GetDlgItem(id), text);
    // The rows are filled only while the combo is closed, so a refresh does not change the list
    // under the user's hand.
    if (m_comboClosed) FillReports(RollbackReportRows(m_existingReports));
    // View opens the chosen report: with none to choose it has nothing to do.
    if (wxWindow* view = GetDlgItem(IDC_RD_VIEW)) {
        const auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RD_REPORTS));
        view->Enable(reports != nullptr && reports->GetCount() > 0 && m_existingReports != 0);
    }
}

// An answer can still arrive when the window has been cleaned up; it is dropped before its records
// are looked at.
void CRollbackDetailDist::OnDisplayList(query_context* context) {
    if (m_cleanedUp || !m_sons) return;
    MergeSons(EdgeAnswerOf(context));
}

// Puts one answer about the sons into the grid. Both flags are set only at the end: after an
// inactive dataset or a grid error they keep their values, and m_sonsMaySend is not set again.
void CRollbackDetailDist::MergeSons(const EdgeAnswer& answer) {
    CdxDBGrid* grid = GetGrid();
    if (m_cleanedUp || !m_sons || grid == nullptr) return;
    if (!grid->GetDataSet().Active()) {
        CheckError(this,
                   "Jobs list dataset is not in active state.\nNew version of "
                   "libadminconsole.so is needed.Please contact support.\n",
                   kCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
        // The window's thread ends once this send has returned.
        if (std::shared_ptr<CThreadInfo> record = m_threadInfo.lock()) {
            ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 1, 0});
        }
        return;
    }
    // The sons' times follow the console connection's center bias.
    CCommunication* communication = GetCommunication();
    // Set before Merge, which turns the sons' times into local ones. Without a connection the bias
    // from the first query's zone is used.
    m_sons->SetMinutesFromGmt(
        communication != nullptr ? communication->GetControllerMinutesFromGmt() : m_minutesFromGmt);
    // The flag tells Merge whether the sons had already been taken once, so it is read before this
    // answer sets it.
    const SonsMergeEnd end = m_sons->Merge(answer, m_sonsArrived != FALSE);
    if (end == SonsMergeEnd::kGridError) return;
    FitColumnsToTexts();
    m_sonsMaySend = TRUE;
    m_sonsArrived = TRUE;
}

// Every column at least as wide as its widest cell and its footer: a long
// stage or a time is neither cut nor drawn over the next column.
void CRollbackDetailDist::FitColumnsToTexts() {
    CdxDBGrid* grid = GetGrid();
    if (grid == nullptr) return;
    constexpr int kMargins = 8;
    constexpr int kPicture = 16 + 4;  // the State column's picture before its text
    wxGrid* cells = grid->GetGridWindow();
    // Cells and footer are measured each with their own font, as the same text can differ in width
    // between them.
    wxClientDC cellText(cells->GetGridWindow());
    cellText.SetFont(cells->GetDefaultCellFont());
    wxClientDC footerText(grid->GetFooterWindow());
    footerText.SetFont(grid->GetFooterWindow()->GetFont());
    std::vector<DxGridColumn> columns = grid->GetColumns();
    bool widened = false;
    // Counts visible columns, as the inner grid has only those, while i counts all. If column 2 is
    // hidden, i = 3 goes with col = 2; that is why col moves on only past a visible column.
    int col = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].visible) continue;
        int needed = footerText.GetTextExtent(grid->FooterText(static_cast<int>(i))).x;
        for (int row = 0; row < cells->GetNumberRows(); ++row) {
            int text = cellText.GetTextExtent(cells->GetCellValue(row, col)).x;
            if (columns[i].field == fields::kState) text += kPicture;
            needed = std::max(needed, text);
        }
        // A State text 100 wide needs 100 + 20 for the picture + 8 for the margins = 128, so a
        // column 120 wide grows to 128. Columns only grow here: one already wider, for instance by
        // the user's hand, keeps its width.
        needed += kMargins;
        if (needed > cells->GetColSize(col)) {
            columns[i].width = needed;
            widened = true;
        }
        ++col;
    }
    // The columns are set again only if one has grown, so most refreshes need not lay the grid out
    // anew.
    if (widened) grid->SetColumns(std::move(columns));
}

// The bars show the focused son's progress and not the father's, so they must follow a click, an
// arrow key and a refresh.
void CRollbackDetailDist::UpdateStageBars() {
    if (!m_sons) return;
    const RollbackStageBars bars = ComputeRollbackStageBars(m_sons->GetFocusedSonRecord());
    for (size_t bar = 0; bar < std::size(kStageBarIds); ++bar) {
        CTextProgressCtrl* control = GetBar(kStageBarIds[bar]);
        if (control == nullptr) continue;
        if (kStageBarIds[bar] == IDC_RD_BAR_RELOADING && control->GetText() != bars.reloadingText) {
            control->SetText(bars.reloadingText);
        }
        // Compared first, so that a bar whose value is unchanged is not redrawn at each refresh.
        if (control->GetPos() != bars.percent[bar]) {
            control->SetPos(bars.percent[bar]);
            control->Redraw();
        }
    }
}

void CRollbackDetailDist::OnGridEvent(DxGridEvent& event) {
    CdxDBGrid* grid = GetGrid();
    if (grid == nullptr) return;
    const std::vector<DxGridColumn>& columns = grid->GetColumns();
    // The event may carry no column. The number is tested before it is used as an index, and an
    // unknown column leaves the field name empty, which matches none of the fields below.
    const bool known = event.column >= 0 && event.column < static_cast<int>(columns.size());
    const CString field = known ? columns[static_cast<size_t>(event.column)].field : CString();
    const bool date = field == fields::kSubmitTime || field == fields::kEndTime ||
                      field == fields::kScheduledTime;
    switch (event.DispatchId()) {
        case kDxEventCellText: {
            if (!known || event.row < 0) break;
            const DataSet& data = grid->GetDataSet();
            if (date) {
                // A date is formatted from the value stored in the dataset, since the event's text
                // is already a text. The state below is mapped from the event's text instead.
                event.text = FormatSonDate(data.ValueAt(event.row, data.FieldIndex(field)));
            } else if (field == fields::kState) {
                event.text = MapSonState(event.text).shown;
            }
            break;
        }
        case kDxEventFooterText: {
            // Every footer on its own cell under its column: the Submit Time
            // and End Time footers side by side must not read as one line.
            event.colour = FooterBackgroundColour();
            const DataSet& data = grid->GetDataSet();
            // Only the empty list gets a text here; with sons in it, the Job ID footer keeps what
            // the grid has put there.
            if (field == fields::kUniqueId && data.RecordCount() == 0) {
                event.text = "No Jobs";
            } else if (field == fields::kSubmitTime || field == fields::kEndTime) {
                // Finds the latest time over all rows and passes over those without a date. End
                // times of 10:05, none and 10:20 give "Last: " with 10:20; if no row has a date,
                // the footer says "N.A."
                std::optional<wxDateTime> latest;
                const int index = data.FieldIndex(field);
                for (int row = 0; row < data.RecordCount(); ++row) {
                    const DataValue value = data.ValueAt(row, index);
                    const auto* when = std::get_if<wxDateTime>(&value);
                    if (when != nullptr && (!latest || when->IsLaterThan(*latest))) latest = *when;
                }
                event.text = latest ? "Last: " + FormatSonDate(*latest) : CString("N.A.");
            }
            break;
        }
        case kDxEventColumnLayout:
            grid->FitColumns();
            break;
        case kDxEventClick:
            UpdateStageBars();
            break;
        case kDxEventKeyDown:
            if ((event.key == WXK_UP || event.key == WXK_DOWN) && event.shift == 0) {
                // The key arrives before the grid has moved its focus. Called at once,
                // UpdateStageBars would still read the son that is being left, so it is put off
                // until this event is done.
                CallAfter([this] { UpdateStageBars(); });
            }
            break;
        default:
            event.Skip();
    }
}

// The fields and bars are brought up to date before the grid is enabled, so the user does not act
// on the old display.
void CRollbackDetailDist::OnBusyReleased() {
    UpdateStageBars();
    DisplayFatherData();
    if (CdxDBGrid* grid = GetGrid()) grid->Enable();
}

// ---- commands ----------------------------------------------------------------

std::vector<std::optional<int>> CRollbackDetailDist::SelectedStates() {
    std::vector<std::optional<int>> states;
    if (!m_sons) return states;
    for (int i = 0; i < m_sons->GetSelectedCount(); ++i) {
        CQueryDoc* son = m_sons->GetSelectedSonRecord(i);
        // A selected row without a record keeps its place as an empty value, so the rule sees one
        // entry for each selected son and can judge the unknown one too.
        states.push_back(son != nullptr ? std::optional<int>(son->m_state) : std::nullopt);
    }
    return states;
}

bool CRollbackDetailDist::UpdateCommandState(int command) {
    if (!m_sons) return false;
    try {
        // From two sons on, the states of all of them decide. With one or none the focused son
        // decides, and then its hold mode counts as well.
        if (m_sons->GetSelectedCount() >= 2) return SonsListAllows(command, SelectedStates());
        CQueryDoc* son = m_sons->GetFocusedSonRecord();
        return son != nullptr && SingleSonAllows(command, son->m_state, son->m_holdMode);
    } catch (const std::exception&) {
        // If the selection cannot be read, the command counts as not allowed.
        return false;
    }
}

void CRollbackDetailDist::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    // The rules are applied here as well as in the context menu, because a key reaches this method
    // without a menu being built, and a grey item would not stop it.
    const bool ruled = id == ID_SON_ABORT || id == ID_SON_CONTINUE || id == ID_SON_HOLD_UNTIL ||
                       id == ID_SON_HOLD_INDEFINITELY || id == ID_SON_PROPERTIES;
    if (ruled && !UpdateCommandState(id)) return;
    switch (id) {
        case ID_SON_ABORT:
            CommonCommand("Abort", kControlAbort, 0);
            break;
        case ID_SON_DELETE:
            CommonCommand("Delete", kControlDelete, 0);
            break;
        case ID_SON_HOLD_INDEFINITELY:
            CommonCommand("Hold", kControlHold, 0);
            break;
        case ID_SON_HOLD_UNTIL:
            OnMenuHoldUntil();
            break;
        case ID_SON_CONTINUE:
            CommonCommand("Continue", kControlContinue, 0);
            break;
        case ID_SON_PROPERTIES:
            OnStartReplication(kRollbackViewMode);
            break;
        case kRefreshCommand:
            OnRefresh();
            break;
        case ID_RD_SEND_TO_SUPPORT:
            OnMenuSendToSupport();
            break;
        case ID_REPORT_GENERAL:
        case ID_REPORT_LOCAL_PRE:
        case ID_REPORT_REMOTE_PRE:
        case ID_REPORT_LOCAL_POST:
        case ID_REPORT_REMOTE_POST:
        case ID_REPORT_ROLLBACK_RELOADER:
            OnEdgeReport(id);
            break;
        default:
            event.Skip();  // Space (Detail) and Ctrl+A do nothing here
    }
}

// Copies what a control request needs out of the records, so the result stays valid when a refresh
// replaces them. Selected rows without a record are left out, so the result can be shorter than
// the selection.
std::vector<SonControl> CRollbackDetailDist::SnapshotSelection() {
    std::vector<SonControl> snapshot;
    if (!m_sons) return snapshot;
    for (int i = 0; i < m_sons->GetSelectedCount(); ++i) {
        CQueryDoc* son = m_sons->GetSelectedSonRecord(i);
        if (son == nullptr) continue;
        snapshot.push_back({son->m_jobId, son->m_applicationType, son->m_runType});
    }
    return snapshot;
}

// Sends one control command for the selected sons: it takes them, asks the user, drops those no
// longer listed, splits the rest between two library calls and shows the outcomes. A hold time of
// 0 with kControlHold means an indefinite hold.
void CRollbackDetailDist::CommonCommand(const CString& name, int code, int holdTime) {
    if (!m_sons) return;
    // The sons are taken now: refreshes go on while the question is open.
    std::vector<SonControl> snapshot;
    try {
        snapshot = SnapshotSelection();
    } catch (const std::exception&) {
        CheckError(this, "Error in retrieving selected records data", kCaption, FALSE,
                   MB_OK | MB_ICONSTOP, FALSE);
        return;
    }
    if (snapshot.empty()) {
        Trace("CommonCommand no son selected");
        return;
    }
    CString reason;
    if (!ConfirmJobCommand(this, name, code, snapshot.size(), snapshot.front().jobId, true, reason))
        return;
    // Events go on while the question is open, so the window may have been cleaned up in the
    // meantime.
    if (m_cleanedUp || !m_sons) return;
    // Of three sons taken, one may have left the list since the question was put; the command then
    // goes out for the other two.
    const std::vector<SonControl> listed = StillListed(snapshot, *m_sons);
    if (listed.empty()) {
        Trace("CommonCommand the sons have left the list");
        return;
    }
    // Two lists, because per-edge requests go out through nodelink_sprd_control and the other jobs
    // through nodelink_control.
    const SonControlTables requests =
        SplitSonControls(listed, code, ControlParameterText(code, holdTime, reason, true));
    ControlRequestTable perEdge;
    ControlRequestTable jobs;
    for (auto [source, table] :
         {std::pair{&requests.perEdge, &perEdge}, std::pair{&requests.jobs, &jobs}}) {
        for (const ControlEntry& entry : *source) {
            // All entries are packed before anything is sent. An id that is too long, or a lack of
            // memory, therefore ends the command with no son touched.
            switch (table->AddEntry(entry)) {
                case ControlRequestTable::Added::kOk:
                    break;
                case ControlRequestTable::Added::kTooLong:
                    CheckError(
                        this,
                        CString::Format("Job id [%s] does not fit a control request", entry.jobId),
                        kCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
                    return;
                case ControlRequestTable::Added::kNoMemory:
                    // Put on the error stack first, because CheckError below gets no text of its
                    // own and shows what the stack holds.
                    err_set_error(kOutOfMemory, "CommonCommand", __FILE__, __LINE__);
                    CheckError(this, CString(), kCaption, TRUE, MB_OK | MB_ICONSTOP, FALSE);
                    return;
            }
        }
    }
    std::vector<ControlOutcome> outcomes;
    if (!perEdge.Empty()) {
        int affected = 0;
        control_req** result = nullptr;
        const int sent = nodelink_sprd_control(CenterSession(), perEdge.Data(), perEdge.Count(),
                                               kPerEdgeScope, &affected, &result);
        // The outcomes are copied out and the table is freed before the return value is tested, so
        // a table handed back by a failed call is freed too. A null table gives no outcomes.
        for (int n = 0; result != nullptr && n < affected; ++n) {
            if (result[n] != nullptr) {
                outcomes.push_back(ControlRequestTable::OutcomeOf(*result[n]));
            }
        }
        if (result != nullptr) nodelink_free_control_request_table(result, affected);
        if (sent == 0) {
            CheckError(this, "Error in command handling", kCaption, TRUE, MB_OK | MB_ICONSTOP,
                       FALSE);
            // Nothing has gone to the other jobs yet, so a failure of the per-edge call leaves
            // them as they are.
            return;
        }
    }
    if (!jobs.Empty()) {
        if (nodelink_control(CenterSession(), jobs.Data(), jobs.Count()) == 0) {
            CheckError(this, "Error in command handling", kCaption, TRUE, MB_OK | MB_ICONSTOP,
                       FALSE);
            return;
        }
        // This call hands back no table of its own; the outcomes are read from the request table
        // that was passed to it.
        for (const ControlOutcome& outcome : jobs.Outcomes()) outcomes.push_back(outcome);
    }
    const ActionErrorReport report = J5ActionErrors(name, outcomes);
    // When the outcomes give nothing to list, the command ends without a message.
    if (!report.showList) return;
    CCommandError list;
    for (const ActionErrorRow& row : report.rows) list.AddResult(row.verb, row.jobId, row.text);
    list.DoModal();
}

void CRollbackDetailDist::OnMenuHoldUntil() {
    CHoldDialog dialog;
    dialog.SetCommunication(GetCommunication());
    if (dialog.DoModal() != IDOK) return;
    // The same command as an indefinite hold; just the time chosen in the dialog tells them apart.
    // The sons are taken only now, after the dialog has closed.
    CommonCommand("Hold", kControlHold, dialog.m_holdTime);
}

// The list is what OnStartReplication searches for a running window. A viewer that is not recorded
// would not be found, and a second one could open for the same job.
void CRollbackDetailDist::AddViewer(const std::shared_ptr<CThreadInfo>& record) {
    if (!record || !m_threadList) return;
    RemoveAllUnTerminatedThreadsAndProcesses(m_threadList.get());
    m_threadList->push_back(record);
}

// Opens a window for the focused son, or brings forward the one already open. The match is by job
// id and mode, so the same job may have one window for each mode.
void CRollbackDetailDist::OnStartReplication(int mode) {
    CQueryDoc* son = m_sons ? m_sons->GetFocusedSonRecord() : nullptr;
    if (son == nullptr || !m_threadList) return;
    ui::DWORD running = 0;
    if (IsThreadRunning(m_threadList.get(), son->m_jobId, mode, &running)) {
        ui::PostThreadMessage(running, {ID_THREAD_SET_FOCUS_REQUEST, 0, 0});
        return;
    }
    std::shared_ptr<CThreadInfo> record;
    if (!InitThreadInfo(record)) return;
    StartJobWindowThread(mode, son->m_jobId, ui::WindowRef(this), record);
    // Recorded after the start, so the next call with this job and mode can find the thread.
    AddViewer(record);
}

void CRollbackDetailDist::OnViewReport() {
    auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RD_REPORTS));
    if (reports == nullptr || reports->GetSelection() < 0) return;
    const int index = reports->GetSelection();
    m_lastReport = reports->GetString(static_cast<unsigned>(index));
    // The client data is the report's bit itself, stored in the pointer's place. It is no address,
    // so it must not be followed or freed.
    const auto bit =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(reports->GetClientData(index)));
    std::shared_ptr<CThreadInfo> record;
    if (ReportSwitch(RollbackReportName(bit), m_jobId, nullptr, record, m_threadList.get(),
                     ui::WindowRef(this), -1, kFirstStreamReport)) {
        AddViewer(record);
    }
}

// Calls ReportSwitch the other way round from OnViewReport: the name is empty and the command id
// picks the report, where the combo's choice gives a name and -1. The report is of the focused
// son, not of the father.
void CRollbackDetailDist::OnEdgeReport(int commandId) {
    CQueryDoc* son = m_sons ? m_sons->GetFocusedSonRecord() : nullptr;
    if (son == nullptr) return;
    std::shared_ptr<CThreadInfo> record;
    if (ReportSwitch(CString(), son->m_jobId, nullptr, record, m_threadList.get(),
                     ui::WindowRef(this), commandId, kFirstStreamReport)) {
        AddViewer(record);
    }
}

void CRollbackDetailDist::OnMenuSendToSupport() {
    CQueryDoc* son = m_sons ? m_sons->GetFocusedSonRecord() : nullptr;
    if (son == nullptr) {
        if (DisplayAssertValidation(__FILE__, __LINE__, "Job is invalid for support",
                                    MB_ABORTRETRYIGNORE | MB_ICONSTOP)) {
            EndModal(IDCANCEL);
        }
        return;
    }
    wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    // Without another top window there is nobody to take the job, and a send to this window would
    // only come back here.
    if (main == nullptr || main == this) return;
    // A copy, sent rather than posted: the son's record may go with the
    // next answer, the copy goes when the main window has returned.
    auto copy = std::make_unique<CQueryDoc>();
    copy->Copy(son);
    std::shared_ptr<CThreadInfo> own = m_threadInfo.lock();
    ui::SendToWindow(ui::WindowRef(main),
                     {kSendToSupportMessage, reinterpret_cast<uintptr_t>(copy.get()),
                      own ? static_cast<intptr_t>(own->threadId) : 0});
}

// A null result means that no menu is to be shown: no sons list or grid, nothing selected, or a
// selection that cannot be read.
std::unique_ptr<wxMenu> CRollbackDetailDist::BuildContextMenu() {
    if (!m_sons || GetGrid() == nullptr) return nullptr;
    int selected = 0;
    try {
        selected = m_sons->GetSelectedCount();
    } catch (const std::exception&) {
        CheckError(this, "Error in retrieving list selected records", kCaption, FALSE,
                   MB_OK | MB_ICONSTOP, FALSE);
        return nullptr;
    }
    if (selected == 0) return nullptr;
    // Pop-ups count from 0, so 2 is Actions, the third on the bar. A menu put before it in
    // kMenuBar would change which one is loaded here.
    std::unique_ptr<wxMenu> menu(ui::LoadPopupMenu(IDR_ROLLBACK_DETAIL_MENU, 2));
    if (!menu) return nullptr;
    // OnCommand has no action for Detail, so the entry is taken out of the context menu.
    if (menu->FindItem(ID_RD_DETAIL) != nullptr) menu->Destroy(ID_RD_DETAIL);
    // Everything is grey first, and the steps below only enable. An item that no step names
    // therefore stays grey.
    EnableAllMenuItems(menu.get(), FALSE);
    // Enables both hold commands together with the entry that holds them, since a grey parent
    // would keep the user from opening it. Nothing is done when holding is not allowed, as all
    // items are grey already.
    const auto setHold = [&](bool allowed) {
        if (!allowed) return;
        menu->Enable(ID_SON_HOLD_UNTIL, true);
        menu->Enable(ID_SON_HOLD_INDEFINITELY, true);
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->GetItemLabel() == "&Hold") item->Enable(true);
        }
    };
    // With two or more sons, only the commands that can go to all of them are offered. Properties
    // stays grey and no report entries are added, as those belong to one son.
    if (selected >= 2) {
        const std::vector<std::optional<int>> states = SelectedStates();
        for (int id : {ID_SON_DELETE, ID_SON_ABORT, ID_SON_CONTINUE}) {
            menu->Enable(id, SonsListAllows(id, states));
        }
        // One rule, asked for Hold Until, decides for both hold commands.
        setHold(SonsListAllows(ID_SON_HOLD_UNTIL, states));
        return menu;
    }
    CQueryDoc* son = m_sons->GetFocusedSonRecord();
    if (son == nullptr) return nullptr;
    // Added after the items were greyed, so that step does not touch the report entries.
    CreateReportMenu(son, menu.get());
    menu->Enable(ID_SON_PROPERTIES, true);
    for (int id : {ID_SON_ABORT, ID_SON_DELETE, ID_SON_CONTINUE}) {
        menu->Enable(id, SingleSonAllows(id, son->m_state, son->m_holdMode));
    }
    setHold(SingleSonAllows(ID_SON_HOLD_UNTIL, son->m_state, son->m_holdMode));
    return menu;
}

void CRollbackDetailDist::OnContextMenu(wxContextMenuEvent& event) {
    std::unique_ptr<wxMenu> menu = BuildContextMenu();
    if (!menu) return;
    // A menu opened from the keyboard has no position; it is then put 5 by 5 pixels inside the
    // window's corner. The position is in screen coordinates while PopupMenu wants the window's
    // own, hence the two conversions.
    wxPoint where = event.GetPosition();
    where = where == wxDefaultPosition ? ClientToScreen(wxPoint(5, 5)) : where;
    PopupMenu(menu.get(), ScreenToClient(where));
}

// ---- the end -------------------------------------------------------------------

void CRollbackDetailDist::DropFatherData() {
    // ReadFather and DisplayFatherData test for the missing document and do nothing from then on.
    m_fatherDoc.reset();
}

void CRollbackDetailDist::DropSonsData() {
    // Empties the list but keeps the object, so a later test of m_sons still passes and finds no
    // sons.
    if (m_sons) m_sons->RemoveListItems();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
