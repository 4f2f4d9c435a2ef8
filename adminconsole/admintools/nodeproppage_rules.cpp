#include "admintools/nodeproppage_rules.h"

#include <wx/artprov.h>
#include <wx/toolbar.h>

#include "baselib/debug.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "organizer/host_calls.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "ui/run_blocking.h"

#define GUI_ASSERT_CAPTION "Rules Tab"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kSourceName = "vx_admin_nodeproppage_rules";

// clang-format off
constexpr ControlSpec kControls[] = {
    {IDC_RULES_LIST, ControlKind::Static, "", true, 0, {7, 30, 416, 221}},
    {IDC_RULES_TOOLBAR_PLACE, ControlKind::GroupBox, "", true, 1, {7, 5, 153, 24}, ui::kControlHidden},
    {IDC_RULES_ROOT_ONLY_NOTE, ControlKind::Static, "", true, 2, {165, 4, 258, 25}, ui::kControlHidden},
};
// clang-format on

constexpr ui::DialogTemplate kTemplate{IDD_ADMIN_NODE_RULES, "Rules", 430, 266, kControls};

constexpr int kListCommands[] = {ID_RULE_NEW,    ID_RULE_UPDATE,  ID_RULE_DUPLICATE,
                                 ID_RULE_REMOVE, ID_RULE_MOVE_UP, ID_RULE_MOVE_DOWN};

}  // namespace

CString RulesCommandString(int id) {
    switch (id) {
        case ID_RULE_NEW:
            return "New Rule\nNew Rule";
        case ID_RULE_UPDATE:
            return "Update a rule\nUpdate Rule";
        case ID_RULE_DUPLICATE:
            return "Duplicate a rule\nDuplicate Rule";
        case ID_RULE_REMOVE:
            return "Remove a rule\nRemove Rule";
        case ID_RULE_MOVE_UP:
            return "Move a rule up in the list\nMove Up";
        case ID_RULE_MOVE_DOWN:
            return "Move a rule down in the list\nMove Down";
        case ID_RULE_MOVE_TO:
            return "Move a rule to a specified place in the list\nMove To";
        case ID_RULE_SAVE:
            return "Save rule base\nSave Rules";
        default:
            return CString();
    }
}

CString RulesToolTipText(int id, size_t limit) {
    CString text = RulesCommandString(id);
    size_t newline = text.find('\n');
    if (newline == CString::npos) return CString();
    return text.substr(newline + 1, limit);
}

CAdminNodePropPage_Rules::CAdminNodePropPage_Rules() : CAdminNodePage(kTemplate) {
    // The script's run keeps every window painted.
    m_storage.SetRunner([](const std::function<void()>& call) { ui::RunBlocking(call); });
}

CAdminNodePropPage_Rules::~CAdminNodePropPage_Rules() {
    // The host's script and log lay in the save's private directory, which
    // every save removes; only the local files are left. The node may be
    // gone already (a sheet can outlive it), so it is not asked.
    m_storage.CleanUp(nullptr);
}

HostCalls* CAdminNodePropPage_Rules::Host() {
    if (m_testHost) return m_testHost.get();
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    if (connection == nullptr || connection->m_session == nullptr) return nullptr;
    if (!m_host) m_host = std::make_unique<NodelinkHostCalls>(connection->m_session);
    return m_host.get();
}

RuleHostInfo CAdminNodePropPage_Rules::HostInfo() {
    if (m_testHost) return m_testInfo;
    RuleHostInfo info;
    if (m_node != nullptr) {
        info.displayName = m_node->m_name;
        info.unixHost = m_node->m_unix != 0;
        info.root = &m_node->m_rootDir;
        CCommunication* connection = m_node->GetConnection();
        if (connection != nullptr) info.logonUser = SessionLogonUser(connection->m_session);
    } else {
        info.root = &m_rootCopy;
    }
    return info;
}

bool CAdminNodePropPage_Rules::MaySaveRules() {
    RuleHostInfo info = HostInfo();
    return !HostFilesNeedRoot(info.unixHost, info.logonUser);
}

void CAdminNodePropPage_Rules::ShowRootOnlyNote() {
    if (!MaySaveRules())
        ShowRootOnlyNoteIn(GetDlgItem(IDC_RULES_ROOT_ONLY_NOTE), "the rule base of this host",
                           HostInfo().logonUser);
}

