/*
 * Shows the organizer's directory of hosts and groups as a tree whose items each own a CTreeNode
 * through a CTreeNodeData. AddTreeLevel reads one directory level at a time; for the root it first
 * finds the separator and master directory and loads the account's host defaults, and RefreshItem
 * drops a group's children and reads them again. Check marks are kept in the node and mirrored in
 * the item's state image. Colours and bold type follow the node, the selection and the drop
 * target, and are brought up to date for the visible items in idle time.
 */
#include "organizer/tree_ctrl.h"

#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "shell/names_and_addresses.h"
#include "ui/threads.h"

#define GUI_ASSERT_CAPTION "Main Hosts Tree"
#include "shell/replicationutil.h"

namespace {

constexpr int kOutOfMemory = 4097;  // "out of memory (%s at %s-%d)"
constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr const char* kConsoleMenuText = "Con&sole";

// Returns a string of its own, so c_str() on the result is good only until the end of the full
// expression; the callers use it inside one call and do not keep the pointer.
std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// A missing directory (null) becomes an empty string, which Init tests for before it builds a
// path.
CString FromKeytables(const char* path) {
    return CString::FromUTF8(path != nullptr ? path : "");
}

// The line is the caller's __LINE__, since one taken here would name this function instead of the
// failed allocation.
void ReportOutOfMemory(const char* operation, int line) {
    err_set_error(kOutOfMemory, operation, __FILE__, line);
    CheckError(nullptr, CString(), kHostsTreeCaption, TRUE, kErrorBox, FALSE);
}

nodelink_session* Session() {
    return OrganizerSession();
}

// Whether the host refused the organizer's account its hosts tree (the
// tree and its settings are its administrators'): the error the host
// answered with ends in the system's access error.
bool AccessRefused() {
    // The test is on the words, not on a code: the message is searched at any position for this
    // machine's text for EACCES or EPERM.
    const std::string text = err_get_error_msg();
    return text.find(strerror(EACCES)) != std::string::npos ||
           text.find(strerror(EPERM)) != std::string::npos;
}

// One failure of reading the hosts tree's top: an account the host does
// not let administer it is told so once, in words of its own; any other
// failure shows its reason.
void ShowRootLevelError(wxWindow* parent, const CString& text) {
    if (!AccessRefused()) {
        CheckError(parent, text, kHostsTreeCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    // Without an organizer connection both names stay empty and the message shows empty brackets.
    CCommunication* organizer = g_consoleGlobals.pCommunication;
    CString user = organizer != nullptr ? organizer->m_user : CString();
    CString host = organizer != nullptr ? organizer->m_server : CString();
    DisplayString(parent,
                  CString::Format("The account [%s] may not administer host [%s]: its hosts are "
                                  "kept for the host's administrators (root and the members of "
                                  "its AdminGroup).\nUse Connect to Organizer for another host, "
                                  "or Refresh once the account has the rights.",
                                  user, host),
                  kHostsTreeCaption, kErrorBox);
}

// `from` moved towards `to` by `weight` (0 to 1).
wxColour Blend(const wxColour& from, const wxColour& to, double weight) {
    // The 0.5 turns the cut to a whole number into rounding. From 255 towards 0 by 0.35: 255 -
    // 89.25 + 0.5 = 166.25, so 166. With a weight of 0 to 1 the result stays within 0 to 255.
    auto mix = [weight](unsigned char a, unsigned char b) {
        return static_cast<unsigned char>(a + (static_cast<int>(b) - a) * weight + 0.5);
    };
    return wxColour(mix(from.Red(), to.Red()), mix(from.Green(), to.Green()),
                    mix(from.Blue(), to.Blue()));
}

}  // namespace

// Depends on its three colours only, so it works for light and dark themes alike. With black text
// on white, a disconnected host's text gets 89 in each channel and an untouchable item's
// background 224.
HostsTreeColours HostsTreeColoursFor(const wxColour& background, const wxColour& text,
                                     const wxColour& highlight) {
    HostsTreeColours colours;
    colours.background = background;
    colours.text = text;
    colours.selectedGroupText = text;
    // A host that is not connected is dimmed, never as far as the
    // background.
    colours.disconnectedText = Blend(text, background, 0.35);
    colours.selectedBackground = Blend(background, highlight, 0.25);
    // Further towards the highlight than the selection's 0.25, so the drop target stands out from
    // a selected item.
    colours.dropBackground = Blend(background, highlight, 0.4);
    colours.untouchableBackground = Blend(background, text, 0.12);
    return colours;
}

HostsTreeColours ThemeHostsTreeColours() {
    return HostsTreeColoursFor(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                               wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                               wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
}

// The toolkit deletes an item's data together with the item, so deleting an item also ends its
// node, and pointers got from GetNode end with it.
CTreeNodeData::~CTreeNodeData() {
    delete node_;
}

// Hands the node to the caller, who must delete it. The item stays in the tree without a node, one
// of the cases in which GetNode returns null.
CTreeNode* CTreeNodeData::Release() {
    CTreeNode* node = node_;
    node_ = nullptr;
    return node;
}

void CTreeNodeData::Reset(CTreeNode* node) {
    // Resetting to the node already held must not delete it, or node_ would point at freed memory.
    if (node_ != node) delete node_;
    node_ = node;
}

// For creation in two steps: the colours and console paths are set now, and Create must follow
// before the tree is used.
CMyTreeCtrl::CMyTreeCtrl() {
    Init();
}

CMyTreeCtrl::CMyTreeCtrl(wxWindow* parent, wxWindowID id, long style) {
    Init();
    Create(parent, id, style);
}

bool CMyTreeCtrl::Create(wxWindow* parent, wxWindowID id, long style) {
    if (!wxTreeCtrl::Create(parent, id, wxDefaultPosition, wxDefaultSize, style)) return false;
    // Create relies on Init having filled the colours, which is why both constructors call Init
    // first.
    SetBackgroundColour(m_normalBackground);
    SetForegroundColour(m_normalText);
    Bind(wxEVT_LEFT_DOWN, &CMyTreeCtrl::OnLeftDown, this);
    // A quick second click on a box is a second click to a person.
    Bind(wxEVT_LEFT_DCLICK, &CMyTreeCtrl::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CMyTreeCtrl::OnRightDown, this);
    Bind(wxEVT_KEY_DOWN, &CMyTreeCtrl::OnKeyDown, this);
    Bind(wxEVT_IDLE, &CMyTreeCtrl::OnIdle, this);
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CMyTreeCtrl::OnBeginLabelEdit, this);
    return true;
}

void CMyTreeCtrl::Init() {
    // The console programs of this machine; a missing one leaves its entry
    // out of the console menus.
    CString j5 = FromKeytables(keytables_get_j5_console_dir());
    // An empty directory is kept empty instead of having the program name added, which would give
    // a path at the root of the file system.
    CString qmt = FromKeytables(keytables_get_console_bin_dir());
    SetConsolePaths(j5.empty() ? CString() : j5 + "/bin/operatorshellj5",
                    qmt.empty() ? CString() : qmt + "/operatorshell");
    const HostsTreeColours colours = ThemeHostsTreeColours();
    m_normalBackground = colours.background;
    m_normalText = colours.text;
    m_disconnectedText = colours.disconnectedText;
    m_selectedGroupText = colours.selectedGroupText;
    m_selectedBackground = colours.selectedBackground;
    m_dropBackground = colours.dropBackground;
    m_untouchableBackground = colours.untouchableBackground;
}

// The files are looked for here and not again when a menu is built; an empty member stands for a
// program that was not found.
void CMyTreeCtrl::SetConsolePaths(const CString& j5, const CString& qmt) {
    m_j5ConsolePath = GuiFileExist(j5) ? j5 : CString();
    m_qmtConsolePath = GuiFileExist(qmt) ? qmt : CString();
}

CMyTreeCtrl::~CMyTreeCtrl() {
    // The items' nodes go before the tree's own state: a node's end may
    // still reach its owner window.
    if (GetHandle() != nullptr) DeleteAllItems();
    if (m_defaultNode != nullptr) conf_free_handle(&m_defaultNode);
    GuiDeletePlainFile(m_defaultNodeLocal);
}

// Gives null for an invalid item and for one without data, so a selection can be passed in
// unchecked. The cast needs every item's data to be a CTreeNodeData, as it is wherever this code
// adds an item.
CTreeNode* CMyTreeCtrl::GetNode(const wxTreeItemId& item) const {
    if (!item.IsOk()) return nullptr;
    auto* data = static_cast<CTreeNodeData*>(GetItemData(item));
    return data != nullptr ? data->GetNode() : nullptr;
}

// Has to succeed before any level is read: it sets the separator and the directory from which
// AddEntries builds the node paths. A master directory that does not exist yet is made.
BOOL CMyTreeCtrl::ReadMasterDirectory() {
    nodelink_session* session = Session();
    // Only an answer of 1 counts as yes, so a failed query reads as no and both flags can be
    // false.
    m_controllerUnix = nodelink_is_controller_unix(session) == 1;
    m_controllerWindows = nodelink_is_controller_windows(session) == 1;
    m_separator = static_cast<wxChar>(GetControllerDirSeparator(session));
    CString root;
    // Cleared first, so that the directory of an earlier read is not taken for this one's when the
    // lookup fails.
    m_masterDirectory.clear();
    if (!GetControllerKeytablesFunction(session, FromKeytables(keytables_get_em_master_dir()),
                                        m_masterDirectory, root, 0)) {
        ShowRootLevelError(this, "Failed to retrieve remote master directory\n");
        return FALSE;
    }
    int exists = 0;
    if (nodelink_file_exist(session, Utf8(m_masterDirectory).c_str(), &exists) != 1) {
        ShowRootLevelError(this, "Failed to check remote master directory existence\n");
        return FALSE;
    }
    // Mode 0700 gives reading, writing and entering to the directory's owner alone.
    if (!exists && nodelink_mkdir(session, Utf8(m_masterDirectory).c_str(), 0700, 0, 0, 4) != 1) {
        ShowRootLevelError(this, "Failed to build remote master directory\n");
        return FALSE;
    }
    return TRUE;
}

// Works in three passes: it makes a node for each entry, orders the nodes if the parent is empty,
// then inserts them. The names are copied into the nodes, so the caller can free the entries
// afterwards.
void CMyTreeCtrl::AddEntries(const wxTreeItemId& parent, const nodelink_tree_entry* entries,
                             int count) {
    CTreeNode* parentNode = GetNode(parent);
    // A parent without a node stands for the top, whose entries lie in the master directory.
    CString directory = parentNode != nullptr ? parentNode->m_path : m_masterDirectory;
    std::vector<CTreeNode*> nodes;
    nodes.reserve(count);
    std::string prefix = Utf8(directory);
    for (int i = 0; i < count; ++i) {
        const char* name = entries[i].name != nullptr ? entries[i].name : "";
        auto* node = new (std::nothrow) CTreeNode;
        if (node == nullptr) {
            for (CTreeNode* made : nodes) delete made;
            ReportOutOfMemory("CMyTreeCtrl::AddTreeLevel", __LINE__);
            ui::EndThisThread(0);
        }
        // The display name is what follows the last separator; the path is
        // the full name the organizer gave, or the name under the directory.
        const char* last =
            m_separator != 0 ? strrchr(name, static_cast<char>(m_separator)) : nullptr;
        // With separator '/' and directory "/m", the entry "/m/h1" gives the name "h1" and keeps
        // its path, as it begins with the directory. The entry "h1" has no separator and gets its
        // path from JoinNodePath. So does "/x/h1", with only its last part used. The name must be
        // set first because the path may be built from it.
        node->m_name = CString::FromUTF8(last != nullptr ? last + 1 : name);
        node->m_path = last != nullptr && strncmp(name, prefix.c_str(), prefix.size()) == 0
                           ? CString::FromUTF8(name)
                           : JoinNodePath(directory, m_separator, node->m_name);
        node->m_kind = entries[i].kind;
        node->m_pOwner = this;
        nodes.push_back(node);
    }
    // A level read into an empty item is put in order once and appended,
    // instead of each item looking for its place among the others. The
    // toolkit lays the items out once, when they are next shown.
    bool append = GetChildrenCount(parent, false) == 0;
    if (append) {
        // Each name lowered once, not at every comparison.
        struct Key {
            int kind;
            CString lowered;
            CTreeNode* node;
        };
        std::vector<Key> keys;
        keys.reserve(nodes.size());
        for (CTreeNode* node : nodes) keys.push_back({node->m_kind, node->m_name.Lower(), node});
        // The same three keys as in OnCompareItems: kind, name without case, then exact name.
        // "Alpha" and "alpha" are equal when lowered, and the last key puts "Alpha" first because
        // 'A' (65) comes before 'a' (97).
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.kind != b.kind) return a.kind < b.kind;
            int byName = a.lowered.compare(b.lowered);
            return byName != 0 ? byName < 0 : a.node->m_name.Cmp(b.node->m_name) < 0;
        });
        for (size_t i = 0; i < keys.size(); ++i) nodes[i] = keys[i].node;
    }
    for (CTreeNode* node : nodes) {
        // A node of unknown kind is refused before any item data takes it over, so it still
        // belongs to this loop.
        if (!InsertNewItem(parent, node, append).IsOk()) delete node;
    }
}

