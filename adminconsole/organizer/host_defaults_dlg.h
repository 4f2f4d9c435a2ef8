// CHostDefaultsDlg: the host defaults that new hosts of the Organizer start
// from (the name prefix and the connection settings), edited in the
// configuration handle the view gives it: a copy of the tree's defaults,
// which the view puts on the organizer and keeps only after OK.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"

struct conf_handle;

inline constexpr const char* kHostDefaultsCaption = "Host Defaults";

class ADMINCONSOLE_API CHostDefaultsDlg : public ui::Dialog {
  public:
    explicit CHostDefaultsDlg(wxWindow* parent = nullptr);
    ~CHostDefaultsDlg() override;

    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    BOOL GetSettingsFromConfHandle();
    void OnUseAlternatePort();
    void OnHostDefSettings();

    CString m_hostPrefix;
    CString m_user;
    CString m_password;
    CString m_domain;
    int m_useSsl = 0;
    int m_useAlternatePort = 0;
    int m_alternatePort;
    int m_saveSettings = 0;
    conf_handle* m_pConfHandle = nullptr;  // not owned
    BOOL m_initialised = FALSE;

  private:
    void EnablePort();
};
