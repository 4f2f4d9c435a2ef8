// The edition's help: an HTML help book per edition (GetHelpFileName),
// opened at a numeric context id as the Windows help was.
#pragma once

#include "core/shell/console_api.h"

class wxHtmlHelpController;
class wxWindow;

// Opens the help book at the context id, else at its contents; shows
// "Help file [%s] was not found" when the book is missing. The window is
// the one the help belongs to (none: the application's main window).
ADMINCONSOLE_API void ShowHelpTopic(int contextId, wxWindow* window = nullptr);
// Opens the help book at its contents (the Help menu's Help Topics).
ADMINCONSOLE_API void ShowHelpContents(wxWindow* window = nullptr);
// The viewer the help opened last; null before any help was shown.
ADMINCONSOLE_API wxHtmlHelpController* HelpViewerController();
