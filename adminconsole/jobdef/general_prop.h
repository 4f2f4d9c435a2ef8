// A job's "General" page: how the target follows the source, how errors
// are handled, recovery, time tolerances, safety options and the transfer
// report style; and the "Synchronization Options" dialog it opens, which
// edits six more synchronisation keys of the job directly. Both read the
// job's configuration handle when they start and write it on OK.
#pragma once

#include "controls/property_page_large.h"
#include "core/jobdef/job_page_keys.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class CReplicationDoc;
class wxSpinButton;

enum GeneralPageIds : int {
    IDD_GENERAL_PROP = 136,
    IDC_SYNCH_MIRROR = 1009,
    IDC_SYNCH_BACKUP = 1010,
    IDC_SYNCH_PURGE = 1011,
    IDC_SYNCH_OPTIONS = 25004,
    IDC_ABORT_ON_TRANSFER_ERROR = 25025,
    IDC_CONTINUE_ON_TRANSFER_ERROR = 25026,
    IDC_RECOVERY_OPTIONS = 25027,
    IDC_ABORT_SNAPSHOT_ACCESS = 28037,
    IDC_ABORT_DELETE = 28036,
    IDC_IGNORE_MISSING = 1117,
    IDC_RETRY_FAILED = 1118,
    IDC_MAX_RETRIES = 1046,
    IDC_MAX_RETRIES_LABEL = 30110,
    IDC_MAX_RETRIES_SPIN = 1246,
    IDC_SNAPSHOT_HOURS = 1048,
    IDC_SNAPSHOT_MINUTES = 1054,
    IDC_PRE_COMMANDS_HOURS = 1049,
    IDC_PRE_COMMANDS_MINUTES = 1055,
    IDC_SNAPSHOT_LABEL = 30111,
    IDC_PRE_COMMANDS_LABEL = 30112,
    IDC_ABORT_EMPTY_SOURCE = 1212,
    IDC_CONFIRM_SNAPSHOT = 1130,
    IDC_REPORT_STYLE = 1075,
    IDC_REPORT_STYLE_LABEL = 30113,
};

enum SynchOptionsIds : int {
    IDD_SYNCH_ADVANCED = 8030,
    IDC_TRANSFER_OPTIONS_GROUP = 1533,
    IDC_USE_TOLERANCE = 1067,
    IDC_TOLERANCE_SECONDS = 1068,
    IDC_TOLERANCE_LABEL = 30125,
    IDC_TRANSFER_RECENT = 1157,
    IDC_TRANSFER_DAYS = 1159,
    IDC_TRANSFER_HOURS = 1160,
    IDC_TRANSFER_MINUTES = 1161,
    IDC_TRANSFER_DAYS_LABEL = 1571,
    IDC_TRANSFER_HOURS_LABEL = 1379,
    IDC_TRANSFER_MINUTES_LABEL = 1572,
    IDC_PURGE_OPTIONS_GROUP = 28042,
    IDC_PURGE_FILES_ONLY = 1158,
    IDC_PURGE_OLDER = 1153,
    IDC_PURGE_DAYS = 1154,
    IDC_PURGE_HOURS = 1155,
    IDC_PURGE_MINUTES = 1156,
    IDC_PURGE_DAYS_LABEL = 1569,
    IDC_PURGE_HOURS_LABEL = 1378,
    IDC_PURGE_MINUTES_LABEL = 1570,
    IDC_REPLACE_GROUP = 28043,
    IDC_REPLACE_LABEL = 30124,
    IDC_REPLACE_RULE = 1214,
    IDC_SYNCH_HELP = 1320,
    kSynchOptionsHelpTopic = 22,
};

class ADMINCONSOLE_API CSynchAdvancedDlg : public ui::Dialog {
  public:
    explicit CSynchAdvancedDlg(wxWindow* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    SynchOptionsValues m_values;
    CReplicationDoc* m_document = nullptr;
    BOOL m_view_only = FALSE;
    int m_synch_type = -1;

  private:
    conf_handle* Handle() const;
    void InitDlg();
    void UpdateControlStates();
};

class ADMINCONSOLE_API CGeneralProp : public CJobPage {
  public:
    CGeneralProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    BOOL m_view_only = FALSE;
    GeneralPageValues m_values;

    void UpdateEnabledState();

  private:
    void OnSynchOptions();
    void OnRecoveryOptions();

    wxSpinButton* m_spin = nullptr;
};
