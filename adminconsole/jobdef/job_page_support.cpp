#include "jobdef/job_page_support.h"

#include <wx/textctrl.h>
#include <wx/toplevel.h>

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
