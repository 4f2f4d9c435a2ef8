// The propagate wizard's resource tables: its frame, its five pages, the
// side picture and the wizard's icon, registered under the console
// library's module.
#include "admintools/ids.h"
#include "admintools/propagate_wizard.h"
#include "controls/new_wiz_dialog.h"
#include "ui/dialog_template.h"
#include "ui/resources.h"
#include "ui/vocabulary.h"

namespace {

#include "console_images.inc"

using ui::ControlKind;
using ui::ControlSpec;

// clang-format off
constexpr ControlSpec kWizardControls[] = {
    {IDC_WIZARD_PLACEHOLDER, ControlKind::Static, "", true, 0, {75, 0, 325, 212}},
    {-1, ControlKind::EtchedLine, "", false, 1, {0, 213, 400, 1}},
    {CNewWizDialog::ID_WIZBACK, ControlKind::PushButton, "< &Back", true, 2, {124, 220, 50, 14}},
    {CNewWizDialog::ID_WIZNEXT, ControlKind::DefPushButton, "&Next >", true, 3, {174, 220, 50, 14}},
    {IDC_PROPAGATE_BUTTON, ControlKind::PushButton, "&Propagate", true, 4, {230, 220, 50, 14}},
    {CNewWizDialog::ID_WIZFINISH, ControlKind::PushButton, "&Finish", true, 5, {230, 220, 50, 14}, ui::kControlHidden},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 6, {286, 220, 50, 14}},
    {CNewWizDialog::ID_WIZHELP, ControlKind::PushButton, "&Help", true, 7, {342, 220, 50, 14}},
};

constexpr ControlSpec kTreeControls[] = {
    {IDC_WIZ_TITLE, ControlKind::Static, "Welcome to the Propagate Wizard ", true, 0, {19, 10, 243, 15}},
    {-1, ControlKind::Static, "Propagate configuration files, templates and containers from the selected host to hosts across the network. The Propagate wizard will guide you through the propagation process.", true, 1, {19, 28, 285, 26}},
    {-1, ControlKind::Static, "Select the hosts you want to propagate settings to; then click the \"Next\" button to proceed.", true, 2, {19, 56, 285, 18}},
    {IDC_PROPAGATE_TREE, ControlKind::Static, "", true, 3, {19, 78, 285, 126}},
};

constexpr ControlSpec kSetsControls[] = {
    {IDC_PROPAGATE_SETS_TITLE, ControlKind::Static, "Select properties to propagate", true, 0, {19, 10, 243, 15}},
    {-1, ControlKind::Static, "Select the properties to propagate from the list below; then click \"Next\" for more options or \"Propagate\" to initiate the propagation process.", true, 1, {19, 28, 285, 26}},
    {IDC_PROPAGATE_SETS_LIST, ControlKind::List, "", true, 2, {19, 58, 285, 140}},
};

constexpr ControlSpec kErrorsControls[] = {
    {IDC_PROPAGATE_ERRORS_TITLE, ControlKind::Static, "Error handling during the propagation process", true, 0, {19, 10, 285, 15}},
    {29122, ControlKind::Static, "Select the error handling method to be used; then click \"Next\" for more options or \"Propagate\" to initiate the propagation process.", true, 1, {19, 28, 285, 26}},
    {29124, ControlKind::GroupBox, "", true, 2, {19, 60, 285, 80}},
    {29121, ControlKind::Static, "On Error:", true, 3, {29, 72, 100, 8}},
    {IDC_PROPAGATE_ABORT_ON_ERROR, ControlKind::AutoRadioButton, "&Abort propagation process ", true, 4, {39, 88, 200, 10}},
    {IDC_PROPAGATE_SKIP_ON_ERROR, ControlKind::AutoRadioButton, "&Skip to next host", true, 5, {39, 104, 200, 10}},
    {IDC_PROPAGATE_PROMPT_ON_ERROR, ControlKind::AutoRadioButton, "&Prompt", true, 6, {39, 120, 200, 10}},
};

