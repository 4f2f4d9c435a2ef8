// Data exchange between a dialog's controls and its members: one
// DoDataExchange runs in both directions, loading the controls
// (m_bSaveAndValidate FALSE) or saving and checking them (TRUE). A check
// that fails calls Fail(), which ends the exchange; UpdateData then puts the
// focus on the control that was being exchanged.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <type_traits>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/template_host.h"
#include "ui/vocabulary.h"

namespace ui {

class ADMINCONSOLE_API DataExchange {
  public:
    // Thrown by Fail() and caught by UpdateData.
    struct Failure {};

    DataExchange(TemplateHost* host, BOOL saveAndValidate);

    BOOL m_bSaveAndValidate;
    TemplateHost* m_pDlgWnd;

    // Names the control being exchanged, for the focus after a failure.
    wxWindow* PrepareCtrl(int id);
    wxWindow* PrepareEditCtrl(int id);
    [[noreturn]] void Fail();
    // The control of the last Prepare call (0 before any).
    int GetFailingControlId() const { return lastControlId_; }
    bool LastControlIsEdit() const { return lastIsEdit_; }

    // A control's text (edit text or caption).
    void Text(int id, CString& value);
    // A check box: 0 clear, 1 checked, 2 indeterminate.
    void Check(int id, int& value);
    // A radio group named by its first button: the index of the checked
    // button, -1 when none is.
    void Radio(int id, int& value);
    // A combo box's text: loading selects the first item that begins with
    // the value (or writes it into the edit part when none does).
    void CBString(int id, CString& value);

    // Binds a member control to the control of that id: on the first
    // exchange the member is created in the template control's place (its
    // rectangle, style, text and keyboard position) and the template control
    // goes.
    template <typename Control>
    void Bind(int id, Control& member);

  private:
    wxWindow* Placeholder(int id);
    void Replace(wxWindow* placeholder, wxWindow& member);

    int lastControlId_ = 0;
    bool lastIsEdit_ = false;
};

template <typename Control>
void DataExchange::Bind(int id, Control& member) {
    static_assert(std::is_base_of_v<wxWindow, Control>, "a control binds to a window");
    if (member.GetParent() != nullptr) return;  // bound by an earlier exchange
    wxWindow* placeholder = Placeholder(id);
    wxWindow* parent = placeholder->GetParent();
    wxPoint at = placeholder->GetPosition();
    wxSize size = placeholder->GetSize();
    long style = placeholder->GetWindowStyleFlag();
    wxString text = placeholder->GetLabel();
    if constexpr (std::is_base_of_v<wxTextCtrl, Control>) {
        text = static_cast<wxTextCtrl*>(placeholder)->GetValue();
        member.Create(parent, id, text, at, size, style);
    } else if constexpr (std::is_base_of_v<wxComboBox, Control>) {
        member.Create(parent, id, text, at, size, 0, nullptr, style);
    } else if constexpr (std::is_base_of_v<wxButton, Control> ||
                         std::is_base_of_v<wxCheckBox, Control> ||
                         std::is_base_of_v<wxRadioButton, Control> ||
                         std::is_base_of_v<wxStaticText, Control>) {
        member.Create(parent, id, text, at, size, style);
    } else {
        member.Create(parent, id, at, size, style);
    }
    Replace(placeholder, member);
}

}  // namespace ui

// The exchange functions under the names the console's dialogs call.
inline void DDX_Text(ui::DataExchange* pDX, int id, CString& value) {
    pDX->Text(id, value);
}
inline void DDX_Check(ui::DataExchange* pDX, int id, int& value) {
    pDX->Check(id, value);
}
inline void DDX_Radio(ui::DataExchange* pDX, int id, int& value) {
    pDX->Radio(id, value);
}
inline void DDX_CBString(ui::DataExchange* pDX, int id, CString& value) {
    pDX->CBString(id, value);
}
template <typename Control>
void DDX_Control(ui::DataExchange* pDX, int id, Control& member) {
    pDX->Bind(id, member);
}
