// A host's property sheet against the real connection server on loopback:
// this host is the organizer and the managed controller, with an
// installation of the test's own. The node logs on as a member of the
// installation's AdminGroup (who may manage the host) or as a plain user
// (whom the host refuses). Message boxes are answered by the hook.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "baselib/conf.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "host_sheet_fixture.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "organizer/tree_node_thread.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "text_fit.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;
// Information, Hosts, Scheduler, Email, User Definition, Rules, SSL, Tools
// and Internal Processes.
constexpr int kControllerPages = 9;
using ui::testing::GuiTest;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int ServerConfInt(const std::string& path, int key) {
    conf_handle* handle = nullptr;
    EXPECT_EQ(conf_allocate_handle(&handle), 1);
    conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile());
    EXPECT_EQ(conf_read_file_to_handle(handle, path.c_str()), 1);
    int32_t value = -99;
    conf_get_int_field_by_const(handle, key, &value);
    conf_free_handle(&handle);
    return value;
}

class NodeSheetTest : public consoletest::HostSheetTest {
  protected:
    NodeSheetTest() : HostSheetTest("vxsha", "vxsad", "vxspl") {}
    void PrepareController() override {
        std::ofstream(install_.path("config/hosts")) << "# kept hosts\nweb01\nWeb02\n";
    }

    void SetEdit(int id, const char* text) {
        auto* edit = dynamic_cast<wxTextCtrl*>(sheet_->SchedPage().GetDlgItem(id));
        ASSERT_NE(edit, nullptr);
        edit->ChangeValue(text);
    }

    // Every text and dialog the hook saw, for a failure's message.
    std::string Seen() const {
        std::string seen;
        for (const auto& message : hook_.messagesShown())
            seen += std::string(message.text.utf8_str().data()) + " | ";
        for (int dialog : hook_.dialogsShown()) seen += "dialog " + std::to_string(dialog) + " | ";
        return seen;
    }
};