void CAdminNodePropPage_Rules::SetNode(CTreeNode* node) {
    CAdminNodePage::SetNode(node);
    if (node == nullptr) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT", "m_node != nullptr", kRulesTabCaption);
        return;
    }
    m_rule_files = node->GetComponentFlag4() || node->GetComponentFlag40() ? 1 : 0;
    if (m_list != nullptr) m_list->m_node = node;
}

void CAdminNodePropPage_Rules::SetUsersPage(CAdminNodePropPage_VU* page) {
    m_users_page = page;
    if (m_list != nullptr) m_list->m_users_page = page;
}

BOOL CAdminNodePropPage_Rules::GetSecurityFileFromServer() {
    RuleHostInfo info = HostInfo();
    return m_storage.GetSecurityFileFromServer(Host(), info, IsShown() ? this : nullptr);
}

BOOL CAdminNodePropPage_Rules::SaveRules() {
    HostCalls* host = Host();
    if (host == nullptr || m_list == nullptr) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "host and list", kRulesTabCaption);
        return FALSE;
    }
    wxWindow* parent = IsShown() ? this : nullptr;
    RuleHostInfo info = HostInfo();
    if (m_rule_files) {
        if (!m_storage.GetCorvalenFilesFromServer(*host, info, parent)) return FALSE;
        m_list->SetCorvalenFiles(m_storage.m_local_corvalen_security_file,
                                 m_storage.m_local_corvalen_login_file);
    }
    m_list->m_security_file = m_storage.m_local_security_file;
    if (!m_list->Apply(m_rule_files)) return FALSE;
    if (m_storage.SetRuleFilesOnServer(*host, info, m_rule_files, parent)) return TRUE;
    // The host kept its old rules: the list still holds unsaved ones (a
    // propagation's rows were never written).
    if (!m_list->m_use_alternative) m_list->m_modified = 1;
    return FALSE;
}

BOOL CAdminNodePropPage_Rules::SaveRulesFrom(const CString& securityFile) {
    HostCalls* host = Host();
    if (host == nullptr || securityFile.empty()) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "host and file", kRulesTabCaption);
        return FALSE;
    }
    wxWindow* parent = IsShown() ? this : nullptr;
    user_pair* pairs = nullptr;
    int count = 0;
    CStringToUTF8 name(securityFile);
    if (!vu_em_get_user_pairs(&pairs, &count, name.c_str())) {
        CheckError(parent, "Error in retrieving Rule Base\n", kRulesListCaption, TRUE, kErrorBox,
                   FALSE);
        return FALSE;
    }
    RuleHostInfo info = HostInfo();
    BOOL saved = (!m_rule_files || m_storage.GetCorvalenFilesFromServer(*host, info, parent)) &&
                 WriteRuleBase(pairs, count, m_storage.m_local_security_file,
                               m_storage.m_local_corvalen_security_file,
                               m_storage.m_local_corvalen_login_file, m_rule_files, parent) &&
                 m_storage.SetRuleFilesOnServer(*host, info, m_rule_files, parent);
    vu_free_pairs_list(pairs, count);
    return saved;
}

void CAdminNodePropPage_Rules::OnSaveRules() {
    if (!MaySaveRules()) return;
    BOOL saved = FALSE;
    {
        wxBusyCursor wait;
        saved = SaveRules();
    }
    if (saved)
        DisplayString(this, "Rule base was successfully saved", kRulesTabCaption,
                      MB_OK | MB_ICONINFORMATION);
}

