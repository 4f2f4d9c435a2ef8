// The rollback property sheet over one rollback document: a replication
// rollback, a distribution rollback's general settings, or one edge
// override of it. Every page writes straight into the document's
// configurations when the sheet closes with OK. The Apply button reads
// "&Help" and opens the shown page's topic, as F1 does; a view hides OK;
// Enter moves to the next control; the document remembers the page the
// sheet was left on, per mode.
#pragma once

#include <array>
#include <ctime>
#include <memory>
#include <vector>

#include "controls/clock_picker.h"
#include "controls/property_page_large.h"
#include "core/rollbacks/rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "jobdef/option_page_support.h"
#include "jobdef/page_owners.h"
#include "joblists/hold_dialog.h"
#include "rollbacks/iis_rollback_prop.h"
#include "ui/property_sheet.h"

class CRollBackDoc;
class CRollBackDistributionDoc;
class CConfHandleObject;
class wxKeyEvent;

enum RollbackSheetIds : int {
    IDD_ROLLBACK_GENERAL = 318,
    IDD_ROLLBACK_EXECUTION = 319,
    IDD_ROLLBACK_EDGE_INFO = 320,
    // General
    IDC_RBG_NOTE = 30300,
    IDC_RBG_RUN_IMMEDIATELY = 30301,
    IDC_RBG_RUN_ONCE = 30302,
    IDC_RBG_DATE = 30303,
    IDC_RBG_TIME = 30304,
    IDC_RBG_USE_PRIORITY = 30305,
    IDC_RBG_PRIORITY = 30306,
    IDC_RBG_PRIORITY_SPIN = 30307,
    IDC_RBG_RETRIES_LABEL = 30308,
    IDC_RBG_RETRIES = 30309,
    IDC_RBG_RETRIES_SPIN = 30310,
    IDC_RBG_TIMEOUT_LABEL = 30311,
    IDC_RBG_TIMEOUT = 30312,
    IDC_RBG_SUCCESS_GROUP = 30313,
    IDC_RBG_ALL_REQUIRED = 30314,
    IDC_RBG_ABORT_EXCEEDING = 30315,
    IDC_RBG_MIN_EDGES_LABEL = 30316,
    IDC_RBG_MIN_EDGES = 30317,
    IDC_RBG_SYNC_GROUP = 30318,
    IDC_RBG_SYNC_RELOAD = 30319,
    IDC_RBG_SYNC_POST = 30320,
    IDC_RBG_SYNC_PRE = 30321,
    IDC_RBG_SCHEDULE_GROUP = 30322,
    // Execution
    IDC_RBE_PRE_GROUP = 30330,
    IDC_RBE_PRE_COMMAND = 30331,
    IDC_RBE_PRE_PARAMETERS = 30332,
    IDC_RBE_POST_GROUP = 30333,
    IDC_RBE_POST_COMMAND = 30334,
    IDC_RBE_POST_PARAMETERS = 30335,
    IDC_RBE_TIMEOUT_GROUP = 30336,
    IDC_RBE_PRE_TIMEOUT_ON = 30337,
    IDC_RBE_PRE_TIMEOUT = 30338,
    IDC_RBE_POST_TIMEOUT_ON = 30339,
    IDC_RBE_POST_TIMEOUT = 30340,
    // Edge Information
    IDC_RBI_EDGE = 30350,
    IDC_RBI_TARGET = 30351,
    IDC_RBI_RECORDING = 30352,
    IDC_RBI_USER = 30353,
    IDC_RBI_PASSWORD = 30354,
    IDC_RBI_DOMAIN = 30355,
    IDC_RBI_TIMEOUT_GROUP = 30356,
    IDC_RBI_TIMEOUT = 30357,
};

