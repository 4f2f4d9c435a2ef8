#include "admintools/rule_dialogs.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstring>

#include "admintools/rule_filters.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/button_st.h"
#include "controls/list_options_ctrl.h"
#include "controls/sort_listctrl.h"
#include "core/admintools/rule_dialog_rules.h"
#include "core/admintools/virtual_user_rules.h"
#include "core/shell/edition_words.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/help.h"
#include "shell/names_and_addresses.h"
#include "ui/data_exchange.h"
#include "ui/dialog_template.h"

#define GUI_ASSERT_CAPTION "Edit Advanced Rule Filters"
#include "shell/replicationutil.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

constexpr int kListW = 90, kListH = 74;
constexpr int Col(int i) {
    return 7 + i * 97;
}

// clang-format off
constexpr ControlSpec kAdvancedControls[] = {
    {IDC_ADV_USERS, ControlKind::List, "", true, 0, {Col(0), 7, kListW, kListH}},
    {IDC_ADV_USERS_ADD, ControlKind::PushButton, "", true, 1, {Col(0), 84, 16, 14}},
    {IDC_ADV_USERS_REMOVE, ControlKind::PushButton, "", true, 2, {Col(0) + 18, 84, 16, 14}},
    {IDC_ADV_DOMAINS, ControlKind::List, "", true, 3, {Col(1), 7, kListW, kListH}},
    {IDC_ADV_DOMAINS_ADD, ControlKind::PushButton, "", true, 4, {Col(1), 84, 16, 14}},
    {IDC_ADV_DOMAINS_REMOVE, ControlKind::PushButton, "", true, 5, {Col(1) + 18, 84, 16, 14}},
    {IDC_ADV_NODES, ControlKind::List, "", true, 6, {Col(2), 7, kListW, kListH}},
    {IDC_ADV_NODES_ADD, ControlKind::PushButton, "", true, 7, {Col(2), 84, 16, 14}},
    {IDC_ADV_NODES_REMOVE, ControlKind::PushButton, "", true, 8, {Col(2) + 18, 84, 16, 14}},
    {IDC_ADV_SUBNETS, ControlKind::List, "", true, 9, {Col(3), 7, kListW, kListH}},
    {IDC_ADV_SUBNETS_ADD, ControlKind::PushButton, "", true, 10, {Col(3), 84, 16, 14}},
    {IDC_ADV_SUBNETS_REMOVE, ControlKind::PushButton, "", true, 11, {Col(3) + 18, 84, 16, 14}},
    {-1, ControlKind::EtchedLine, "", true, 12, {7, 104, 381, 1}},
    {IDC_ADV_NETMASKS, ControlKind::List, "", true, 13, {Col(0), 110, kListW, kListH}},
    {IDC_ADV_NETMASKS_ADD, ControlKind::PushButton, "", true, 14, {Col(0), 187, 16, 14}},
    {IDC_ADV_NETMASKS_REMOVE, ControlKind::PushButton, "", true, 15, {Col(0) + 18, 187, 16, 14}},
    {IDC_ADV_REQ_APPS, ControlKind::List, "", true, 16, {Col(1), 110, kListW, kListH}},
    {IDC_ADV_REQ_APPS_ADD, ControlKind::PushButton, "", true, 17, {Col(1), 187, 16, 14}},
    {IDC_ADV_REQ_APPS_REMOVE, ControlKind::PushButton, "", true, 18, {Col(1) + 18, 187, 16, 14}},
    {IDC_ADV_TARGET_APPS, ControlKind::List, "", true, 19, {Col(2), 110, kListW, kListH}},
    {IDC_ADV_TARGET_APPS_ADD, ControlKind::PushButton, "", true, 20, {Col(2), 187, 16, 14}},
    {IDC_ADV_TARGET_APPS_REMOVE, ControlKind::PushButton, "", true, 21, {Col(2) + 18, 187, 16, 14}},
    {IDC_RULE_OK, ControlKind::DefPushButton, "OK", true, 22, {Col(3), 120, 60, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 23, {Col(3), 140, 60, 14}},
    {IDC_ADV_HELP, ControlKind::PushButton, "&Help", true, 24, {Col(3), 160, 60, 14}},
};

constexpr ControlSpec kRuleControls[] = {
    {IDC_RULE_ENABLE, ControlKind::CheckBox, "E&nable Rule", true, 0, {7, 7, 80, 10}},
    {-1, ControlKind::Static, "&Description:", true, 1, {7, 22, 60, 8}},
    {IDC_RULE_DESCRIPTION, ControlKind::RichEdit, "", true, 2, {7, 32, 286, 28}, ui::kControlMultiline},
    {-1, ControlKind::GroupBox, "Incoming User", true, 3, {7, 66, 140, 98}},
    {IDC_RULE_REAL, ControlKind::AutoRadioButton, "&Real", true, 4, {14, 78, 50, 10}},
    {IDC_RULE_VIRTUAL, ControlKind::AutoRadioButton, "&Virtual", false, 5, {70, 78, 50, 10}},
    {-1, ControlKind::Static, "&User:", true, 6, {14, 94, 30, 8}},
    {IDC_RULE_IN_USER, ControlKind::ComboBox, "", true, 7, {48, 92, 92, 60}},
    {-1, ControlKind::Static, "D&omain:", true, 8, {14, 112, 30, 8}},
    {IDC_RULE_IN_DOMAIN, ControlKind::Edit, "", true, 9, {48, 110, 92, 12}},
    {IDC_RULE_SSL_APPLY, ControlKind::CheckBox, "&SSL:", true, 10, {14, 130, 30, 10}},
    {IDC_RULE_WITH_SSL, ControlKind::AutoRadioButton, "&With SSL", true, 11, {48, 130, 60, 10}},
    {IDC_RULE_WITHOUT_SSL, ControlKind::AutoRadioButton, "W&ithout SSL", false, 12, {48, 144, 60, 10}},
    {-1, ControlKind::GroupBox, "Action", true, 13, {153, 66, 140, 40}},
    {-1, ControlKind::Static, "On match do:", true, 14, {160, 78, 60, 8}},
    {IDC_RULE_ACCEPT, ControlKind::AutoRadioButton, "A&ccept", true, 15, {160, 90, 50, 10}},
    {IDC_RULE_REJECT, ControlKind::AutoRadioButton, "Re&ject", false, 16, {220, 90, 50, 10}},
    {-1, ControlKind::GroupBox, "Transform to", true, 17, {153, 110, 140, 54}},
    {-1, ControlKind::Static, "U&ser:", true, 18, {160, 124, 30, 8}},
    {IDC_RULE_TARGET_USER, ControlKind::ComboBox, "", true, 19, {194, 122, 92, 60}},
    {-1, ControlKind::Static, "Do&main:", true, 20, {160, 142, 30, 8}},
    {IDC_RULE_TARGET_DOMAIN, ControlKind::Edit, "", true, 21, {194, 140, 92, 12}},
    {IDC_RULE_STOP, ControlKind::CheckBox, "S&top searching for additional matching rules", true, 22, {7, 170, 200, 10}},
    {IDC_RULE_ADVANCED, ControlKind::PushButton, "&Advanced...", true, 23, {7, 188, 60, 14}},
    {IDC_RULE_OK, ControlKind::DefPushButton, "&OK", true, 24, {179, 188, 55, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 25, {238, 188, 55, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kAdvancedTemplate{IDD_RULE_ADVANCED, "Advanced Rule Filters", 395, 208,
                                               kAdvancedControls};
constexpr ui::DialogTemplate kRuleTemplate{IDD_ADD_UPDATE_RULES, "Add Rules", 300, 209,
                                           kRuleControls};

constexpr const char* kIllegal = "@\\";
constexpr const char* kEditRulesCaption = "Edit Rules";
constexpr int kNameChars = kVuEditMaxChars;

std::vector<CString> Rows(wxListCtrl* list) {
    std::vector<CString> rows;
    for (long row = 0; list != nullptr && row < list->GetItemCount(); ++row)
        rows.push_back(list->GetItemText(row));
    return rows;
}

void FillRows(wxListCtrl* list, const std::vector<CString>& rows) {
    list->DeleteAllItems();
    for (const CString& text : rows) list->InsertItem(list->GetItemCount(), text);
}

std::string Utf8(const CString& text) {
    CStringToUTF8 bytes(text);
    return bytes.c_str() != nullptr ? std::string(bytes.c_str()) : std::string();
}

// A name whose UTF-8 form does not fit the record's field is refused.
void DDV_FitsRuleField(ui::DataExchange* pDX, int id, const CString& value, const char* word) {
    if (!pDX->m_bSaveAndValidate) return;
    wxWindow* control = pDX->PrepareEditCtrl(id);
    if (control == nullptr || !control->IsShown() || !control->IsEnabled()) return;
    if (FitsVuField(value)) return;
    DisplayString(control, CString::Format("A %s cannot be longer than 519 bytes.", word),
                  "Utilities", MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}

// A user combo's text. Loading selects the entry that is the name itself
// (exactly on a Unix host, where "bob" and "Bob" are two users, else
// without regard to case) and never another one that merely begins with
// it.
void DDX_RuleUserCombo(ui::DataExchange* pDX, int id, CString& value, bool exactCase) {
    auto* combo = dynamic_cast<wxComboBox*>(pDX->PrepareEditCtrl(id));
    if (combo == nullptr) return pDX->Fail();
    if (pDX->m_bSaveAndValidate) {
        value = combo->GetValue();
        return;
    }
    for (unsigned i = 0; i < combo->GetCount(); ++i) {
        CString entry = combo->GetString(i);
        if (exactCase ? entry == value : entry.CmpNoCase(value) == 0) {
            if (combo->GetSelection() != static_cast<int>(i))
                combo->SetSelection(static_cast<int>(i));
            return;
        }
    }
    if (combo->GetValue() != value) combo->SetValue(value);
}

bool InWindow(wxWindow* focus, wxWindow* window) {
    for (; focus != nullptr; focus = focus->GetParent())
        if (focus == window) return true;
    return false;
}

void FreeFilters(user_pair& pair) {
    for (char** user_pair::*member :
         {&user_pair::requester_users, &user_pair::requester_domains, &user_pair::requester_nodes,
          &user_pair::requester_subnets, &user_pair::netmasks, &user_pair::requester_applications,
          &user_pair::target_applications}) {
        ml_list list = pair.*member;
        Free_Ml(&list);
        pair.*member = nullptr;
    }
}

constexpr char** user_pair::*kFilterFields[] = {
    &user_pair::requester_users,    &user_pair::requester_domains,
    &user_pair::requester_nodes,    &user_pair::requester_subnets,
    &user_pair::netmasks,           &user_pair::requester_applications,
    &user_pair::target_applications};

}  // namespace

RuleHostFacts RuleHostFactsOf(CTreeNode* node) {
    RuleHostFacts facts;
    if (node == nullptr) return facts;
    facts.name = node->m_name;
    facts.components = node->m_components;
    facts.unixHost = node->m_unix != 0;
    if (CCommunication* connection = node->GetConnection();
        connection != nullptr && connection->m_session != nullptr) {
        facts.online = true;
        facts.version = connection->m_remoteVersion;
    }
    return facts;
}

// ---- CRuleAdvancedDlg --------------------------------------------------------

CRuleAdvancedDlg::CRuleAdvancedDlg(int update, const RuleHostFacts& host, wxWindow* parent)
    : ui::Dialog(kAdvancedTemplate, parent), m_update(update), m_host(host) {}

CRuleAdvancedDlg::~CRuleAdvancedDlg() = default;

CSortListCtrl* CRuleAdvancedDlg::List(int id) const {
    for (const ListSlot& slot : m_lists)
        if (slot.list == id) return slot.control;
    return nullptr;
}

CButtonST* CRuleAdvancedDlg::Button(int id) const {
    return dynamic_cast<CButtonST*>(FindWindow(id));
}

BOOL CRuleAdvancedDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    if (m_lists.empty()) {
        m_lists = {
            {IDC_ADV_USERS, IDC_ADV_USERS_ADD, IDC_ADV_USERS_REMOVE, "Requester Users", "user",
             nullptr},
            {IDC_ADV_DOMAINS, IDC_ADV_DOMAINS_ADD, IDC_ADV_DOMAINS_REMOVE, "Requester Domains",
             "domain", nullptr},
            {IDC_ADV_NODES, IDC_ADV_NODES_ADD, IDC_ADV_NODES_REMOVE, "Requester Nodes", "node",
             nullptr},
            {IDC_ADV_SUBNETS, IDC_ADV_SUBNETS_ADD, IDC_ADV_SUBNETS_REMOVE, "Requester Subnets",
             "subnet", nullptr},
            {IDC_ADV_REQ_APPS, IDC_ADV_REQ_APPS_ADD, IDC_ADV_REQ_APPS_REMOVE,
             "Requester Applications", "incoming application", nullptr},
            {IDC_ADV_TARGET_APPS, IDC_ADV_TARGET_APPS_ADD, IDC_ADV_TARGET_APPS_REMOVE,
             "Target Applications", "target application", nullptr},
        };
        ui::DataExchange dx(this, FALSE);
        for (ListSlot& slot : m_lists) {
            slot.control = new CSortListCtrl;
            DDX_Control(&dx, slot.list, *slot.control);
        }
        m_netmasks = new CListOptionsCtrl;
        DDX_Control(&dx, IDC_ADV_NETMASKS, *m_netmasks);
        for (const ListSlot& slot : m_lists) {
            for (int id : {slot.add, slot.remove}) {
                auto* button = new CButtonST;
                DDX_Control(&dx, id, *button);
            }
        }
        for (int id : {IDC_ADV_NETMASKS_ADD, IDC_ADV_NETMASKS_REMOVE}) {
            auto* button = new CButtonST;
            DDX_Control(&dx, id, *button);
        }
    }
    InitLists();
    InitButtons();
    LoadUserData();
    Bind(wxEVT_CHAR_HOOK, &CRuleAdvancedDlg::OnCharHook, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMyOk(); }, IDC_RULE_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(kHelpRuleDialogs, this); },
        IDC_ADV_HELP);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { ShowHelpTopic(kHelpRuleDialogs, this); });
    return TRUE;
}

void CRuleAdvancedDlg::InitLists() {
    for (ListSlot& slot : m_lists) {
        CSortListCtrl* list = slot.control;
        list->InsertColumn(0, slot.title);
        list->SetColumnWidth(0, list->GetClientSize().x);
    }
    m_netmasks->InsertColumn(0, "Requester Netmasks");
    m_netmasks->SetColumnWidth(0, m_netmasks->GetClientSize().x);
    struct Choices {
        CSortListCtrl* list;
        std::vector<CString> values;
    } choices[] = {
        {List(IDC_ADV_REQ_APPS), RequesterApplicationChoices(m_host.components, m_host.version)},
        {List(IDC_ADV_TARGET_APPS), TargetApplicationChoices(m_host.components)},
    };
    for (Choices& choice : choices) {
        choice.list->SetListStyle(seCombo);
        choice.list->ComboStrings().clear();
        for (const CString& value : choice.values) choice.list->ComboStrings().Add(value);
    }
    m_netmasks->SetFocusEditorsAtOnce(TRUE);
    for (ListSlot& slot : m_lists) slot.control->SetModified(FALSE);
}

void CRuleAdvancedDlg::InitButtons() {
    for (const ListSlot& slot : m_lists) {
        InitListAddButton(Button(slot.add), slot.word);
        InitListRemoveButton(Button(slot.remove), slot.word);
        Bind(
            wxEVT_BUTTON, [this, list = slot.control](wxCommandEvent&) { OnAdd(list); }, slot.add);
        Bind(
            wxEVT_BUTTON, [this, list = slot.control](wxCommandEvent&) { OnRemove(list); },
            slot.remove);
    }
    InitListAddButton(Button(IDC_ADV_NETMASKS_ADD), "net mask");
    InitListRemoveButton(Button(IDC_ADV_NETMASKS_REMOVE), "net mask");
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddNetmask(); }, IDC_ADV_NETMASKS_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveNetmask(); }, IDC_ADV_NETMASKS_REMOVE);
}

