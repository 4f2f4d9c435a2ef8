/*
 * Runs edits that float over one list cell, and provides the four-field address control that one
 * of them builds on. An editor is created as a child of the list, takes the focus, and lives until
 * a key, a choice or a focus loss brings it to its Report method. Report picks the outcome and
 * hands it to the shared Finish, which queues the result for the list and destroys the editor
 * later. Several of these triggers can fire for one edit, so the finished_ flag lets only the
 * first one through.
 */
#include "controls/in_place_editors.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>

#include "shell/names_and_addresses.h"

namespace {

constexpr int kFieldCount = 4;

// Walks up the parent chain, so the editor itself and anything nested in it count as inside. A
// null window gives false.
bool IsInside(const wxWindow* window, const wxWindow* editor) {
    for (; window != nullptr; window = window->GetParent()) {
        if (window == editor) return true;
    }
    return false;
}

}  // namespace

InPlaceEditing::~InPlaceEditing() = default;

// The guard comes first because giving the list the focus can already report through the focus
// handler, before the key handler makes its own call. A null list skips the report but still
// removes the editor.
void InPlaceEditing::Finish(wxWindow* self, wxListCtrl* list, int editorId, const CString* text) {
    if (finished_) return;
    finished_ = true;
    if (list != nullptr) {
        auto* report = new wxListEvent(wxEVT_LIST_END_LABEL_EDIT, list->GetId());
        report->SetEventObject(list);
        wxListItem item;
        item.SetId(row_);
        item.SetColumn(column_);
        item.SetMask(wxLIST_MASK_TEXT);
        if (text != nullptr) item.SetText(*text);
        report->SetItem(item);
        report->SetIndex(row_);
        report->SetColumn(column_);
        report->SetEditCanceled(text == nullptr);
        report->SetInt(editorId);
        // QueueEvent takes over the heap event and delivers it later, so the list never handles
        // the result inside the editor's own key or focus handler.
        list->GetEventHandler()->QueueEvent(report);
    }
    // The window goes once the toolkit is done with the focus change.
    wxWeakRef<wxWindow> editor(self);
    // The deferred call is posted to the owner, not to the editor, which is about to go. The weak
    // reference turns null if the editor dies earlier, for instance together with its list.
    wxWindow* owner = list != nullptr ? static_cast<wxWindow*>(list) : self->GetParent();
    owner->CallAfter([editor, owner] {
        if (!editor) return;
        // The focus the editor gave away may not have arrived yet; the list
        // takes it once the editor is gone.
        wxWindow* focus = wxWindow::FindFocus();
        // The list takes the focus only when it would otherwise be lost. If the user has clicked
        // into another control, the focus stays there.
        const bool refocus = focus == nullptr || IsInside(focus, editor);
        editor->Destroy();
        if (refocus) owner->SetFocus();
    });
}

// The request goes through the same queue as the report, so calling this after Finish makes the
// list see the result first and the move second.
void InPlaceEditing::RequestNavigation(wxListCtrl* list, int editorId, int keyCode, long flags) {
    if (list == nullptr) return;
    auto* key = new wxListEvent(wxEVT_LIST_KEY_DOWN, list->GetId());
    key->SetEventObject(list);
    key->SetKeyCode(keyCode);
    key->SetInt(editorId);
    key->SetExtraLong(flags);
    list->GetEventHandler()->QueueEvent(key);
}

// A null `next` means that the focus went to no window the toolkit knows. The caller decides with
// nowhereContinues whether the edit survives that.
bool InPlaceEditing::EndsEdit(const wxWindow* self, const wxWindow* next, bool nowhereContinues) {
    if (next == nullptr) return !nowhereContinues;
    return !IsInside(next, self);
}

// The text edit.

CEditInPlace::CEditInPlace(int row, int column, const CString& initialText)
    : InPlaceEditing(row, column), initialText_(initialText) {}

