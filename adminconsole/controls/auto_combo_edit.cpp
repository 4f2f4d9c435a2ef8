// Attaches completion to an existing edit or combo box. Init finds the control's kind, makes the
// list window that holds the word model, and binds the handlers; while the kind is kKindNone the
// public operations do nothing or answer -1, 0 or false. Typing runs OnTextChanged, which filters
// the list by the match mode, and keys reach ProcessKey, which writes an entry back through
// WriteText. That write raises another text change, so m_busy is set around it to stop the list
// from being filtered again. The parent hears of both through Notify.
#define GUI_ASSERT_CAPTION "Auto Combo-Edit Control"
#include "controls/auto_combo_edit.h"

#include <wx/utils.h>

#include <filesystem>
#include <system_error>

#include "shell/replicationutil.h"

wxDEFINE_EVENT(wxEVT_AUTOCOMPLETE_NOTIFY, wxCommandEvent);

namespace {

// Leaves *out unset when it returns false, so callers must test the result before they use it.
bool NavigationKey(int key, ACKey* out) {
    switch (key) {
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            *out = ACKey::kDown;
            return true;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            *out = ACKey::kUp;
            return true;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            *out = ACKey::kPageDown;
            return true;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            *out = ACKey::kPageUp;
            return true;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            *out = ACKey::kHome;
            return true;
        case WXK_END:
        case WXK_NUMPAD_END:
            *out = ACKey::kEnd;
            return true;
        default:
            return false;
    }
}

bool IsEnter(int key) {
    return key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
}

}  // namespace

CACEdit::~CACEdit() {
    if (m_control != nullptr && m_kind != kKindNone) {
        m_control->Unbind(wxEVT_TEXT, &CACEdit::OnTextChanged, this);
        m_control->Unbind(wxEVT_KEY_DOWN, &CACEdit::OnKeyDown, this);
        m_control->Unbind(wxEVT_CHAR_HOOK, &CACEdit::OnCharHook, this);
        m_control->Unbind(wxEVT_KILL_FOCUS, &CACEdit::OnFocusLost, this);
    }
    if (m_list != nullptr) m_list->Destroy();
}

// The cast goes through the concrete class because wxTextEntry is a separate base that a wxWindow
// pointer can't be static_cast to. The result is null for kKindNone, so callers check the kind
// first.
wxTextEntry* CACEdit::Entry() const {
    if (m_kind == kKindEdit) return static_cast<wxTextCtrl*>(m_control);
    if (m_kind == kKindCombo) return static_cast<wxComboBox*>(m_control);
    return nullptr;
}

void CACEdit::Init() {
    // A second call does nothing, which keeps the handlers from being bound twice.
    if (m_kind != kKindNone || m_control == nullptr) return;
    if (dynamic_cast<wxComboBox*>(m_control) != nullptr)
        m_kind = kKindCombo;
    else if (dynamic_cast<wxTextCtrl*>(m_control) != nullptr)
        m_kind = kKindEdit;
    // Past this point m_list is set. Other methods rely on that: a kind other than kKindNone means
    // that both m_control and m_list are there, so they test only the kind.
    if (m_kind == kKindNone) return;

    m_list = new CACListWnd(wxGetTopLevelParent(m_control));
    m_list->Init(this);
    m_control->Bind(wxEVT_TEXT, &CACEdit::OnTextChanged, this);
    m_control->Bind(wxEVT_KEY_DOWN, &CACEdit::OnKeyDown, this);
    m_control->Bind(wxEVT_CHAR_HOOK, &CACEdit::OnCharHook, this);
    m_control->Bind(wxEVT_KILL_FOCUS, &CACEdit::OnFocusLost, this);
    if (m_kind == kKindCombo) {
        // The combo's own list and the completion list should not be open together. m_dropped is
        // the only record of the state, and GetDroppedState answers from it.
        m_control->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& event) {
            m_dropped = true;
            HideList();
            event.Skip();
        });
        m_control->Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& event) {
            m_dropped = false;
            event.Skip();
        });
    }
}