void CRuleAdvancedDlg::LoadUserData() {
    if (m_user_pair == nullptr) return;
    RuleFilterRows rows;
    LoadRuleFilters(*m_user_pair, rows);
    m_netmasks->DeleteAllItems();
    for (const CString& text : rows.netmasks) {
        long row = m_netmasks->InsertItem(m_netmasks->GetItemCount(), text);
        if (!GUI_ASSERT(row >= 0)) return;
        m_netmasks->InsertIPAddressItem(row, 0);
        m_netmasks->SetIPAddressValue(row, StringToIPAddress(text));
        m_netmaskRow = static_cast<int>(row);
    }
    FillRows(List(IDC_ADV_DOMAINS), rows.domains);
    FillRows(List(IDC_ADV_USERS), rows.users);
    FillRows(List(IDC_ADV_NODES), rows.nodes);
    FillRows(List(IDC_ADV_SUBNETS), rows.subnets);
    FillRows(List(IDC_ADV_REQ_APPS), rows.requesterApps);
    FillRows(List(IDC_ADV_TARGET_APPS), rows.targetApps);
    for (ListSlot& slot : m_lists) slot.control->SetModified(FALSE);
    if (m_netmasks->GetItemCount() > 0) Button(IDC_ADV_NETMASKS_ADD)->Enable(false);
}

