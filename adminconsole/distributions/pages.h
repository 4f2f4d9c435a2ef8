// The distribution sheet's own pages: General (the distribution's own
// settings), Edge General (the core's or the current edge's
// synchronisation and error handling), Execution (the distribution's, the
// center's and the edges' commands) and Trace. Each reads its fields when
// it is first shown and writes them only on OK; a failure shows the page's
// box and closes the sheet, except where a page only informs.
#pragma once

#include "core/distributions/page_rules.h"
#include "core/shell/console_api.h"
#include "distributions/prop_sheet.h"
#include "jobdef/conf_handle_object.h"
#include "ui/vocabulary.h"

// Only pointers to the spin button are declared here, so the forward declaration is enough; code
// that calls through m_spin must include the wxWidgets header itself.
class wxSpinButton;

// Dialog numbers and control numbers share this enumeration. A control number is unique within its
// page but not across the sheet: 1246 is both the retries spin and the streams spin, and 1013 to
// 1016 are command fields on the Execution page and bandwidth choices on the Unicast page. Look a
// control up through its own page, and don't put clashing names in one switch, where equal case
// values do not compile.
enum DistributionPageIds : int {
    IDD_SPRD_GENERAL = 107,
    IDD_SPRD_EDGE_GENERAL = 290,
    IDD_SPRD_EXECUTION = 293,
    IDD_SPRD_TRACE = 298,
    // General
    IDC_SPRD_UNICAST = 1427,
    IDC_SPRD_MULTICAST = 1428,
    IDC_SPRD_ALL_EDGES = 1430,
    IDC_SPRD_MINIMUM_EDGES = 1465,
    IDC_SPRD_MINIMUM_EDGES_LABEL = 28010,
    IDC_SPRD_ABORT_FAILED_EDGES = 1434,
    IDC_SPRD_STOP_BEFORE_PRE = 1431,
    IDC_SPRD_STOP_AFTER_PRE = 1432,
    IDC_SPRD_STOP_BEFORE_POST = 1433,
    IDC_SPRD_STOP_BEFORE_COMPLETE = 1435,
    IDC_SPRD_MAX_RETRIES = 1046,
    IDC_SPRD_MAX_RETRIES_SPIN = 1246,
    IDC_SPRD_MAX_RETRIES_LABEL = 28011,
    IDC_SPRD_RECOVERY = 28052,
    IDC_SPRD_ABORT_EMPTY_SOURCE = 1212,
    IDC_SPRD_CONFIRM_SNAPSHOT = 1476,
    IDC_SPRD_SUBSET_FILE = 28044,
    IDC_SPRD_SUBSET_BROWSE = 28043,
    IDC_SPRD_USE_PRE_DOWNLOADS = 1516,
    IDC_SPRD_PRE_DOWNLOADS = 1515,
    IDC_SPRD_CROSS_PLATFORM_GROUP = 28055,
    IDC_SPRD_CROSS_PLATFORM = 1566,
    // Edge General
    IDC_EDGE_MIRROR = 1009,
    IDC_EDGE_BACKUP = 1010,
    IDC_EDGE_PURGE = 1011,
    IDC_EDGE_SYNCH_OPTIONS = 25004,
    IDC_EDGE_ABORT_SNAPSHOT = 28037,
    IDC_EDGE_ABORT_DELETE = 28036,
    IDC_EDGE_ABORT_TRANSFER = 28049,
    IDC_EDGE_CONTINUE_TRANSFER = 28050,
    IDC_EDGE_IGNORE_MISSING = 1117,
    IDC_EDGE_RETRY_FAILED = 1118,
    IDC_EDGE_MAX_RETRIES_LABEL = 28015,
    IDC_EDGE_RECOVERY = 28051,
    IDC_EDGE_REPORT_STYLE = 1075,
    // Execution
    IDC_EXEC_DISTRIBUTION_GROUP = 1459,
    IDC_EXEC_DISTRIBUTION_PRE = 1038,
    IDC_EXEC_DISTRIBUTION_PRE_LABEL = 1460,
    IDC_EXEC_DISTRIBUTION_PRE_PARAMETER = 1039,
    IDC_EXEC_DISTRIBUTION_PRE_PARAMETER_LABEL = 1461,
    IDC_EXEC_DISTRIBUTION_POST = 1017,
    IDC_EXEC_DISTRIBUTION_POST_LABEL = 1463,
    IDC_EXEC_DISTRIBUTION_POST_PARAMETER = 1018,
    IDC_EXEC_DISTRIBUTION_POST_PARAMETER_LABEL = 1462,
    IDC_EXEC_EDGE_GROUP = 28045,
    IDC_EXEC_EDGE_PRE = 1036,
    IDC_EXEC_EDGE_PRE_LABEL = 1336,
    IDC_EXEC_EDGE_PRE_PARAMETER = 1012,
    IDC_EXEC_EDGE_PRE_PARAMETER_LABEL = 1337,
    IDC_EXEC_EDGE_POST = 1015,
    IDC_EXEC_EDGE_POST_LABEL = 1338,
    IDC_EXEC_EDGE_POST_PARAMETER = 1016,
    IDC_EXEC_EDGE_POST_PARAMETER_LABEL = 1339,
    IDC_EXEC_CENTER_PRE = 1035,
    IDC_EXEC_CENTER_PRE_PARAMETER = 1037,
    IDC_EXEC_CENTER_POST = 1013,
    IDC_EXEC_CENTER_POST_PARAMETER = 1014,
    IDC_EXEC_PRE_TIMEOUT_CHECK = 1404,
    IDC_EXEC_PRE_TIMEOUT = 1403,
    IDC_EXEC_POST_TIMEOUT_CHECK = 1405,
    IDC_EXEC_POST_TIMEOUT = 1402,
    // Trace
    IDC_TRACE_SPRD = 1455,
    IDC_TRACE_SPRD_MASK = 1311,
    IDC_TRACE_STAGE = 1479,
    IDC_TRACE_STAGE_LABEL = 28027,
    IDC_TRACE_CORE = 1081,
    IDC_TRACE_INTERNAL = 1456,
    IDC_TRACE_INTERNAL_MASK = 1312,
    IDC_TRACE_SNAPSHOT = 1457,
    IDC_TRACE_CST = 1295,
    IDC_TRACE_PRESERVE = 1051,
    IDC_TRACE_LOCAL = 1056,
    IDC_TRACE_REMOTE = 1057,
    IDC_TRACE_TRANSFER_QUALIFIERS = 1448,
    IDC_TRACE_REPLICATION_QUALIFIERS = 1449,
    // Unicast
    IDD_SPRD_UNICAST = 292,
    IDC_UNI_STREAMS_LABEL = 28028,
    IDC_UNI_STREAMS = 1452,
    IDC_UNI_STREAMS_SPIN = 1246,
    IDC_UNI_ENGINE = 1484,
    IDC_UNI_SECURITY_LINE = 28001,
    IDC_UNI_SECURITY_LABEL = 28002,
    IDC_UNI_MAINTAIN_SECURITY = 1022,
    IDC_UNI_COMPRESSION_LINE = 1528,
    IDC_UNI_COMPRESSION = 28054,
    IDC_UNI_DO_NOT_COMPRESS_BOX = 1445,
    IDC_UNI_DO_NOT_COMPRESS = 1451,
    IDC_UNI_BANDWIDTH_LINE = 1530,
    IDC_UNI_BANDWIDTH_LABEL = 1529,
    IDC_UNI_BANDWIDTH_NONE = 1013,
    IDC_UNI_BANDWIDTH_ABSOLUTE = 1014,
    IDC_UNI_BANDWIDTH_RELATIVE = 1015,
    IDC_UNI_BANDWIDTH_EXPRESSION = 1016,
    IDC_UNI_ABSOLUTE = 1010,
    IDC_UNI_UNITS = 1096,
    IDC_UNI_RELATIVE = 1011,
    IDC_UNI_PERCENT = 1085,
    IDC_UNI_EXPRESSION = 1012,
    IDC_UNI_DIFFERENTIAL_LINE = 1531,
    IDC_UNI_DIFFERENTIAL = 1446,
    IDC_UNI_MIN_SIZE_LABEL = 1532,
    IDC_UNI_MIN_SIZE = 1450,
    IDC_UNI_BYTES = 1533,
    IDC_UNI_SSL_LINE = 1537,
    IDC_UNI_SSL = 1464,
    IDC_UNI_INTEGRITY_LINE = 28000,
    IDC_UNI_INTEGRITY_LABEL = 28003,
    IDC_UNI_COMPARE = 1447,
    // Edge Information
    IDD_SPRD_EDGE_INFO = 297,
    IDC_EDGE_INFO_NAME = 1481,
    IDC_EDGE_INFO_USER = 1423,
    IDC_EDGE_INFO_PASSWORD_LABEL = 1021,
    IDC_EDGE_INFO_PASSWORD = 1424,
    IDC_EDGE_INFO_DOMAIN_LABEL = 1193,
    IDC_EDGE_INFO_DOMAIN = 1425,
    IDC_EDGE_INFO_TARGET_LABEL = 1199,
    IDC_EDGE_INFO_TARGET = 1426,
    IDC_EDGE_INFO_BROWSE = 1028,
};

