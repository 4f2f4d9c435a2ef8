/*
 * Shows a list of options and lets the user edit the selected row in place, with child controls
 * laid over it. Each editable row owns a RowRecord, kept as a pointer in its item data, that names
 * the editors to build and holds values the text alone cannot carry. Opening a row commits and
 * removes the previous editors, then builds new ones; losing the focus, scrolling or resizing
 * commits and closes them. Removal is deferred, because the event that causes it often comes from
 * an editor. The exchange functions at the end copy values between rows and a dialog's variables.
 */
#include "controls/list_options_ctrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/datectrl.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/fontdlg.h>
#include <wx/fontenum.h>
#include <wx/imaglist.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <algorithm>
#include <memory>

#include "controls/in_place_editors.h"

#define GUI_ASSERT_CAPTION "E8F8B74E"
#include "shell/replicationutil.h"

namespace {

constexpr int kMinEditHeight = 20;
// The upper end of the spin range, which starts at 0. CreateEditors clamps the starting number
// with a literal 100, so the two have to be changed together.
constexpr int kSpinMaximum = 100;
// Image list cells and the swatches drawn for them share this size, since an image list holds
// pictures of one size.
constexpr int kSwatchSize = 16;
// Every file: "*.*" would hide the names without a dot.
constexpr const char* kFileFilter = "All Files (*.*)|*";

}  // namespace

// A COLORREF keeps red in its low byte, while the text puts red first. RGB(255, 128, 0) is the
// number 0x000080FF and reads "&FF8000".
CString ListOptionsColorText(COLORREF color) {
    return CString::Format("&%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
}

CString ListOptionsAddressText(uint32_t address) {
    return CString::Format("%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                           (address >> 8) & 0xFF, address & 0xFF);
}

// ---- setup --------------------------------------------------------------------------

CListOptionsCtrl::CListOptionsCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at,
                                   const wxSize& size) {
    Create(parent, id, at, size);
}

bool CListOptionsCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& at,
                              const wxSize& size, long /*style*/) {
    // The style argument is ignored. Single selection is a requirement: the commit on closing
    // looks for the one selected row and writes there.
    if (!wxListCtrl::Create(parent, id, at, size, wxLC_REPORT | wxLC_SINGLE_SEL)) return false;
    DeleteAllColumns();
    Bind(wxEVT_LEFT_DOWN, &CListOptionsCtrl::OnLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &CListOptionsCtrl::OnKeyDown, this);
    Bind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnKillFocus, this);
    Bind(wxEVT_SIZE, &CListOptionsCtrl::OnSize, this);
    Bind(wxEVT_MOUSEWHEEL, &CListOptionsCtrl::OnWheel, this);
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        Bind(type, &CListOptionsCtrl::OnScroll, this);
    }
    // A column drag moves the cell edges under the open editors, so it is watched like scrolling.
    Bind(wxEVT_LIST_COL_BEGIN_DRAG, &CListOptionsCtrl::OnColumnDrag, this);
    Bind(wxEVT_LIST_DELETE_ITEM, &CListOptionsCtrl::OnDeleteItem, this);
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &CListOptionsCtrl::OnDeleteAllItems, this);
    // The list's own window takes the mouse and the keys on some toolkits.
    for (wxWindow* child : GetChildren()) {
        child->Bind(wxEVT_LEFT_DOWN, &CListOptionsCtrl::OnLeftDown, this);
        child->Bind(wxEVT_MOUSEWHEEL, &CListOptionsCtrl::OnWheel, this);
    }
    // SetImageList leaves the ownership with the caller, so the destructor detaches this list and
    // deletes it.
    SetImageList(new wxImageList(kSwatchSize, kSwatchSize), wxIMAGE_LIST_SMALL);
    return true;
}

