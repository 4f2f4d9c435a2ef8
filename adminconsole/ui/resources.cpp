/*
 * Keeps one process-wide list of resource tables and searches it in order, behind a lock that many
 * readers can share. The lookups by id go through Find, which takes the lock and tries each
 * registration with FindLocked and FindInTable. Results point into the registered tables rather
 * than to copies, so they are good only while the module's data stays loaded. Modules are
 * identified by the loader's link_map pointer, whether they are found from an address or from a
 * dlopen handle.
 */
#include "ui/resources.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace ui {

namespace {

struct Registration {
    ModuleHandle module;
    // Copying the table copies only its spans; the records stay in the registering module.
    ResourceTable table;
};

// Libraries register from their constructors, which run on whichever thread
// loads them, while other threads look resources up.
std::shared_mutex& RegistryLock() {
    // Built on first use, so a library constructor that runs before this file's own statics would
    // be set up still finds a working lock. The registry below relies on the same.
    static std::shared_mutex lock;
    return lock;
}

std::vector<Registration>& Registry() {
    static std::vector<Registration> registry;
    return registry;
}

template <typename Entry>
const Entry* FindIn(std::span<const Entry> entries, const ResourceName& name) {
    for (const Entry& entry : entries) {
        if (SameName(entry.name, name)) return &entry;
    }
    return nullptr;
}

template <typename Entry>
const Entry* FindById(std::span<const Entry> entries, const ResourceName& name) {
    // These records carry only a number, so a text name matches none of them.
    if (name.name != nullptr) return nullptr;
    for (const Entry& entry : entries) {
        if (entry.id == name.id) return &entry;
    }
    return nullptr;
}

// The record type behind the returned pointer follows from the case taken, and the casts in
// FindDialog, FindString and the others depend on that pairing.
const void* FindInTable(const ResourceTable& table, const ResourceName& type,
                        const ResourceName& name) {
    if (type.name == nullptr) {
        switch (type.id) {
            case RT_STRING:
                return FindById(table.strings, name);
            case RT_GROUP_ICON:
                return FindIn(table.icons, name);
            case RT_BITMAP:
                return FindIn(table.bitmaps, name);
            case RT_DIALOG:
                return FindById(table.dialogs, name);
            case RT_MENU:
                return FindById(table.menus, name);
            case RT_ACCELERATOR:
                return FindById(table.accelerators, name);
            // Other numbers, like text types, go on to the raw entries. The types listed above
            // return directly, so a raw entry filed under one of them is not found.
            default:
                break;
        }
    }
    for (const RawResource& raw : table.raw) {
        if (SameName(raw.type, type) && SameName(raw.name, name)) return &raw;
    }
    return nullptr;
}

// The caller must hold the registry lock. A type given as text is reported as 0.
FoundResource FindLocked(const Registration& registration, const ResourceName& type,
                         const ResourceName& name) {
    FoundResource found;
    const void* object = FindInTable(registration.table, type, name);
    if (object != nullptr) {
        found.module = registration.module;
        found.type = type.name == nullptr ? type.id : 0;
        found.object = object;
    }
    return found;
}

}  // namespace

ModuleHandle ModuleOf(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    // RTLD_DL_LINKMAP yields the link_map of the object containing the address, which is the same
    // pointer for every address in that object.
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    return map;
}

ModuleHandle ModuleOfLibrary(void* dlopenHandle) {
    link_map* map = nullptr;
    if (dlopenHandle == nullptr || dlinfo(dlopenHandle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

ModuleHandle ProcessModule() {
    static ModuleHandle module = [] {
        void* self = dlopen(nullptr, RTLD_NOW);
        ModuleHandle handle = ModuleOfLibrary(self);
        // Closing only drops the reference just taken; the program itself stays loaded, so the
        // cached handle remains valid.
        if (self != nullptr) dlclose(self);
        return handle;
    }();
    return module;
}

// A number never equals a text: 5 and "5" are different names.
bool SameName(const ResourceName& a, const ResourceName& b) {
    if (a.name == nullptr || b.name == nullptr) {
        return a.name == nullptr && b.name == nullptr && a.id == b.id;
    }
    return strcasecmp(a.name, b.name) == 0;
}

void Resources::Register(ModuleHandle module, const ResourceTable& table) {
    std::unique_lock lock(RegistryLock());
    // Appended last, so when two modules define the same id, a search of all modules finds the
    // earlier registration.
    Registry().push_back({module, table});
}

void Resources::Unregister(ModuleHandle module) {
    // The exclusive lock waits for running searches to finish, but does not cover pointers they
    // have already returned.
    std::unique_lock lock(RegistryLock());
    std::erase_if(Registry(), [&](const Registration& r) { return r.module == module; });
}

bool Resources::IsRegistered(ModuleHandle module) {
    std::shared_lock lock(RegistryLock());
    return std::any_of(Registry().begin(), Registry().end(),
                       [&](const Registration& r) { return r.module == module; });
}

ModuleHandle Resources::FindModule(ResourceType type, const ResourceName& name) {
    return Find(type, name).module;
}

FoundResource Resources::Find(ModuleHandle module, const ResourceName& type,
                              const ResourceName& name) {
    std::shared_lock lock(RegistryLock());
    for (const Registration& registration : Registry()) {
        // The loop goes on after a table without a match, since the same module may have
        // registered another.
        if (registration.module != module) continue;
        FoundResource found = FindLocked(registration, type, name);
        if (found) return found;
    }
    return {};
}

FoundResource Resources::Find(const ResourceName& type, const ResourceName& name) {
    std::shared_lock lock(RegistryLock());
    for (const Registration& registration : Registry()) {
        FoundResource found = FindLocked(registration, type, name);
        if (found) return found;
    }
    return {};
}

const DialogTemplate* Resources::FindDialog(int id) {
    return static_cast<const DialogTemplate*>(Find(RT_DIALOG, id).object);
}

const char* Resources::FindString(int id) {
    auto* entry = static_cast<const StringResource*>(Find(RT_STRING, id).object);
    // A missing string gives null, which callers can tell from an empty text.
    return entry != nullptr ? entry->text : nullptr;
}

const MenuResource* Resources::FindMenu(int id) {
    return static_cast<const MenuResource*>(Find(RT_MENU, id).object);
}

const AcceleratorResource* Resources::FindAccelerators(int id) {
    return static_cast<const AcceleratorResource*>(Find(RT_ACCELERATOR, id).object);
}

}  // namespace ui