constexpr ControlSpec kCredentialsControls[] = {
    {IDC_PROPAGATE_CREDENTIALS_TITLE, ControlKind::Static, "Enter alternate credentials to be used while connecting to hosts", true, 0, {19, 6, 285, 15}},
    {-1, ControlKind::Static, "Hosts that have no connection information saved will be connected using these credentials. It is recommended to use privileged accounts for both Windows and Unix. Then click \"Propagate\" to initiate the propagation process.", true, 1, {19, 22, 285, 26}},
    {-1, ControlKind::GroupBox, "1st Alternate Credentials", true, 2, {19, 50, 285, 74}},
    {-1, ControlKind::Static, "&User:", true, 3, {27, 63, 40, 8}},
    {IDC_PROPAGATE_USER1, ControlKind::Edit, "", true, 4, {70, 61, 90, 12}},
    {-1, ControlKind::Static, "&Password:", true, 5, {27, 79, 40, 8}},
    {IDC_PROPAGATE_PASSWORD1, ControlKind::PasswordEdit, "", true, 6, {70, 77, 90, 12}},
    {-1, ControlKind::Static, "&Domain:", true, 7, {27, 95, 40, 8}},
    {IDC_PROPAGATE_DOMAIN1, ControlKind::Edit, "", true, 8, {70, 93, 90, 12}},
    {IDC_PROPAGATE_SSL1, ControlKind::CheckBox, "&Use SSL", true, 9, {175, 63, 110, 10}},
    {IDC_PROPAGATE_ALT_PORT1, ControlKind::CheckBox, "Use &Alternate Port", true, 10, {175, 79, 110, 10}},
    {IDC_PROPAGATE_PORT1, ControlKind::NumberEdit, "", true, 11, {175, 93, 60, 12}},
    {-1, ControlKind::GroupBox, "2nd Alternate Credentials", true, 12, {19, 128, 285, 74}},
    {-1, ControlKind::Static, "U&ser:", true, 13, {27, 141, 40, 8}},
    {IDC_PROPAGATE_USER2, ControlKind::Edit, "", true, 14, {70, 139, 90, 12}},
    {-1, ControlKind::Static, "Pass&word:", true, 15, {27, 157, 40, 8}},
    {IDC_PROPAGATE_PASSWORD2, ControlKind::PasswordEdit, "", true, 16, {70, 155, 90, 12}},
    {-1, ControlKind::Static, "D&omain:", true, 17, {27, 173, 40, 8}},
    {IDC_PROPAGATE_DOMAIN2, ControlKind::Edit, "", true, 18, {70, 171, 90, 12}},
    {IDC_PROPAGATE_SSL2, ControlKind::CheckBox, "&Use SSL", true, 19, {175, 141, 110, 10}},
    {IDC_PROPAGATE_ALT_PORT2, ControlKind::CheckBox, "Use Alternate &Port", true, 20, {175, 157, 110, 10}},
    {IDC_PROPAGATE_PORT2, ControlKind::NumberEdit, "", true, 21, {175, 171, 60, 12}},
};

constexpr ControlSpec kRunControls[] = {
    {IDC_PROPAGATE_RUN_TITLE, ControlKind::Static, "Propagating selected properties...", true, 0, {19, 8, 285, 15}},
    {-1, ControlKind::Static, "The Propagate Wizard is now propagating the selected properties. Click Abort to cancel the operation.", true, 1, {19, 24, 285, 18}},
    {IDC_PROPAGATE_LOG, ControlKind::Edit, "", true, 2, {19, 44, 285, 140}, ui::kControlReadOnly | ui::kControlMultiline},
    {IDC_PROPAGATE_SAVE_REPORT, ControlKind::PushButton, "&Save Report...", true, 3, {194, 190, 60, 14}},
    {IDC_PROPAGATE_ABORT, ControlKind::PushButton, "&Abort", true, 4, {258, 190, 46, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_PROPAGATE_WIZARD, "Wizard", 400, 240, kWizardControls},
    {IDD_PROPAGATE_TREE, "", 320, 210, kTreeControls},
    {IDD_PROPAGATE_SETS, "", 320, 210, kSetsControls},
    {IDD_PROPAGATE_ERRORS, "", 320, 210, kErrorsControls},
    {IDD_PROPAGATE_CREDENTIALS, "", 320, 210, kCredentialsControls},
    {IDD_PROPAGATE_RUN, "", 320, 210, kRunControls},
};

constexpr ui::ImageData kWizardImages[] = {{16, 16, kImage_wizard_icon_16},
                                           {32, 32, kImage_wizard_icon_32}};
constexpr ui::IconResource kIcons[] = {{IDI_PROPAGATE_WIZARD, kWizardImages}};
constexpr ui::BitmapResource kBitmaps[] = {{IDB_PROPAGATE_SIDE, {110, 360, kImage_wizard_side}}};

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
