// The dialogs of one security rule: CAddUpdateRules, in which a rule is
// added or changed (incoming user, action, target user, SSL condition,
// description), and CRuleAdvancedDlg, its "Advanced Rule Filters" (the
// requester users, domains, nodes, subnets, netmask and applications and
// the target applications). Both edit the rule record in place.
#pragma once

#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"
#include "ui/dialog.h"

class CButtonST;
class CListOptionsCtrl;
class CSortListCtrl;
class CTreeNode;

enum RuleDialogId : int {
    IDD_ADD_UPDATE_RULES = 1014,
    IDC_RULE_ENABLE = 1014,
    IDC_RULE_REAL = 1002,
    IDC_RULE_VIRTUAL = 1006,
    IDC_RULE_IN_USER = 1008,
    IDC_RULE_IN_DOMAIN = 1005,
    IDC_RULE_SSL_APPLY = 21003,
    IDC_RULE_WITH_SSL = 21004,
    IDC_RULE_WITHOUT_SSL = 21005,
    IDC_RULE_ADVANCED = 29066,
    IDC_RULE_ACCEPT = 1011,
    IDC_RULE_REJECT = 1012,
    IDC_RULE_TARGET_USER = 1009,
    IDC_RULE_TARGET_DOMAIN = 1007,
    IDC_RULE_STOP = 1013,
    IDC_RULE_DESCRIPTION = 29068,
    IDC_RULE_OK = 29038,

    IDD_RULE_ADVANCED = 5012,
    IDC_ADV_USERS = 29044,
    IDC_ADV_USERS_ADD = 29042,
    IDC_ADV_USERS_REMOVE = 29043,
    IDC_ADV_DOMAINS = 29047,
    IDC_ADV_DOMAINS_ADD = 29045,
    IDC_ADV_DOMAINS_REMOVE = 29046,
    IDC_ADV_NODES = 29041,
    IDC_ADV_NODES_ADD = 29039,
    IDC_ADV_NODES_REMOVE = 29040,
    IDC_ADV_SUBNETS = 29050,
    IDC_ADV_SUBNETS_ADD = 29048,
    IDC_ADV_SUBNETS_REMOVE = 29049,
    IDC_ADV_NETMASKS = 29053,
    IDC_ADV_NETMASKS_ADD = 29051,
    IDC_ADV_NETMASKS_REMOVE = 29052,
    IDC_ADV_REQ_APPS = 29056,
    IDC_ADV_REQ_APPS_ADD = 29054,
    IDC_ADV_REQ_APPS_REMOVE = 29055,
    IDC_ADV_TARGET_APPS = 29059,
    IDC_ADV_TARGET_APPS_ADD = 29057,
    IDC_ADV_TARGET_APPS_REMOVE = 29058,
    IDC_ADV_HELP = 9,
};

inline constexpr int kHelpRuleDialogs = 88;
inline constexpr const char* kAdvancedCaption = "Edit Advanced Rule Filters";
// The host version from which rules take an SSL condition.
inline constexpr double kSslSecurityVersion = 2.027;

// What the rule dialogs need to know of the host.
struct RuleHostFacts {
    CString name;
    int components = 0;
    double version = 0;
    bool online = false;  // a session exists
    bool unixHost = false;
    // The host's users (the virtual users page's list; not owned).
    const valid_user* users = nullptr;
    int userCount = 0;
};

// The facts of a host node (an empty set without one).
ADMINCONSOLE_API RuleHostFacts RuleHostFactsOf(CTreeNode* node);

class ADMINCONSOLE_API CRuleAdvancedDlg : public ui::Dialog {
  public:
    CRuleAdvancedDlg(int update, const RuleHostFacts& host, wxWindow* parent = nullptr);
    ~CRuleAdvancedDlg() override;

    BOOL OnInitDialog() override;
    void OnCancel() override { ui::Dialog::OnCancel(); }
    void OnMyOk();

    int m_update = 0;
    RuleHostFacts m_host;
    user_pair* m_user_pair = nullptr;
    int m_modified = 0;

    CSortListCtrl* List(int id) const;
    CListOptionsCtrl* Netmasks() const { return m_netmasks; }
    CButtonST* Button(int id) const;

  private:
    struct ListSlot {
        int list, add, remove;
        const char* title;
        const char* word;
        CSortListCtrl* control;
    };
    void InitLists();
    void InitButtons();
    void LoadUserData();
    BOOL SaveUserData();
    void OnAdd(CSortListCtrl* list);
    void OnRemove(CSortListCtrl* list);
    void OnAddNetmask();
    void OnRemoveNetmask();
    void OnCharHook(wxKeyEvent& event);
    CSortListCtrl* ListHoldingFocus() const;
    bool NetmaskHoldsFocus() const;

    std::vector<ListSlot> m_lists;
    CListOptionsCtrl* m_netmasks = nullptr;
    std::vector<CButtonST*> m_buttons;
    int m_netmaskRow = -1;
};

class ADMINCONSOLE_API CAddUpdateRules : public ui::Dialog {
  public:
    CAddUpdateRules(const RuleHostFacts& host, wxWindow* parent = nullptr);
    ~CAddUpdateRules() override;

    BOOL OnInitDialog() override;
    // Enter and IDOK never close the dialog: its own OK (29038) checks
    // and stores first.
    void OnOK() override {}
    void OnCancel() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnMyOk();
    void OnAdvanced();
    int GetSSL() const;
    void SetSSL(int code);

    RuleHostFacts m_host;
    int m_update = 0;
    user_pair* m_user_pair = nullptr;
    int m_modified = 0;

    int m_enabled = 1;
    CString m_description;
    int m_userType = 1;  // 0 Real, 1 Virtual
    CString m_inUser;
    CString m_inDomain;
    int m_ssl_apply = 0;
    int m_radio_ssl = -1;
    int m_action = 0;  // 0 Accept, 1 Reject
    CString m_targetUser;
    CString m_targetDomain;
    int m_stopSearch = 0;

  private:
    void GetUserPairData();
    BOOL SetUserPairData();
    void FillUserCombos();
    void UpdateSSLControls();
    void UpdateActionControls();
    void UpdateRuleEnabled();
    bool SslSupported() const;
    void OnValuesChanged(bool updateStates);
    void OnUserSelected(int comboId);
    void KeepFilters();
    void RestoreFilters();

    CString m_loadedDescription;
    bool m_loading = false;
    // The record's seven filter lists as the dialog found them: Cancel puts
    // them back after a confirmed advanced dialog.
    user_pair m_keptFilters{};
    bool m_filtersKept = false;
};
