/*
 * A menu and a key table are registered before the tests start, then loaded back by id as
 * wxWidgets objects. The tests check their structure, the conversion of virtual key codes, and the
 * null or empty result for an unknown id or position.
 */
#include "ui/menus.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <memory>

#include "gui_test.h"

namespace {

enum : int {
    IDR_TEST_MENU = 4200,
    IDR_TEST_KEYS = 4201,
    ID_HOLD = 32771,
    ID_RELEASE = 32772,
    ID_REFRESH = 32773,
    ID_ABOUT = 57664
};

// The row with id 0 and no text becomes a separator, which counts as an item: the menu has three,
// with the separator at position 1.
constexpr ui::MenuItem kActions[] = {
    {ID_HOLD, "&Hold\tCtrl+H", {}},
    {0, nullptr, {}},
    {ID_RELEASE, "&Release", {}},
};
constexpr ui::MenuItem kHelp[] = {{ID_ABOUT, "&About...", {}}};
// Here id 0 comes with a text and a list of items, which makes a submenu. The order gives the
// position LoadPopupMenu takes: 0 is Actions, 1 is Help.
constexpr ui::MenuItem kTop[] = {{0, "&Actions", kActions}, {0, "&Help", kHelp}};
constexpr ui::MenuResource kMenus[] = {{IDR_TEST_MENU, kTop}};

// Key codes are Windows virtual keys, which KeyCodeOfVirtualKey translates.
constexpr ui::Accelerator kKeys[] = {
    {ui::FVIRTKEY, 0x74, ID_REFRESH},               // F5
    {ui::FVIRTKEY | ui::FCONTROL, 'H', ID_HOLD},    // Ctrl+H
    {ui::FVIRTKEY | ui::FSHIFT, 0x2E, ID_RELEASE},  // Shift+Delete
};
constexpr ui::AcceleratorResource kAccelerators[] = {{IDR_TEST_KEYS, kKeys}};

const bool g_registered = [] {
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor),
                            ui::ResourceTable{.menus = kMenus, .accelerators = kAccelerators});
    return true;
}();

class MenusTest : public ui::testing::GuiTest {};

TEST_F(MenusTest, MenuBarAndPopupsById) {
    // No frame takes over this bar, so the test has to free it. The menus got from it live only as
    // long as it does.
    std::unique_ptr<wxMenuBar> bar(ui::LoadMenuBar(IDR_TEST_MENU));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&Actions");
    wxMenu* actions = bar->GetMenu(0);
    ASSERT_EQ(actions->GetMenuItemCount(), 3u);
    EXPECT_TRUE(actions->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ(actions->FindItem(ID_RELEASE)->GetItemLabel(), "&Release");
    EXPECT_NE(bar->FindItem(ID_ABOUT), nullptr);

    std::unique_ptr<wxMenu> popup(ui::LoadPopupMenu(IDR_TEST_MENU, 1));
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(popup->FindItem(ID_ABOUT), nullptr);
    // Two submenus exist, so position 2 is the first one past the end.
    EXPECT_EQ(ui::LoadPopupMenu(IDR_TEST_MENU, 2), nullptr);
    EXPECT_EQ(ui::LoadMenuBar(31999), nullptr);
}

TEST_F(MenusTest, AcceleratorsById) {
    EXPECT_TRUE(ui::LoadAccelerators(IDR_TEST_KEYS).IsOk());
    EXPECT_FALSE(ui::LoadAccelerators(31999).IsOk());
    EXPECT_EQ(ui::KeyCodeOfVirtualKey(0x74), WXK_F5);
    EXPECT_EQ(ui::KeyCodeOfVirtualKey(0x2E), WXK_DELETE);
    // Letters keep their code; function keys and Delete have different ones in wxWidgets.
    EXPECT_EQ(ui::KeyCodeOfVirtualKey('N'), 'N');
    EXPECT_EQ(ui::KeyCodeOfVirtualKey(0x71), WXK_F2);
}

}  // namespace