void CACEdit::SetMatchMode(uint32_t flags) {
    // Makes a separate Init call unnecessary once the control is set. SetList and the other word
    // methods don't do this: called before either one, they drop their words silently.
    if (m_kind == kKindNone) Init();
    if (m_kind == kKindNone) return;
    // This compares the whole value, not a bit. ACE_MODE_SHOW_ALL_ON_KEY alone names no way to
    // filter, so whole-text matching is added; combined with other flags, it is kept as passed.
    m_mode = flags == ACE_MODE_SHOW_ALL_ON_KEY ? (ACE_MODE_SHOW_ALL_ON_KEY | ACE_MODE_WHOLE_TEXT)
                                               : flags;
    if ((m_mode & ACE_MODE_PATH) != 0) m_separators = "/";
    if ((m_mode & ACE_MODE_MATCH_ANYWHERE) != 0) m_list->Model().flags |= ACE_MODE_MATCH_ANYWHERE;
}

void CACEdit::SetList(const std::vector<CString>& words) {
    if (m_kind == kKindNone) return;
    m_list->Model().SetWords(words);
}

void CACEdit::SetListFromTable(const char* const* table) {
    if (m_kind == kKindNone || table == nullptr) return;
    ACListModel& model = m_list->Model();
    model.RemoveAll();
    // The table must end with a null pointer and hold UTF-8. Words are appended unsorted and
    // sorted once after the loop.
    for (; *table != nullptr; ++table) model.words.push_back(CString::FromUTF8(*table));
    SortEntries(model.words);
}

void CACEdit::AddEntry(const CString& text) {
    if (m_kind == kKindNone) return;
    m_list->Model().AddEntry(text);
}

void CACEdit::RemoveEntry(const CString& text) {
    if (m_kind == kKindNone) return;
    m_list->RemoveEntry(text);
}

void CACEdit::RemoveAll() {
    if (m_kind == kKindNone) return;
    m_list->Model().RemoveAll();
}

void CACEdit::SetBrowseDirectory(const CString& directory) {
    if (m_kind == kKindNone || (m_mode & ACE_MODE_DIRECTORY_NAMES) == 0) return;
    LoadDirectoryEntries(directory);
}

int CACEdit::AddString(const CString& text) {
    if (m_kind != kKindCombo) return -1;
    // The word goes into the completion model and the combo's own items, and DeleteString takes it
    // out of both. The index returned is the combo's.
    m_list->Model().AddEntry(text);
    return static_cast<wxComboBox*>(m_control)->Append(text);
}

int CACEdit::DeleteString(int index) {
    if (m_kind != kKindCombo) return -1;
    auto* combo = static_cast<wxComboBox*>(m_control);
    if (index < 0 || static_cast<unsigned>(index) >= combo->GetCount()) return -1;
    // The text has to be read from the combo before the item is deleted. The return value is the
    // number of items left, not an index.
    m_list->RemoveEntry(combo->GetString(static_cast<unsigned>(index)));
    combo->Delete(static_cast<unsigned>(index));
    return static_cast<int>(combo->GetCount());
}

int CACEdit::FindString(int startAfter, const CString& text) const {
    if (m_kind != kKindCombo) return -1;
    auto* combo = static_cast<wxComboBox*>(m_control);
    // Like the list box search: the first item after the start that begins
    // with the text, ignoring case, going round once.
    int count = static_cast<int>(combo->GetCount());
    // With 5 items and startAfter 3, the order is 4, 0, 1, 2, 3, so the start itself comes last;
    // -1 begins at item 0. An empty combo skips the loop, so the modulo never sees a zero count.
    for (int step = 1; step <= count; ++step) {
        int i = (startAfter + step) % count;
        // The remainder keeps the sign of a negative start: -4 with 5 items gives -3 at the first
        // step, which becomes 2.
        if (i < 0) i += count;
        if (combo->GetString(static_cast<unsigned>(i)).Lower().StartsWith(text.Lower())) return i;
    }
    return -1;
}

int CACEdit::SelectString(int startAfter, const CString& text) {
    int index = FindString(startAfter, text);
    if (index >= 0) static_cast<wxComboBox*>(m_control)->SetSelection(index);
    return index;
}

void CACEdit::ShowDropDown(bool show) {
    if (m_kind != kKindCombo) return;
    auto* combo = static_cast<wxComboBox*>(m_control);
    if (show)
        combo->Popup();
    else
        combo->Dismiss();
}

int CACEdit::GetDroppedState() const {
    return m_kind == kKindCombo && m_dropped ? 1 : 0;
}

