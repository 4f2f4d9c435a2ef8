// The job list views' shared part: columns, rows, sorting, the filter,
// refresh, the connection commands, the status panes and the stage bar.
#define GUI_ASSERT_CAPTION "Jobs List"

#include "joblists/ctrl.h"

#include <wx/busyinfo.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <algorithm>

#include "baselib/debug.h"
#include "controls/list_geometry.h"
#include "controls/resource_loader.h"
#include "controls/text_progress_ctrl.h"
#include "core/joblists/columns.h"
#include "core/joblists/job_display_texts.h"
#include "core/joblists/layout.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "joblists/query.h"
#include "joblists/tooltip.h"
#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/main_frame.h"
#include "shell/preference_prop_sheet.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"
#include "ui/thread_messages.h"

namespace {

constexpr const char* kCaption = "Jobs List";
constexpr int kStateIconCount = 20;
constexpr int kIconSize = 16;
constexpr int kFilterDelayMs = 1000;
constexpr int kFrameInflate = 2;
constexpr int kFrameWidth = 2;
constexpr int kPaneMargin = 12;
constexpr int kJobsPane = 59139;
constexpr int kSelectedPane = 59138;
constexpr int kUserPane = 144;
constexpr int kCenterPane = 143;
constexpr int kRefreshPane = 145;
constexpr int kSatellitePane = 61478;
constexpr COLORREF kStageFilled = RGB(49, 101, 156);
constexpr COLORREF kStageTextFilled = RGB(255, 255, 166);
constexpr COLORREF kStageText = RGB(0, 0, 0);

CJobListCtrl::QueryFactory& Factory() {
    static CJobListCtrl::QueryFactory factory;
    return factory;
}

void Trace(const char* format, const CString& text = CString()) {
    new_dbg_str(kConsoleTraceMask, format, text.utf8_str().data());
}

JobListRow* RowAt(const wxListCtrl* list, long index) {
    return reinterpret_cast<JobListRow*>(list->GetItemData(index));
}

int PaneIndex(int paneId) {
    for (size_t i = 0; i < std::size(kStatusPaneIds); ++i)
        if (kStatusPaneIds[i] == paneId) return static_cast<int>(i);
    return -1;
}

wxColour FrameColour(PaneFrame frame) {
    if (frame == PaneFrame::Red) return wxColour(255, 0, 0);
    return wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK);
}

}  // namespace

JobListManageNode::~JobListManageNode() = default;
JobQueryControl::~JobQueryControl() = default;

JobListRow::~JobListRow() {
    delete record_;
}

CQueryDoc* JobListRow::Release() {
    CQueryDoc* record = record_;
    record_ = nullptr;
    return record;
}

int JobListRow::State() const {
    return record_ ? record_->m_state : 0;
}
int JobListRow::RunType() const {
    return record_ ? record_->m_runType : 0;
}
int JobListRow::Kind() const {
    return record_ ? record_->m_applicationType : 0;
}
int JobListRow::HoldMode() const {
    return record_ ? record_->m_holdMode : 0;
}
CString JobListRow::JobIdText() const {
    return record_ ? record_->m_jobId : CString();
}
CString JobListRow::StageText() const {
    return record_ ? record_->m_stageText : CString();
}
CString JobListRow::Message() const {
    return record_ ? record_->m_exitMessage : CString();
}
int JobListRow::DisplayStage() const {
    return record_ ? record_->m_displayStage : 0;
}
CString JobListRow::ProgressText(bool byFiles) const {
    if (!record_) return {};
    CString label;
    CString text;
    GetProgressString(*record_, label, text, TRUE, byFiles ? TRUE : FALSE);
    return text;
}

CJobListCtrl::CJobListCtrl(JobListEdition edition)
    : edition_(edition),
      m_stagePercents(edition == JobListEdition::QMT ? 6 : 10, 0),
      m_filterTimer(this, kFilterTimerId) {
    sink_ = MakeJobListSink(*this);
    JobMap().reserve(6000);
    CResourceLoader loader;
    wxIcon ssl = loader.LoadIcon(IDI_SSL, kIconSize, kIconSize, 0);
    if (ssl.IsOk()) m_sslIcon = wxBitmap(ssl);
}

CJobListCtrl::~CJobListCtrl() {
    m_filterTimer.Stop();
    // Every path that empties the list deletes its records; so does its end.
    for (long i = 0; i < GetItemCount(); ++i) delete RowAt(this, i);
}

void CJobListCtrl::SetQueryFactory(QueryFactory factory) {
    Factory() = std::move(factory);
}

std::shared_ptr<JobQueryControl> CJobListCtrl::MakeQueryControl(CJobListCtrl& view) {
    return Factory() ? Factory()(view) : MakeQueryThreadControl(view);
}

JobListSink& CJobListCtrl::Sink() {
    return *sink_;
}

std::unordered_map<int, int>& CJobListCtrl::JobMap() {
    return sink_->m_jobRows;
}

