// CAddUpdateVirtual: the dialog in which the virtual users page adds a
// user or edits the focused one (user name, password, domain, Real or
// Virtual). It checks the texts as they are typed, keeps OK disabled until
// a user and a password are given, and refuses a user and domain pair
// another row already holds.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

enum AddUpdateVirtualId : int {
    IDD_VU_ADD_UPDATE_VIRTUAL = 1022,
    IDC_VU_REAL = 1002,
    IDC_VU_USER = 1003,
    IDC_VU_PASSWORD = 1004,
    IDC_VU_DOMAIN = 1005,
    IDC_VU_VIRTUAL = 1006,
};

inline constexpr int kHelpAddUpdateVirtual = 87;
inline constexpr const char* kEditUserCaption = "Edit User Definition";

class ADMINCONSOLE_API CAddUpdateVirtual : public ui::Dialog {
  public:
    explicit CAddUpdateVirtual(wxWindow* parent = nullptr);

    void SetUsersList(const std::vector<CString>& users, const std::vector<CString>& domains,
                      int count);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    int m_editMode = 0;
    CString m_startUser;
    CString m_startDomain;
    std::vector<CString> m_users;
    std::vector<CString> m_domains;
    int m_count = 0;
    int m_unix = 0;
    CString m_domain;
    CString m_password;
    CString m_user;
    int m_type = 0;  // 0 Real, 1 Virtual

  private:
    void OnEditChange();
    bool m_loading = false;
};
