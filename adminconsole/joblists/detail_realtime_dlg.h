// The details window of one job that runs in continuous update mode
// (template 1026): the job above with the count down to its next
// synchronisation, the jobs of its group (its sons) in a data grid below,
// and the commands on the sons through its menu bar (menu 1012), its
// accelerators (304) and the same menus as context menus.
//
// A menu bar needs a frame, so the window is a frame whose controls come
// from the template; it is the main window of its details thread, so the
// dialogs it opens disable only that thread's windows. Two query threads
// ask the center for the father and the sons; their answers are dropped
// once the window has been cleaned up.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

#include "controls/data_grid.h"
#include "controls/icon_wnd.h"
#include "controls/text_progress_ctrl.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/realtime_details.h"
#include "core/shell/console_api.h"
#include "distributions/query_thread.h"
#include "joblists/new_detail.h"
#include "joblists/window_commands.h"
#include "shell/thread_info.h"
#include "ui/template_host.h"

class wxGauge;
class wxPanel;
struct query_context;
struct query_definition;

enum RealTimeDetailsId : int {
    IDD_REALTIME_DETAILS = 1026,
    IDR_REALTIME_MENU = 1012,
    IDC_RT_GENERAL = 1598,
    IDC_RT_DIRECTORIES = 1112,
    IDC_RT_SCHEDULING = 1600,
    IDC_RT_COMMANDS = 1603,
    IDC_RT_MESSAGE_GROUP = 1113,
    IDC_RT_ID = 1380,
    IDC_RT_NAME = 1383,
    IDC_RT_STATE = 1094,
    IDC_RT_STAGE = 1379,
    IDC_RT_TYPE = 1093,
    IDC_RT_PRIORITY = 1392,
    IDC_RT_ENGINE = 1382,
    IDC_RT_ICON_FRAME = 1386,
    IDC_RT_STATE_ICON = 1014,
    IDC_RT_SOURCE = 1387,
    IDC_RT_TARGET = 1388,
    IDC_RT_SUBMIT = 1409,
    IDC_RT_END = 1410,
    IDC_RT_FULL_SYNC = 1412,
    IDC_RT_NEXT_SYNC = 1411,
    IDC_RT_COUNT_DOWN = 1417,
    IDC_RT_PRE = 1413,
    IDC_RT_PRE_PARAM = 1414,
    IDC_RT_POST = 1415,
    IDC_RT_POST_PARAM = 1416,
    IDC_RT_MESSAGE = 1097,
    IDC_RT_GRID = 1098,
    IDC_RT_BUSY_LABEL = 1623,
    IDC_RT_BUSY_BAR = 1622,
    IDT_RT_BUSY = 2003,
    IDT_RT_RELEASE = 2004,
    IDT_RT_REFRESH = 2020,
    ID_RT_CUSTOMIZE = 32804,
    ID_RT_CLOSE = 2,
    ID_RT_REFRESH = 1143,
    ID_RT_SEND_TO_SUPPORT = 1624,
};

// The ten stage bars, left to right.
inline constexpr int kRealTimeStageBarIds[10] = {1616, 1617, 1624, 1625, 1618,
                                                 1619, 1626, 1627, 1620, 1621};

// Which popup a context menu shows.
enum class RealTimePopup { kNone, kView, kActions };