TEST_F(NodeSheetTest, AnAdministratorSeesTheControllerPagesAndSavesThem) {
    CTreeNode* node = Connect(admin_);
    ASSERT_NE(node, nullptr) << CStringToUTF8(LastMessage()).c_str();
    ASSERT_TRUE(node->GetComponentFlag2());
    OpenSheet(node);
    ASSERT_EQ(sheet_->GetPageCount(), kControllerPages) << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(sheet_->GetHelpContext(0), 81);
    EXPECT_EQ(sheet_->GetHelpContext(1), 82);
    EXPECT_EQ(sheet_->GetHelpContext(2), 83);
    EXPECT_EQ(sheet_->GetHelpContext(3), 84);
    EXPECT_EQ(sheet_->GetHelpContext(4), 87);
    EXPECT_EQ(sheet_->GetHelpContext(5), 88);
    EXPECT_EQ(sheet_->GetHelpContext(6), 90);
    EXPECT_EQ(sheet_->GetHelpContext(7), 97);
    EXPECT_EQ(sheet_->GetHelpContext(8), -1);
    EXPECT_EQ(sheet_->InfoPage().GetAnswer().osDetail, "linux");
    EXPECT_TRUE(sheet_->InfoPage().GetHostType().EndsWith(" - linux"));
    EXPECT_EQ(sheet_->InfoPage().GetAnswer().rootDir + "/",
              CStringU((install_.root() + "/").c_str()));
    EXPECT_EQ(node->m_osDetail, "linux");
    SaveScreenshot(sheet_, "node_sheet_info");
    // Help, in the OK button's place, opens each page's topic (the test
    // installation has no help book, which the box says).
    EXPECT_FALSE(sheet_->FindWindow(wxID_OK)->IsShown());
    EXPECT_EQ(sheet_->FindWindow(wxID_CANCEL)->GetLabel(), "&Close");
    for (int page = 0; page < 3; ++page) {
        ASSERT_TRUE(sheet_->SetActivePage(page));
        size_t shown = hook_.messagesShown().size();
        wxCommandEvent help(wxEVT_BUTTON, wxID_APPLY);
        sheet_->GetEventHandler()->ProcessEvent(help);
        EXPECT_EQ(hook_.messagesShown().size(), shown + 1) << page;
        EXPECT_NE(LastMessage().Find("Help file"), wxNOT_FOUND) << page;
    }
    ASSERT_TRUE(sheet_->SetActivePage(0));

    // Hosts: the file's names in order; a saved list holds names only.
    ASSERT_TRUE(sheet_->SetActivePage(1));
    CAdminNodePropPage_Hosts& hosts = sheet_->HostsPage();
    ASSERT_EQ(hosts.ListNames().size(), 2u);
    {
        auto* list = dynamic_cast<wxListCtrl*>(hosts.GetDlgItem(IDC_HOSTS_LIST));
        ASSERT_NE(list, nullptr);
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(list->GetColumn(0, column));
        EXPECT_EQ(column.GetText(), kHostsColumnTitle) << "a heading, not the boxes' caption";
    }
    EXPECT_EQ(hosts.ListNames()[1], "Web02");
    std::string import = install_.path("import.txt");
    std::ofstream(import) << "  web03 \n\nweb01\nbad:name\n";
    hook_.AnswerMessageBox(IDYES);  // web01 exists: go on
    hook_.AnswerMessageBox(IDYES);  // bad:name is invalid: go on
    {
        wxArrayString paths;
        paths.Add(import);
        hosts.ImportFiles(paths);
    }
    EXPECT_TRUE(hosts.IsModified());
    SaveScreenshot(sheet_, "node_sheet_hosts");
    ASSERT_TRUE(hosts.OnButtonHostsSave()) << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(ReadFile(install_.path("config/hosts")), "web01\nWeb02\nweb03\n");
    EXPECT_FALSE(hosts.IsModified());

    // Scheduler: a saved scan frequency reaches the host's server.conf and
    // the fields the page does not show pass unchanged.
    ASSERT_TRUE(sheet_->SetActivePage(2));
    CAdminNodePropPage_Sched& sched = sheet_->SchedPage();
    CString local = sched.GetFile().LocalPath();
    struct stat info {};
    ASSERT_EQ(stat(CStringToUTF8(local).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    SaveScreenshot(sheet_, "node_sheet_sched");
    const std::string conf = install_.path("config/server.conf");
    SetEdit(IDC_SCHED_SUBMIT_SCAN, "33");
    ASSERT_TRUE(sched.SetServerConfOnServer()) << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(ServerConfInt(conf, 31), 33);
    EXPECT_EQ(ServerConfInt(conf, 105), 4320) << "not shown, kept";

    // Each purge field has its up-down control, in its range, beside it:
    // a step writes the edit, the page is modified and the save takes it.
    for (int row = 0; row < 3; ++row) {
        for (int field = 0; field < 3; ++field) {
            auto* spin = dynamic_cast<wxSpinButton*>(sched.FindWindow(SchedSpinId(row, field)));
            ASSERT_NE(spin, nullptr) << row << "/" << field;
            EXPECT_EQ(spin->GetMin(), 0);
            EXPECT_EQ(spin->GetMax(), kSchedSpinMax[field]);
            EXPECT_TRUE(spin->IsShown());
            const int offsets[3] = {kRowDays, kRowHours, kRowMinutes};
            wxRect edit = sched.GetDlgItem(SchedRowId(row, offsets[field]))->GetRect();
            EXPECT_FALSE(spin->GetRect().Intersects(edit)) << row << "/" << field;
            EXPECT_EQ(spin->GetRect().GetLeft(), edit.GetRight() + 1);
            EXPECT_EQ(spin->GetSize(), spin->GetBestSize()) << "the toolkit's own size";
            const int labels[3] = {kRowDaysLabel, kRowHoursLabel, kRowMinutesLabel};
            wxRect label = sched.GetDlgItem(SchedRowId(row, labels[field]))->GetRect();
            EXPECT_GT(label.GetLeft(), spin->GetRect().GetRight());
            // Inside the "Purge Properties" group.
            wxRect group;
            for (wxWindow* child : sched.GetChildren())
                if (dynamic_cast<wxStaticBox*>(child) != nullptr &&
                    child->GetLabel() == "Purge Properties")
                    group = child->GetRect();
            EXPECT_LT(label.GetRight(), group.GetRight());
        }
    }
    {
        auto* hours = dynamic_cast<wxTextCtrl*>(sched.GetDlgItem(SchedRowId(1, kRowHours)));
        auto* spin = dynamic_cast<wxSpinButton*>(sched.FindWindow(SchedSpinId(1, 1)));
        hours->SetValue("5");
        EXPECT_EQ(spin->GetValue(), 5) << "the control follows what is typed";
        wxSpinEvent up(wxEVT_SPIN, spin->GetId());
        up.SetEventObject(spin);
        up.SetPosition(6);
        spin->ProcessWindowEvent(up);
        EXPECT_EQ(hours->GetValue(), "6");
        EXPECT_TRUE(sched.FindWindow(IDC_SCHED_SAVE)->IsEnabled());
        ASSERT_TRUE(sched.SetServerConfOnServer()) << CStringToUTF8(LastMessage()).c_str();
        SaveScreenshot(sheet_, "node_sheet_sched_spins");
    }

    // Days beyond what the file's int holds are refused naming "Days":
    // nothing is written.
    SetEdit(IDC_SCHED_SUBMIT_SCAN, "44");
    SetEdit(SchedRowId(0, kRowDays), "1491309");
    EXPECT_FALSE(sched.SetServerConfOnServer());
    EXPECT_NE(LastMessage().Find("Days"), wxNOT_FOUND) << CStringToUTF8(LastMessage()).c_str();
    EXPECT_EQ(ServerConfInt(conf, 31), 33);
    // A refused minutes field ends the save the same way.
    SetEdit(SchedRowId(0, kRowDays), "1");
    SetEdit(SchedRowId(0, kRowMinutes), "60");
    EXPECT_FALSE(sched.SetServerConfOnServer());
    EXPECT_EQ(ServerConfInt(conf, 31), 33);

    // A second fetch reuses the local copy; the sheet's end removes it and
    // its lock companion.
    SetEdit(SchedRowId(0, kRowMinutes), "0");
    ASSERT_TRUE(sched.GetServerConfFile());
    EXPECT_EQ(sched.GetFile().LocalPath(), local);
    sheet_->Destroy();
    sheet_ = nullptr;
    RunUntil([] { return false; }, 0.3);
    EXPECT_FALSE(fs::exists(CStringToUTF8(local).c_str()));
    EXPECT_FALSE(fs::exists(CStringToUTF8(local + ".lock").c_str()));
}

// Opening the sheet with every page (User Definition and Rules among them)
// and closing it with Close, its pages visited or not, logs no toolkit
// critical or warning.
TEST_F(NodeSheetTest, OpeningAndClosingTheSheetLogsNoToolkitCriticals) {
    CTreeNode* node = Connect(admin_);
    ASSERT_NE(node, nullptr) << CStringToUTF8(LastMessage()).c_str();
    for (bool visit : {false, true}) {
        ui::testing::GlibCriticalCounter counter;
        OpenSheet(node);
        ASSERT_EQ(sheet_->GetPageCount(), kControllerPages) << CStringToUTF8(LastMessage()).c_str();
        for (int i = 0; visit && i < sheet_->GetPageCount(); ++i) sheet_->SetActivePage(i);
        if (visit) SaveScreenshot(sheet_, "node_sheet_criticals_last_page");
        wxWeakRef<wxWindow> open(sheet_);
        wxCommandEvent close(wxEVT_BUTTON, wxID_CANCEL);
        sheet_->FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(close);
        EXPECT_TRUE(RunUntil([&] { return !open; }, 5)) << "Close ends the sheet";
        if (!open) sheet_ = nullptr;
        RunUntil([] { return false; }, 0.3);
        const std::vector<std::string>& criticals = counter.Stop();
        EXPECT_TRUE(criticals.empty())
            << (visit ? "with its pages visited: " : "") << criticals.size()
            << " criticals, the first: " << criticals.front();
    }
}

TEST_F(NodeSheetTest, APlainUserIsRefusedAtConnect) {
    // The hosts of the tree are the administrators': the host says so.
    EXPECT_EQ(Connect(plain_), nullptr);
    EXPECT_NE(Seen().find("dialog " + std::to_string(IDD_CONNECTION_ERROR)), std::string::npos)
        << Seen();
    CCommunication* connection = node_->GetConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_NE(connection->m_lastError.Find("Only members of the Administrators/Root group"),
              wxNOT_FOUND)
        << CStringToUTF8(connection->m_lastError).c_str();
}

TEST_F(NodeSheetTest, SavingTheUsersAsAnAdministratorWhoIsNotRootIsRefusedAndSaysItNeedsRoot) {
    CTreeNode* node = Connect(admin_);
    ASSERT_NE(node, nullptr) << CStringToUTF8(LastMessage()).c_str();
    OpenSheet(node);
    CAdminNodePropPage_VU& users = sheet_->VirtualUsersPage();
    int index = -1;
    for (int page = 0; page < static_cast<int>(sheet_->GetPageCount()); ++page)
        if (sheet_->GetPage(page) == &users) index = page;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(sheet_->SetActivePage(index));
    // The pages know the account from the session: the lists are shown
    // only.
    EXPECT_FALSE(users.MaySaveUsers());
    EXPECT_FALSE(sheet_->RulesPage().MaySaveRules());
    // The host's credential tool with the libraries it loads, and its
    // transfer engine's directory.
    std::filesystem::create_directories(keytables_get_common_dir());
    for (const auto& library : std::filesystem::directory_iterator(VX_LIB_DIR))
        if (library.path().filename().string().find(".so") != std::string::npos)
            std::filesystem::create_symlink(
                library.path(),
                std::filesystem::path(keytables_get_common_dir()) / library.path().filename());
    std::filesystem::create_symlink(std::string(VX_BIN_DIR) + "/credstore",
                                    std::string(keytables_get_common_dir()) + "/credstore");
    const std::string engine = install_.path("zephlane/bin");
    std::filesystem::create_directories(engine);
    std::filesystem::create_symlink(std::string(VX_BIN_DIR) + "/cvpasswd", engine + "/cvpasswd");
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                              REG_SZ, engine.c_str(), static_cast<uint32_t>(engine.size() + 1),
                              REG_ROOT_LOCAL_MACHINE, 0),
        1);
    const std::string passwords = keytables_get_password_file_name();
    const bool existed = std::filesystem::exists(passwords);
    size_t shown = hook_.messagesShown().size();
    hook_.AnswerMessageBox(IDOK);
    auto* list = static_cast<valid_user*>(calloc(1, sizeof(valid_user)));
    std::snprintf(list[0].user_name, VU_TEXT_SIZE, "%s", "roadvirtual");
    std::snprintf(list[0].password, VU_TEXT_SIZE, "%s", "Virtual-Pw");
    list[0].password_flag = 1;
    users.Storage().SetList(list, 1);
    EXPECT_FALSE(users.SetUsers());
    ASSERT_EQ(hook_.messagesShown().size(), shown + 1) << Seen();
    EXPECT_NE(LastMessage().Find("needs its root account"), wxNOT_FOUND) << Seen();
    EXPECT_NE(LastMessage().Find(CStringU(("([" + admin_.name() + "])").c_str())), wxNOT_FOUND)
        << Seen();
    // Nothing on the host changed: no work file, no password file.
    EXPECT_EQ(std::filesystem::exists(passwords), existed);
    EXPECT_FALSE(std::filesystem::exists(passwords + ".tmp_work"));
    EXPECT_FALSE(std::filesystem::exists(passwords + ".tmp_work.lock"));
    EXPECT_EQ(LastMessage().Find("Virtual-Pw"), wxNOT_FOUND);
}

