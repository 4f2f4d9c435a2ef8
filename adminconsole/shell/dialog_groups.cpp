/*
 * Helpers for dialogs: finding, moving, showing and enabling controls singly or by group, turning
 * Enter into Tab, looking for duplicate names and preparing list buttons. Groups follow the order
 * of sibling windows: ForEachInGroup starts at an id and goes on with GetNextDlgGroupItem until an
 * item opens a new group. That decision and the Enter handling both rest on ControlKindOf, which
 * prefers the recorded control spec and otherwise judges by the toolkit class. Lookups by id see
 * direct children only.
 */
#include "shell/dialog_groups.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>

#include "baselib/debug.h"
#include "controls/button_st.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "resources/console_resource_ids.h"
#include "ui/property_sheet.h"

namespace {

// Does the item with the group flag end the group before it?
bool EndsGroup(ui::ControlKind kind) {
    switch (kind) {
        case ui::ControlKind::CheckBox:
        case ui::ControlKind::RadioButton:
        case ui::ControlKind::ThreeState:
        case ui::ControlKind::GroupBox:
        case ui::ControlKind::DefPushButton:
        case ui::ControlKind::EtchedLine:
            return true;
        default:
            return false;
    }
}

bool IsButtonClass(ui::ControlKind kind) {
    switch (kind) {
        case ui::ControlKind::PushButton:
        case ui::ControlKind::DefPushButton:
        case ui::ControlKind::CheckBox:
        case ui::ControlKind::RadioButton:
        case ui::ControlKind::AutoRadioButton:
        case ui::ControlKind::ThreeState:
        case ui::ControlKind::GroupBox:
        case ui::ControlKind::OwnerDrawn:
            return true;
        default:
            return false;
    }
}

// A window is excluded if either list names it; a null list excludes nothing.
bool IsExcluded(wxWindow* window, const std::vector<int>* ids,
                const std::vector<wxWindow*>* windows) {
    if (ids != nullptr && std::find(ids->begin(), ids->end(), window->GetId()) != ids->end())
        return true;
    return windows != nullptr &&
           std::find(windows->begin(), windows->end(), window) != windows->end();
}

// Runs `action` on every member of the group that starts at the item.
template <typename Action>
BOOL ForEachInGroup(wxWindow* dialog, int firstId, Action action) {
    wxWindow* item = FindDialogItem(dialog, firstId);
    if (item == nullptr) return FALSE;
    // The first item is included whatever its own flag says. The next item is looked up after the
    // action has run, so an action must not delete its item.
    for (; item != nullptr; item = GetNextDlgGroupItem(item)) action(item);
    return TRUE;
}

// The list buttons' pointer-over background: the toolkit's own highlight
// for a button face.
COLORREF ToolkitHoverColour() {
    wxColour colour = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    return RGB(colour.Red(), colour.Green(), colour.Blue());
}

// The icon for the pointer over the button comes first, then the normal one. The format needs
// exactly one %s, which takes the noun. A null button is ignored.
void InitListButton(CButtonST* button, int iconIn, int iconOut, const wxChar* format,
                    const CString& noun) {
    if (button == nullptr) return;
    button->SetIcon(iconIn, iconOut);
    button->SetColor(CButtonST::BTNST_COLOR_BK_IN, ToolkitHoverColour(), TRUE);
    button->SetTooltipText(CString::Format(format, noun), TRUE);
}

}  // namespace

// Returns the first match among the direct children, so a control nested in a panel is not found.
wxWindow* FindDialogItem(wxWindow* dialog, int id) {
    if (dialog == nullptr) return nullptr;
    for (wxWindow* child : dialog->GetChildren()) {
        if (child->GetId() == id) return child;
    }
    return nullptr;
}

wxSpinButton* ReplaceWithSpin(wxWindow* dialog, int id, int low, int high) {
    wxWindow* placeholder = FindDialogItem(dialog, id);
    if (placeholder == nullptr) return nullptr;
    // The toolkit's own size: its buttons do not shrink to a template's.
    auto* spin = new wxSpinButton(dialog, wxID_ANY, placeholder->GetPosition(), wxDefaultSize,
                                  wxSP_VERTICAL | wxSP_ARROW_KEYS);
    // Done while the placeholder still exists, because it marks the position. Sibling order
    // matters beyond the Tab key: the group functions walk it too.
    spin->MoveAfterInTabOrder(placeholder);
    // The placeholder gives up its id and is deleted before the spin button takes that id, so the
    // two do not share it. Pointers to the placeholder are invalid from here on; the dialog owns
    // the new button.
    placeholder->SetId(wxID_ANY);
    delete placeholder;
    spin->SetId(id);
    spin->SetRange(low, high);
    return spin;
}