class ADMINCONSOLE_API CRealTimeDetailsDlg : public wxFrame,
                                             public ui::TemplateHost,
                                             public DetailsDialog,
                                             public JobWindowView {
  public:
    CRealTimeDetailsDlg();
    ~CRealTimeDetailsDlg() override;

    void SetJobId(const CString& jobId) { m_job_id = jobId; }
    void SetThreadInfo(const std::shared_ptr<CThreadInfo>& record) { m_host_thread = record; }
    void SetApplicationType(int type) { m_app_type = type; }

    // DetailsDialog
    wxTopLevelWindow* GetWindow() override { return this; }
    BOOL OpenWindow() override;
    void CleanUp() override;
    void StopWorkers() override;

    // JobWindowView: the commands' view of the selected rows.
    std::vector<CQueryDoc*> SelectedRecords() override;
    wxWindow* ViewWindow() override { return this; }
    void DisplayList() override {}
    ThreadList* Threads() override { return m_threads.get(); }
    ui::WindowRef Owner() override { return ui::WindowRef(this); }

    wxWindow* HostWindow() override;
    // Cleans up before the window is queued for deletion: the clean-up
    // serves events while the query threads stop, and the window must not
    // be deleted from inside it (a thread ended by force destroys its
    // windows before its exit cleans the dialog up).
    bool Destroy() override;

    BOOL OnInitDialog();
    void OnCancel();
    void OnRefresh();
    // The father thread's answer (the first one comes from this thread).
    void OnDisplayFather(query_context* context);
    // The sons thread's answer, or any answer for tests.
    void OnDisplayList(query_context* context);
    void MergeSons(SonsAnswer& answer);
    void UpdateCountDown();
    void UpdateStageBar();

    // The context menu for a point of the grid's client area (the keyboard:
    // the focused row); null where no menu shows. The caller owns it.
    wxMenu* BuildContextMenu(const wxPoint& gridPoint, RealTimePopup* which);
    bool IsCommandEnabled(int command);
    void OnCommand(int command);

    CdxDBGrid* GetGrid() const { return m_grid; }
    CRealTimeSons* GetSons() const { return m_sons.get(); }
    CQueryDoc* GetFatherDoc() const { return m_father_doc.get(); }
    CTextProgressCtrl* GetStageBar(int index) const;
    BOOL IsCleanedUp() const { return m_cleanup_done; }
    BOOL IsDataShown() const { return m_data_shown; }
    BOOL MaySendSonsQuery() const { return m_sons_ready; }
    BOOL MaySendFatherQuery() const { return m_father_ready; }
    void SetCenterTime(int time) { m_center_time = time; }

  private:
    void BuildWindow();
    void CreateGrid();
    void CreateStateIcon();
    void InitStageBar();
    void StartQueryThreads();
    std::shared_ptr<CDistributionQueryThread> StartQueryThread(BOOL father);
    void RefreshFatherQuery();
    void RefreshSonsQuery();
    void FillFatherFields();
    void OnConsoleMessage(wxEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnGridEvent(DxGridEvent& event);
    void OnGridRightClick(wxGridEvent& event, bool header);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnClose(wxCloseEvent& event);
    void ShowPopup(const wxPoint& gridPoint);
    void ShowActionsAtFocusedRow();
    void RebuildActionMenu();
    std::vector<const CQueryDoc*> SelectedForRules();
    void OnMenuDetail();
    void OnStartReplication(int kind);
    void OnMenuSendToSupport();
    void HoldUntil();
    void SelectAll();
    void Customize();

    CString m_job_id;
    int m_app_type = 0;
    std::weak_ptr<CThreadInfo> m_host_thread;
    std::unique_ptr<CQueryDoc> m_father_doc;
    std::shared_ptr<CDistributionQueryThread> m_sons_thread;
    std::shared_ptr<CDistributionQueryThread> m_father_thread;
    BOOL m_sons_ready = TRUE;
    BOOL m_father_ready = TRUE;
    BOOL m_data_shown = FALSE;
    BOOL m_cleanup_done = FALSE;
    std::unique_ptr<ThreadList> m_threads;
    wxPanel* m_panel = nullptr;
    CIconWnd* m_state_icon = nullptr;
    CdxDBGrid* m_grid = nullptr;
    std::unique_ptr<CRealTimeSons> m_sons;
    wxGauge* m_busy_bar = nullptr;
    int m_center_time = 0;
    wxSize m_last_client_size;
    int m_grid_right_margin = 0;
    int m_grid_bottom_margin = 0;
    int m_grid_width = 0;
    int m_grid_height = 0;
    BOOL m_layout_ready = FALSE;
    wxTimer m_busy_timer;
    wxTimer m_release_timer;
    wxTimer m_refresh_timer;
};