CListOptionsCtrl::~CListOptionsCtrl() {
    // The toolkit's list reports its items' deletion and focus changes while
    // it is taken down, when this part of it is gone: nothing of it may run.
    Unbind(wxEVT_LIST_DELETE_ITEM, &CListOptionsCtrl::OnDeleteItem, this);
    Unbind(wxEVT_LIST_DELETE_ALL_ITEMS, &CListOptionsCtrl::OnDeleteAllItems, this);
    Unbind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnKillFocus, this);
    Unbind(wxEVT_SIZE, &CListOptionsCtrl::OnSize, this);
    // The editors are destroyed by the base class as children, after this object's own part is
    // gone. Their focus handlers point at this object and have to be unbound first, the inner
    // windows' ones as well.
    for (wxWindow* editor :
         {static_cast<wxWindow*>(combo_), static_cast<wxWindow*>(edit_),
          static_cast<wxWindow*>(spin_), static_cast<wxWindow*>(browse_), dateTime_, ip_}) {
        if (editor == nullptr) continue;
        editor->Unbind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnEditorKillFocus, this);
        for (wxWindow* inner : editor->GetChildren()) {
            inner->Unbind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnEditorKillFocus, this);
        }
    }
    // Destruction writes nothing back: the editors go with the list.
    combo_ = nullptr;
    edit_ = nullptr;
    spin_ = nullptr;
    browse_ = nullptr;
    dateTime_ = nullptr;
    ip_ = nullptr;
    currentRow_ = -1;
    if (wxImageList* swatches = GetImageList(wxIMAGE_LIST_SMALL)) {
        // Detached before it is deleted, so the list control never holds a pointer to a dead image
        // list.
        SetImageList(nullptr, wxIMAGE_LIST_SMALL);
        delete swatches;
    }
    for (long row = 0; row < GetItemCount(); ++row) {
        // The delete events were unbound above, so nothing else frees the records at this point.
        delete reinterpret_cast<RowRecord*>(GetItemData(row));
        SetItemPtrData(row, 0);
    }
}

// Null for a row out of range and for a row that never had a record attached. Item data is read as
// a RowRecord pointer everywhere, so callers must not store anything else in it.
CListOptionsCtrl::RowRecord* CListOptionsCtrl::GetRecord(long row) const {
    if (row < 0 || row >= GetItemCount()) return nullptr;
    return reinterpret_cast<RowRecord*>(GetItemData(row));
}

int CListOptionsCtrl::TypeOf(long row) const {
    const RowRecord* record = GetRecord(row);
    return record != nullptr ? record->type : 0;
}

// Every Insert method ends here. The row must already exist: this gives it a fresh record and so
// drops the colour, font, date or address a former record held.
BOOL CListOptionsCtrl::Attach(long row, Editor editor, Editor secondary, int type, int value) {
    GUI_ASSERT_RET(row >= 0 && row < GetItemCount(), FALSE);
    delete GetRecord(row);
    auto record = std::make_unique<RowRecord>();
    record->editor = editor;
    record->secondary = secondary;
    record->type = type;
    record->value = value;
    GUI_ASSERT_RET(SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(record.get())), FALSE);
    // From here the row owns the record. A later Attach, the delete handlers or the destructor
    // frees it.
    record.release();
    return TRUE;
}

// Lets the caller choose the editor while the row's type stays kBoolean.
BOOL CListOptionsCtrl::SetItemRecord(long row, Editor editor, int value) {
    return Attach(row, editor, Editor::kNone, kBoolean, value);
}
BOOL CListOptionsCtrl::InsertBooleanItem(long row, int value) {
    return Attach(row, Editor::kBooleanCombo, Editor::kNone, kBoolean, value);
}
BOOL CListOptionsCtrl::InsertComboItem(long row, Editor editor, int value) {
    return Attach(row, editor, Editor::kNone, kCombo, value);
}
BOOL CListOptionsCtrl::InsertEditSpinItem(long row, int value) {
    return Attach(row, Editor::kEdit, Editor::kSpin, kNumber, value);
}
// File, folder and custom rows get the same edit and button. Only the type differs, and Browse
// uses it to choose what to open.
BOOL CListOptionsCtrl::InsertFileItem(long row, int value) {
    return Attach(row, Editor::kEdit, Editor::kBrowseButton, kFile, value);
}
BOOL CListOptionsCtrl::InsertFolderItem(long row, int value) {
    return Attach(row, Editor::kEdit, Editor::kBrowseButton, kFolder, value);
}
BOOL CListOptionsCtrl::InsertColorItem(long row, int value, BOOL showColor) {
    if (!Attach(row, Editor::kBrowseButton, Editor::kNone, kColor, value)) return FALSE;
    // Set after Attach, because Attach has just made a new record with its defaults.
    GetRecord(row)->showColor = showColor;
    return TRUE;
}
BOOL CListOptionsCtrl::InsertFontItem(long row, int value) {
    return Attach(row, Editor::kBrowseButton, Editor::kNone, kFont, value);
}
BOOL CListOptionsCtrl::InsertCustomBrowseItem(long row, int value) {
    return Attach(row, Editor::kEdit, Editor::kBrowseButton, kCustomBrowse, value);
}
// Any editor other than kTime becomes kDate, so a date row always has one of the two pickers.
BOOL CListOptionsCtrl::InsertDateTimeItem(long row, Editor editor, int value) {
    return Attach(row, editor == Editor::kTime ? Editor::kTime : Editor::kDate, Editor::kNone,
                  kDateTime, value);
}
BOOL CListOptionsCtrl::InsertIPAddressItem(long row, int value) {
    return Attach(row, Editor::kIPAddress, Editor::kNone, kIPAddress, value);
}