bool CJobListCtrl::Create(wxWindow* parent) {
    if (!wxListCtrl::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxBORDER_NONE))
        return false;
    SetName("job list");
    Bind(wxEVT_SIZE, &CJobListCtrl::OnSize, this);
    Bind(wxEVT_TIMER, &CJobListCtrl::OnTimer, this, kFilterTimerId);
    Bind(wxEVT_LIST_COL_CLICK, &CJobListCtrl::OnColumnClick, this);
    Bind(wxEVT_IDLE, &CJobListCtrl::OnIdle, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CJobListCtrl::OnItemSelected, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CJobListCtrl::OnItemSelected, this);
    // The rows are drawn, and the pointer seen, by the list's inner window.
    ListRowsWindow(this)->Bind(wxEVT_MOTION, &CJobListCtrl::OnMouseMove, this);
    return true;
}

CCommunication* CJobListCtrl::Communication() const {
    return GetCommunication();
}

CPreferencesDoc* CJobListCtrl::Preferences() const {
    return GetPreferencesDoc();
}

bool CJobListCtrl::IsConnected() const {
    CCommunication* communication = Communication();
    return communication && communication->IsConnected();
}

bool CJobListCtrl::QueryThreadValid() const {
    return queryControl_ && queryControl_->IsValid();
}

CMainFrame* CJobListCtrl::Frame() const {
    return GetMainFrame();
}

std::span<CColumnRecord> CJobListCtrl::Columns() const {
    CPreferencesDoc* preferences = Preferences();
    if (!preferences) return {};
    if (edition_ == JobListEdition::QMT) return preferences->m_QMTColumns;
    return preferences->m_J5Columns;
}

BOOL CJobListCtrl::OnInitialUpdate() {
    CResourceLoader loader;
    wxBitmap strip = loader.LoadImage(IDB_JOB_STATES, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    m_stateIcons.Create(kIconSize, kIconSize, true, kStateIconCount);
    if (strip.IsOk()) m_stateIcons.Add(strip, wxColour(255, 0, 255));
    SetImageList(&m_stateIcons, wxIMAGE_LIST_SMALL);
    FilterFromPreferences();
    if (CPreferencesDoc* preferences = Preferences()) preferences->ApplyPendingSettings();
    CreateStageBar();
    if (!InitializeListHeaders()) return FALSE;
    CPreferencesDoc* preferences = Preferences();
    InitJobsToolTip(this, &m_jobTooltip, (preferences ? preferences->m_TooltipDelay : 10) * 1000);
    RebuildTitle();
    DisplayList();
    SelectFirstRow();
    return TRUE;
}

void CJobListCtrl::SelectFirstRow() {
    if (GetItemCount() == 0) return;
    SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    SetFocus();
}

BOOL CJobListCtrl::InitializeListHeaders() {
    // The list drops its rows with its last column: the old first column
    // stays until the new ones are in, so the listed jobs keep their rows.
    for (int column = GetColumnCount() - 1; column >= 1; --column) DeleteColumn(column);
    const int kept = GetColumnCount();
    const int clientWidth = GetClientSize().GetWidth();
    std::span<CColumnRecord> columns = Columns();
    std::vector<int> shownColumns;  // table column of each sub-item
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].shown) shownColumns.push_back(static_cast<int>(i));
    const int count = static_cast<int>(shownColumns.size());
    CPreferencesDoc* preferences = Preferences();
    const bool savedApplies = preferences && SavedOrderApplies(preferences->m_ColumnOrder, count);
    // Where the list cannot reorder its columns itself, they are inserted in
    // the saved display order and the view maps sub-items to positions.
    const bool mapped = savedApplies && !columnOrderSupported_;
    displayOrder_ = mapped ? preferences->m_ColumnOrder : NaturalOrder(count);
    for (int position = 0; position < count; ++position) {
        const int column = shownColumns[displayOrder_[position]];
        const CColumnRecord& record = columns[column];
        int width = record.width;
        if (clientWidth > 0 && width > clientWidth) width = clientWidth;
        // The default widths are for a narrower font than the toolkit's: a
        // column starts no narrower than its header's text, nor than the
        // texts it usually shows (a job's kind, a host's address).
        width = std::max(width, GetTextExtent(record.title).x + 2 * 6);
        for (const CString& usual : UsualJobColumnTexts(edition_, column))
            width = std::max(width, GetTextExtent(usual).x + 2 * 6);
        if (InsertColumn(position + kept, record.title, wxLIST_FORMAT_LEFT, width) < 0) {
            new_dbg_str(kConsoleTraceMask,
                        "CListDisplay::InitializeListHeaders : column %d <%s> not inserted\n",
                        column, record.title.utf8_str().data());
            ShowError("Error in initializing column headers");
            m_numberOfColumns = position;
            return FALSE;
        }
    }
    if (kept > 0) {
        if (count == 0) RemoveListItems();  // no column is left to hold them
        // A row's data lives in its first cell, which goes with the column.
        std::vector<wxUIntPtr> rows;
        for (long i = 0; i < GetItemCount(); ++i) rows.push_back(GetItemData(i));
        DeleteColumn(0);
        for (size_t i = 0; i < rows.size() && static_cast<long>(i) < GetItemCount(); ++i)
            SetItemPtrData(static_cast<long>(i), rows[i]);
    }
    m_numberOfColumns = count;
    if (count > 0 && columnOrderSupported_) {
        // The toolkit's own order, where it keeps one.
        wxArrayInt order;
        for (int subItem : savedApplies ? preferences->m_ColumnOrder : displayOrder_)
            order.push_back(subItem);
        columnOrderSupported_ =
            SetColumnsOrder(order) && static_cast<int>(GetColumnsOrder().size()) == count;
        if (!columnOrderSupported_ && savedApplies) return InitializeListHeaders();
    }
    return TRUE;
}

