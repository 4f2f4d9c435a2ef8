// Keeps a top-level window's size, position and state between sessions as
// a binary value under HKEY_CURRENT_USER in the thread's default registry
// key (the hosts-tree frame's value is "OrganizerWndPlacement").
#pragma once

#include <wx/toplevel.h>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CWindowStateSaver {
  public:
    CWindowStateSaver(wxTopLevelWindow* window, const CString& valueName);
    virtual ~CWindowStateSaver() = default;

    void SaveWindowPlacement();
    // FALSE, changing nothing, when no usable value is stored.
    BOOL RestoreWindowPlacement();

    // The window's placement as the record holds it.
    static WINDOWPLACEMENT GetWindowPlacement(wxTopLevelWindow* window);

  private:
    wxTopLevelWindow* m_window;
    CString m_valueName;
};