// ---- values -----------------------------------------------------------------------------

void CListOptionsCtrl::SetRowText(long row, const CString& text) {
    GUI_ASSERT_QUIT(row >= 0 && row < GetItemCount());
    SetItemText(row, text);
}

// The value is a number the caller keeps with the row; the editors do not change it. A row without
// a record reads -1, which cannot be told from a stored -1.
int CListOptionsCtrl::GetItemValue(long row) const {
    const RowRecord* record = GetRecord(row);
    return record != nullptr ? record->value : -1;
}

void CListOptionsCtrl::SetItemValue(long row, int value) {
    if (RowRecord* record = GetRecord(row)) record->value = value;
}

COLORREF CListOptionsCtrl::GetColor(long row) const {
    const RowRecord* record = GetRecord(row);
    return record != nullptr ? record->color : 0;
}

// The row needs a record first, made by one of the Insert methods. The text is set in any case,
// the swatch only when the record asks for one.
void CListOptionsCtrl::SetColor(long row, COLORREF color) {
    RowRecord* record = GetRecord(row);
    GUI_ASSERT_QUIT(record != nullptr);
    record->color = color;
    SetRowText(row, ListOptionsColorText(color));
    // The swatch is the row's picture.
    wxImageList* swatches = GetImageList(wxIMAGE_LIST_SMALL);
    if (!record->showColor || swatches == nullptr) return;
    wxImage swatch(kSwatchSize, kSwatchSize);
    swatch.SetRGB(wxRect(0, 0, kSwatchSize, kSwatchSize), GetRValue(color), GetGValue(color),
                  GetBValue(color));
    SetItemImage(row, swatches->Add(wxBitmap(swatch)));
}

wxFont CListOptionsCtrl::GetFont(long row) const {
    const RowRecord* record = GetRecord(row);
    return record != nullptr ? record->font : wxFont();
}

void CListOptionsCtrl::SetFont(long row, const wxFont& font) {
    RowRecord* record = GetRecord(row);
    GUI_ASSERT_QUIT(record != nullptr);
    record->font = font;
    // The row shows the face name alone. Size, weight and the rest live in the record, so the font
    // cannot be rebuilt from the text.
    SetRowText(row, font.IsOk() ? font.GetFaceName() : wxString());
}

CString CListOptionsCtrl::DateTimeText(const RowRecord& record) const {
    // An unset date shows as an empty row, not as some default day.
    if (!record.dateTime.IsValid()) return CString();
    // The locale's formats, as the date and time pickers show them.
    return record.editor == Editor::kTime ? record.dateTime.FormatTime()
                                          : record.dateTime.FormatDate();
}

wxDateTime CListOptionsCtrl::GetDateTime(long row) const {
    const RowRecord* record = GetRecord(row);
    return record != nullptr ? record->dateTime : wxDateTime();
}

void CListOptionsCtrl::SetDateTime(long row, const wxDateTime& when) {
    RowRecord* record = GetRecord(row);
    GUI_ASSERT_QUIT(record != nullptr);
    record->dateTime = when;
    SetRowText(row, DateTimeText(*record));
}

uint32_t CListOptionsCtrl::GetIPAddress(long row) const {
    const RowRecord* record = GetRecord(row);
    return record != nullptr ? record->address : 0;
}

void CListOptionsCtrl::SetIPAddressValue(long row, uint32_t address) {
    RowRecord* record = GetRecord(row);
    GUI_ASSERT_QUIT(record != nullptr);
    record->address = address;
    SetRowText(row, ListOptionsAddressText(address));
}

// The return value is the boolean itself, not a sign of success. The text is the only store:
// whatever differs from kListOptionsTrue, an empty row included, reads as FALSE.
BOOL CListOptionsCtrl::GetBoolean(long row, BOOL& value) const {
    value = GetItemText(row) == kListOptionsTrue ? TRUE : FALSE;
    return value;
}

void CListOptionsCtrl::SetBoolean(long row, BOOL value) {
    SetRowText(row, value ? kListOptionsTrue : kListOptionsFalse);
}

// ---- selection --------------------------------------------------------------------------