void CRuleAdvancedDlg::OnAdd(CSortListCtrl* list) {
    list->SetFocus();
    list->Add(CString());
    list->SetModified(TRUE);
}

void CRuleAdvancedDlg::OnRemove(CSortListCtrl* list) {
    list->RemoveSelected();
    list->SetModified(TRUE);
}

void CRuleAdvancedDlg::OnAddNetmask() {
    m_modified = 1;
    Button(IDC_ADV_NETMASKS_ADD)->Enable(false);
    if (m_netmasks->GetItemCount() > 0) {
        CString caption = m_host.name.empty() ? CString(kAdvancedCaption) : m_host.name + " - ";
        DisplayString(this, "One netmask only can be defined\n", caption,
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    long selected = m_netmasks->GetFirstSelectedItem();
    if (selected >= 0) m_netmasks->SelectItem(selected, FALSE);
    long row = m_netmasks->InsertItem(m_netmasks->GetItemCount(), CString());
    if (!GUI_ASSERT(row >= 0)) return;
    m_netmasks->InsertIPAddressItem(row, 0);
    m_netmaskRow = static_cast<int>(row);
    m_netmasks->SelectItem(row, TRUE);
    m_netmasks->FocusItem(row, TRUE);
    m_netmasks->SetFocus();
    m_netmasks->EditSelectedItem();
}

void CRuleAdvancedDlg::OnRemoveNetmask() {
    m_modified = 1;
    m_netmasks->CommitAndCloseEditors();
    m_netmasks->DeleteSelectedItems();
    if (m_netmasks->GetItemCount() == 0) Button(IDC_ADV_NETMASKS_ADD)->Enable(true);
}

CSortListCtrl* CRuleAdvancedDlg::ListHoldingFocus() const {
    wxWindow* focus = FindFocus();
    for (const ListSlot& slot : m_lists)
        if (InWindow(focus, slot.control)) return slot.control;
    return nullptr;
}

bool CRuleAdvancedDlg::NetmaskHoldsFocus() const {
    wxWindow* focus = FindFocus();
    return InWindow(focus, m_netmasks) || (m_netmasks->GetIPAddressEditor() != nullptr &&
                                           InWindow(focus, m_netmasks->GetIPAddressEditor()));
}

void CRuleAdvancedDlg::OnCharHook(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers())
        return event.Skip();
    // A list's own editor ends its edit with Enter.
    if (CSortListCtrl* list = ListHoldingFocus()) {
        if (FindFocus() != list) return event.Skip();
        return OnAdd(list);
    }
    if (NetmaskHoldsFocus()) return OnAddNetmask();
    if (!HandleEnterAsTab(event)) event.Skip();
}

void CRuleAdvancedDlg::OnMyOk() {
    if (m_netmasks->HasEditors()) m_netmasks->CommitAndCloseEditors();
    RuleFilterRows rows;
    rows.users = Rows(List(IDC_ADV_USERS));
    rows.domains = Rows(List(IDC_ADV_DOMAINS));
    rows.nodes = Rows(List(IDC_ADV_NODES));
    rows.subnets = Rows(List(IDC_ADV_SUBNETS));
    rows.requesterApps = Rows(List(IDC_ADV_REQ_APPS));
    rows.targetApps = Rows(List(IDC_ADV_TARGET_APPS));
    rows.netmasks = Rows(m_netmasks);
    CString message;
    int empty = FirstEmptyRuleFilter(rows, message);
    if (empty >= 0) {
        CheckError(this, message, kAdvancedCaption, FALSE, MB_OK | MB_ICONSTOP, FALSE);
        OnAdd(m_lists[static_cast<size_t>(empty)].control);
        return;
    }
    if (m_user_pair != nullptr) {
        for (const ListSlot& slot : m_lists)
            if (slot.control->IsModified()) m_modified = 1;
        if (!SaveRuleFilters(rows, *m_user_pair)) {
            CheckError(this, CString(), "Utilities", TRUE, MB_OK | MB_ICONSTOP, FALSE);
            return;
        }
    }
    EndDialog(IDOK);
}

// ---- CAddUpdateRules ---------------------------------------------------------

CAddUpdateRules::CAddUpdateRules(const RuleHostFacts& host, wxWindow* parent)
    : ui::Dialog(kRuleTemplate, parent), m_host(host) {}

CAddUpdateRules::~CAddUpdateRules() {
    if (m_filtersKept) FreeFilters(m_keptFilters);
}

bool CAddUpdateRules::SslSupported() const {
    bool supported = !m_host.online || m_host.version >= kSslSecurityVersion;
    new_dbg_str(kConsoleTraceMask, "%s - remote version [%f] is [%s] server then [%s]:[%f]\n",
                "IsSSlSecurityVersion", m_host.version, supported ? "NEWER" : "OLDER",
                "VER_SSL_SECURITY", kSslSecurityVersion);
    return supported;
}

void CAddUpdateRules::DoDataExchange(ui::DataExchange& dx) {
    DDX_Check(&dx, IDC_RULE_ENABLE, m_enabled);
    DDX_Text(&dx, IDC_RULE_DESCRIPTION, m_description);
    DDX_Radio(&dx, IDC_RULE_REAL, m_userType);
    DDX_RuleUserCombo(&dx, IDC_RULE_IN_USER, m_inUser, m_host.unixHost);
    DDX_Text(&dx, IDC_RULE_IN_DOMAIN, m_inDomain);
    DDX_Check(&dx, IDC_RULE_SSL_APPLY, m_ssl_apply);
    DDX_Radio(&dx, IDC_RULE_WITH_SSL, m_radio_ssl);
    DDX_Radio(&dx, IDC_RULE_ACCEPT, m_action);
    DDX_RuleUserCombo(&dx, IDC_RULE_TARGET_USER, m_targetUser, m_host.unixHost);
    DDX_Text(&dx, IDC_RULE_TARGET_DOMAIN, m_targetDomain);
    DDX_Check(&dx, IDC_RULE_STOP, m_stopSearch);
    if (!dx.m_bSaveAndValidate) return;
    DDV_IllegalCharacters(&dx, IDC_RULE_IN_DOMAIN, m_inDomain, "domain name", kIllegal);
    DDV_IllegalCharacters(&dx, IDC_RULE_TARGET_DOMAIN, m_targetDomain, "domain name", kIllegal);
    DDV_IllegalCharacters(&dx, IDC_RULE_TARGET_USER, m_targetUser, "user name", kIllegal);
    DDV_IllegalCharacters(&dx, IDC_RULE_IN_USER, m_inUser, "user name", kIllegal);
    DDV_FitsRuleField(&dx, IDC_RULE_IN_USER, m_inUser, "user name");
    DDV_FitsRuleField(&dx, IDC_RULE_IN_DOMAIN, m_inDomain, "domain name");
    DDV_FitsRuleField(&dx, IDC_RULE_TARGET_USER, m_targetUser, "user name");
    DDV_FitsRuleField(&dx, IDC_RULE_TARGET_DOMAIN, m_targetDomain, "domain name");
}

BOOL CAddUpdateRules::OnInitDialog() {
    m_loading = true;
    ui::Dialog::OnInitDialog();
    SetTitle(m_update == 1 ? "Update Rule" : "Add New Rule");
    for (int id : {IDC_RULE_IN_USER, IDC_RULE_TARGET_USER}) {
        if (auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(id))) {
            combo->SetMaxLength(kNameChars);
            combo->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnValuesChanged(false); });
            combo->Bind(wxEVT_COMBOBOX, [this, id](wxCommandEvent&) { OnUserSelected(id); });
        }
    }
    for (int id : {IDC_RULE_IN_DOMAIN, IDC_RULE_TARGET_DOMAIN}) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(id))) {
            edit->SetMaxLength(kNameChars);
            edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnValuesChanged(false); });
        }
    }
    if (m_host.unixHost) {
        for (int id : {IDC_RULE_IN_DOMAIN, IDC_RULE_TARGET_DOMAIN})
            if (wxWindow* w = GetDlgItem(id)) w->Disable();
    }
    KeepFilters();
    GetUserPairData();
    FillUserCombos();
    UpdateData(FALSE);
    UpdateSSLControls();
    UpdateActionControls();
    UpdateRuleEnabled();
    UpdateData(FALSE);
    for (int id : {IDC_RULE_ENABLE, IDC_RULE_SSL_APPLY, IDC_RULE_ACCEPT, IDC_RULE_REJECT})
        Bind(
            id == IDC_RULE_ENABLE || id == IDC_RULE_SSL_APPLY ? wxEVT_CHECKBOX : wxEVT_RADIOBUTTON,
            [this](wxCommandEvent&) { OnValuesChanged(true); }, id);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_modified = 1; }, IDC_RULE_STOP);
    for (int id : {IDC_RULE_REAL, IDC_RULE_VIRTUAL, IDC_RULE_WITH_SSL, IDC_RULE_WITHOUT_SSL})
        Bind(
            wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_modified = 1; }, id);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdvanced(); }, IDC_RULE_ADVANCED);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMyOk(); }, IDC_RULE_OK);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RULE_IN_USER));
            event.Enable(combo != nullptr && !combo->GetValue().empty());
        },
        IDC_RULE_OK);
    Bind(wxEVT_HELP, [this](wxHelpEvent& event) {
        ShowHelpTopic(kHelpRuleDialogs, this);
        event.Skip();
    });
    m_loading = false;
    return TRUE;
}