void CACEdit::ResetContent() {
    if (m_kind == kKindCombo) static_cast<wxComboBox*>(m_control)->Clear();
}

int CACEdit::GetCount() const {
    return m_kind == kKindCombo ? static_cast<int>(static_cast<wxComboBox*>(m_control)->GetCount())
                                : -1;
}

int CACEdit::GetCurSel() const {
    return m_kind == kKindCombo ? static_cast<wxComboBox*>(m_control)->GetSelection() : -1;
}

int CACEdit::SetCurSel(int index) {
    if (m_kind != kKindCombo) return -1;
    auto* combo = static_cast<wxComboBox*>(m_control);
    // -1 is accepted and clears the selection, so a return of -1 can mean either that or a refused
    // index.
    if (index < -1 || index >= static_cast<int>(combo->GetCount())) return -1;
    combo->SetSelection(index);
    return index;
}

int CACEdit::GetLBText(int index, CString& text) const {
    // Cleared first, so a failed call leaves an empty text. An empty item returns 0, a bad index
    // -1.
    text.clear();
    if (m_kind != kKindCombo) return -1;
    auto* combo = static_cast<wxComboBox*>(m_control);
    if (index < 0 || index >= static_cast<int>(combo->GetCount())) return -1;
    text = combo->GetString(static_cast<unsigned>(index));
    return static_cast<int>(text.length());
}

void CACEdit::HideList() {
    if (m_list != nullptr && m_list->IsShown()) m_list->Show(false);
}

void CACEdit::Notify(int code) {
    wxWindow* parent = m_control->GetParent();
    if (parent == nullptr) return;
    wxCommandEvent notice(wxEVT_AUTOCOMPLETE_NOTIFY, m_control->GetId());
    notice.SetInt(code);
    notice.SetExtraLong(m_control->GetId());
    notice.SetEventObject(m_control);
    // Runs the parent's handler before returning, so that code may act on the control in the
    // middle of a text change or key.
    parent->GetEventHandler()->ProcessEvent(notice);
}

void CACEdit::LoadDirectoryEntries(const CString& path) {
    wxBusyCursor wait;
    std::vector<CString> words;
    // If loading fails, the model keeps the words it had.
    if (!m_directory.Load(path.utf8_string(), m_mode, &words)) return;
    ACListModel& model = m_list->Model();
    model.RemoveAll();
    for (const CString& word : words) model.AddEntry(word);
}

void CACEdit::OnTextChanged(wxCommandEvent& event) {
    event.Skip();
    if (m_kind == kKindNone) return;
    wxTextEntry* entry = Entry();
    m_text = entry->GetValue();
    const int length = static_cast<int>(m_text.length());
    if ((m_mode & (ACE_MODE_PATH | ACE_MODE_DIRECTORY_NAMES)) != 0 && !m_busy) {
        if (m_kind == kKindCombo && m_dropped) ShowDropDown(false);
        int caret = static_cast<int>(entry->GetInsertionPoint());
        if ((m_mode & ACE_MODE_DIRECTORY_NAMES) != 0) {
            if (!m_text.empty())
                m_list->FilterEntries(-1, m_text, false);
            else
                HideList();
        } else if (length > 2 && caret == length) {
            std::error_code error;
            // The error_code overload reports a path it can't examine as false instead of
            // throwing. While a name is half typed and doesn't exist yet, the words from the last
            // load stay and are filtered by the longer text.
            if (std::filesystem::exists(std::filesystem::path(m_text.utf8_string()), error))
                LoadDirectoryEntries(m_text);
            m_list->FilterEntries(-1, m_text, false);
        } else {
            HideList();
        }
    }
    // The modes are tested one after another, not as alternatives, so with combined flags the last
    // filter that runs decides what is shown.
    if ((m_mode & ACE_MODE_TOKENS) != 0 && !m_busy) {
        int caret = static_cast<int>(entry->GetInsertionPoint());
        int start = FindTokenStart(m_text, caret - 1, m_separators);
        int end = FindTokenEnd(m_text, caret, m_separators);
        // The max keeps the length from going negative if the end found lies before the start.
        m_list->FilterEntries(-1, m_text.Mid(start, std::max(0, end - start)), false);
    }
    if ((m_mode & ACE_MODE_WHOLE_TEXT) != 0 && !m_busy) m_list->FilterEntries(-1, m_text, false);
    Notify(ACN_TEXT_CHANGED);
}