void CListOptionsCtrl::SelectItem(long row, BOOL on) {
    // The mask limits the change to the selected state, so focus and other states of the row stay
    // as they are.
    SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

void CListOptionsCtrl::FocusItem(long row, BOOL on) {
    SetItemState(row, on ? wxLIST_STATE_FOCUSED : 0, wxLIST_STATE_FOCUSED);
}

long CListOptionsCtrl::GetFirstSelectedItem() const {
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

long CListOptionsCtrl::GetFocusedItem() const {
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

void CListOptionsCtrl::DeleteSelectedItems() {
    // The editors go first and without a commit, since the row they would write to is about to be
    // deleted.
    DestroyEditors();
    // The selection is asked for again after each deletion, because the rows below move up and an
    // index kept from before would point to another row.
    for (long row = GetFirstSelectedItem(); row != -1; row = GetFirstSelectedItem()) {
        DeleteItem(row);
    }
}

void CListOptionsCtrl::EditSelectedItem() {
    long row = GetFirstSelectedItem();
    if (row == -1) return;
    if (HasEditors()) CommitEditor(row);
    DestroyEditors();
    CreateEditors(row);
}

// At most one of these four exists at a time, so the order does not matter. A colour or font row
// has only its button, which gets no focus here.
void CListOptionsCtrl::FocusEditor() {
    if (combo_ != nullptr) {
        combo_->SetFocus();
    } else if (edit_ != nullptr) {
        edit_->SetFocus();
    } else if (dateTime_ != nullptr) {
        dateTime_->SetFocus();
    } else if (ip_ != nullptr) {
        ip_->SetFocus();
    }
}

// ---- editors ----------------------------------------------------------------------------

void CListOptionsCtrl::CreateEditors(long row) {
    RowRecord* record = GetRecord(row);
    if (record == nullptr || record->editor == Editor::kNone) return;
    // This drops the old editors without saving. OpenRow and EditSelectedItem commit before they
    // call.
    if (HasEditors()) DestroyEditors();
    currentRow_ = row;
    // Withdraws a close still waiting for the previous editors; it would otherwise be able to shut
    // the new ones.
    closePending_ = false;

    wxRect bounds;
    GetItemRect(row, bounds, wxLIST_RECT_BOUNDS);
    bool withButton = record->secondary == Editor::kBrowseButton;
    // Measured in the current font, so the button grows with larger text.
    int buttonWidth = GetTextExtent("    ...").x;
    // The editor spans the last column-0 width of the row, less the button. With a row from 0 to
    // 199, a column of 200 and a button of 20, it starts at 0 and is 180 wide, and the button
    // starts at 180.
    int left = bounds.GetRight() + 1 - GetColumnWidth(0);
    int right = bounds.GetRight() + 1 - (withButton ? buttonWidth : 0);
    // A negative left edge is cut to 0, and the width never falls below 1, so a column narrower
    // than the button still gives a valid size.
    wxPoint at(std::max(0, left), bounds.y);
    wxSize size(std::max(1, right - at.x), bounds.height);
    CString text = GetItemText(row);
    wxWindow* primary = nullptr;

    switch (record->editor) {
        case Editor::kCombo:
        case Editor::kFontNameCombo:
        case Editor::kBooleanCombo: {
            wxArrayString choices;
            if (record->editor == Editor::kBooleanCombo) {
                choices.Add(kListOptionsTrue);
                choices.Add(kListOptionsFalse);
            } else if (record->editor == Editor::kFontNameCombo) {
                choices = wxFontEnumerator::GetFacenames();
                choices.Sort();
            } else if (!text.empty()) {
                // A plain combo row starts with its present text as its one choice.
                choices.Add(text);
            }
            combo_ = new wxChoice(this, IDC_LIST_OPTIONS_COMBO, at, wxSize(size.x, -1), choices);
            combo_->SetStringSelection(text);
            primary = combo_;
            break;
        }
        case Editor::kEdit:
            // The edit may be taller than a low row, so that its text is not cut off.
            edit_ = new wxTextCtrl(this, IDC_LIST_OPTIONS_EDIT, text, at,
                                   wxSize(size.x, std::max(size.y, kMinEditHeight)));
            primary = edit_;
            break;
        case Editor::kDate:
        case Editor::kTime: {
            // A picker needs a valid date to start from, so a row without one opens at the present
            // moment.
            wxDateTime when = record->dateTime.IsValid() ? record->dateTime : wxDateTime::Now();
            if (record->editor == Editor::kTime) {
                dateTime_ = new wxTimePickerCtrl(this, IDC_LIST_OPTIONS_DATE, when, at, size);
            } else {
                dateTime_ = new wxDatePickerCtrl(this, IDC_LIST_OPTIONS_DATE, when, at, size);
            }
            primary = dateTime_;
            break;
        }
        case Editor::kIPAddress: {
            auto* address = new CIPAddressCtrl();
            address->Create(this, IDC_LIST_OPTIONS_IP, at, size);
            address->SetAddress(record->address);
            ip_ = address;
            primary = ip_;
            break;
        }
        case Editor::kBrowseButton:
            // A colour or font row: the button alone, at the row's end.
            browseColor_ = record->color;
            browseFont_ = record->font;
            break;
        default:
            break;
    }

    if (record->secondary == Editor::kSpin && edit_ != nullptr) {
        // The spin button is about as wide as the row is high, and the edit gives up that room.
        // For a width of 200 and a height of 20, the edit becomes 180 wide and the spin starts 180
        // pixels further right.
        int spinWidth = std::max(16, size.y);
        edit_->SetSize(at.x, at.y, std::max(1, size.x - spinWidth), edit_->GetSize().y);
        spin_ = new wxSpinButton(
            this, IDC_LIST_OPTIONS_SPIN, wxPoint(at.x + size.x - spinWidth, at.y),
            wxSize(spinWidth, edit_->GetSize().y), wxSP_VERTICAL | wxSP_ARROW_KEYS);
        spin_->SetRange(0, kSpinMaximum);
        long number = 0;
        // Text that is no number leaves the spin at its starting position. A number outside the
        // range is clamped: 250 starts at 100. The edit still shows the row's own text.
        if (text.ToLong(&number)) spin_->SetValue(static_cast<int>(std::clamp(number, 0L, 100L)));
        spin_->Bind(wxEVT_SPIN, &CListOptionsCtrl::OnSpin, this);
    }
    if (withButton || record->editor == Editor::kBrowseButton) {
        // The button follows the height of the editor beside it, which may exceed the row's. Alone
        // it takes the row's height.
        int height = primary != nullptr ? primary->GetSize().y : bounds.height;
        browse_ = new wxButton(this, IDC_LIST_OPTIONS_BROWSE, "...",
                               wxPoint(bounds.GetRight() + 1 - buttonWidth, bounds.y),
                               wxSize(buttonWidth, height));
        browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); });
    }

    for (wxWindow* editor :
         {static_cast<wxWindow*>(combo_), static_cast<wxWindow*>(edit_),
          static_cast<wxWindow*>(spin_), static_cast<wxWindow*>(browse_), dateTime_, ip_}) {
        if (editor == nullptr) continue;
        // The base class is named because this class has its own GetFont, which takes a row and
        // returns that row's font.
        editor->SetFont(wxListCtrl::GetFont());
        editor->Bind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnEditorKillFocus, this);
        editor->Bind(wxEVT_CHAR_HOOK, &CListOptionsCtrl::OnEditorKey, this);
        for (wxWindow* inner : editor->GetChildren()) {
            // A composite editor such as the address control gives the focus to inner windows,
            // whose focus events do not reach the parent. The key hook does reach it and needs no
            // inner binding.
            inner->Bind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnEditorKillFocus, this);
        }
    }
    if (focusAtOnce_) FocusEditor();
}

