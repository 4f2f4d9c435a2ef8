// The Organizer on the screen against the real connection server on
// loopback (this host is the organizer and the host): the tree loaded from
// the master directory, the commands' enabling, the keys, renames and
// removals on the organizer, connecting a host with its stored
// credentials, the console menus, check boxes, the tray's Show Organizer,
// the host defaults dialog and the default-node file. Boxes and dialogs are
// answered by the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/checkbox.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "controls/sys_tray_icon.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "hub_test.h"
#include "keytables.h"
#include "organizer/consoleview.h"
#include "organizer/host_defaults_dlg.h"
#include "organizer/ids.h"
#include "organizer/mainframe.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/gui_entry.h"
#include "shell/server_dialog.h"
#include "text_fit.h"
#include "ui/dialog.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;

namespace {

using ui::testing::GuiTest;
using ui::testing::PressKey;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

// The group and the user are plain members, made before SetUp runs. The installation and the
// server are pointers, made in SetUp once the test is known to run and released in TearDown in a
// chosen order. The frame and document manager belong to one opening of the Organizer, and a test
// may open it several times.
class OrganizerUiTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here before anything is started.
        if (IsSkipped()) return;
        if (!admins_.made() || !user_.made())
            GTEST_SKIP() << "the test user is made only when the test runs as root";
        install_ = std::make_unique<hubtest::Installation>();
        // The organizer's hosts are the administrators'.
        install_->set_setting("AdminGroup", admins_.name());
        WriteBasicVars(*install_);
        server_ = std::make_unique<hubtest::Server>();
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        master_ = install_->path("EM/master");
        // The defaults live in this account's registry settings and not in the installation, so a
        // new installation does not remove what an earlier run left there.
        ForgetOwnHostDefaults();
    }
    void TearDown() override {
        // The frame goes first, while the server still runs, because closing it ends the organizer
        // session. The server is then released before the installation it was started on. After a
        // skip the pointers are null, and resetting them does nothing.
        CloseFrame();
        ForgetOwnHostDefaults();
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        server_.reset();
        install_.reset();
    }

    // The organizer session as gui_start leaves it, as root or as `as`; the
    // frame deletes it.
    void ConnectOrganizer(const hubtest::TestUser* as = nullptr) {
        // The object is handed over through the globals and deleted by the frame, so no test
        // deletes it.
        auto* organizer = new CCommunication;
        organizer->m_session =
            as == nullptr
                ? hubtest::connect_root_session(*server_, *install_)
                : hubtest::connect_user_session(*server_, as->name(), hubtest::TestUser::kPassword,
                                                install_->path("temp"), 128);
        ASSERT_NE(organizer->m_session, nullptr) << err_get_error_msg();
        // The address, user, port and SSL setting describe the session made above. The status
        // panes and title show them, and a test that logs on again relies on them to reach this
        // server and not the default port.
        organizer->m_server = "127.0.0.1";
        organizer->m_user = as == nullptr ? "root" : as->name().c_str();
        // Only the named user gets a password here; the root session is made without one.
        if (as != nullptr) organizer->m_password = hubtest::TestUser::kPassword;
        organizer->m_useAlternatePort = 1;
        organizer->m_port = server_->port();
        organizer->m_useSsl = 1;
        g_consoleGlobals.pCommunication = organizer;
    }

    // Connects first and opens the window second, because the frame loads its tree from the
    // session it finds in the globals. It returns null when a step fails, so callers assert on the
    // result before they use View or Tree.
    CMainFrameAdminCosole* OpenFrame(const hubtest::TestUser* as = nullptr) {
        ConnectOrganizer(as);
        // The manager must exist before gui_allocate is called, since a document template
        // registers with a manager when it is built.
        manager_ = std::make_unique<wxDocManager>();
        void* made = nullptr;
        EXPECT_EQ(gui_allocate(3, &made), 1);
        if (made == nullptr) return nullptr;
        // The pointer comes back as void*, so this cast holds only for the kind of object that the
        // number 3 asks for.
        auto* adminTemplate = static_cast<wxDocTemplate*>(made);
        if (!adminTemplate->CreateDocument(wxEmptyString, wxDOC_NEW)) return nullptr;
        // CreateDocument returns a document, not a window; the frame made along with it is found
        // through GetOrganizerFrame.
        CMainFrameAdminCosole* frame = GetOrganizerFrame();
        if (frame != nullptr) {
            frame->Show();
            RunUntil([frame] { return frame->IsShownOnScreen(); }, 5);
        }
        return frame;
    }
    // May be called with no frame open, in which case it only drops the manager. Tests that close
    // the Organizer themselves therefore get along with the second call in TearDown.
    void CloseFrame() {
        if (CMainFrameAdminCosole* frame = GetOrganizerFrame()) {
            // A forced close cannot be refused, but wxWidgets deletes a top-level window only
            // later, from the event loop. The wait lets that happen before the manager, which the
            // documents and views refer to, is destroyed.
            frame->Close(true);
            RunUntil([] { return GetOrganizerFrame() == nullptr; }, 5);
        }
        manager_.reset();
    }

    // Looked up on each call and not stored, because the view and the tree change whenever the
    // Organizer is opened again. A frame must be open.
    CVx_admin_consoleView* View() { return GetOrganizerFrame()->GetAdminView(); }
    CMyTreeCtrl* Tree() { return View()->GetTree(); }

    wxTreeItemId Child(const wxTreeItemId& parent, const char* name) {
        return Tree()->FindChildItem(parent, name);
    }
    void Select(const wxTreeItemId& item) {
        // This assertion leaves only Select. The test goes on with the old selection, and the
        // failure stays recorded.
        ASSERT_TRUE(item.IsOk());
        Tree()->SelectItem(item);
    }
    // A node file for this host with the test user's credentials.
    void WriteHostFile(const std::string& path) {
        // The groups above the host are directories, so a path such as lab/h1 also creates the
        // group lab.
        fs::create_directories(fs::path(path).parent_path());
        ASSERT_TRUE(consoletest::WriteHostNodeFile(path, user_.name(), server_->port()));
    }
    // Presses a key with the tree holding the keyboard.
    void TreeKey(int key, int modifiers = 0) {
        // Keys go to whichever window has the focus, so the frame is raised and the tree focused
        // first. The last wait has a condition that is never true: it just runs the event loop for
        // 0.3 seconds so that the handlers can finish.
        GetOrganizerFrame()->Raise();
        Tree()->SetFocus();
        RunUntil([this] { return wxWindow::FindFocus() == Tree(); }, 5);
        PressKey(key, modifiers);
        RunUntil([] { return false; }, 0.3);
    }
    void TypeText(const char* text) {
        for (const char* c = text; *c; ++c) PressKey(*c);
    }
    bool Editing() { return Tree()->GetEditControl() != nullptr; }
    // The host defaults this account keeps of its own, forgotten so that
    // each test starts from the organizer's file.
    static void ForgetOwnHostDefaults() {
        // Errors are cleared on both sides of the call. The value is often absent, and an error
        // left by deleting nothing would otherwise be found by the next code that reads the stack.
        err_clear_error_stack();
        new_reg_delete_value("SOFTWARE\\Vantorix\\Console Settings", kHostDefaultsSettingsName,
                             REG_ROOT_CURRENT_USER);
        err_clear_error_stack();
    }
    std::string DefaultPrefix() {
        char* value = nullptr;
        // An absent prefix gives an empty string and no failure, so tests compare the result
        // themselves.
        conf_get_string_field_by_const(Tree()->GetDefaultNode(), 62, &value);
        return value != nullptr ? value : "";
    }
    // Host Defaults with the prefix typed and OK pressed.
    void KeepPrefix(const char* prefix) {
        // The answer is only registered here and runs inside OnAdminMenuDefaults below. It goes
        // through the dialog's own OK command, so the field is checked and stored as it would be
        // for a user.
        hook_.AnswerDialog(IDD_HOST_DEFAULTS, [prefix](ui::Dialog& dialog) {
            static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_HOST_PREFIX))->ChangeValue(prefix);
            dialog.SendCommand(IDOK);
            return IDOK;
        });
        View()->OnAdminMenuDefaults();
    }
    std::string LastMessage() {
        // Earlier boxes stay in the list, so this may return an old text if the step just taken
        // showed none.
        auto shown = hook_.messagesShown();
        return shown.empty() ? "" : std::string(shown.back().text.utf8_str().data());
    }

    std::unique_ptr<hubtest::Installation> install_;
    std::unique_ptr<hubtest::Server> server_;
    hubtest::TestGroup admins_{"vxorgua"};
    hubtest::TestUser user_{"vxorgui", admins_.name()};
    ui::ModalHook hook_;
    std::unique_ptr<wxDocManager> manager_;
    std::string master_;
};