// list_ is set before anything can fail or fire, since the handlers use it without a check. They
// are bound before SetFocus, so the first focus change is already seen. On false no handler is
// bound and the caller still has the object.
bool CEditInPlace::Create(wxListCtrl* list, const wxRect& cell, int id) {
    list_ = list;
    if (!wxTextCtrl::Create(list, id, initialText_, cell.GetPosition(), cell.GetSize(),
                            wxBORDER_SIMPLE | wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB)) {
        return false;
    }
    SetFont(list->GetFont());
    SelectAll();
    ShowPosition(GetLastPosition());
    Bind(wxEVT_CHAR_HOOK, &CEditInPlace::OnCharHook, this);
    Bind(wxEVT_KILL_FOCUS, &CEditInPlace::OnKillFocus, this);
    SetFocus();
    return true;
}

// The hook sees keys before the text control does. A key that returns without Skip is used up
// here, so Enter and Tab never reach the control or the dialog.
void CEditInPlace::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    switch (key) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // Moving the focus may run OnKillFocus, and so Report, at once or only later. The
            // explicit Report covers the late case and does nothing in the early one.
            list_->SetFocus();
            Report();
            return;
        case WXK_ESCAPE:
            // Set before the focus moves, because the focus handler may report during SetFocus and
            // would otherwise commit the text.
            cancelled_ = true;
            list_->SetFocus();
            Report();
            return;
        case WXK_TAB:
            // The request and its key must also be in place before SetFocus, for the report that
            // may happen inside it. Tab is turned into an arrow: Shift+Tab asks for the column to
            // the left, Tab for the one to the right.
            navigationRequested_ = true;
            navigationKey_ = event.ShiftDown() ? WXK_LEFT : WXK_RIGHT;
            list_->SetFocus();
            Report();
            return;
        case WXK_LEFT:
        case WXK_RIGHT:
            // Without Ctrl the arrows fall through to Skip and move the caret as usual.
            if (event.ControlDown()) {
                navigationRequested_ = true;
                navigationKey_ = key;
                list_->SetFocus();
                Report();
                return;
            }
            break;
        default:
            break;
    }
    event.Skip();
}

void CEditInPlace::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    if (EndsEdit(this, event.GetWindow(), false)) Report();
}

void CEditInPlace::Report() {
    // Finish has its own guard, but RequestNavigation has none. Without this check a second call
    // would send the navigation key twice.
    if (finished_) return;
    if (cancelled_) {
        // Escape: the cell keeps its text, the list hears nothing.
        Finish(this, nullptr, GetId(), nullptr);
        return;
    }
    const CString text = GetValue();
    Finish(this, list_, GetId(), &text);
    if (navigationRequested_) {
        RequestNavigation(list_, GetId(), navigationKey_, kNavigationFromEditor);
    }
}

// The drop-down.

CComboInPlaceList::CComboInPlaceList(int row, int column, const CStringArray& choices,
                                     int initialSelection)
    : InPlaceEditing(row, column), choices_(choices), initialSelection_(initialSelection) {}

// The height is left to the toolkit, since a drop-down has its own natural height; only the width
// follows the cell.
bool CComboInPlaceList::Create(wxListCtrl* list, const wxRect& cell, int id) {
    list_ = list;
    if (!wxChoice::Create(list, id, cell.GetPosition(), wxSize(cell.width, -1), choices_)) {
        return false;
    }
    SetFont(list->GetFont());
    // An index outside the choices leaves nothing selected: with three choices, 0 to 2 are
    // accepted, while -1 and 3 are ignored.
    if (initialSelection_ >= 0 && initialSelection_ < static_cast<int>(GetCount())) {
        SetSelection(initialSelection_);
    }
    Bind(wxEVT_CHAR_HOOK, &CComboInPlaceList::OnCharHook, this);
    Bind(wxEVT_CHOICE, &CComboInPlaceList::OnChoice, this);
    Bind(wxEVT_KILL_FOCUS, &CComboInPlaceList::OnKillFocus, this);
    SetFocus();
    // The toolkit may report the initial selection as a choice, later.
    CallAfter([this] { ready_ = true; });
    return true;
}

