/*
 * Runs the window of the hosts tree: it builds the frame, form and tree, fills the tree from the
 * organizer and turns menu, keyboard and mouse input into work on the selected group or host.
 * Commands arrive in OnCommand, which asks IsCommandEnabled, the rule that also greys the menus,
 * and then calls a handler. Handlers that add, rename or remove change the organizer through its
 * session first and touch the tree item after that succeeds, so a refusal leaves the tree as it
 * was. Groups are read when first expanded. Idle events keep title, status panes and tree in step
 * with the organizer connection.
 */
#include "organizer/consoleview.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <memory>
#include <new>

#include "admintools/propagate_wizard.h"
#include "baselib/conf.h"
#include "baselib/debug.h"
#include "controls/window_state_saver.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/console_launch.h"
#include "organizer/host_defaults_dlg.h"
#include "organizer/mainframe.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/local_files.h"
#include "shell/main_frame.h"
#include "ui/menus.h"
#include "ui/threads.h"

#define GUI_ASSERT_CAPTION "Hosts Tree"
#include "shell/replicationutil.h"

// Gives the class the run-time information that wxCLASSINFO hands to the registration below, by
// which wxWidgets can create a view from the class alone.
wxIMPLEMENT_DYNAMIC_CLASS(CVx_admin_consoleView, wxView);

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr int kFormMargin = 5;
// Key of the field whose value in the host defaults becomes the name prefix of a new host; see
// OnAdminMenuAddNode.
constexpr int kNodeKeyNodeName = 62;

// The result owns its bytes, so `Utf8(path).c_str()` written inside a call stays valid until that
// call returns. Do not keep the pointer longer than that statement.
std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// A local static is made at its first use, so the launcher can be set from another static
// initialiser. It starts empty, which means the built-in OpenHostConsole.
CVx_admin_consoleView::ConsoleLauncher& Launcher() {
    static CVx_admin_consoleView::ConsoleLauncher launcher;
    return launcher;
}

// Writes the leaving line from the destructor, so each early return of a handler is traced too. It
// keeps the bare pointer: pass a string literal or something that outlives the object.
struct Trace {
    explicit Trace(const char* name) : name_(name) {
        new_dbg_str(kConsoleTraceMask, "->%s\n", name_);
    }
    ~Trace() { new_dbg_str(kConsoleTraceMask, "<-%s\n", name_); }
    const char* name_;
};

// The Organizer is the administration template's view.
const bool g_registered = [] {
    // Both calls run while g_registered is initialised, with the module's other static objects.
    // View and document class go in under the same number, so change the two together.
    SetConsoleViewClass(3, wxCLASSINFO(CVx_admin_consoleView));
    SetConsoleDocClass(3, wxCLASSINFO(CVx_admin_consoleDoc));
    return true;
}();

}  // namespace

// Returns the launcher that was in force, so a caller can put it back later. Passing an empty one
// restores the built-in OpenHostConsole.
CVx_admin_consoleView::ConsoleLauncher CVx_admin_consoleView::SetConsoleLauncher(
    ConsoleLauncher launcher) {
    ConsoleLauncher old = Launcher();
    Launcher() = std::move(launcher);
    return old;
}

// The image is still there when the view goes away in the middle of a drag; otherwise the pointer
// is null and the delete does nothing.
CVx_admin_consoleView::~CVx_admin_consoleView() {
    delete m_dragImage;
}

void CVx_admin_consoleView::UpdateTitleNow() {
    CreateOrganizerTitle();
}

// The order matters: the frame first, then the form inside it, the tree inside the form, their
// sizes, the event bindings, and last OnInitialUpdate, which needs the frame and the tree and may
// already fill the tree.
bool CVx_admin_consoleView::OnCreate(wxDocument* document, long flags) {
    auto* frame =
        new CMainFrameAdminCosole(document ? document->GetDocumentManager() : nullptr, document);
    SetFrame(frame);
    frame->SetView(this);
    // The form belongs to the frame and the tree to the form. wxWidgets destroys child windows
    // with their parent, so the view deletes neither.
    m_form = new wxPanel(frame, IDD_ADMIN_FORM);
    m_tree =
        new CMyTreeCtrl(m_form, IDC_HOSTS_TREE,
                        wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE);
    m_form->Bind(wxEVT_SIZE, &CVx_admin_consoleView::OnFormSize, this);
    // The form and the tree have their sizes before the tree is filled: the
    // tree's scroll bars, shown for its items while it still had the few
    // pixels it was made with, made the toolkit complain when the window
    // first took its size.
    m_form->SetSize(frame->GetClientSize());
    LayOutTree();
    BindTree();
    // Binds the whole range of ids, both ends included. An id placed between these two reaches
    // OnCommand and OnUpdateCommand without a binding of its own.
    Bind(wxEVT_MENU, &CVx_admin_consoleView::OnCommand, this, ID_ADMIN_MENU_ADD_GROUP,
         ID_ADMIN_MENU_CONSOLE);
    Bind(wxEVT_MENU, &CVx_admin_consoleView::OnCommand, this, ID_CONSOLE_J5, ID_CONSOLE_QMT);
    Bind(wxEVT_UPDATE_UI, &CVx_admin_consoleView::OnUpdateCommand, this, ID_ADMIN_MENU_ADD_GROUP,
         ID_ADMIN_MENU_CONSOLE);
    Bind(wxEVT_UPDATE_UI, &CVx_admin_consoleView::OnUpdateCommand, this, ID_CONSOLE_J5,
         ID_CONSOLE_QMT);
    // Idle events drive UpdateStatusPanes, so a connection that is lost or gained elsewhere shows
    // here without a message from the place that changed it.
    m_form->Bind(wxEVT_IDLE, &CVx_admin_consoleView::OnIdle, this);
    Activate(true);
    OnInitialUpdate();
    return true;
}