// Reads whichever editor is open and stores its value in `row`, leaving the editors in place. The
// edit is tested before the button, so in a file or folder row, which has both, the text counts.
void CListOptionsCtrl::CommitEditor(long row) {
    RowRecord* record = GetRecord(row);
    if (record == nullptr) return;
    if (combo_ != nullptr) {
        SetRowText(row, combo_->GetStringSelection());
    } else if (edit_ != nullptr) {
        SetRowText(row, edit_->GetValue());
    } else if (dateTime_ != nullptr) {
        // dateTime_ is a plain window pointer, so the record's editor kind decides the cast. It
        // must be the same record the picker was created for.
        wxDateTime when = record->editor == Editor::kTime
                              ? static_cast<wxTimePickerCtrl*>(dateTime_)->GetValue()
                              : static_cast<wxDatePickerCtrl*>(dateTime_)->GetValue();
        if (when.IsValid()) SetDateTime(row, when);
    } else if (ip_ != nullptr) {
        // A blank field keeps the row's old address rather than storing a
        // half-typed one.
        uint32_t address = 0;
        if (static_cast<CIPAddressCtrl*>(ip_)->GetAddress(address) == 4) {
            SetIPAddressValue(row, address);
        }
    } else if (browse_ != nullptr && record->type == kColor) {
        SetColor(row, browseColor_);
    } else if (browse_ != nullptr && record->type == kFont) {
        SetFont(row, browseFont_);
    }
}

