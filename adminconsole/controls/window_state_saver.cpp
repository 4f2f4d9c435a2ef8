#include "controls/window_state_saver.h"

#include <wx/display.h>
#include <wx/utils.h>

#include "baselib/debug.h"
#include "baselib/registry.h"
#include "core/controls/window_placement.h"
#include "core/shell/edition_words.h"
#include "shell/window_layout.h"

namespace {

RECT ToRect(const wxRect& rect) {
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

wxRect FromRect(const RECT& rect) {
    return wxRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Wayland lets no client place its windows: only the size and the state
// are given back there.
bool PositionsAllowed() {
    return wxGetDisplayInfo().type != wxDisplayWayland;
}

}  // namespace

CWindowStateSaver::CWindowStateSaver(wxTopLevelWindow* window, const CString& valueName)
    : m_window(window), m_valueName(valueName) {}

WINDOWPLACEMENT CWindowStateSaver::GetWindowPlacement(wxTopLevelWindow* window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    placement.showCmd = window->IsIconized()    ? SW_SHOWMINIMIZED
                        : window->IsMaximized() ? SW_SHOWMAXIMIZED
                                                : SW_SHOWNORMAL;
    placement.ptMinPosition = {-1, -1};
    placement.ptMaxPosition = {-1, -1};
    placement.rcNormalPosition = ToRect(GetPlacementRect(window));
    return placement;
}

void CWindowStateSaver::SaveWindowPlacement() {
    if (m_window == nullptr) {
        new_dbg_str(kConsoleTraceMask, "WindowStateSaver:: error in GetWindowPlacement\n");
        return;
    }
    auto bytes = EncodePlacement(GetWindowPlacement(m_window));
    if (new_reg_set_key_value(nullptr, m_valueName.utf8_string().c_str(), REG_BINARY, bytes.data(),
                              static_cast<uint32_t>(bytes.size()), REG_ROOT_CURRENT_USER, 0) != 1) {
        new_dbg_str(kConsoleTraceMask, "WindowStateSaver:: error new_reg_set_key_value\n");
    }
}

BOOL CWindowStateSaver::RestoreWindowPlacement() {
    if (m_window == nullptr) return FALSE;
    WINDOWPLACEMENT current = GetWindowPlacement(m_window);
    WINDOWPLACEMENT stored = current;
    char* buffer = nullptr;
    uint32_t count = 0;
    if (new_reg_get_key_value(nullptr, m_valueName.utf8_string().c_str(), &buffer, &count,
                              REG_ROOT_CURRENT_USER) != 1) {
        return FALSE;
    }
    bool usable = DecodePlacement(reinterpret_cast<const unsigned char*>(buffer), count, &stored);
    new_reg_free(&buffer);
    if (!usable) return FALSE;

    stored.showCmd =
        ShowCommandForRestore(stored.showCmd, m_window->IsIconized(), m_window->IsMaximized());

    wxRect normal = FromRect(stored.rcNormalPosition);
    if (GetWindowMetrixMaxCY(m_window) <= 0) {
        // The window fits with its frame round it.
        int index = wxDisplay::GetFromWindow(m_window);
        wxDisplay display(index != wxNOT_FOUND ? static_cast<unsigned>(index) : 0u);
        const wxSize frame = GetWindowFrameSize(m_window);
        wxRect framed =
            FromRect(FitToWorkArea(ToRect(wxRect(normal.GetPosition(), normal.GetSize() + frame)),
                                   ToRect(display.GetClientArea())));
        normal = wxRect(framed.GetPosition(), framed.GetSize() - frame);
    }

    bool maximise = stored.showCmd == SW_SHOWMAXIMIZED;
    bool minimise = stored.showCmd == SW_SHOWMINIMIZED || stored.showCmd == SW_MINIMIZE ||
                    stored.showCmd == SW_SHOWMINNOACTIVE;
    if (!m_window->IsMaximized()) SetPlacementRect(m_window, normal, PositionsAllowed());
    if (maximise && !m_window->IsMaximized()) m_window->Maximize(true);
    if (minimise) m_window->Iconize(true);
    if (stored.showCmd == SW_RESTORE || stored.showCmd == SW_SHOWNORMAL) {
        if (m_window->IsIconized()) m_window->Iconize(false);
        if (m_window->IsMaximized() && stored.showCmd == SW_SHOWNORMAL) {
            m_window->Maximize(false);
            if (PositionsAllowed()) SetPlacementRect(m_window, normal);
        }
    }
    return TRUE;
}
