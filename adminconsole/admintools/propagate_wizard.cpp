#include "admintools/propagate_wizard.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

#include "admintools/ids.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/resource_loader.h"
#include "core/controls/list_edit_rules.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "organizer/node_properties.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/ddx.h"
#include "shell/edit_files.h"
#include "shell/local_files.h"
#include "shell/menu_text_helpers.h"
#include "shell/thread_list.h"
#include "ui/data_exchange.h"
#include "ui/window_thread.h"

#define GUI_ASSERT_CAPTION "Propagate Wizard"
#include "shell/replicationutil.h"

namespace {

constexpr const char* kWizardCaption = "Propagate Wizard";
constexpr const char* kTreeCaption = "Propagate Wizard - Welcome";
constexpr const char* kSetsCaption = "Propagate Wizard - Properties Selection";
constexpr const char* kErrorsCaption = "Propagate Wizard - Error Handling";
constexpr const char* kCredentialsCaption = "Propagate Wizard - Connection Credentials";
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr int kFirstRunMs = 20;
constexpr int kDefaultHubPort = 2837;
constexpr int kPortDigits = 5;

constexpr int kSetOrder[] = {
    MANAGE_SCHEDULER,       MANAGE_EMAIL_CONFIGURATION, MANAGE_USER_DEFINITION, MANAGE_RULES,
    MANAGE_DEFAULTS_COMMON, MANAGE_TEMPLATE_COMMON,     MANAGE_CONTAINER_COMMON};

void BoldTitle(CNewWizPage* page, int id) {
    if (wxWindow* title = page->GetDlgItem(id)) {
        title->SetFont(page->GetTitleFont());
        title->Refresh();
    }
}

int HubPort() {
    uint16_t port = 0;
    return keytables_get_connhub_port_number(&port) == 1 ? static_cast<int>(port) : kDefaultHubPort;
}

CString StackText() {
    const char* text = err_get_stack_depth() > 0 ? err_get_error_msg() : nullptr;
    return text != nullptr ? CString(CStringU(text)) : CString();
}

CString ErrorDetail() {
    return !g_consoleGlobals.lastMessage.empty() ? g_consoleGlobals.lastMessage : StackText();
}

void Capture(bool on) {
    g_consoleGlobals.captureMessages = on ? 1 : 0;
    g_consoleGlobals.lastMessage.clear();
}

// A host of the run: a node of the wizard's tree, or the source.
class TreeNodeHost : public PropagationHost {
  public:
    TreeNodeHost(CTreeNode* node, wxWindow* parent) : node_(node), parent_(parent) {}
    CTreeNode* Node() const { return node_; }

    CString Name() const override { return node_->m_name; }
    bool IsConnected() const override { return node_->IsConnected(); }
    void HideConnectionProgress() override { node_->m_showProgress = 0; }
    BOOL GetNodeFromServer() override { return node_->GetNodeFromServer(); }
    BOOL GetCredentials(PropagationCredentials& stored) override {
        int connectAtLaunch = 0;
        BOOL read = node_->GetCredentials(stored.user, stored.password, stored.domain,
                                          stored.useSsl, stored.useAlternatePort, stored.port,
                                          connectAtLaunch, saveFlags_);
        return read;
    }
    BOOL Connect(const PropagationCredentials& credentials) override {
        return node_->ConnectToNode(
            node_->m_name, credentials.user, credentials.password, credentials.domain,
            credentials.useSsl, credentials.useAlternatePort, credentials.port, 0, 0, saveFlags_);
    }
    BOOL ConnectByPrompt() override {
        int explicitConnect = node_->m_explicitConnect;
        node_->m_explicitConnect = 1;
        BOOL connected = node_->ConnectToNode();
        node_->m_explicitConnect = explicitConnect;
        return connected;
    }
    BOOL GetComponents() override { return node_->GetControllerComponents() != 0; }
    BOOL GetProperties() override { return node_->GetNodeProperties(parent_); }
    BOOL SetProperties(PropagationHost& source, int kinds, wxArrayString& log) override {
        return node_->SetNodeProperties(static_cast<TreeNodeHost&>(source).node_, kinds, log);
    }
    void DeleteProperties() override { node_->DeleteNodeProperties(); }
    void Disconnect() override { node_->Disconnect(); }

