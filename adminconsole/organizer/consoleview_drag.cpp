// Drag and drop in the Organizer's hosts tree: a host or a group is
// dragged onto a group and moved there, or copied with Ctrl held at the
// drop. The tree changes first and the organizer after it; when the
// organizer refuses, the box says so and a Refresh shows the organizer's
// state again.
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <new>
#include <string>

#include "baselib/debug.h"
#include "core/organizer/host_file_names.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "nodelink.h"
#include "organizer/consoleview.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/installation.h"
#include "shell/local_files.h"
#include "shell/version_numbers.h"

#define GUI_ASSERT_CAPTION "Hosts Tree"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
// Groups are copied and moved on organizers from this version on.
constexpr double kGroupDragVersion = 2.007;

// The bytes are copied into an owning string, because the buffer from utf8_str() is gone once this
// returns. The callers' Utf8(x).c_str() therefore stays valid until the end of the call it is an
// argument of, but the pointer must not be kept longer.
std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Asked twice for a group copy: by CanDrag before the drag starts, and by DropOn just before the
// organizer call. Only the address of nodelink_copy_dir is handed over here; nothing is copied.
bool CopyDirAvailable(bool show) {
    return GuiCheckFunction(reinterpret_cast<const void*>(&nodelink_copy_dir), "nodelink_copy_dir",
                            "nodelink", show ? TRUE : FALSE) != FALSE;
}

// Refresh only marks the window for painting; Update paints it at once, so the tree is up to date
// before a message box blocks the user.
void Redraw(wxWindow* window) {
    window->Refresh(true);
    window->Update();
}

}  // namespace

// The handlers hang on the tree, not on the form, so the mouse positions they get are already in
// the tree's client coordinates. The capture-lost handler belongs to the set: wxWidgets expects a
// window that captures the mouse to handle that event.
void CVx_admin_consoleView::BindDrag() {
    m_tree->Bind(wxEVT_TREE_BEGIN_DRAG, &CVx_admin_consoleView::OnBeginDragTree, this);
    m_tree->Bind(wxEVT_MOTION, &CVx_admin_consoleView::OnDragMotion, this);
    m_tree->Bind(wxEVT_LEFT_UP, &CVx_admin_consoleView::OnDragLeftUp, this);
    m_tree->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVx_admin_consoleView::OnDragCaptureLost, this);
}

// The root has no parent item and so cannot be dragged. A host needs no further check. A group
// must pass the version and function checks even if it ends up being moved, because copy or move
// is decided only at the drop.
bool CVx_admin_consoleView::CanDrag(const wxTreeItemId& item) {
    CTreeNode* node = m_tree->GetNode(item);
    if (!item.IsOk() || !m_tree->GetItemParent(item).IsOk() || node == nullptr) return false;
    if (node->m_kind != kNodeGroup) return true;
    CCommunication* organizer = GetCommunication();
    // Stays empty when there is no communication object; the version check below receives that
    // empty value.
    std::optional<double> version;
    if (organizer != nullptr) version = organizer->m_remoteVersion;
    return GuiCheckControllerVersion(version, kGroupDragVersion,
                                     "Cannot copy group on connected server version.Please "
                                     "contact support for a newer version",
                                     kHostsViewCaption, m_form) &&
           CopyDirAvailable(true);
}

bool CVx_admin_consoleView::StartDragImage(const wxTreeItemId& item, const wxPoint& treePoint) {
    auto* image = new (std::nothrow) wxDragImage(*m_tree, const_cast<wxTreeItemId&>(item));
    if (image == nullptr) return false;
    wxRect text;
    wxPoint hotSpot(8, 8);
    // The hot spot is the cursor's offset inside the item's text, so the image does not jump when
    // the drag starts. With the text at (40, 100) and the cursor at (52, 106) it is (12, 6); (8,
    // 8) serves when the tree gives no rectangle.
    if (m_tree->GetBoundingRect(item, text, true)) hotSpot = treePoint - text.GetTopLeft();
    if (!image->BeginDrag(hotSpot, m_tree, false)) {
        delete image;
        return false;
    }
    // The member is set only once BeginDrag has succeeded. On failure the image is deleted here
    // and EndDragging has nothing to clean up.
    m_dragImage = image;
    return true;
}