// An invalid item asks for the root level, for which the tree must be empty, as wxTreeCtrl accepts
// a single root. For a group it adds the entries of the group's directory under the item. TRUE
// also covers a level without entries.
BOOL CMyTreeCtrl::AddTreeLevel(wxTreeItemId item) {
    new_dbg_str(kConsoleTraceMask, "->CMyTreeCtrl::AddTreeLevel\n");
    bool rootLevel = !item.IsOk();
    if (rootLevel) {
        if (!ReadMasterDirectory()) return FALSE;
        if (!LoadDefaultNode()) return FALSE;
    }
    CTreeNode* node = GetNode(item);
    CString directory = rootLevel ? m_masterDirectory : (node ? node->m_path : CString());
    nodelink_tree_entry* entries = nullptr;
    int count = 0;
    if (nodelink_get_controller_tree(Session(), Utf8(directory).c_str(), 1, 1, 0, 0, &entries,
                                     &count) != 1) {
        if (rootLevel)
            ShowRootLevelError(this, "Error in receiving group data from controller");
        else
            CheckError(this, "Error in receiving group data from controller", kHostsTreeCaption,
                       TRUE, kErrorBox, FALSE);
        // Nothing could be read, so the group loses its expand button.
        if (!rootLevel) SetItemHasChildren(item, false);
        return FALSE;
    }
    wxTreeItemId parent = item;
    if (rootLevel) {
        GUI_ASSERT_RET(!m_masterDirectory.empty(), FALSE);
        parent = CreateRootItem(m_masterDirectory);
        GUI_ASSERT_RET(parent.IsOk(), FALSE);
    }
    // Called before the entries are freed below, as it reads their names.
    AddEntries(parent, entries, count);
    if (count == 0) SetItemHasChildren(parent, false);
    if (rootLevel && count > 0) Expand(parent);
    nodelink_free_controller_tree(&entries, count);
    new_dbg_str(kConsoleTraceMask, "<-CMyTreeCtrl::AddTreeLevel\n");
    return TRUE;
}

