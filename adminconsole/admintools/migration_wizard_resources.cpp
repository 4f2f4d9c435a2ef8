// The edition migration wizard's resource tables: its frame, the report
// page, the side picture and the wizard's icon, registered under the
// console library's module.
#include "admintools/ids.h"
#include "admintools/migration_wizard.h"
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
    {IDC_WIZARD_PLACEHOLDER, ControlKind::Static, "", true, 0, {105, 0, 318, 193}},
    {-1, ControlKind::EtchedLine, "", false, 1, {0, 195, 424, 1}},
    {CNewWizDialog::ID_WIZBACK, ControlKind::PushButton, "< &Back", true, 2, {197, 202, 50, 14}},
    {CNewWizDialog::ID_WIZNEXT, ControlKind::DefPushButton, "&Next >", true, 3, {247, 202, 50, 14}},
    {CNewWizDialog::ID_WIZFINISH, ControlKind::PushButton, "&Finish", true, 4, {247, 202, 50, 14}, ui::kControlHidden},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 5, {306, 202, 50, 14}},
    {CNewWizDialog::ID_WIZHELP, ControlKind::PushButton, "&Help", true, 6, {365, 202, 50, 14}},
};

constexpr ControlSpec kReportControls[] = {
    {IDC_WIZ_TITLE, ControlKind::Static, "Migrating QMT to J-5", true, 0, {20, 10, 282, 15}},
    {IDC_MIGRATION_PROGRESS, ControlKind::Static, "progress....", true, 1, {20, 31, 282, 8}},
    {-1, ControlKind::Static, "Report:", true, 2, {20, 47, 24, 8}},
    {IDC_MIGRATION_REPORT, ControlKind::Edit, "", true, 3, {20, 59, 282, 105}, ui::kControlReadOnly | ui::kControlMultiline},
    {IDC_MIGRATION_KEEP, ControlKind::CheckBox, "&Keep Report At:", true, 4, {20, 174, 67, 10}},
    {IDC_MIGRATION_PATH, ControlKind::Edit, "", true, 5, {94, 172, 208, 14}, ui::kControlReadOnly},
};
// clang-format on

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_MIGRATION_WIZARD, "Wizard", 424, 222, kWizardControls},
    {IDD_MIGRATION_REPORT, "", 320, 210, kReportControls},
};

constexpr ui::ImageData kWizardImages[] = {{16, 16, kImage_wizard_icon_16},
                                           {32, 32, kImage_wizard_icon_32}};
constexpr ui::IconResource kIcons[] = {{IDI_MIGRATION_WIZARD, kWizardImages}};
constexpr ui::BitmapResource kBitmaps[] = {{IDB_MIGRATION_SIDE, {110, 360, kImage_wizard_side}}};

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