void CVx_admin_consoleView::OnBeginDragTree(wxTreeEvent& event) {
    // The tree's own dragging is never allowed: the view drags.
    wxTreeItemId item = event.GetItem();
    // The two state tests come first because CanDrag can put up a message box, which must not
    // happen in the middle of a drag or a label edit.
    if (IsDragging() || IsEditingLabel() || !CanDrag(item)) return;
    if (!StartDragImage(item, event.GetPoint())) {
        new_dbg_str(kConsoleTraceMask, "OnBeginDragTree: no drag image\n");
        return;
    }
    m_tree->SetFocus();
    // This item is the drag state itself: IsDragging() tests nothing else. It is set after the
    // image exists, so the early returns above leave no half-started drag.
    m_dragItem = item;
    m_dragImage->Show();
    m_dragImage->Move(event.GetPoint());
    // Captured only when not yet held, since wxWidgets stacks captures and EndDragging releases
    // just one.
    if (!m_tree->HasCapture()) m_tree->CaptureMouse();
}

void CVx_admin_consoleView::OnDragMotion(wxMouseEvent& event) {
    if (!IsDragging()) return event.Skip();
    wxPoint point = event.GetPosition();
    // Hidden before the tree scrolls, expands or changes its highlight, so that the painting does
    // not mix with the image. It comes back only over a group.
    if (m_dragImage != nullptr) m_dragImage->Hide();
    bool overTree = m_tree->GetClientRect().Contains(point);
    int flags = 0;
    wxTreeItemId hit = overTree ? m_tree->HitTest(point, flags) : wxTreeItemId();
    CTreeNode* node = m_tree->GetNode(hit);
    if (hit.IsOk()) {
        // The tree scrolls under the cursor.
        wxTreeItemId above = m_tree->GetPrevVisible(hit);
        wxTreeItemId below = m_tree->GetNextVisible(hit);
        if (above.IsOk()) m_tree->EnsureVisible(above);
        if (below.IsOk()) m_tree->EnsureVisible(below);
    }
    if (node != nullptr && node->m_kind == kNodeGroup) {
        m_tree->SetCursor(wxCursor(wxCURSOR_ARROW));
        if (hit != m_tree->GetItemParent(m_dragItem)) {
            m_tree->SetDropHighlightItem(hit);
            m_tree->EnsureVisible(hit);
            // Opening the group under the cursor lets the user reach its subgroups within the same
            // drag.
            if (m_tree->ItemHasChildren(hit)) m_tree->Expand(hit);
        }
        if (m_dragImage != nullptr) {
            m_dragImage->Move(point);
            m_dragImage->Show();
        }
    } else {
        m_tree->SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
        // The drop takes its target from the highlight, so clearing it makes a release over a host
        // or empty space change nothing.
        m_tree->SetDropHighlightItem(wxTreeItemId());
    }
}

void CVx_admin_consoleView::OnDragLeftUp(wxMouseEvent& event) {
    if (!IsDragging()) return event.Skip();
    OnDropTreeItem(event.GetPosition());
}

void CVx_admin_consoleView::OnDragCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse: the drag ends without a change.
    if (IsDragging()) EndDragging(true);
}

// Ctrl, the highlighted target and the dragged item are read first, because EndDragging clears the
// last two.
void CVx_admin_consoleView::OnDropTreeItem(const wxPoint& treePoint) {
    bool overTree = m_tree->GetClientRect().Contains(treePoint);
    bool copy = wxGetKeyState(WXK_CONTROL);
    wxTreeItemId target = m_tree->GetDropHighlightItem();
    wxTreeItemId dragged = m_dragItem;
    // The mouse is free again before any box is shown.
    EndDragging(true);
    if (overTree && target.IsOk()) DropOn(dragged, target, copy);
    Redraw(m_tree);
}

// May be called with no drag running, as MoveTreeItem does after a drop: each step tests its
// state, and deleting a null image does nothing. Without withImage the image is deleted but not
// hidden or ended first.
void CVx_admin_consoleView::EndDragging(bool withImage) {
    if (IsDragging()) {
        if (withImage && m_dragImage != nullptr) {
            m_dragImage->Hide();
            m_dragImage->EndDrag();
        }
        // Cleared before the mouse is released, so a handler run by the release finds no drag in
        // progress.
        m_dragItem = wxTreeItemId();
        m_tree->SetDropHighlightItem(wxTreeItemId());
    }
    delete m_dragImage;
    m_dragImage = nullptr;
    // After a lost capture the tree no longer holds the mouse, and releasing it again would trip a
    // wxWidgets assertion.
    if (m_tree->HasCapture()) m_tree->ReleaseMouse();
    m_tree->SetCursor(wxNullCursor);
}