// The toolkit calls this from SortChildren; a negative result puts the first item ahead. The kinds
// are compared only when both items have a node, otherwise the text alone decides.
int CMyTreeCtrl::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
    CTreeNode* a = GetNode(first);
    CTreeNode* b = GetNode(second);
    if (a != nullptr && b != nullptr && a->m_kind != b->m_kind) return a->m_kind - b->m_kind;
    int byName = GetItemText(first).CmpNoCase(GetItemText(second));
    return byName != 0 ? byName : GetItemText(first).Cmp(GetItemText(second));
}

// Sorts one level, not the levels below it; an invalid item means the root's children.
void CMyTreeCtrl::SortChildrenByKind(const wxTreeItemId& item) {
    wxTreeItemId parent = item.IsOk() ? item : GetRootItem();
    if (!parent.IsOk() || !ItemHasChildren(parent)) return;
    // A level read in order (the usual case) needs no sort.
    wxTreeItemIdValue cookie;
    wxTreeItemId previous = GetFirstChild(parent, cookie);
    for (wxTreeItemId child = GetNextChild(parent, cookie); child.IsOk();
         child = GetNextChild(parent, cookie)) {
        // Comparing neighbours is enough: if no item comes after its successor the whole level is
        // in order, and the first pair that is out of order calls for a full sort.
        if (OnCompareItems(previous, child) > 0) {
            SortChildren(parent);
            return;
        }
        previous = child;
    }
}