// The value goes to the selected row. With no row selected the editors close and what they held is
// dropped.
void CListOptionsCtrl::CommitAndCloseEditors() {
    if (!HasEditors()) return;
    long row = GetFirstSelectedItem();
    if (row != -1) CommitEditor(row);
    DestroyEditors();
}

// Closes without saving. The members are null on return, so the list counts as having no editors
// at once, even though the windows still exist for a moment.
void CListOptionsCtrl::DestroyEditors() {
    for (wxWindow** editor :
         {reinterpret_cast<wxWindow**>(&combo_), reinterpret_cast<wxWindow**>(&edit_),
          reinterpret_cast<wxWindow**>(&spin_), reinterpret_cast<wxWindow**>(&browse_), &dateTime_,
          &ip_}) {
        if (*editor == nullptr) continue;
        (*editor)->Unbind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnEditorKillFocus, this);
        // Unbound before Hide, because hiding a focused window can move the focus and would start
        // another close.
        for (wxWindow* inner : (*editor)->GetChildren()) {
            inner->Unbind(wxEVT_KILL_FOCUS, &CListOptionsCtrl::OnEditorKillFocus, this);
        }
        (*editor)->Hide();
        // Destroyed once the event that closes them is over, since it may be
        // one of their own.
        wxWindow* going = *editor;
        CallAfter([going] { going->Destroy(); });
        *editor = nullptr;
    }
    // Resetting both fields here makes a close that is still waiting find nothing to do.
    currentRow_ = -1;
    closePending_ = false;
}

// A window counts when it is an editor or lies inside one, such as a field of the address control.
// Null gives false, so a focus that went nowhere counts as having left.
bool CListOptionsCtrl::IsEditorWindow(const wxWindow* window) const {
    for (const wxWindow* editor :
         {static_cast<wxWindow*>(combo_), static_cast<wxWindow*>(edit_),
          static_cast<wxWindow*>(spin_), static_cast<wxWindow*>(browse_), dateTime_, ip_}) {
        for (const wxWindow* w = window; editor != nullptr && w != nullptr; w = w->GetParent()) {
            if (w == editor) return true;
        }
    }
    return false;
}

void CListOptionsCtrl::OpenRow(long row) {
    if (row < 0 || row >= GetItemCount()) return;
    SelectItem(row, TRUE);
    FocusItem(row, TRUE);
    if (HasEditors()) {
        // Commits to currentRow_ and not to the selected row, because the selection has already
        // moved to the new row by now.
        CommitEditor(currentRow_);
        DestroyEditors();
    }
    CreateEditors(row);
}

void CListOptionsCtrl::MoveSelection(int step) {
    long row = GetFirstSelectedItem();
    if (row == -1) return;
    long next = row + step;
    // At either end the selection and the open editors stay as they are.
    if (next < 0 || next >= GetItemCount()) return;  // first row up, last row down
    // The old row is deselected only after the new one has proved valid, so a refused step does
    // not leave the list without a selection.
    SelectItem(row, FALSE);
    OpenRow(next);
    EnsureVisible(next);
}

