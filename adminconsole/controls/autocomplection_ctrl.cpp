#include "controls/autocomplection_ctrl.h"

#include <algorithm>

namespace {

bool IsEnter(int key) {
    return key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
}

}  // namespace

CAutocomplectionCtrl::CAutocomplectionCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at,
                                           const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, at, size, wxTE_MULTILINE | wxTE_RICH2) {
    Bind(wxEVT_KEY_DOWN, &CAutocomplectionCtrl::OnKeyDown, this);
    Bind(wxEVT_CHAR, &CAutocomplectionCtrl::OnChar, this);
    Bind(wxEVT_LEFT_DOWN, &CAutocomplectionCtrl::OnMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CAutocomplectionCtrl::OnMouseDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CAutocomplectionCtrl::OnDoubleClick, this);
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        HideList();
        event.Skip();
    });
}

CAutocomplectionCtrl::~CAutocomplectionCtrl() {
    if (m_popup != nullptr) m_popup->Destroy();
}

void CAutocomplectionCtrl::GetWords(CStringArray& out) const {
    out.Clear();
    for (const CString& word : m_words.Words()) out.Add(word);
}

void CAutocomplectionCtrl::SetShowList(BOOL on) {
    m_showList = on != 0;
    if (!on) HideList();
}

void CAutocomplectionCtrl::EnableCompletion(BOOL on) {
    m_enabled = on != 0;
    if (!on) HideList();
}

void CAutocomplectionCtrl::HideList() {
    DropList();
    m_completionShown = false;
}

void CAutocomplectionCtrl::GetWordBeforeCaret(CString& word) const {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    long column = 0, line = 0;
    if (!PositionToXY(from, &column, &line)) {
        word.clear();
        return;
    }
    word = WordBeforeCaret(GetLineText(line), column);
}

CString CAutocomplectionCtrl::FindMatches(const CString& prefix, const CString& current,
                                          CStringArray& matches) const {
    std::vector<CString> found;
    CString completion = m_words.FindMatches(prefix, current, &found);
    matches.Clear();
    for (const CString& match : found) matches.Add(match);
    return completion;
}

void CAutocomplectionCtrl::ReplaceSelection(const CString& text, bool select) {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    Replace(from, to, text);
    if (select)
        SetSelection(from, from + static_cast<long>(text.length()));
    else
        SetInsertionPoint(from + static_cast<long>(text.length()));
}

void CAutocomplectionCtrl::AcceptCompletion() {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    SetInsertionPoint(to);
}

void CAutocomplectionCtrl::ShowCompletion(BOOL cycle) {
    CString word;
    GetWordBeforeCaret(word);
    long from = 0, to = 0;
    GetSelection(&from, &to);
    CString current = from < to ? GetRange(from, to) : CString();
    std::vector<CString> matches;
    CString completion = m_words.FindMatches(word, current, &matches);
    if (!cycle) completion = current;
    m_completionShown = true;
    if (!matches.empty()) {
        ReplaceSelection(completion, true);
        if (m_showList)
            PlaceList(word + completion, matches, from - static_cast<long>(word.length()));
        return;
    }
    if (m_list == nullptr) return;
    // Nothing matches: the list keeps its entries, loses its selection and
    // shows the first entry after the typed word at its top.
    m_list->SetSelection(wxNOT_FOUND);
    unsigned count = m_list->GetCount();
    unsigned first = count;
    for (unsigned i = 0; i < count; ++i) {
        if (m_list->GetString(i).CmpNoCase(word) > 0) {
            first = i;
            break;
        }
    }
    if (first < count) m_list->SetFirstItem(static_cast<int>(first));
}