void CAddUpdateRules::KeepFilters() {
    if (m_filtersKept) FreeFilters(m_keptFilters);
    m_filtersKept = false;
    if (m_user_pair == nullptr) return;
    for (char** user_pair::*member : kFilterFields) {
        ml_list copy = nullptr;
        if (m_user_pair->*member != nullptr && !ML_to_Local_ML(&copy, m_user_pair->*member)) {
            FreeFilters(m_keptFilters);
            return;
        }
        m_keptFilters.*member = copy;
    }
    m_filtersKept = true;
}

void CAddUpdateRules::RestoreFilters() {
    if (!m_filtersKept || m_user_pair == nullptr) return;
    for (char** user_pair::*member : kFilterFields) {
        ml_list old = m_user_pair->*member;
        Free_Ml(&old);
        m_user_pair->*member = m_keptFilters.*member;
        m_keptFilters.*member = nullptr;
    }
    m_filtersKept = false;
}

void CAddUpdateRules::OnCancel() {
    // A confirmed advanced dialog changed the record's lists; Cancel stores
    // nothing, so they go back as they were.
    RestoreFilters();
    ui::Dialog::OnCancel();
}

void CAddUpdateRules::GetUserPairData() {
    if (m_user_pair == nullptr) {
        m_userType = 1;
        return;
    }
    const user_pair& pair = *m_user_pair;
    m_inUser = CStringU(pair.target.user_name);
    m_inDomain = CStringU(pair.target.domain);
    m_userType = pair.target.password_flag ? 1 : 0;
    m_targetUser = CStringU(pair.local.user_name);
    m_targetDomain = CStringU(pair.local.domain);
    m_description = pair.description != nullptr ? CString(CStringU(pair.description)) : CString();
    m_loadedDescription = m_description;
    m_action = pair.approve == 1 ? 0 : 1;
    m_stopSearch = pair.stop_search ? 1 : 0;
    m_enabled = pair.enabled ? 1 : 0;
    SetSSL(pair.requester_ssl);
}