TEST_F(OrganizerUiTest, LoadsTheMasterDirectorySortedAndEnablesByKind) {
    CMainFrameAdminCosole* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    struct stat info {};
    ASSERT_EQ(stat(master_.c_str(), &info), 0) << "made on the first load";
    // The directory is made by the program and not by the test; 0700 keeps it to its owner. Tests
    // that need the group to reach it change the mode afterwards.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(frame->GetTitle(), "QMT Organizer - 127.0.0.1");
    ASSERT_NE(Tree()->GetDefaultNode(), nullptr) << "the defaults without a file";
    // The first opening ran without any hosts. The frame is closed so that the next one loads what
    // is written below.
    CloseFrame();

    fs::create_directories(master_ + "/lab");
    WriteHostFile(master_ + "/lab/h1");
    WriteHostFile(master_ + "/Web");
    fs::create_directories(master_ + "/ops");
    frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    wxTreeItemId root = Tree()->GetRootItem();
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(Tree()->GetItemText(root), "My Hosts");
    wxTreeItemIdValue cookie;
    std::vector<std::string> order;
    for (wxTreeItemId c = Tree()->GetFirstChild(root, cookie); c.IsOk();
         c = Tree()->GetNextChild(root, cookie)) {
        order.push_back(std::string(Tree()->GetItemText(c).utf8_str().data()));
    }
    // Sorting by character code would put "Web" first, since capitals come before small letters.
    // Here the groups lab and ops come first and the host last.
    EXPECT_EQ(order, (std::vector<std::string>{"lab", "ops", "Web"})) << "groups first";

    struct Case {
        wxTreeItemId item;
        std::vector<int> enabled;
        std::vector<int> disabled;
    };
    // One row for each kind of selection: the root, a group and a host that is not connected. The
    // root can be refreshed and added to but not renamed or removed, and only groups and the root
    // can take new nodes.
    const Case cases[] = {
        {root,
         {ID_ADMIN_MENU_ADD_GROUP, ID_ADMIN_MENU_ADD_NODE, ID_ADMIN_MENU_REFRESH},
         {ID_ADMIN_MENU_RENAME, ID_ADMIN_MENU_REMOVE, ID_ADMIN_MENU_CONNECT}},
        {Child(root, "lab"),
         {ID_ADMIN_MENU_ADD_GROUP, ID_ADMIN_MENU_RENAME, ID_ADMIN_MENU_REMOVE},
         {ID_ADMIN_MENU_CONNECT, ID_ADMIN_MENU_PROPERTIES, ID_ADMIN_MENU_DISCONNECT}},
        {Child(root, "Web"),
         {ID_ADMIN_MENU_CONNECT, ID_ADMIN_MENU_PROPERTIES, ID_ADMIN_MENU_RENAME},
         {ID_ADMIN_MENU_ADD_GROUP, ID_ADMIN_MENU_ADD_NODE, ID_ADMIN_MENU_DISCONNECT,
          ID_ADMIN_MENU_CONSOLE}},
    };
    for (const Case& c : cases) {
        // The enabling follows the selected item, so the selection must change before the commands
        // are asked.
        Select(c.item);
        for (int id : c.enabled) EXPECT_TRUE(View()->IsCommandEnabled(id)) << id;
        for (int id : c.disabled) EXPECT_FALSE(View()->IsCommandEnabled(id)) << id;
    }
    // A group's level is read when it opens; an empty one loses its button.
    wxTreeItemId lab = Child(root, "lab");
    Tree()->Expand(lab);
    EXPECT_TRUE(Child(lab, "h1").IsOk());
    // The path is built from the group's path and the name, and it is the path on the organizer
    // that later requests use.
    EXPECT_EQ(Tree()->GetNode(Child(lab, "h1"))->m_path, CStringU((master_ + "/lab/h1").c_str()));
    wxTreeItemId ops = Child(root, "ops");
    Tree()->Expand(ops);
    // Until it is opened, a group shows a button even if it is empty; the read then finds nothing
    // below and takes it away.
    EXPECT_FALSE(Tree()->ItemHasChildren(ops));
    View()->UpdateStatusPanes();
    EXPECT_EQ(frame->GetOrganizerStatusBar()->GetStatusText(0), "SSL Organizer: 127.0.0.1 ");
    EXPECT_EQ(frame->GetOrganizerStatusBar()->GetStatusText(1), " User: root ");
    EXPECT_FALSE(frame->GetOrganizerStatusBar()->IsOfflineFramed());
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(frame, "organizer");

    // The session gone: offline, framed red, the tree emptied.
    GetCommunication()->Disconnect();
    View()->UpdateStatusPanes();
    EXPECT_EQ(frame->GetOrganizerStatusBar()->GetStatusText(0), kOfflinePaneText);
    EXPECT_TRUE(frame->GetOrganizerStatusBar()->IsOfflineFramed());
    EXPECT_TRUE(Tree()->IsEmpty());
    EXPECT_EQ(frame->GetTitle(), "QMT Organizer - Offline");
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(frame, "organizer_offline");
}

