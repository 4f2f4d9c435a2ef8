// The job's "Permissions" pages: what the job does with security
// information on the target. CPermissionProp is for Windows targets
// (shares, NTFS attributes, root directory security, alternate data
// streams) and fixed Unix permissions when a Windows source goes to a Unix
// target; CPermissionUxProp is for Unix-to-Unix jobs (preserved
// permissions and ownership, set-id bits, Linux extended attributes, fixed
// permissions). A permission text is stored only once it is a valid octal
// protection.
#pragma once

#include "core/jobdef/permission_keys.h"
#include "core/shell/console_api.h"
#include "jobdef/job_prop_sheet.h"
#include "ui/vocabulary.h"

class IDistributionPageOwner;

enum PermissionPageIds : int {
    IDD_PERMISSION_PROP = 213,
    IDD_PERMISSION_UX_PROP = 237,
    IDC_PERMISSION_NOTE_LABEL = 1525,
    IDC_PERMISSION_NOTE = 1526,
    IDC_OPTIONS_GROUP = 1482,
    IDC_PRESERVE_NTFS = 1016,
    IDC_ADS_CHECK = 30128,
    IDC_ADS_TEXT = 30127,
    IDC_SHARES_GROUP = 1527,
    IDC_DISK_SHARES = 1157,
    IDC_SPECIAL_SHARES = 1158,
    IDC_ROOT_GROUP = 1378,
    IDC_PRESERVE_ROOT = 1017,
    IDC_SET_UNIX_GROUP = 1379,
    IDC_SET_DIR_PERMISSION = 1018,
    IDC_DIR_PERMISSION = 1381,
    IDC_DIR_ON_CREATION = 1557,
    IDC_SET_FILES_PERMISSION = 1019,
    IDC_FILES_PERMISSION = 1382,
    IDC_SET_ROOT_PERMISSION = 1020,
    IDC_ROOT_PERMISSION = 1524,
    // Unix page.
    IDC_UNIX_PERMISSIONS_GROUP = 28110,
    IDC_PRESERVE_UNIX_PERMISSION = 1248,
    IDC_SUID = 1249,
    IDC_SGID = 1171,
    IDC_OWNERSHIP_GROUP = 1340,
    IDC_PRESERVE_OWNERSHIP = 1252,
    IDC_UID = 1168,
    IDC_GID = 1169,
    IDC_ATTRIBUTES_GROUP = 1342,
    IDC_PRESERVE_ATTRIBUTES = 1316,
    IDC_ATTRIBUTES_LABEL = 28111,
    IDC_ATTRIBUTE_NAMES = 1317,
};

// What both pages share: the owner, the handle and the permission checks.
class ADMINCONSOLE_API CPermissionPageBase : public CJobPage {
  public:
    using CJobPage::CJobPage;

    // A distribution's page (instead of SetDocument).
    void SetDistributionOwner(IDistributionPageOwner* owner) { m_distribution = owner; }

    BOOL m_view_only = FALSE;
    BOOL m_target_unix = FALSE;
    // A field to report as invalid at the next save (-1: none).
    int m_invalid_field = -1;

  protected:
    conf_handle* Handle() const;
    BOOL IsEdgeMode() const;
    void TakeOwnerFlags();
    void ExchangeSetPermissions(ui::DataExchange& dx, SetPermissionValues& set);

    IDistributionPageOwner* m_distribution = nullptr;
};

class ADMINCONSOLE_API CPermissionProp : public CPermissionPageBase {
  public:
    CPermissionProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override;

    WindowsPermissionValues m_values;

    void UpdateControlStates();

  private:
    void ApplyLayout();
    void OnClick(int id);
};

class ADMINCONSOLE_API CPermissionUxProp : public CPermissionPageBase {
  public:
    CPermissionUxProp();

    BOOL OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnKillActive() override;
    void OnOK() override;

    BOOL m_same_platform = FALSE;
    UnixPermissionValues m_values;

    void UpdateControlStates();

  private:
    void ApplyLayout();
    void OnClick(int id);
};
