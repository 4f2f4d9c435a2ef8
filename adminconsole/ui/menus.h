// Menus and accelerator tables from the registered resource tables.
#pragma once

#include <wx/accel.h>

#include "core/shell/console_api.h"
#include "ui/resources.h"

class wxMenu;
class wxMenuBar;

namespace ui {

// The menu of that id as a menu bar (its top items are the bar's menus);
// null when no module has it. The caller owns it.
ADMINCONSOLE_API wxMenuBar* LoadMenuBar(int id);
// One pop-up of the menu (by its place in the top row), for context menus;
// null when there is none. The caller owns it.
ADMINCONSOLE_API wxMenu* LoadPopupMenu(int id, int index);
// The accelerator table of that id; not IsOk() when no module has it.
ADMINCONSOLE_API wxAcceleratorTable LoadAccelerators(int id);
// A Windows virtual-key code as the toolkit's key code.
ADMINCONSOLE_API int KeyCodeOfVirtualKey(int virtualKey);

}  // namespace ui
