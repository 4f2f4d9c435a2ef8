// CAdminNodePropPage_EmailConfig: the "Email" page of a host's property
// sheet. It fetches the host's vx_mail.cf into a local copy (0600, made
// new; a host without the file gives the key table's defaults), edits the
// SMTP host, the sender and the sender's password authentication, and puts
// the copy back. The propagate wizard copies another host's handle in and
// saves it as it stands.
#pragma once

#include "core/organizer/internal_jobs_rules.h"
#include "organizer/node_page.h"

class CCommunication;

enum EmailPageControlId : int {
    IDC_EMAIL_CONFIG_GROUP = 1301,
    IDC_EMAIL_SMTP_HOST_LABEL,
    IDC_EMAIL_SMTP_HOST,
    IDC_EMAIL_SMTP_HOST_HINT,
    IDC_EMAIL_SENDER_LABEL,
    IDC_EMAIL_SENDER,
    IDC_EMAIL_SENDER_HINT,
    IDC_EMAIL_USE_AUTHENTICATION,
    IDC_EMAIL_USER_LABEL,
    IDC_EMAIL_USER,
    IDC_EMAIL_PASSWORD_LABEL,
    IDC_EMAIL_PASSWORD,
    IDC_EMAIL_SAVE,
    IDC_EMAIL_RELOAD,
    IDC_EMAIL_TESTING_GROUP,
    IDC_EMAIL_TO_LABEL,
    IDC_EMAIL_TO,
    IDC_EMAIL_TO_HINT,
    IDC_EMAIL_TEST,
};

inline constexpr const char* kEmailCaption = "Email Tab";

class ADMINCONSOLE_API CAdminNodePropPage_EmailConfig : public CAdminNodePage {
  public:
    CAdminNodePropPage_EmailConfig();
    // Deletes the local copy and frees the handle.
    ~CAdminNodePropPage_EmailConfig() override;

    int GetEmailConfigFromServer();
    int EmailSaveDefaultsOnServer();
    int ChangeDefaultCF(conf_handle* source);
    int OnSavePrompt(unsigned style) override;
    int OnButtonEmailSave();
    void OnButtonEmailReload();
    // The mail test on the host (the notifier with the page's settings to
    // the recipients typed under Testing).
    void OnButtonEmailTest();
    void OnCheckUseAuthentic();
    void HandleAuthenticationSection();
    static bool IsEmailAuthenticationVersion(const CCommunication* connection);

    conf_handle* GetConfHandle() const { return m_handle; }
    const CString& GetLocalPath() const { return m_localPath; }
    const CString& GetHostPath() const { return m_hostPath; }
    const MailSettings& GetSettings() const { return m_settings; }
    const CString& GetTestRecipients() const { return m_testRecipients; }
    BOOL IsModified() const { return m_modified; }

    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override { return KillActiveWithPrompt(); }

  private:
    wxWindow* Parent();
    BOOL Report(const CString& text);
    BOOL MakeHandle();
    void OnEditChanged(bool setsModified);
    void UpdateButtons();
    void CloseAuthenticationGap();

    MailSettings m_settings;
    CString m_testRecipients;
    CString m_localPath;
    CString m_hostPath;
    conf_handle* m_handle = nullptr;
    BOOL m_modified = FALSE;
    BOOL m_initialized = FALSE;
};
