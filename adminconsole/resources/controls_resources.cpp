// The common controls' resource tables, registered beside the console's
// own under the library's module.
#include "controls/progress_dlg.h"
#include "resources/console_resource_ids.h"
#include "ui/resources.h"

namespace {

constexpr ui::ControlSpec kProgressControls[] = {
    {CProgressDlg::IDC_STATUS, ui::ControlKind::Static, "", true, 0, {7, 7, 186, 8}},
    {CProgressDlg::IDC_PROGRESS, ui::ControlKind::Static, "", true, 1, {7, 20, 160, 10}},
    {CProgressDlg::IDC_PERCENT, ui::ControlKind::Static, " 0 %", true, 2, {172, 21, 24, 8}},
    {IDCANCEL, ui::ControlKind::PushButton, "Cancel", true, 3, {75, 36, 50, 14}},
};

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_PROGRESS, "", 200, 56, kProgressControls},
};

constexpr ui::StringResource kStrings[] = {
    {IDS_PROGRESS_CAPTION, "progress..."},
};

// The job commands' keys in the detail windows, as the main window has them.
constexpr ui::Accelerator kJobCommandKeys[] = {
    {ui::FVIRTKEY | ui::FCONTROL, 'A', ID_SELECT_ALL_JOBS},
    {ui::FVIRTKEY, 0x2E, ID_REMOVE_JOB},                // Delete
    {ui::FVIRTKEY | ui::FCONTROL, 0x23, ID_ABORT_JOB},  // Ctrl+End
    {ui::FVIRTKEY, 0x74, ID_REFRESH_DETAILS},           // F5
    {ui::FVIRTKEY | ui::FCONTROL, 0x25, ID_HOLD_JOB},   // Ctrl+Left
    {ui::FVIRTKEY | ui::FCONTROL | ui::FSHIFT, 0x25, ID_HOLD_UNTIL},
    {ui::FVIRTKEY | ui::FCONTROL, 0x27, ID_CONTINUE_JOB},    // Ctrl+Right
    {ui::FVIRTKEY, 0x20, ID_JOB_DETAILS},                    // Space
    {ui::FVIRTKEY | ui::FCONTROL, 0x20, ID_JOB_PROPERTIES},  // Ctrl+Space
};

constexpr ui::AcceleratorResource kAccelerators[] = {{IDR_JOB_COMMAND_KEYS, kJobCommandKeys}};

constexpr ui::ResourceTable kControlsTable{
    .strings = kStrings, .dialogs = kDialogs, .accelerators = kAccelerators};

struct Registration {
    Registration() { ui::Resources::Register(ui::ModuleOf(this), kControlsTable); }
    // The console's own registration withdraws every table of the module.
};

Registration g_registration;

}  // namespace

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_dialogs{kDialogs};
}  // namespace