// The whole path is driven by key presses, and each step is checked on disk as well as in the
// tree, since a label can change without the organizer having done the rename.
TEST_F(OrganizerUiTest, KeysAddRenameAndRemoveOnTheOrganizer) {
    ASSERT_NE(OpenFrame(), nullptr);
    wxTreeItemId root = Tree()->GetRootItem();
    Select(root);
    TreeKey('G', wxMOD_CONTROL);
    // The directory exists under its first name before the edit ends; what is typed afterwards is
    // a rename from "New Group".
    ASSERT_TRUE(RunUntil([this] { return Editing(); }, 5)) << "the new group is named at once";
    EXPECT_TRUE(fs::is_directory(master_ + "/New Group"));
    // With the editor open, Delete must go to the text. If the tree's command took it, the new
    // group would be removed, which the later check of alpha would show.
    PressKey(WXK_DELETE);  // the edit's, not Remove's
    TypeText("alpha");
    PressKey(WXK_RETURN);
    ASSERT_TRUE(RunUntil([this] { return !Editing(); }, 5));
    // The item is looked up by name again, because the edit's end and the tree's update are two
    // steps of the event loop.
    RunUntil([this, root] { return Child(root, "alpha").IsOk(); }, 5);
    EXPECT_TRUE(fs::is_directory(master_ + "/alpha")) << LastMessage();
    EXPECT_FALSE(fs::exists(master_ + "/New Group"));

    Select(root);
    TreeKey('N', wxMOD_CONTROL);
    ASSERT_TRUE(RunUntil([this] { return Editing(); }, 5));
    EXPECT_TRUE(fs::is_regular_file(master_ + "/New Host"));
    EXPECT_TRUE(fs::is_directory(master_ + "/alpha")) << "Delete reached the edit only";
    // Escape ends the edit but not the host: the file stays under the name it was created with.
    PressKey(WXK_ESCAPE);
    ASSERT_TRUE(RunUntil([this] { return !Editing(); }, 5));
    EXPECT_TRUE(Tree()->GetLabelEditCancelled());
    wxTreeItemId host = Child(root, "New Host");
    Select(host);
    // The cancel mark set by Escape refuses one F2 and is used up by it, so the second F2 opens
    // the editor. A test that presses F2 once after Escape would wait in vain.
    TreeKey(WXK_F2);
    EXPECT_FALSE(Editing()) << "refused once after Escape";
    TreeKey(WXK_F2);
    ASSERT_TRUE(RunUntil([this] { return Editing(); }, 5));
    // The text is set straight into the edit control; Return then takes it through the same check
    // as typed text.
    Tree()->GetEditControl()->SetValue("a/b");
    PressKey(WXK_RETURN);
    // No box has been shown before this point in the test, so the first one to arrive is the
    // refusal.
    RunUntil([this] { return !hook_.messagesShown().empty(); }, 5);
    EXPECT_NE(LastMessage().find("Failed to rename node [New Host]"), std::string::npos);
    ASSERT_TRUE(RunUntil([this] { return Editing(); }, 5)) << "editing starts again";
    // The editor is already open again after the refusal, so no F2 is needed before the second
    // name.
    Tree()->GetEditControl()->SetValue("h2");
    PressKey(WXK_RETURN);
    RunUntil([this, root] { return Child(root, "h2").IsOk(); }, 5);
    EXPECT_TRUE(fs::is_regular_file(master_ + "/h2"));

    host = Child(root, "h2");
    Select(host);
    // The answer must be set before the key is pressed, because the question is asked while the
    // key is handled.
    hook_.AnswerMessageBox(IDCANCEL);
    TreeKey(WXK_DELETE);
    EXPECT_TRUE(fs::exists(master_ + "/h2")) << "Cancel keeps it";
    hook_.AnswerMessageBox(IDOK);
    TreeKey(WXK_DELETE);
    EXPECT_EQ(LastMessage(), "Are you sure you want to remove host [h2]?");
    EXPECT_FALSE(fs::exists(master_ + "/h2"));
    EXPECT_FALSE(Child(root, "h2").IsOk());

    // F5: the level read again, with what others made meanwhile.
    fs::create_directories(master_ + "/zeta");
    Select(root);
    // This refresh puts a question with a Yes, which is answered in advance.
    hook_.AnswerMessageBox(IDYES);
    TreeKey(WXK_F5);
    EXPECT_TRUE(Child(root, "zeta").IsOk());
}

TEST_F(OrganizerUiTest, RenameRefusalsAndGroupPaths) {
    fs::create_directories(master_ + "/alpha/inner");
    WriteHostFile(master_ + "/alpha/inner/h1");
    fs::create_directories(master_ + "/beta");
    ASSERT_NE(OpenFrame(), nullptr);
    wxTreeItemId root = Tree()->GetRootItem();
    wxTreeItemId alpha = Child(root, "alpha");
    // Both groups are opened so that nodes exist for the levels below alpha; the path check at the
    // end needs them to have been loaded before the rename.
    Tree()->Expand(alpha);
    wxTreeItemId inner = Child(alpha, "inner");
    Tree()->Expand(inner);
    // Sends the end-of-edit event with a given label and no typing. A refused label opens the
    // editor again, so an editor found afterwards is closed with its text discarded; otherwise the
    // next row would start with an edit in progress. The short waits let the work that follows the
    // event run.
    auto endEdit = [this](const wxTreeItemId& item, const char* text) {
        wxTreeEvent event(wxEVT_TREE_END_LABEL_EDIT, Tree(), item);
        event.SetLabel(text);
        Tree()->GetEventHandler()->ProcessEvent(event);
        RunUntil([] { return false; }, 0.2);
        if (Tree()->GetEditControl() != nullptr) Tree()->EndEditLabel(item, true);
        RunUntil([] { return false; }, 0.2);
    };
    struct Case {
        const char* text;
        const char* message;
    };
    // The first row is a valid name that is already taken on the same level. The others fail the
    // rule for names before it matters what exists.
    const Case refused[] = {
        {"beta", "A Group or host with the same name already exists"},
        {"..", "cannot name a group or host"},
        {"x\\y", "cannot name a group or host"},
        {"", "cannot name a group or host"},
    };
    for (const Case& c : refused) {
        endEdit(alpha, c.text);
        EXPECT_NE(LastMessage().find(c.message), std::string::npos)
            << c.text << ": " << LastMessage();
        // A refused label must not stay on the item, or the tree would show a name the organizer
        // does not have.
        EXPECT_EQ(Tree()->GetItemText(alpha), "alpha");
    }
    EXPECT_TRUE(fs::is_directory(master_ + "/alpha"));
    endEdit(alpha, "gamma");
    EXPECT_EQ(Tree()->GetItemText(alpha), "gamma");
    EXPECT_TRUE(fs::is_directory(master_ + "/gamma/inner"));
    // The node below the renamed group was loaded under alpha. Its own name did not change, but
    // its path has to, or later requests for h1 would go to a directory that is gone.
    CTreeNode* h1 = Tree()->GetNode(Child(inner, "h1"));
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->m_path, CStringU((master_ + "/gamma/inner/h1").c_str())) << "paths rebuilt below";
    EXPECT_EQ(Tree()->GetNode(inner)->m_path, CStringU((master_ + "/gamma/inner").c_str()));
}

