#include "ui/stacking.h"

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>
#include <set>
#include <vector>

#include "ui/threads.h"
#include "ui/window_thread.h"

namespace ui {

namespace {

// The toolkit's own calls for what it has no portable call for. Its
// library is loaded with the toolkit (the toolkit's windows are its
// windows); without it (another port) these do nothing.
using SetTransientForCall = void (*)(void* window, void* parent);
using SetTypeHintCall = void (*)(void* window, int hint);
constexpr int kTypeHintNormal = 0;

template <typename Call>
Call ToolkitCall(const char* name) {
    return reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, name));
}

bool Usable(wxWindow* window) {
    return window != nullptr && window->IsShown() && !window->IsBeingDeleted();
}

// The windows kept out of modal runs, until they go.
std::set<const wxWindow*>& WindowsApart() {
    static std::set<const wxWindow*> windows;
    return windows;
}

// The GUI thread's innermost owner scope.
OwnerScope* g_innermostScope = nullptr;

bool IsModalDialog(wxWindow* window) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    return dialog != nullptr && (dialog->IsModal() || IsInModalLoop(dialog));
}

}  // namespace

OwnerScope::OwnerScope(wxWindow* owner) : outer_(nullptr), owner_(owner) {
    if (!IsMainThread()) return;
    outer_ = g_innermostScope;
    g_innermostScope = this;
}

OwnerScope::~OwnerScope() {
    if (g_innermostScope == this) g_innermostScope = outer_;
}

wxWindow* OwnerScope::Current(bool* scoped) {
    *scoped = IsMainThread() && g_innermostScope != nullptr;
    return *scoped ? StillShown(g_innermostScope->owner_) : nullptr;
}

wxWindow* StillShown(wxWindow* window) {
    if (window == nullptr || wxTopLevelWindows.Find(window) == nullptr) return nullptr;
    return Usable(window) ? window : nullptr;
}

bool IsWindowApart(const wxWindow* window) {
    return window != nullptr && WindowsApart().count(window) != 0;
}

namespace {

// The top-level window that has the keyboard. A window made but not shown
// yet may have taken it in advance (a dialog's first control, as the dialog
// is made): the window that has it until then is the active one.
wxWindow* KeyboardWindow() {
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* top = focus != nullptr ? wxGetTopLevelParent(focus) : nullptr;
    if (top == nullptr || Usable(top)) return top;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* shown = dynamic_cast<wxTopLevelWindow*>(window);
        if (shown != nullptr && shown->IsActive() && Usable(shown)) return shown;
    }
    return nullptr;
}

}  // namespace

wxWindow* OpeningWindow() {
    wxWindow* focusTop = KeyboardWindow();
    if (IsWindowApart(focusTop)) focusTop = nullptr;
    WindowThread* thread = CurrentWindowThread();
    if (thread == nullptr) {
        bool scoped = false;
        wxWindow* scopeOwner = OwnerScope::Current(&scoped);
        if (scoped) return Usable(focusTop) && IsModalDialog(focusTop) ? focusTop : scopeOwner;
        if (Usable(focusTop) && WindowThreadOf(focusTop) == nullptr) return focusTop;
        wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
        return Usable(top) && !IsWindowApart(top) && WindowThreadOf(top) == nullptr ? top : nullptr;
    }
    std::vector<wxWindow*> windows = thread->GetWindows();
    if (Usable(focusTop) && std::find(windows.begin(), windows.end(), focusTop) != windows.end()) {
        return focusTop;
    }
    if (wxWindow* main = thread->GetMainWindow(); Usable(main) && !IsWindowApart(main)) {
        return main;
    }
    for (wxWindow* window : windows) {
        if (Usable(window) && !IsWindowApart(window)) return window;
    }
    return nullptr;
}

wxWindow* OwnerWindowOf(wxWindow* parent) {
    if (parent != nullptr && !parent->IsBeingDeleted()) {
        wxWindow* top = wxGetTopLevelParent(parent);
        if (Usable(top)) return top;
    }
    return OpeningWindow();
}

void SetTransientFor(wxWindow& window, wxWindow* owner) {
    static const auto call = ToolkitCall<SetTransientForCall>("gtk_window_set_transient_for");
    if (call == nullptr || window.GetHandle() == nullptr || !window.IsTopLevel()) return;
    if (owner == &window || (owner != nullptr && owner->GetHandle() == nullptr)) owner = nullptr;
    call(window.GetHandle(), owner != nullptr ? owner->GetHandle() : nullptr);
}

