// The admin tools wizards' resource tables: the change-password wizard's
// frame and pages, the shared welcome page, the warning sign, the side
// picture and the wizard's icon, registered under the console library's
// module.
#include "ui/resources.h"

#include "admintools/ids.h"
#include "controls/new_wiz_dialog.h"
#include "ui/dialog_template.h"
#include "ui/vocabulary.h"

namespace {

#include "console_images.inc"

using ui::ControlKind;
using ui::ControlSpec;

// clang-format off
constexpr ControlSpec kWizardControls[] = {
    {IDC_WIZARD_PLACEHOLDER, ControlKind::Static, "", true, 0, {75, 0, 325, 212}},
    {-1, ControlKind::EtchedLine, "", false, 1, {0, 213, 400, 1}},
    {CNewWizDialog::ID_WIZBACK, ControlKind::PushButton, "< &Back", true, 2, {180, 220, 50, 14}},
    {CNewWizDialog::ID_WIZNEXT, ControlKind::DefPushButton, "&Next >", true, 3, {230, 220, 50, 14}},
    {CNewWizDialog::ID_WIZFINISH, ControlKind::PushButton, "&Finish", true, 4, {230, 220, 50, 14}, ui::kControlHidden},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 5, {286, 220, 50, 14}},
    {CNewWizDialog::ID_WIZHELP, ControlKind::PushButton, "&Help", true, 6, {342, 220, 50, 14}},
};

constexpr ControlSpec kWelcomeControls[] = {
    {IDC_WIZ_TITLE, ControlKind::Static, "Welcome to the Propagate Wizard ", true, 0, {19, 16, 243, 15}},
    {IDC_WELCOME_BODY, ControlKind::Static, "Propagate configuration files, templates and containers from the selected host to hosts across the network. The Propagate wizard will guide you through the propagation process.", true, 1, {19, 42, 257, 82}},
    {IDC_WELCOME_CLOSING, ControlKind::Static, "To continue, click Next.", true, 2, {19, 132, 274, 14}},
    {IDC_WELCOME_ICON, ControlKind::Static, "", true, 3, {19, 130, 21, 20}},
};

constexpr ControlSpec kMachinesControls[] = {
    {IDC_WIZ_TITLE, ControlKind::Static, "Add host names", true, 0, {19, 16, 243, 15}},
    {IDC_PSW_HOSTS_TEXT, ControlKind::Static, "", true, 1, {19, 36, 290, 58}},
    {IDC_PSW_HOSTS_LIST, ControlKind::List, "", true, 2, {19, 98, 262, 100}},
    {IDC_PSW_HOSTS_ADD, ControlKind::PushButton, "", true, 3, {286, 98, 16, 16}},
    {IDC_PSW_HOSTS_REMOVE, ControlKind::PushButton, "", true, 4, {286, 116, 16, 16}},
};

constexpr ControlSpec kCredentialsControls[] = {
    {IDC_WIZ_TITLE, ControlKind::Static, "Change password credentials", true, 0, {19, 16, 243, 15}},
    {IDC_WIZ_INSTRUCTION, ControlKind::Static, "Enter the credentials required to change the user's password and then click Run.", true, 1, {19, 36, 285, 20}},
    {-1, ControlKind::Static, "&User:", true, 2, {19, 66, 95, 8}},
    {IDC_PSW_USER, ControlKind::Edit, "", true, 3, {118, 64, 170, 12}},
    {-1, ControlKind::Static, "&Domain:", true, 4, {19, 84, 95, 8}},
    {IDC_PSW_DOMAIN, ControlKind::Edit, "", true, 5, {118, 82, 170, 12}},
    {-1, ControlKind::Static, "&Old Password:", true, 6, {19, 102, 95, 8}},
    {IDC_PSW_OLD, ControlKind::PasswordEdit, "", true, 7, {118, 100, 170, 12}},
    {-1, ControlKind::Static, "&New Password:", true, 8, {19, 120, 95, 8}},
    {IDC_PSW_NEW, ControlKind::PasswordEdit, "", true, 9, {118, 118, 170, 12}},
    {-1, ControlKind::Static, "&Confirm New Password:", true, 10, {19, 138, 95, 8}},
    {IDC_PSW_CONFIRM, ControlKind::PasswordEdit, "", true, 11, {118, 136, 170, 12}},
};

constexpr ControlSpec kReportControls[] = {
    {IDC_WIZ_TITLE, ControlKind::Static, "Changing the user's password...", true, 0, {19, 16, 243, 15}},
    {IDC_PSW_REPORT_TEXT, ControlKind::Static, "When the Change Password Process completes, click Finish to exit the wizard.", true, 1, {19, 34, 285, 16}},
    {IDC_PSW_PROGRESS, ControlKind::Static, "Progress bar....", true, 2, {19, 54, 285, 10}},
    {-1, ControlKind::Static, "Progress Report:", true, 3, {19, 70, 120, 8}},
    {IDC_PSW_REPORT_BOX, ControlKind::Edit, "", true, 4, {19, 80, 285, 88}, ui::kControlReadOnly | ui::kControlMultiline},
    {IDC_PSW_KEEP_REPORT, ControlKind::CheckBox, "&Keep Report At:", true, 5, {19, 175, 78, 10}},
    {IDC_PSW_REPORT_PATH, ControlKind::Edit, "", true, 6, {100, 174, 204, 12}, ui::kControlReadOnly},
    {IDC_PSW_STOP, ControlKind::PushButton, "&Stop", true, 7, {254, 192, 50, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_PASSWORD_UTIL_WIZARD, "Wizard", 400, 240, kWizardControls},
    {IDD_ADMIN_TOOLS_WELCOME, "", 320, 210, kWelcomeControls},
    {IDD_PSW_UTIL_MACHINES, "", 320, 210, kMachinesControls},
    {IDD_PSW_UTIL_CREDENTIALS, "", 320, 210, kCredentialsControls},
    {IDD_PSW_UTIL_REPORT, "", 320, 210, kReportControls},
};

constexpr ui::ImageData kWarningImages[] = {{16, 16, kImage_warning_16}};
constexpr ui::ImageData kKeyImages[] = {{16, 16, kImage_password_key_16},
                                        {32, 32, kImage_password_key_32}};
constexpr ui::IconResource kIcons[] = {{IDI_ADMIN_TOOLS_WARNING, kWarningImages},
                                       {IDI_PASSWORD_UTIL_WIZARD, kKeyImages}};
constexpr ui::BitmapResource kBitmaps[] = {{IDB_ADMIN_TOOLS_SIDE, {110, 360, kImage_wizard_side}}};

const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(
        ui::ModuleOf(&anchor),
        ui::ResourceTable{.icons = kIcons, .bitmaps = kBitmaps, .dialogs = kDialogs});
    return true;
}();

}  // namespace

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_dialogs{kDialogs};
}  // namespace
