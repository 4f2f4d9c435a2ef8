// "Rollback Job Definition": the rollback of a replication job or of a
// distribution, its rollback point and credentials, saved as defaults or
// submitted; the same dialog, read-only, shows a submitted rollback. Any
// job may be rolled back to a time (absolute or relative to the rollback's
// start) or to all it recorded, whatever its schedule: a time after its
// last recorded run puts nothing back. For a distribution it lists the
// edges to roll back and marks those with an override of their own, which
// the operator opens in the rollback property sheet, resets to the general
// settings or removes from the rollback.
#pragma once

#include <wx/imaglist.h>

#include <functional>
#include <memory>

#include "core/rollbacks/rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "joblists/hold_dialog.h"
#include "ui/dialog.h"

class CRollBackDoc;
class CRollBackDistributionDoc;
class CEdgeListObject;
class wxListCtrl;
class wxListEvent;
class wxKeyEvent;

enum RollbackSubmitIds : int {
    IDD_ROLLBACK_SUBMIT = 8010,
    // The dialog's big icon: the rollback of a replication job or of a
    // distribution.
    IDI_ROLLBACK_JOB = 8010,
    IDI_ROLLBACK_DISTRIBUTION = 8011,
    IDC_RB_NAME = 30092,
    IDC_RB_DESCRIPTION = 30093,
    IDC_RB_PROPERTIES = 1030,
    IDC_RB_GROUP = 30099,
    IDC_RB_ABSOLUTE = 30086,
    IDC_RB_RELATIVE = 30087,
    IDC_RB_ALL = 30091,
    IDC_RB_TIME = 30097,
    IDC_RB_DATE = 1423,
    IDC_RB_DAYS = 30088,
    IDC_RB_HOURS = 30089,
    IDC_RB_MINUTES = 30090,
    IDC_RB_DAYS_SPIN = 30074,
    IDC_RB_HOURS_SPIN = 30076,
    IDC_RB_MINUTES_SPIN = 30077,
    IDC_RB_HOURS_LABEL = 30094,
    IDC_RB_MINUTES_LABEL = 30095,
    IDC_RB_CREDENTIALS = 30100,
    IDC_RB_USER_LABEL = 30101,
    IDC_RB_USER = 30083,
    IDC_RB_PASSWORD_LABEL = 30102,
    IDC_RB_PASSWORD = 30084,
    IDC_RB_DOMAIN_LABEL = 30103,
    IDC_RB_DOMAIN = 30085,
    IDC_RB_OVERRIDES = 30098,
    IDC_RB_LIST = 1418,
    IDC_RB_REMOVE = 1416,
    IDC_RB_OVERRIDE = 1320,
    IDC_RB_RESET = 1483,
    IDC_RB_DEFAULTS = 30070,
    IDC_RB_SUBMIT = 30069,
    IDC_RB_HELP = 1136,
    ID_RB_SELECT_ALL = 32884,
};

class CRollBackSubmitDlg;
// How the dialog opens the rollback property sheet; tests put their own in
// place. Answers the sheet's result.
using RollbackSheetRunner = std::function<int(CRollBackSubmitDlg& dialog, BOOL editOverride)>;
ADMINCONSOLE_API RollbackSheetRunner SetRollbackSheetRunner(RollbackSheetRunner runner);

// The edge list's sort, shared by every rollback dialog of the process
// (all run on the GUI thread, so it needs no lock).
struct RollbackSortState {
    int column = 1;  // 0 "Modified", 1 "Edge Name"
    bool ascending = true;
};
ADMINCONSOLE_API RollbackSortState& RollbackEdgeSortState();

class ADMINCONSOLE_API CRollBackSubmitDlg : public ui::Dialog {
  public:
    explicit CRollBackSubmitDlg(wxWindow* parent = nullptr);
    ~CRollBackSubmitDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // Enter does not close the dialog.
    void OnOK() override {}

    BOOL GetData();
    BOOL Submit();
    void ShowRelatedControls();
    int DisplayPropertiesDlg(BOOL editOverride);
    CString BuildRollbackTime();
    int ParseRollbackTime(const CString& text, int defaultKind);
    void OnRadio();
    void OnDefaults();
    void OnProperties();
    void OnHelp();
    BOOL CanSubmit() const;
    // The idle-time state of Submit and of the list's buttons.
    void UpdateButtons();

    // The overrides list.
    void SetListCtrl(const CStringArray& edges);
    BOOL AddNewEdge(const CString& name);
    void UpdateEdgeRow(int row, const CString& name);
    BOOL OnEdgeOverride(int row);
    void OnOverride();
    void OnReset();
    void OnRemove();
    void OnSelectAll();
    void SortEdges();
    void OnColumnClick(int column);
    wxListCtrl* EdgeList() const { return m_list; }
    CStringArray ListedEdges() const;

    int m_mode = 0;
    CRollBackDoc* m_data = nullptr;
    CRollBackDistributionDoc* m_dist_data = nullptr;
    CString m_job_id;
    int m_view_only = 0;
    CString m_name, m_description, m_user, m_password, m_domain;
    int m_rollback_kind = kRollbackAllRecorded;
    int m_days = 0, m_hours = 0, m_minutes = 0;
    CStringArray m_edges;

  private:
    BOOL InitReplicationSubmit();
    BOOL InitReplicationView();
    BOOL InitDistributionSubmit();
    BOOL InitDistributionView();
    void SetPickers(const RollbackPointFields& fields);
    CEdgeListObject* RowObject(int row) const;
    std::vector<long> SelectedRows() const;
    BOOL AskForRows(int count, const char* one, const char* many);
    void RemoveRowOverride(int row);
    void OnKeyHook(wxKeyEvent& event);

    HoldDatePicker m_date;
    HoldTimePicker m_time;
    wxListCtrl* m_list = nullptr;
    std::unique_ptr<wxImageList> m_images;
};