void CACEdit::WriteText(const CString& text, long selectFrom, long selectTo) {
    wxTextEntry* entry = Entry();
    entry->SetValue(text);  // the change notice runs, without filtering
    if (selectFrom < 0)
        entry->SetInsertionPointEnd();
    else
        entry->SetSelection(selectFrom, selectTo);
    // SetValue leaves an edit marked as unmodified, so the flag is set again for code that asks
    // whether the user changed the text.
    if (m_kind == kKindEdit) static_cast<wxTextCtrl*>(m_control)->MarkDirty();
    m_text = text;
}

bool CACEdit::ProcessKey(int key, bool take) {
    if (m_kind == kKindNone) return false;
    // Claims Escape and Enter even when the list is hidden, so a caller must check IsListShown
    // first, as OnCharHook does.
    if (key == WXK_ESCAPE || IsEnter(key)) {
        HideList();
        return true;
    }
    ACKey step;
    if (!NavigationKey(key, &step)) return false;
    if (!IsListShown()) {
        // With the list hidden, a navigation key is used only to open the full list on an empty
        // control; otherwise false leaves it to the control.
        if ((m_mode & ACE_MODE_SHOW_ALL_ON_KEY) != 0 && Entry()->GetValue().empty()) {
            m_list->ShowAllEntries();
            return true;
        }
        return false;
    }
    if ((m_mode & (ACE_MODE_WHOLE_TEXT | ACE_MODE_PATH | ACE_MODE_DIRECTORY_NAMES)) != 0) {
        m_busy = true;
        CString text = take ? m_list->SelectedText() : m_list->StepSelection(step);
        // An entry such as "/usr/" is written as "/usr".
        if ((m_mode & ACE_MODE_PATH) != 0 && text.EndsWith("/")) text.RemoveLast();
        m_list->SelectEntry(-1);
        WriteText(text, -1, -1);
        Notify(ACN_ENTRY_TAKEN);
        m_busy = false;
        return true;
    }
    if ((m_mode & ACE_MODE_TOKENS) != 0) {
        m_busy = true;
        CString current = Entry()->GetValue();
        int caret = static_cast<int>(Entry()->GetInsertionPoint());
        int start = FindTokenStart(current, caret - 1, m_separators);
        int end = FindTokenEnd(current, caret, m_separators);
        CString chosen = take ? m_list->SelectedText() : m_list->StepSelection(step);
        // Only the token around the caret is replaced. With start 4, end 6 and a chosen word of 5
        // characters, characters 4 and 5 give way to the word, and the selection then runs from 4
        // to 9.
        CString text = current.Left(static_cast<size_t>(start)) + chosen +
                       current.Mid(static_cast<size_t>(end));
        m_list->SelectEntry(-1);
        WriteText(text, start, start + static_cast<long>(chosen.length()));
        Notify(ACN_ENTRY_TAKEN);
        m_busy = false;
        return true;
    }
    return false;
}

void CACEdit::OnListNotify(int code) {
    if (m_kind == kKindNone) return;
    // WXK_DOWN merely gets past the navigation key test; with take true the selected entry is used
    // and no step is made.
    if (code == ACN_ENTRY_TAKEN) ProcessKey(WXK_DOWN, true);
}

void CACEdit::OnCharHook(wxKeyEvent& event) {
    // Keys the dialog would take first (Enter presses its default button,
    // Escape closes it) go to the list while it is shown.
    int key = event.GetKeyCode();
    bool listKey = key == WXK_ESCAPE || IsEnter(key) ||
                   (m_kind == kKindCombo && (key == WXK_UP || key == WXK_DOWN));
    // IsListShown comes first so that Enter and Escape still reach the dialog when no list is
    // open. A key used here is not skipped, so it doesn't arrive again in OnKeyDown.
    if (IsListShown() && listKey && ProcessKey(key, false)) return;
    event.Skip();
}

void CACEdit::OnKeyDown(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    ACKey step;
    // Only navigation keys are passed on, since ProcessKey would swallow Enter and Escape even
    // without a list.
    if (NavigationKey(key, &step) && ProcessKey(key, false)) return;
    event.Skip();
}

void CACEdit::OnFocusLost(wxFocusEvent& event) {
    HideList();
    // The control needs the focus event for its own handling, so it must be skipped.
    event.Skip();
}