int CJobListCtrl::ListColumnOf(int subItem) const {
    for (size_t position = 0; position < displayOrder_.size(); ++position)
        if (displayOrder_[position] == subItem) return static_cast<int>(position);
    return subItem;
}

int CJobListCtrl::SubItemOfListColumn(int listColumn) const {
    if (listColumn < 0 || listColumn >= static_cast<int>(displayOrder_.size())) return listColumn;
    return displayOrder_[listColumn];
}

std::vector<int> CJobListCtrl::CurrentColumnOrder() const {
    if (!columnOrderSupported_) return displayOrder_;
    std::vector<int> order;
    for (int subItem : GetColumnsOrder()) order.push_back(subItem);
    if (!SavedOrderApplies(order, GetColumnCount())) return NaturalOrder(GetColumnCount());
    return order;
}

void CJobListCtrl::GatherColumnInfo() {
    std::span<CColumnRecord> columns = Columns();
    const int clientWidth = GetClientSize().GetWidth();
    int subItem = 0;
    for (CColumnRecord& column : columns) {
        if (!column.shown) continue;
        if (subItem >= GetColumnCount()) break;
        int width = GetColumnWidth(ListColumnOf(subItem++));
        if (clientWidth > 0) width = std::min(width, clientWidth);
        column.width = width;
    }
    if (GetColumnCount() > 0 && Preferences()) Preferences()->m_ColumnOrder = CurrentColumnOrder();
}

CQueryDoc* CJobListCtrl::GetItemDataFromHash(int index) const {
    if (index < 0 || index >= GetItemCount()) {
        new_dbg_str(kConsoleTraceMask, "CListDisplay::GetItemDataFromHash : no row %d\n", index);
        return nullptr;
    }
    JobListRow* row = RowAt(this, index);
    return row ? row->Record() : nullptr;
}

BOOL CJobListCtrl::FillJobItem(int index, CQueryDoc* record) {
    if (!record || index < 0 || index >= GetItemCount()) return FALSE;
    JobListRow* row = RowAt(this, index);
    if (!row || row->Record() != record) {
        auto* fresh = new JobListRow(record);
        if (!SetItemPtrData(index, reinterpret_cast<wxUIntPtr>(fresh))) {
            fresh->Release();
            delete fresh;
            new_dbg_str(kConsoleTraceMask,
                        "Error in setting data of job [%s] in the main jobs list\nLine: %d\n"
                        "Column: %d\n",
                        record->m_jobId.utf8_str().data(), index, 0);
            return FALSE;
        }
        delete row;
    }
    std::span<CColumnRecord> columns = Columns();
    int subItem = 0;
    for (size_t column = 0; column < columns.size(); ++column) {
        if (!columns[column].shown) continue;
        const int listColumn = ListColumnOf(subItem);
        bool done = column == 0 ? SetItemColumnImage(index, listColumn, JobStateImage(*record))
                                : SetItem(index, listColumn,
                                          JobColumnText(edition_, static_cast<int>(column), *record,
                                                        m_controllerMinutesFromGmt));
        if (!done) {
            new_dbg_str(kConsoleTraceMask,
                        "Error in setting data of job [%s] in the main jobs list\nLine: %d\n"
                        "Column: %d\n",
                        record->m_jobId.utf8_str().data(), index, subItem);
            return FALSE;
        }
        ++subItem;
    }
    return TRUE;
}

int CJobListCtrl::AddJobItem(int index, CQueryDoc* record) {
    long row = InsertItem(index, wxString());
    if (!GUI_ASSERT(row >= 0)) return -1;
    if (FillJobItem(static_cast<int>(row), record)) return static_cast<int>(row);
    // The record stays the caller's, and no row without one is left behind:
    // the next pass would stop at it.
    if (JobListRow* filled = RowAt(this, row)) {
        filled->Release();
        delete filled;
    }
    DeleteItem(row);
    return -1;
}

void CJobListCtrl::DeleteJobItem(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    delete RowAt(this, index);
    DeleteItem(index);
}

void CJobListCtrl::ReleaseJobItem(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    if (JobListRow* row = RowAt(this, index)) {
        row->Release();
        delete row;
    }
    SetItemPtrData(index, 0);
    DeleteItem(index);
}

