// What the console's dialogs, pages and dialog bars do to their items while
// they build and run: moving items when part of a dialog hides or shows,
// enabling, showing and moving a whole group of items, renaming a page's
// tab, Enter as Tab, names in lists, the five buttons of an editable list,
// and help topic ids per page.
//
// A dialog group is a run of sibling items in keyboard order from a first
// item up to the next item that has the group flag and is a check box, a
// radio button the dialog checks, a three-state box, a group box, a default
// push button or an etched line. Kinds and group flags are read from the
// template controls the items were made from.
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class wxSpinButton;
#include "ui/dialog_template.h"
#include "ui/vocabulary.h"

class wxWindow;
class wxListCtrl;
class wxKeyEvent;
class CButtonST;
namespace ui {
class PropertySheet;
class PropertyPage;
}  // namespace ui

// A key message as the dialogs' pre-translation sees it: the window it is
// for, the message number and the key.
struct MSG {
    wxWindow* hwnd = nullptr;
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};
enum : unsigned { WM_KEYDOWN = 0x100 };
enum : int { VK_TAB = 0x09, VK_RETURN = 0x0D };

// The dialog's own item of that id (not a grandchild); null when none.
ADMINCONSOLE_API wxWindow* FindDialogItem(wxWindow* dialog, int id);

// Puts a vertical spin button, of the toolkit's own size, in the place and
// keyboard position of the dialog's placeholder item of that id, under the
// same id, with the range given; null when the dialog has no such item.
ADMINCONSOLE_API wxSpinButton* ReplaceWithSpin(wxWindow* dialog, int id, int low, int high);

// Moves every listed item that exists by (dx, dy) within its dialog.
ADMINCONSOLE_API void MoveWindows(int dx, int dy, const std::vector<int>& ids, wxWindow* dialog);
ADMINCONSOLE_API void MoveWindows(int dx, int dy, int id, wxWindow* dialog);
ADMINCONSOLE_API void MoveWindows(int dx, int dy, wxWindow* window, wxWindow* parent);
// Moves every child of the dialog but those with a listed id or listed
// themselves (either list may be null).
ADMINCONSOLE_API void MoveAllChildWindows(wxWindow* dialog, int dx, int dy,
                                          const std::vector<int>* excludedIds,
                                          const std::vector<wxWindow*>* excludedWindows);
ADMINCONSOLE_API void MoveGroupChildWindows(wxWindow* dialog, int firstId, int dx, int dy,
                                            const std::vector<int>* excludedIds,
                                            const std::vector<wxWindow*>* excludedWindows);
// FALSE when the dialog or the first item is missing.
ADMINCONSOLE_API BOOL EnableDlgGroup(wxWindow* dialog, int firstId, BOOL enable);
ADMINCONSOLE_API BOOL ShowDlgGroup(wxWindow* dialog, int firstId, BOOL show);
// The member of the group after `item`; null at the group's end.
ADMINCONSOLE_API wxWindow* GetNextDlgGroupItem(wxWindow* item);
// The kind and group flag an item was made with; widgets made without a
// template are read from their class (no group flag but a radio group's).
ADMINCONSOLE_API ui::ControlKind ControlKindOf(const wxWindow* item, bool* groupStart = nullptr);

ADMINCONSOLE_API BOOL SetPropertyPageTabText(ui::PropertySheet* sheet, ui::PropertyPage* page,
                                             const CString& text);

// Enter on an item whose id is not 0 or IDOK becomes Tab, except on a
// button other than a push button or a radio button the dialog checks.
ADMINCONSOLE_API void TranslateEnterToTab(MSG* message);
// A key event as a message.
ADMINCONSOLE_API MSG MessageOfKeyEvent(const wxKeyEvent& event);
// For a window's key hook: Enter that TranslateEnterToTab makes Tab moves
// the focus to the next item (TRUE, the key is used); otherwise the event
// goes on.
ADMINCONSOLE_API BOOL HandleEnterAsTab(wxKeyEvent& event);
// TRUE when the dialog exists and the message is Enter pressed on the
// dialog's item of that id, or on that window.
ADMINCONSOLE_API BOOL PreTranslateMessageDialog(wxWindow* dialog, const MSG* message, int id);
ADMINCONSOLE_API BOOL PreTranslateMessageDialog(wxWindow* dialog, const MSG* message,
                                                wxWindow* window);

// TRUE when a row other than skippedRow (-1: none) holds the name in that
// column, compared without case.
ADMINCONSOLE_API BOOL ExistInList(wxListCtrl* list, const CString& name, int column,
                                  int skippedRow);
ADMINCONSOLE_API BOOL ExistInArray(const CStringArray& strings, const CString& text,
                                   int skippedIndex);

// The list buttons: icons, the pointer-over colour and the tooltip ("Add
// host to list" for the noun host).
ADMINCONSOLE_API void InitListAddButton(CButtonST* button, const CString& noun);
ADMINCONSOLE_API void InitListBrowseAddButton(CButtonST* button, const CString& noun);
ADMINCONSOLE_API void InitListRemoveButton(CButtonST* button, const CString& noun);
ADMINCONSOLE_API void InitListMoveUpButton(CButtonST* button, const CString& noun);
ADMINCONSOLE_API void InitListMoveDownButton(CButtonST* button, const CString& noun);

// Help topic ids per page: the array takes 30 entries on the first store.
ADMINCONSOLE_API BOOL SetHelpID(std::vector<int>& ids, int index, int helpId);
ADMINCONSOLE_API int GetHelpID(const std::vector<int>& ids, int index);