TEST_F(NodeSheetTest, AFailedSaveKeepsTheChangesAndTheSheet) {
    CTreeNode* node = Connect(admin_);
    ASSERT_NE(node, nullptr) << CStringToUTF8(LastMessage()).c_str();
    OpenSheet(node);
    ASSERT_EQ(sheet_->GetPageCount(), kControllerPages) << CStringToUTF8(LastMessage()).c_str();
    // The host list can no longer be replaced: a folder took its name.
    const std::string list = install_.path("config/hosts");
    fs::remove(list);
    fs::create_directory(list);

    // The prompt's Yes with a failed save keeps the sheet (answers Cancel).
    ASSERT_TRUE(sheet_->SetActivePage(1));
    CAdminNodePropPage_Hosts& hosts = sheet_->HostsPage();
    std::string import = install_.path("import.txt");
    std::ofstream(import) << "web09\n";
    {
        wxArrayString paths;
        paths.Add(import);
        hosts.ImportFiles(paths);
    }
    hook_.AnswerMessageBox(IDYES);
    EXPECT_EQ(hosts.OnSavePrompt(MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_TRUE(LastMessage().StartsWith("Failed to put host file on server")) << Seen();
    EXPECT_TRUE(hosts.IsModified());
    EXPECT_TRUE(fs::is_directory(list));
    node->to_disconnect = 1;
    hook_.AnswerMessageBox(IDCANCEL);
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    sheet_->GetEventHandler()->ProcessEvent(cancel);
    EXPECT_TRUE(sheet_->IsShown()) << "Cancel in the prompt keeps the sheet";
    EXPECT_EQ(node->to_disconnect, 0);
}

}  // namespace

namespace {

TEST_F(NodeSheetTest, PagesFollowTheHost) {
    struct Case {
        const char* name;
        bool controller;
        bool request;  // the inquiry request is installed
        int pages;
    };
    const Case cases[] = {
        {"controller", true, true, kControllerPages},
        {"no controller: Information, User Definition, Rules and SSL", false, true, 4},
        {"failed inquiry: Information alone", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.controller) {
            std::ofstream(install_.path("controller/bin/jobengine")) << "x";
        } else {
            fs::remove(install_.path("controller/bin/jobengine"));
        }
        if (c.request) {
            WriteBasicVars(install_);
        } else {
            fs::remove(install_.path("config/vx_basic_vars.dat"));
        }
        CTreeNode* node = Connect(admin_);
        ASSERT_NE(node, nullptr);
        OpenSheet(node);
        EXPECT_EQ(sheet_->GetPageCount(), c.pages);
        if (!c.request) {
            EXPECT_NE(LastMessage().Find("Error in retrieving host [127.0.0.1] information"),
                      wxNOT_FOUND);
        }
        // Close without changes asks nothing and ends the sheet.
        size_t shown = hook_.messagesShown().size();
        wxCommandEvent close(wxEVT_BUTTON, wxID_CANCEL);
        sheet_->GetEventHandler()->ProcessEvent(close);
        EXPECT_EQ(hook_.messagesShown().size(), shown);
        sheet_ = nullptr;
        RunUntil([] { return false; }, 0.2);
        node_.reset();
    }
}

TEST(HostsPageButtons, EnablingTable) {
    struct Case {
        int selected, count, first;
        bool modified;
        HostsButtonStates states;
    };
    const Case cases[] = {
        {0, 0, -1, false, {false, false, false, false, false, false}},
        {1, 1, 0, false, {true, true, false, false, true, false}},
        {1, 3, 0, true, {true, true, false, true, true, true}},
        {1, 3, 2, false, {true, true, true, false, true, false}},
        {1, 3, 1, false, {true, true, true, true, true, false}},
        {2, 3, 0, false, {false, true, false, false, true, false}},
    };
    for (const Case& c : cases) {
        HostsButtonStates s = HostsButtons(c.selected, c.count, c.first, c.modified);
        SCOPED_TRACE(testing::Message() << c.selected << "/" << c.count << "@" << c.first);
        EXPECT_EQ(s.rename, c.states.rename);
        EXPECT_EQ(s.remove, c.states.remove);
        EXPECT_EQ(s.up, c.states.up);
        EXPECT_EQ(s.down, c.states.down);
        EXPECT_EQ(s.exportList, c.states.exportList);
        EXPECT_EQ(s.save, c.states.save);
    }
}

}  // namespace

namespace {

TEST_F(NodeSheetTest, ADisconnectClosesTheSheetFirstWithoutAsking) {
    CTreeNode* node = Connect(admin_);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->DisplayPropertySheet());
    auto thread = std::dynamic_pointer_cast<CAdminTreeNodeThread>(node->m_threadHandle);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(RunUntil([&] { return thread->GetSheet() != nullptr; }, 10));
    CTreeNodePropSheet* sheet = thread->GetSheet();
    ASSERT_EQ(sheet->GetPageCount(), kControllerPages);
    EXPECT_EQ(node->m_sheetWindow.get(), sheet);
    EXPECT_TRUE(sheet->GetTitle().StartsWith("Host [127.0.0.1] - ")) << sheet->GetTitle();
    ASSERT_TRUE(sheet->SetActivePage(1));
    std::string import = install_.path("import.txt");
    std::ofstream(import) << "web07\n";
    wxArrayString paths;
    paths.Add(import);
    sheet->HostsPage().ImportFiles(paths);
    ASSERT_TRUE(sheet->HostsPage().IsModified());

    // Manage again raises the open sheet; no second one.
    DWORD id = node->m_threadId;
    EXPECT_TRUE(node->FocusPropertySheet());
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(node->m_threadId, id);

    size_t shown = hook_.messagesShown().size();
    node->CloseProp(TRUE);
    EXPECT_TRUE(RunUntil([node] { return !node->HasPropertySheet(); }, 10));
    EXPECT_TRUE(RunUntil([node] { return !node->IsConnected(); }, 10));
    EXPECT_EQ(hook_.messagesShown().size(), shown) << "no save prompt on a disconnect";
    EXPECT_EQ(ReadFile(install_.path("config/hosts")), "# kept hosts\nweb01\nWeb02\n");
}

}  // namespace