wxTreeItemId CMyTreeCtrl::InsertNewItem(const wxTreeItemId& parent, CTreeNode* node) {
    return InsertNewItem(parent, node, false);
}

// On success the item owns the node. For an unknown kind the result is an invalid item and the
// node is still the caller's.
wxTreeItemId CMyTreeCtrl::InsertNewItem(const wxTreeItemId& parent, CTreeNode* node, bool append) {
    int image = 0;
    switch (node->m_kind) {
        case kNodeHost:
            image = kImageHost;
            break;
        case kNodeGroup:
            // A group without a parent can only be the top of the tree, so it gets the root's
            // image.
            image = parent.IsOk() ? kImageGroup : kImageRoot;
            break;
        default:
            new_dbg_str(kConsoleTraceMask,
                        "CMyTreeCtrl::InsertNewItem - Error inserting item [%s] , invalid type "
                        "[%d]\n",
                        Utf8(node->m_name).c_str(), node->m_kind);
            CheckError(this,
                       CString::Format("Error inserting tree node [%s]\nInvalid Item type.\n",
                                       node->m_name),
                       kHostsTreeCaption, FALSE, kErrorBox, FALSE);
            return wxTreeItemId();
    }
    // From here on the node belongs to the item data and must not be deleted by hand.
    auto* data = new CTreeNodeData(node);
    wxTreeItemId item;
    if (append) {
        item = AppendItem(parent, node->m_name, image, image, data);
    } else {
        // Sorted by name among the loaded children.
        wxTreeItemId after;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk();
             child = GetNextChild(parent, cookie)) {
            // Inserting "Beta" between "alpha" and "delta": "alpha" is not greater and becomes
            // after, "delta" is greater and ends the walk, so "Beta" goes behind "alpha". If no
            // name is smaller or equal, after stays invalid and the item is put first. Only names
            // are compared here, not kinds.
            if (GetItemText(child).CmpNoCase(node->m_name) > 0) break;
            after = child;
        }
        item = after.IsOk() ? InsertItem(parent, after, node->m_name, image, image, data)
                            : PrependItem(parent, node->m_name, image, image, data);
    }
    // The expand button appears before the group's level has been read, so that there is something
    // to open.
    if (node->m_kind == kNodeGroup) SetItemHasChildren(item, true);
    if (m_checkBoxes) SetItemState(item, node->m_checked ? 1 : 0);
    // Its look comes with the next idle turn, for the visible items only.
    return item;
}

wxTreeItemId CMyTreeCtrl::CreateRootItem(const CString& masterDirectory) {
    auto* node = new (std::nothrow) CTreeNode;
    if (node == nullptr) {
        ReportOutOfMemory("CMyTreeCtrl::CreateRootItem", __LINE__);
        return wxTreeItemId();
    }
    // The root's path is the master directory itself, from which AddEntries forms the paths of the
    // first level.
    node->SetNodeInfo(kRootItemName, masterDirectory, kNodeGroup);
    node->m_pOwner = this;
    wxTreeItemId root = AddRoot(kRootItemName, kImageRoot, kImageRoot, new CTreeNodeData(node));
    SetItemHasChildren(root, true);
    return root;
}

// Sets only the expand button, not any items. With children already loaded a request for the
// button is skipped.
void CMyTreeCtrl::SetItemChildren(const wxTreeItemId& item, bool hasChildren) {
    if (!item.IsOk()) return;
    if (hasChildren && GetChildrenCount(item, false) > 0) return;
    SetItemHasChildren(item, hasChildren);
}

// Searches all loaded levels below the item, depth first. An item is not its own sub item, and
// children not read yet are not found.
bool CMyTreeCtrl::IsSubItem(const wxTreeItemId& item, const wxTreeItemId& other) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie)) {
        if (child == other || IsSubItem(child, other)) return true;
    }
    return false;
}

// Copies the item and its loaded children by calling itself. An invalid destination parent makes
// the copy the root of the destination, and a valid after places only the topmost copy. Copying an
// item onto itself in the same tree is refused.
wxTreeItemId CMyTreeCtrl::CopyItem(const wxTreeItemId& source, CMyTreeCtrl* destination,
                                   const wxTreeItemId& destinationParent,
                                   const wxTreeItemId& after) {
    if (!source.IsOk() || destination == nullptr ||
        (destinationParent.IsOk() && destination == this && destinationParent == source)) {
        return wxTreeItemId();
    }
    CTreeNode* sourceNode = GetNode(source);
    GUI_ASSERT_RET(sourceNode != nullptr, wxTreeItemId());
    auto* node = new (std::nothrow) CTreeNode;
    if (node == nullptr) {
        ReportOutOfMemory("CMyTreeCtrl::CopyItem", __LINE__);
        return wxTreeItemId();
    }
    node->CopyFull(*sourceNode);
    node->m_pOwner = this;
    // The image is passed on as an index, which means the same picture only while both trees use
    // the same image list; CopyTree sees to that.
    int image = GetItemImage(source);
    auto* data = new CTreeNodeData(node);
    wxTreeItemId item;
    if (!destinationParent.IsOk()) {
        item = destination->AddRoot(sourceNode->m_name, image, image, data);
    } else if (after.IsOk()) {
        item = destination->InsertItem(destinationParent, after, sourceNode->m_name, image, image,
                                       data);
    } else {
        item = destination->AppendItem(destinationParent, sourceNode->m_name, image, image, data);
    }
    GUI_ASSERT_RET(item.IsOk(), wxTreeItemId());
    if (node->m_kind == kNodeGroup) destination->SetItemHasChildren(item, true);
    if (destination->m_checkBoxes) destination->SetItemState(item, 0);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(source, cookie); child.IsOk();
         child = GetNextChild(source, cookie)) {
        // An invalid after appends each child, so the copy keeps the source's order.
        CopyItem(child, destination, item, wxTreeItemId());
    }
    return item;
}