TEST_F(OrganizerUiTest, ConnectsAHostWithItsStoredCredentials) {
    // The host's name is the address it is reached by, so this one leads back to the test's own
    // server.
    WriteHostFile(master_ + "/127.0.0.1");
    ASSERT_NE(OpenFrame(), nullptr);
    wxTreeItemId root = Tree()->GetRootItem();
    wxTreeItemId host = Child(root, "127.0.0.1");
    Select(host);
    // Connect shows the connection dialog first (the explicit connect).
    hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    TreeKey(WXK_RETURN);
    // This pointer is kept to tell later whether the item still has the same node or has been
    // given another.
    CTreeNode* node = Tree()->GetNode(host);
    // The connect includes a logon, the probe of the components and the opening of the sheet, so
    // the wait is much longer than for a change in the window.
    ASSERT_TRUE(RunUntil([node] { return node->IsConnected(); }, 20)) << LastMessage();
    EXPECT_TRUE(node->HasPropertySheet());
    EXPECT_TRUE(node->m_components & kComponentsKnown);
    // m_sheetWindow is checked first because the wait after it uses the window without a test of
    // its own.
    ASSERT_TRUE(node->m_sheetWindow);
    RunUntil([node] { return node->m_sheetWindow->IsShownOnScreen(); }, 5);
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(node->m_sheetWindow.get(), "host_sheet");
    Tree()->UpdateItemLooks();
    EXPECT_TRUE(Tree()->IsBold(host));
    EXPECT_TRUE(View()->IsCommandEnabled(ID_ADMIN_MENU_DISCONNECT));
    // The file on the organizer holds the connect.
    conf_handle* handle = nullptr;
    ASSERT_EQ(conf_allocate_handle(&handle), 1);
    // The key table must be attached before the file is read, since it tells the handle which
    // entries belong to which key number.
    conf_set_table(handle, keytables_get_em_node_table(),
                   keytables_get_em_node_table_keys_number());
    // The file is read from the organizer's directory and not from the node's handle, which shows
    // that the connect was also sent back to the organizer.
    ASSERT_EQ(conf_read_file_to_handle(handle, (master_ + "/127.0.0.1").c_str()), 1);
    int32_t atLaunch = 0;
    conf_get_bool_field_by_const(handle, 72, &atLaunch);
    EXPECT_EQ(atLaunch, 1);
    conf_free_handle(&handle);

    // Manage on an open sheet brings it forward; no second sheet.
    DWORD thread = node->m_threadId;
    View()->OnAdminMenuProperties();
    EXPECT_EQ(node->m_threadId, thread);

    // A reconnect given up in its dialog keeps the node and its session.
    hook_.AnswerDialog(IDD_SERVER_DIALOG, IDCANCEL);
    View()->OnAdminMenuConnect();
    // Giving up must not cost what was there: the item keeps the same node, and its session stays
    // open.
    EXPECT_EQ(Tree()->GetNode(host), node);
    EXPECT_TRUE(node->IsConnected());

    // Reconnect: a new node takes the item once every step succeeded.
    hook_.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    View()->OnAdminMenuConnect();
    // The item has a new node from here on, so the test uses reconnected; the old pointer serves
    // only for the comparison of addresses.
    CTreeNode* reconnected = Tree()->GetNode(host);
    EXPECT_NE(reconnected, node);
    EXPECT_TRUE(reconnected->IsConnected());

    // Ctrl+O opens the console the host offers.
    std::string programs = install_->path("console/bin");
    fs::create_directories(programs);
    std::ofstream(programs + "/operatorshell") << "x";
    // The first path, for the J5 console, is left empty. With one console to offer, the key can
    // open it without a choice.
    Tree()->SetConsolePaths(CString(), CStringU((programs + "/operatorshell").c_str()));
    // This installation has no controller program, so the probe did not set the bit. It is added
    // by hand because the console is offered only for hosts with a controller.
    reconnected->m_components |= kComponentController;
    int launched = 0;
    // The launcher replaces the real start of a program and counts the calls. It refers to local
    // variables of this test and is kept by the class, so it has to be taken out again before the
    // test ends.
    CVx_admin_consoleView::SetConsoleLauncher([&](CTreeNode* n, int id) {
        EXPECT_EQ(n, reconnected);
        EXPECT_EQ(id, ID_CONSOLE_QMT);
        ++launched;
    });
    TreeKey('O', wxMOD_CONTROL);
    CVx_admin_consoleView::SetConsoleLauncher(nullptr);
    EXPECT_EQ(launched, 1);

    View()->OnAdminMenuDisconnect();
    // Disconnecting ends the session and closes the sheet in the event loop, and the two need not
    // finish together, so each is waited for.
    EXPECT_TRUE(RunUntil([reconnected] { return !reconnected->IsConnected(); }, 10));
    EXPECT_TRUE(RunUntil([reconnected] { return !reconnected->HasPropertySheet(); }, 10));
    EXPECT_FALSE(View()->IsCommandEnabled(ID_ADMIN_MENU_DISCONNECT));
}

