// The details window of one running or scheduled distribution (template
// 281): the distribution itself above, its edge jobs below. Two query
// threads ask the center off the GUI thread, one for the distribution (the
// father) and one for its edge jobs (the sons), and hand each answer to the
// window while they wait.
//
// It runs modeless as the main window of its details thread. Closing it
// saves the filter, cleans it up and asks its own thread to end.
#pragma once
#include <wx/timer.h>

#include <memory>

#include "controls/text_progress_ctrl.h"
#include "core/distributions/detail_distribution_doc.h"
#include "core/distributions/edge_list_model.h"
#include "core/joblists/rep_mask.h"
#include "core/shell/console_api.h"
#include "distributions/details_base.h"
#include "distributions/details_tooltips.h"
#include "distributions/edge_list.h"

class wxToolBar;
class wxListCtrl;
class wxListEvent;

enum DetailDistributionId : int {
    IDD_DISTRIBUTION_DETAILS = 281,
    IDC_DD_GENERAL = 1598,
    IDC_DD_LABEL_ID = 1558,
    IDC_DD_ID = 1380,
    IDC_DD_LABEL_STATE = 1567,
    IDC_DD_STATE = 1094,
    IDC_DD_LABEL_STAGE = 1568,
    IDC_DD_STAGE = 1379,
    IDC_DD_LABEL_TYPE = 1377,
    IDC_DD_TYPE = 1093,
    IDC_DD_LABEL_RETRIES = 1569,
    IDC_DD_RETRIES = 1381,
    IDC_DD_LABEL_PRIORITY = 1581,
    IDC_DD_PRIORITY = 1392,
    IDC_DD_LABEL_SOURCE = 1378,
    IDC_DD_SOURCE = 1387,
    IDC_DD_LABEL_ENGINE = 1570,
    IDC_DD_ENGINE = 1382,
    IDC_DD_ICON_FRAME = 1386,
    IDC_DD_STATE_ICON = 1014,
    IDC_DD_MESSAGE_GROUP = 1571,
    IDC_DD_MESSAGE = 1097,
    IDC_DD_REPORTS_GROUP = 1602,
    IDC_DD_REPORTS = 1006,
    IDC_DD_VIEW = 1127,
    IDC_DD_COMMANDS = 1603,
    IDC_DD_LABEL_PRE = 1584,
    IDC_DD_PRE = 1413,
    IDC_DD_LABEL_PRE_PARAM = 1585,
    IDC_DD_PRE_PARAM = 1414,
    IDC_DD_LABEL_POST = 1586,
    IDC_DD_POST = 1415,
    IDC_DD_LABEL_POST_PARAM = 1587,
    IDC_DD_POST_PARAM = 1416,
    IDC_DD_TRANSFER = 1601,
    IDC_DD_UC_BAR = 1100,
    IDC_DD_UC_PERCENT = 1138,
    IDC_DD_MC_BYTES_BAR = 1504,
    IDC_DD_MC_BYTES_PERCENT = 1508,
    IDC_DD_MC_FILES_BAR = 1503,
    IDC_DD_MC_FILES_PERCENT = 1507,
    IDC_DD_MC_PACKING_BAR = 1510,
    IDC_DD_MC_PACKING_PERCENT = 1511,
    IDC_DD_EDGES = 1599,
    IDC_DD_LABEL_TOTAL = 1572,
    IDC_DD_TOTAL = 1383,
    IDC_DD_LABEL_RUNNING = 1573,
    IDC_DD_RUNNING = 1388,
    IDC_DD_LABEL_COMPLETED = 1574,
    IDC_DD_COMPLETED = 1389,
    IDC_DD_LABEL_FAILED = 1575,
    IDC_DD_FAILED = 1390,
    IDC_DD_LABEL_ABORTED = 1576,
    IDC_DD_ABORTED = 1391,
    IDC_DD_LABEL_MC_EDGES = 1577,
    IDC_DD_MC_EDGES = 1384,
    IDC_DD_LABEL_UC_EDGES = 1578,
    IDC_DD_UC_EDGES = 1385,
    IDC_DD_SCHEDULING = 1600,
    IDC_DD_LABEL_SUBMIT = 1582,
    IDC_DD_SUBMIT = 1409,
    IDC_DD_LABEL_END = 1583,
    IDC_DD_END = 1410,
    IDC_DD_LABEL_SCHEDULED = 1579,
    IDC_DD_SCHEDULED = 1411,
    IDC_DD_LABEL_SCHEDULE_TYPE = 1580,
    IDC_DD_SCHEDULE_TYPE = 1412,
    IDC_DD_FILTER_FRAME = 1609,
    IDC_DD_EDGE_LIST = 1396,
    IDC_DD_STAGE_BAR_FIRST = 1616,
    IDC_DD_STAGE_BAR_LAST = 1621,
    IDC_DD_BUSY_BAR = 1622,
    IDC_DD_BUSY_LABEL = 1623,
    IDT_DD_FILTER = 2002,
    IDT_DD_BUSY = 2003,
    IDT_DD_RELEASE = 2004,
    IDT_DD_REFRESH = 2020,
    ID_DD_REFRESH = 1143,
    IDI_DISTRIBUTION = 266,
    IDB_DISTRIBUTION_STATES = 185,
};

