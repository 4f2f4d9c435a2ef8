// What the console's two job list views share: the "Jobs List" of the
// connected center in a report list, one row per job with its state picture
// and the shown columns of the preferences, sorted, filtered and refreshed
// through the console's job-list query thread; the Connect, Reconnect and
// Disconnect commands; the status panes and the job stage bar of the
// console window. CListDisplayQMT (QMT and NVO) and CListDisplay (J5) add
// their editions' differences.
//
// Everything here runs on the GUI thread. The query thread changes the list
// only through operations that it runs there (ui::SendToWindow), and the
// view reaches the thread only through posted requests and JobQueryControl.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "controls/pptooltip.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/joblists/panes.h"
#include "core/joblists/rep_mask.h"
#include "core/joblists/sink.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/thread_info.h"
#include "ui/thread_messages.h"

class CCommunication;
class CMainFrame;
class CPreferencesDoc;
class CQueryDoc;
class CTextProgressCtrl;
struct CColumnRecord;

// Commands and messages of the job lists.
enum JobListId : int {
    ID_JOBS_REFRESH = 1000,
    ID_JOBS_CONNECT = 121,
    ID_JOBS_RECONNECT = 122,
    ID_JOBS_DISCONNECT = 32875,
    ID_JOBS_PREFERENCES = 32815,
    ID_QMT_STAGE_CONTROL = 2009,  // every control of the QMT stage bar
    kFilterTimerId = 2002,
};

// The Filter menu's commands (the state filter's), in the menu's order.
inline constexpr int kFilterCommands[] = {
    ID_FILTER_SUBMITTED, ID_FILTER_HOLD,       ID_FILTER_RUNNING,
    ID_FILTER_COMPLETED, ID_FILTER_FAILED,     ID_FILTER_USER_ABORTED,
    ID_FILTER_SCHEDULED, ID_FILTER_RECOVERING, ID_FILTER_PREVIEW,
};

// The center's host node that the Manage command keeps (the hosts tree's
// node); the job list only owns and deletes it.
class ADMINCONSOLE_API JobListManageNode {
  public:
    virtual ~JobListManageNode();
};

// The view's side of the console's job-list query thread: its state, its
// own session and the requests posted to it. The console's is over
// CQueryThread; tests put a fake in its place.
class ADMINCONSOLE_API JobQueryControl {
  public:
    virtual ~JobQueryControl();
    // The thread object and its handle are valid.
    virtual bool IsValid() const = 0;
    virtual bool IsDoingQuery() const = 0;
    virtual bool IsFirstLoad() const = 0;
    // Its own session is connected.
    virtual bool IsSessionConnected() const = 0;
    virtual void ExitQuery() = 0;
    virtual void DisconnectSession() = 0;
    // ID_THREAD_INIT_QUERY_REQUEST: the filter belongs to the thread once
    // posted; false (the filter freed) when it could not be.
    virtual bool PostInitQuery(std::unique_ptr<CRepMask> filter, wxWindow* view) = 0;
    // ID_THREAD_DISCONNECT_REQUEST.
    virtual bool PostDisconnect(bool withoutProgress, wxWindow* view) = 0;
    // Asks the thread to end (TerminateThreadGui): it ends at its next
    // check, without the view waiting for it.
    virtual void Terminate() = 0;
};

// One row's item data: the job record, owned by the row. It answers the
// rich tooltip's questions, which reads rows as JobTooltipRecord.
class ADMINCONSOLE_API JobListRow final : public JobTooltipRecord {
  public:
    explicit JobListRow(CQueryDoc* record) : record_(record) {}
    ~JobListRow() override;
    CQueryDoc* Record() const { return record_; }
    // The record leaves the row (the row no longer deletes it).
    CQueryDoc* Release();

    int State() const override;
    int RunType() const override;
    int Kind() const override;
    int HoldMode() const override;
    CString JobIdText() const override;
    CString StageText() const override;
    CString Message() const override;
    int DisplayStage() const override;
    CString ProgressText(bool byFiles) const override;