  private:
    CTreeNode* node_;
    wxWindow* parent_;
    int saveFlags_ = 0;
};

}  // namespace

// ---- Property-set list ----

CManageTabsListCtrl::CManageTabsListCtrl() {
    SetListStyle(seCheckBox);
}

void CManageTabsListCtrl::InitData() {
    DeleteAllItems();
    DeleteAllColumns();
    InsertColumn(0, "Properties", wxLIST_FORMAT_LEFT, GetClientSize().GetWidth());
    long row = 0;
    for (int kind : kSetOrder) {
        if ((m_allowed_sets & kind) == 0) continue;
        long made = InsertItem(row, PropagationSetText(kind));
        if (!GUI_ASSERT(made == row) || !GUI_ASSERT(SetItemData(made, kind))) return;
        ++row;
    }
}

int CManageTabsListCtrl::GetSelectedSets() {
    int kinds = 0;
    for (long row = 0; row < GetItemCount(); ++row) {
        if (IsItemChecked(row)) kinds |= static_cast<int>(GetItemData(row));
    }
    return kinds;
}

// ---- Tree page ----

CVxAdminWizardProppageTree::CVxAdminWizardProppageTree() : CNewWizPage(IDD_PROPAGATE_TREE) {}

CVxAdminPropagateWizard* CVxAdminWizardProppageTree::Wizard() const {
    return dynamic_cast<CVxAdminPropagateWizard*>(GetWizard());
}

BOOL CVxAdminWizardProppageTree::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    BoldTitle(this, IDC_WIZ_TITLE);
    GUI_ASSERT_RET(m_hosts_tree != nullptr, FALSE);
    CVxAdminPropagateWizard* wizard = Wizard();
    GUI_ASSERT_RET(wizard != nullptr && wizard->m_source_node != nullptr, FALSE);
    if (m_tree == nullptr) {
        wxWindow* placeholder = GetDlgItem(IDC_PROPAGATE_TREE);
        GUI_ASSERT_RET(placeholder != nullptr, FALSE);
        wxRect area = placeholder->GetRect();
        m_tree = new CMyTreeCtrl(this, wxID_ANY,
                                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_SUNKEN);
        m_tree->SetSize(area);
        m_tree->MoveAfterInTabOrder(placeholder);
        placeholder->Destroy();
        m_tree->SetId(IDC_PROPAGATE_TREE);
        m_tree->EnableCheckBoxes();
        m_tree->Bind(wxEVT_TREE_SEL_CHANGING, &CVxAdminWizardProppageTree::OnSelChanging, this);
        m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CVxAdminWizardProppageTree::OnItemExpanding, this);
    }
    m_tree->DeleteAllItems();
    m_originals.clear();
    CTreeNode* source = wizard->m_source_node;
    int untouchable = source->m_untouchable;
    // The source's copy can be neither selected nor checked.
    source->m_untouchable = 1;
    BOOL copied = m_hosts_tree->CopyTree(m_tree);
    source->m_untouchable = untouchable;
    if (!copied) return FALSE;
    MapOriginals(m_tree->GetRootItem(), m_hosts_tree->GetRootItem());
    m_local_forms = ThisMachineForms();
    MarkSourceHostCopies(m_tree->GetRootItem());
    m_tree->Expand(m_tree->GetRootItem());
    m_tree->UpdateItemLooks();
    return TRUE;
}

void CVxAdminWizardProppageTree::MapOriginals(const wxTreeItemId& copy,
                                              const wxTreeItemId& original) {
    if (!copy.IsOk() || !original.IsOk()) return;
    m_originals[m_tree->GetNode(copy)] = m_hosts_tree->GetNode(original);
    wxTreeItemIdValue copyCookie, originalCookie;
    wxTreeItemId child = m_tree->GetFirstChild(copy, copyCookie);
    wxTreeItemId source = m_hosts_tree->GetFirstChild(original, originalCookie);
    for (; child.IsOk() && source.IsOk();
         child = m_tree->GetNextChild(copy, copyCookie),
         source = m_hosts_tree->GetNextChild(original, originalCookie))
        MapOriginals(child, source);
}