void CComboInPlaceList::OnCharHook(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    switch (key) {
        case WXK_ESCAPE:
            cancelled_ = true;
            list_->SetFocus();
            Report();
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            list_->SetFocus();
            Report();
            return;
        case WXK_TAB:
            // Ctrl+Tab becomes Right; Ctrl+Shift+Tab and Shift+Tab become Left. A plain Tab keeps
            // its own code and is passed on as Tab.
            if (event.ControlDown()) {
                key = event.ShiftDown() ? WXK_LEFT : WXK_RIGHT;
            } else if (event.ShiftDown()) {
                key = WXK_LEFT;
            }
            [[fallthrough]];
        case WXK_LEFT:
        case WXK_RIGHT:
            // Arrows end this edit with or without Ctrl. The list gets the report, then the key
            // with flags 0.
            list_->SetFocus();
            Report();
            RequestNavigation(list_, GetId(), key, 0);
            return;
        default:
            event.Skip();
    }
}

void CComboInPlaceList::OnChoice(wxCommandEvent& event) {
    event.Skip();
    if (!ready_) return;
    // A choice taken with the mouse commits at once.
    list_->SetFocus();
    Report();
}

void CComboInPlaceList::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    // Opening the popup can take the focus to no known window, so a null target keeps this editor
    // alive.
    if (EndsEdit(this, event.GetWindow(), true)) Report();
}

// A cancelled drop-down still reports, with the cancelled flag and no text, unlike the text edit.
void CComboInPlaceList::Report() {
    if (cancelled_) {
        Finish(this, list_, GetId(), nullptr);
        return;
    }
    const CString text = GetStringSelection();
    Finish(this, list_, GetId(), &text);
}

// The four-field address control.

bool CIPAddressCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at,
                            const wxSize& size) {
    if (!wxPanel::Create(parent, id, at, size, wxBORDER_SIMPLE | wxTAB_TRAVERSAL)) return false;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (int field = 0; field < kFieldCount; ++field) {
        auto* edit = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxBORDER_NONE | wxTE_CENTRE);
        edit->SetMaxLength(3);
        // The toolkit's entries ask for room for many characters; a field
        // holds three digits, so the four share the control's width.
        edit->SetMinSize(wxSize(edit->GetTextExtent("000").x + 4, -1));
        // The handler carries the field's index, so one method serves all four fields and knows
        // which one comes next.
        edit->Bind(wxEVT_CHAR, [this, field](wxKeyEvent& event) { OnFieldChar(event, field); });
        fields_[static_cast<size_t>(field)] = edit;
        row->Add(edit, 1, wxEXPAND);
        if (field + 1 < kFieldCount) {
            row->Add(new wxStaticText(this, wxID_ANY, "."), 0, wxALIGN_CENTER_VERTICAL);
        }
    }
    SetSizer(row);
    Layout();
    return true;
}

void CIPAddressCtrl::OnFieldChar(wxKeyEvent& event, int field) {
    const int key = event.GetKeyCode();
    // The key is used up in either case, so no dot or space enters a field. In a blank field or
    // the last one the focus stays.
    if (key == '.' || key == ' ') {
        // A dot after a field that moved on by itself is taken as typed.
        if (!Field(field)->GetValue().empty() && field + 1 < kFieldCount) {
            SetFieldFocus(field + 1);
        }
        return;
    }
    if (key >= '0' && key <= '9') {
        wxTextCtrl* edit = Field(field);
        long from = 0;
        long to = 0;
        edit->GetSelection(&from, &to);
        CString text = edit->GetValue();
        // Builds the text as it would be after the key, with the digit replacing the selection.
        // From "25" a 5 gives "255", which is stored and moves on; a 6 gives "256", which is over
        // 255, so the field keeps "25".
        text = text.Left(static_cast<size_t>(from)) + CString(static_cast<wchar_t>(key)) +
               text.Mid(static_cast<size_t>(to));
        unsigned long value = 0;
        if (text.length() > 3 || !text.ToULong(&value) || value > 255) return;
        edit->ChangeValue(text);
        edit->SetInsertionPointEnd();
        if (text.length() == 3 && field + 1 < kFieldCount) SetFieldFocus(field + 1);
        return;
    }
    // Editing and moving keys; every other character is refused.
    if (key < WXK_SPACE || key == WXK_DELETE || key >= WXK_START) event.Skip();
}

