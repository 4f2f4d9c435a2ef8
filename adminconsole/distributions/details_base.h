// What the details windows of a distribution (CDetailDistributionDlg) and
// of a distribution rollback (CRollbackDetailDist) share. Both show one job
// (the father) above and its edge jobs (the sons) below, each asked of the
// center by a query thread of its own; both run modeless as the main window
// of their details thread, refresh on a timer, show a busy bar until the
// sons' first answer has come, and end their threads once when they are
// closed or destroyed.
//
// The base keeps the window's threads, timers and flags, the father's
// answers, the refresh, the busy bar, the reports box, the sons list's
// place on a resize and the clean-up; each window keeps its controls, its
// father record and its sons list.
#pragma once
#include <wx/timer.h>

#include <memory>
#include <vector>

#include "controls/icon_wnd.h"
#include "controls/scroll_dialog.h"
#include "controls/text_progress_ctrl.h"
#include "core/joblists/report_kinds.h"
#include "core/shell/console_api.h"
#include "distributions/query_thread.h"
#include "joblists/detail_window_steps.h"
#include "joblists/new_detail.h"
#include "shell/thread_info.h"
#include "shell/thread_list.h"

class wxGauge;
struct query_context;

// The ids and texts that differ between the two windows.
struct DistributionDetailsParts {
    int templateId;
    const char* caption;    // of the window's boxes
    const char* traceName;  // the class's name in the trace
    int helpTopic;          // F1
    bool refreshKey;        // F5 refreshes (else the window's keys do)
    int jobIdText;
    int message;
    int reports;
    int view;
    int iconFrame;
    int stateIcon;
    int stateStrip;
    int busyBar;
    int busyLabel;
    int sonsList;
    // The controls under the sons list that move with its bottom edge
    // (missing ids between them are passed over).
    int belowListFirst;
    int belowListLast;
    int busyTimer;
    int releaseTimer;
    int refreshTimer;
};

class ADMINCONSOLE_API CDistributionDetailsBase : public CScrollDialog, public DetailsDialog {
  public:
    void SetJobId(const CString& jobId) { m_jobId = jobId; }
    void SetThreadInfo(const std::shared_ptr<CThreadInfo>& record) { m_threadInfo = record; }
    void SetApplicationType(int type) { m_applicationType = type; }

    wxDialog* GetWindow() override { return this; }
    BOOL OpenWindow() override;
    void StopWorkers() override;
    // Runs once: the father's data first, so an answer still under way
    // finds it gone, then the viewers, the two query threads and the sons.
    void CleanUp() override;
    // Closing: the window hides, cleans up and asks its thread to end.
    void OnCancel() override;

    // One refresh: a request to each thread that may be asked.
    void OnRefresh();
    // The father thread's answer (also the first query's, on this thread).
    void OnDisplayFather(query_context* context);
    // The sons thread's answer.
    virtual void OnDisplayList(query_context* context) = 0;
    // Shows the father's data (nothing once it has gone).
    virtual void DisplayFatherData() = 0;

    CTextProgressCtrl* GetBar(int id) const;
    wxGauge* GetBusyBar() const { return m_busyBar; }
    // Whether the window takes input: not while the job is first retrieved.
    bool TakesInput() const { return IsEnabled() && !m_inputHeld; }
    BOOL IsCleanedUp() const { return m_cleanedUp; }
    int GetCleanUpCount() const { return m_cleanUps; }
    int GetRefreshCount() const { return m_refreshes; }
    BOOL MaySendFatherQuery() const { return m_fatherMaySend; }
    BOOL MaySendSonsQuery() const { return m_sonsMaySend; }
    BOOL IsReportsComboClosed() const { return m_comboClosed; }
    wxTimer& GetBusyTimer() { return m_busyTimer; }
    wxTimer& GetReleaseTimer() { return m_releaseTimer; }
    wxTimer& GetRefreshTimer() { return m_refreshTimer; }

  protected:
    explicit CDistributionDetailsBase(const DistributionDetailsParts& parts);
    ~CDistributionDetailsBase() override;