void CentreOverOwner(wxWindow& window) {
    wxWindow* parent = window.GetParent();
    if (parent != nullptr && !parent->IsBeingDeleted() && Usable(wxGetTopLevelParent(parent))) {
        window.CentreOnParent();
        return;
    }
    wxWindow* owner = OwnerWindowOf(parent);
    if (owner == nullptr || owner == &window) {
        window.Centre(wxBOTH | wxCENTRE_ON_SCREEN);
        return;
    }
    // As the toolkit centres a window on its parent: on the owner's display,
    // inside its work area.
    const int index = wxDisplay::GetFromWindow(owner);
    const wxRect area =
        wxDisplay(static_cast<unsigned>(index != wxNOT_FOUND ? index : 0)).GetClientArea();
    wxRect rect = window.GetRect().CentreIn(owner->GetScreenRect());
    if (rect.GetRight() > area.GetRight()) rect.Offset(area.GetRight() - rect.GetRight(), 0);
    if (rect.GetBottom() > area.GetBottom()) rect.Offset(0, area.GetBottom() - rect.GetBottom());
    if (rect.x < area.x) rect.x = area.x;
    if (rect.y < area.y) rect.y = area.y;
    window.Move(rect.GetPosition());
}

int ShowModalOverOwner(wxDialog& dialog) {
    wxWindow* owner = OwnerWindowOf(dialog.GetParent());
    // Kept from choosing a window of its own for a dialog without a shown
    // parent, the toolkit leaves the one given here.
    const long style = dialog.GetWindowStyleFlag();
    dialog.SetWindowStyleFlag(style | wxDIALOG_NO_PARENT);
    SetTransientFor(dialog, owner);
    const int code = dialog.ShowModal();
    dialog.SetWindowStyleFlag(style);
    // Shown again later (modeless, or modal anew), it belongs to its parent
    // as it was made, or to no window until it is told again.
    wxWindow* parent = dialog.GetParent();
    SetTransientFor(dialog, parent != nullptr && !parent->IsBeingDeleted()
                                ? wxGetTopLevelParent(parent)
                                : nullptr);
    return code;
}

void MakeOwnWindow(wxWindow& window) {
    static const auto call = ToolkitCall<SetTypeHintCall>("gtk_window_set_type_hint");
    if (call == nullptr || window.GetHandle() == nullptr || !window.IsTopLevel()) return;
    call(window.GetHandle(), kTypeHintNormal);
}

void KeepOutOfModalRuns(wxWindow& window) {
    // A window apart, whichever toolkit. The toolkit takes the active
    // window for the parent of a dialog made or run without one (its own
    // boxes, the pickers): never this one.
    window.SetExtraStyle(window.GetExtraStyle() | wxWS_EX_TRANSIENT);
    if (WindowsApart().insert(&window).second) {
        wxWindow* apart = &window;
        window.Bind(wxEVT_DESTROY, [apart](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == apart) WindowsApart().erase(apart);
            event.Skip();
        });
    }
    // A modal window holds the input of the windows of its window group: a
    // group of its own leaves this one out.
    using NewGroupCall = void* (*)();
    using AddToGroupCall = void (*)(void* group, void* window);
    using UnrefCall = void (*)(void* object);
    static const auto newGroup = ToolkitCall<NewGroupCall>("gtk_window_group_new");
    static const auto addToGroup = ToolkitCall<AddToGroupCall>("gtk_window_group_add_window");
    static const auto unref = ToolkitCall<UnrefCall>("g_object_unref");
    if (newGroup == nullptr || addToGroup == nullptr || unref == nullptr ||
        window.GetHandle() == nullptr || !window.IsTopLevel()) {
        return;
    }
    void* group = newGroup();
    if (group == nullptr) return;
    addToGroup(group, window.GetHandle());
    unref(group);  // the window holds its group
}

void BeforeShowing(wxWindow& window) {
    WindowThread* thread = CurrentWindowThread();
    if (thread == nullptr || window.IsShown() || window.GetParent() != nullptr ||
        IsInModalLoop(&window)) {
        return;
    }
    for (wxWindow* other : thread->GetWindows()) {
        if (other != &window && Usable(other)) return;
    }
    MakeOwnWindow(window);
}

}  // namespace ui
