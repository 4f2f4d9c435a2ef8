// The editors a CSortListCtrl opens over one cell: free text, one of a
// fixed list of choices, or an IPv4 address. Each is a child of the list,
// takes the focus when made and, when it loses the focus, reports its
// result to the list as a wxEVT_LIST_END_LABEL_EDIT (item = row, column,
// text, the cancelled flag and, in GetInt, the editor's id), then destroys
// itself. Enter commits, Escape cancels; Tab, Shift+Tab and Ctrl+Left/Right
// end the edit and ask the list, with a wxEVT_LIST_KEY_DOWN after the
// report, to move to a neighbouring column. The list decides what a result
// means. Nobody keeps a pointer to an editor.
#pragma once

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <array>
#include <cstdint>
#include <functional>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

enum InPlaceEditorId : int {
    IDC_COMBO_IN_PLACE = 1000,
    IDC_IP_IN_PLACE = 1991,
    IDC_EDIT_IN_PLACE = 1992,
};

// The key flags of a navigation request: 1 from the text edit, whose Tab
// moves as Ctrl+Right does; 0 from the drop-down (only Ctrl moves).
inline constexpr long kNavigationFromEditor = 1;

// What every editor does at its end; the editors derive from it beside
// their widget class.
class ADMINCONSOLE_API InPlaceEditing {
  public:
    InPlaceEditing(int row, int column) : row_(row), column_(column) {}
    virtual ~InPlaceEditing();

    int Row() const { return row_; }
    int Column() const { return column_; }
    bool IsCancelled() const { return cancelled_; }

  protected:
    // The report, once; `text` null sends no text (cancelled). The editor
    // goes afterwards.
    void Finish(wxWindow* self, wxListCtrl* list, int editorId, const CString* text);
    // Sends the list a navigation key after the report.
    static void RequestNavigation(wxListCtrl* list, int editorId, int keyCode, long flags);
    // Whether losing the focus to `next` ends the edit: not when it stays
    // inside the editor, nor, for a drop-down, when it goes nowhere (its
    // popup is open).
    static bool EndsEdit(const wxWindow* self, const wxWindow* next, bool nowhereContinues);

    int row_;
    int column_;
    bool cancelled_ = false;
    bool finished_ = false;
};

class ADMINCONSOLE_API CEditInPlace : public wxTextCtrl, public InPlaceEditing {
  public:
    CEditInPlace(int row, int column, const CString& initialText);
    bool Create(wxListCtrl* list, const wxRect& cell, int id = IDC_EDIT_IN_PLACE);

  private:
    void OnCharHook(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void Report();

    wxListCtrl* list_ = nullptr;
    CString initialText_;
    bool navigationRequested_ = false;
    int navigationKey_ = 0;
};

class ADMINCONSOLE_API CComboInPlaceList : public wxChoice, public InPlaceEditing {
  public:
    CComboInPlaceList(int row, int column, const CStringArray& choices, int initialSelection);
    bool Create(wxListCtrl* list, const wxRect& cell, int id = IDC_COMBO_IN_PLACE);

  private:
    void OnCharHook(wxKeyEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void Report();

    wxListCtrl* list_ = nullptr;
    CStringArray choices_;
    int initialSelection_;
    bool ready_ = false;  // choices taken before this are the initial selection
};

// A four-field IPv4 address control: digits only, up to 255 a field, "."
// or a third digit moves to the next field; a blank field reads 0.
class ADMINCONSOLE_API CIPAddressCtrl : public wxPanel {
  public:
    CIPAddressCtrl() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& at, const wxSize& size);

    void SetAddress(uint32_t address);
    // The number of fields that are not blank; the address in host order,
    // the first field in the top byte.
    int GetAddress(uint32_t& address) const;
    void ClearAddress();
    BOOL IsBlank() const;
    void SetFieldFocus(int field);
    wxTextCtrl* Field(int index) const { return fields_[static_cast<size_t>(index)]; }
    bool HoldsFocus() const;

  protected:
    std::array<wxTextCtrl*, 4> fields_{};

  private:
    void OnFieldChar(wxKeyEvent& event, int field);
};

class ADMINCONSOLE_API CIPAddressInPlace : public CIPAddressCtrl, public InPlaceEditing {
  public:
    CIPAddressInPlace(int row, int column, const CString& initialText);
    bool Create(wxListCtrl* list, const wxRect& cell, int id = IDC_IP_IN_PLACE);

  private:
    void OnCharHook(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void Report();

    wxListCtrl* list_ = nullptr;
    CString initialText_;
};