    // OnInitDialog's steps. The common controls: the message cleared, the
    // state icon, the job's id, the reports box emptied, the busy bar and
    // the bold texts.
    void InitCommonControls(const std::vector<int>& boldIds);
    // The father's first answer, asked on this thread.
    void ShowFirstFather();
    std::shared_ptr<CDetailsQueryThread> StartQueryThread(bool father);
    // The sons list's size and margins as its resizes start from; the
    // window is laid out from here on.
    void MeasureSonsList();
    // The busy bar runs over `disabled` (until the sons' first answer) and
    // the refresh timer starts after a first refresh. The window itself as
    // `disabled` holds the input of all its controls (HoldInput).
    void StartRefreshing(wxWindow* disabled);
    // GTK draws every child of a disabled window greyed and a disabled
    // gauge without its fill, so the busy bar of a disabled window would
    // never move: instead each control that takes input is disabled, and
    // the busy bar and the plain texts go on being drawn as they are.
    void HoldInput();
    // Gives back the input HoldInput held.
    void ReleaseInput();
    // Disables a control for good: the release of a hold leaves it so.
    void DisableControl(wxWindow* control);

    // The reports box filled afresh with `rows` (the selection kept where it
    // still exists), unless its list is open.
    void FillReports(const std::vector<ReportRow>& rows);
    // The request to a query thread; FALSE when there is no thread to ask.
    bool PostQuery(const std::shared_ptr<CDetailsQueryThread>& thread, int states);
    void Trace(const char* what) const;

    // What each window does in its own way.
    virtual std::shared_ptr<CDetailsQueryThread> MakeQueryThread(bool father) = 0;
    // The center's zone of the first father query.
    virtual void TakeFirstQueryZone(const CenterZone& zone) = 0;
    // Reads the father's changed job into the window's record; false when
    // it cannot be read (the father is then not asked again).
    virtual bool ReadFather(const char* jobBuffer, const char* schedulerBuffer) = 0;
    virtual void RefreshSonsQuery() = 0;
    // After each refresh's requests.
    virtual void AfterRefresh() {}
    // Before a thread's answer is read.
    virtual void BeforeAnswer(const CDetailsQueryThread* thread) {}
    // When the full busy bar has stayed its moment.
    virtual void OnBusyReleased() = 0;
    // A timer of the window's own; false when it is not one.
    virtual bool OnOwnTimer(int id) { return false; }
    // Before the window hides on closing.
    virtual void BeforeClose() {}
    // The clean-up's first step and its last.
    virtual void DropFatherData() = 0;
    virtual void DropSonsData() = 0;

    void OnSize() override;

    const DistributionDetailsParts& m_parts;
    CString m_jobId;
    int m_applicationType = 0;
    std::weak_ptr<CThreadInfo> m_threadInfo;
    std::unique_ptr<ThreadList> m_threadList;
    std::shared_ptr<CDetailsQueryThread> m_fatherThread;
    std::shared_ptr<CDetailsQueryThread> m_sonsThread;
    CIconWnd* m_stateIcon = nullptr;
    wxGauge* m_busyBar = nullptr;
    BOOL m_fatherMaySend = TRUE;
    BOOL m_sonsMaySend = TRUE;
    // The sons' first answer has come (or a scheduled job has none).
    BOOL m_sonsArrived = FALSE;
    BOOL m_cleanedUp = FALSE;
    BOOL m_comboClosed = TRUE;

  private:
    void HoldInputOf(wxWindow* parent);
    std::vector<wxWindow*> m_heldInput;  // children of the window, which outlive the hold
    bool m_inputHeld = false;

    void RefreshFatherQuery();
    void OnConsoleMessage(wxEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnDropDown(wxCommandEvent& event);
    void OnCloseUp(wxCommandEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnDestroyWindow(wxWindowDestroyEvent& event);

    BOOL m_initialised = FALSE;
    int m_cleanUps = 0;
    int m_refreshes = 0;
    wxSize m_lastClientSize;
    int m_listRightMargin = 0;
    int m_listBottomMargin = 0;
    int m_listWidth = 0;
    int m_listHeight = 0;
    wxTimer m_busyTimer;
    wxTimer m_releaseTimer;
    wxTimer m_refreshTimer;
};
