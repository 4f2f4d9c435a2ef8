// The Organizer opened as the console opens it, for the tests and the
// road's checks that drive its window.
#pragma once

#include <wx/docview.h>

#include "organizer/mainframe.h"
#include "shell/gui_entry.h"

namespace consoletest {

// The Organizer's document and frame, not shown yet; null when either
// could not be made. A wxDocManager must live while they do.
inline CMainFrameAdminCosole* OpenOrganizerFrame() {
    void* made = nullptr;
    if (gui_allocate(3, &made) != 1 || made == nullptr ||
        !static_cast<wxDocTemplate*>(made)->CreateDocument(wxEmptyString, wxDOC_NEW))
        return nullptr;
    return GetOrganizerFrame();
}

}  // namespace consoletest