namespace {

// Whether two hosts of the tree are one installation as far as their
// settings tell: the same name or two forms of this machine (localhost and
// 127.0.0.1 are one host), on one port. A second installation of this
// machine listens on a port of its own; a host whose settings are not read
// yet is taken at its name.
bool AreOneHost(const CTreeNode& one, const CTreeNode& other, const LocalHostForms& local) {
    const int onePort = one.ConnectionPort();
    const int otherPort = other.ConnectionPort();
    if (onePort != 0 && otherPort != 0 && onePort != otherPort) return false;
    if (one.m_name.CmpNoCase(other.m_name) == 0) return true;
    return NamesThisMachine(one.m_name, local) && NamesThisMachine(other.m_name, local);
}

}  // namespace

void CVxAdminWizardProppageTree::MarkSourceHostCopies(const wxTreeItemId& item) {
    CVxAdminPropagateWizard* wizard = Wizard();
    CTreeNode* node = item.IsOk() ? m_tree->GetNode(item) : nullptr;
    if (wizard == nullptr || wizard->m_source_node == nullptr || node == nullptr) return;
    // Propagating to the source under another of its names would read and
    // write the same stored objects.
    if (node->m_kind == kNodeHost && !node->m_untouchable &&
        AreOneHost(*node, *wizard->m_source_node, m_local_forms))
        m_tree->SetUnTouchableItem(item);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
         child = m_tree->GetNextChild(item, cookie))
        MarkSourceHostCopies(child);
}

void CVxAdminWizardProppageTree::OnSetActive() {
    CVxAdminPropagateWizard* wizard = Wizard();
    GUI_ASSERT_QUIT(wizard != nullptr);
    wizard->SetTitle(kTreeCaption);
    wizard->ShowPropagate(false);
}

void CVxAdminWizardProppageTree::OnSelChanging(wxTreeEvent& event) {
    CTreeNode* node = m_tree->GetNode(event.GetItem());
    if (!GUI_ASSERT(node != nullptr)) return;
    if (node->m_untouchable) event.Veto();
}

void CVxAdminWizardProppageTree::OnItemExpanding(wxTreeEvent& event) {
    wxTreeItemId item = event.GetItem();
    if (m_tree->ItemHasChildren(item) && m_tree->GetChildrenCount(item, false) == 0) {
        m_tree->AddTreeLevel(item);
        if (m_tree->GetChildrenCount(item, false) == 0) m_tree->SetItemChildren(item, false);
        MarkSourceHostCopies(item);
    }
    event.Skip();
}

bool CVxAdminWizardProppageTree::CloseOpenSheets() {
    CVxAdminPropagateWizard* wizard = Wizard();
    bool asked = false;
    for (size_t index = 0; index < m_targets.size() && !wizard->CheckCancelButton();) {
        CTreeNode* target = m_targets[index];
        if (target == nullptr) {
            m_targets.erase(m_targets.begin() + static_cast<long>(index));
            continue;
        }
        auto found = m_originals.find(target);
        CTreeNode* original = found != m_originals.end() ? found->second : nullptr;
        if (original != nullptr && original->HasPropertySheet()) {
            if (!asked) {
                if (DisplayString(this,
                                  "Some of the hosts involved in the propagate process have the "
                                  "Manage window open.\nThe Propagate Wizard will close these "
                                  "windows as it may override properties that are currently "
                                  "handled.\n\nClose all windows?",
                                  kTreeCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                    return false;
                asked = true;
                wizard->EnableNext(FALSE);
            }
            original->FocusPropertySheet();
            original->CloseProp(FALSE);
            while (original->HasPropertySheet()) {
                if (wizard->CheckCancelButton()) return true;
                if (!PumpWaitingMessages()) break;
                wxMilliSleep(10);
            }
        }
        ++index;
    }
    return true;
}

int CVxAdminWizardProppageTree::OnWizardNext() {
    UpdateData(TRUE);
    m_targets.clear();
    m_tree->GetAllCheckedItems(m_targets, m_tree->GetRootItem());
    if (m_targets.empty()) {
        DisplayString(this, "Please specify at least one host to propagate to.", kTreeCaption,
                      MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    if (!CloseOpenSheets()) return -1;
    CVxAdminPropagateWizard* wizard = Wizard();
    wizard->ShowPropagate(true);
    wizard->EnableNext(TRUE);
    return 0;
}

// ---- Property-set page ----

CVxAdminWizardPropageTabsList::CVxAdminWizardPropageTabsList() : CNewWizPage(IDD_PROPAGATE_SETS) {}

CVxAdminPropagateWizard* CVxAdminWizardPropageTabsList::Wizard() const {
    return dynamic_cast<CVxAdminPropagateWizard*>(GetWizard());
}

void CVxAdminWizardPropageTabsList::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_PROPAGATE_SETS_LIST, m_list);
}

BOOL CVxAdminWizardPropageTabsList::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    BoldTitle(this, IDC_PROPAGATE_SETS_TITLE);
    InitListData();
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            if (IsActive())
                if (CVxAdminPropagateWizard* wizard = Wizard())
                    wizard->EnablePropagate(m_list.GetSelectedSets() != 0);
            event.Skip();
        },
        IDC_PROPAGATE_SETS_LIST);
    return TRUE;
}

