// Menu items found by their text, one list's selection copied to others,
// and a multi-line edit used as a log pane.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxMenu;
class wxMenuBar;
class wxListCtrl;
class wxTextCtrl;

// The position (from 0) of the first item whose label, with its "&" and
// without its accelerator, equals the text without regard to case; -1 when
// none does or the arguments are bad.
ADMINCONSOLE_API int FindMenuItem(wxMenu* menu, const CString& text);
ADMINCONSOLE_API int FindMenuItem(wxMenuBar* bar, const CString& text);
// Enables or grays the item found by its text; nothing when none is.
ADMINCONSOLE_API void EnableMenuItem(wxMenu* menu, const CString& text, BOOL enable);
ADMINCONSOLE_API void EnableMenuItem(wxMenuBar* bar, const CString& text, BOOL enable);
// Enables or grays the command of the submenu found by its text.
ADMINCONSOLE_API void EnableMenuItem(wxMenu* menu, const CString& submenuText, int commandId,
                                     BOOL enable);
ADMINCONSOLE_API void EnableMenuItem(wxMenuBar* bar, const CString& submenuText, int commandId,
                                     BOOL enable);
// Every item, the submenus' first and then the item holding them.
ADMINCONSOLE_API void EnableAllMenuItems(wxMenu* menu, BOOL enable);
ADMINCONSOLE_API void EnableAllMenuItems(wxMenuBar* bar, BOOL enable);

// The source's selected rows become the selected and focused rows of each
// target given (rows a target lacks are skipped).
ADMINCONSOLE_API void SynchronizeListsSelections(wxListCtrl* source, wxListCtrl* target1,
                                                 wxListCtrl* target2);

// Scrolls a multi-line edit by its line count less 10, so its end shows.
ADMINCONSOLE_API void EditScrollEnd(wxTextCtrl* edit);
// Appends the text (with a line end, every line end as carriage return and
// line feed) after "--> " when mark is set, then scrolls to the end.
ADMINCONSOLE_API void EditAppendString(wxTextCtrl* edit, const CString& text, BOOL mark);
// Empties the edit, then EditAppendString.
ADMINCONSOLE_API void EditSetString(wxTextCtrl* edit, const CString& text, BOOL mark);