void CIPAddressCtrl::SetAddress(uint32_t address) {
    for (int field = 0; field < kFieldCount; ++field) {
        // The first field takes the top byte: 0xC0A8010A gives 192, 168, 1 and 10 for shifts of
        // 24, 16, 8 and 0.
        const unsigned value = (address >> (8 * (3 - field))) & 0xFFu;
        Field(field)->ChangeValue(CString::Format("%u", value));
    }
}

int CIPAddressCtrl::GetAddress(uint32_t& address) const {
    address = 0;
    int filled = 0;
    for (int field = 0; field < kFieldCount; ++field) {
        unsigned long value = 0;
        const CString text = Field(field)->GetValue();
        if (!text.empty() && text.ToULong(&value)) ++filled;
        // A blank field still shifts in a zero byte, so the others keep their places. Fields
        // "192", "", "1" and "5" give 0xC0000105 and a count of 3. The cap keeps a larger number
        // from spilling into its neighbour.
        address = (address << 8) | static_cast<uint32_t>(std::min<unsigned long>(value, 255));
    }
    return filled;
}

void CIPAddressCtrl::ClearAddress() {
    for (wxTextCtrl* field : fields_) field->ChangeValue(wxString());
}

BOOL CIPAddressCtrl::IsBlank() const {
    for (wxTextCtrl* field : fields_) {
        if (!field->GetValue().empty()) return FALSE;
    }
    return TRUE;
}

void CIPAddressCtrl::SetFieldFocus(int field) {
    if (field < 0 || field >= kFieldCount) return;
    Field(field)->SetFocus();
    Field(field)->SelectAll();
}

bool CIPAddressCtrl::HoldsFocus() const {
    return IsInside(wxWindow::FindFocus(), this);
}

// The address field over a cell.

CIPAddressInPlace::CIPAddressInPlace(int row, int column, const CString& initialText)
    : InPlaceEditing(row, column), initialText_(initialText) {}

bool CIPAddressInPlace::Create(wxListCtrl* list, const wxRect& cell, int id) {
    list_ = list;
    if (!CIPAddressCtrl::Create(list, id, cell.GetPosition(), cell.GetSize())) return false;
    SetFont(list->GetFont());
    for (wxTextCtrl* field : fields_) {
        field->SetFont(list->GetFont());
        // Focus events do not travel up to the parent, so each field needs its own binding. The
        // key hook does travel up, and one binding on the panel is enough.
        field->Bind(wxEVT_KILL_FOCUS, &CIPAddressInPlace::OnKillFocus, this);
    }
    const uint32_t address = StringToIPAddress(initialText_);
    // Empty text, or text that converts to 0xFFFFFFFF, leaves the four fields blank.
    if (!initialText_.empty() && address != 0xFFFFFFFFu) SetAddress(address);
    Bind(wxEVT_CHAR_HOOK, &CIPAddressInPlace::OnCharHook, this);
    SetFieldFocus(0);
    return true;
}

void CIPAddressInPlace::OnCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            cancelled_ = true;
            list_->SetFocus();
            Report();
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            list_->SetFocus();
            Report();
            return;
        default:
            // Other keys, Tab included, go on to the field and to the panel's own tab traversal.
            event.Skip();
    }
}

void CIPAddressInPlace::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    // Moving between the four fields is not the end of the edit.
    if (EndsEdit(this, event.GetWindow(), false)) Report();
}

void CIPAddressInPlace::Report() {
    if (cancelled_) {
        Finish(this, list_, GetId(), nullptr);
        return;
    }
    uint32_t address = 0;
    // The count of filled fields is not used: a partly filled address is reported with 0 in the
    // blank places.
    GetAddress(address);
    const CString text = IPAddressToString(address);
    Finish(this, list_, GetId(), &text);
}
