#include "jobdef/job_page_support.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/replication_doc.h"
#include "shell/check_error.h"
#include "shell/dialog_groups.h"

conf_handle* JobHandleOf(const CReplicationDoc* document) {
    if (document == nullptr || document->m_context == nullptr) return nullptr;
    return document->m_context->GetHandle();
}

void PostCancelToSheet(wxWindow* page) {
    wxWindow* sheet = wxGetTopLevelParent(page);
    if (sheet == nullptr) return;
    sheet->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, wxID_CANCEL));
}

void ShowItems(wxWindow* page, std::initializer_list<int> ids, bool show) {
    for (int id : ids) {
        if (wxWindow* item = FindDialogItem(page, id)) item->Show(show);
    }
}

void EnableItems(wxWindow* page, std::initializer_list<int> ids, bool enable) {
    for (int id : ids) {
        if (wxWindow* item = FindDialogItem(page, id)) item->Enable(enable);
    }
}

void SetItemsWritable(wxWindow* page, std::initializer_list<int> ids, bool writable) {
    for (int id : ids) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(page, id))) {
            edit->Enable();
            edit->SetEditable(writable);
        }
    }
}

bool IsItemShown(wxWindow* page, int id) {
    wxWindow* item = FindDialogItem(page, id);
    return item != nullptr && item->IsShown();
}

int DialogUnitsToPixelsY(wxWindow* page, int units) {
    return page->ConvertDialogToPixels(wxSize(0, units)).y;
}

void ReportPageFailure(wxWindow* page, const CString& text, const CString& caption) {
    CheckError(page, text, caption, TRUE, MB_OK | MB_ICONERROR, FALSE);
    PostCancelToSheet(page);
}

namespace {

// The place of the label's mnemonic marker ("&&" is a plain ampersand);
// npos without one.
size_t MnemonicMarker(const CString& label) {
    for (size_t at = 0; at + 1 < label.length(); ++at) {
        if (label[at] != '&') continue;
        if (label[at + 1] != '&') return at;
        ++at;
    }
    return CString::npos;
}

bool IsLabel(wxWindow* window) {
    return dynamic_cast<wxStaticText*>(window) != nullptr ||
           dynamic_cast<wxStaticBox*>(window) != nullptr ||
           dynamic_cast<wxAnyButton*>(window) != nullptr ||
           dynamic_cast<wxCheckBox*>(window) != nullptr ||
           dynamic_cast<wxRadioButton*>(window) != nullptr;
}

}  // namespace

CString EditionLabelKeepingMnemonic(const CString& label) {
    const size_t marker = MnemonicMarker(label);
    if (marker == CString::npos) return label;
    CString plain = label;
    plain.erase(marker, 1);
    CString changed = ReplaceTextJ5ToQMT(plain);
    if (changed == plain) return label;
    const CString letter = CString(label[marker + 1]).Lower();
    const int at = changed.Lower().Find(letter);
    if (at != wxNOT_FOUND) changed.insert(static_cast<size_t>(at), "&");
    return changed;
}

void ReplaceSplitEditionWords(wxWindow* page) {
    if (page == nullptr || IsJ5Console() || IsNVOConsole()) return;
    for (wxWindow* child : page->GetChildren()) {
        if (!IsLabel(child)) continue;
        const CString label = child->GetLabel();
        const CString changed = EditionLabelKeepingMnemonic(label);
        if (changed != label) child->SetLabel(changed);
    }
}