// The destination needs a window and must still be without a root, because the copy of this tree's
// root becomes its root.
BOOL CMyTreeCtrl::CopyTree(CMyTreeCtrl* destination) {
    GUI_ASSERT_RET(destination != nullptr && destination->GetHandle() != nullptr, FALSE);
    destination->m_separator = m_separator;
    destination->m_controllerUnix = m_controllerUnix;
    destination->m_controllerWindows = m_controllerWindows;
    // SetImageList, unlike AssignImageList, leaves ownership where it was, so the list has to live
    // as long as the copy uses it.
    destination->SetImageList(GetImageList());
    destination->SetBackgroundColour(GetBackgroundColour());
    wxTreeItemId root = GetRootItem();
    GUI_ASSERT_RET(root.IsOk(), FALSE);
    return CopyItem(root, destination, wxTreeItemId(), wxTreeItemId()).IsOk() ? TRUE : FALSE;
}

// Should be called before the tree is filled: InsertNewItem gives an item its box only when the
// boxes are already on. A second call does nothing.
void CMyTreeCtrl::EnableCheckBoxes() {
    if (m_checkBoxes) return;
    m_checkBoxes = true;
    wxSize size = wxRendererNative::Get().GetCheckBoxSize(this);
    auto* states = new wxImageList(size.x, size.y, true, 2);
    // The order fixes the state numbers: image 0 is the empty box and image 1 the checked one, as
    // SetItemCheck and IsItemChecked expect.
    for (int flags : {0, static_cast<int>(wxCONTROL_CHECKED)}) {
        wxBitmap box(size);
        {
            // The inner block ends the drawing context, and so releases the bitmap, before the
            // bitmap is added to the list.
            wxMemoryDC dc(box);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(this, dc, wxRect(size), flags);
        }
        states->Add(box);
    }
    // Assign hands the list over to the tree, which deletes it.
    AssignStateImageList(states);
}

bool CMyTreeCtrl::IsItemChecked(const wxTreeItemId& item) const {
    return m_checkBoxes && item.IsOk() && GetItemState(item) == 1;
}

// Changes the box alone; the node's own mark, which GetAllCheckedItems goes by, is set in
// SetCheckAllSons.
void CMyTreeCtrl::SetItemCheck(const wxTreeItemId& item, bool check) {
    if (m_checkBoxes) SetItemState(item, check ? 1 : 0);
}

// Gives the item and all its loaded descendants the same mark. An untouchable node stops the walk,
// so nothing below it changes either. Only a group returns TRUE; a host is marked and still
// returns FALSE. Children not loaded are missed, which is why the mouse and key handlers call
// ExpandAllUnder first.
BOOL CMyTreeCtrl::SetCheckAllSons(const wxTreeItemId& item, bool check) {
    if (!item.IsOk()) return FALSE;
    CTreeNode* node = GetNode(item);
    GUI_ASSERT_RET(node != nullptr, FALSE);
    if (node->m_untouchable) return FALSE;
    node->m_checked = check ? 1 : 0;
    SetItemCheck(item, check);
    new_dbg_str(kConsoleTraceMask, "SetCheckAllSons [%s] %s\n", Utf8(node->m_name).c_str(),
                check ? "TRUE" : "FALSE");
    if (node->m_kind != kNodeGroup) return FALSE;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie)) {
        SetCheckAllSons(child, check);
    }
    return TRUE;
}

void CMyTreeCtrl::ExpandAllUnder(const wxTreeItemId& item) {
    CTreeNode* node = GetNode(item);
    if (node == nullptr || node->m_untouchable || node->m_kind != kNodeGroup) return;
    if (!ItemHasChildren(item)) return;
    // Done before the children are walked, so that items added while the group opens are visited
    // as well.
    Expand(item);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie)) {
        ExpandAllUnder(child);
    }
}

// Collects checked hosts only; groups are walked through but not added. The pointers still belong
// to the tree and are valid until their items are deleted.
void CMyTreeCtrl::GetAllCheckedItems(std::vector<CTreeNode*>& nodes,
                                     const wxTreeItemId& item) const {
    CTreeNode* node = GetNode(item);
    if (!GUI_ASSERT(node != nullptr)) return;
    if (node->m_kind == kNodeHost) {
        if (node->m_checked) nodes.push_back(node);
        return;
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie)) {
        GetAllCheckedItems(nodes, child);
    }
}

// From then on left clicks and the space key leave the item alone and marking a parent passes it
// by. The look is updated at once instead of at the next idle turn.
void CMyTreeCtrl::SetUnTouchableItem(const wxTreeItemId& item) {
    CTreeNode* node = GetNode(item);
    if (!GUI_ASSERT(node != nullptr)) return;
    node->m_untouchable = 1;
    UpdateItemLook(item);
}