// The base class may refuse to close, and then nothing is saved and the view stays active. The
// placement is saved after it agrees, while GetFrame can still give a frame to measure.
bool CVx_admin_consoleView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    if (auto* frame = dynamic_cast<CMainFrameAdminCosole*>(GetFrame())) {
        CWindowStateSaver(frame, kOrganizerPlacementName).SaveWindowPlacement();
    }
    Activate(false);
    return true;
}

void CVx_admin_consoleView::BindTree() {
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CVx_admin_consoleView::OnItemExpanding, this);
    m_tree->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CVx_admin_consoleView::OnBeginLabelEdit, this);
    m_tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &CVx_admin_consoleView::OnEndLabelEdit, this);
    m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CVx_admin_consoleView::OnItemActivated, this);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CVx_admin_consoleView::OnSelectionChanged, this);
    m_tree->Bind(wxEVT_CONTEXT_MENU, &CVx_admin_consoleView::OnContextMenu, this);
    m_tree->Bind(wxEVT_KEY_DOWN, &CVx_admin_consoleView::OnTreeKeyDown, this);
    BindDrag();
}

void CVx_admin_consoleView::OnInitialUpdate() {
    Trace trace("CVx_admin_consoleView::OnInitialUpdate");
    wxFrame* frame = GetFrame() ? dynamic_cast<wxFrame*>(GetFrame()) : nullptr;
    wxAcceleratorTable keys = ui::LoadAccelerators(IDR_ADMIN_VIEW_KEYS);
    if (frame != nullptr && keys.IsOk()) frame->SetAcceleratorTable(keys);
    CreateOrganizerTitle();
    wxSize size(16, 16);
    auto* images = new wxImageList(size.x, size.y, true, 3);
    // The order of the three calls fixes the image indexes: folder 0, file 1, disk 2. Items name
    // their picture by index, so a new picture belongs at the end.
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, size));
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, size));
    images->Add(wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_OTHER, size));
    // AssignImageList, unlike SetImageList, gives the list to the tree, which deletes it. Do not
    // delete it here.
    m_tree->AssignImageList(images);
    // Without an organizer session the tree stays empty until a logon or a refresh fills it. The
    // invalid item id stands for the top of the tree, as in ReloadTree.
    if (OrganizerSession() != nullptr && m_tree->AddTreeLevel()) SortChildren(wxTreeItemId());
}

void CVx_admin_consoleView::OnFormSize(wxSizeEvent& event) {
    LayOutTree();
    event.Skip();
}

// Leaves a margin of 5 on each side: a form of 300 by 200 gives a tree of 290 by 190 at (5, 5).
// The lower limit of 0 matters for a tiny form: a width of 9 would give -1, which wxWidgets takes
// as "use the default size".
void CVx_admin_consoleView::LayOutTree() {
    wxSize size = m_form->GetClientSize();
    m_tree->SetSize(kFormMargin, kFormMargin, std::max(0, size.x - 2 * kFormMargin),
                    std::max(0, size.y - 2 * kFormMargin));
}

// The tree has an edit control just while a label is being edited. The null test covers a question
// asked before OnCreate has made the tree.
bool CVx_admin_consoleView::IsEditingLabel() const {
    return m_tree != nullptr && m_tree->GetEditControl() != nullptr;
}

// The one rule for both the look of a menu entry and whether OnCommand carries it out, so the two
// cannot disagree. It reads the present selection and changes nothing.
bool CVx_admin_consoleView::IsCommandEnabled(int commandId) const {
    CTreeNode* node = m_tree->GetSelectedNode();
    int kind = m_tree->GetSelectedNodeKind();
    bool connectedHost = node != nullptr && node->m_kind == kNodeHost && node->IsConnected();
    switch (commandId) {
        case ID_ADMIN_MENU_ADD_GROUP:
        case ID_ADMIN_MENU_ADD_NODE:
            return kind == kNodeGroup;
        case ID_ADMIN_MENU_RENAME:
        case ID_ADMIN_MENU_REMOVE:
            // The root has no group above it in the tree, so it can be neither renamed nor
            // removed; OnBeginLabelEdit and OnAdminMenuRemove hold to the same rule.
            return node != nullptr && !m_tree->IsRootSelected();
        case ID_ADMIN_MENU_CONNECT:
        case ID_ADMIN_MENU_PROPERTIES:
            return kind == kNodeHost;
        case ID_ADMIN_MENU_DISCONNECT:
            return connectedHost;
        case ID_ADMIN_MENU_DEFAULTS:
            // Defaults for the new hosts of a tree this account may read.
            return m_tree->GetDefaultNode() != nullptr && m_tree->GetRootItem().IsOk();
        case ID_ADMIN_MENU_CONSOLE:
        case ID_CONSOLE_J5:
        case ID_CONSOLE_QMT: {
            if (!connectedHost) return false;
            // A console fits when the host has the component and this machine has a path for the
            // program. A host with both components but no J5 path gives j5 false and qmt true: the
            // J5 entry is off, while the QMT entry and the general console command are on.
            bool j5 =
                (node->m_components & kComponentJ5Center) && !m_tree->GetJ5ConsolePath().empty();
            bool qmt =
                (node->m_components & kComponentController) && !m_tree->GetQMTConsolePath().empty();
            if (commandId == ID_CONSOLE_J5) return j5;
            if (commandId == ID_CONSOLE_QMT) return qmt;
            return j5 || qmt;
        }
        default:
            // Propagate, refresh and organizer logon end here and are always offered. Their
            // handlers therefore check for themselves what they need, such as a selected host.
            return true;
    }
}

