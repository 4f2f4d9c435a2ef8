// Fitting windows to the screen and to each other: a property sheet taller
// than the screen, a page over its tab strip or under its selector, and
// single items moved, shrunk or grown by pixel margins. Sizes are the
// windows' outer rectangles; children are placed in their parent's client
// coordinates. Each function traces its entry and exit; a missing window is
// an internal check failure ("Utilities") and changes nothing.
#pragma once

#include <wx/gdicmn.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxFont;
class wxTopLevelWindow;
class wxWindow;
namespace ui {
class PropertySheet;
}  // namespace ui

// The Apply button's id beside IDOK and IDCANCEL.
enum : int { ID_APPLY_NOW = 12321 };

// A page that can scroll its contents when it is made shorter than them;
// ResizePropertySheet turns it on for every page of a sheet it shrinks.
class ADMINCONSOLE_API ScrollablePage {
  public:
    virtual ~ScrollablePage() = default;
    virtual void SetScrollable(BOOL scrollable) = 0;
    // Back to the top, the scroll range from the page's height against its
    // client height.
    virtual void UpdateScrolling() = 0;
};

// What ResizeTabPage reads of a tab strip: the height of its first tab
// item, how many rows of tabs it has, and whether its tabs run down a side.
// A tab control that is none of these is read as one row of tabs as high
// as its first page lies below its top.
class ADMINCONSOLE_API TabStripMetrics {
  public:
    virtual ~TabStripMetrics() = default;
    virtual int GetTabItemHeight() const = 0;
    virtual int GetTabRowCount() const = 0;
    virtual bool HasVerticalTabs() const { return false; }
};

// The window's height less its display's client area height: above 0, how
// much taller than the screen allows it is.
ADMINCONSOLE_API int GetWindowMetrixMaxCY(wxWindow* window);
// Shrinks a sheet taller than the screen by that much: the sheet, its
// buttons (moved up), its tab control and its shown page, and makes every
// page that can scroll scrollable.
ADMINCONSOLE_API void ResizePropertySheet(ui::PropertySheet* sheet);
// The page over the display area of the tab control, as a child of parent.
ADMINCONSOLE_API void ResizeTabPage(wxWindow* parent, wxWindow* tabControl, wxWindow* page);
// The page under the selector inside the container, `offset` lower, never
// larger than it is.
ADMINCONSOLE_API void ResizeTabPageCB(wxWindow* container, wxWindow* selector, wxWindow* page,
                                      wxWindow* insertAfter, int offset);

// The distances between two items' bottom edges and right edges.
ADMINCONSOLE_API BOOL GetDlgItemsGap(wxWindow* dialog, int id1, int id2, int* vertical,
                                     int* horizontal);
// Moves id1 down and id2 up by a quarter of the gap each (-1: measure it).
ADMINCONSOLE_API BOOL ReduceGap(wxWindow* dialog, int id1, int id2, int gap);
ADMINCONSOLE_API void DeflateWindow(wxWindow* dialog, int id, int left, int top, int right,
                                    int bottom);
ADMINCONSOLE_API void InflateWindow(wxWindow* parent, wxWindow* child, int left, int top, int right,
                                    int bottom);
ADMINCONSOLE_API void InflateWindow(wxWindow* dialog, int id, int left, int top, int right,
                                    int bottom);

ADMINCONSOLE_API int GetWindowHeight(wxWindow* window);
ADMINCONSOLE_API int GetWindowWidth(wxWindow* window);
// Corners of the window's rectangle on the screen (the bottom right one
// just outside it).
ADMINCONSOLE_API wxPoint GetWindowTopLeft(wxWindow* window);
ADMINCONSOLE_API wxPoint GetWindowBottomRight(wxWindow* window);
// A top-level window's placement rectangle, the one kept at exit and given
// back at the next start: where the window stands on the screen and its
// size without the window manager's frame round it. The frame is only
// guessed until the window shows, and a window manager may change it after
// (a border or grip added once the window is mapped); the toolkit then
// keeps the window's own size, so a size measured with the frame would
// grow by the change at each start.
ADMINCONSOLE_API wxRect GetPlacementRect(wxTopLevelWindow* window);
// Places the window at such a rectangle (its size only, where `move` is
// false), and again when it shows and the frame is known, unless it is
// maximised or minimised by then.
ADMINCONSOLE_API void SetPlacementRect(wxTopLevelWindow* window, const wxRect& rect,
                                       bool move = true);
// What the window manager's frame adds to the window's width and height,
// as far as the toolkit knows it now.
ADMINCONSOLE_API wxSize GetWindowFrameSize(wxTopLevelWindow* window);

// The text's width in the window's font; 0 for an empty text.
ADMINCONSOLE_API int GetTextWidth(wxWindow* window, const CString& text);
// The toolkit's GUI font into `font` and onto the window.
ADMINCONSOLE_API void SetIconTitleFont(wxFont& font, wxWindow* window);
