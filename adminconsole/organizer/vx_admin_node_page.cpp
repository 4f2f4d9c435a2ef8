/*
 * Turns the answer to a page's save prompt into leave to close the sheet or change the page; only
 * IDCANCEL refuses.
 */
#include "organizer/vx_admin_node_page.h"

#include "organizer/vx_admin_tree_node.h"

namespace {
constexpr unsigned kPromptStyle = MB_YESNOCANCEL | MB_ICONQUESTION;
}

BOOL CAdminNodePage::OnQueryCancel() {
    if (OnSavePrompt(kPromptStyle) != IDCANCEL) return TRUE;
    // A refused close also withdraws the node's pending disconnect.
    if (m_node != nullptr) m_node->to_disconnect = 0;
    return FALSE;
}

BOOL CAdminNodePage::KillActiveWithPrompt() {
    if (OnSavePrompt(kPromptStyle) == IDCANCEL) return FALSE;
    return CPropertyPageLarge::OnKillActive();
}