void CMyTreeCtrl::OnLeftDown(wxMouseEvent& event) {
    int flags = 0;
    wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk()) {
        CTreeNode* node = GetNode(item);
        if (!GUI_ASSERT(node != nullptr)) return;
        // Returning without Skip keeps the click from the toolkit, so the item is not selected
        // either.
        if (node->m_untouchable) return;
        // With check boxes, the box and the label both turn the mark over.
        if (m_checkBoxes && (flags & (wxTREE_HITTEST_ONITEMSTATEICON | wxTREE_HITTEST_ONITEMLABEL |
                                      wxTREE_HITTEST_ONITEMICON))) {
            ExpandAllUnder(item);
            // The clicked item's own mark decides for the whole branch. An unchecked group with
            // one checked host becomes checked throughout at the first click and unchecked
            // throughout at the second.
            SetCheckAllSons(item, !node->m_checked);
            // The label's click selects the item as well, so the keyboard
            // goes on from it.
            if (!(flags & wxTREE_HITTEST_ONITEMSTATEICON)) SelectItem(item);
            // The click is not passed on, so the toolkit does not set the focus and it has to be
            // done here.
            SetFocus();
            return;
        }
    }
    event.Skip();
}

void CMyTreeCtrl::OnKeyDown(wxKeyEvent& event) {
    // Space turns over the mark of the item that has the keyboard.
    if (m_checkBoxes && event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
        wxTreeItemId item = GetFocusedItem();
        if (!item.IsOk()) item = GetSelection();
        CTreeNode* node = item.IsOk() ? GetNode(item) : nullptr;
        if (node != nullptr && !node->m_untouchable) {
            ExpandAllUnder(item);
            SetCheckAllSons(item, !node->m_checked);
        }
        // Space is used up even when no mark could be changed, for instance on an untouchable
        // item.
        return;
    }
    event.Skip();
}

// Selects the item under the pointer first, so that what follows the right click finds it as the
// selected node. A click beside the items leaves the selection alone.
void CMyTreeCtrl::OnRightDown(wxMouseEvent& event) {
    int flags = 0;
    wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                                 wxTREE_HITTEST_ONITEMSTATEICON))) {
        SelectItem(item);
    }
    event.Skip();
}

void CMyTreeCtrl::OnBeginLabelEdit(wxTreeEvent& event) {
    // The edit control exists once the begin notice has been answered.
    CallAfter([this] {
        wxTextCtrl* edit = GetEditControl();
        // The edit takes Escape in its character hook, before any key-down.
        if (edit != nullptr) edit->Bind(wxEVT_CHAR_HOOK, &CMyTreeCtrl::OnEditKey, this);
    });
    event.Skip();
}

void CMyTreeCtrl::OnEditKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) m_labelEditCancelled = true;
    // The key goes on to the edit control, which ends the edit itself; only the fact of the cancel
    // is noted here.
    event.Skip();
}

// An invalid item just removes the highlight. The member is changed before both looks are redone
// because UpdateItemLook compares against it; otherwise the old item would keep its drop colour.
void CMyTreeCtrl::SetDropHighlightItem(const wxTreeItemId& item) {
    wxTreeItemId old = m_dropHighlight;
    m_dropHighlight = item;
    if (old.IsOk()) UpdateItemLook(old);
    if (item.IsOk()) UpdateItemLook(item);
}

// Works out the whole look anew from the node, the selection and the drop target, so it can be
// called at any time. A selected host that is not connected is bold, in dimmed text, on the
// selection's background.
void CMyTreeCtrl::UpdateItemLook(const wxTreeItemId& item) {
    CTreeNode* node = GetNode(item);
    if (node == nullptr) return;
    bool selected = IsSelected(item);
    bool dropped = item == m_dropHighlight;
    bool connectedHost = node->m_kind == kNodeHost && node->IsConnected();
    bool bold = connectedHost || selected || dropped;
    wxColour text = node->m_kind == kNodeHost ? (connectedHost ? m_normalText : m_disconnectedText)
                                              : (selected ? m_selectedGroupText : m_normalText);
    // The order is the priority: an untouchable item keeps its background even when it is selected
    // or a drop target.
    wxColour background = node->m_untouchable ? m_untouchableBackground
                          : dropped           ? m_dropBackground
                          : selected          ? m_selectedBackground
                                              : m_normalBackground;
    // Each value is compared before it is set, since this runs at every idle turn and setting
    // unchanged values would make the tree repaint without need.
    if (IsBold(item) != bold) SetItemBold(item, bold);
    if (GetItemTextColour(item) != text) SetItemTextColour(item, text);
    if (GetItemBackgroundColour(item) != background) SetItemBackgroundColour(item, background);
}