void CVx_admin_consoleView::OnUpdateCommand(wxUpdateUIEvent& event) {
    event.Enable(IsCommandEnabled(event.GetId()));
}

void CVx_admin_consoleView::OnCommand(wxCommandEvent& event) {
    int id = event.GetId();
    if (IsEditingLabel()) {
        // Keys the window takes for its commands belong to the label being
        // edited: Enter ends the edit, the rest do nothing meanwhile.
        if (id == ID_ADMIN_MENU_CONNECT) m_tree->EndEditLabel(m_tree->SelectedItem(), false);
        return;
    }
    // Asked again here, because a command can come from an accelerator key and the selection or
    // connection can have changed since the menus were last updated.
    if (!IsCommandEnabled(id)) return;
    switch (id) {
        case ID_ADMIN_MENU_ADD_GROUP:
            OnAdminMenuAddGroup();
            break;
        case ID_ADMIN_MENU_ADD_NODE:
            OnAdminMenuAddNode();
            break;
        case ID_ADMIN_MENU_RENAME:
            OnAdminMenuRename();
            break;
        case ID_ADMIN_MENU_REMOVE:
            OnAdminMenuRemove();
            break;
        case ID_ADMIN_MENU_CONNECT:
            OnAdminMenuConnect();
            break;
        case ID_ADMIN_MENU_DISCONNECT:
            OnAdminMenuDisconnect();
            break;
        case ID_ADMIN_MENU_PROPERTIES:
            OnAdminMenuProperties();
            break;
        case ID_ADMIN_MENU_PROPAGATE_TO:
            OnAdminMenuPropagateTo();
            break;
        case ID_ADMIN_MENU_REFRESH:
            OnAdminMenuRefresh();
            break;
        case ID_ADMIN_MENU_CONNECT_ORGANIZER:
            OnAdminMenuConnectOrganizer();
            break;
        case ID_ADMIN_MENU_DEFAULTS:
            OnAdminMenuDefaults();
            break;
        default:
            // The console ids have no case of their own and end here. A new id inside the bound
            // ranges needs its own case above, or it would be taken for a console command.
            OnAdminMenuConsole(id);
            break;
    }
}

// Takes over `node`: a refused insertion deletes it, otherwise it lives with the tree item. Call
// it after the organizer has made the group or host, with name and path already set.
void CVx_admin_consoleView::InsertCreated(const wxTreeItemId& group, CTreeNode* node) {
    node->m_pOwner = m_form;
    wxTreeItemId item = m_tree->InsertNewItem(group, node);
    if (!item.IsOk()) {
        delete node;
        return;
    }
    // A group found empty has lost its expand button in OnItemExpanding; its first new child needs
    // the button back.
    m_tree->SetItemChildren(group, true);
    m_tree->EnsureVisible(item);
    m_tree->SelectItem(item);
    // The generated name is opened for editing at once. What the user types goes through
    // OnEndLabelEdit and RenameNode like any other rename.
    m_tree->EditLabel(item);
}

