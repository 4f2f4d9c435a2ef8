/*
 * Shared plumbing for the job option pages: choosing which configuration a page reads, exchanging
 * range-checked numbers, and putting live sliders and spin buttons where the dialog template has
 * only placeholders. Controls are looked up by dialog id, so a replacement takes over the id of
 * what it replaces and later lookups find it. In a buddy pair the edit box holds the number; the
 * spin button is brought into line with it on typing, mouse entry and focus, and writes back when
 * it steps.
 */
#include "jobdef/option_page_support.h"

#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "shell/ddx.h"
#include "shell/dialog_groups.h"

namespace {

// The spin's position from the edit's number, clamped to its range; the
// edit's text as it was when it holds no number.
void StepFromEdit(wxSpinButton* spin, wxTextCtrl* edit, int step) {
    // Text that is no number makes the step start from the spin's last position. With a range of 1
    // to 100, "250" and Down give 249, which is clamped to 100 and written back.
    long typed = 0;
    int position = spin->GetValue();
    if (edit->GetValue().ToLong(&typed)) position = static_cast<int>(typed);
    position = std::clamp(position + step, spin->GetMin(), spin->GetMax());
    spin->SetValue(position);
    edit->ChangeValue(wxString::Format("%d", position));
    edit->SelectAll();
}

}  // namespace

CConfHandleObject* EdgeOrDefault(const JobPageDistribution* distribution) {
    if (distribution == nullptr) return nullptr;
    // A null edited edge means that the default edge is being edited.
    if (CConfHandleObject* edge = distribution->EditedEdge()) return edge;
    return distribution->DefaultEdge();
}

conf_handle* HandleOfObject(const CConfHandleObject* object) {
    return object != nullptr ? object->GetHandle() : nullptr;
}

void ExchangeNumber(ui::DataExchange& dx, int id, int& value, int digits, long low, long high,
                    const char* caption, int labelId, int secondLabelId) {
    // The exchange comes first so that, on a save, both checks see the number just read from the
    // edit box.
    DDX_TextInt(&dx, id, value);
    DDV_MaxCharsInt(&dx, value, digits);
    DDV_MinMaxIntField(&dx, value, low, high, caption, labelId, secondLabelId);
}

void SetItemWritable(wxWindow* dialog, int id, bool writable) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(dialog, id)))
        edit->SetEditable(writable);
}

wxSlider* ReplaceWithSlider(wxWindow* dialog, int id, int low, int high) {
    wxWindow* placeholder = FindDialogItem(dialog, id);
    if (placeholder == nullptr) return nullptr;
    // The placeholder must still exist here, because it supplies the position, size and tab order.
    // The slider starts at the low end under a neutral id, so two items never share the dialog id.
    auto* slider = new wxSlider(dialog, wxID_ANY, low, low, high, placeholder->GetPosition(),
                                placeholder->GetSize(), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
    slider->MoveAfterInTabOrder(placeholder);
    placeholder->SetId(wxID_ANY);
    delete placeholder;
    slider->SetId(id);
    return slider;
}

wxSpinButton* ReplaceWithBuddySpin(wxWindow* dialog, int id, int editId, int low, int high) {
    wxSpinButton* spin = ReplaceWithSpin(dialog, id, low, high);
    auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(dialog, editId));
    // Without the edit box the spin button is still returned, but nothing links it to a number.
    if (spin == nullptr || edit == nullptr) return spin;
    // The spin steps from what the edit box holds, which the operator may
    // have typed, and writes where it went.
    auto follow = [spin, edit] {
        long typed = 0;
        // Only the spin is clamped. Typing 500 in a 1 to 100 range sets the spin to 100 and leaves
        // 500 in the edit box for the page's own range check.
        if (edit->GetValue().ToLong(&typed))
            spin->SetValue(std::clamp(static_cast<int>(typed), spin->GetMin(), spin->GetMax()));
    };
    edit->Bind(wxEVT_TEXT, [follow](wxCommandEvent& event) {
        follow();
        event.Skip();
    });
    // ChangeValue raises no text event, so a number set that way is picked up here or on focus,
    // before the operator can step.
    spin->Bind(wxEVT_ENTER_WINDOW, [follow](wxMouseEvent& event) {
        follow();
        event.Skip();
    });
    spin->Bind(wxEVT_SET_FOCUS, [follow](wxFocusEvent& event) {
        follow();
        event.Skip();
    });
    spin->Bind(wxEVT_SPIN, [edit](wxSpinEvent& event) {
        edit->ChangeValue(wxString::Format("%d", event.GetPosition()));
    });
    edit->Bind(wxEVT_KEY_DOWN, [spin, edit](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Keys that are not handled, or that arrive while the edit is read-only or the spin
        // disabled, go on to the edit's normal handling.
        if ((key != WXK_UP && key != WXK_DOWN) || !edit->IsEditable() || !spin->IsEnabled()) {
            event.Skip();
            return;
        }
        StepFromEdit(spin, edit, key == WXK_UP ? 1 : -1);
    });
    return spin;
}

void FocusEdit(wxWindow* dialog, int id) {
    wxWindow* item = FindDialogItem(dialog, id);
    if (item == nullptr) return;
    item->SetFocus();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(item)) edit->SelectAll();
}