void CListOptionsCtrl::Browse() {
    long row = currentRow_;
    RowRecord* record = GetRecord(row);
    if (record == nullptr) return;
    // A dialog takes the focus from the editors. While this is set, the waiting close does
    // nothing, so the row stays open behind the dialog.
    browsing_ = true;
    switch (record->type) {
        case kFile: {
            wxFileName current(edit_ != nullptr ? edit_->GetValue() : wxString());
            wxFileDialog dialog(this, "Please specify a file", current.GetPath(),
                                current.GetFullName(), kFileFilter, wxFD_OPEN);
            // edit_ is tested again after the dialog, because the editors may have been closed
            // while it was up, by a resize for instance. The path goes into the edit and reaches
            // the row with the next commit.
            if (dialog.ShowModal() == wxID_OK && edit_ != nullptr)
                edit_->SetValue(dialog.GetPath());
            break;
        }
        case kFolder: {
            wxDirDialog dialog(this, "Please specify a folder",
                               edit_ != nullptr ? edit_->GetValue() : wxString(),
                               wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
            if (dialog.ShowModal() == wxID_OK && edit_ != nullptr)
                edit_->SetValue(dialog.GetPath());
            break;
        }
        case kColor: {
            wxColourData data;
            data.SetChooseFull(true);
            data.SetColour(wxColour(GetRValue(browseColor_), GetGValue(browseColor_),
                                    GetBValue(browseColor_)));
            wxColourDialog dialog(this, &data);
            if (dialog.ShowModal() == wxID_OK) {
                wxColour chosen = dialog.GetColourData().GetColour();
                SetColor(row, RGB(chosen.Red(), chosen.Green(), chosen.Blue()));
                browsing_ = false;
                EditSelectedItem();
            }
            break;
        }
        case kFont: {
            wxFontData data;
            data.EnableEffects(true);
            if (browseFont_.IsOk()) data.SetInitialFont(browseFont_);
            wxFontDialog dialog(this, data);
            if (dialog.ShowModal() == wxID_OK) {
                SetFont(row, dialog.GetFontData().GetChosenFont());
                browsing_ = false;
                EditSelectedItem();
            }
            break;
        }
        case kCustomBrowse:
            // The row's number is passed on while browsing_ is still set, so the editors also
            // outlive a dialog opened there.
            OnCustomBrowse(row);
            break;
        default:
            break;
    }
    browsing_ = false;
}

void CListOptionsCtrl::CloseSoon() {
    // Leaving one editor can fire several focus events; the first posts the check and the rest
    // rely on it.
    if (closePending_) return;
    closePending_ = true;
    // Decided once the focus has settled: a focus moving between the
    // editors of the row keeps them.
    CallAfter([this] {
        // Cleared when the editors were closed or rebuilt in the meantime, so an old request does
        // not touch new editors.
        if (!closePending_) return;
        closePending_ = false;
        if (browsing_ || !HasEditors()) return;
        wxWindow* focus = wxWindow::FindFocus();
        // With the focus in no window at all, the editors are committed and closed as well.
        if (focus != nullptr && IsEditorWindow(focus)) return;
        CommitAndCloseEditors();
    });
}

// ---- events -----------------------------------------------------------------------------

void CListOptionsCtrl::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    wxPoint at = event.GetPosition();
    if (event.GetEventObject() != this) {
        // A click on a child window comes in that child's coordinates, so it is converted by way
        // of the screen to the list's.
        at = ScreenToClient(static_cast<wxWindow*>(event.GetEventObject())->ClientToScreen(at));
    }
    int flags = 0;
    long row = HitTest(at, flags);
    if (row == wxNOT_FOUND) return;
    // After the list's own handling of the click.
    CallAfter([this, row] { OpenRow(row); });
}

// Up and Down are not skipped, so the list does not move the selection a second time. Right enters
// the open editor, or the button when the row has nothing else.
void CListOptionsCtrl::OnKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_UP:
            MoveSelection(-1);
            return;
        case WXK_DOWN:
            MoveSelection(1);
            return;
        case WXK_RIGHT:
            if (combo_ != nullptr || edit_ != nullptr || dateTime_ != nullptr || ip_ != nullptr) {
                FocusEditor();
            } else if (browse_ != nullptr) {
                browse_->SetFocus();
            }
            return;
        default:
            event.Skip();
    }
}

void CListOptionsCtrl::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    // A focus that moves from the list into one of its own editors is normal and closes nothing.
    if (HasEditors() && !IsEditorWindow(event.GetWindow())) CloseSoon();
}

// The editors stand at fixed positions taken when the row was opened. Anything that moves the rows
// therefore commits and closes them first; the wheel, scroll and column handlers do the same.
void CListOptionsCtrl::OnSize(wxSizeEvent& event) {
    CommitAndCloseEditors();
    event.Skip();
}

void CListOptionsCtrl::OnWheel(wxMouseEvent& event) {
    CommitAndCloseEditors();
    event.Skip();
}

void CListOptionsCtrl::OnScroll(wxScrollWinEvent& event) {
    CommitAndCloseEditors();
    event.Skip();
}

void CListOptionsCtrl::OnColumnDrag(wxListEvent& event) {
    CommitAndCloseEditors();
    event.Skip();
}

void CListOptionsCtrl::OnDeleteItem(wxListEvent& event) {
    long row = event.GetIndex();
    // The value being edited is dropped with its row, with no commit.
    if (row == currentRow_) DestroyEditors();
    delete GetRecord(row);
    // The pointer is cleared after the delete, so no later pass over the rows can free the record
    // again.
    SetItemPtrData(row, 0);
    event.Skip();
}

void CListOptionsCtrl::OnDeleteAllItems(wxListEvent& event) {
    // Comes before the loop, so no editor is left open over a row that has lost its record.
    DestroyEditors();
    for (long row = 0; row < GetItemCount(); ++row) {
        delete GetRecord(row);
        SetItemPtrData(row, 0);
    }
    event.Skip();
}

