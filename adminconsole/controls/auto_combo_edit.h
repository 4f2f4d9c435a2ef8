// An edit or editable combo box that offers completions from a word list
// while the user types (the job template dialog's template names). It
// attaches to a dialog's existing control; any other kind of window stays
// inert. Its notices reach the parent as wxEVT_AUTOCOMPLETE_NOTIFY command
// events: the event's id is the control's, GetInt() the code
// (ACN_TEXT_CHANGED or ACN_ENTRY_TAKEN).
#pragma once

#include <wx/combobox.h>
#include <wx/event.h>
#include <wx/textctrl.h>

#include <vector>

#include "controls/auto_combo_edit_list_wnd.h"
#include "core/controls/auto_complete_model.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

wxDECLARE_EXPORTED_EVENT(ADMINCONSOLE_API, wxEVT_AUTOCOMPLETE_NOTIFY, wxCommandEvent);

class ADMINCONSOLE_API CACEdit : public wxEvtHandler {
  public:
    enum : int { kKindNone = -1, kKindEdit = 1, kKindCombo = 2 };

    CACEdit() = default;
    ~CACEdit() override;
    CACEdit(const CACEdit&) = delete;
    CACEdit& operator=(const CACEdit&) = delete;

    // Takes over the dialog's control (the subclassing step); Init then
    // makes the list and finds the control's kind.
    void SubclassWindow(wxWindow* control) { m_control = control; }
    void Init();

    void SetMatchMode(uint32_t flags);
    void SetList(const std::vector<CString>& words);
    void SetListFromTable(const char* const* table);
    void AddEntry(const CString& text);
    void RemoveEntry(const CString& text);
    void RemoveAll();
    void SetBrowseDirectory(const CString& directory);

    // Combo-box operations; on an edit they answer -1 (0 for the dropped
    // state) or do nothing.
    int AddString(const CString& text);
    int DeleteString(int index);
    int FindString(int startAfter, const CString& text) const;
    int SelectString(int startAfter, const CString& text);
    void ShowDropDown(bool show);
    int GetDroppedState() const;
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, CString& text) const;

    // Handles a key as the control's key handler does; true when used.
    bool ProcessKey(int key, bool take);
    // A notice of the list window: 256 takes the selected entry.
    void OnListNotify(int code);

    int Kind() const { return m_kind; }
    wxWindow* Control() const { return m_control; }
    CACListWnd* ListWindow() const { return m_list; }
    bool IsListShown() const { return m_list != nullptr && m_list->IsShown(); }
    uint32_t MatchMode() const { return m_mode; }
    const CString& Separators() const { return m_separators; }

  private:
    wxTextEntry* Entry() const;
    void OnTextChanged(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnFocusLost(wxFocusEvent& event);
    void LoadDirectoryEntries(const CString& path);
    void Notify(int code);
    void HideList();
    void WriteText(const CString& text, long selectFrom, long selectTo);

    CACListWnd* m_list = nullptr;
    CString m_text;
    CString m_separators;
    ACDirectoryLister m_directory;
    uint32_t m_mode = ACE_MODE_WHOLE_TEXT;
    bool m_busy = false;
    int m_kind = kKindNone;
    wxWindow* m_control = nullptr;
    bool m_dropped = false;
};