void CAddUpdateRules::FillUserCombos() {
    auto* in = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RULE_IN_USER));
    auto* target = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_RULE_TARGET_USER));
    if (in == nullptr || target == nullptr) return;
    in->Clear();
    target->Clear();
    for (int i = 0; m_host.users != nullptr && i < m_host.userCount; ++i) {
        CString name = CStringU(m_host.users[i].user_name);
        in->Append(name);
        if (m_host.users[i].password_flag == 0) target->Append(name);
    }
    if (!m_update && m_host.userCount > 0 && m_host.users[0].password_flag != 0) m_userType = 1;
    if (m_update) {
        // A Unix host's users differ by letter case.
        auto select = [&](wxComboBox* combo, const CString& name) {
            int found = -1;
            for (unsigned i = 0; i < combo->GetCount(); ++i) {
                CString entry = combo->GetString(i);
                if (m_host.unixHost ? entry == name : entry.CmpNoCase(name) == 0) {
                    found = static_cast<int>(i);
                    break;
                }
            }
            if (found < 0 && !name.empty()) found = combo->Append(name);
            if (found >= 0) combo->SetSelection(found);
        };
        select(in, m_inUser);
        select(target, m_targetUser);
    }
}

void CAddUpdateRules::OnUserSelected(int comboId) {
    auto* combo = dynamic_cast<wxComboBox*>(GetDlgItem(comboId));
    if (combo == nullptr) return;
    CString name = combo->GetStringSelection();
    int entry = FindRuleUserEntry(m_host.users, m_host.userCount, name, m_host.unixHost);
    UpdateData(TRUE);
    if (comboId == IDC_RULE_IN_USER) {
        m_inUser = name;
        if (entry >= 0) {
            m_userType = m_host.users[entry].password_flag ? 1 : 0;
            m_inDomain = CStringU(m_host.users[entry].domain);
        }
    } else {
        m_targetUser = name;
        if (entry >= 0) m_targetDomain = CStringU(m_host.users[entry].domain);
    }
    m_loading = true;
    UpdateData(FALSE);
    m_loading = false;
    m_modified = 1;
}