int CJobListCtrl::CompareJobs(wxIntPtr row1, wxIntPtr row2, wxIntPtr view) {
    auto* self = reinterpret_cast<CJobListCtrl*>(view);
    auto* first = reinterpret_cast<JobListRow*>(row1);
    auto* second = reinterpret_cast<JobListRow*>(row2);
    CPreferencesDoc* preferences = self ? self->Preferences() : nullptr;
    if (!preferences || !first || !second) return 0;
    std::span<CColumnRecord> columns = self->Columns();
    const int column = preferences->m_SortedByColumn;
    if (column < 0 || column >= static_cast<int>(columns.size())) return 0;
    return CompareJobRows(self->edition_, column, columns[column].sortType, first->Record(),
                          second->Record());
}

BOOL CJobListCtrl::SortJobs() {
    SortItems(&CJobListCtrl::CompareJobs, reinterpret_cast<wxIntPtr>(this));
    return TRUE;
}

void CJobListCtrl::RemoveListItems() {
    for (long i = 0; i < GetItemCount(); ++i) {
        delete RowAt(this, i);
        SetItemPtrData(i, 0);
    }
    DeleteAllItems();
}

void CJobListCtrl::EmptyList(bool allThreads) {
    RemoveListItems();
    if (allThreads) {
        RemoveAllThreadsAndProcesses(&m_threadList);
    } else {
        RemoveAllDetailsThreads(&m_threadList);
    }
    DeleteManageNodeUnlessReconnecting();
    JobMap().clear();
}

void CJobListCtrl::DeleteManageNodeUnlessReconnecting() {
    CCommunication* communication = Communication();
    if (!communication || !communication->GetUserNeedsToReconnect()) m_pManageNode.reset();
}

void CJobListCtrl::FilterToPreferences() {
    if (CPreferencesDoc* preferences = Preferences())
        preferences->m_StateFilterMask = m_stateFilter.GetMask();
}

void CJobListCtrl::FilterFromPreferences() {
    CPreferencesDoc* preferences = Preferences();
    if (!preferences) return;
    // The preferences keep the states; the satellite pattern stays the view's.
    CRepMask stored(preferences->m_StateFilterMask);
    stored.SetSatelliteFilter(m_stateFilter.GetSatelliteFilter());
    m_stateFilter.Copy(&stored);
}

BOOL CJobListCtrl::SavePreferencesShown(const CString& failureText) {
    CPreferencesDoc* preferences = Preferences();
    if (!preferences) return FALSE;
    if (preferences->SavePreferences()) return TRUE;
    // The document has shown "Error in saving preferences" with the stack.
    Trace("CListDisplay : %s\n", failureText);
    if (failureText != "Error in saving preferences") ShowError(failureText, FALSE);
    return FALSE;
}

void CJobListCtrl::ReloadPreferences(bool showFailure) {
    CPreferencesDoc* preferences = Preferences();
    if (!preferences || preferences->GetPreferences()) return;
    Trace("CListDisplay : reloading the preferences failed\n");
    if (showFailure) ShowError(GuiFormat(0));
}

void CJobListCtrl::RestorePreferencesLocation() {
    CPreferencesDoc* preferences = Preferences();
    if (preferences && preferences->RestorePreferencesLocation())
        preferences->SetPreferencesLocation();
}

void CJobListCtrl::ShowError(const CString& text, BOOL withStack) {
    CheckError(this, text, kCaption, withStack, MB_OK | MB_ICONSTOP, FALSE);
}

void CJobListCtrl::RebuildTitle() {
    // The console window's own title ("<product> Console - <center>"),
    // which the console's start check and the tray read.
    if (CMainFrame* frame = Frame()) frame->UpdateTitle();
}

void CJobListCtrl::DisplayList() {
    if (!GetHandle()) {
        Trace("CListDisplay::DisplayList : no window\n");
        return;
    }
    if (IsConnected()) {
        if (queryControl_ && queryControl_->IsDoingQuery()) return;
        CPreferencesDoc* preferences = Preferences();
        if (preferences && preferences->m_StateFilterModified) {
            FilterFromPreferences();
            preferences->m_StateFilterModified = FALSE;
        }
        if (m_stateFilter.IsModified()) m_stateFilter.ClearModified();
        if (!QueryThreadValid()) {
            Trace("CListDisplay::DisplayList : invalid thread\n");
            return;
        }
        OnRefreshPosted();
        queryControl_->PostInitQuery(std::make_unique<CRepMask>(m_stateFilter), this);
        return;
    }
    EmptyList(false);
    OnListEmptiedByRefresh();
}

void CJobListCtrl::OnRefresh() {
    DisplayList();
}

void CJobListCtrl::OnFilterState(int commandId) {
    m_stateFilter.ToggleState(commandId);
    *m_stopPass = true;
    m_filterTimer.Stop();
    m_filterTimer.StartOnce(kFilterDelayMs);
}