// The job configuration a page of the sheet edits: the current edge's in
// edge mode, else the core's.
ADMINCONSOLE_API CConfHandleObject* EditedJobConfiguration(const CDistributionDoc* document);

// Two kinds of state wait for OK on this page: the plain fields in m_values and the download
// objects in m_pd_list. A change to one of them alone must still leave both consistent when they
// are written.
class ADMINCONSOLE_API CDistributionPropPageGeneral : public CDistributionPage {
  public:
    CDistributionPropPageGeneral();
    // Kept out of line because destroying m_pd_list needs the complete CConfObjList, which the
    // file that defines the destructor has to include.
    ~CDistributionPropPageGeneral() override;

    BOOL OnInitDialog() override;
    // Follows the MFC scheme, where one function serves both directions: it fills the controls
    // from m_values or m_values from the controls. A field added to the page needs its line here
    // once, not once for each direction.
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    DistributionGeneralValues m_values;
    // The page's own copy of the downloads, until OK hands it over.
    std::unique_ptr<CConfObjList> m_pd_list;

  private:
    void ApplyEnabling();
    void OnPreDownloads();
    void OnSubsetBrowse();
    void OnButtonMoreRecovery();
    BOOL ViewOnly() const;

    // Not owned through this pointer: wxWidgets deletes child windows with their parent, so the
    // page must not delete it. It is null until the page has been set up.
    wxSpinButton* m_spin = nullptr;
};

