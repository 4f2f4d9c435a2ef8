/*
 * Takes a dialog from template to result: CreateFromTemplate makes the window and its controls,
 * DoModal shows it and waits, and EndDialog records the outcome that DoModal returns. Enter,
 * Escape and a close that can be refused are turned into button commands, so they reach OnOK and
 * OnCancel through the same event table as real presses. The outcome travels in ended_ and
 * result_, which are reset before OnInitDialog runs because that handler may already end the
 * dialog.
 */
#include "ui/dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "ui/stacking.h"
#include "ui/testing/modal_hook.h"
#include "ui/window_thread.h"

namespace ui {

// In the table, not bound at run time, so that a dialog's own entry for
// IDOK or IDCANCEL (searched first) takes the command over.
wxBEGIN_EVENT_TABLE(Dialog, wxDialog) EVT_BUTTON(IDOK, Dialog::OnOkButton)
    EVT_BUTTON(IDCANCEL, Dialog::OnCancelButton) wxEND_EVENT_TABLE()

        Dialog::Dialog(int templateId, wxWindow* parent)
    : TemplateHost(nullptr), parent_(parent), templateId_(templateId) {}

Dialog::Dialog(const DialogTemplate& dialogTemplate, wxWindow* parent)
    : TemplateHost(&dialogTemplate), parent_(parent), templateId_(dialogTemplate.id) {}

Dialog::~Dialog() = default;

BOOL Dialog::CreateFromTemplate() {
    // An existing window is kept: a second call neither builds the controls again nor runs
    // OnInitDialog.
    if (GetHandle() != nullptr) return TRUE;
    if (GetTemplate() == nullptr) SetTemplate(FindDialogTemplate(templateId_));
    const DialogTemplate* dialog = GetTemplate();
    if (dialog == nullptr) return FALSE;
    ended_ = false;
    result_ = 0;
    if (!Create(parent_, wxID_ANY,
                wxString::FromUTF8(dialog->caption != nullptr ? dialog->caption : ""),
                wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)) {
        return FALSE;
    }
    SetClientSize(ConvertDialogToPixels(wxSize(dialog->cx, dialog->cy)));
    BuildControls();
    // Reached once per window thanks to the handle check at the top, so no key or close is handled
    // twice.
    Bind(wxEVT_CHAR_HOOK, &Dialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &Dialog::OnClose, this);
    // A FALSE from OnInitDialog leaves the focus where the override put it.
    if (OnInitDialog()) {
        // The first control that takes the keyboard gets it.
        for (wxWindow* child : GetChildren()) {
            if (child->IsShown() && child->IsEnabled() && child->AcceptsFocus()) {
                child->SetFocus();
                break;
            }
        }
    }
    return TRUE;
}

int Dialog::DoModal() {
    // An active hook answers instead of the user, before this call makes any window, and its
    // answer is returned as the result.
    if (ModalHook* hook = ModalHook::Active()) return hook->AnswerDialog(templateId_, *this);
    // Nobody can answer a dialog in a process without a display.
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return -1;
    if (GetHandle() != nullptr) {
        // Shown again: the controls are there, their data is loaded afresh.
        ended_ = false;
        result_ = 0;
        OnInitDialog();
    } else if (!CreateFromTemplate()) {
        return -1;
    }
    if (ended_) return result_;  // ended from OnInitDialog
    // Over the window it is opened from when it has no parent of its own.
    CentreOverOwner(*this);
    ShowModalInThread(*this);
    return result_;
}

// The result is stored before the window is dismissed, so DoModal finds it in result_ whichever
// branch ran. Without a window only the result is kept.
void Dialog::EndDialog(int result) {
    ended_ = true;
    result_ = result;
    if (IsModal()) {
        EndModal(result);
    } else if (GetHandle() != nullptr) {
        Hide();
    }
}

BOOL Dialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void Dialog::OnOK() {
    // A failed check returns early, which leaves the dialog open for the value to be corrected.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::SendCommand(int id) {
    wxCommandEvent command(wxEVT_BUTTON, id);
    // The dialog itself stands in as the source when no control has the id, so Escape works
    // without a Cancel button.
    command.SetEventObject(GetDlgItem(id) != nullptr ? static_cast<wxObject*>(GetDlgItem(id))
                                                     : static_cast<wxObject*>(this));
    ProcessWindowEvent(command);
}

int Dialog::GetDefaultId() const {
    if (const DialogTemplate* dialog = GetTemplate()) {
        for (const ControlSpec& spec : dialog->controls) {
            if (spec.kind == ControlKind::DefPushButton) return spec.id;
        }
    }
    return IDOK;
}

void Dialog::OnCharHook(wxKeyEvent& event) {
    // Shift counts as a modifier here too, so Shift+Enter goes on to the control.
    if (event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            SendCommand(IDCANCEL);
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: {
            wxWindow* focus = FindFocus();
            // Enter is a line break in a multi-line edit: the break leads to Skip().
            if (auto* edit = dynamic_cast<wxTextCtrl*>(focus); edit && edit->IsMultiLine()) break;
            if (auto* button = dynamic_cast<wxButton*>(focus);
                button && button->GetParent() == this) {
                SendCommand(button->GetId());
                return;
            }
            wxWindow* target = GetDlgItem(GetDefaultId());
            // A disabled default button swallows Enter, while a missing one does not stop the
            // command.
            if (target == nullptr || target->IsEnabled()) SendCommand(GetDefaultId());
            return;
        }
        default:
            break;
    }
    event.Skip();
}

void Dialog::OnClose(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        event.Skip();
        return;
    }
    SendCommand(IDCANCEL);
}

void Dialog::OnOkButton(wxCommandEvent&) {
    OnOK();
}

void Dialog::OnCancelButton(wxCommandEvent&) {
    OnCancel();
}

bool Dialog::Show(bool show) {
    if (show) BeforeShowing(*this);
    return wxDialog::Show(show);
}

}  // namespace ui
