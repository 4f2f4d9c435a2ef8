#include "organizer/console_settings.h"

#include "baselib/conf.h"
#include "joblists/window_commands.h"
#include "keytables.h"
#include "shell/check_error.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr int kControlFileApp = 1;

// clang-format off
constexpr ControlSpec kConsoleSettingsControls[] = {
    {IDC_CONSOLE_SETTINGS_BAR, ControlKind::Static, "", true, 0, {4, 4, 407, 232}},
    {IDC_CONSOLE_SETTINGS_SAVE, ControlKind::PushButton, "&Save", true, 1, {224, 242, 58, 14}},
    {IDC_CONSOLE_SETTINGS_UNDO, ControlKind::PushButton, "&Undo", true, 2, {288, 242, 58, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Close", true, 3, {352, 242, 58, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kConsoleSettingsTemplate{IDD_CONSOLE_SETTINGS, "Console SSL Settings",
                                                      415, 262, kConsoleSettingsControls};

// The job lists' Manage commands open this dialog.
const bool g_runnerInstalled = [] {
    SetConsoleSettingsRunner([] {
        CConsoleSettings dialog;
        dialog.DoModal();
    });
    return true;
}();

}  // namespace

CConsoleSettings::CConsoleSettings() : ui::Dialog(kConsoleSettingsTemplate, nullptr) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, IDC_CONSOLE_SETTINGS_SAVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUndo(); }, IDC_CONSOLE_SETTINGS_UNDO);
}

CConsoleSettings::~CConsoleSettings() {
    if (m_handle != nullptr) conf_free_handle(&m_handle);
}

void CConsoleSettings::EnableButtons(bool enable) {
    for (int id : {IDC_CONSOLE_SETTINGS_SAVE, IDC_CONSOLE_SETTINGS_UNDO}) {
        if (wxWindow* button = FindWindow(id)) button->Enable(enable);
    }
}

BOOL CConsoleSettings::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    const char* file = keytables_get_ssl_config_file_name(kControlFileApp);
    if (conf_allocate_handle(&m_handle) != 1 ||
        conf_set_table(m_handle, get_SslConfFileTable(), get_Num_SslConfFile()) != 1 ||
        file == nullptr || conf_read_file_to_handle(m_handle, file) != 1) {
        CheckError(this, "Configuration Error.", kConsoleSettingsCaption, TRUE, kErrorBox, FALSE);
        if (m_handle != nullptr) conf_free_handle(&m_handle);
    }
    m_bar.SetConfHandle(m_handle);
    m_bar.SetComponent(kSslConsoleClient);
    m_bar.SetApplyWindow([this] { EnableButtons(true); });
    if (m_bar.CreatePage(this)) {
        if (wxWindow* place = FindWindow(IDC_CONSOLE_SETTINGS_BAR)) {
            m_bar.SetSize(place->GetRect());
            place->Hide();
        }
        m_bar.Show();
        if (m_bar.IsDataLoaded()) m_bar.ShowData(0);
    }
    EnableButtons(false);
    if (!m_bar.IsDataLoaded()) {
        for (int id : {IDC_CONSOLE_SETTINGS_SAVE, IDC_CONSOLE_SETTINGS_UNDO}) {
            if (wxWindow* button = FindWindow(id)) button->Hide();
        }
    }
    return TRUE;
}

int CConsoleSettings::OnSave() {
    if (!m_bar.ValidateData()) return 0;
    BOOL changed = FALSE;
    if (!m_bar.SaveData(&changed)) return 0;
    if (changed && conf_write(m_handle, nullptr) != 1) {
        CheckError(this, "Failed to save SSL settings in SSL configuration file.\n",
                   kConsoleSettingsCaption, TRUE, kErrorBox, FALSE);
        return 0;
    }
    DisplayString(this, "SSL Configuration was successfully saved", kConsoleSettingsCaption,
                  kInfoBox);
    EnableButtons(false);
    return 1;
}

void CConsoleSettings::OnUndo() {
    if (m_bar.LoadData()) m_bar.ShowData(0);
    EnableButtons(false);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kConsoleSettingsTemplate};
}  // namespace