  private:
    CQueryDoc* record_;
};

class ADMINCONSOLE_API CJobListCtrl : public wxListCtrl {
  public:
    ~CJobListCtrl() override;

    // The list window in the console window (or another parent in tests).
    bool Create(wxWindow* parent);
    // The initial update: state pictures, filter, stage bar, columns,
    // tooltip, title and the first refresh. FALSE when the columns cannot
    // be made (the caller ends the thread).
    virtual BOOL OnInitialUpdate();

    // The operations the query pass runs on the list (GUI thread).
    BOOL InitializeListHeaders();
    // Inserts a row at the index (the pass passes the count: last) that
    // takes over the record, and fills it; -1 when it fails (the record
    // stays the caller's).
    int AddJobItem(int index, CQueryDoc* record);
    BOOL FillJobItem(int index, CQueryDoc* record);
    BOOL SortJobs();
    // Deletes every row's record, then every row.
    void RemoveListItems();
    // Deletes the row and its record.
    void DeleteJobItem(int index);
    // Deletes the row; its record stays the caller's.
    void ReleaseJobItem(int index);
    // Message 0x8200: an update pass over the query the sender holds (it
    // stays the sender's; null: no job, every row goes). The J5 view
    // accepts and ignores it.
    virtual void OnDisplayList(struct query_context* query) {}
    virtual void DoSessionDisconnectCleanUp();
    // The record of a row; null for a row without one.
    CQueryDoc* GetItemDataFromHash(int index) const;
    static int CompareJobs(wxIntPtr row1, wxIntPtr row2, wxIntPtr view);

    void GatherColumnInfo();
    void DisplayList();

    // Commands (the console window's menus reach them through the view).
    void OnRefresh();
    void OnShowColumns();
    void OnFilterState(int commandId);
    BOOL IsFilterStateSet(int commandId) const;
    virtual void OnConnect();
    virtual void OnReconnect();
    virtual void OnDisconnectController();
    // Message 1950: the communication restarted; 1951 goes back to the
    // asking window while it still exists.
    void OnRestartCommunication(const ui::WindowRef& asking);
    void OnDetailExited(int kind, int jobNumber);
    bool CanConnect() const;
    bool CanReconnect();
    bool CanDisconnect() const;
    // The view's end (the frame closing): query thread, job windows,
    // preferences, session.
    virtual void PostNcDestroy();

    // Status panes and stage bar, recomputed while idle.
    void UpdatePanes();
    void CreateStageBar();
    void UpdateStageBar();

    // The list as the query passes see it (their steps run on the GUI
    // thread), with the job map (numeric job id to row) and the sort mark.
    JobListSink& Sink();
    std::unordered_map<int, int>& JobMap();
    // Set at the start of every pass from the communication object.
    int m_controllerTime = 0;
    int m_controllerMinutesFromGmt = 781;
    int m_controllerDst = -1;
    // Asks a running update pass (message 0x8200) to stop after its job;
    // shared with the pass, which may outlive the view.
    const std::shared_ptr<std::atomic<bool>>& StopPassFlag() const { return m_stopPass; }
    bool IsPassStopRequested() const { return m_stopPass->load(); }
    // Held by each pass over this list for the whole pass, so that two never
    // interleave their marks on the same rows.
    const std::shared_ptr<std::mutex>& PassLock() const { return passLock_; }
    // Microseconds the passes' steps took on the GUI thread, in total.
    const std::shared_ptr<std::atomic<int64_t>>& StepTimeCounter() const { return stepTime_; }