BOOL CJobListCtrl::IsFilterStateSet(int commandId) const {
    return m_stateFilter.IsStateSet(commandId);
}

void CJobListCtrl::OnTimer(wxTimerEvent& event) {
    if (event.GetId() != kFilterTimerId) {
        event.Skip();
        return;
    }
    m_filterTimer.Stop();
    FilterToPreferences();
    SavePreferencesShown(FilterSaveFailureText());
    DisplayList();
}

void CJobListCtrl::OnShowColumns() {
    GatherColumnInfo();
    FilterToPreferences();
    SavePreferencesShown("Error in saving preferences");
    CPreferencePropSheet sheet(PreferencesTitle(), PreferencesParent(), 0);
    if (sheet.DoModal() == IDOK) {
        if (CPreferencesDoc* preferences = Preferences())
            m_jobTooltip.SetAutoPopDelay(preferences->m_TooltipDelay * 1000);
        if (CMainFrame* frame = Frame()) frame->StartRefreshTimer();
    }
}

void CJobListCtrl::OnColumnClick(wxListEvent& event) {
    CPreferencesDoc* preferences = Preferences();
    std::span<CColumnRecord> columns = Columns();
    if (!preferences) return;
    std::vector<int> shown;
    for (const CColumnRecord& column : columns) shown.push_back(column.shown ? 1 : 0);
    int column = TableColumnOfSubItem(shown, SubItemOfListColumn(event.GetColumn()));
    if (column < 0) return;
    preferences->m_SortedByColumn = column;
    columns[column].sortType = InvertedSortType(columns[column].sortType);
    SortJobs();
    FilterToPreferences();
    SavePreferencesShown("Error in saving preferences");
}

void CJobListCtrl::OnSize(wxSizeEvent& event) {
    event.Skip();
    const int width = event.GetSize().GetWidth();
    m_widthGained = width - m_lastWidth;
    m_lastWidth = width;
    std::vector<int> widths;
    for (int i = 0; i < GetColumnCount(); ++i) widths.push_back(GetColumnWidth(i));
    std::vector<int> grown = GrownColumnWidths(widths, width, m_widthGained);
    for (size_t i = 0; i < grown.size(); ++i) SetColumnWidth(static_cast<int>(i), grown[i]);
    // The status bar is as wide as the view: its panes are laid out again
    // for the new width once the frame has placed the bar.
    if (!paneLayoutQueued_) {
        paneLayoutQueued_ = true;
        CallAfter([this] {
            paneLayoutQueued_ = false;
            LayOutPaneDecorations();
        });
    }
}

void CJobListCtrl::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    CPreferencesDoc* preferences = Preferences();
    wxPoint where = event.GetEventObject() == this ? event.GetPosition()
                                                   : ListPointFromRows(this, event.GetPosition());
    ShowJobListTooltip(0, where, this, nullptr, &m_jobTooltip,
                       preferences ? preferences->m_TooltipFlag : FALSE, &m_tooltipActive);
}

void CJobListCtrl::OnItemSelected(wxListEvent& event) {
    event.Skip();
    UpdateStageBar();
}

void CJobListCtrl::OnIdle(wxIdleEvent& event) {
    event.Skip();
    UpdatePanes();
    UpdateStageBar();
}

void CJobListCtrl::OnDetailExited(int kind, int jobNumber) {
    RemoveFromThreadsList(&m_threadList, jobNumber, kind);
}

bool CJobListCtrl::CanConnect() const {
    return !(queryControl_ && queryControl_->IsFirstLoad() && queryControl_->IsDoingQuery());
}

bool CJobListCtrl::CanReconnect() {
    CCommunication* communication = Communication();
    if (!communication) return false;
    if (communication->IsConnected() && communication->m_schedulerConnected) return false;
    if (communication->m_offline) return false;
    if (queryControl_ && queryControl_->IsSessionConnected() && !communication->m_queryFailed)
        return false;
    if (queryControl_ && queryControl_->IsFirstLoad() && queryControl_->IsDoingQuery())
        return false;
    return true;
}

bool CJobListCtrl::CanDisconnect() const {
    return IsConnected();
}

void CJobListCtrl::OnConnect() {
    wxBusyCursor wait;
    CCommunication* communication = Communication();
    if (!communication) return;
    const bool wasConnected = communication->IsConnected();
    if (wasConnected) {
        GatherColumnInfo();
        FilterToPreferences();
        SavePreferencesShown("Error in saving preferences");
    }
    if (!QueryThreadValid()) {
        Trace("CListDisplay::OnConnect : invalid thread\n");
        ShowError("Error in main query process");
        return;
    }
    const int result = communication->Connect();
    if (result != kConnectDone && !(result == kConnectFailed && !wasConnected)) return;
    EmptyList(true);
    queryControl_->ExitQuery();
    queryControl_->DisconnectSession();
    queryControl_->PostDisconnect(!communication->GetShowConnectionProgress(), this);
    *m_stopPass = true;
    ReloadPreferences(true);
    FilterFromPreferences();
    DisplayList();
    RebuildTitle();
}

