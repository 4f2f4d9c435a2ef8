// The Organizer's resource tables: its menus, keys, host defaults dialog
// and tray icon, registered under the console library's module.
#include "ui/resources.h"

#include "controls/sys_tray_icon.h"
#include "organizer/ids.h"
#include "ui/dialog_template.h"
#include "ui/vocabulary.h"

namespace {

#include "console_images.inc"

using ui::ControlKind;
using ui::ControlSpec;

constexpr ui::MenuItem kFileMenu[] = {
    {ID_ADMIN_MENU_ADD_GROUP, "New &Group\tCtrl+G", {}},
    {ID_ADMIN_MENU_ADD_NODE, "New &Host\tCtrl+N", {}},
    {0, nullptr, {}},
    {ID_ADMIN_MENU_CONNECT_ORGANIZER, "Connect &Organizer...", {}},
    {ID_ADMIN_MENU_DEFAULTS, "Host &Defaults...", {}},
    {ID_ADMIN_MENU_REFRESH, "&Refresh\tF5", {}},
    {0, nullptr, {}},
    {ID_ADMIN_APP_EXIT, "E&xit", {}},
};
constexpr ui::MenuItem kActionMenu[] = {
    {ID_ADMIN_MENU_RENAME, "Re&name\tF2", {}},
    {ID_ADMIN_MENU_REMOVE, "Re&move\tDel", {}},
    {0, nullptr, {}},
    {ID_ADMIN_MENU_CONNECT, "&Connect", {}},
    {ID_ADMIN_MENU_DISCONNECT, "&Disconnect", {}},
    {0, nullptr, {}},
    // Ctrl+M opens the console (the view's keys), so the entry shows no key.
    {ID_ADMIN_MENU_PROPERTIES, "M&anage", {}},
    {ID_ADMIN_MENU_PROPAGATE_TO, "&Propagate...", {}},
};
constexpr ui::MenuItem kViewMenu[] = {
    {ID_ADMIN_VIEW_TOOLBAR, "&Toolbar", {}, true},
    {ID_ADMIN_VIEW_STATUS_BAR, "&Status Bar", {}, true},
};
constexpr ui::MenuItem kHelpTopics[] = {
    {ID_HELP_CONTENTS, "&Contents", {}},
    {ID_HELP_INDEX_TRAY, "&Index", {}},
    {ID_HELP_SEARCH_TRAY, "&Search", {}},
};
constexpr ui::MenuItem kHelpMenu[] = {
    {0, "&Help", kHelpTopics},
    {0, nullptr, {}},
    {ID_KNOWLEDGE_BASE, "&Knowledge Base\tCtrl+K", {}},
    {ID_SUPPORT, "&Support\tCtrl+S", {}},
    {0, nullptr, {}},
    {ID_ADMIN_APP_ABOUT, "&About NVO", {}},
};
constexpr ui::MenuItem kAdminMenuTop[] = {
    {0, "&File", kFileMenu},
    {0, "&Action", kActionMenu},
    {0, "&View", kViewMenu},
    {0, "&Help", kHelpMenu},
};

constexpr ui::MenuItem kHostMenu[] = {
    {ID_ADMIN_MENU_RENAME, "Re&name", {}},
    {ID_ADMIN_MENU_REMOVE, "Re&move", {}},
    {0, nullptr, {}},
    {ID_ADMIN_MENU_CONNECT, "&Connect", {}},
    {ID_ADMIN_MENU_DISCONNECT, "&Disconnect", {}},
    {0, nullptr, {}},
    {ID_ADMIN_MENU_PROPERTIES, "M&anage", {}},
    {ID_ADMIN_MENU_PROPAGATE_TO, "&Propagate...", {}},
};
constexpr ui::MenuItem kHostMenuTop[] = {{0, "Host", kHostMenu}};
constexpr ui::MenuItem kNewMenu[] = {
    {ID_ADMIN_MENU_ADD_GROUP, "&Group", {}},
    {ID_ADMIN_MENU_ADD_NODE, "&Host", {}},
};
constexpr ui::MenuItem kGroupMenu[] = {
    {0, "&New", kNewMenu},
    {0, nullptr, {}},
    {ID_ADMIN_MENU_RENAME, "Re&name", {}},
    {ID_ADMIN_MENU_REMOVE, "Re&move", {}},
};
constexpr ui::MenuItem kGroupMenuTop[] = {{0, "Group", kGroupMenu}};
constexpr ui::MenuItem kDropdownItems[] = {{0, nullptr, {}}};
constexpr ui::MenuItem kDropdownTop[] = {{0, "Console", kDropdownItems}};

constexpr ui::MenuResource kMenus[] = {
    {IDR_ADMIN_MENU, kAdminMenuTop},
    {IDR_HOST_MENU, kHostMenuTop},
    {IDR_GROUP_MENU, kGroupMenuTop},
    {IDR_CONSOLE_DROPDOWN, kDropdownTop},
};

// Keys the menus do not carry. Enter, Ctrl+O and Ctrl+M come here; the
// view hands Enter to a label being edited.
constexpr ui::Accelerator kViewKeys[] = {
    {ui::FVIRTKEY, 0x0D, ID_ADMIN_MENU_CONNECT},
    {ui::FVIRTKEY | ui::FCONTROL, 'O', ID_ADMIN_MENU_CONSOLE},
    {ui::FVIRTKEY | ui::FCONTROL, 'M', ID_ADMIN_MENU_CONSOLE},
};
constexpr ui::AcceleratorResource kAccelerators[] = {{IDR_ADMIN_VIEW_KEYS, kViewKeys}};

// clang-format off
constexpr ControlSpec kHostDefaultsControls[] = {
    {-1, ControlKind::GroupBox, "", false, 0, {7, 7, 206, 76}},
    {IDC_HOST_PREFIX_LABEL, ControlKind::Static, "&Host Prefix:", false, 1, {14, 20, 60, 8}},
    {IDC_HOST_PREFIX, ControlKind::Edit, "", false, 2, {78, 18, 128, 12}},
    {-1, ControlKind::Static, "&User:", false, 3, {14, 36, 60, 8}},
    {IDC_HOST_USER, ControlKind::Edit, "", false, 4, {78, 34, 128, 12}},
    {-1, ControlKind::Static, "&Password:", false, 5, {14, 52, 60, 8}},
    {IDC_HOST_PASSWORD, ControlKind::PasswordEdit, "", false, 6, {78, 50, 128, 12}},
    {-1, ControlKind::Static, "&Domain:", false, 7, {14, 68, 60, 8}},
    {IDC_HOST_DOMAIN, ControlKind::Edit, "", false, 8, {78, 66, 128, 12}},
    {IDC_HOST_OPTIONS_GROUP, ControlKind::GroupBox, "Options", true, 9, {7, 88, 206, 52}},
    {IDC_HOST_SETTINGS, ControlKind::PushButton, "Se&ttings...", true, 10, {14, 100, 60, 14}},
    {IDC_HOST_USE_SSL, ControlKind::CheckBox, "&Use SSL", true, 11, {84, 103, 60, 10}},
    {IDC_HOST_USE_ALTERNATE_PORT, ControlKind::CheckBox, "Use &Alternate Port:", true, 12, {14, 122, 90, 10}},
    {IDC_HOST_ALTERNATE_PORT, ControlKind::NumberEdit, "", false, 13, {108, 120, 50, 12}},
    {IDOK, ControlKind::DefPushButton, "&OK", true, 14, {107, 148, 50, 14}},
    {IDCANCEL, ControlKind::PushButton, "Ca&ncel", true, 15, {163, 148, 50, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kDialogs[] = {
    {IDD_HOST_DEFAULTS, "Host Defaults", 220, 169, kHostDefaultsControls},
};

constexpr ui::ImageData kTrayImages[] = {{16, 16, kImage_info_16}, {32, 32, kImage_info_32}};
constexpr ui::IconResource kIcons[] = {{IDI_ORGANIZER_TRAY, kTrayImages}};

const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(
        ui::ModuleOf(&anchor),
        ui::ResourceTable{
            .icons = kIcons, .dialogs = kDialogs, .menus = kMenus, .accelerators = kAccelerators});
    return true;
}();

}  // namespace

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_dialogs{kDialogs};
}  // namespace