void CVxAdminWizardPropageTabsList::InitListData() {
    CVxAdminPropagateWizard* wizard = Wizard();
    GUI_ASSERT_QUIT(wizard != nullptr && wizard->m_source_node != nullptr);
    m_list.SetAllowedSets(OfferedPropagationSets(wizard->m_source_node->GetComponentFlag2()));
    m_list.InitData();
}

void CVxAdminWizardPropageTabsList::OnSetActive() {
    if (CNewWizDialog* wizard = GetWizard()) wizard->SetTitle(kSetsCaption);
}

int CVxAdminWizardPropageTabsList::OnWizardNext() {
    UpdateData(TRUE);
    if (m_list.GetSelectedSets() == 0) {
        DisplayString(this, "Please specify at least one set of properties to propagate.",
                      kSetsCaption, MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    return 0;
}

// ---- Error-handling page ----

CVxAdminWizardPropageErrorHandling::CVxAdminWizardPropageErrorHandling()
    : CNewWizPage(IDD_PROPAGATE_ERRORS) {}

void CVxAdminWizardPropageErrorHandling::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_PROPAGATE_ABORT_ON_ERROR, m_on_error);
}

BOOL CVxAdminWizardPropageErrorHandling::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    BoldTitle(this, IDC_PROPAGATE_ERRORS_TITLE);
    return TRUE;
}

void CVxAdminWizardPropageErrorHandling::OnSetActive() {
    if (CNewWizDialog* wizard = GetWizard()) wizard->SetTitle(kErrorsCaption);
}

// ---- Alternate-credentials page ----

CVxAdminWizardProppageGeneral::CVxAdminWizardProppageGeneral()
    : CNewWizPage(IDD_PROPAGATE_CREDENTIALS), m_port1(HubPort()), m_port2(HubPort()) {}

PropagationCredentials CVxAdminWizardProppageGeneral::First() const {
    return {m_user1, m_password1, m_domain1, m_use_ssl1, m_use_alt_port1, m_port1};
}

PropagationCredentials CVxAdminWizardProppageGeneral::Second() const {
    return {m_user2, m_password2, m_domain2, m_use_ssl2, m_use_alt_port2, m_port2};
}

void CVxAdminWizardProppageGeneral::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_PROPAGATE_USER1, m_user1);
    DDX_Text(&dx, IDC_PROPAGATE_PASSWORD1, m_password1);
    DDX_Text(&dx, IDC_PROPAGATE_DOMAIN1, m_domain1);
    DDX_Check(&dx, IDC_PROPAGATE_SSL1, m_use_ssl1);
    DDX_Check(&dx, IDC_PROPAGATE_ALT_PORT1, m_use_alt_port1);
    DDX_TextInt(&dx, IDC_PROPAGATE_PORT1, m_port1);
    DDV_MaxCharsInt(&dx, m_port1, kPortDigits);
    DDV_MinMaxIntField(&dx, m_port1, 1, 65535, kCredentialsCaption, IDC_PROPAGATE_ALT_PORT1);
    DDX_Text(&dx, IDC_PROPAGATE_USER2, m_user2);
    DDX_Text(&dx, IDC_PROPAGATE_PASSWORD2, m_password2);
    DDX_Text(&dx, IDC_PROPAGATE_DOMAIN2, m_domain2);
    DDX_Check(&dx, IDC_PROPAGATE_SSL2, m_use_ssl2);
    DDX_Check(&dx, IDC_PROPAGATE_ALT_PORT2, m_use_alt_port2);
    DDX_TextInt(&dx, IDC_PROPAGATE_PORT2, m_port2);
    DDV_MaxCharsInt(&dx, m_port2, kPortDigits);
    DDV_MinMaxIntField(&dx, m_port2, 1, 65535, kCredentialsCaption, IDC_PROPAGATE_ALT_PORT2);
}

