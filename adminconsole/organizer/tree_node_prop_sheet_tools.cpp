/*
 * Adds the SSL, Tools and Debug pages to a host's sheet, each under its own condition, and runs
 * the save prompts of SSL and Debug at the end. SetNode must come before the Add calls, since a
 * null node makes each of them return without a page.
 */
#include "organizer/tree_node_prop_sheet_tools.h"

#include "baselib/debug.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/communication.h"

bool ConsoleTraceEnabled() {
    return (IsJ5Console() ? keytables_j5_trace_enabled() : keytables_trace_enabled()) != 0;
}

void CNodeSheetToolPages::SetNode(CTreeNode* node) {
    m_node = node;
    m_ssl.SetNode(node);
    m_tools.SetNode(node);
    m_debug.SetNode(node);
}

void CNodeSheetToolPages::AddSslPage(CTreeNodePropSheet& sheet) {
    if (m_node == nullptr) return;
    CCommunication* connection = m_node->GetConnection();
    if (connection != nullptr && connection->m_remoteVersion >= kSslPageVersion)
        sheet.AddNodePage(m_ssl, kHelpSslPage);
}

void CNodeSheetToolPages::AddToolsPage(CTreeNodePropSheet& sheet) {
    if (m_node != nullptr) sheet.AddNodePage(m_tools, kHelpToolsPage);
}

void CNodeSheetToolPages::AddDebugPage(CTreeNodePropSheet& sheet) {
    // Tested before GetDebugFile, so the host's debug file is asked for only while the console
    // traces.
    if (m_node == nullptr || !ConsoleTraceEnabled()) return;
    if (m_debug.GetDebugFile())
        sheet.AddNodePage(m_debug, kHelpOwnPage);
    else
        new_dbg_str(kConsoleTraceMask, "AddPages: no Debug page\n");
}

void CNodeSheetToolPages::RunEndPrompts(unsigned style) {
    for (CAdminNodePage* page :
         {static_cast<CAdminNodePage*>(&m_ssl), static_cast<CAdminNodePage*>(&m_debug)}) {
        // A page not yet initialised is skipped, so no prompt runs for it.
        if (page->IsInitialised()) page->OnSavePrompt(style);
    }
}