TEST_F(OrganizerUiTest, ConsoleMenusFollowFlagsAndInstalledPrograms) {
    WriteHostFile(master_ + "/web");
    ASSERT_NE(OpenFrame(), nullptr);
    std::string bin = install_->path("console/bin");
    fs::create_directories(bin);
    std::ofstream(bin + "/j5") << "x";
    std::ofstream(bin + "/qmt") << "x";
    CTreeNode node;
    struct Case {
        int flags;
        bool j5Program;
        bool qmtProgram;
        std::vector<std::string> items;
    };
    // An item needs both the host's flag and a program on this computer. In the second row the J5
    // program is there but the host has no J5 center, and the QMT program is missing, so nothing
    // is offered. In the last row both programs are there and the host has no flags.
    const Case cases[] = {
        {kComponentController | kComponentJ5Center, true, true, {"J-&5", "&QMT"}},
        {kComponentController, true, false, {}},
        {kComponentController, false, true, {"&QMT"}},
        {0, true, true, {}},
    };
    for (const Case& c : cases) {
        Tree()->SetConsolePaths(c.j5Program ? CStringU((bin + "/j5").c_str()) : CString(),
                                c.qmtProgram ? CStringU((bin + "/qmt").c_str()) : CString());
        // The node is not part of the tree and never connects; the menu is built from its flags
        // alone.
        node.m_components = c.flags;
        wxMenu menu;
        Tree()->CreateConsoleMenu(&node, &menu);
        std::vector<std::string> items;
        // With no console to offer, no submenu is added, so the count is 0 and the list stays
        // empty, as the rows with no items expect.
        if (menu.GetMenuItemCount() == 1) {
            wxMenuItem* console = menu.FindItemByPosition(0);
            EXPECT_EQ(console->GetItemLabel(), "Con&sole");
            for (wxMenuItem* item : console->GetSubMenu()->GetMenuItems()) {
                items.push_back(std::string(item->GetItemLabel().utf8_str().data()));
            }
        }
        EXPECT_EQ(items, c.items) << c.flags;
        // Removing must also work on a menu that never got the submenu, which two of the rows
        // check.
        CMyTreeCtrl::RemoveConsoleMenu(&menu);
        EXPECT_EQ(menu.GetMenuItemCount(), 0u);
    }
    // The host's context menu and the tool bar's drop-down.
    Select(Child(Tree()->GetRootItem(), "web"));
    // The caller owns the menu that is built, hence the unique_ptr.
    std::unique_ptr<wxMenu> context(View()->BuildContextMenu());
    ASSERT_TRUE(context);
    EXPECT_NE(context->FindItem(ID_ADMIN_MENU_CONNECT), nullptr);
    // Looking up by label returns a number, wxNOT_FOUND when there is none, whereas the lookup by
    // id above returns a pointer.
    EXPECT_EQ(context->FindItem("Con&sole"), wxNOT_FOUND) << "not connected";
    std::unique_ptr<wxMenu> dropdown(GetOrganizerFrame()->BuildConsoleDropdown());
    ASSERT_TRUE(dropdown);
    // The drop-down is built even when it has nothing to offer; it is then empty, not null.
    EXPECT_EQ(dropdown->GetMenuItemCount(), 0u);
}

TEST_F(OrganizerUiTest, CheckBoxesOverBranchesStopAtUntouchableItems) {
    fs::create_directories(master_ + "/lab/inner");
    WriteHostFile(master_ + "/lab/a");
    WriteHostFile(master_ + "/lab/inner/b");
    WriteHostFile(master_ + "/top");
    ASSERT_NE(OpenFrame(), nullptr);
    wxTreeItemId root = Tree()->GetRootItem();
    // A group's children are read when it opens, so everything is opened before the copy. A closed
    // group would have nothing below it to copy.
    Tree()->ExpandAllUnder(root);
    auto* holder = new wxFrame(nullptr, wxID_ANY, "Propagate");
    auto* copy = new CMyTreeCtrl(holder, wxID_ANY, wxTR_HAS_BUTTONS);
    copy->EnableCheckBoxes();
    ASSERT_TRUE(Tree()->CopyTree(copy));
    wxTreeItemId copyRoot = copy->GetRootItem();
    wxTreeItemId lab = copy->FindChildItem(copyRoot, "lab");
    wxTreeItemId inner = copy->FindChildItem(lab, "inner");
    ASSERT_TRUE(inner.IsOk());
    // The mark is set before the check runs down the tree, because the run has to stop at this
    // item.
    copy->SetUnTouchableItem(inner);
    // The call reports success although it leaves out inner and the host below it; it is refused
    // only when the item it starts from is untouchable.
    EXPECT_TRUE(copy->SetCheckAllSons(copyRoot, true));
    EXPECT_TRUE(copy->IsItemChecked(copy->FindChildItem(lab, "a")));
    EXPECT_FALSE(copy->IsItemChecked(inner));
    std::vector<CTreeNode*> checked;
    copy->GetAllCheckedItems(checked, copyRoot);
    std::vector<std::string> names;
    for (CTreeNode* n : checked) names.push_back(std::string(n->m_name.utf8_str().data()));
    // lab is checked too but is a group and so not listed. Host b is missing because the run
    // stopped at inner, above it.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "top"})) << "hosts only, in tree order";
    EXPECT_FALSE(copy->SetCheckAllSons(inner, false)) << "untouchable";
    // Destroy deletes the window later from the event loop, and the copied tree goes with it as
    // its child.
    holder->Destroy();
}

TEST_F(OrganizerUiTest, TrayShowsTheOrganizerAgain) {
    CMainFrameAdminCosole* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    frame->Hide();
    // The command is sent to the frame directly, so the check does not need a tray icon to click
    // on.
    wxCommandEvent show(wxEVT_MENU, ID_SHOW_ORGANIZER);
    frame->GetEventHandler()->ProcessEvent(show);
    EXPECT_TRUE(RunUntil([frame] { return frame->IsShownOnScreen(); }, 5));
    // Without a tray on this display, minimising leaves the window minimised.
    if (!CMainFrameAdminCosole::HidesToTray()) {
        // An iconised window still counts as shown. Were it hidden with no tray to bring it back,
        // the user would have no way to reach it.
        frame->Iconize(true);
        RunUntil([] { return false; }, 0.3);
        EXPECT_TRUE(frame->IsShown());
    }
}