void CAddUpdateRules::OnValuesChanged(bool updateStates) {
    if (m_loading) return;
    // Every change is checked at once, so a wrong character is reported
    // while it is typed.
    m_loading = true;
    UpdateData(TRUE);
    if (updateStates) {
        UpdateSSLControls();
        UpdateActionControls();
        UpdateRuleEnabled();
    }
    m_loading = false;
    m_modified = 1;
}

void CAddUpdateRules::UpdateSSLControls() {
    const int ids[] = {IDC_RULE_SSL_APPLY, IDC_RULE_WITH_SSL, IDC_RULE_WITHOUT_SSL};
    if (!SslSupported()) {
        for (int id : ids)
            if (wxWindow* w = GetDlgItem(id)) w->Disable();
        m_ssl_apply = 0;
        m_radio_ssl = 0;
        bool loading = m_loading;
        m_loading = true;
        UpdateData(FALSE);
        m_loading = loading;
        return;
    }
    if (wxWindow* w = GetDlgItem(IDC_RULE_SSL_APPLY)) w->Enable();
    for (int id : {IDC_RULE_WITH_SSL, IDC_RULE_WITHOUT_SSL})
        if (wxWindow* w = GetDlgItem(id)) w->Enable(m_ssl_apply != 0);
}

void CAddUpdateRules::UpdateActionControls() {
    bool accept = m_action == 0;
    if (wxWindow* w = GetDlgItem(IDC_RULE_TARGET_USER)) w->Enable(accept);
    if (wxWindow* w = GetDlgItem(IDC_RULE_TARGET_DOMAIN)) w->Enable(accept && !m_host.unixHost);
}

