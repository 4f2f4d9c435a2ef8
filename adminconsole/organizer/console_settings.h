// CConsoleSettings: the console's own SSL settings, run modally with no
// parent from the job lists' commands. It hosts one SSL bar without a host
// node: the console client's section of the local control file and the
// pass phrase in the local machine's store. Both are root's: root writes
// them itself, any other account through this machine's connection server,
// which writes them as the service for an administrator of the machine
// only; a plain account is told so once and cannot save.
#pragma once

#include <string>

#include "core/shell/console_api.h"
#include "organizer/dialogbar_ssl_config.h"
#include "ui/dialog.h"

enum ConsoleSettingsControlId : int {
    IDD_CONSOLE_SETTINGS = 1056,
    IDC_CONSOLE_SETTINGS_BAR = 1601,
    IDC_CONSOLE_SETTINGS_SAVE,
    IDC_CONSOLE_SETTINGS_UNDO,
};
inline constexpr const char* kConsoleSettingsCaption = "Console SSL Settings";

class ADMINCONSOLE_API CConsoleSettings : public ui::Dialog {
  public:
    CConsoleSettings();
    ~CConsoleSettings() override;

    BOOL OnInitDialog() override;
    // The bar's changes written to the local file; 0 after its message.
    int OnSave();
    void OnUndo();

    CDialogbarSSLConfig& Bar() { return m_bar; }
    // Whether the settings are saved through the connection server, and
    // whether Save is offered at all.
    bool SavesThroughServer() const { return m_throughServer; }
    bool MaySave() const { return m_maySave; }

  private:
    void EnableButtons(bool enable);
    // For an account other than root: whether this machine's server takes
    // its changes (an administrator's); false after the one message.
    bool CheckServerTakesChanges();
    bool WriteControlFile();

    conf_handle* m_handle = nullptr;
    std::string m_controlFile;
    bool m_throughServer = false;
    bool m_maySave = true;
    bool m_filePending = false;
    CDialogbarSSLConfig m_bar;
};
