#include "joblists/shared_dialogs.h"

#include <span>

#include "ui/resources.h"

bool RegisterSharedDialog(const ui::DialogTemplate& dialogTemplate) {
    // The library's own registration withdraws every table of its module
    // when the library is unloaded, these with them.
    static int anchor;
    ui::Resources::Register(ui::ModuleOf(&anchor),
                            ui::ResourceTable{.dialogs = std::span(&dialogTemplate, 1)});
    return true;
}