void MoveWindows(int dx, int dy, wxWindow* window, wxWindow* parent) {
    if (window == nullptr) return;
    // Children are placed in their parent's client coordinates, which is
    // where GetPosition reports them.
    window->Move(window->GetPosition() + wxPoint(dx, dy));
    window->Refresh();
}

void MoveWindows(int dx, int dy, int id, wxWindow* dialog) {
    if (wxWindow* item = FindDialogItem(dialog, id)) MoveWindows(dx, dy, item, dialog);
}

// Ids that are not found are skipped. An id listed twice moves its control twice.
void MoveWindows(int dx, int dy, const std::vector<int>& ids, wxWindow* dialog) {
    for (int id : ids) MoveWindows(dx, dy, id, dialog);
}

void MoveAllChildWindows(wxWindow* dialog, int dx, int dy, const std::vector<int>* excludedIds,
                         const std::vector<wxWindow*>* excludedWindows) {
    if (dialog == nullptr) return;
    // Runs over a copy of the child list, so the loop does not depend on the list staying the same
    // while windows move.
    std::vector<wxWindow*> children(dialog->GetChildren().begin(), dialog->GetChildren().end());
    for (wxWindow* child : children) {
        if (child->IsTopLevel() || IsExcluded(child, excludedIds, excludedWindows)) continue;
        MoveWindows(dx, dy, child, dialog);
    }
}

// An excluded item stays in place but does not end the walk; the items after it still move. An
// unknown first id moves nothing and is not reported.
void MoveGroupChildWindows(wxWindow* dialog, int firstId, int dx, int dy,
                           const std::vector<int>* excludedIds,
                           const std::vector<wxWindow*>* excludedWindows) {
    ForEachInGroup(dialog, firstId, [&](wxWindow* item) {
        if (!IsExcluded(item, excludedIds, excludedWindows)) MoveWindows(dx, dy, item, dialog);
    });
}

// FALSE means only that the first item was not found, not that a control was already in the wanted
// state.
BOOL EnableDlgGroup(wxWindow* dialog, int firstId, BOOL enable) {
    return ForEachInGroup(dialog, firstId, [enable](wxWindow* item) { item->Enable(enable); });
}

// Hidden items keep their place among the siblings, so the same call with TRUE brings the group
// back.
BOOL ShowDlgGroup(wxWindow* dialog, int firstId, BOOL show) {
    return ForEachInGroup(dialog, firstId, [show](wxWindow* item) { item->Show(show); });
}

// Without a spec, a group start is reported only for a radio button with wxRB_GROUP.
ui::ControlKind ControlKindOf(const wxWindow* item, bool* groupStart) {
    if (groupStart != nullptr) *groupStart = false;
    if (const ui::ControlSpec* spec = ui::ControlSpecOf(item)) {
        if (groupStart != nullptr) *groupStart = spec->groupStart;
        return spec->kind;
    }
    if (auto* button = dynamic_cast<const wxButton*>(item)) {
        auto* top =
            dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<wxButton*>(button)));
        // A button counts as the default one only while its top-level window names it so, which
        // means the answer can change during the dialog's life.
        return top != nullptr && top->GetDefaultItem() == button ? ui::ControlKind::DefPushButton
                                                                 : ui::ControlKind::PushButton;
    }
    if (auto* check = dynamic_cast<const wxCheckBox*>(item)) {
        return check->Is3State() ? ui::ControlKind::ThreeState : ui::ControlKind::CheckBox;
    }
    if (dynamic_cast<const wxRadioButton*>(item) != nullptr) {
        if (groupStart != nullptr) *groupStart = item->HasFlag(wxRB_GROUP);
        return ui::ControlKind::AutoRadioButton;
    }
    if (dynamic_cast<const wxStaticBox*>(item) != nullptr) return ui::ControlKind::GroupBox;
    if (dynamic_cast<const wxStaticLine*>(item) != nullptr) return ui::ControlKind::EtchedLine;
    if (dynamic_cast<const wxStaticText*>(item) != nullptr) return ui::ControlKind::Static;
    // Whatever matches no class above, a list for example, is treated as an edit box.
    return ui::ControlKind::Edit;
}

