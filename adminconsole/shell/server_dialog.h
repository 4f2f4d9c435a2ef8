// The connection dialog, where the operator names the center and gives the
// credentials and options (template 178), and its password prompt (template
// 208), which asks whether a password may be saved or edits the
// password-saving flags.
#pragma once

#include <wx/combobox.h>
#include <wx/icon.h>

#include "controls/color_ctrl.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/dialog.h"
#include "ui/vocabulary.h"

class CCommunication;
class CControllerDoc;
class CControllerObject;

enum ServerDialogId : int {
    IDD_SERVER_DIALOG = 178,
    IDC_CENTER = 1072,
    IDC_USER = 1073,
    IDC_CENTER_LABEL = 1074,
    IDC_USER_LABEL = 1075,
    IDC_PASSWORD = 1076,
    IDC_DOMAIN = 1077,
    IDC_PASSWORD_LABEL = 1078,
    IDC_DOMAIN_LABEL = 1079,
    IDC_SERVER_SAVE = 1080,
    IDC_SERVER_DEFAULT = 1081,
    IDC_SERVER_SETTINGS = 1082,
    IDC_SERVER_REMOVE = 1083,
    IDC_HELP_BUTTON = 1141,
    IDC_OFFLINE = 1242,
    IDC_USE_SSL = 1373,
    IDC_USE_ALTERNATE_PORT = 1374,
    IDC_OPTIONS = 22001,
    IDC_PORT = 22005,
    IDC_OPTIONS_GROUP = 22006,
};

enum SaveMessageId : int {
    IDD_SAVE_MESSAGE = 208,
    IDC_SAVE_WARNING = 1160,
    IDC_SAVE_QUESTION = 1391,
    IDC_SAVE_ICON = 1392,
    IDC_CHOICE_CONFIRM = 1393,
    IDC_CHOICE_ALWAYS = 1394,
    IDC_CHOICE_NEVER = 1395,
    IDC_SAVE_FRAME = 1396,
    IDC_AUTO_SAVE = 1555,
    IDC_SAVING_GROUP = 1556,
};

// The dialog's own result for Offline.
inline constexpr int IDOFFLINE = 1242;
inline constexpr int IDNOSAVE = 3;

// A sorted drop-down combo box: the template's box with its items kept in
// order.
class ADMINCONSOLE_API CSortedComboBox : public wxComboBox {
  public:
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                const wxSize& size, int n, const wxString choices[], long style);
    // The first item from the start that begins with the text, letter case
    // aside, selected; -1 (nothing changed) when none does.
    int SelectString(const CString& text);
};

class ADMINCONSOLE_API CServerDialog : public ui::Dialog {
  public:
    explicit CServerDialog(wxWindow* parent = nullptr);

    int m_hostMode = 0;
    int m_remoteBrowserMode = 0;
    CCommunication* m_pCommunication = nullptr;
    wxIcon m_hIcon;
    int m_optionsExpanded = 1;
    int m_initialized = 0;
    // Made by the first data exchange and owned by the dialog from then on
    // (a combo box that was never made cannot be destroyed cleanly).
    CSortedComboBox* m_centerCombo = nullptr;
    CString m_password;
    CString m_center;
    CString m_user;
    CString m_domain;
    int m_useSsl = 0;
    int m_useAlternatePort = 0;
    int m_port;

    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnSelchangeCenter();
    void OnEditchangeCenter();
    void OnFieldChange();
    void OnHelpButton();
    void OnServerSave();
    void OnServerSettings();
    void OnServerDefault();
    void OnServerRemove();
    void OnOffline();
    void OnOptions();
    void OnUseAlternatePort();
    void OnUpdateConnect(wxUpdateUIEvent& event);

    BOOL SaveServerSettings();
    void SetDefaultConnection(BOOL withPassword);

  private:
    // The data as the operator typed it, without the port's checks: a
    // half-typed port must not raise a box on every key.
    void TakeTexts();
    CControllerObject BuildEntry(BOOL withPassword) const;
    // The dialog's settings from a remembered entry, what it lacks taken
    // from the default connection.
    void TakeEntry(CControllerObject& entry);
    // The remembered entry the center box shows, taken into the fields;
    // false when the box shows none.
    BOOL TakeShownEntry();
    // The same when the operator left the user and password blank.
    void FillShownEntry();
    // What the remembered entry of the chosen center lacks (its user, its
    // password), from the saved default connection when that is the same
    // center's.
    void TakeMissingFromDefaults();
    CControllerDoc* List() const;
    // The box's item of the center connected to last; the first when that
    // one is not remembered.
    int LastCenterItem() const;
    void FocusFirstEmpty();
};

class ADMINCONSOLE_API CSaveMessage : public ui::Dialog {
  public:
    explicit CSaveMessage(wxWindow* parent = nullptr);

    int m_mode = 0;  // 0 set as default, 1 save settings, 2 save the center's settings
    int m_saveFlags = 0;
    CBoldCtrl<CTipColorStatic> m_warning;
    int m_passwordChoice = 0;
    int m_autoSave = 0;

    void DoDataExchange(ui::DataExchange& dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnNo();
};

// The flags the prompt's choice and check box give in mode 1.
ADMINCONSOLE_API int SaveFlagsFromChoice(int choice, int autoSave);
