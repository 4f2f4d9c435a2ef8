// How the console's top-level windows stack under a window manager.
//
// The toolkit marks every dialog as a dialog window; a window manager keeps
// a dialog that names no window it belongs to above every other window of
// the application, and may open a window that is not the focused one's
// behind it. So a dialog run modal belongs to the window that opened it
// (it opens over it and stays there), and a window thread's own window
// (a job window, a host's sheet) is a window of its own, which a click
// raises over the others and a click on another lowers.
#pragma once

#include "core/shell/console_api.h"

class wxDialog;
class wxWindow;

namespace ui {

// The window a dialog or box opened now belongs to: of the running window
// thread, its window that has the keyboard, else its main window, else any
// of its shown windows; outside window threads the application's active
// window, else its main window. Never a window kept out of modal runs (the
// help window): it belongs to no other window's work. Outside window
// threads while an OwnerScope lives, its window (none: they stand alone)
// unless the window with the keyboard is a modal dialog, which keeps what
// it opens. Null when none is shown.
ADMINCONSOLE_API wxWindow* OpeningWindow();

// While one lives, the dialogs and boxes opened on the GUI thread outside
// window threads (whose windows keep theirs) without a window of their own
// belong to `owner` (null, or a window no longer shown: to no window, they
// stand alone), not to whichever window has the keyboard, unless that one
// is a modal dialog. The connection code holds one through a connect, whose
// boxes go over the window the connection was asked from even when the
// operator opened Help from its dialog. Scopes nest; the innermost holds.
class ADMINCONSOLE_API OwnerScope {
  public:
    explicit OwnerScope(wxWindow* owner);
    ~OwnerScope();
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

    // The innermost scope's window, when it is still a shown window; null
    // when it stands for none. `scoped` tells whether a scope lives.
    static wxWindow* Current(bool* scoped);

  private:
    OwnerScope* outer_;
    wxWindow* owner_;
};

// `window`, a top-level window taken earlier, when it is still there and
// shown (not being deleted); else null.
ADMINCONSOLE_API wxWindow* StillShown(wxWindow* window);

// Whether `window` was kept out of modal runs (a window apart, such as the
// help window).
ADMINCONSOLE_API bool IsWindowApart(const wxWindow* window);

// The shown top-level window of `parent`, else OpeningWindow().
ADMINCONSOLE_API wxWindow* OwnerWindowOf(wxWindow* parent);

// Makes `window` (a top-level window) stay over `owner` (null: over no
// window in particular).
ADMINCONSOLE_API void SetTransientFor(wxWindow& window, wxWindow* owner);

// Centres `window` (a top-level window not shown yet) over the window it
// will belong to: its parent when that is shown, else OwnerWindowOf (the
// window it is opened from); on the screen when there is none.
ADMINCONSOLE_API void CentreOverOwner(wxWindow& window);

// Runs `dialog` modal through the toolkit (modal to the whole console), over
// OwnerWindowOf its parent: the window it is opened from when it has no
// parent or its parent is not shown (never a window apart), or standing
// alone when there is none. The toolkit's own choice (the active window,
// which may be the help window) is not taken. That window is not made the
// dialog's parent: it may go while the dialog is up (a window thread's
// window, a viewer), and a parent takes its dialogs with it (one on its
// opener's stack would be deleted under its code); the dialog then stands
// alone. The dialog's return code.
ADMINCONSOLE_API int ShowModalOverOwner(wxDialog& dialog);

// Makes `window` (a top-level window not shown yet) a window of its own
// rather than a dialog that floats over the application's other windows.
ADMINCONSOLE_API void MakeOwnWindow(wxWindow& window);

// Lets `window` (a top-level window) take input while a modal dialog the
// toolkit runs is up: it is kept out of that dialog's hold on the input. It
// is a window apart: no dialog or box opened without a parent belongs to it,
// nor does the toolkit take it for the parent of one made without.
ADMINCONSOLE_API void KeepOutOfModalRuns(wxWindow& window);

// Called as a top-level window is about to show: the first window a window
// thread shows on its own (no parent, not in a modal loop, none of the
// thread's other windows shown) becomes a window of its own.
ADMINCONSOLE_API void BeforeShowing(wxWindow& window);

}  // namespace ui
