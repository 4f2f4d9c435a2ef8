// The job list views' window-level commands: the File menu's new-job
// commands (New Download, New Upload, New Distribution, Template,
// Container, Wizard), Select All, and the Manage menu (the controller's
// host property sheet and the console SSL settings).
#pragma once

#include <functional>

#include "core/shell/console_api.h"

class CJobListCtrl;
class JobWindowView;
class wxMenu;

// The new-job commands of the edition, put at the top of the File menu.
ADMINCONSOLE_API void InsertNewJobCommands(wxMenu* file, bool j5);
// The Manage menu of the edition.
ADMINCONSOLE_API wxMenu* MakeManageMenu(bool j5);

// Every id RunListWindowCommand takes, by edition.
ADMINCONSOLE_API bool IsListWindowCommandId(int id, bool j5);
// Whether the command may run now: the Manage commands only while the
// console is connected as an administrator of its center.
ADMINCONSOLE_API bool IsListWindowCommandEnabled(int id);
// Runs the command for the list; false for an id it does not take.
ADMINCONSOLE_API bool RunListWindowCommand(CJobListCtrl& list, JobWindowView& view, int id,
                                           bool j5);

// Manage Controller: the center's host node connected with the console's
// settings and its property sheet opened; the list keeps the node. Tests
// put a stand-in in place; the one replaced comes back (null restores it).
using ManageControllerRunner = std::function<void(CJobListCtrl& list)>;
ADMINCONSOLE_API ManageControllerRunner SetManageControllerRunner(ManageControllerRunner runner);
