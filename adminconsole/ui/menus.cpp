/*
 * Builds menus and accelerator tables from the tables that Resources finds by id. Menu bars and
 * context menus share BuildMenu, which follows nested pop-ups by recursion, while LoadAccelerators
 * translates modifier flags and sends virtual keys through KeyCodeOfVirtualKey. An unknown id
 * gives a null menu or an empty accelerator table.
 */
#include "ui/menus.h"

#include <wx/defs.h>
#include <wx/menu.h>

#include <vector>

namespace ui {

namespace {

wxMenu* BuildMenu(std::span<const MenuItem> items) {
    auto* menu = new wxMenu;
    for (const MenuItem& item : items) {
        // A null text marks a separator and is tested before the text is converted. An item with a
        // non-empty popup becomes a submenu, and its own id is not used.
        if (item.text == nullptr) {
            menu->AppendSeparator();
        } else if (!item.popup.empty()) {
            menu->AppendSubMenu(BuildMenu(item.popup), wxString::FromUTF8(item.text));
        } else {
            // The console's command ids lie above the range the toolkit
            // checks menu ids against (they share one space with the
            // controls' ids below it); the events carry any int.
            auto* entry = new wxMenuItem(menu, 0, wxString::FromUTF8(item.text), wxEmptyString,
                                         item.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
            entry->SetId(item.id);
            menu->Append(entry);
        }
    }
    return menu;
}

}  // namespace

wxMenuBar* LoadMenuBar(int id) {
    const MenuResource* resource = Resources::FindMenu(id);
    if (resource == nullptr) return nullptr;
    auto* bar = new wxMenuBar;
    for (const MenuItem& top : resource->items) {
        // Skipped items still count in LoadPopupMenu's index: with File, a null text and Help,
        // Help is at position 1 in the bar but at index 2 there.
        if (top.text == nullptr) continue;
        bar->Append(BuildMenu(top.popup), wxString::FromUTF8(top.text));
    }
    return bar;
}

wxMenu* LoadPopupMenu(int id, int index) {
    const MenuResource* resource = Resources::FindMenu(id);
    if (resource == nullptr || index < 0 || static_cast<size_t>(index) >= resource->items.size()) {
        return nullptr;
    }
    // An item without a popup gives an empty menu, not null.
    return BuildMenu(resource->items[static_cast<size_t>(index)].popup);
}

int KeyCodeOfVirtualKey(int virtualKey) {
    // Function keys map by offset: 0x74 is 4 past 0x70 and becomes WXK_F1 + 4, which is WXK_F5.
    if (virtualKey >= 0x70 && virtualKey <= 0x87) return WXK_F1 + (virtualKey - 0x70);
    // Digits and capital letters have the same code on both sides; lower-case letters do not
    // match.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) {
        return virtualKey;
    }
    switch (virtualKey) {
        case 0x08:
            return WXK_BACK;
        case 0x09:
            return WXK_TAB;
        case 0x0D:
            return WXK_RETURN;
        case 0x1B:
            return WXK_ESCAPE;
        case 0x20:
            return WXK_SPACE;
        case 0x21:
            return WXK_PAGEUP;
        case 0x22:
            return WXK_PAGEDOWN;
        case 0x23:
            return WXK_END;
        case 0x24:
            return WXK_HOME;
        case 0x25:
            return WXK_LEFT;
        case 0x26:
            return WXK_UP;
        case 0x27:
            return WXK_RIGHT;
        case 0x28:
            return WXK_DOWN;
        case 0x2D:
            return WXK_INSERT;
        case 0x2E:
            return WXK_DELETE;
        default:
            // Zero makes LoadAccelerators leave the entry out.
            return 0;
    }
}

wxAcceleratorTable LoadAccelerators(int id) {
    const AcceleratorResource* resource = Resources::FindAccelerators(id);
    if (resource == nullptr) return wxAcceleratorTable();
    std::vector<wxAcceleratorEntry> entries;
    for (const Accelerator& accelerator : resource->entries) {
        int flags = wxACCEL_NORMAL;
        if (accelerator.flags & FSHIFT) flags |= wxACCEL_SHIFT;
        if (accelerator.flags & FCONTROL) flags |= wxACCEL_CTRL;
        if (accelerator.flags & FALT) flags |= wxACCEL_ALT;
        // Without FVIRTKEY the key is already a character code and is used unchanged.
        int key =
            (accelerator.flags & FVIRTKEY) ? KeyCodeOfVirtualKey(accelerator.key) : accelerator.key;
        if (key != 0) entries.emplace_back(flags, key, accelerator.command);
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

}  // namespace ui