void CVxAdminWizardProppageGeneral::OnAlternatePort(int checkId, int portId) {
    if (m_initialised) UpdateData(TRUE);
    auto* check = dynamic_cast<wxCheckBox*>(GetDlgItem(checkId));
    auto* port = dynamic_cast<wxTextCtrl*>(GetDlgItem(portId));
    if (check != nullptr && port != nullptr) port->SetEditable(check->GetValue());
}

BOOL CVxAdminWizardProppageGeneral::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    BoldTitle(this, IDC_PROPAGATE_CREDENTIALS_TITLE);
    for (auto [checkId, portId] : {std::pair{IDC_PROPAGATE_ALT_PORT1, IDC_PROPAGATE_PORT1},
                                   std::pair{IDC_PROPAGATE_ALT_PORT2, IDC_PROPAGATE_PORT2}}) {
        Bind(
            wxEVT_CHECKBOX,
            [this, checkId, portId](wxCommandEvent&) { OnAlternatePort(checkId, portId); },
            checkId);
        OnAlternatePort(checkId, portId);
    }
    m_initialised = TRUE;
    return TRUE;
}

void CVxAdminWizardProppageGeneral::OnSetActive() {
    auto* wizard = dynamic_cast<CVxAdminPropagateWizard*>(GetWizard());
    GUI_ASSERT_QUIT(wizard != nullptr);
    wizard->SetTitle(kCredentialsCaption);
    wizard->EnableNext(FALSE);
    wizard->MakePropagateDefault(true);
}

BOOL CVxAdminWizardProppageGeneral::OnKillActive() {
    // A port out of range keeps the page.
    if (!UpdateData(TRUE)) return FALSE;
    auto* wizard = dynamic_cast<CVxAdminPropagateWizard*>(GetWizard());
    GUI_ASSERT_RET(wizard != nullptr, FALSE);
    wizard->EnableNext(TRUE);
    wizard->MakePropagateDefault(false);
    return TRUE;
}

// ---- Run page ----

CVxAdminWizardProppageRun::CVxAdminWizardProppageRun() : CNewWizPage(IDD_PROPAGATE_RUN) {
    m_timer.SetOwner(this, kPropagateRunTimer);
}

CVxAdminWizardProppageRun::~CVxAdminWizardProppageRun() {
    m_stopped = 1;
    m_timer.Stop();
}

CVxAdminPropagateWizard* CVxAdminWizardProppageRun::Wizard() const {
    return dynamic_cast<CVxAdminPropagateWizard*>(GetWizard());
}

wxTextCtrl* CVxAdminWizardProppageRun::LogBox() const {
    return dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_PROPAGATE_LOG));
}

BOOL CVxAdminWizardProppageRun::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    BoldTitle(this, IDC_PROPAGATE_RUN_TITLE);
    Unbind(wxEVT_TIMER, &CVxAdminWizardProppageRun::OnTimer, this);
    Bind(wxEVT_TIMER, &CVxAdminWizardProppageRun::OnTimer, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_stopped = 1; }, IDC_PROPAGATE_ABORT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveReport(); }, IDC_PROPAGATE_SAVE_REPORT);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            if (IsActive()) UpdateButtons();
            event.Enable(m_stopped == 0);
        },
        IDC_PROPAGATE_ABORT);
    return TRUE;
}