// Each entry in levels holds a parent and the cookie of its next unread child, and the last entry
// is the deepest. The first part rebuilds this stack for the first visible item, the second walks
// on from there.
void CMyTreeCtrl::UpdateItemLooks() {
    wxTreeItemId item = GetFirstVisibleItem();
    if (!item.IsOk()) return;
    // The items are walked in the order shown, each level by its cookie:
    // the toolkit's next-visible and next-sibling steps look an item up
    // among all its siblings each time, which a level of thousands of hosts
    // makes slow.
    struct Level {
        wxTreeItemId parent;
        wxTreeItemIdValue cookie;
    };
    std::vector<wxTreeItemId> ancestors;
    // Collects the item and its ancestors from the bottom up, leaving out the root, which has no
    // parent. They are then taken in reverse, so the stack begins with the root's level.
    for (wxTreeItemId at = item; GetItemParent(at).IsOk(); at = GetItemParent(at)) {
        ancestors.push_back(at);
    }
    std::vector<Level> levels;
    for (auto at = ancestors.rbegin(); at != ancestors.rend(); ++at) {
        // Moves the cookie just past the ancestor. If h2 in group g is the first visible item, the
        // stack becomes the root's children after g, then g's children after h2.
        Level level{GetItemParent(*at), nullptr};
        wxTreeItemId child = GetFirstChild(level.parent, level.cookie);
        while (child.IsOk() && child != *at) child = GetNextChild(level.parent, level.cookie);
        levels.push_back(level);
    }
    // The items come in display order, so the first one that is not visible ends the walk.
    while (item.IsOk() && IsVisible(item)) {
        UpdateItemLook(item);
        wxTreeItemId next;
        if (IsExpanded(item)) {
            Level level{item, nullptr};
            next = GetFirstChild(item, level.cookie);
            if (next.IsOk()) levels.push_back(level);
        }
        // Without a child to go down to, takes the next item of the deepest level and drops levels
        // that have run out. With the stack empty, next stays invalid and the outer loop ends.
        while (!next.IsOk() && !levels.empty()) {
            next = GetNextChild(levels.back().parent, levels.back().cookie);
            if (!next.IsOk()) levels.pop_back();
        }
        item = next;
    }
}

// Makes one pass for each idle event and asks for no further ones; Skip leaves the toolkit's own
// idle work to run.
void CMyTreeCtrl::OnIdle(wxIdleEvent& event) {
    if (!IsEmpty()) UpdateItemLooks();
    event.Skip();
}

// A program gets its entry only if the node has the component and the program was found on this
// machine. With neither, the menu is left unchanged.
void CMyTreeCtrl::CreateConsoleMenu(CTreeNode* node, wxMenu* menu) const {
    if (node == nullptr || menu == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CreateConsoleMenu:: param is NULL\n");
        return;
    }
    if (node->m_components == 0) return;
    auto* popup = new wxMenu;
    if ((node->m_components & kComponentJ5Center) && !m_j5ConsolePath.empty()) {
        popup->Append(ID_CONSOLE_J5, "J-&5");
    }
    if ((node->m_components & kComponentController) && !m_qmtConsolePath.empty()) {
        popup->Append(ID_CONSOLE_QMT, "&QMT");
    }
    if (popup->GetMenuItemCount() == 0) {
        // A menu not yet attached has no owner and must be deleted here; after AppendSubMenu it
        // belongs to the parent menu.
        delete popup;
        return;
    }
    menu->AppendSubMenu(popup, kConsoleMenuText);
}

// Fills a menu that is used again and again: the old entries are removed first, each time the one
// at position 0, because the rest move up. Without a selected node the menu is left empty.
void CMyTreeCtrl::CreateConsoleMenuInToolBar(wxMenu* menu) const {
    if (menu == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CreateConsoleMenuInToolBar:: param is NULL\n");
        return;
    }
    while (menu->GetMenuItemCount() > 0) menu->Destroy(menu->FindItemByPosition(0));
    CTreeNode* node = GetSelectedNode();
    if (node == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CreateConsoleMenuInToolBar:: data is NULL\n");
        return;
    }
    if ((node->m_components & kComponentJ5Center) && !m_j5ConsolePath.empty()) {
        menu->Append(ID_CONSOLE_J5, "J-&5");
    }
    if ((node->m_components & kComponentController) && !m_qmtConsolePath.empty()) {
        menu->Append(ID_CONSOLE_QMT, "&QMT");
    }
}

void CMyTreeCtrl::RemoveConsoleMenu(wxMenu* menu) {
    if (menu == nullptr) return;
    for (size_t i = 0; i < menu->GetMenuItemCount(); ++i) {
        wxMenuItem* item = menu->FindItemByPosition(i);
        // GetItemLabel keeps the '&' of the label, so it can be compared with the same text the
        // submenu was added under.
        if (item->GetItemLabel().CmpNoCase(kConsoleMenuText) == 0) {
            menu->Destroy(item);
            // Leaves at once, as the item is gone and the positions after it have moved.
            return;
        }
    }
}

// Needs m_defaultNode to exist already. False means that the account has no copy or that it could
// not be read, and LoadDefaultNode then turns to the organizer's file.
bool CMyTreeCtrl::ReadOwnDefaultNode() {
    char* text = nullptr;
    int size = 0;
    if (nodelink_retrieve_account_settings(kHostDefaultsSettingsName, &text, &size) != 1)
        return false;
    bool read = conf_read_buffer_to_handle(m_defaultNode, text) == 1;
    // The text holds the enciphered password.
    std::memset(text, 0, static_cast<size_t>(size));
    nodelink_free_object_buf(text);
    if (!read) {
        // The organizer's file starts the account again; its next OK
        // replaces the copy that could not be read.
        new_dbg_str(kConsoleTraceMask, "LoadDefaultNode: the account's own copy is unreadable\n");
        // This failure has been dealt with, so it must not turn up in the text of a later error.
        err_clear_error_stack();
    }
    return read;
}

