// CTreeNodePropSheet: a host's property sheet. It holds one object of each
// node page, reads each page's data from the connected host before adding
// it, and shows only the pages that fit the host. Apply serves as Help, OK
// is hidden, Cancel reads "&Close"; Enter on a control moves on as Tab.
#pragma once

#include <vector>

#include "admintools/nodeproppage_rules.h"
#include "admintools/nodeproppage_vu.h"
#include "core/shell/console_api.h"
#include "organizer/nodeproppage_email_config.h"
#include "organizer/nodeproppage_hosts.h"
#include "organizer/nodeproppage_info.h"
#include "organizer/nodeproppage_internal_processes.h"
#include "organizer/nodeproppage_sched.h"
#include "organizer/tree_node_prop_sheet_tools.h"
#include "ui/property_sheet.h"

class CTreeNode;

// Help contexts of the pages, by page.
enum NodePageHelpContext : int {
    kHelpInfoPage = 81,
    kHelpHostsPage = 82,
    kHelpSchedPage = 83,
    kHelpEmailPage = 84,
    kHelpVirtualUsersPage = 87,
    kHelpRulesPage = 88,
    kHelpSslPage = 90,
    kHelpToolsPage = 97,
    kHelpOwnPage = -1,  // the page handles help itself (F1 to its windows)
};

// Host versions from which more pages come.
inline constexpr double kSslPageVersion = 2.015;
inline constexpr double kInternalProcessesVersion = 2.01;

class ADMINCONSOLE_API CTreeNodePropSheet : public ui::PropertySheet {
  public:
    CTreeNodePropSheet(const CString& caption, wxWindow* parent = nullptr, int selectPage = 0);
    ~CTreeNodePropSheet() override;

    void SetNode(CTreeNode* node);
    // Reads the pages' data and adds the pages that fit the host; the
    // first failing read stops the building.
    void AddPages();
    void SetPropagateMode(int mode);
    // Makes the windows and gives the buttons their roles; FALSE on a
    // failure.
    BOOL InitSheet();
    // Help of the active page.
    void OnHelp();
    // The sheet's end: the pages' save prompts in order, then the window
    // goes.
    void CloseSheet();

    // A terminate request came (a disconnect or the node's end): the sheet
    // closes without asking, and a prompt cut short does not keep it.
    void SetTerminating() { m_terminating = true; }
    bool IsTerminating() const { return m_terminating; }

    int GetHelpContext(int index) const;
    CAdminNodePropPage_Info& InfoPage() { return m_info; }
    CAdminNodePropPage_Hosts& HostsPage() { return m_hosts; }
    CAdminNodePropPage_Sched& SchedPage() { return m_sched; }
    CAdminNodePropPage_VU& VirtualUsersPage() { return m_NodeVUPage; }
    CAdminNodePropPage_EmailConfig& EmailPage() { return m_email; }
    CAdminNodePropPage_InternalProcesses& InternalProcessesPage() { return m_internalProcesses; }
    CNodeSheetToolPages& ToolPages() { return m_toolPages; }
    CAdminNodePropPage_Rules& RulesPage() { return m_rules; }

  protected:
    void OnCancel() override;

  private:
    friend class CNodeSheetToolPages;
    void AddNodePage(CAdminNodePage& page, int helpContext);
    void RunEndPrompts();

    CString m_components;
    CAdminNodePropPage_Info m_info;
    CAdminNodePropPage_Hosts m_hosts;
    CAdminNodePropPage_Sched m_sched;
    CAdminNodePropPage_VU m_NodeVUPage;
    CAdminNodePropPage_EmailConfig m_email;
    CAdminNodePropPage_InternalProcesses m_internalProcesses;
    CNodeSheetToolPages m_toolPages;
    CAdminNodePropPage_Rules m_rules;
    CTreeNode* m_node = nullptr;
    std::vector<int> m_helpContexts;
    bool m_closing = false;
    bool m_terminating = false;
};