void CVxAdminWizardProppageRun::UpdateButtons() {
    CVxAdminPropagateWizard* wizard = Wizard();
    if (wizard == nullptr) return;
    BOOL stopped = m_stopped ? TRUE : FALSE;
    wizard->EnableNext(stopped);
    wizard->EnableBack(stopped);
    wizard->EnablePropagate(stopped != FALSE);
    if (wxWindow* abort = GetDlgItem(IDC_PROPAGATE_ABORT)) abort->Enable(!stopped);
}

void CVxAdminWizardProppageRun::OnSetActive() {
    CVxAdminPropagateWizard* wizard = Wizard();
    GUI_ASSERT_QUIT(wizard != nullptr);
    m_stopped = 0;
    m_report_kept = FALSE;
    wizard->SetAbort(FALSE);
    wizard->SetTitle(kPropagatingCaption);
    wizard->SetNextText("&Finish");
    wizard->ShowPropagate(false);
    wizard->ShowButton(IDCANCEL, FALSE);
    wizard->UpdateActivePageData();
    if (wxTextCtrl* box = LogBox()) box->Clear();
    if (CreateNewLog() && GetHandle() != nullptr) m_timer.StartOnce(kFirstRunMs);
    UpdateButtons();
}

BOOL CVxAdminWizardProppageRun::CreateNewLog() {
    CVxAdminPropagateWizard* wizard = Wizard();
    GUI_ASSERT_RET(wizard != nullptr && wizard->m_source_node != nullptr, FALSE);
    m_log_path.clear();
    // The NVO logs directory exists only where that edition is installed;
    // elsewhere the installation's own logs directory takes the log.
    const char* nvo = keytables_get_nvo_logs_dir();
    CString directory = CStringU(nvo != nullptr && *nvo != '\0' ? nvo : keytables_get_logs_dir());
    return GuiUniqueName(
        m_log_path,
        "__em_node_propagation_log_" + FileNamePart(wizard->m_source_node->m_name) + ".log", TRUE,
        directory);
}

void CVxAdminWizardProppageRun::OnTimer(wxTimerEvent& event) {
    if (event.GetId() == kPropagateRunTimer) {
        m_timer.Stop();
        Run();
    }
    event.Skip();
}

void CVxAdminWizardProppageRun::Run() {
    CVxAdminPropagateWizard* wizard = Wizard();
    GUI_ASSERT_QUIT(wizard != nullptr && wizard->m_source_node != nullptr);
    TreeNodeHost source(wizard->m_source_node, this);
    std::vector<std::unique_ptr<TreeNodeHost>> hosts;
    std::vector<PropagationHost*> targets;
    for (CTreeNode* node : wizard->m_tree_page.m_targets) {
        hosts.push_back(node != nullptr ? std::make_unique<TreeNodeHost>(node, this) : nullptr);
        targets.push_back(hosts.back().get());
    }
    PropagationChoices choices;
    choices.policy = wizard->m_error_page.m_on_error;
    choices.kinds = wizard->m_sets_page.m_list.GetSelectedSets();
    choices.alternate1 = wizard->m_credentials_page.First();
    choices.alternate2 = wizard->m_credentials_page.Second();
    UpdateButtons();
    RunPropagation(source, targets, choices, *this, m_stopped);
    for (PropagationCredentials* set : {&choices.alternate1, &choices.alternate2})
        set->password.assign(set->password.length(), ' ');
    if (wxTextCtrl* box = LogBox(); box != nullptr && !m_log_path.empty())
        EditToStream(box, m_log_path);
    UpdateButtons();
}

void CVxAdminWizardProppageRun::Append(const CString& text, bool mark) {
    if (wxTextCtrl* box = LogBox()) EditAppendString(box, text, mark ? TRUE : FALSE);
}

BOOL CVxAdminWizardProppageRun::IsStopped() {
    PumpWaitingMessages();
    return m_stopped ? TRUE : FALSE;
}

bool CVxAdminWizardProppageRun::StopRequested() {
    CVxAdminPropagateWizard* wizard = Wizard();
    return (wizard != nullptr && wizard->CheckCancelButton()) || IsStopped();
}

BOOL CVxAdminWizardProppageRun::ReconnectSource() {
    CVxAdminPropagateWizard* wizard = Wizard();
    return wizard != nullptr ? wizard->ConnectToSelectedNode() : FALSE;
}

