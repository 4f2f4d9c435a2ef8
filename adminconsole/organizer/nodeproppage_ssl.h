// CAdminNodePropPageSSL: the "SSL" page of a host's property sheet. One tab
// per SSL component installed on the host; the host's control and data
// files are fetched into local copies when the page opens, and Save puts
// back each file a saved tab changed. A file whose put failed stays
// pending until a put succeeds.
#pragma once

#include <vector>

#include "controls/tab_ctrl.h"
#include "organizer/dialogbar_ssl_config.h"
#include "organizer/node_page.h"
#include "organizer/remote_settings.h"

enum SslPageControlId : int {
    IDC_SSL_PAGE_SAVE = 29018,
    IDC_SSL_PAGE_UNDO_ALL = 29019,
    IDC_SSL_PAGE_TAB = 29121,
};
inline constexpr const char* kSslPageCaption = "SSL Configuration Tab";

// A tab of the page: its title and component, and whether it edits the
// data file (else the control file).
struct SslPageTab {
    CString title;
    int component;
    bool dataFile;
};
// The tabs a host with these component flags gets, in order, titled in the
// words of the edition (qmt: the console runs as the QMT console).
ADMINCONSOLE_API std::vector<SslPageTab> SslPageTabs(int components, bool qmt);

class ADMINCONSOLE_API CAdminNodePropPageSSL : public CAdminNodePage {
  public:
    CAdminNodePropPageSSL();
    ~CAdminNodePropPageSSL() override;

    BOOL GetSSLConfFiles();
    void SetSettingsChanged();
    int OnSave();
    void OnUndoAll();
    int OnSavePrompt(unsigned style) override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override { return KillActiveWithPrompt(); }
    void DoDataExchange(ui::DataExchange& dx) override;

    int BarCount() const { return m_bar_count; }
    CDialogbarSSLConfig& Bar(int index) { return m_ssl_config_bars[index]; }
    CTabCtrlES& TabControl() { return m_tab; }
    bool IsPending(bool dataFile) const { return dataFile ? m_dataPending : m_controlPending; }
    const CRemoteSettingsFile& File(bool dataFile) const { return dataFile ? m_data : m_control; }

  private:
    BOOL PutFile(bool dataFile);
    void EnableButtons(bool enable);

    CRemoteSettingsFile m_data;
    CRemoteSettingsFile m_control;
    BOOL m_modified_flag = FALSE;
    bool m_controlPending = false;
    bool m_dataPending = false;
    // The strip before its pages: a page goes first and leaves the strip.
    CTabCtrlES m_tab;
    CDialogbarSSLConfig m_ssl_config_bars[4];
    int m_bar_count = 0;
};