void CVx_admin_consoleView::OnAdminMenuAddGroup() {
    Trace trace("CVx_admin_consoleView::OnAdminMenuAddGroup");
    wxTreeItemId group = m_tree->SelectedItem();
    CTreeNode* parent = m_tree->GetNode(group);
    if (parent == nullptr || parent->m_kind != kNodeGroup) return;
    m_tree->EnsureVisible(group);
    // Expanding comes before the group is made: it reads a level not yet loaded. Done afterwards,
    // that reading would find the new group as well, and InsertCreated would show it a second
    // time.
    m_tree->Expand(group);
    nodelink_session* session = OrganizerSession();
    CString path;
    // The callback answers 1 when the name was taken into use, 0 to go on to the next name and -1,
    // used for hosts, to stop. Here a failed mkdir counts as a name in use. `path` is captured by
    // reference, so after success it holds the path of the name returned.
    CString name = FirstFreeName(kNewGroupName, kGroupNameNumbers, [&](const CString& tried) {
        path = JoinNodePath(parent->m_path, m_tree->GetSeparator(), tried);
        return nodelink_mkdir(session, Utf8(path).c_str(), 0, 0, 0, 0) == 1 ? 1 : 0;
    });
    if (name.empty()) {
        CheckError(m_form,
                   CString::Format("Failed to create a new group under [%s] \n", parent->m_name),
                   kHostsViewCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    auto* node = new CTreeNode;
    node->SetNodeInfo(name, path, kNodeGroup);
    InsertCreated(group, node);
}

// Builds the new host's settings in memory from the defaults, writes them to a temporary local
// file and puts that file on the organizer under the first free name. The local file is deleted on
// success and on failure.
void CVx_admin_consoleView::OnAdminMenuAddNode() {
    Trace trace("CVx_admin_consoleView::OnAdminMenuAddNode");
    wxTreeItemId group = m_tree->SelectedItem();
    CTreeNode* parent = m_tree->GetNode(group);
    if (parent == nullptr || parent->m_kind != kNodeGroup) return;
    m_tree->EnsureVisible(group);
    // As in OnAdminMenuAddGroup, the level is read before the host exists, so the host is not
    // shown twice.
    m_tree->Expand(group);
    conf_handle* handle = nullptr;
    if (conf_allocate_handle(&handle) != 1 || handle == nullptr) {
        CheckError(m_form, "Error in allocating configuration memory", kHostsViewCaption, TRUE,
                   kErrorBox, FALSE);
        return;
    }
    const cf_key_def* table = keytables_get_em_node_table();
    int rows = keytables_get_em_node_table_keys_number();
    CString prefix;
    conf_handle* defaults = m_tree->GetDefaultNode();
    // The table must be set before fields can be copied by it. Missing defaults are no error: the
    // host then starts from a handle with the bare table.
    bool ok =
        conf_set_table(handle, table, rows) == 1 && conf_set_owner_only(handle) == 1 &&
        (defaults == nullptr || conf_copy_handle_by_table(defaults, handle, table, rows) == 1);
    if (ok && defaults != nullptr) {
        char* value = nullptr;
        // The name field of the defaults serves as a prefix for new names. A field that is absent
        // or null leaves the prefix empty, and NewHostBaseName gets it so.
        if (conf_get_string_field_by_const(handle, kNodeKeyNodeName, &value) == 1 && value) {
            prefix = CString::FromUTF8(value);
        }
    }
    CString local;
    if (ok && GuiUniqueName(local, "__em_node__under_group_" + parent->m_name + ".cf", TRUE)) {
        ok = conf_write(handle, Utf8(local).c_str()) == 1;
    } else {
        ok = false;
    }
    // The settings are in the local file by now, or the attempt has failed; either way the handle
    // is no longer needed, so one call here serves both paths.
    conf_free_handle(&handle);
    if (!ok) {
        CheckError(m_form, GuiFormat(0), kHostsViewCaption, TRUE, kErrorBox, FALSE);
        GuiDeletePlainFile(local);
        return;
    }
    CString base = NewHostBaseName(prefix);
    nodelink_session* session = OrganizerSession();
    // Tells a failure that already had its message from running out of free names, so that the
    // user sees one message and not two.
    bool reported = false;
    CString path;
    CString name;
    // The base name can come from the defaults, so it is checked before the organizer is asked
    // anything. No number appended later would mend a bad base.
    if (!IsValidNodeName(base)) {
        CheckError(
            m_form,
            CString::Format("Failed to create a new host [%s] under [%s] \n", base, parent->m_name),
            kHostsViewCaption, FALSE, kErrorBox, FALSE);
        reported = true;
    } else {
        name = FirstFreeName(base, kHostNameNumbers, [&](const CString& tried) {
            path = JoinNodePath(parent->m_path, m_tree->GetSeparator(), tried);
            int exists = 0;
            // The look-up comes before the upload so that the file of an existing host is not
            // written over. A look-up that fails is not taken as "free": it ends the search with
            // -1.
            if (nodelink_file_exist(session, Utf8(path).c_str(), &exists) != 1) {
                CheckError(m_form,
                           CString::Format("Failed to check file existence of host [%s] \n", tried),
                           kHostsViewCaption, TRUE, kErrorBox, FALSE);
                reported = true;
                return -1;
            }
            // A name in use is no failure; 0 asks FirstFreeName for the next one.
            if (exists) return 0;
            if (nodelink_put_file(session, Utf8(local).c_str(), Utf8(path).c_str(), 0) != 1) {
                CheckError(m_form,
                           CString::Format("Failed to create a new host [%s] under [%s] \n", path,
                                           parent->m_name),
                           kHostsViewCaption, TRUE, kErrorBox, FALSE);
                reported = true;
                return -1;
            }
            return 1;
        });
    }
    // Past this point the local copy has no use, whether it was uploaded, refused or never tried.
    GuiDeletePlainFile(local);
    if (name.empty()) {
        if (!reported) {
            CheckError(m_form,
                       CString::Format("Failed to create a new node under [%s] \n", parent->m_name),
                       kHostsViewCaption, TRUE, kErrorBox, FALSE);
        }
        return;
    }
    auto* node = new CTreeNode;
    node->SetNodeInfo(name, path, kNodeHost);
    InsertCreated(group, node);
}

void CVx_admin_consoleView::OnAdminMenuRename() {
    wxTreeItemId item = m_tree->SelectedItem();
    if (item.IsOk()) m_tree->EditLabel(item);
}

// Called while the tree is still ending the previous edit, so the new edit waits until that event
// is done. The item may be gone by then, hence the test inside.
void CVx_admin_consoleView::EditLabelLater(const wxTreeItemId& item) {
    m_form->CallAfter([this, item] {
        if (item.IsOk() && m_tree->GetNode(item) != nullptr) m_tree->EditLabel(item);
    });
}

void CVx_admin_consoleView::OnBeginLabelEdit(wxTreeEvent& event) {
    wxTreeItemId item = event.GetItem();
    // Refuses the edit for the root, which has no parent, and for one edit marked as cancelled.
    // The mark works once: it is cleared here, so the next edit goes through.
    if (!m_tree->GetItemParent(item).IsOk() || m_tree->GetLabelEditCancelled()) {
        m_tree->SetLabelEditCancelled(false);
        event.Veto();
        return;
    }
    event.Skip();
}

void CVx_admin_consoleView::OnEndLabelEdit(wxTreeEvent& event) {
    // The view sets the label itself once the organizer has renamed.
    event.Veto();
    if (event.IsEditCancelled()) return;
    wxTreeItemId item = event.GetItem();
    CTreeNode* node = m_tree->GetNode(item);
    if (node == nullptr) return;
    CString text = event.GetLabel();
    // An unchanged name must stop here: RenameNode would find the node's own file under that name
    // and report it as already existing.
    if (text == node->m_name) return;
    // RenameNode gives false after it has shown a message, and the label opens again for another
    // try.
    if (!RenameNode(item, text)) EditLabelLater(item);
}

// Gives the loaded nodes below `item` new paths, from the top down, since each child's path is
// built from its parent's. After group A becomes B, child C moves from A/C to B/C, and then C's
// own children follow. The path of `item` itself must be set before the call.
void CVx_admin_consoleView::RebuildPaths(const wxTreeItemId& item) {
    CTreeNode* node = m_tree->GetNode(item);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
         child = m_tree->GetNextChild(item, cookie)) {
        CTreeNode* childNode = m_tree->GetNode(child);
        if (childNode == nullptr) continue;
        childNode->m_path = JoinNodePath(node->m_path, m_tree->GetSeparator(), childNode->m_name);
        RebuildPaths(child);
    }
}

// Renames on the organizer first, then in the tree. False means a message was shown and the label
// should be edited again; true means the edit is over, which includes the user declining to drop
// the session.
bool CVx_admin_consoleView::RenameNode(const wxTreeItemId& item, const CString& text) {
    CTreeNode* node = m_tree->GetNode(item);
    CString old = node->m_name;
    if (!IsValidNodeName(text)) {
        CheckError(m_form,
                   CString::Format("Failed to rename node [%s] \nThe name [%s] cannot name a "
                                   "group or host.",
                                   old, text),
                   kHostsViewCaption, FALSE, kErrorBox, FALSE);
        return false;
    }
    wxTreeItemId parent = m_tree->GetItemParent(item);
    // On a Windows controller the siblings in the tree are searched before anything is dropped or
    // sent. The look-up on the organizer further down is made for every controller.
    if (m_tree->IsControllerWindows() && m_tree->FindChildItem(parent, text).IsOk()) {
        CheckError(m_form,
                   CString::Format("Failed to rename node [%s] \nNode with the new name [%s] "
                                   "already exists.",
                                   old, text),
                   kHostsViewCaption, FALSE, kErrorBox, FALSE);
        return false;
    }
    // The session is dropped before the organizer is asked, so a rename that then fails leaves the
    // host with its old name but disconnected.
    if (node->m_kind == kNodeHost && node->IsConnected()) {
        if (DisplayString(m_form,
                          "You are currently connected.\n\"Rename\" will drop this session.\nAre "
                          "you sure you want to rename host?",
                          kHostsViewCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return true;
        }
        // With a property sheet open, the session ends through the sheet; without one, directly.
        // OnAdminMenuDisconnect makes the same choice.
        if (node->m_sheetWindow) {
            node->CloseProp(TRUE);
        } else {
            node->Disconnect();
        }
    }
    CString newPath = RenamedNodePath(node->m_path, m_tree->GetSeparator(), text);
    nodelink_session* session = OrganizerSession();
    int exists = 0;
    if (nodelink_file_exist(session, Utf8(newPath).c_str(), &exists) != 1) {
        CheckError(m_form, CString::Format("Failed to rename node [%s] \n", old), kHostsViewCaption,
                   TRUE, kErrorBox, FALSE);
        return false;
    }
    if (exists) {
        SetError(
            CString::Format("Failed to rename node [%s] to [%s].\nA Group or host with the "
                            "same name already exists\n",
                            old, text));
        // The text was just put on the error stack by SetError, so CheckError gets an empty one of
        // its own.
        CheckError(m_form, CString(), kHostsViewCaption, TRUE, kErrorBox, FALSE);
        return false;
    }
    if (nodelink_rename_file(session, Utf8(node->m_path).c_str(), Utf8(newPath).c_str()) != 1) {
        CheckError(m_form, CString::Format("Failed to rename node [%s] \n", old), kHostsViewCaption,
                   TRUE, kErrorBox, FALSE);
        return false;
    }
    // The edit event was vetoed, so the label has to be set here. The node's path must be in place
    // before RebuildPaths reads it, and the sort comes last because it needs the new name.
    m_tree->SetItemText(item, text);
    node->m_name = text;
    node->m_path = newPath;
    if (node->m_kind == kNodeGroup) RebuildPaths(item);
    SortChildren(parent);
    return true;
}

void CVx_admin_consoleView::OnAdminMenuRemove() {
    Trace trace("CVx_admin_consoleView::OnAdminMenuRemove");
    wxTreeItemId item = m_tree->SelectedItem();
    CTreeNode* node = m_tree->GetNode(item);
    if (node == nullptr || m_tree->IsRootSelected()) return;
    nodelink_session* session = OrganizerSession();
    if (node->m_kind == kNodeHost) {
        CString question =
            CString::Format("Are you sure you want to remove host [%s]?", node->m_name);
        if (node->IsConnected()) {
            question += "\nHost is connected.By doing so you are going to lose your session.";
        }
        if (DisplayString(m_form, question, kHostsViewCaption, MB_OKCANCEL | MB_ICONEXCLAMATION) !=
            IDOK) {
            return;
        }
        // Without a session there is no file to ask about, and just the tree item goes. With one,
        // a file that no longer exists counts as removed already.
        if (session != nullptr) {
            int exists = 0;
            // A host whose file cannot be looked at stays: its file would
            // come back with the next reading of the group.
            if (nodelink_file_exist(session, Utf8(node->m_path).c_str(), &exists) != 1 ||
                (exists && nodelink_delete_file(session, Utf8(node->m_path).c_str()) != 1)) {
                CheckError(m_form, CString::Format("Failed to remove host [%s]\n", node->m_name),
                           kHostsViewCaption, TRUE, kErrorBox, FALSE);
                return;
            }
        }
        // wxWidgets deletes an item's data together with the item, so `node` must not be used
        // after this.
        m_tree->Delete(item);
        return;
    }
    if (DisplayString(
            m_form,
            CString::Format("Are you sure you want to remove group [%s] and its contents?",
                            node->m_name),
            kHostsViewCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return;
    }
    // The organizer removes the group with its contents; a refusal keeps the whole branch in the
    // tree.
    if (nodelink_rmdir(session, Utf8(node->m_path).c_str()) != 1) {
        CheckError(m_form, CString::Format("Failed to remove group [%s]\n", node->m_name),
                   kHostsViewCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    m_tree->Delete(item);
}

// Goes through the steps in order and stops at the first that fails: read the node from the
// organizer, connect if needed, write it back, open the sheet. A connection made here stays open
// when a later step fails, so callers update the item's look whatever the result.
bool CVx_admin_consoleView::ConnectAndShow(CTreeNode* node, bool explicitConnect, bool probe) {
    if (!node->GetNodeFromServer()) return false;
    if (!node->IsConnected()) {
        // The mark is raised just around ConnectToNode and cleared on failure too, so that a later
        // connection made for another reason does not count as asked for by the user.
        node->m_explicitConnect = explicitConnect ? 1 : 0;
        BOOL connected = node->ConnectToNode();
        node->m_explicitConnect = 0;
        if (!connected) return false;
    }
    if (!node->WriteNode() || !node->SetNodeOnServer()) return false;
    // With `probe` set, a host that reports no components gets no property sheet.
    if (probe && node->GetControllerComponents() == 0) return false;
    return node->DisplayPropertySheet() == TRUE;
}

void CVx_admin_consoleView::OnAdminMenuConnect() {
    Trace trace("CVx_admin_consoleView::OnAdminMenuConnect");
    wxTreeItemId item = m_tree->SelectedItem();
    CTreeNode* node = m_tree->GetNode(item);
    if (node == nullptr || node->m_kind != kNodeHost) return;
    wxBusyCursor wait;
    if (!node->IsConnected()) {
        ConnectAndShow(node, true, true);
        m_tree->UpdateItemLook(item);
        return;
    }
    // Reconnect: a copy connects; the node gives way only when every step
    // of the copy succeeded.
    auto* copy = new (std::nothrow) CTreeNode;
    if (copy == nullptr) return;
    // The copy is not yet in the tree and belongs to this function until Reset takes it. Each
    // failure before that deletes it and leaves the old node with its session as it was.
    copy->CopyDetached(*node);
    copy->m_pOwner = m_form;
    bool ok = copy->GetNodeFromServer();
    if (ok) {
        copy->m_explicitConnect = 1;
        ok = copy->ConnectToNode() == TRUE;
    }
    ok = ok && copy->WriteNode() && copy->SetNodeOnServer() && copy->DisplayPropertySheet();
    if (!ok) {
        delete copy;
        return;
    }
    node->Disconnect();
    copy->m_explicitConnect = 0;
    // The item now holds the copy. The old session was ended just before, and `node` must not be
    // used from here on.
    static_cast<CTreeNodeData*>(m_tree->GetItemData(item))->Reset(copy);
    m_tree->UpdateItemLook(item);
}

void CVx_admin_consoleView::OnAdminMenuProperties() {
    Trace trace("CVx_admin_consoleView::OnAdminMenuProperties");
    wxTreeItemId item = m_tree->SelectedItem();
    CTreeNode* node = m_tree->GetNode(item);
    if (node == nullptr || node->m_kind != kNodeHost) return;
    // A host has one property sheet at a time: asking again brings the open one forward and makes
    // no new connection.
    if (node->HasPropertySheet()) {
        node->FocusPropertySheet();
        return;
    }
    wxBusyCursor wait;
    ConnectAndShow(node, false, true);
    m_tree->UpdateItemLook(item);
}

void CVx_admin_consoleView::OnAdminMenuDisconnect() {
    wxTreeItemId item = m_tree->SelectedItem();
    CTreeNode* node = m_tree->GetNode(item);
    if (!GUI_ASSERT(node != nullptr)) return;
    if (node->IsConnected()) {
        if (node->m_sheetWindow) {
            node->CloseProp(TRUE);
        } else {
            node->Disconnect();
        }
    }
    m_tree->UpdateItemLook(item);
    m_tree->Refresh();
}

void CVx_admin_consoleView::OnAdminMenuPropagateTo() {
    // The propagate wizard takes the selected host; a group or nothing
    // selected does nothing.
    new_dbg_str(kConsoleTraceMask, "CVx_admin_consoleView::OnAdminMenuPropagateTo\n");
    CTreeNode* node = m_tree->GetSelectedNode();
    if (node == nullptr || node->m_kind != kNodeHost) return;
    RunPropagateWizard(m_tree, node, m_form);
    m_tree->UpdateItemLooks();
}

void CVx_admin_consoleView::OnAdminMenuRefresh() {
    wxTreeItemId root = m_tree->GetRootItem();
    if (!root.IsOk()) {
        // Nothing was read (the host refused the account its tree, or its
        // logon, say): no host is connected, so nothing is asked. The
        // organizer logs on again, for the host weighs an account's rights
        // at logon, and the whole tree is read again; a logon that fails
        // says why.
        CCommunication* organizer = GetCommunication();
        if (organizer == nullptr) return;
        wxBusyCursor wait;
        // A session made with a password is logged on afresh, and so is an organizer with no
        // session. A session held without a password is kept, and just the tree is read again.
        bool logOn = OrganizerSession() == nullptr || !organizer->m_password.empty();
        if (logOn && !organizer->RestartCommunication(FALSE)) {
            CreateOrganizerTitle();
            return;
        }
        ReloadTree();
        CreateOrganizerTitle();
        return;
    }
    // The second button, No, is the default, so pressing Enter by habit does not drop the
    // sessions.
    if (DisplayString(m_form, "Refresh will disconnect all hosts.\nContinue?\n", kHostsViewCaption,
                      MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    m_tree->RefreshItem(root);
    SortChildren(root);
}

// Deleting the items deletes their nodes as well, so pointers to nodes taken before this call are
// no longer valid.
void CVx_admin_consoleView::ReloadTree() {
    m_tree->DeleteAllItems();
    if (m_tree->AddTreeLevel()) SortChildren(wxTreeItemId());
}

void CVx_admin_consoleView::OnAdminMenuConnectOrganizer() {
    CCommunication* organizer = GetCommunication();
    if (organizer == nullptr) {
        organizer = new (std::nothrow) CCommunication;
        if (organizer == nullptr) return;
        organizer->LogOnAsOrganizer();
        // The new object is published before Connect and stays there if the logon is cancelled or
        // fails; the next try finds it and uses it again.
        g_consoleGlobals.pCommunication = organizer;
    }
    bool wasConnected = organizer->IsConnected();
    int result = organizer->Connect();
    // A cancelled logon changes nothing. A failed one empties the tree if there was no connection
    // before; if there was one, the tree stays as it is.
    if (result == kConnectCancelled) return;
    if (result != kConnectFailed) {
        ReloadTree();
    } else if (!wasConnected) {
        m_tree->DeleteAllItems();
    }
    CreateOrganizerTitle();
}

void CVx_admin_consoleView::OnAdminMenuDefaults() {
    conf_handle* defaults = m_tree->GetDefaultNode();
    if (defaults == nullptr) return;
    // The dialog edits a copy: Cancel, or a failure half way, leaves the
    // defaults as they were.
    const cf_key_def* table = keytables_get_em_node_table();
    int rows = keytables_get_em_node_table_keys_number();
    conf_handle* copy = nullptr;
    if (conf_allocate_handle(&copy) != 1 || copy == nullptr ||
        conf_set_table(copy, table, rows) != 1 || conf_set_owner_only(copy) != 1 ||
        conf_copy_handle_by_table(defaults, copy, table, rows) != 1) {
        // The allocation may have succeeded and a later step failed, so the copy is freed if it
        // was made.
        if (copy != nullptr) conf_free_handle(&copy);
        CheckError(m_form, GuiFormat(0), kHostsViewCaption, TRUE, kErrorBox, FALSE);
        return;
    }
    CHostDefaultsDlg dialog(m_form);
    dialog.m_pConfHandle = copy;
    if (dialog.DoModal() == IDOK && m_tree->KeepDefaultNode(copy)) {
        // The tree takes over the copy as its new defaults, and the return skips the free below.
        // When the dialog is cancelled or KeepDefaultNode fails, the copy is still owned here and
        // is freed.
        m_tree->ReplaceDefaultNode(copy);
        return;
    }
    conf_free_handle(&copy);
}

void CVx_admin_consoleView::OnAdminMenuConsole(int commandId) {
    CTreeNode* node = m_tree->GetSelectedNode();
    if (node == nullptr) return;
    if (commandId == ID_ADMIN_MENU_CONSOLE) {
        // The general command takes J5 when it fits and QMT otherwise. OnCommand lets it through
        // when at least one fits, so QMT is then the right one.
        commandId = IsCommandEnabled(ID_CONSOLE_J5) ? ID_CONSOLE_J5 : ID_CONSOLE_QMT;
    }
    // A launcher set through SetConsoleLauncher replaces OpenHostConsole completely.
    if (Launcher()) return Launcher()(node, commandId);
    OpenHostConsole(node, commandId, m_tree->GetJ5ConsolePath(), m_tree->GetQMTConsolePath(),
                    m_form);
}

void CVx_admin_consoleView::SortChildren(const wxTreeItemId& item) {
    m_tree->SortChildrenByKind(item);
}

void CVx_admin_consoleView::OnItemExpanding(wxTreeEvent& event) {
    wxTreeItemId item = event.GetItem();
    // A level is read from the organizer when an item that claims children has none loaded. The
    // false counts direct children only. Opening a loaded group again reads nothing new.
    if (m_tree->ItemHasChildren(item) && m_tree->GetChildrenCount(item, false) == 0) {
        m_tree->AddTreeLevel(item);
        // The group turned out to be empty, so its expand button goes; InsertCreated brings it
        // back with the first new child.
        if (m_tree->GetChildrenCount(item, false) == 0) m_tree->SetItemChildren(item, false);
    }
    SortChildren(item);
    event.Skip();
}

void CVx_admin_consoleView::OnItemActivated(wxTreeEvent& event) {
    CTreeNode* node = m_tree->GetNode(event.GetItem());
    if (node != nullptr && node->m_kind == kNodeHost) OnAdminMenuProperties();
}

void CVx_admin_consoleView::UpdateActionConsoleMenu() {
    auto* frame = dynamic_cast<wxFrame*>(GetFrame());
    wxMenuBar* bar = frame != nullptr ? frame->GetMenuBar() : nullptr;
    // Menus count from 0, so this is the second one on the bar. A bar with a single menu gives
    // null, and nothing is changed.
    wxMenu* action = bar != nullptr && bar->GetMenuCount() > 1 ? bar->GetMenu(1) : nullptr;
    if (action == nullptr) return;
    // The old console entries go first on each call. Without this, every new selection would add
    // another set, and those of the previous host would remain.
    CMyTreeCtrl::RemoveConsoleMenu(action);
    CTreeNode* node = m_tree->GetSelectedNode();
    if (node != nullptr && node->m_kind == kNodeHost && node->IsConnected()) {
        m_tree->CreateConsoleMenu(node, action);
    }
}

void CVx_admin_consoleView::OnSelectionChanged(wxTreeEvent& event) {
    UpdateActionConsoleMenu();
    event.Skip();
}

// The caller owns the menu; null means nothing is selected. Console entries are added for a
// connected host only.
wxMenu* CVx_admin_consoleView::BuildContextMenu() const {
    CTreeNode* node = m_tree->GetSelectedNode();
    if (node == nullptr) return nullptr;
    if (node->m_kind != kNodeHost) return ui::LoadPopupMenu(IDR_GROUP_MENU, 0);
    wxMenu* menu = ui::LoadPopupMenu(IDR_HOST_MENU, 0);
    CMyTreeCtrl::RemoveConsoleMenu(menu);
    if (menu != nullptr && node->IsConnected()) m_tree->CreateConsoleMenu(node, menu);
    return menu;
}

void CVx_admin_consoleView::ShowContextMenu(const wxPoint& screenPoint) {
    std::unique_ptr<wxMenu> menu(BuildContextMenu());
    wxWindow* owner = wxGetTopLevelParent(m_form);
    if (!menu || owner == nullptr) return;
    // PopupMenu returns after the menu is closed, so the menu can be freed at the end of this
    // function. Its commands go to the window that shows it, hence the top-level one.
    owner->PopupMenu(menu.get(), owner->ScreenToClient(screenPoint));
}

void CVx_admin_consoleView::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint point = event.GetPosition();
    // A context menu asked for from the keyboard carries no position; it then opens at the tree's
    // upper left corner.
    if (point == wxDefaultPosition)
        point = m_form->ClientToScreen(wxPoint(kFormMargin, kFormMargin));
    ShowContextMenu(point);
}

void CVx_admin_consoleView::OnTreeKeyDown(wxKeyEvent& event) {
    // Escape ends a drag without a change.
    if (IsDragging() && event.GetKeyCode() == WXK_ESCAPE) return EndDragging(true);
    // The modifiers are compared as a whole, so Ctrl+Shift+F10 does not match. The event is not
    // passed on, which keeps the key from having a second effect.
    if (event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT) {
        ShowContextMenu(m_form->ClientToScreen(wxPoint(kFormMargin, kFormMargin)));
        return;
    }
    event.Skip();
}

// Compares the texts for the present connection with those last shown and returns whether either
// differs. It runs on every idle event, so the title and the tree are touched just when the
// organizer text has changed.
bool CVx_admin_consoleView::UpdateStatusPanes() {
    CCommunication* organizer = GetCommunication();
    bool connected = organizer != nullptr && organizer->IsConnected();
    // Members of the organizer are read only while it is connected, which also covers there being
    // no organizer object at all.
    CString organizerText = OrganizerPaneText(connected, connected && organizer->m_useSsl,
                                              connected ? organizer->m_server : CString());
    CString userText = OrganizerUserPaneText(connected, connected ? organizer->m_user : CString());
    bool changed = organizerText != m_organizerPane || userText != m_userPane;
    if (organizerText != m_organizerPane) {
        m_organizerPane = organizerText;
        CreateOrganizerTitle();
        // A lost connection changes the organizer text, so the tree is emptied once, at that
        // change, and not again on each idle event.
        if (!connected && m_tree != nullptr) m_tree->DeleteAllItems();
    }
    m_userPane = userText;
    m_offline = !connected;
    if (auto* frame = dynamic_cast<CMainFrameAdminCosole*>(GetFrame())) {
        if (COrganizerStatusBar* bar = frame->GetOrganizerStatusBar()) {
            bar->SetPanes(m_organizerPane, m_userPane, m_offline, connected && organizer->m_useSsl);
        }
    }
    return changed;
}

void CVx_admin_consoleView::OnIdle(wxIdleEvent& event) {
    UpdateStatusPanes();
    event.Skip();
}
