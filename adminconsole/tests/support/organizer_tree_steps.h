// An operator's steps in the Organizer's tree, for the road's checks that
// lay out a group and its hosts before they drive a window.
#pragma once

#include <wx/treebase.h>

#include <cstdlib>

#include "baselib/conf.h"
#include "core/organizer/rules.h"
#include "core/shell/stringu.h"
#include "organizer/consoleview.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/connection_defaults.h"

namespace consoletest {

// A label edit ended with the text, as the operator's Enter would.
inline void RenameItem(CMyTreeCtrl* tree, const wxTreeItemId& item, const char* text) {
    if (tree->GetEditControl() != nullptr) tree->EndEditLabel(item, true);
    wxTreeEvent event(wxEVT_TREE_END_LABEL_EDIT, tree, item);
    event.SetLabel(text);
    tree->GetEventHandler()->ProcessEvent(event);
    if (tree->GetEditControl() != nullptr) tree->EndEditLabel(item, true);
}

// A group under `parent` named `name` through Add Group; invalid when it
// was not added or did not take the name.
inline wxTreeItemId AddGroup(CVx_admin_consoleView* view, const wxTreeItemId& parent,
                             const char* name) {
    CMyTreeCtrl* tree = view->GetTree();
    tree->SelectItem(parent);
    view->OnAdminMenuAddGroup();
    wxTreeItemId group = tree->FindChildItem(parent, kNewGroupName);
    if (group.IsOk()) RenameItem(tree, group, name);
    return tree->FindChildItem(parent, name);
}

// A host 127.0.0.1 on `port` in `group` through Add Host, its node file
// holding the account's credentials as Connect would keep them (kept on
// the organizer's server); invalid when any step failed.
inline wxTreeItemId AddLoopbackHost(CVx_admin_consoleView* view, const wxTreeItemId& group,
                                    int port, const char* user, const CString& password) {
    CMyTreeCtrl* tree = view->GetTree();
    tree->SelectItem(group);
    view->OnAdminMenuAddNode();
    wxTreeItemId host = tree->FindChildItem(group, kNewHostName);
    if (!host.IsOk()) return host;
    RenameItem(tree, host, "127.0.0.1");
    if (tree->GetItemText(host) != "127.0.0.1") return wxTreeItemId();
    CTreeNode* node = tree->GetNode(host);
    char* enciphered = nullptr;
    if (!node->GetNodeFromServer() || !Encrypt(password, &enciphered)) return wxTreeItemId();
    conf_set_string_field_by_const(node->m_nodeFile, 73, user);
    conf_set_string_field_by_const(node->m_nodeFile, 74, enciphered);
    conf_set_bool_field_by_const(node->m_nodeFile, 76, 1);
    conf_set_int_field_by_const(node->m_nodeFile, 77, 10);
    conf_set_bool_field_by_const(node->m_nodeFile, 78, 1);
    conf_set_int_field_by_const(node->m_nodeFile, 79, port);
    std::free(enciphered);
    if (!node->WriteNode() || !node->SetNodeOnServer()) return wxTreeItemId();
    return host;
}

}  // namespace consoletest