// One class serves the core and the edges alike. Reading and writing must therefore settle on the
// same job configuration, the one EditedJobConfiguration gives, or values read from one would land
// in the other.
class ADMINCONSOLE_API CDistributionProppageEdgeGeneral : public CDistributionPage {
  public:
    CDistributionProppageEdgeGeneral();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    GeneralPageValues m_values;

  private:
    void ApplyEnabling();
    void OnSynchOptions();
    void OnButtonMoreRecovery();
    BOOL ViewOnly() const;

    wxSpinButton* m_spin = nullptr;
};

// Commands of three owners meet on this page, and their parameter fields have numbers of their
// own, so a command and its parameter must be read and written as a pair. EdgeMode separates work
// on an edge from work on the core.
class ADMINCONSOLE_API CDistributionProppageExecution : public CDistributionPage {
  public:
    CDistributionProppageExecution();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    DistributionExecutionValues m_values;

  private:
    void ApplyEnabling();
    BOOL EdgeMode() const;
};

// Has no control handlers of its own beyond the three overrides; what differs between core and
// edge hangs on EdgeMode.
class ADMINCONSOLE_API CDistributionProppageTrace : public CDistributionPage {
  public:
    CDistributionProppageTrace();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    DistributionTraceValues m_values;

  private:
    BOOL EdgeMode() const;
};

// The choice of engine affects the layout as well as the values. PlaceSslBox depends on the kind
// of engine, so the box has to be placed again whenever the engine changes, not only when the page
// opens.
class ADMINCONSOLE_API CDistributionProppageUnicast : public CDistributionPage {
  public:
    CDistributionProppageUnicast();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    PerformanceValues m_values;

  private:
    void InitDlgItems();
    // The Use SSL box under the engine's last group.
    void PlaceSslBox(bool wideArea);
    void CheckViewMode();
    void HandleRadioButtons();
    void HandleCompression();
    void OnSelchangeUnicastComboUnicastEngine();
    BOOL ViewOnly() const;

    wxSpinButton* m_spin = nullptr;
    // Starts false so that a handler can tell whether the page is ready. In wxWidgets, filling a
    // text control with SetValue already sends a change event, before the user has touched
    // anything.
    bool m_initialised = false;
};

// The only page here that overrides OnSetActive as well as OnInitDialog. In the MFC scheme the
// former runs at each switch to the page and the latter once, so anything that can change while
// another page is in front belongs in OnSetActive.
class ADMINCONSOLE_API CDistributionProppageEdgeInfo : public CDistributionPage {
  public:
    CDistributionProppageEdgeInfo();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    // Kept apart from m_values, so replacing the whole of m_values leaves the name as it was.
    CString m_edge_name;
    EdgeInfoValues m_values;

  private:
    BOOL InitConfigData();
    void OnBrowse();
    BOOL ViewOnly() const;
};