void CJobListCtrl::OnReconnect() {
    wxBusyCursor wait;
    CCommunication* communication = Communication();
    if (!communication) return;
    if (!QueryThreadValid()) {
        Trace("CListDisplay::OnReconnect : invalid thread\n");
        ShowError("Error in main query process");
        return;
    }
    queryControl_->ExitQuery();
    queryControl_->DisconnectSession();
    queryControl_->PostDisconnect(!communication->GetShowConnectionProgress(), this);
    if (!communication->RestartCommunication(FALSE)) EmptyList(true);
    *m_stopPass = true;
    if (edition_ == JobListEdition::J5)
        queryControl_->PostDisconnect(!communication->GetShowConnectionProgress(), this);
    ReloadPreferences(true);
    FilterFromPreferences();
    DisplayList();
    RebuildTitle();
}

void CJobListCtrl::OnDisconnectController() {
    wxBusyCursor wait;
    CCommunication* communication = Communication();
    if (!communication) return;
    const bool j5 = edition_ == JobListEdition::J5;
    if (j5) GatherColumnInfo();
    FilterToPreferences();
    SavePreferencesShown("Error in saving preferences");
    RestorePreferencesLocation();
    RemoveAllThreadsAndProcesses(&m_threadList);
    if (QueryThreadValid()) {
        queryControl_->ExitQuery();
    } else {
        Trace("CListDisplay::OnDisconnectController : invalid thread\n");
    }
    communication->Disconnect();
    if (queryControl_) queryControl_->DisconnectSession();
    RebuildTitle();
    RemoveListItems();
    DeleteManageNodeUnlessReconnecting();
    JobMap().clear();
    if (CPreferencesDoc* preferences = Preferences()) preferences->m_ReloadedOffline = TRUE;
    ReloadPreferences(true);
    FilterFromPreferences();
    *m_stopPass = true;
    if (j5 && queryControl_)
        queryControl_->PostDisconnect(!communication->GetShowConnectionProgress(), this);
    DisplayList();
}

void CJobListCtrl::OnRestartCommunication(const ui::WindowRef& asking) {
    CCommunication* communication = Communication();
    if (!communication) return;
    OnDisconnectController();
    communication->SetShowConnectionProgress(FALSE);
    communication->SetUserNeedsToContinuousRestart(TRUE);
    OnReconnect();
    communication->SetShowConnectionProgress(TRUE);
    communication->SetUserNeedsToContinuousRestart(FALSE);
    communication->SetUserNeedsToReconnect(FALSE);
    // The asking window may have closed while the restart ran its loops.
    if (!asking.IsEmpty() && asking.Get())
        ui::PostToWindow(asking, {WM_RESTART_COMMUNICATION_REPLY, 0, 0});
}

void CJobListCtrl::DoSessionDisconnectCleanUp() {
    GatherColumnInfo();
    FilterToPreferences();
    if (CPreferencesDoc* preferences = Preferences();
        preferences && !preferences->SavePreferences())
        Trace("CListDisplay::DoSessionDisconnectCleanUp : saving the preferences failed\n");
    RestorePreferencesLocation();
    RemoveAllThreadsAndProcesses(&m_threadList);
    RebuildTitle();
    RemoveListItems();
    DeleteManageNodeUnlessReconnecting();
    JobMap().clear();
    if (CPreferencesDoc* preferences = Preferences()) preferences->m_ReloadedOffline = TRUE;
    ReloadPreferences(false);
    FilterFromPreferences();
}

void CJobListCtrl::PostNcDestroy() {
    m_filterTimer.Stop();
    if (queryControl_) {
        queryControl_->ExitQuery();
        queryControl_->DisconnectSession();
        queryControl_->Terminate();
    }
    RemoveAllThreadsAndProcesses(&m_threadList);
    m_pManageNode.reset();
    FilterToPreferences();
    SavePreferencesShown("Error in saving preferences");
    RestorePreferencesLocation();
    if (CCommunication* communication = Communication()) communication->Disconnect();
}

// Status panes.

PaneFrame CJobListCtrl::FrameOfPane(int paneId) const {
    auto found = panes_.find(paneId);
    return found == panes_.end() ? PaneFrame::None : found->second.frame;
}

CString CJobListCtrl::PaneTextOf(int paneId) const {
    auto found = panes_.find(paneId);
    return found == panes_.end() ? CString() : found->second.text;
}

bool CJobListCtrl::IsSslIconShown() const {
    return sslPicture_ && sslPicture_->IsShown();
}

void CJobListCtrl::SetPane(int paneId, const PaneText& pane) {
    PaneShown& shown = panes_[paneId];
    if (shown.text == pane.text && shown.frame == pane.frame) return;
    shown.text = pane.text;
    shown.frame = pane.frame;
    panesChanged_ = true;
    if (CMainFrame* frame = Frame()) frame->SetPaneText(paneId, pane.text);
}

