#include "ui/template_host.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "ui/data_exchange.h"
#include "ui/resources.h"

namespace ui {

namespace {

// The character after a single '&' of the text, upper-cased; 0 when none.
// Mnemonics are ASCII letters and digits here, as the console's texts mark
// them.
wxChar MnemonicOf(const char* text) {
    if (text == nullptr) return 0;
    wxString label = wxString::FromUTF8(text);
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            continue;
        }
        wxUniChar next = label[i + 1];
        return next.IsAscii() ? static_cast<wxChar>(std::toupper(static_cast<int>(next))) : 0;
    }
    return 0;
}

bool IsLabelKind(ControlKind kind) {
    return kind == ControlKind::Static || kind == ControlKind::GroupBox ||
           kind == ControlKind::EtchedLine;
}

bool CanTakeFocus(const wxWindow* window) {
    return window != nullptr && window->IsShown() && window->IsEnabled();
}

std::vector<const ControlSpec*> InTabOrder(const DialogTemplate& dialog) {
    std::vector<const ControlSpec*> order;
    for (const ControlSpec& spec : dialog.controls) order.push_back(&spec);
    std::stable_sort(order.begin(), order.end(), [](const ControlSpec* a, const ControlSpec* b) {
        return a->tabOrder < b->tabOrder;
    });
    return order;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    return Resources::FindDialog(id);
}

wxWindow* TemplateHost::GetDlgItem(int id) const {
    const wxWindow* host = HostWindow();
    return host != nullptr ? host->FindWindow(id) : nullptr;
}

const ControlSpec* TemplateHost::GetControlSpec(int id) const {
    return template_ != nullptr ? template_->Find(id) : nullptr;
}

BOOL TemplateHost::UpdateData(BOOL saveAndValidate) {
    DataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const DataExchange::Failure&) {
        if (wxWindow* failing = GetDlgItem(dx.GetFailingControlId())) {
            failing->SetFocus();
            if (auto* edit = dynamic_cast<wxTextCtrl*>(failing); edit && dx.LastControlIsEdit()) {
                edit->SelectAll();
            }
        }
        return FALSE;
    }
    return TRUE;
}

void TemplateHost::UpdateDialogControls() {
    HostWindow()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void TemplateHost::BuildControls() {
    wxWindow* host = HostWindow();
    if (template_ != nullptr) CreateControls(host, *template_);
    // Alt with a letter acts on the control whose text marks that letter
    // with '&': a button is pressed, a check box or radio button is set, a
    // label gives the focus to the control after it in the keyboard order.
    host->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (!event.AltDown() || event.ControlDown() || template_ == nullptr) {
            event.Skip();
            return;
        }
        int code = event.GetKeyCode();
        wxChar key = code > 0 && code < 128 ? static_cast<wxChar>(std::toupper(code)) : 0;
        std::vector<const ControlSpec*> order = InTabOrder(*template_);
        for (size_t i = 0; key != 0 && i < order.size(); ++i) {
            if (MnemonicOf(order[i]->text) != key) continue;
            wxWindow* target = GetDlgItem(order[i]->id);
            if (IsLabelKind(order[i]->kind)) {
                target = nullptr;
                for (size_t next = i + 1; next < order.size() && target == nullptr; ++next) {
                    wxWindow* candidate = GetDlgItem(order[next]->id);
                    if (!IsLabelKind(order[next]->kind) && CanTakeFocus(candidate))
                        target = candidate;
                }
                if (target == nullptr) continue;
                target->SetFocus();
                return;
            }
            if (!CanTakeFocus(target)) continue;
            target->SetFocus();
            ActivateControl(*order[i], target);
            return;
        }
        event.Skip();
    });
}

void TemplateHost::ActivateControl(const ControlSpec& spec, wxWindow* control) {
    wxEventType type = wxEVT_BUTTON;
    if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
        if (check->Is3State()) {
            check->Set3StateValue(static_cast<wxCheckBoxState>((check->Get3StateValue() + 1) % 3));
        } else {
            check->SetValue(!check->GetValue());
        }
        type = wxEVT_CHECKBOX;
    } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
        radio->SetValue(true);
        type = wxEVT_RADIOBUTTON;
    }
    wxCommandEvent command(type, spec.id);
    command.SetEventObject(control);
    if (type == wxEVT_CHECKBOX) command.SetInt(static_cast<wxCheckBox*>(control)->Get3StateValue());
    control->ProcessWindowEvent(command);
}

}  // namespace ui
