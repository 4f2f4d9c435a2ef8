// A job's "Transfer" page: whether files are written under temporary names
// first and renamed when the transfer completes, the user's rename
// procedure, the target's temporary directory, whether Unix permissions
// and ownership reach the temporary file, and whether the target is purged
// before the transfer. The job sheet and the distribution sheet both show
// it.
#pragma once

#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "ui/vocabulary.h"

class IDistributionPageOwner;

enum TransferPageIds : int {
    IDD_TRANSFER_PROP = 106,
    IDC_OVERWRITE_AFTER_COMPLETION = 1442,
    IDC_RENAME_PROCEDURE_LABEL = 1346,
    IDC_RENAME_PROCEDURE = 30016,
    IDC_RENAME_PARAMETER_LABEL = 1347,
    IDC_RENAME_PARAMETER = 30017,
    IDC_TEMP_DIRECTORY_LABEL = 1164,
    IDC_TEMP_DIRECTORY = 30018,
    IDC_BROWSE_TEMP_DIRECTORY = 20512,
    IDC_TEMP_PERMISSION = 30019,
    IDC_TEMP_OWNERSHIP = 30020,
    IDC_PURGE_OPTIONS_LINE = 20508,
    IDC_PURGE_BEFORE_TRANSFER = 1157,
};

// The browser option that opens it at the given path.
inline constexpr unsigned kRemoteDirNavigateToRoot = 0x4000;

class ADMINCONSOLE_API CTransferProp : public CJobPage {
  public:
    CTransferProp();

    // A distribution's page (instead of SetDocument).
    void SetDistributionOwner(IDistributionPageOwner* owner) { m_distribution = owner; }

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;
    void OnButtonBrowseTempDir();

    BOOL m_read_only = FALSE;
    TransferPageValues m_values;

  private:
    conf_handle* Handle() const;
    BOOL IsDownload() const;
    void ApplyLayout();
    void ApplyEnabling();

    IDistributionPageOwner* m_distribution = nullptr;
};