// View > Toolbar and View > Status Bar are check items whose marks follow
// the bars (a plain item would refuse the mark, and the toolkit says so).
TEST_F(OrganizerUiTest, TheBarsItemsAreCheckItemsThatFollowTheBars) {
    CMainFrameAdminCosole* frame = OpenFrame();
    ASSERT_NE(frame, nullptr);
    wxMenuBar* menus = frame->GetMenuBar();
    ASSERT_NE(menus, nullptr);
    // Counts the toolkit's critical messages from here until Stop, so everything done to the menu
    // items in between is covered.
    ui::testing::GlibCriticalCounter criticals;
    // The marks are normally brought up to date when the program is idle. UpdateWindowUI does it
    // at once, so the values read are current.
    auto marks = [&] {
        frame->UpdateWindowUI();
        return std::vector<bool>{menus->FindItem(ID_ADMIN_VIEW_TOOLBAR)->IsChecked(),
                                 menus->FindItem(ID_ADMIN_VIEW_STATUS_BAR)->IsChecked()};
    };
    // Only the command is sent. A real click would also change the item's mark by itself, and the
    // test could not tell that from a mark that follows the bar.
    auto press = [frame](int id) {
        wxCommandEvent command(wxEVT_MENU, id);
        frame->ProcessWindowEvent(command);
    };
    for (int id : {ID_ADMIN_VIEW_TOOLBAR, ID_ADMIN_VIEW_STATUS_BAR})
        EXPECT_TRUE(menus->FindItem(id)->IsCheckable()) << id;
    EXPECT_EQ(marks(), (std::vector<bool>{true, true}));
    press(ID_ADMIN_VIEW_TOOLBAR);
    EXPECT_EQ(marks(), (std::vector<bool>{false, true}));
    press(ID_ADMIN_VIEW_STATUS_BAR);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false}));
    // Both bars are switched back, which checks the way from hidden to shown as well.
    press(ID_ADMIN_VIEW_TOOLBAR);
    press(ID_ADMIN_VIEW_STATUS_BAR);
    EXPECT_EQ(marks(), (std::vector<bool>{true, true}));
    std::vector<std::string> logged = criticals.Stop();
    // gtest evaluates the streamed part only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(OrganizerUiTest, HostDefaultsEditACopyAndCheckThePort) {
    ASSERT_NE(OpenFrame(), nullptr);
    auto setText = [](ui::Dialog& dialog, int id, const char* text) {
        static_cast<wxTextCtrl*>(dialog.GetDlgItem(id))->ChangeValue(text);
    };
    // Setting a check box from code sends no event in wxWidgets, so the dialog would not notice.
    // The click is made by hand and given to the box's handlers, as if the user had pressed it.
    auto setCheck = [](ui::Dialog& dialog, int id, bool on) {
        auto* box = static_cast<wxCheckBox*>(dialog.GetDlgItem(id));
        box->SetValue(on);
        wxCommandEvent click(wxEVT_CHECKBOX, id);
        click.SetInt(on);
        click.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(click);
    };
    CString shownPort;
    hook_.AnswerDialog(IDD_HOST_DEFAULTS, [&](ui::Dialog& dialog) {
        // Read before anything is changed, so this is the port as the dialog first shows it.
        shownPort =
            static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_HOST_ALTERNATE_PORT))->GetValue();
        setCheck(dialog, IDC_HOST_USE_ALTERNATE_PORT, true);
        // The two values lie just outside the valid range of 1 to 65535. OK must leave the dialog
        // open for each.
        for (const char* port : {"0", "65536"}) {
            setText(dialog, IDC_HOST_ALTERNATE_PORT, port);
            dialog.SendCommand(IDOK);
            EXPECT_FALSE(dialog.IsEnded()) << port;
        }
        // This port is out of range too, but it no longer counts once the alternate port is
        // switched off: the field goes back to the default and OK does not trip over it.
        setText(dialog, IDC_HOST_ALTERNATE_PORT, "99999");
        setCheck(dialog, IDC_HOST_USE_ALTERNATE_PORT, false);
        EXPECT_EQ(static_cast<wxTextCtrl*>(dialog.GetDlgItem(IDC_HOST_ALTERNATE_PORT))->GetValue(),
                  CString::Format("%d", DefaultHostPort()));
        // The prefix becomes the start of new host names, so it has to be a valid name itself.
        setText(dialog, IDC_HOST_PREFIX, "a/b");
        dialog.SendCommand(IDOK);
        EXPECT_FALSE(dialog.IsEnded()) << "a prefix that is no name";
        setText(dialog, IDC_HOST_PREFIX, "web");
        setText(dialog, IDC_HOST_USER, "ops");
        // The dialog has refused three times by now; this is the first OK with nothing wrong left
        // in it.
        dialog.SendCommand(IDOK);
        return IDOK;
    });
    // The handler above runs during this call, so shownPort is filled when it returns.
    View()->OnAdminMenuDefaults();
    EXPECT_EQ(shownPort, CString::Format("%d", DefaultHostPort())) << "port 0 shows the default";
    auto prefix = [this] { return DefaultPrefix(); };
    EXPECT_EQ(prefix(), "web");
    EXPECT_FALSE(fs::exists(install_->path("config/vx_default_save.cf")))
        << "the account's own, not the installation's";

    // Cancel after an edit leaves the defaults as they were.
    hook_.AnswerDialog(IDD_HOST_DEFAULTS, [&](ui::Dialog& dialog) {
        // The edit is made in the dialog and then dropped by the Cancel returned here. A dialog
        // working on the tree's own defaults would already have changed them.
        setText(dialog, IDC_HOST_PREFIX, "zzz");
        return IDCANCEL;
    });
    View()->OnAdminMenuDefaults();
    EXPECT_EQ(prefix(), "web");

    // New hosts take the prefix: web, then web0.
    Select(Tree()->GetRootItem());
    View()->OnAdminMenuAddNode();
    // Adding a host opens its name for editing. The edit is discarded so that the host keeps the
    // name it was given and the next command does not meet an open editor.
    if (Tree()->GetEditControl()) Tree()->EndEditLabel(Tree()->GetSelection(), true);
    // The new host is selected after the add, and nothing can be added below a host, so the
    // selection goes back to the root.
    Select(Tree()->GetRootItem());
    View()->OnAdminMenuAddNode();
    if (Tree()->GetEditControl()) Tree()->EndEditLabel(Tree()->GetSelection(), true);
    EXPECT_TRUE(fs::is_regular_file(master_ + "/web"));
    EXPECT_TRUE(fs::is_regular_file(master_ + "/web0"));

    // The next Organizer reads the account's own defaults.
    CloseFrame();
    ASSERT_NE(OpenFrame(), nullptr);
    EXPECT_EQ(prefix(), "web");
}