int CVxAdminWizardProppageRun::AskOnError(const CString& message) {
    return DisplayString(this, message, kPropagatingCaption,
                         MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION);
}

BOOL CVxAdminWizardProppageRun::OnKillActive() {
    CVxAdminPropagateWizard* wizard = Wizard();
    if (wizard != nullptr) {
        wizard->ShowPropagate(true);
        wizard->ShowButton(IDCANCEL, TRUE);
        wizard->SetNextText("&Next >");
    }
    m_stopped = 1;
    m_timer.Stop();
    if (!m_report_kept && !m_log_path.empty()) GuiDeletePlainFile(m_log_path);
    return TRUE;
}

BOOL CVxAdminWizardProppageRun::OnQueryCancel() {
    m_stopped = 1;
    return TRUE;
}

int CVxAdminWizardProppageRun::OnWizardNext() {
    UpdateData(TRUE);
    if (CNewWizDialog* wizard = GetWizard()) wizard->OnWizardFinish();
    return 0;
}

void CVxAdminWizardProppageRun::OnDestroyPage() {
    m_stopped = 1;
    m_timer.Stop();
}

void CVxAdminWizardProppageRun::OnSaveReport() {
    wxFileName log(m_log_path);
    wxFileDialog dialog(this, wxFileSelectorPromptStr, log.GetPath(), log.GetFullName(),
                        "Log Files (*.log)|*.log|All Files (*.*)|*.*", wxFD_SAVE);
    UpdateData(TRUE);
    if (ui::ShowModalInThread(dialog) != wxID_OK) {
        m_report_kept = FALSE;
        return;
    }
    SaveReportTo(dialog.GetPath());
}

void CVxAdminWizardProppageRun::SaveReportTo(const CString& chosen) {
    CString error;
    ReportSave saved = SavePropagationReport(
        m_log_path, chosen,
        [&] {
            return DisplayString(
                       this, CString::Format("Are you sure you want to overwrite [%s]?", chosen),
                       kPropagatingCaption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
        },
        error);
    if (saved == ReportSave::kIsTheLog) m_report_kept = TRUE;
    if (saved == ReportSave::kFailed) {
        CheckError(this,
                   CString::Format("Error in saving log [%s].\n%s\nLog will be kept as [%s].\n",
                                   chosen, error, m_log_path),
                   kPropagatingCaption, FALSE, kErrorBox, FALSE);
        m_report_kept = TRUE;
    }
}

// ---- Wizard ----

CVxAdminPropagateWizard::CVxAdminPropagateWizard(wxWindow* parent)
    : CNewWizDialog(IDD_PROPAGATE_WIZARD, parent) {
    SetHelpID(kPropagateHelpId);
}

CVxAdminPropagateWizard::~CVxAdminPropagateWizard() {
    OnDestroy();
}

void CVxAdminPropagateWizard::Fail(const CString& message) {
    CheckError(GetHandle() != nullptr ? this : nullptr, message, kWizardCaption, FALSE, kErrorBox,
               FALSE);
}

BOOL CVxAdminPropagateWizard::AddPages() {
    GUI_ASSERT_RET(m_hosts_tree != nullptr, FALSE);
    m_tree_page.m_hosts_tree = m_hosts_tree;
    AddPage(&m_tree_page, IDD_PROPAGATE_TREE);
    AddPage(&m_sets_page, IDD_PROPAGATE_SETS);
    AddPage(&m_error_page, IDD_PROPAGATE_ERRORS);
    AddPage(&m_credentials_page, IDD_PROPAGATE_CREDENTIALS);
    AddPage(&m_run_page, IDD_PROPAGATE_RUN);
    return TRUE;
}

void CVxAdminPropagateWizard::ShowPropagate(bool show) {
    if (wxWindow* button = GetDlgItem(IDC_PROPAGATE_BUTTON)) button->Show(show);
}

void CVxAdminPropagateWizard::EnablePropagate(bool enable) {
    if (wxWindow* button = GetDlgItem(IDC_PROPAGATE_BUTTON)) button->Enable(enable);
}

void CVxAdminPropagateWizard::MakePropagateDefault(bool propagateIsDefault) {
    int id =
        propagateIsDefault ? static_cast<int>(IDC_PROPAGATE_BUTTON) : static_cast<int>(ID_WIZNEXT);
    if (auto* button = dynamic_cast<wxButton*>(GetDlgItem(id))) button->SetDefault();
}

BOOL CVxAdminPropagateWizard::OnInitDialog() {
    wxBusyCursor wait;
    SetPlaceholderID(IDC_WIZARD_PLACEHOLDER);
    if (!LoadBMP(IDB_PROPAGATE_SIDE)) {
        new_dbg_str(kConsoleTraceMask, "CVxAdminPropagateWizard: LoadBMP(5028) failed: %s\n",
                    StackText().utf8_str().data());
        return FALSE;
    }
    if (wxWindow* placeholder = GetDlgItem(IDC_WIZARD_PLACEHOLDER)) {
        wxRect area = placeholder->GetRect();
        FitBmpSize(TRUE, 0, 0, area.x, area.GetBottom());
    }
    CNewWizDialog::OnInitDialog();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { SetActivePageByID(IDD_PROPAGATE_RUN); },
        IDC_PROPAGATE_BUTTON);
    // The hidden Finish button does nothing.
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) {}, ID_WIZFINISH);
    CResourceLoader loader;
    wxIcon icon = loader.LoadIcon(IDI_PROPAGATE_WIZARD, 32, 32, 0);
    if (icon.IsOk()) SetIcon(icon);
    GUI_ASSERT_RET(m_source_node != nullptr, FALSE);
    m_source_was_connected = m_source_node->IsConnected() ? TRUE : FALSE;
    if (!ConnectToSelectedNode()) {
        m_closed_at_open = true;
        OnWizardFinish();
    }
    return TRUE;
}