class ADMINCONSOLE_API CDetailDistributionDlg : public CDistributionDetailsBase {
  public:
    CDetailDistributionDlg();
    ~CDetailDistributionDlg() override;

    BOOL OnInitDialog() override;
    void StopWorkers() override;

    void OnDisplayList(query_context* context) override;
    // Merges one edge answer into the list (none: the list empties), then
    // lets the next sons query go.
    void MergeEdges(const EdgeAnswer& answer);
    // The six stage bars for the one selected edge (all 0 otherwise).
    void UpdateStageBars();
    CEdgeListRows* GetEdgeRows() const { return m_edgeRows.get(); }
    wxListCtrl* GetEdgeList() const;

    void DisplayFatherData() override;

    CDetailDistributionDoc* GetDocument() { return m_fatherDoc.get(); }
    BOOL IsSonsAreaHidden() const { return m_sonsHidden; }
    BOOL HasEdgeData() const { return m_sonsArrived; }
    int GetFilterMask() const { return m_filter ? m_filter->GetMask() : 0; }
    wxToolBar* GetFilterToolBar() const { return m_filterBar; }
    wxTimer& GetFilterTimer() { return m_filterTimer; }
    CDistributionDetailsTooltips* GetTooltips() { return m_tooltips.get(); }

  protected:
    std::shared_ptr<CDetailsQueryThread> MakeQueryThread(bool father) override;
    void TakeFirstQueryZone(const CenterZone& zone) override;
    bool ReadFather(const char* jobBuffer, const char* schedulerBuffer) override;
    void RefreshSonsQuery() override;
    void BeforeAnswer(const CDetailsQueryThread* thread) override;
    void OnBusyReleased() override;
    void EnableViewButton();
    bool OnOwnTimer(int id) override;
    void BeforeClose() override;
    void DropFatherData() override;
    void DropSonsData() override;

  private:
    void InitTransferBars();
    void HideSonsArea();
    void ShowMulticastBars();
    void SetBar(int barId, int percentId, const CString& text, int percent);
    void OnColumnClick(wxListEvent& event);
    void OnListItemChanged(wxListEvent& event);
    void InitStageBars();
    void CreateFilterToolBar();
    void SetFilterButtons();
    void OnEdgeFilter(wxCommandEvent& event);
    void SavePreferences();

    std::unique_ptr<CDetailDistributionDoc> m_fatherDoc;
    std::unique_ptr<CRepMask> m_filter;
    std::unique_ptr<CEdgeListRows> m_edgeRows;
    std::unique_ptr<CDistributionDetailsTooltips> m_tooltips;
    wxToolBar* m_filterBar = nullptr;
    BOOL m_sonsHidden = FALSE;
    wxTimer m_filterTimer;
};
