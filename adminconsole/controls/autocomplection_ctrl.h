// A rich multi-line edit that completes the word before the caret from a
// sorted list of known words: Ctrl+Space inserts the rest of the first
// match, selected; letters typed while it shows seek again, Ctrl+Space
// cycles, anything else accepts it. The matches can show in a sorted list
// under the typed word (a popup, so the focus stays in the edit).
#pragma once

#include <wx/listbox.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>

#include <utility>
#include <vector>

#include "core/controls/word_completion.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class ADMINCONSOLE_API CAutocomplectionCtrl : public wxTextCtrl {
  public:
    enum : int { IDC_MATCH_LIST = 3243 };
    static constexpr int kListWidth = 100;

    CAutocomplectionCtrl(wxWindow* parent, wxWindowID id, const wxPoint& at = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);
    ~CAutocomplectionCtrl() override;

    int AddWord(const CString& word) { return m_words.AddWord(word); }
    int ContainsWord(const CString& word) const { return m_words.ContainsWord(word); }
    void ClearWords() { m_words.Clear(); }
    void GetWords(CStringArray& out) const;
    void SetCaseSensitive(BOOL on) { m_words.SetCaseSensitive(on != 0); }
    void SetEnterAccepts(BOOL on) { m_enterAccepts = on != 0; }
    void SetLearnOnSpace(BOOL on) { m_learnOnSpace = on != 0; }
    void SetLearnOnDoubleClick(BOOL on) { m_learnOnDoubleClick = on != 0; }
    void SetListAllWords(BOOL on) { m_listAllWords = on != 0; }
    void SetShowList(BOOL on);
    void EnableCompletion(BOOL on);
    void SetText(const CString& text) { ChangeValue(text); }
    void HideList();
    void GetWordBeforeCaret(CString& word) const;
    CString FindMatches(const CString& prefix, const CString& current, CStringArray& matches) const;
    void ShowCompletion(BOOL cycle);

    bool IsCompletionShown() const { return m_completionShown; }
    wxListBox* MatchList() const { return m_list; }
    // The list's height in rows.
    int MatchListRowsShown() const { return m_listRows; }

  private:
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void DropList();
    bool ListKey(int key);
    bool TypingRule(int key, wxUniChar typed);
    void OnMouseDown(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnListSelection(wxCommandEvent& event);
    void TakeListEntry();
    void ReplaceSelection(const CString& text, bool select);
    void AcceptCompletion();
    void PlaceList(const CString& word, const std::vector<CString>& matches, long wordStart);
    void StepList(int key);

    CompletionWords m_words;
    wxPopupWindow* m_popup = nullptr;
    wxListBox* m_list = nullptr;
    int m_listRows = 0;
    bool m_completionShown = false;
    bool m_learnOnSpace = false;
    bool m_showList = true;
    bool m_enterAccepts = false;
    bool m_learnOnDoubleClick = false;
    bool m_listAllWords = false;
    bool m_enabled = true;
    // A character key pressed over a shown completion, waiting for its
    // character: the completion's range.
    bool m_pendingChar = false;
    std::pair<long, long> m_pending{0, 0};
};
