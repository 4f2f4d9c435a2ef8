// The "Trace" pages: the job sheet's, which switches the job engine's
// trace classes, the internal trace mask, the transfer engine's local and
// remote trace options and extra qualifiers (stored as typed; only the
// engines read them) and whether intermediate logs are kept, shown only
// while tracing is on on this host; and the rollback sheets', one switch
// and one mask.
#pragma once

#include "controls/property_page_large.h"
#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "ui/vocabulary.h"

class IRollbackTraceOwner;

enum TracePageIds : int {
    IDD_TRACE_PROP = 137,
    IDD_TRACE_ROLLBACK_PROP = 139,
    IDC_CORE_TRACE = 1081,
    IDC_PRESERVE_LOGS = 1051,
    IDC_SNAPSHOTTER_TRACE = 1278,
    IDC_CST_TRACE = 1295,
    IDC_INTERNAL_TRACE = 1310,
    IDC_INTERNAL_TRACE_MASK = 1311,
    IDC_LOCAL_TRACE = 1052,
    IDC_LOCAL_TRACE_TEXT = 1056,
    IDC_REMOTE_TRACE = 1053,
    IDC_REMOTE_TRACE_TEXT = 1057,
    IDC_ADDITIONAL_QUALIFIERS = 1054,
    IDC_TRANSFER_QUALIFIERS = 1055,
    IDC_REPLICATION_QUALIFIERS = 1058,
    IDC_ROLLBACK_TRACE = 1081,
};

class ADMINCONSOLE_API CTracProp : public CJobPage {
  public:
    CTracProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    BOOL m_read_only = FALSE;
    TracePageValues m_values;

  private:
    void ApplyEnabling();
    void OnBox(int id);
};

class ADMINCONSOLE_API CTraceRollbackProp : public CPropertyPageLarge {
  public:
    CTraceRollbackProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    // Set by the owner before the sheet shows the page.
    IRollbackTraceOwner* m_owner = nullptr;
    BOOL m_read_only = FALSE;
    BOOL m_use_own_configuration = FALSE;
    RollbackTraceValues m_values;
};
