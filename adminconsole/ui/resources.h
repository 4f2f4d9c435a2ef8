// Resources by numeric id: each library registers its tables (strings,
// icons, bitmaps, dialog templates, menus, accelerators, raw data) when it is
// loaded, under the handle of its own module, and withdraws them when it is
// unloaded. Lookups name a module, or search every registered module in the
// order they registered.
#pragma once

#include <cstdint>
#include <span>

#include "core/shell/console_api.h"
#include "ui/dialog_template.h"

namespace ui {

// A loaded module (executable or shared library), the same for every
// address inside it.
using ModuleHandle = const void*;

// The module that holds `address`; null when none does.
ADMINCONSOLE_API ModuleHandle ModuleOf(const void* address);
// The module of a handle that dlopen returned.
ADMINCONSOLE_API ModuleHandle ModuleOfLibrary(void* dlopenHandle);
// The program's own module.
ADMINCONSOLE_API ModuleHandle ProcessModule();

// Resource types, with the numbers the console's code passes.
enum ResourceType : int {
    RT_BITMAP = 2,
    RT_MENU = 4,
    RT_DIALOG = 5,
    RT_STRING = 6,
    RT_ACCELERATOR = 9,
    RT_GROUP_ICON = 14,
};

// A resource's name or type: a number or a text (compared without case).
struct ResourceName {
    constexpr ResourceName(int number) : id(number) {}        // NOLINT: ids pass as plain ints
    constexpr ResourceName(const char* text) : name(text) {}  // NOLINT: and names as texts
    int id = 0;
    const char* name = nullptr;
};
ADMINCONSOLE_API bool SameName(const ResourceName& a, const ResourceName& b);

struct StringResource {
    int id;
    const char* text;  // UTF-8
};

struct ImageData {
    int width;
    int height;
    std::span<const unsigned char> png;
};

// An icon in one or more sizes.
struct IconResource {
    ResourceName name;
    std::span<const ImageData> images;
};

struct BitmapResource {
    ResourceName name;
    ImageData image;
};

struct MenuItem {
    int id;            // 0 for a separator or a pop-up
    const char* text;  // null for a separator
    std::span<const MenuItem> popup;
    bool checkable = false;  // a check item, whose mark its update handler sets
};

struct MenuResource {
    int id;
    std::span<const MenuItem> items;
};

enum : unsigned { FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };

struct Accelerator {
    unsigned flags;
    int key;  // virtual key code, or the character without FVIRTKEY
    int command;
};

struct AcceleratorResource {
    int id;
    std::span<const Accelerator> entries;
};

struct RawResource {
    ResourceName type;
    ResourceName name;
    std::span<const unsigned char> bytes;
};

struct ResourceTable {
    std::span<const StringResource> strings = {};
    std::span<const IconResource> icons = {};
    std::span<const BitmapResource> bitmaps = {};
    std::span<const DialogTemplate> dialogs = {};
    std::span<const MenuResource> menus = {};
    std::span<const AcceleratorResource> accelerators = {};
    std::span<const RawResource> raw = {};
};

// One found resource: which module holds it and its data. `object` points
// at the typed record (StringResource, IconResource, BitmapResource,
// DialogTemplate, MenuResource, AcceleratorResource or RawResource).
struct FoundResource {
    ModuleHandle module = nullptr;
    int type = 0;
    const void* object = nullptr;
    explicit operator bool() const { return object != nullptr; }
};

class ADMINCONSOLE_API Resources {
  public:
    // The table must stay valid until Unregister (static data of the
    // module). A module may register several tables; they are searched in
    // the order they came.
    static void Register(ModuleHandle module, const ResourceTable& table);
    // Withdraws every table of the module.
    static void Unregister(ModuleHandle module);
    static bool IsRegistered(ModuleHandle module);

    // The first registered module that has a resource of this type and name.
    static ModuleHandle FindModule(ResourceType type, const ResourceName& name);
    // The resource in one module; empty when the module has none.
    static FoundResource Find(ModuleHandle module, const ResourceName& type,
                              const ResourceName& name);
    // Searched in every module.
    static FoundResource Find(const ResourceName& type, const ResourceName& name);

    static const DialogTemplate* FindDialog(int id);
    static const char* FindString(int id);
    static const MenuResource* FindMenu(int id);
    static const AcceleratorResource* FindAccelerators(int id);
};

}  // namespace ui