BOOL CVxAdminPropagateWizard::ConnectToSelectedNode() {
    GUI_ASSERT_RET(m_source_node != nullptr, FALSE);
    const CString name = m_source_node->m_name;
    new_dbg_str(kConsoleTraceMask, "Starting connection on host [%s] ...\n",
                name.utf8_str().data());
    Capture(true);
    err_clear_error_stack();
    auto fail = [&](const char* format) {
        CString message = CString::Format(format, name) + ErrorDetail();
        Capture(false);
        Fail(message);
        return FALSE;
    };
    if (!m_source_node->IsConnected()) {
        if (!m_source_node->GetNodeFromServer())
            return fail("Error in retrieving selected host [%s] settings.\n");
        m_source_node->m_showProgress = 0;
        Capture(false);
        if (!m_source_node->ConnectToNode()) {
            CString detail = ErrorDetail();
            // Nothing to say: the operator cancelled.
            if (!detail.empty())
                Fail(
                    CString::Format("Error in connecting to selected host [%s] settings.\n", name) +
                    detail);
            return FALSE;
        }
        Capture(true);
        if (m_source_node->GetControllerComponents() == 0)
            return fail("Error in retrieving selected host [%s] components.\n");
    }
    if (!m_source_node->GetNodeProperties(this)) {
        DeleteSelectedProperties();
        return fail("Error in retrieving selected host [%s] propagation data.\n");
    }
    Capture(false);
    return TRUE;
}

void CVxAdminPropagateWizard::DeleteSelectedProperties() {
    if (m_source_node != nullptr) m_source_node->DeleteNodeProperties();
}

int CVxAdminPropagateWizard::DoModal() {
    int result = CNewWizDialog::DoModal();
    OnDestroy();
    return result;
}

void CVxAdminPropagateWizard::OnDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    DeleteSelectedProperties();
    if (m_source_node != nullptr && !m_source_was_connected) m_source_node->Disconnect();
}

int RunPropagateWizard(CMyTreeCtrl* tree, CTreeNode* source, wxWindow* parent) {
    GUI_ASSERT_RET(tree != nullptr && source != nullptr, IDCANCEL);
    CVxAdminPropagateWizard wizard(parent);
    wizard.m_hosts_tree = tree;
    wizard.m_source_node = source;
    if (!wizard.AddPages()) return IDCANCEL;
    return wizard.DoModal();
}