void CAddUpdateRules::UpdateRuleEnabled() {
    std::vector<int> kept = {IDC_RULE_ENABLE, IDCANCEL, IDC_RULE_OK};
    if (m_host.unixHost) {
        kept.push_back(IDC_RULE_IN_DOMAIN);
        kept.push_back(IDC_RULE_TARGET_DOMAIN);
    }
    EnableWindowChildren(this, m_enabled ? TRUE : FALSE, &kept);
    if (m_enabled) {
        UpdateActionControls();
        UpdateSSLControls();
    }
}

int CAddUpdateRules::GetSSL() const {
    return RuleSslCode(m_radio_ssl, m_ssl_apply);
}

void CAddUpdateRules::SetSSL(int code) {
    RuleSslFromCode(code, m_radio_ssl, m_ssl_apply);
}

void CAddUpdateRules::OnAdvanced() {
    CRuleAdvancedDlg dialog(m_update, m_host, this);
    dialog.m_user_pair = m_user_pair;
    if (dialog.DoModal() != IDOK) return;
    m_user_pair = dialog.m_user_pair;
    if (dialog.m_modified) m_modified = 1;
}

BOOL CAddUpdateRules::SetUserPairData() {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CAddUpdateRules::SetUserPairData");
    if (m_user_pair == nullptr) {
        GuiAssertFailed(__FILE__, __LINE__, "GUI_ASSERT_RET", "user pair", kEditRulesCaption);
        err_add_error(ERR_GEN_PARAMS, "CAddUpdateRules::SetUserPairData", "user pair");
        CheckError(this, "Error in storing rule", kEditRulesCaption, TRUE, MB_OK | MB_ICONSTOP,
                   FALSE);
        return FALSE;
    }
    // Every name was checked to fit its field.
    struct Name {
        const CString& text;
        char* field;
    } names[] = {{m_inUser, m_user_pair->target.user_name},
                 {m_inDomain, m_user_pair->target.domain},
                 {m_targetUser, m_user_pair->local.user_name},
                 {m_targetDomain, m_user_pair->local.domain}};
    for (const Name& name : names) {
        if (!FitsVuField(name.text)) {
            CheckError(this, "Error in storing rule", kEditRulesCaption, FALSE, MB_OK | MB_ICONSTOP,
                       FALSE);
            return FALSE;
        }
    }
    if (!m_description.empty()) {
        char* copy = strdup(Utf8(m_description).c_str());
        if (copy == nullptr) {
            CheckError(this, "Error in storing rule", kEditRulesCaption, TRUE, MB_OK | MB_ICONSTOP,
                       FALSE);
            return FALSE;
        }
        std::free(m_user_pair->description);
        m_user_pair->description = copy;
    }
    m_user_pair->approve = m_action == 0 ? 1 : 0;
    for (const Name& name : names) {
        std::string bytes = Utf8(name.text);
        std::memcpy(name.field, bytes.c_str(), bytes.size() + 1);
    }
    m_user_pair->target.password_flag = m_userType == 1 ? 1 : 0;
    m_user_pair->stop_search = m_stopSearch ? 1 : 0;
    m_user_pair->requester_ssl = SslSupported() ? GetSSL() : 0;
    m_user_pair->enabled = m_enabled ? 1 : 0;
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CAddUpdateRules::SetUserPairData");
    return TRUE;
}

void CAddUpdateRules::OnMyOk() {
    if (!UpdateData(TRUE)) return;
    if (!SetUserPairData()) return;
    if (m_description != m_loadedDescription) m_modified = 1;
    // The record is stored: what the advanced dialog left is kept.
    if (m_filtersKept) FreeFilters(m_keptFilters);
    m_filtersKept = false;
    EndDialog(IDOK);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kAdvancedTemplate, &kRuleTemplate};
}  // namespace