void CAutocomplectionCtrl::PlaceList(const CString& typed, const std::vector<CString>& matches,
                                     long wordStart) {
    wxPoint at = PositionToCoords(std::max(0L, wordStart));
    if (at == wxDefaultPosition) at = wxPoint(0, 0);
    at.y += GetCharHeight();
    wxPoint screen = ClientToScreen(at);
    const int itemHeight = GetCharHeight() + 6;
    bool fresh = m_popup == nullptr;
    if (fresh) {
        m_popup = new wxPopupWindow(this, wxBORDER_SIMPLE);
        m_list = new wxListBox(m_popup, IDC_MATCH_LIST, wxDefaultPosition, wxDefaultSize, 0,
                               nullptr, wxLB_SINGLE | wxLB_SORT | wxLB_NEEDED_SB);
        if (GetParent() != nullptr) m_list->SetFont(GetParent()->GetFont());
        m_list->Bind(wxEVT_LISTBOX, &CAutocomplectionCtrl::OnListSelection, this);
        if (m_listAllWords) {
            for (const CString& word : m_words.Words()) m_list->Append(word);
            m_listRows = MatchListRows(static_cast<int>(m_words.Words().size()));
            m_popup->SetSize(screen.x, screen.y, kListWidth, itemHeight * m_listRows);
        }
    } else if (!m_listAllWords) {
        m_list->Clear();
    }
    if (!m_listAllWords) {
        m_listRows = MatchListRows(static_cast<int>(matches.size()));
        m_popup->SetSize(screen.x, screen.y, kListWidth, itemHeight * m_listRows);
        for (const CString& match : matches) m_list->Append(match);
    }
    m_list->SetSize(m_popup->GetClientSize());
    m_popup->Show();
    for (unsigned i = 0; i < m_list->GetCount(); ++i) {
        if (m_list->GetString(i).Lower().StartsWith(typed.Lower())) {
            m_list->SetSelection(static_cast<int>(i));
            break;
        }
    }
}

void CAutocomplectionCtrl::TakeListEntry() {
    if (m_list == nullptr || m_list->GetSelection() == wxNOT_FOUND) return;
    CString entry = m_list->GetStringSelection();
    CString word;
    GetWordBeforeCaret(word);
    long keep =
        std::max<long>(0, static_cast<long>(entry.length()) - static_cast<long>(word.length()));
    ReplaceSelection(entry.Right(static_cast<size_t>(keep)), true);
    SetFocus();
}

void CAutocomplectionCtrl::OnListSelection(wxCommandEvent&) {
    TakeListEntry();
}

void CAutocomplectionCtrl::StepList(int key) {
    int count = static_cast<int>(m_list->GetCount());
    if (count == 0) return;
    int at = m_list->GetSelection();
    int page = std::max(1, m_listRows - 1);
    switch (key) {
        case WXK_UP:
            at = at == wxNOT_FOUND ? 0 : at - 1;
            break;
        case WXK_DOWN:
            at = at == wxNOT_FOUND ? 0 : at + 1;
            break;
        case WXK_PAGEUP:
            at -= page;
            break;
        case WXK_PAGEDOWN:
            at += page;
            break;
        case WXK_HOME:
            at = 0;
            break;
        case WXK_END:
            at = count - 1;
            break;
        default:
            return;
    }
    at = std::clamp(at, 0, count - 1);
    if (at == m_list->GetSelection()) return;
    m_list->SetSelection(at);
    TakeListEntry();
}

void CAutocomplectionCtrl::OnKeyDown(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    if (m_enabled && key == WXK_SPACE && event.ControlDown()) {
        // Ctrl+Space starts or cycles a completion; nothing is typed.
        ShowCompletion(TRUE);
        return;
    }
    if (m_list != nullptr && ListKey(key)) return;
    // The typing rules run on the key itself: by the time the toolkit
    // reports the character it has already replaced the selection, which
    // is the completion the rules decide about.
    wxUniChar typed =
        event.GetUnicodeKey() != WXK_NONE ? wxUniChar(event.GetUnicodeKey()) : wxUniChar(0);
    bool character = typed >= 32 || IsEnter(key) || key == WXK_BACK;
    if (m_enabled && character && !event.ControlDown() && !event.AltDown() &&
        TypingRule(key, typed))
        return;
    event.Skip();
}

