#include "organizer/tree_node_prop_sheet.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <cmath>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "ui/threads.h"

namespace {
constexpr unsigned kEndPromptStyle = MB_YESNO | MB_ICONQUESTION;

bool IsInsideList(wxWindow* window) {
    for (; window != nullptr && !window->IsTopLevel(); window = window->GetParent()) {
        if (dynamic_cast<wxListCtrl*>(window) != nullptr) return true;
    }
    return false;
}
}  // namespace

CTreeNodePropSheet::CTreeNodePropSheet(const CString& caption, wxWindow* parent, int selectPage)
    : ui::PropertySheet(caption, parent, selectPage) {}

CTreeNodePropSheet::~CTreeNodePropSheet() = default;

void CTreeNodePropSheet::SetNode(CTreeNode* node) {
    m_node = node;
    m_info.SetNode(node);
    m_hosts.SetNode(node);
    m_sched.SetNode(node);
    m_NodeVUPage.SetNode(node);
    m_email.SetNode(node);
    m_internalProcesses.SetNode(node);
    m_toolPages.SetNode(node);
}

void CTreeNodePropSheet::SetPropagateMode(int mode) {
    m_sched.SetPropagateMode(mode);
    m_email.SetPropagateMode(mode);
}

void CTreeNodePropSheet::AddNodePage(CAdminNodePage& page, int helpContext) {
    AddPage(&page);
    m_helpContexts.push_back(helpContext);
}

int CTreeNodePropSheet::GetHelpContext(int index) const {
    if (index < 0 || index >= static_cast<int>(m_helpContexts.size())) return kHelpOwnPage;
    return m_helpContexts[index];
}

void CTreeNodePropSheet::AddPages() {
    wxBusyCursor wait;
    if (m_node == nullptr) return;
    m_components = m_node->GetComponentsText();
    const bool controller = m_components.Contains("Controller");
    AddNodePage(m_info, kHelpInfoPage);
    m_info.GetSessionInfo();
    if (!m_info.GetInquireInfo()) {
        new_dbg_str(kConsoleTraceMask, "AddPages: the inquiry failed, Information alone\n");
        return;
    }
    if (controller) {
        if (!m_hosts.GetHostsFromServer()) {
            new_dbg_str(kConsoleTraceMask, "AddPages: the host list could not be read\n");
            return;
        }
        AddNodePage(m_hosts, kHelpHostsPage);
        if (!m_sched.GetServerConfFile()) {
            new_dbg_str(kConsoleTraceMask, "AddPages: server.conf could not be read\n");
            return;
        }
        AddNodePage(m_sched, kHelpSchedPage);
        if (!m_email.GetEmailConfigFromServer()) {
            new_dbg_str(kConsoleTraceMask, "AddPages: vx_mail.cf could not be read\n");
            return;
        }
        AddNodePage(m_email, kHelpEmailPage);
    }
    // The host's users: every host keeps a password database.
    if (!m_NodeVUPage.GetServerPasswordFile()) {
        new_dbg_str(kConsoleTraceMask, "AddPages: the user definitions could not be read\n");
        return;
    }
    AddNodePage(m_NodeVUPage, kHelpVirtualUsersPage);
    // The host's security rule base, edited on a local copy.
    m_rules.SetNode(m_node);
    if (!m_rules.GetSecurityFileFromServer()) {
        new_dbg_str(kConsoleTraceMask, "AddPages: the security rules could not be read\n");
        return;
    }
    AddNodePage(m_rules, kHelpRulesPage);
    m_rules.SetUsersPage(&m_NodeVUPage);
    m_toolPages.AddSslPage(*this);
    if (controller) {
        m_toolPages.AddToolsPage(*this);
        CCommunication* connection = m_node->GetConnection();
        if (connection != nullptr && std::lround(connection->m_remoteVersion * 1000) >
                                         std::lround(kInternalProcessesVersion * 1000))
            AddNodePage(m_internalProcesses, kHelpOwnPage);
    }
    m_toolPages.AddDebugPage(*this);
}

BOOL CTreeNodePropSheet::InitSheet() {
    wxBusyCursor wait;
    if (!CreateSheet()) return FALSE;
    SetWindowStyleFlag(GetWindowStyleFlag() | wxMINIMIZE_BOX);
    if (m_node != nullptr) m_node->m_sheetWindow = this;
    wxWindow* ok = FindWindow(wxID_OK);
    wxWindow* cancel = FindWindow(wxID_CANCEL);
    if (cancel != nullptr) cancel->SetLabel("&Close");
    if (ok != nullptr) {
        auto* help = new wxButton(ok->GetParent(), wxID_APPLY, "&Help");
        if (wxSizer* row = ok->GetContainingSizer()) row->Replace(ok, help);
        ok->Hide();
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, wxID_APPLY);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { OnHelp(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_NONE) return OnHelp();
        // A list's label editor ends its edit with Enter.
        if (IsInsideList(dynamic_cast<wxWindow*>(event.GetEventObject()))) return event.Skip();
        if (!HandleEnterAsTab(event)) event.Skip();
    });
    LayoutDialog();
    if (wxBookCtrlBase* book = GetBookCtrl()) book->SetFocus();
    return TRUE;
}

void CTreeNodePropSheet::OnHelp() {
    int index = GetActiveIndex();
    auto* page = dynamic_cast<CAdminNodePage*>(GetActivePage());
    int context = GetHelpContext(index);
    if (context == kHelpOwnPage) {
        if (page != nullptr) page->OnHelpKey();
        return;
    }
    ShowHelpTopic(context, this);
}

void CTreeNodePropSheet::RunEndPrompts() {
    // The order the pages' prompts run in at the sheet's end.
    CAdminNodePage* order[] = {&m_NodeVUPage, &m_rules, &m_sched, &m_hosts, &m_email};
    for (CAdminNodePage* page : order) {
        if (page->IsInitialised()) page->OnSavePrompt(kEndPromptStyle);
    }
    m_toolPages.RunEndPrompts(kEndPromptStyle);
    if (m_internalProcesses.IsInitialised()) m_internalProcesses.OnSavePrompt(kEndPromptStyle);
}

void CTreeNodePropSheet::OnCancel() {
    auto* page = dynamic_cast<CAdminNodePage*>(GetActivePage());
    if (!m_terminating && page != nullptr && page->IsInitialised() && !page->OnQueryCancel() &&
        !m_terminating) {
        // Cancel in the prompt: the sheet stays, and so does the host's
        // connection.
        if (m_node != nullptr) m_node->to_disconnect = 0;
        return;
    }
    CloseSheet();
}

void CTreeNodePropSheet::CloseSheet() {
    if (m_closing) return;
    m_closing = true;
    if (!m_terminating) RunEndPrompts();
    ui::PropertySheet::OnCancel();
    Destroy();
}