void CJobListCtrl::UpdatePanes() {
    CMainFrame* frame = Frame();
    if (!frame || !frame->GetStatusBar()) return;
    CCommunication* communication = Communication();
    CPreferencesDoc* preferences = Preferences();
    SetPane(kJobsPane, JobsPaneText(edition_, GetItemCount()));
    SetPane(kSelectedPane, SelectedPaneText(edition_, GetSelectedItemCount()));
    SetPane(kUserPane, UserPaneText(communication && communication->m_session != nullptr,
                                    communication ? communication->m_user : CString()));
    SetPane(kRefreshPane, RefreshPaneText(edition_, preferences ? preferences->m_AutoRefresh : 1,
                                          preferences ? preferences->m_RefreshRate : 10));
    if (edition_ == JobListEdition::QMT)
        SetPane(kSatellitePane, SatelliteFilterPaneText(m_stateFilter.GetSatelliteFilter()));
    CenterPaneState center;
    if (communication) {
        center.connected = communication->IsConnected();
        center.useSsl = communication->m_useSsl != 0;
        center.schedulerConnected = communication->m_schedulerConnected != 0;
        center.queryFailed = communication->m_queryFailed != 0;
        center.centerName = communication->m_server;
    }
    center.centerTime = m_controllerTime;
    center.minutesFromGmt = m_controllerMinutesFromGmt;
    center.daylight = m_controllerDst;
    PaneText centerPane = CenterPaneText(edition_, center);
    const CString before = PaneTextOf(kCenterPane);
    const bool sslShown = centerPane.sslIcon && m_sslIcon.IsOk();
    if (IsSslIconShown() != sslShown) panesChanged_ = true;
    SetPane(kCenterPane, centerPane);
    if (sslShown) {
        if (!sslPicture_)
            sslPicture_ = new wxStaticBitmap(frame->GetStatusBar(), wxID_ANY, m_sslIcon);
        sslPicture_->Show();
    } else if (sslPicture_) {
        sslPicture_->Hide();
    }
    if (before != centerPane.text) RebuildTitle();
    if (panesChanged_) LayOutPaneDecorations();
}

void CJobListCtrl::LayOutPaneDecorations() {
    CMainFrame* frame = Frame();
    wxStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (!bar) return;
    panesChanged_ = false;
    // Each pane as wide as its text (the center pane also holds the SSL
    // picture); the panes the view does not keep take what is left.
    std::vector<int> widths(std::size(kStatusPaneIds), -1);
    for (size_t i = 0; i < std::size(kStatusPaneIds); ++i) {
        auto found = panes_.find(kStatusPaneIds[i]);
        if (found == panes_.end()) continue;
        int width = found->second.text.empty() ? 0 : bar->GetTextExtent(found->second.text).x;
        if (width > 0) width += kPaneMargin;
        if (kStatusPaneIds[i] == kCenterPane && IsSslIconShown()) width += kIconSize;
        widths[i] = width;
    }
    // The size grip covers the bar's right end, a square as high as the bar:
    // no text runs under it. The last pane holds it beside its own text, or
    // (empty) takes what the others leave; where the window is too narrow
    // for every pane and the grip, the center pane gives way first (the
    // bar's tooltip tells a cut pane whole), then the selection's, the
    // user's and the jobs'.
    const int grip = bar->GetClientSize().GetHeight() + 2;
    int used = 0;
    if (widths.back() > 0) widths.back() += grip;
    for (int width : widths) used += std::max(width, 0);
    if (widths.back() <= 0) {
        widths.back() = -1;
        used += grip;
    }
    const int barWidth = bar->GetClientSize().GetWidth();
    for (int paneId : {kCenterPane, kSelectedPane, kUserPane, kJobsPane}) {
        const int over = used - barWidth;
        if (barWidth <= 0 || over <= 0) break;
        int& width = widths[PaneIndex(paneId)];
        const int given = std::min(std::max(width, 0), over);
        width -= given;
        used -= given;
    }
    bar->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    // The frames: strips along the inflated pane rectangle, over the bar.
    for (wxWindow* strip : frameStrips_) strip->Destroy();
    frameStrips_.clear();
    for (const auto& [paneId, shown] : panes_) {
        if (shown.frame == PaneFrame::None) continue;
        wxRect rect;
        if (!bar->GetFieldRect(PaneIndex(paneId), rect)) continue;
        rect.Inflate(kFrameInflate, kFrameInflate);
        const wxRect sides[] = {
            {rect.x, rect.y, rect.width, kFrameWidth},
            {rect.x, rect.GetBottom() - kFrameWidth + 1, rect.width, kFrameWidth},
            {rect.x, rect.y, kFrameWidth, rect.height},
            {rect.GetRight() - kFrameWidth + 1, rect.y, kFrameWidth, rect.height},
        };
        for (const wxRect& side : sides) {
            auto* strip =
                new wxWindow(bar, wxID_ANY, side.GetPosition(), side.GetSize(), wxBORDER_NONE);
            strip->SetBackgroundColour(FrameColour(shown.frame));
            strip->SetName(shown.frame == PaneFrame::Red ? "red frame" : "filter frame");
            frameStrips_.push_back(strip);
        }
    }
    if (sslPicture_ && sslPicture_->IsShown()) {
        wxRect rect;
        if (bar->GetFieldRect(PaneIndex(kCenterPane), rect))
            sslPicture_->Move(rect.GetRight() - kIconSize, rect.y + (rect.height - kIconSize) / 2);
    }
}