bool CAutocomplectionCtrl::ListKey(int key) {
    switch (key) {
        case WXK_TAB:
            AcceptCompletion();
            HideList();
            return true;
        case WXK_ESCAPE:
            HideList();
            ReplaceSelection(CString(), false);
            return true;
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
        case WXK_END:
        case WXK_HOME:
        case WXK_UP:
        case WXK_DOWN:
            StepList(key);
            return true;
        case WXK_LEFT: {
            CString word;
            GetWordBeforeCaret(word);
            if (word.empty()) {
                ReplaceSelection(CString(), false);
                HideList();
            } else {
                long from = 0, to = 0;
                GetSelection(&from, &to);
                SetSelection(from - 1, to);
                ShowCompletion(FALSE);
            }
            return true;
        }
        case WXK_RIGHT: {
            long from = 0, to = 0;
            GetSelection(&from, &to);
            SetSelection(std::min(from + 1, to), to);
            ShowCompletion(FALSE);
            return true;
        }
        default:
            return false;
    }
}

bool CAutocomplectionCtrl::TypingRule(int key, wxUniChar typed) {
    if (IsEnter(key) && m_enterAccepts && m_list != nullptr) {
        AcceptCompletion();
        HideList();
        return true;
    }
    if (m_completionShown) {
        m_completionShown = false;
        if (key == WXK_BACK) {
            CString word;
            GetWordBeforeCaret(word);
            if (word.empty()) {
                HideList();
                return false;
            }
            long from = 0, to = 0;
            GetSelection(&from, &to);
            Remove(from - 1, to);
            SetInsertionPoint(from - 1);
            ShowCompletion(TRUE);
            return true;
        }
        if (!IsEnter(key)) {
            // The character itself comes with the next event: the caret
            // goes after the completion now, so that the toolkit deletes
            // nothing, and the character decides there.
            long from = 0, to = 0;
            GetSelection(&from, &to);
            m_pending = {from, to};
            m_pendingChar = true;
            AcceptCompletion();
            return false;
        }
        AcceptCompletion();
        DropList();
        WriteText("\n");
        return true;
    }
    if (m_learnOnSpace && typed == ' ') {
        CString word;
        GetWordBeforeCaret(word);
        CString learnt = TrimForLearning(word);
        if (!learnt.empty()) m_words.AddWord(learnt);
    }
    return false;
}

void CAutocomplectionCtrl::DropList() {
    if (m_popup == nullptr) return;
    m_popup->Destroy();
    m_popup = nullptr;
    m_list = nullptr;
    m_listRows = 0;
}

void CAutocomplectionCtrl::OnChar(wxKeyEvent& event) {
    if (!std::exchange(m_pendingChar, false)) {
        event.Skip();
        return;
    }
    wxUniChar typed =
        event.GetUnicodeKey() != WXK_NONE ? wxUniChar(event.GetUnicodeKey()) : wxUniChar(0);
    if (IsWordLetter(typed)) {
        // A letter replaces the completion and a new one is sought.
        Replace(m_pending.first, m_pending.second, CString(typed));
        SetInsertionPoint(m_pending.first + 1);
        ShowCompletion(TRUE);
        return;
    }
    // Anything else accepts it: the character follows the completion.
    DropList();
    event.Skip();
}

void CAutocomplectionCtrl::OnMouseDown(wxMouseEvent& event) {
    HideList();
    event.Skip();
}

void CAutocomplectionCtrl::OnDoubleClick(wxMouseEvent& event) {
    event.Skip();
    if (!m_learnOnDoubleClick) return;
    // The toolkit selects the word under the pointer after this handler.
    CallAfter([this] {
        CString learnt = TrimDoubleClicked(GetStringSelection());
        if (!learnt.empty()) m_words.AddWord(learnt);
    });
}
