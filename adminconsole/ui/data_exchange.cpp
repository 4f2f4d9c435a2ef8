/*
 * Moves values between a dialog's controls and its variables, in the direction m_bSaveAndValidate
 * gives: true reads the controls, false fills them. Each exchange first looks its control up
 * through PrepareCtrl, which notes the id and whether it is an edit. A missing control or one of
 * the wrong kind ends the whole exchange with a Failure exception. Placeholder and Replace instead
 * swap a template's control for a member window.
 */
#include "ui/data_exchange.h"

#include <wx/window.h>

#include <algorithm>
#include <vector>

#include "baselib/errors.h"
#include "core/shell/stringu.h"

namespace ui {

DataExchange::DataExchange(TemplateHost* host, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(host) {}

wxWindow* DataExchange::PrepareCtrl(int id) {
    lastControlId_ = id;
    lastIsEdit_ = false;
    wxWindow* control = m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr) {
        // A dialog exchanging a control its template lacks is a mistake in
        // the dialog: the exchange stops rather than lose the value quietly.
        err_add_text_error(CStringToUTF8(wxString::Format(
            "no control %d in dialog %d to exchange data with", id, m_pDlgWnd->GetTemplateId())));
        Fail();
    }
    return control;
}

wxWindow* DataExchange::PrepareEditCtrl(int id) {
    wxWindow* control = PrepareCtrl(id);
    // Set after the lookup because PrepareCtrl resets the flag.
    lastIsEdit_ = true;
    return control;
}

void DataExchange::Fail() {
    // Callers rely on this not returning: they use the control right after the null check that
    // calls it.
    throw Failure();
}

void DataExchange::Text(int id, CString& value) {
    wxWindow* control = PrepareEditCtrl(id);
    auto* edit = dynamic_cast<wxTextCtrl*>(control);
    auto* combo = dynamic_cast<wxComboBox*>(control);
    if (m_bSaveAndValidate) {
        value = edit != nullptr    ? edit->GetValue()
                : combo != nullptr ? combo->GetValue()
                                   : control->GetLabel();
    } else if (edit != nullptr) {
        edit->SetValue(value);
    } else if (combo != nullptr) {
        combo->SetValue(value);
    } else {
        control->SetLabel(value);
    }
}

void DataExchange::Check(int id, int& value) {
    auto* check = dynamic_cast<wxCheckBox*>(PrepareCtrl(id));
    if (check == nullptr) Fail();
    if (m_bSaveAndValidate) {
        value = check->Is3State() ? static_cast<int>(check->Get3StateValue())
                                  : (check->GetValue() ? 1 : 0);
    } else if (check->Is3State()) {
        // Clamped to the three states: 5 becomes 2 (undetermined) and -1 becomes 0. A two-state
        // box is ticked by anything but 0.
        check->Set3StateValue(static_cast<wxCheckBoxState>(std::clamp(value, 0, 2)));
    } else {
        check->SetValue(value != 0);
    }
}

void DataExchange::Radio(int id, int& value) {
    PrepareCtrl(id);
    const DialogTemplate* dialog = m_pDlgWnd->GetTemplate();
    if (dialog == nullptr) Fail();
    // The group: this button and the radio buttons after it in keyboard
    // order, up to the next control that starts a group.
    std::vector<const ControlSpec*> order;
    for (const ControlSpec& spec : dialog->controls) order.push_back(&spec);
    // Stable, so controls with equal tab order keep their order in the template.
    std::stable_sort(order.begin(), order.end(), [](const ControlSpec* a, const ControlSpec* b) {
        return a->tabOrder < b->tabOrder;
    });
    auto first = std::find_if(order.begin(), order.end(),
                              [&](const ControlSpec* spec) { return spec->id == id; });
    std::vector<wxRadioButton*> group;
    for (auto it = first; it != order.end(); ++it) {
        bool isRadio =
            (*it)->kind == ControlKind::RadioButton || (*it)->kind == ControlKind::AutoRadioButton;
        // The first button may itself start a group; a later one that does belongs to the next
        // group. An id absent from the template leaves the group empty.
        if (!isRadio || (it != first && (*it)->groupStart)) break;
        if (auto* radio = dynamic_cast<wxRadioButton*>(m_pDlgWnd->GetDlgItem((*it)->id))) {
            group.push_back(radio);
        }
    }
    if (m_bSaveAndValidate) {
        // The value is an index in the group, not an id: with the second of three buttons on it is
        // 1, and with none on it stays -1.
        value = -1;
        for (size_t i = 0; i < group.size(); ++i) {
            if (group[i]->GetValue()) value = static_cast<int>(i);
        }
        return;
    }
    for (size_t i = 0; i < group.size(); ++i) {
        // A value outside the group, such as -1, matches no index and leaves the buttons as they
        // stand.
        if (static_cast<int>(i) == value) group[i]->SetValue(true);
    }
}

void DataExchange::CBString(int id, CString& value) {
    auto* combo = dynamic_cast<wxComboBox*>(PrepareEditCtrl(id));
    if (combo == nullptr) Fail();
    if (m_bSaveAndValidate) {
        value = combo->GetValue();
        return;
    }
    if (value.empty()) {
        // Every item starts with the empty text: an empty value picks none.
        combo->SetSelection(wxNOT_FOUND);
        combo->SetValue(wxString());
        return;
    }
    for (unsigned i = 0; i < combo->GetCount(); ++i) {
        // Ignores case and needs only the start of an item: with "Daily" and "Weekly", the value
        // "week" selects index 1. The first match wins; without one, the value goes in as text.
        if (combo->GetString(i).Lower().StartsWith(value.Lower())) {
            combo->SetSelection(static_cast<int>(i));
            return;
        }
    }
    combo->SetValue(value);
}

wxWindow* DataExchange::Placeholder(int id) {
    return PrepareCtrl(id);
}

void DataExchange::Replace(wxWindow* placeholder, wxWindow& member) {
    // Done while the placeholder still exists, as its place in the keyboard order, its state and
    // its spec are all read from it. Callers must not use the pointer afterwards.
    member.MoveAfterInTabOrder(placeholder);
    member.Enable(placeholder->IsEnabled());
    member.Show(placeholder->IsShown());
    SetControlSpec(&member, ControlSpecOf(placeholder));
    // The member takes the id; the template's control leaves now so that
    // lookups by id find the member.
    placeholder->SetId(wxID_ANY);
    delete placeholder;
}

}  // namespace ui