wxWindow* GetNextDlgGroupItem(wxWindow* item) {
    // An item with id 0 ends the walk, so the items after it are not reached.
    if (item == nullptr || item->GetId() == 0) return nullptr;
    wxWindow* next = item->GetNextSibling();
    while (next != nullptr && next->IsTopLevel()) next = next->GetNextSibling();
    if (next == nullptr) return nullptr;
    bool groupStart = false;
    ui::ControlKind kind = ControlKindOf(next, &groupStart);
    // Both conditions are needed: a flagged check box ends the group, while a flagged push button
    // is returned as one more member. The walk also ends at the last sibling and does not wrap
    // around to the first item of the group.
    if (groupStart && EndsGroup(kind)) return nullptr;
    return next;
}

BOOL SetPropertyPageTabText(ui::PropertySheet* sheet, ui::PropertyPage* page, const CString& text) {
    if (sheet == nullptr || page == nullptr) return FALSE;
    int index = -1;
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        // There is no early exit, so a page found twice gives its last position.
        if (sheet->GetPage(i) == page) index = i;
    }
    if (index < 0) {
        new_dbg_str(kConsoleTraceMask, "replicationutil:: page was not added to sheet\n");
        return FALSE;
    }
    wxBookCtrlBase* tabs = sheet->GetBookCtrl();
    if (tabs == nullptr) {
        new_dbg_str(kConsoleTraceMask, "replicationutil:: tabctrl is NULL\n");
        return FALSE;
    }
    // The position in the sheet is used as the tab index, so it is checked against the number of
    // tabs as well.
    if (static_cast<size_t>(index) >= tabs->GetPageCount()) return FALSE;
    return tabs->SetPageText(static_cast<size_t>(index), text) ? TRUE : FALSE;
}

// Changes the message in place, and the caller learns the result from wParam. In an edit box
// VK_RETURN becomes VK_TAB; on the default push button it stays VK_RETURN.
void TranslateEnterToTab(MSG* message) {
    if (message == nullptr || message->hwnd == nullptr || message->message != WM_KEYDOWN ||
        message->wParam != VK_RETURN) {
        return;
    }
    int id = message->hwnd->GetId();
    // Enter on the OK button keeps its meaning, as it does on an item with id 0.
    if (id == 0 || id == IDOK) return;
    ui::ControlKind kind = ControlKindOf(message->hwnd);
    // Only the push button and the radio button the dialog checks turn
    // Enter into Tab among the buttons; the others keep it.
    if (IsButtonClass(kind) && kind != ui::ControlKind::PushButton &&
        kind != ui::ControlKind::RadioButton) {
        return;
    }
    message->wParam = VK_TAB;
}

// Both Enter keys become VK_RETURN. Keys other than Enter and Tab keep their toolkit code, so
// wParam should be compared only with VK_RETURN and VK_TAB. The window is null when the event does
// not come from one.
MSG MessageOfKeyEvent(const wxKeyEvent& event) {
    MSG message;
    message.hwnd = dynamic_cast<wxWindow*>(event.GetEventObject());
    message.message = WM_KEYDOWN;
    switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            message.wParam = VK_RETURN;
            break;
        case WXK_TAB:
            message.wParam = VK_TAB;
            break;
        default:
            message.wParam = static_cast<uintptr_t>(event.GetKeyCode());
            break;
    }
    return message;
}

// TRUE means that the key was used up by a move to the next control. Otherwise the event is
// skipped, so that normal handling goes on; Enter with Shift, Ctrl or Alt takes that path too.
BOOL HandleEnterAsTab(wxKeyEvent& event) {
    if (event.HasAnyModifiers()) {
        event.Skip();
        return FALSE;
    }
    MSG message = MessageOfKeyEvent(event);
    // Keeps a real Tab key out: its wParam is VK_TAB from the start and would pass the inner test.
    if (message.wParam == VK_RETURN) {
        // The key goes to the window with the focus, whichever window hooks it.
        if (wxWindow* focus = wxWindow::FindFocus()) message.hwnd = focus;
        TranslateEnterToTab(&message);
        // The window cannot be null here, because TranslateEnterToTab leaves a message without a
        // window unchanged.
        if (message.wParam == VK_TAB) {
            message.hwnd->Navigate(wxNavigationKeyEvent::IsForward);
            return TRUE;
        }
    }
    event.Skip();
    return FALSE;
}

// Only reports whether Enter was pressed in the given field; the message stays as it is and the
// caller decides what follows.
BOOL PreTranslateMessageDialog(wxWindow* dialog, const MSG* message, int id) {
    if (dialog == nullptr || message == nullptr || message->message != WM_KEYDOWN ||
        message->wParam != VK_RETURN || message->hwnd == nullptr) {
        return FALSE;
    }
    // An unknown id gives null, which cannot match because the message's window was tested above.
    if (message->hwnd != FindDialogItem(dialog, id)) return FALSE;
    new_dbg_str(kConsoleTraceMask,
                "replicationutil::PreTranslateMessageDialog field [%d] is found\n", id);
    return TRUE;
}