void CVx_admin_consoleView::DropOn(const wxTreeItemId& dragged, const wxTreeItemId& target,
                                   bool copy) {
    CTreeNode* draggedNode = m_tree->GetNode(dragged);
    CTreeNode* targetNode = m_tree->GetNode(target);
    if (draggedNode == nullptr || targetNode == nullptr) return;
    // Must be refused before the tree is touched: MoveBranch would otherwise meet its own new item
    // among the children it walks and never come to an end.
    if (m_tree->IsSubItem(dragged, target)) {
        CheckError(m_form,
                   CString::Format("Cannot %s [%s] into [%s]: The destination group is a "
                                   "subgroup of the source group",
                                   copy ? "copy" : "move", draggedNode->m_name, targetNode->m_name),
                   kHostsViewCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    // A move rewrites the node's path: the organizer is told the old one.
    const CString oldPath = draggedNode->m_path;
    const CString name = draggedNode->m_name;
    const CString groupName = targetNode->m_name;
    const bool host = draggedNode->m_kind == kNodeHost;
    wxTreeItemId made = MoveTreeItem(dragged, target, copy, wxTreeItemId());
    if (!made.IsOk()) return;
    SortChildren(m_tree->GetItemParent(made));
    CTreeNode* node = m_tree->GetNode(made);
    nodelink_session* session = OrganizerSession();
    // One rename serves hosts and groups alike. With "/" as separator, host h1 dragged from group
    // A to group B is sent as A/h1 to B/h1. Only a result of 1 counts as success.
    if (!copy) {
        if (nodelink_rename_file(session, Utf8(oldPath).c_str(), Utf8(node->m_path).c_str()) != 1)
            CheckError(m_form, CString::Format("Failed to move node [%s] \n", name),
                       kHostsViewCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    if (host) return CopyHostOnOrganizer(oldPath, name, node->m_path, groupName);
    if (CopyDirAvailable(true) &&
        nodelink_copy_dir(session, Utf8(oldPath).c_str(), Utf8(node->m_path).c_str(), 1) != 1)
        CheckError(m_form, CString::Format("Failed to copy node [%s] \n", node->m_name),
                   kHostsViewCaption, TRUE, kErrorBox, FALSE);
}

// A host is copied by way of a temporary local file: fetched from the old path, then stored under
// the new one. The store is tried only after a successful fetch.
void CVx_admin_consoleView::CopyHostOnOrganizer(const CString& from, const CString& name,
                                                const CString& to, const CString& groupName) {
    nodelink_session* session = OrganizerSession();
    CString local;
    if (!GuiUniqueName(local, CString::Format("__em_copy_item_local_%s.cf", FileNamePart(name)),
                       TRUE))
        return;
    if (nodelink_get_file(session, Utf8(from).c_str(), Utf8(local).c_str(), 0) != 1) {
        CheckError(m_form, CString::Format("Failed to copy host [%s].\n", name), kHostsViewCaption,
                   TRUE, kErrorBox, FALSE);
    } else if (nodelink_put_file(session, Utf8(local).c_str(), Utf8(to).c_str(), 0) != 1) {
        CheckError(
            m_form,
            CString::Format("Failed to create a new host [%s] under [%s] \n", name, groupName),
            kHostsViewCaption, TRUE, kErrorBox, FALSE);
    }
    // Reached after success and after either failure, so the temporary file does not stay behind.
    GuiDeletePlainFile(local);
}

// Checks the move and leaves the work to MoveBranch. An invalid result means that nothing was
// made; callers must test it before using the item.
wxTreeItemId CVx_admin_consoleView::MoveTreeItem(const wxTreeItemId& source,
                                                 const wxTreeItemId& group, bool copy,
                                                 const wxTreeItemId& after) {
    if (!source.IsOk() || !group.IsOk() || source == group) return wxTreeItemId();
    CTreeNode* sourceNode = m_tree->GetNode(source);
    CTreeNode* groupNode = m_tree->GetNode(group);
    GUI_ASSERT_RET(sourceNode != nullptr && groupNode != nullptr, wxTreeItemId());
    // A group the tree has not read yet is read first, so that a name it
    // holds is found.
    if (m_tree->ItemHasChildren(group) && m_tree->GetChildrenCount(group, false) == 0)
        m_tree->AddTreeLevel(group);
    CString label = m_tree->GetItemText(source);
    // The first test catches a drop into the group the item is already in, so a copy beside its
    // original is refused too.
    if (m_tree->GetItemParent(source) == group || m_tree->FindChildItem(group, label).IsOk()) {
        EndDragging(true);
        Redraw(m_tree);
        CheckError(m_form,
                   CString::Format("Failed to move [%s] to [%s].\nItem with the same name "
                                   "already exists.\n",
                                   label, m_tree->GetItemText(group)),
                   kHostsViewCaption, FALSE, kErrorBox, FALSE);
        return wxTreeItemId();
    }
    return MoveBranch(source, group, copy, after);
}

// Works top down: the item is made and its path set before its children follow, since each child
// builds its path from its new parent's. A move hands the same CTreeNode to the new item, while a
// copy makes a new one at every level.
wxTreeItemId CVx_admin_consoleView::MoveBranch(const wxTreeItemId& source,
                                               const wxTreeItemId& group, bool copy,
                                               const wxTreeItemId& after) {
    CTreeNode* sourceNode = m_tree->GetNode(source);
    CTreeNode* groupNode = m_tree->GetNode(group);
    GUI_ASSERT_RET(sourceNode != nullptr && groupNode != nullptr, wxTreeItemId());
    CString label = m_tree->GetItemText(source);
    CTreeNode* node = sourceNode;
    if (copy) {
        node = new (std::nothrow) CTreeNode;
        GUI_ASSERT_RET(node != nullptr, wxTreeItemId());
        // The copy has no connection, no sheet thread and no sheet.
        node->CopyDetached(*sourceNode);
    }
    auto* data = new CTreeNodeData(node);
    int image = m_tree->GetItemImage(source, wxTreeItemIcon_Normal);
    int selectedImage = m_tree->GetItemImage(source, wxTreeItemIcon_Selected);
    wxTreeItemId made = after.IsOk()
                            ? m_tree->InsertItem(group, after, label, image, selectedImage, data)
                            : m_tree->AppendItem(group, label, image, selectedImage, data);
    if (!GUI_ASSERT(made.IsOk())) {
        // In a move the node still belongs to the source item, so the data lets go of it before
        // being deleted. A failed copy's node has no other owner and is left with the data.
        if (!copy) data->Release();
        delete data;
        return wxTreeItemId();
    }
    // In a move this overwrites the source's own path. Group path B and label G give B/G with "/"
    // as separator, and a child h1 then gets B/G/h1.
    node->m_path = JoinNodePath(groupNode->m_path, m_tree->GetSeparator(), label);
    // Taken from the flag, not from the loaded children: a group not read yet keeps its expand
    // button at the new place and can still be read there.
    m_tree->SetItemHasChildren(made, m_tree->ItemHasChildren(source));
    m_tree->SetItemHasChildren(group, true);
    // The loaded branch goes along, every path below rebuilt on the way.
    wxTreeItemIdValue cookie;
    if (copy) {
        for (wxTreeItemId child = m_tree->GetFirstChild(source, cookie); child.IsOk();
             child = m_tree->GetNextChild(source, cookie)) {
            if (!MoveBranch(child, made, true, wxTreeItemId()).IsOk()) return wxTreeItemId();
        }
    } else {
        // Each pass deletes the child it moved, which would invalidate the cookie, so the walk
        // starts over at the first child. With children a and b, a goes first, then b is the
        // first, then none is left.
        for (wxTreeItemId child = m_tree->GetFirstChild(source, cookie); child.IsOk();
             child = m_tree->GetFirstChild(source, cookie)) {
            if (!MoveBranch(child, made, false, wxTreeItemId()).IsOk()) return wxTreeItemId();
        }
        // Deleting an item deletes its data. The node now belongs to the new item, so the old data
        // must release it first or the new item would point to freed memory.
        if (auto* old = dynamic_cast<CTreeNodeData*>(m_tree->GetItemData(source))) old->Release();
        m_tree->Delete(source);
    }
    m_tree->UpdateItemLook(made);
    return made;
}
