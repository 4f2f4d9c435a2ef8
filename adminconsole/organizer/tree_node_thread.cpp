/*
 * Runs one host's property sheet on its own thread. InitInstance opens the trace log, sets the
 * alternate roots, builds the sheet and makes it the main window; thread messages then steer it,
 * and ExitInstance tells the node that it ended.
 */
#include "organizer/tree_node_thread.h"

#include <wx/utils.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/check_error.h"
#include "shell/debug_class.h"
#include "shell/installation.h"

namespace {
constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kHostNodeCaption = "Host Node";
}  // namespace

CAdminTreeNodeThread::CAdminTreeNodeThread(CTreeNode* node) : node_(node) {}

CAdminTreeNodeThread::~CAdminTreeNodeThread() = default;

void CAdminTreeNodeThread::DetachNode(CTreeNode* node) {
    if (node_ == node) node_ = nullptr;
}

// sheet_ can outlast the window it points to, so it is handed out only while the thread still has
// a main window.
CTreeNodePropSheet* CAdminTreeNodeThread::GetSheet() const {
    return GetMainWindow() != nullptr ? sheet_ : nullptr;
}

BOOL CAdminTreeNodeThread::InitInstance() {
    if (node_ == nullptr) return FALSE;
    wxBusyCursor wait;
    trace_ = std::make_unique<CDebugClass>();
    trace_->Open("Node_" + node_->m_name, "w");
    new_dbg_str(kConsoleTraceMask, "->CAdminTreeNodeThread::InitInstance\n");
    if (!SetAlternateRootDirectories()) {
        new_dbg_str(kConsoleTraceMask, "InitInstance: no alternate root directories\n");
        return FALSE;
    }
    CString caption = CString::Format("Host [%s] - %s", node_->m_name, GetProductName());
    sheet_ = new CTreeNodePropSheet(caption, nullptr, 0);
    sheet_->SetNode(node_);
    sheet_->AddPages();
    if (!sheet_->InitSheet()) {
        CheckError(nullptr, "InitInstance", kHostNodeCaption, TRUE, kErrorBox, FALSE);
        // The sheet is not yet the main window here, so this thread must delete it itself.
        delete sheet_;
        sheet_ = nullptr;
        return FALSE;
    }
    SetMainWindow(sheet_);
    sheet_->Show();
    new_dbg_str(kConsoleTraceMask, "<-CAdminTreeNodeThread::InitInstance\n");
    return TRUE;
}

void CAdminTreeNodeThread::OnThreadMessage(const ui::ThreadMessage& message) {
    if (message.message == ID_THREAD_TERMINATE_REQUEST) {
        // Set before the base class handles the message below, so a sheet that closes because of
        // it already knows not to ask.
        if (CTreeNodePropSheet* sheet = GetSheet()) sheet->SetTerminating();
    } else if (message.message == ID_THREAD_SET_FOCUS_REQUEST) {
        if (auto* sheet = GetSheet(); sheet != nullptr && sheet->IsIconized())
            sheet->Iconize(false);
    }
    ui::WindowThread::OnThreadMessage(message);
}

int CAdminTreeNodeThread::ExitInstance() {
    sheet_ = nullptr;
    // A node that went first has cleared node_ through DetachNode and is not called.
    if (node_ != nullptr) node_->OnPropertySheetEnded();
    if (trace_ != nullptr) trace_->Close();
    trace_.reset();
    return ui::WindowThread::ExitInstance();
}
