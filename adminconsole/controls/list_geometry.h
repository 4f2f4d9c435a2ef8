// Where things are in a toolkit list: the rows are drawn by an inner
// window below the header, which gets the mouse and the keys, while item
// rectangles are given in the list's own client coordinates.
#pragma once

#include <wx/listctrl.h>

#include "core/shell/console_api.h"

// The inner window that draws the rows; the list itself when it has none.
ADMINCONSOLE_API wxWindow* ListRowsWindow(wxListCtrl* list);
// A point of the rows window in the list's client coordinates.
ADMINCONSOLE_API wxPoint ListPointFromRows(wxListCtrl* list, const wxPoint& rowsPoint);
// The toolkit's hit test of a point in the list's client coordinates.
ADMINCONSOLE_API long ListHitTest(wxListCtrl* list, const wxPoint& listPoint, int* flags);