// Compares the window itself, so it also works for a control that is not a direct child of the
// dialog.
BOOL PreTranslateMessageDialog(wxWindow* dialog, const MSG* message, wxWindow* window) {
    if (dialog == nullptr || window == nullptr || message == nullptr ||
        message->message != WM_KEYDOWN || message->wParam != VK_RETURN || message->hwnd != window) {
        return FALSE;
    }
    new_dbg_str(kConsoleTraceMask,
                "replicationutil::PreTranslateMessageDialog field [%X] is found\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
    return TRUE;
}

BOOL ExistInList(wxListCtrl* list, const CString& name, int column, int skippedRow) {
    if (list == nullptr) return FALSE;
    CStringToUTF8 utf8(name);
    // The trace formats this with %s, which needs a string, so a null pointer is replaced by an
    // empty text.
    const char* shown = utf8.c_str() != nullptr ? utf8.c_str() : "";
    for (long row = 0; row < list->GetItemCount(); ++row) {
        // Leaves out the row being edited, so that changing "abc" to "ABC" does not clash with
        // itself. A negative row leaves out none.
        if (row == skippedRow) continue;
        if (list->GetItemText(row, column).IsSameAs(name, false)) {
            new_dbg_str(kConsoleTraceMask, "replicationutil:: name [%s] was found\n", shown);
            return TRUE;
        }
    }
    new_dbg_str(kConsoleTraceMask, "replicationutil:: name [%s] was NOT found\n", shown);
    return FALSE;
}

BOOL ExistInArray(const CStringArray& strings, const CString& text, int skippedIndex) {
    for (size_t i = 0; i < strings.size(); ++i) {
        // Upper and lower case count as equal, as in ExistInList, and a negative index leaves out
        // no entry.
        if (static_cast<int>(i) != skippedIndex && strings[i].IsSameAs(text, false)) return TRUE;
    }
    return FALSE;
}

// The noun goes into the tooltip as given: "file" makes "Add file to list".
void InitListAddButton(CButtonST* button, const CString& noun) {
    InitListButton(button, IDI_LIST_ADD_OVER, IDI_LIST_ADD, wxT("Add %s to list"), noun);
}

void InitListBrowseAddButton(CButtonST* button, const CString& noun) {
    InitListButton(button, IDI_LIST_BROWSE_ADD_OVER, IDI_LIST_BROWSE_ADD,
                   wxT("Browse and add %s to list"), noun);
}

void InitListRemoveButton(CButtonST* button, const CString& noun) {
    InitListButton(button, IDI_LIST_REMOVE_OVER, IDI_LIST_REMOVE, wxT("Remove %s from list"), noun);
}

void InitListMoveUpButton(CButtonST* button, const CString& noun) {
    InitListButton(button, IDI_LIST_MOVE_UP_OVER, IDI_LIST_MOVE_UP, wxT("Moves %s up the list"),
                   noun);
}

void InitListMoveDownButton(CButtonST* button, const CString& noun) {
    InitListButton(button, IDI_LIST_MOVE_DOWN_OVER, IDI_LIST_MOVE_DOWN,
                   wxT("Moves %s down the list"), noun);
}

// An empty vector gets 30 entries of 0 on first use; one that already has entries keeps its size.
// With 30 entries, indexes 0 to 29 are accepted and 30 gives FALSE.
BOOL SetHelpID(std::vector<int>& ids, int index, int helpId) {
    constexpr size_t kHelpIds = 30;
    if (ids.empty()) ids.resize(kHelpIds);
    // The negative case is tested first, since the cast would turn it into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= ids.size()) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::SetHelpID Error - index is greater then upper bound\n");
        return FALSE;
    }
    ids[static_cast<size_t>(index)] = helpId;
    return TRUE;
}

// Returns -1 for an index outside the vector, which includes any index while the vector is still
// empty. An entry that SetHelpID created but did not fill gives 0, so the two cases can be told
// apart.
int GetHelpID(const std::vector<int>& ids, int index) {
    if (index < 0) return -1;
    if (static_cast<size_t>(index) >= ids.size()) {
        new_dbg_str(kConsoleTraceMask,
                    "replicationutil::GetHelpID Error - index is greater then upper bound\n");
        return -1;
    }
    return ids[static_cast<size_t>(index)];
}