// A new host keeps its settings and asks before it keeps a password, as
// the consoles' own connections do.
TEST_F(OrganizerUiTest, ANewHostAsksBeforeKeepingItsPassword) {
    ASSERT_NE(OpenFrame(), nullptr);
    int32_t flags = 0;
    ASSERT_EQ(conf_get_int_field_by_const(Tree()->GetDefaultNode(), 77, &flags), 1);
    // These are the flags of the built-in defaults, as no defaults file exists in this
    // installation and the account's own were forgotten in SetUp.
    EXPECT_EQ(flags, kSaveConfirm | kSaveAutomatic);
    Select(Tree()->GetRootItem());
    View()->OnAdminMenuAddNode();
    if (Tree()->GetEditControl()) Tree()->EndEditLabel(Tree()->GetSelection(), true);
    conf_handle* handle = nullptr;
    ASSERT_EQ(conf_allocate_handle(&handle), 1);
    conf_set_table(handle, keytables_get_em_node_table(),
                   keytables_get_em_node_table_keys_number());
    // The host's file is read from disk, which shows that the flags were passed on from the
    // defaults and not merely shown by the tree.
    ASSERT_EQ(conf_read_file_to_handle(handle, (master_ + "/" + kNewHostName).c_str()), 1);
    // Set back to 0 so that a failed read cannot pass with the value left from the defaults.
    flags = 0;
    conf_get_int_field_by_const(handle, 77, &flags);
    conf_free_handle(&handle);
    EXPECT_EQ(flags, kSaveConfirm | kSaveAutomatic);
    bool asked = false;
    // The assignment records that the question was put and also returns true, which is the
    // agreement that lets the password be kept.
    EXPECT_EQ(PasswordToKeep(flags, "secret", [&] { return asked = true; }), "secret");
    EXPECT_TRUE(asked);
}

// An administrator who is not root keeps host defaults of its own: the
// organizer's file (root's, in root's configuration folder) only starts
// it, is never written, and no box is shown.
TEST_F(OrganizerUiTest, AMemberKeepsHostDefaultsOfItsOwn) {
    const std::string installed = install_->path("config/vx_default_save.cf");
    vxtest::write_file(installed, "[Node General]\nNode Name=start\n");
    // The text and the owner are both noted before the member's session. Comparing the text alone
    // would miss a file replaced by one with the same words.
    const std::string before = vxtest::read_file(installed);
    struct stat was {};
    ASSERT_EQ(stat(installed.c_str(), &was), 0);

    // The tree as the host's administrators share it: their group's.
    ASSERT_NE(OpenFrame(), nullptr);
    // The Organizer was opened as root only to have the master directory made; group and mode can
    // be changed only once it exists.
    CloseFrame();
    // With 2770 the group may read and write the directory, and the leading 2 makes new entries
    // take the directory's group, so what the member adds stays shared.
    ASSERT_EQ(hubtest::account_command("chgrp -R " + admins_.name() + " " + master_ +
                                       " && chmod 2770 " + master_),
              0);

    ASSERT_NE(OpenFrame(&user_), nullptr);
    EXPECT_EQ(DefaultPrefix(), "start") << "the organizer's file starts the account";
    EXPECT_TRUE(View()->IsCommandEnabled(ID_ADMIN_MENU_DEFAULTS));
    KeepPrefix("web");
    // The member cannot write the organizer's file. A failed attempt would be reported in a box,
    // so the absence of one matters here.
    EXPECT_TRUE(hook_.messagesShown().empty()) << LastMessage();
    EXPECT_EQ(DefaultPrefix(), "web");
    struct stat now {};
    ASSERT_EQ(stat(installed.c_str(), &now), 0);
    EXPECT_EQ(vxtest::read_file(installed), before);
    EXPECT_EQ(now.st_uid, was.st_uid) << "still root's";

    // New hosts take it, and the next Organizer reads it back.
    Select(Tree()->GetRootItem());
    View()->OnAdminMenuAddNode();
    if (Tree()->GetEditControl()) Tree()->EndEditLabel(Tree()->GetSelection(), true);
    EXPECT_TRUE(fs::is_regular_file(master_ + "/web"));
    CloseFrame();
    // Opened as the same user again, so the prefix must come from what was stored and not from the
    // closed window.
    ASSERT_NE(OpenFrame(&user_), nullptr);
    EXPECT_EQ(DefaultPrefix(), "web");
    EXPECT_EQ(vxtest::read_file(installed), before);
}

TEST_F(OrganizerUiTest, AnUnfetchableDefaultsFileStopsTheLoad) {
    // A directory in the place of the file exists but cannot be read as one. This differs from no
    // file at all, where the built-in defaults are used.
    fs::create_directories(install_->path("config/vx_default_save.cf"));
    // The window opens all the same; only the loading of the tree stops, with a message.
    ASSERT_NE(OpenFrame(), nullptr);
    EXPECT_TRUE(Tree()->IsEmpty());
    EXPECT_NE(LastMessage().find("Failed to retrieve default save file from organizer."),
              std::string::npos)
        << LastMessage();
}

