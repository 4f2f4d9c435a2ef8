// CAdminNodePropPage_Rules: the "Rules" page of a host's property sheet.
// It edits the host's security rule base on local copies (the rule list),
// and installs a saved rule base on the host with a generated script that
// backs up, replaces and restores on failure (CRuleBaseStorage).
#pragma once

#include <memory>

#include "admintools/rules_listctrl.h"
#include "admintools/rules_storage.h"
#include "organizer/host_calls.h"
#include "organizer/node_page.h"

class CAdminNodePropPage_VU;
class wxToolBar;

enum RulesPageId : int {
    IDD_ADMIN_NODE_RULES = 1012,
    IDC_RULES_LIST = 1099,
    IDC_RULES_TOOLBAR_PLACE = 1609,
    IDC_RULES_ROOT_ONLY_NOTE = 1610,
    IDR_RULES_TOOLBAR = 133,
};

// The tool bar's string resources: a status text, a newline, a tool tip.
ADMINCONSOLE_API CString RulesCommandString(int id);
// What a tool tip shows: the part after the first newline, at most
// `limit` characters; empty for an id without a string.
ADMINCONSOLE_API CString RulesToolTipText(int id, size_t limit);

class ADMINCONSOLE_API CAdminNodePropPage_Rules : public CAdminNodePage {
  public:
    CAdminNodePropPage_Rules();
    ~CAdminNodePropPage_Rules() override;

    // Takes the node's component flags: the engine's files are edited too
    // on a satellite (0x4) or a J5 edge (0x40).
    void SetNode(CTreeNode* node) override;
    void SetUsersPage(CAdminNodePropPage_VU* page);
    BOOL GetSecurityFileFromServer();
    BOOL SaveRules();
    // Installs the rules of another host's fetched core security file (the
    // propagate wizard's, whose pages are never shown and have no list).
    BOOL SaveRulesFrom(const CString& securityFile);
    void OnSaveRules();
    int QuerySaveChanges(unsigned style) { return OnSavePrompt(style); }

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override { return KillActiveWithPrompt(); }
    int OnSavePrompt(unsigned style) override;

    void UpdateToolBarButtons();
    // Whether this account may change the host's rule base: the one rule
    // that the list's commands, Save and the question at leaving follow.
    bool MaySaveRules();

    // Tests put a recording host, and what the node would say of it, in
    // place of the client library's.
    void SetHostCalls(std::unique_ptr<HostCalls> host, const RuleHostInfo& info) {
        m_testHost = std::move(host);
        m_testInfo = info;
        m_rootCopy = info.root != nullptr ? *info.root : CString();
        m_testInfo.root = &m_rootCopy;
    }
    CRulesListCtrl* GetList() const { return m_list; }
    wxToolBar* GetToolBar() const { return m_toolbar; }
    CRuleBaseStorage& Storage() { return m_storage; }

    int m_rule_files = 0;

  private:
    bool CreateRulesToolBar();
    void ShowRootOnlyNote();
    HostCalls* Host();
    RuleHostInfo HostInfo();
    void OnCharHook(wxKeyEvent& event);

    CRulesListCtrl* m_list = nullptr;
    wxToolBar* m_toolbar = nullptr;
    CAdminNodePropPage_VU* m_users_page = nullptr;
    CRuleBaseStorage m_storage;
    std::unique_ptr<HostCalls> m_host;
    std::unique_ptr<HostCalls> m_testHost;
    CString m_rootCopy;
    RuleHostInfo m_testInfo;
};
