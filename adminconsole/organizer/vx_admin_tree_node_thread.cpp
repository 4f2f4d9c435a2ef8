/*
 * Shows a host's name and components in a small modeless dialog on its own thread. InitInstance
 * builds the dialog, makes it the thread's main window and records it in the node; ExitInstance
 * tells the node that the sheet has ended, unless DetachNode cleared the node first.
 */
#include "organizer/vx_admin_tree_node_thread.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "baselib/debug.h"
#include "core/edition_words.h"
#include "organizer/vx_admin_tree_node.h"

void CAdminTreeNodeThread::DetachNode(CTreeNode* node) {
    // A call with a node other than this thread's own changes nothing.
    if (node_ == node) node_ = nullptr;
}

BOOL CAdminTreeNodeThread::InitInstance() {
    if (node_ == nullptr) return FALSE;
    new_dbg_str(kConsoleTraceMask, "->CAdminTreeNodeThread::InitInstance\n");
    auto* sheet = new wxDialog(nullptr, wxID_ANY, node_->m_name + " Properties", wxDefaultPosition,
                               wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    auto* column = new wxBoxSizer(wxVERTICAL);
    CString components = node_->GetComponentsText();
    CString j5Components = node_->GetJ5ComponentsText();
    column->Add(new wxStaticText(sheet, wxID_ANY, "Host: " + node_->m_name), 0, wxALL, 10);
    column->Add(new wxStaticText(sheet, wxID_ANY, "Components: " + components), 0, wxLEFT | wxRIGHT,
                10);
    column->Add(new wxStaticText(sheet, wxID_ANY, "J-5 components: " + j5Components), 0,
                wxLEFT | wxRIGHT, 10);
    auto* close = new wxButton(sheet, wxID_CANCEL, "Close");
    column->Add(close, 0, wxALL | wxALIGN_RIGHT, 10);
    sheet->SetSizerAndFit(column);
    // The dialog is modeless, and wxDialog would only hide it on Cancel or close. Both ways out
    // therefore destroy it explicitly, or the window would stay behind unseen.
    sheet->Bind(
        wxEVT_BUTTON, [sheet](wxCommandEvent&) { sheet->Destroy(); }, wxID_CANCEL);
    sheet->Bind(wxEVT_CLOSE_WINDOW, [sheet](wxCloseEvent&) { sheet->Destroy(); });
    SetMainWindow(sheet);
    node_->m_sheetWindow = sheet;
    sheet->Show();
    new_dbg_str(kConsoleTraceMask, "<-CAdminTreeNodeThread::InitInstance\n");
    return TRUE;
}

int CAdminTreeNodeThread::ExitInstance() {
    if (node_ != nullptr) node_->OnPropertySheetEnded();
    return ui::WindowThread::ExitInstance();
}
