// CConsoleSettings: the console's own SSL settings, run modally with no
// parent from the job lists' commands. It hosts one SSL bar without a host
// node: the console client's section of the local control file and the
// pass phrase in the local machine's store.
#pragma once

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

  private:
    void EnableButtons(bool enable);

    conf_handle* m_handle = nullptr;
    CDialogbarSSLConfig m_bar;
};