// The account's own copy comes first, then the organizer's file. When neither exists the result is
// still TRUE and m_defaultNode stays as NewNodeHandle made it.
BOOL CMyTreeCtrl::LoadDefaultNode() {
    nodelink_session* session = Session();
    if (session == nullptr) {
        new_dbg_str(kConsoleTraceMask, "LoadDefaultNode: not connected\n");
        return FALSE;
    }
    if (m_defaultNode == nullptr &&
        (m_defaultNode = NewNodeHandle(this, kHostsTreeCaption)) == nullptr)
        return FALSE;
    if (ReadOwnDefaultNode()) return TRUE;
    // The account has kept none yet: the organizer's file, when there is
    // one, is where it starts.
    if (m_defaultNodeLocal.empty() &&
        !GuiUniqueName(m_defaultNodeLocal, "__em_default_save.cf", TRUE)) {
        return FALSE;
    }
    if (m_defaultNodeRemote.empty()) {
        CString root;
        CString local = FromKeytables(keytables_get_config_dir()) + "/" + kDefaultNodeFileName;
        if (!GetControllerKeytablesFunction(session, local, m_defaultNodeRemote, root, 0)) {
            // The path is kept between calls, so a failed lookup must leave it empty for the next
            // call to try again.
            m_defaultNodeRemote.clear();
            ShowRootLevelError(this, "Failed to retrieve default save configuration file path\n");
            return FALSE;
        }
    }
    int exists = 0;
    if (nodelink_file_exist(session, Utf8(m_defaultNodeRemote).c_str(), &exists) != 1) {
        ShowRootLevelError(
            this, CString::Format("Failed to check default save settings file [%s] existence\n",
                                  m_defaultNodeRemote));
        return FALSE;
    }
    if (exists) {
        if (nodelink_get_file(session, Utf8(m_defaultNodeRemote).c_str(),
                              Utf8(m_defaultNodeLocal).c_str(), 0) != 1) {
            ShowRootLevelError(this, "Failed to retrieve default save file from organizer.\n");
            return FALSE;
        }
        if (conf_read_file_to_handle(m_defaultNode, Utf8(m_defaultNodeLocal).c_str()) != 1) {
            CheckError(this, GuiFormat(0), kHostsTreeCaption, TRUE, kErrorBox, FALSE);
            return FALSE;
        }
    }
    return TRUE;
}

// Stores the given handle, or the current defaults when it is null. It does not make the given
// handle the current one; that is left to ReplaceDefaultNode.
BOOL CMyTreeCtrl::KeepDefaultNode(conf_handle* handle) {
    conf_handle* kept = handle != nullptr ? handle : m_defaultNode;
    char* text = nullptr;
    int length = 0;
    if (kept == nullptr || conf_write_buffer(kept, &text, &length) != 1) {
        new_dbg_str(kConsoleTraceMask, "error - conf_write_buffer() \n");
        CheckError(this, GuiFormat(0), kHostsTreeCaption, TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    // Empties the error stack before the store, so that a message about a failed store shows that
    // failure's reasons only.
    err_clear_error_stack();
    bool stored = nodelink_store_account_settings(kHostDefaultsSettingsName, text, length) == 1;
    // The text holds the enciphered password.
    std::memset(text, 0, static_cast<size_t>(length));
    conf_free_buffer(&text);
    if (!stored) {
        CheckError(this, "Error in keeping the host defaults of this account", kHostsTreeCaption,
                   TRUE, kErrorBox, FALSE);
        return FALSE;
    }
    return TRUE;
}

// Takes ownership of the handle and frees the old one. The handle already held is left alone, as
// freeing it would leave m_defaultNode pointing at freed memory.
void CMyTreeCtrl::ReplaceDefaultNode(conf_handle* handle) {
    if (handle == m_defaultNode) return;
    if (m_defaultNode != nullptr) conf_free_handle(&m_defaultNode);
    m_defaultNode = handle;
}

// Reads a group's level again. The nodes below it are deleted with their items, so pointers to
// them must not be kept across this call; the group's own node stays.
void CMyTreeCtrl::RefreshItem(const wxTreeItemId& item) {
    CTreeNode* node = GetNode(item);
    if (node == nullptr || node->m_kind != kNodeGroup) return;
    DeleteChildItems(item);
    // Shows the button while the level is read; AddTreeLevel takes it away again if the group is
    // empty or the read fails.
    SetItemHasChildren(item, true);
    AddTreeLevel(item);
    EnsureVisible(item);
}

// GetSelection is meant for trees with a single selection. With wxTR_MULTIPLE the focused item is
// taken instead, and only if it is selected too: with two items selected and the focus on a third,
// the result is invalid.
wxTreeItemId CMyTreeCtrl::SelectedItem() const {
    if (!HasFlag(wxTR_MULTIPLE)) return GetSelection();
    wxTreeItemId item = GetFocusedItem();
    return item.IsOk() && IsSelected(item) ? item : wxTreeItemId();
}

CTreeNode* CMyTreeCtrl::GetSelectedNode() const {
    return GetNode(SelectedItem());
}

int CMyTreeCtrl::GetSelectedNodeKind() const {
    CTreeNode* node = GetSelectedNode();
    return node != nullptr ? node->m_kind : -1;
}

bool CMyTreeCtrl::IsRootSelected() const {
    wxTreeItemId item = SelectedItem();
    return item.IsOk() && !GetItemParent(item).IsOk();
}

// Looks at the loaded direct children only, ignores case and returns the first match.
wxTreeItemId CMyTreeCtrl::FindChildItem(const wxTreeItemId& item, const CString& name) const {
    if (!item.IsOk() || !ItemHasChildren(item)) return wxTreeItemId();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
         child = GetNextChild(item, cookie)) {
        if (GetItemText(child).CmpNoCase(name) == 0) return child;
    }
    return wxTreeItemId();
}

void CMyTreeCtrl::DeleteChildItems(const wxTreeItemId& item) {
    if (item.IsOk()) DeleteChildren(item);
}
