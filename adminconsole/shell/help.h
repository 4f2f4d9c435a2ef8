// The edition's help: an HTML help book per edition (GetHelpFileName),
// opened at a numeric context id as the Windows help was.
#pragma once

#include "core/shell/console_api.h"

class wxWindow;

// Opens the help book at the context id, else at its contents; shows
// "Help file [%s] was not found" when the book is missing. The window is
// the one the help belongs to (none: the application's main window).
ADMINCONSOLE_API void ShowHelpTopic(int contextId, wxWindow* window = nullptr);