// What the sheet's pages see of the document: the configurations of the
// mode, and the view-only flag. It is the Trace, exit and purge pages'
// owner too.
class ADMINCONSOLE_API RollbackPageSource : public JobPageRollback,
                                            public IRollbackTraceOwner,
                                            public IExitPageOwner {
  public:
    RollbackSheetMode mode = RollbackSheetMode::Replication;
    CRollBackDoc* replication = nullptr;
    CRollBackDistributionDoc* distribution = nullptr;
    BOOL viewOnly = FALSE;

    // The configuration an Execution page of that case edits.
    CConfHandleObject* ExecutionObject(RollbackExecutionCase which) const;
    // The replication rollback's or the distribution rollback job's.
    CConfHandleObject* JobObject() const;
    // Where the connection timeout is: the general edge settings of a
    // distribution, else the job's.
    CConfHandleObject* TimeoutObject() const;
    CConfHandleObject* CurrentOverride() const;
    bool WasUpload() const;

    BOOL IsViewOnly() const override { return viewOnly; }
    conf_handle* Handle() const override;
    conf_handle* RollbackTraceHandle(BOOL ownConfiguration) override;
    BOOL GetExitPageContext(BOOL edgePage, ExitPageContext& context) override;
};

class ADMINCONSOLE_API CRollbackPropPageGeneral : public CPropertyPageLarge {
  public:
    CRollbackPropPageGeneral();
    void SetSource(RollbackPageSource* source) { m_source = source; }

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnRunOption();
    void OnAllEdgesRequired();

    RollbackGeneralValues m_values;
    int m_run_option = 0;
    CString m_note;
    HoldDatePicker& DatePicker() { return m_date; }
    CClockPicker& TimePicker() { return m_time; }
    // The picked time in the console's local time.
    time_t PickedTime() const;
    // The center's connection time in the console's local time.
    time_t CenterNow() const;

  private:
    RollbackGeneralHandles Handles() const;
    void ApplyViewOnly();

    RollbackPageSource* m_source = nullptr;
    HoldDatePicker m_date;
    CClockPicker m_time;  // "H:mm"
};

class ADMINCONSOLE_API CRollbackPropPageExecution : public CPropertyPageLarge {
  public:
    CRollbackPropPageExecution();
    void SetSource(RollbackPageSource* source, BOOL edgePage) {
        m_source = source;
        m_edge_page = edgePage;
    }

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnTimeoutBox();
    RollbackExecutionCase Case() const;

    RollbackExecutionValues m_values;

  private:
    void ApplyEnabling();

    RollbackPageSource* m_source = nullptr;
    BOOL m_edge_page = FALSE;
};

class ADMINCONSOLE_API CRollbackProppageEdgeInfo : public CPropertyPageLarge {
  public:
    CRollbackProppageEdgeInfo();
    void SetSource(RollbackPageSource* source) { m_source = source; }

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    CString m_edge, m_target, m_recording, m_user, m_password, m_domain;
    int m_timeout = 0;

  private:
    RollbackPageSource* m_source = nullptr;
};

// The sheet answers the metabase rollback page for its document.
class ADMINCONSOLE_API CRollbackPropertySheet : public ui::PropertySheet,
                                                public IMetabaseRollbackOwner {
  public:
    CRollbackPropertySheet(const CString& caption, wxWindow* parent, int selectPage);
    ~CRollbackPropertySheet() override;

    void SetReplicationDocument(CRollBackDoc* document);
    // The document's m_editing_override chooses the mode.
    void SetDistributionDocument(CRollBackDistributionDoc* document);
    void SetViewOnly(BOOL viewOnly) { m_source.viewOnly = viewOnly; }
    // Hands the document to the pages of the mode; a distribution's
    // general settings first take their snapshot, and when that fails the
    // sheet gets no page.
    void SetPageDocuments();
    void AddPages();

    BOOL CreateSheetWindow();
    int DoModal() override;
    void OnHelp();

    int GetHelpIdAt(int index) const;
    const std::vector<RollbackPage>& GetAddedPages() const { return m_added; }
    ui::PropertyPage* GetPageOf(RollbackPage page) const;
    RollbackSheetMode Mode() const { return m_source.mode; }

    // The replication rollback's configuration; of a distribution, the
    // override being edited or else the settings for all edges.
    conf_handle* MetabaseRollbackHandle() override;
    BOOL IsMetabaseRollbackViewOnly() override { return m_source.viewOnly; }

  private:
    void OnKey(wxKeyEvent& event);
    void RememberActivePage();

    RollbackPageSource m_source;
    bool m_documents_set = false;
    bool m_trace_enabled = false;
    std::vector<int> m_help_ids;
    std::vector<RollbackPage> m_added;
    std::vector<const char*> m_titles;
    std::array<std::unique_ptr<ui::PropertyPage>, kRollbackPageCount> m_pages;
};
