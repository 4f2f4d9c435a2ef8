// The details window of one rollback (template 104): the rollback job
// itself (the father) above, its edge rollbacks (the sons) in a data grid
// below with five stage bars for the focused son. The rollback of one job
// (a replication, an upload, one edge) has no sons: its own row stands in
// the grid, the bars follow it, and the edge counters are not shown. Two
// query threads ask the center off the GUI thread, one for the father and
// one for the sons, and hand each answer to the window while they wait.
// The operator controls the sons (abort, delete, hold, continue), opens
// their properties and reports, and hands one to support.
//
// It runs as the main window of its details thread, so the console's other
// windows stay usable. Closing it cleans it up and asks its thread to end.
#pragma once
#include <wx/imaglist.h>
#include <wx/timer.h>

#include <memory>
#include <optional>
#include <vector>

#include "controls/data_grid.h"
#include "core/rollbacks/dist_detail_doc.h"
#include "core/rollbacks/sons_list.h"
#include "core/shell/console_api.h"
#include "distributions/details_base.h"
#include "rollbacks/dist_query_thread.h"

class wxMenu;

enum RollbackDetailDistId : int {
    IDD_ROLLBACK_DETAIL_DIST = 104,
    IDC_RD_GENERAL = 1598,
    IDC_RD_LABEL_ID = 30103,
    IDC_RD_ID = 1380,
    IDC_RD_LABEL_NAME = 1570,
    IDC_RD_NAME = 1383,
    IDC_RD_LABEL_STATE = 30104,
    IDC_RD_STATE = 1094,
    IDC_RD_LABEL_STAGE = 1568,
    IDC_RD_STAGE = 1379,
    IDC_RD_LABEL_PRIORITY = 1571,
    IDC_RD_PRIORITY = 1392,
    IDC_RD_LABEL_RETRIES = 1569,
    IDC_RD_RETRIES = 1381,
    IDC_RD_ICON_FRAME = 1386,
    IDC_RD_STATE_ICON = 8010,
    IDC_RD_MESSAGE_GROUP = 1113,
    IDC_RD_MESSAGE = 1097,
    IDC_RD_REPORTS_GROUP = 1602,
    IDC_RD_REPORTS = 1006,
    IDC_RD_VIEW = 1127,
    IDC_RD_COMMANDS = 1603,
    IDC_RD_LABEL_PRE = 1578,
    IDC_RD_PRE = 1413,
    IDC_RD_LABEL_PRE_PARAM = 1579,
    IDC_RD_PRE_PARAM = 1414,
    IDC_RD_LABEL_POST = 1580,
    IDC_RD_POST = 1415,
    IDC_RD_LABEL_POST_PARAM = 1581,
    IDC_RD_POST_PARAM = 1416,
    IDC_RD_EDGES = 1601,
    IDC_RD_LABEL_TOTAL = 1572,
    IDC_RD_TOTAL = 1384,
    IDC_RD_LABEL_RUNNING = 1576,
    IDC_RD_RUNNING = 1389,
    IDC_RD_LABEL_COMPLETED = 1582,
    IDC_RD_COMPLETED = 1390,
    IDC_RD_LABEL_FAILED = 1583,
    IDC_RD_FAILED = 1391,
    IDC_RD_LABEL_ABORTED = 1584,
    IDC_RD_ABORTED = 1393,
    IDC_RD_SCHEDULING = 1600,
    IDC_RD_LABEL_SUBMIT = 1574,
    IDC_RD_SUBMIT = 1409,
    IDC_RD_LABEL_END = 1575,
    IDC_RD_END = 1410,
    IDC_RD_LABEL_SCHEDULED = 1577,
    IDC_RD_SCHEDULED = 1412,
    IDC_RD_SONS = 1098,
    IDC_RD_BAR_INIT = 1616,
    IDC_RD_BAR_PRE = 1617,
    IDC_RD_BAR_RELOADING = 1619,
    IDC_RD_BAR_POST = 1620,
    IDC_RD_BAR_CLEANUP = 1621,
    IDC_RD_BUSY_BAR = 1622,
    IDC_RD_BUSY_LABEL = 1623,
    IDT_RD_BUSY = 2003,
    IDT_RD_RELEASE = 2004,
    IDT_RD_REFRESH = 2020,
    IDR_ROLLBACK_DETAIL_MENU = 1012,
    ID_RD_DETAIL = 32781,
    ID_RD_SEND_TO_SUPPORT = 1624,
    IDI_ROLLBACK_DETAIL = 8011,
};

class ADMINCONSOLE_API CRollbackDetailDist : public CDistributionDetailsBase {
  public:
    CRollbackDetailDist();
    ~CRollbackDetailDist() override;

    // Before the window opens: a distribution rollback (128), or the
    // rollback of one job.
    void SetApplicationType(int type);
    bool IsSingleRollback() const;

    BOOL OnInitDialog() override;
    // Without its key tables the detail data cannot be read: the box was
    // shown, the thread ends.
    BOOL OpenWindow() override;

    void OnDisplayList(query_context* context) override;
    // Merges one sons answer (none: the list empties).
    void MergeSons(const EdgeAnswer& answer);
    void UpdateStageBars();
    void DisplayFatherData() override;

    // The commands.
    void CommonCommand(const CString& name, int code, int holdTime);
    void OnMenuHoldUntil();
    void OnStartReplication(int mode);
    void OnViewReport();
    void OnEdgeReport(int commandId);
    void OnMenuSendToSupport();
    // Whether the command may run now (the command state of the idle pass).
    bool UpdateCommandState(int command);
    // The context menu as it would be shown; null when none shows.
    std::unique_ptr<wxMenu> BuildContextMenu();

    CRollbackDistDetailDoc* GetDocument() { return m_fatherDoc.get(); }
    RollbackSonsList* GetSons() { return m_sons.get(); }
    CdxDBGrid* GetGrid() const;
    BOOL HasSonsData() const { return m_sonsArrived; }
    int GetSonsQueriesPosted() const { return m_sonsPosted; }

  protected:
    std::shared_ptr<CDetailsQueryThread> MakeQueryThread(bool father) override;
    void TakeFirstQueryZone(const CenterZone& zone) override;
    bool ReadFather(const char* jobBuffer, const char* schedulerBuffer) override;
    void RefreshSonsQuery() override;
    void AfterRefresh() override { UpdateStageBars(); }
    void OnBusyReleased() override;
    void DropFatherData() override;
    void DropSonsData() override;

  private:
    void CreateGrid();
    void FitColumnsToTexts();
    void InitStageBars();
    std::vector<SonControl> SnapshotSelection();
    std::vector<std::optional<int>> SelectedStates();
    void OnGridEvent(DxGridEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void AddViewer(const std::shared_ptr<CThreadInfo>& record);

    std::unique_ptr<CRollbackDistDetailDoc> m_fatherDoc;
    int m_minutesFromGmt = kNoCenterBias;
    std::unique_ptr<RollbackSonsList> m_sons;
    int m_existingReports = 0;
    CString m_lastReport;
    int m_sonsPosted = 0;
    // The sons' State pictures; the grid only borrows them.
    std::unique_ptr<wxImageList> m_stateImages;
};