bool CAdminNodePropPage_Rules::CreateRulesToolBar() {
    wxWindow* place = GetDlgItem(IDC_RULES_TOOLBAR_PLACE);
    if (place == nullptr) return false;
    m_toolbar = new wxToolBar(this, wxID_ANY, place->GetPosition(), wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
    const std::pair<int, wxArtID> tools[] = {
        {ID_RULE_NEW, wxART_NEW},        {ID_RULE_UPDATE, wxART_EDIT},
        {ID_RULE_DUPLICATE, wxART_COPY}, {ID_RULE_REMOVE, wxART_DELETE},
        {ID_RULE_MOVE_UP, wxART_GO_UP},  {ID_RULE_MOVE_DOWN, wxART_GO_DOWN},
    };
    wxSize size(19, 18);
    auto add = [&](int id, const wxArtID& art) {
        CString text = RulesCommandString(id);
        m_toolbar->AddTool(id, text.BeforeFirst('\n'),
                           wxArtProvider::GetBitmap(art, wxART_TOOLBAR, size),
                           RulesToolTipText(id, 80), wxITEM_NORMAL);
        m_toolbar->SetToolLongHelp(id, text.BeforeFirst('\n'));
    };
    for (const auto& [id, art] : tools) add(id, art);
    m_toolbar->AddSeparator();
    add(ID_RULE_SAVE, wxART_FILE_SAVE);
    if (!m_toolbar->Realize()) return false;
    m_toolbar->SetSize(place->GetPosition().x, place->GetPosition().y,
                       std::max(place->GetSize().GetWidth(), m_toolbar->GetBestSize().GetWidth()),
                       m_toolbar->GetBestSize().GetHeight());
    m_toolbar->Show();
    m_toolbar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
        if (event.GetId() == ID_RULE_SAVE) return OnSaveRules();
        if (m_list != nullptr) m_list->OnCommand(event.GetId());
    });
    UpdateToolBarButtons();
    return true;
}

BOOL CAdminNodePropPage_Rules::OnInitDialog() {
    CAdminNodePage::OnInitDialog();
    wxWindow* place = GetDlgItem(IDC_RULES_LIST);
    GUI_ASSERT_RET(place != nullptr, FALSE);
    m_list = new CRulesListCtrl;
    m_list->Create(this, wxID_ANY, place->GetPosition(), place->GetSize());
    m_list->MoveAfterInTabOrder(place);
    place->SetId(wxID_ANY);
    place->Destroy();
    m_list->SetId(IDC_RULES_LIST);
    m_list->m_node = m_node;
    m_list->m_users_page = m_users_page;
    m_list->Init();
    m_list->m_readOnly = !MaySaveRules();
    if (!CreateRulesToolBar()) {
        new_dbg_str(kConsoleTraceMask, "%s:: Error creating toolbar\n", kSourceName);
        CheckError(this, "Failed to create rules tool bar", kRulesTabCaption, TRUE, kErrorBox,
                   FALSE);
        if (GetSheet() != nullptr) GetSheet()->Close();
        return FALSE;
    }
    Bind(wxEVT_CHAR_HOOK, &CAdminNodePropPage_Rules::OnCharHook, this);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { UpdateToolBarButtons(); });
    ShowRootOnlyNote();
    return FALSE;
}

BOOL CAdminNodePropPage_Rules::OnSetActive() {
    if (m_list != nullptr && !m_storage.m_local_security_file.empty())
        m_list->GetListValues(m_storage.m_local_security_file);
    // The tool bar takes no focus: the list does.
    if (m_list != nullptr) m_list->SetFocus();
    return CAdminNodePage::OnSetActive();
}

void CAdminNodePropPage_Rules::OnCharHook(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    if (m_list != nullptr && key == 'N' && event.GetModifiers() == wxMOD_CONTROL)
        return m_list->AddRule();
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.GetModifiers() != wxMOD_NONE)
        return event.Skip();
    for (wxWindow* w = wxWindow::FindFocus(); w != nullptr && w != this; w = w->GetParent()) {
        if (w == m_list) return m_list->UpdateRule();
        if (w == m_toolbar) return m_list->AddRule();
    }
    if (m_list != nullptr) return m_list->AddRule();
    event.Skip();
}

void CAdminNodePropPage_Rules::UpdateToolBarButtons() {
    if (m_toolbar == nullptr || m_list == nullptr) return;
    for (int id : kListCommands) {
        bool enabled = m_list->IsCommandEnabled(id) != 0;
        if (m_toolbar->GetToolEnabled(id) != enabled) m_toolbar->EnableTool(id, enabled);
    }
    bool save = m_list->IsCommandEnabled(ID_RULE_SAVE) != 0;
    if (m_toolbar->GetToolEnabled(ID_RULE_SAVE) != save) m_toolbar->EnableTool(ID_RULE_SAVE, save);
}

int CAdminNodePropPage_Rules::OnSavePrompt(unsigned style) {
    if (m_list == nullptr || !m_list->m_modified || !MaySaveRules()) return 1;
    int answer =
        DisplayString(this, "Would you like to save modified rule base?", kRulesTabCaption, style);
    if (answer == IDYES) {
        OnSaveRules();
    } else if (answer == IDNO) {
        m_list->m_modified = 0;
    }
    return answer;
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kTemplate};
}  // namespace
