// The host sheet's tool pages: SSL, Tools and, while the console traces,
// Debug. The sheet holds one of these and lets it add each page at its
// place among the sheet's own.
#pragma once

#include "core/shell/console_api.h"
#include "organizer/nodeproppage_debug.h"
#include "organizer/nodeproppage_ssl.h"
#include "organizer/nodeproppage_tools.h"

class CTreeNode;
class CTreeNodePropSheet;

class ADMINCONSOLE_API CNodeSheetToolPages {
  public:
    void SetNode(CTreeNode* node);
    // SSL from version 2.015 on.
    void AddSslPage(CTreeNodePropSheet& sheet);
    void AddToolsPage(CTreeNodePropSheet& sheet);
    // Debug while the console traces and the host's debug file is read.
    void AddDebugPage(CTreeNodePropSheet& sheet);
    void RunEndPrompts(unsigned style);

    CAdminNodePropPage_Tools& ToolsPage() { return m_tools; }
    CAdminNodePropPage_Debug& DebugPage() { return m_debug; }
    CAdminNodePropPageSSL& SslPage() { return m_ssl; }

  private:
    CTreeNode* m_node = nullptr;
    CAdminNodePropPageSSL m_ssl;
    CAdminNodePropPage_Tools m_tools;
    CAdminNodePropPage_Debug m_debug;
};

// Whether the console traces (the sheet then offers the Debug page).
ADMINCONSOLE_API bool ConsoleTraceEnabled();