// Stage bar.

CTextProgressCtrl* CJobListCtrl::StageControl(int position) const {
    if (position < 0 || position >= static_cast<int>(stageControls_.size())) return nullptr;
    return stageControls_[position];
}

CString CJobListCtrl::StageTransferText() const {
    return stageTransferText_;
}

void CJobListCtrl::CreateStageBar() {
    CMainFrame* frame = Frame();
    wxStatusBar* bar = frame ? frame->GetStageBar() : nullptr;
    if (!bar || !stageControls_.empty()) return;
    std::span<const int> ids = StagePaneIds();
    for (size_t position = 0; position < ids.size(); ++position) {
        wxRect rect;
        bar->GetFieldRect(static_cast<int>(position), rect);
        auto* control = new CTextProgressCtrl;
        control->Create(bar, StageControlId(static_cast<int>(position)), rect.GetPosition(),
                        rect.GetSize());
        control->SetRange(0, 100);
        control->SetPos(0);
        control->SetBgColor(ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU)));
        control->SetBarColor(kStageFilled);
        control->SetTextColor(kStageText);
        control->SetBarTextColor(kStageTextFilled);
        stageControls_.push_back(control);
    }
    const bool qmt = edition_ == JobListEdition::QMT;
    static const char* const kQMTTexts[] = {"Init", "Pre-Cmd",  "Planning",
                                            "",     "Post-Cmd", "Cleanup"};
    static const char* const kJ5Texts[] = {"Init",     "Pre-Cmd",  "E-Connect",  "E-Pre-Cmd",
                                           "Planning", "Transfer", "E-Post-Cmd", "E-Completion",
                                           "Post-Cmd", "Cleanup"};
    const int transfer = qmt ? kQMTTransferPanePosition : kJ5TransferPanePosition;
    for (size_t position = 0; position < stageControls_.size(); ++position) {
        CTextProgressCtrl* control = stageControls_[position];
        control->SetText(qmt ? kQMTTexts[position] : kJ5Texts[position]);
        if (static_cast<int>(position) == transfer)
            control->SetUsualTexts(WidestTransferStageTexts());
    }
    auto place = [this, bar] {
        for (size_t position = 0; position < stageControls_.size(); ++position) {
            wxRect rect;
            if (bar->GetFieldRect(static_cast<int>(position), rect))
                stageControls_[position]->SetSize(rect);
        }
    };
    bar->Bind(wxEVT_SIZE, [place](wxSizeEvent& event) {
        event.Skip();
        place();
    });
    // The panes' shares cut the longer captions of a narrow window: they
    // are laid out again for what the bars show.
    frame->LayOutStageBar();
    place();
}

void CJobListCtrl::UpdateStageBar() {
    if (stageControls_.empty()) return;
    const bool qmt = edition_ == JobListEdition::QMT;
    std::vector<int> values(m_stagePercents.size(), 0);
    CString label = "Transfer";
    CString text = "Transfer";
    if (GetSelectedItemCount() == 1) {
        long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        CQueryDoc* record = GetItemDataFromHash(static_cast<int>(selected));
        if (!record) {
            if (qmt) GUI_ASSERT(record != nullptr);
            Trace("CListDisplay::UpdateStageBar : no job record\n");
            return;
        }
        label = text = GetTransferStageLabel(*record);
        if (qmt) {
            QMTStageValues stage = QMTStageValuesOf(record->m_displayStage);
            values.assign(stage.values.begin(), stage.values.end());
            if (stage.transferShowsProgress)
                values[kQMTTransferPanePosition] =
                    GetTransferStageProgress(*record, label, text, TRUE, FALSE);
        } else {
            J5StageValues stage = J5StageValuesOf(record->m_displayStage);
            values.assign(stage.values.begin(), stage.values.end());
            if (stage.transferShowsProgress) {
                CString detail;
                values[kJ5TransferPanePosition] =
                    GetProgressString(*record, label, detail, FALSE, FALSE);
            }
            text = label;
        }
    }
    m_stagePercents = values;
    stageTransferText_ = text;
    const int transfer = qmt ? kQMTTransferPanePosition : kJ5TransferPanePosition;
    for (size_t position = 0; position < stageControls_.size(); ++position) {
        CTextProgressCtrl* control = stageControls_[position];
        bool changed = false;
        if (static_cast<int>(position) == transfer && control->GetText() != text) {
            control->SetText(text);
            changed = true;
        }
        if (control->GetPos() != values[position]) {
            control->SetPos(values[position]);
            changed = true;
        }
        if (changed) control->Redraw();
    }
}