    JobListEdition Edition() const { return edition_; }
    std::span<CColumnRecord> Columns() const;
    int GetColumnsInserted() const { return m_numberOfColumns; }
    // The list position of a sub-item (the shown columns' number in table
    // order), and back; the same unless the saved order is kept by the view.
    int ListColumnOf(int subItem) const;
    int SubItemOfListColumn(int listColumn) const;
    bool IsColumnOrderKeptByList() const { return columnOrderSupported_; }
    CRepMask& StateFilter() { return m_stateFilter; }
    const std::vector<int>& StagePercents() const { return m_stagePercents; }
    CString StageTransferText() const;
    JobListManageNode* GetManageNode() const { return m_pManageNode.get(); }
    void SetManageNode(std::unique_ptr<JobListManageNode> node) { m_pManageNode = std::move(node); }
    ThreadList* GetThreadList() { return &m_threadList; }
    JobQueryControl* QueryControl() const { return queryControl_.get(); }
    void SetQueryControl(std::shared_ptr<JobQueryControl> control) {
        queryControl_ = std::move(control);
    }
    // The frame each pane last had, by pane id (tests and the painting).
    PaneFrame FrameOfPane(int paneId) const;
    // The pane texts; empty for an id the view does not keep.
    CString PaneTextOf(int paneId) const;
    bool IsSslIconShown() const;
    CTextProgressCtrl* StageControl(int position) const;

    // The query thread's factory, for the console (the real thread) and
    // for tests.
    using QueryFactory = std::function<std::shared_ptr<JobQueryControl>(CJobListCtrl& view)>;
    static void SetQueryFactory(QueryFactory factory);
    static std::shared_ptr<JobQueryControl> MakeQueryControl(CJobListCtrl& view);

  protected:
    explicit CJobListCtrl(JobListEdition edition);

    CCommunication* Communication() const;
    CPreferencesDoc* Preferences() const;
    bool IsConnected() const;
    bool QueryThreadValid() const;
    // The list's own parts of the emptying paths.
    void EmptyList(bool allThreads);
    void DeleteManageNodeUnlessReconnecting();
    void FilterToPreferences();
    void FilterFromPreferences();
    BOOL SavePreferencesShown(const CString& failureText);
    void ReloadPreferences(bool showFailure);
    void RestorePreferencesLocation();
    void ShowError(const CString& text, BOOL withStack = TRUE);
    void RebuildTitle();
    CMainFrame* Frame() const;

    // The editions' differences.
    virtual CString PreferencesTitle() const = 0;
    virtual wxWindow* PreferencesParent() { return nullptr; }
    virtual CString FilterSaveFailureText() const = 0;
    virtual std::span<const int> StagePaneIds() const = 0;
    virtual int StageControlId(int position) const = 0;
    virtual void OnListEmptiedByRefresh() {}
    virtual void OnRefreshPosted() {}

    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnColumnClick(wxListEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnItemSelected(wxListEvent& event);

    JobListEdition edition_;
    std::unique_ptr<JobListManageNode> m_pManageNode;
    std::vector<int> m_stagePercents;
    CPPToolTip m_jobTooltip;
    std::unique_ptr<JobListSink> sink_;
    std::shared_ptr<std::atomic<bool>> m_stopPass = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::mutex> passLock_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::atomic<int64_t>> stepTime_ = std::make_shared<std::atomic<int64_t>>(0);
    ThreadList m_threadList;
    int m_numberOfColumns = 0;
    wxImageList m_stateIcons;
    CRepMask m_stateFilter;
    BOOL m_tooltipActive = FALSE;
    int m_lastWidth = 0;
    int m_widthGained = 0;
    wxBitmap m_sslIcon;
    wxTimer m_filterTimer;
    std::shared_ptr<JobQueryControl> queryControl_;

  private:
    struct PaneShown {
        CString text;
        PaneFrame frame = PaneFrame::None;
    };
    void SetPane(int paneId, const PaneText& pane);
    void LayOutPaneDecorations();
    std::vector<int> CurrentColumnOrder() const;
    void SelectFirstRow();

    std::unordered_map<int, PaneShown> panes_;
    std::vector<CTextProgressCtrl*> stageControls_;
    CString stageTransferText_;
    wxStaticBitmap* sslPicture_ = nullptr;
    std::vector<wxWindow*> frameStrips_;
    bool panesChanged_ = true;
    bool paneLayoutQueued_ = false;
    bool columnOrderSupported_ = true;  // the list keeps a column order of its own
    std::vector<int> displayOrder_;     // sub-item at each list position
};