TEST_F(OrganizerUiTest, APlainAccountIsToldOnceAndRefreshReadsTheTreeOnceItMay) {
    // This user is made without the administrators' group, unlike user_, so it can log on but may
    // not read the tree.
    hubtest::TestUser plain("vxorgup");
    ASSERT_TRUE(plain.made());
    // The tree as the host's administrators share it: their group's.
    ASSERT_NE(OpenFrame(), nullptr);
    CloseFrame();
    // 0770 gives the directory to its owner and the group and shuts out everyone else, the plain
    // account included.
    ASSERT_EQ(hubtest::account_command("chgrp -R " + admins_.name() + " " + master_ +
                                       " && chmod 0770 " + master_),
              0);
    ASSERT_NE(OpenFrame(&plain), nullptr);
    // Several requests are needed to load a tree, and each could be refused. The user must see one
    // box, not one for each.
    ASSERT_EQ(hook_.messagesShown().size(), 1u) << LastMessage();
    EXPECT_NE(LastMessage().find("The account [" + plain.name() +
                                 "] may not administer host [127.0.0.1]"),
              std::string::npos)
        << LastMessage();
    // The message must be written for a reader; the name of the request that failed has no place
    // in it.
    EXPECT_EQ(LastMessage().find("SRVTREE"), std::string::npos) << LastMessage();
    EXPECT_TRUE(Tree()->IsEmpty());
    // The window still reaches other hosts.
    EXPECT_TRUE(View()->IsCommandEnabled(ID_ADMIN_MENU_CONNECT_ORGANIZER));
    EXPECT_TRUE(View()->IsCommandEnabled(ID_ADMIN_MENU_REFRESH));
    EXPECT_FALSE(View()->IsCommandEnabled(ID_ADMIN_MENU_DEFAULTS)) << "no tree to add hosts to";
    // The File menu as the account sees it.
    GetOrganizerFrame()->Raise();
    RunUntil([] { return false; }, 0.3);
    // The menu is opened by a real key press for the picture and closed again with Escape, since
    // an open menu would take the input that follows.
    PressKey('F', wxMOD_ALT);
    RunUntil([] { return false; }, 0.6);
    ui::testing::SaveScreenScreenshot("organizer_plain_account_file_menu");
    PressKey(WXK_ESCAPE);
    RunUntil([] { return false; }, 0.3);
    SaveScreenshot(GetOrganizerFrame(), "organizer_plain_account");

    // Refresh logs on again as the organizer, which the host grants its
    // administrators only: refused, and the refusal says why.
    std::string refusal;
    // The dialog's text is in a text control or in a label, so both are handled. Cancel then ends
    // the attempt, and the refusal stays in the local string for the check after the call.
    hook_.AnswerDialog(IDD_CONNECTION_ERROR, [&](ui::Dialog& dialog) {
        wxWindow* text = dialog.GetDlgItem(IDC_CONNECTION_ERROR_TEXT);
        auto* entry = dynamic_cast<wxTextCtrl*>(text);
        refusal = (entry != nullptr ? entry->GetValue() : text->GetLabel()).utf8_string();
        return IDCANCEL;
    });
    wxCommandEvent refresh(wxEVT_MENU, ID_ADMIN_MENU_REFRESH);
    // ProcessEvent runs the handler before it returns, so the dialog has been answered by the time
    // refusal is read.
    View()->ProcessEvent(refresh);
    EXPECT_NE(refusal.find("Only members of the Administrators/Root group"), std::string::npos)
        << refusal;
    EXPECT_TRUE(Tree()->IsEmpty());

    // Once the account is one of the host's administrators, Refresh logs
    // on again and reads the tree.
    ASSERT_EQ(hubtest::account_command("usermod -aG " + admins_.name() + " " + plain.name()), 0);
    // The same event is sent a second time. No dialog answer is set, as the logon is now expected
    // to succeed.
    View()->ProcessEvent(refresh);
    wxTreeItemId root = Tree()->GetRootItem();
    ASSERT_TRUE(root.IsOk()) << LastMessage();
    Select(root);
    EXPECT_TRUE(View()->IsCommandEnabled(ID_ADMIN_MENU_ADD_NODE));
    EXPECT_TRUE(View()->IsCommandEnabled(ID_ADMIN_MENU_ADD_GROUP));
    EXPECT_TRUE(View()->IsCommandEnabled(ID_ADMIN_MENU_DEFAULTS));
}

// The contrast ratio of two colours (1 to 21), as readability is measured.
double Contrast(const wxColour& a, const wxColour& b) {
    // Each channel is first turned from its stored value into linear light, then the three are
    // weighted. The weights add up to 1, so white gives 1 and black 0.
    auto luminance = [](const wxColour& c) {
        auto channel = [](unsigned char v) {
            double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
    };
    double la = luminance(a);
    double lb = luminance(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter. White
    // on black gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(HostsTreeColours, EveryLabelIsReadableInLightAndDarkThemes) {
    struct Theme {
        const char* name;
        wxColour background;
        wxColour text;
        wxColour highlight;
    };
    // The colours are fixed here, so the result does not depend on the theme of the computer that
    // runs the test.
    const Theme themes[] = {
        {"light", wxColour(255, 255, 255), wxColour(0, 0, 0), wxColour(53, 132, 228)},
        {"dark", wxColour(45, 45, 45), wxColour(255, 255, 255), wxColour(21, 83, 158)},
        {"grey", wxColour(49, 49, 49), wxColour(238, 238, 236), wxColour(53, 132, 228)},
    };
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        HostsTreeColours colours =
            HostsTreeColoursFor(theme.background, theme.text, theme.highlight);
        EXPECT_EQ(colours.background, theme.background) << "the list's own background";
        // Each text colour is checked on every background a row can have, as a selected or marked
        // item may be of any kind.
        for (const wxColour& behind : {colours.background, colours.selectedBackground,
                                       colours.dropBackground, colours.untouchableBackground}) {
            EXPECT_GE(Contrast(colours.text, behind), 4.5) << behind.GetAsString().c_str();
            EXPECT_GE(Contrast(colours.selectedGroupText, behind), 4.5);
            // Text of disconnected hosts is meant to look dimmer, so it has the lower limit of 3
            // where the others need 4.5.
            EXPECT_GE(Contrast(colours.disconnectedText, behind), 3.0);
        }
        // The tints still tell the items apart.
        EXPECT_NE(colours.selectedBackground, colours.background);
        EXPECT_NE(colours.untouchableBackground, colours.background);
        EXPECT_NE(colours.disconnectedText, colours.text);
    }
}

TEST_F(OrganizerUiTest, TheTreeIsPaintedInTheListsOwnColours) {
    ASSERT_NE(OpenFrame(), nullptr);
    EXPECT_EQ(Tree()->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    wxTreeItemId root = Tree()->GetRootItem();
    ASSERT_TRUE(root.IsOk());
    // The item's colours are set by this call, so it has to come before they are read.
    Tree()->UpdateItemLook(root);
    EXPECT_GE(Contrast(Tree()->GetItemTextColour(root), Tree()->GetItemBackgroundColour(root)),
              4.5);
    SaveScreenshot(GetOrganizerFrame(), "organizer_tree_colours");
}

// The dialog as the operator sees it (no hook: shown for real).
class HostDefaultsScreen : public GuiTest {};

TEST_F(HostDefaultsScreen, ShowsItsFields) {
    g_consoleGlobals.appType = kEditionQMT;
    conf_handle* handle = nullptr;
    ASSERT_EQ(conf_allocate_handle(&handle), 1);
    // The table is attached before the field is set, since key 62 has a meaning only through it.
    conf_set_table(handle, keytables_get_em_node_table(),
                   keytables_get_em_node_table_keys_number());
    conf_set_string_field_by_const(handle, 62, "web");
    CHostDefaultsDlg dialog;
    dialog.m_pConfHandle = handle;
    // Registered before DoModal, which does not return until the dialog ends. The function runs
    // while the dialog is on the screen, and its EndDialog is what lets the test go on.
    ui::testing::WhenShown(&dialog, [&] {
        // The handle does not ask for an alternate port, so the port's field starts out disabled.
        EXPECT_FALSE(dialog.GetDlgItem(IDC_HOST_ALTERNATE_PORT)->IsEnabled());
        SaveScreenshot(&dialog, "host_defaults");
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The prefix was put in the handle and not typed, so finding it in the member shows that the
    // dialog loads its fields from the handle.
    EXPECT_EQ(dialog.m_hostPrefix, "web");
    // The test owns the handle and frees it only after DoModal has returned, as the dialog works
    // with the same pointer until then.
    conf_free_handle(&handle);
    InitConsoleGlobals();
}

}  // namespace
