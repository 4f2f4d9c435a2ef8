// CDialogbarSSLConfig: the SSL configuration tab of one SSL component. It
// owns the component's CSSLInfo, moves its fields to and from its controls
// and asks it to write them back. A bar with a host node edits that host's
// component over the node's connection; a bar without one edits the
// console's own client settings.
#pragma once

#include <functional>
#include <memory>

#include "controls/tab_page.h"
#include "core/organizer/ssl_info.h"

class CTreeNode;
class NodeSslHost;
struct conf_handle;

enum SslBarControlId : int {
    IDD_SSL_CONFIG_BAR = 1055,
    IDC_SSL_USE_ALTERNATE = 1501,
    IDC_SSL_CERTIFICATE,
    IDC_SSL_PRIVATE_KEY,
    IDC_SSL_KEY_PHRASE,
    IDC_SSL_USE_CA,
    IDC_SSL_CA_PATH_RADIO,
    IDC_SSL_CA_FILE_RADIO,
    IDC_SSL_CA_PATH,
    IDC_SSL_CA_FILE,
    IDC_SSL_AUTH_NONE,
    IDC_SSL_AUTH_CERT_NAME,
    IDC_SSL_AUTH_CERT,
    IDC_SSL_COMMON_NAME,
    IDC_SSL_CIPHER_LABEL,
    IDC_SSL_CIPHER,
    IDC_SSL_TLS_NOTE,
    IDC_SSL_PHRASE_NOTE,
};
inline constexpr const char* kSslConfigCaption = "SSL Configuration";

class ADMINCONSOLE_API CDialogbarSSLConfig : public CTabPageES {
  public:
    CDialogbarSSLConfig();
    ~CDialogbarSSLConfig() override;

    void SetNode(CTreeNode* node) { m_node = node; }
    void SetConfHandle(conf_handle* handle) { m_handle = handle; }
    void SetComponent(int component) { m_component = component; }
    // Called on every change of a control.
    void SetApplyWindow(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    BOOL OnInitDialog() override;
    BOOL IsDataLoaded() const { return m_loaded; }
    BOOL LoadData();
    // 0: the record into the controls; 1: the controls into the record.
    void ShowData(int direction);
    BOOL ValidateData();
    // Leaving the tab shows what is missing but is always allowed.
    BOOL ValidatePage() override {
        ValidateData();
        return TRUE;
    }
    BOOL IsDataModified();
    // Moves the controls into the record and, when it was modified, writes
    // it into the handle and stores its pass phrase; *changed tells
    // whether it had changed. 0 after the bar's message.
    BOOL SaveData(BOOL* changed);

    CSSLInfo& Info() { return m_info; }
    int Component() const { return m_component; }

  private:
    void ApplyEnabling();
    // Shows, beneath the phrase, what an empty one does when the host keeps
    // the stored phrase from this connection; hidden otherwise.
    void ShowPhraseNote();
    void OnControlChanged();

    CSSLInfo m_info;
    std::unique_ptr<NodeSslHost> m_host;
    CTreeNode* m_node = nullptr;
    conf_handle* m_handle = nullptr;
    int m_component = 0;
    BOOL m_loaded = FALSE;
    bool m_showing = false;
    std::function<void()> m_onChange;
};