void CListOptionsCtrl::OnEditorKillFocus(wxFocusEvent& event) {
    event.Skip();
    if (!IsEditorWindow(event.GetWindow())) CloseSoon();
}

// Tab is used up here. From an edit with a button it moves to the button, which is still an
// editor, so the row stays open. Otherwise the list gets the focus, which counts as leaving, and
// the waiting close commits the value.
void CListOptionsCtrl::OnEditorKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_TAB) {
        event.Skip();
        return;
    }
    // Tab in the edit goes to its button when it has one, else to the list.
    auto* from = static_cast<wxWindow*>(event.GetEventObject());
    if (edit_ != nullptr && from == edit_ && browse_ != nullptr) {
        browse_->SetFocus();
    } else {
        SetFocus();
    }
}

void CListOptionsCtrl::OnSpin(wxSpinEvent& event) {
    // The spin only writes into the edit; the row changes when the edit is committed.
    if (edit_ != nullptr) edit_->SetValue(CString::Format("%d", event.GetPosition()));
}

// ---- data exchange ------------------------------------------------------------------------

namespace {

// Null when the control is of another class, and the exchange functions then do nothing.
CListOptionsCtrl* ListOf(ui::DataExchange* pDX, int id) {
    return dynamic_cast<CListOptionsCtrl*>(pDX->PrepareCtrl(id));
}

}  // namespace

// Copies from the list to the variable when saving, and the other way when loading. A negative row
// is skipped and leaves the variable alone, so a caller can pass -1 for an option it does not
// show. The functions below follow the same pattern.
void DDX_ListOptionsText(ui::DataExchange* pDX, int id, long row, CString& value) {
    CListOptionsCtrl* list = ListOf(pDX, id);
    if (list == nullptr || row < 0) return;
    if (pDX->m_bSaveAndValidate) {
        value = list->GetEditText(row);
    } else {
        list->SetEditText(row, value);
    }
}

void DDX_ListOptionsNumber(ui::DataExchange* pDX, int id, long row, int& value) {
    CListOptionsCtrl* list = ListOf(pDX, id);
    if (list == nullptr || row < 0) return;
    if (pDX->m_bSaveAndValidate) {
        long number = 0;
        // Text that is not a whole number, an empty row included, reads 0: "12" gives 12 and "abc"
        // gives 0.
        value = list->GetEditText(row).ToLong(&number) ? static_cast<int>(number) : 0;
    } else {
        list->SetEditText(row, CString::Format("%d", value));
    }
}

void DDX_ListOptionsColor(ui::DataExchange* pDX, int id, long row, COLORREF& value) {
    CListOptionsCtrl* list = ListOf(pDX, id);
    if (list == nullptr || row < 0) return;
    if (pDX->m_bSaveAndValidate) {
        // Read from the row's record, not parsed back from the "&RRGGBB" text. A row without a
        // record gives 0.
        value = list->GetColor(row);
    } else {
        list->SetColor(row, value);
    }
}

void DDX_ListOptionsBoolean(ui::DataExchange* pDX, int id, long row, BOOL& value) {
    CListOptionsCtrl* list = ListOf(pDX, id);
    if (list == nullptr || row < 0) return;
    if (pDX->m_bSaveAndValidate) {
        // The result comes back through the reference, so the return value, which only repeats it,
        // is not needed.
        list->GetBoolean(row, value);
    } else {
        list->SetBoolean(row, value);
    }
}

void DDX_ListOptionsDateTime(ui::DataExchange* pDX, int id, long row, wxDateTime& value) {
    CListOptionsCtrl* list = ListOf(pDX, id);
    if (list == nullptr || row < 0) return;
    if (pDX->m_bSaveAndValidate) {
        // A row whose date was never set gives an invalid wxDateTime, which the caller should
        // expect.
        value = list->GetDateTime(row);
    } else {
        list->SetDateTime(row, value);
    }
}

void DDX_ListOptionsIPAddress(ui::DataExchange* pDX, int id, long row, uint32_t& value) {
    CListOptionsCtrl* list = ListOf(pDX, id);
    if (list == nullptr || row < 0) return;
    if (pDX->m_bSaveAndValidate) {
        // This is the address last stored in the record. Digits still in an open address editor
        // count only after a commit with all four fields filled.
        value = list->GetIPAddress(row);
    } else {
        list->SetIPAddressValue(row, value);
    }
}
