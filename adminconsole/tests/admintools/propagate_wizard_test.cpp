// The propagate wizard on the screen: the copied tree with its check boxes
// and its unselectable source, the offered sets and the Propagate button's
// states, the port checks, a run to its end with its report file, and
// Save Report. The source is a host of the client library's scripted
// server; the target has no node file, so its run ends at its first step.
#include "admintools/propagate_wizard.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "admintools/ids.h"
#include "baselib/conf.h"
#include "baselib/registry.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "fake_hub.h"
#include "gui_test.h"
#include "keytables.h"
#include "nl_env.h"
#include "organizer/node_properties.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "ui/testing/modal_hook.h"

namespace {

namespace fs = std::filesystem;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PropagateWizardTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        NodelinkTest::SetUp();
        for (const char* dir : {"temp", "logs", "config"})
            fs::create_directories(root() + "/" + dir);
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        runner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        frame_ = new wxFrame(nullptr, wxID_ANY, "hosts");
        tree_ = new CMyTreeCtrl(frame_, wxID_ANY, wxTR_HAS_BUTTONS);
        root_ = tree_->CreateRootItem("/master");
        hub_ = std::make_unique<nltest::FakeHub>();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        wizard_.reset();
        if (frame_ != nullptr) frame_->Destroy();
        RunUntil([] { return false; }, 0.1);
        hub_.reset();
        CCommunication::SetConnectRunner(runner_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }
    // The source, connected, and a target host beside it (and the further
    // hosts named).
    CVxAdminPropagateWizard& Open(bool controller = true, const char* sourceName = "src",
                                  const std::vector<const char*>& others = {}) {
        auto* source = new CTreeNode;
        source->SetNodeInfo(sourceName, CString("/master/") + sourceName, kNodeHost);
        EXPECT_TRUE(source->ConnectToNode("127.0.0.1", "tester", "pw", "", 0, 1, hub_->port(), 0, 0,
                                          kSaveNever));
        source->m_name = sourceName;
        source->m_components = controller ? kComponentController : 0;
        sourceItem_ = tree_->InsertNewItem(root_, source);
        auto* target = new CTreeNode;
        target->SetNodeInfo("t1", "/master/t1", kNodeHost);
        targetItem_ = tree_->InsertNewItem(root_, target);
        for (const char* name : others) {
            auto* other = new CTreeNode;
            other->SetNodeInfo(name, CString("/master/") + name, kNodeHost);
            if (auto port = portOf_.find(name); port != portOf_.end())
                ReachOnPort(other, port->second);
            tree_->InsertNewItem(root_, other);
        }
        source_ = source;
        wizard_ = std::make_unique<CVxAdminPropagateWizard>();
        wizard_->m_hosts_tree = tree_;
        wizard_->m_source_node = source;
        EXPECT_TRUE(wizard_->AddPages());
        EXPECT_TRUE(wizard_->CreateFromTemplate());
        wizard_->Show();
        return *wizard_;
    }
    // Gives the node the read settings of a host reached on that port.
    static void ReachOnPort(CTreeNode* node, int port) {
        enum Field { kUseAlternatePort = 78, kAlternatePort = 79 };
        conf_handle* handle = nullptr;
        ASSERT_EQ(conf_allocate_handle(&handle), 1);
        EXPECT_EQ(conf_set_table(handle, keytables_get_em_node_table(),
                                 keytables_get_em_node_table_keys_number()),
                  1);
        conf_set_bool_field_by_const(handle, kUseAlternatePort, 1);
        conf_set_int_field_by_const(handle, kAlternatePort, port);
        EXPECT_TRUE(node->CopyCF(handle));
        conf_free_handle(&handle);
    }
    wxWindow* Button(int id) { return wizard_->GetDlgItem(id); }
    void Idle() { wizard_->UpdateWindowUI(wxUPDATE_UI_RECURSE); }
    // The copied tree's item of that name under the root.
    wxTreeItemId CopyOf(const char* name) {
        CMyTreeCtrl* copy = wizard_->m_tree_page.m_tree;
        return copy->FindChildItem(copy->GetRootItem(), name);
    }
    void CheckTarget() {
        CMyTreeCtrl* copy = wizard_->m_tree_page.m_tree;
        copy->SetCheckAllSons(CopyOf("t1"), true);
        ASSERT_TRUE(copy->IsItemChecked(CopyOf("t1")));
    }
    CString Log() {
        return dynamic_cast<wxTextCtrl*>(wizard_->m_run_page.GetDlgItem(IDC_PROPAGATE_LOG))
            ->GetValue();
    }
    bool RunToEnd() {
        return RunUntil([&] { return wizard_->m_run_page.m_stopped == 1; }, 20);
    }

    CCommunication::ConnectRunner runner_;
    std::unique_ptr<nltest::FakeHub> hub_;
    // The further hosts of Open whose settings are read, and their ports.
    std::map<std::string, int> portOf_;
    wxFrame* frame_ = nullptr;
    CMyTreeCtrl* tree_ = nullptr;
    wxTreeItemId root_, sourceItem_, targetItem_;
    CTreeNode* source_ = nullptr;
    std::unique_ptr<CVxAdminPropagateWizard> wizard_;
    ui::ModalHook hook_;
};

TEST_F(PropagateWizardTest, TreeSetsAndCredentialsPagesGuideToPropagate) {
    CVxAdminPropagateWizard& wizard = Open();
    EXPECT_EQ(wizard.GetTitle(), "Propagate Wizard - Welcome");
    EXPECT_FALSE(Button(IDC_PROPAGATE_BUTTON)->IsShown());
    // The copy has check boxes; the source's copy can be neither checked
    // nor selected, and the source itself keeps no mark.
    CMyTreeCtrl* copy = wizard.m_tree_page.m_tree;
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->HasCheckBoxes());
    EXPECT_TRUE(copy->IsExpanded(copy->GetRootItem()));
    ASSERT_TRUE(CopyOf("src").IsOk());
    EXPECT_EQ(copy->GetNode(CopyOf("src"))->m_untouchable, 1);
    EXPECT_FALSE(copy->SetCheckAllSons(CopyOf("src"), true));
    EXPECT_EQ(source_->m_untouchable, 0);
    copy->SelectItem(CopyOf("t1"));
    copy->SelectItem(CopyOf("src"));
    EXPECT_EQ(copy->GetSelection(), CopyOf("t1"));
    SaveScreenshot(&wizard, "propagate_tree");

    wizard.OnWizardNext();
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_EQ(hook_.messagesShown()[0].text, "Please specify at least one host to propagate to.");
    EXPECT_EQ(wizard.GetActivePage(), &wizard.m_tree_page);
    CheckTarget();
    wizard.OnWizardNext();
    ASSERT_EQ(wizard.GetActivePage(), &wizard.m_sets_page);
    ASSERT_EQ(wizard.m_tree_page.m_targets.size(), 1u);
    EXPECT_EQ(wizard.m_tree_page.m_targets[0]->m_name, "t1");

    // Seven sets with the controller component, in order.
    EXPECT_EQ(wizard.GetTitle(), "Propagate Wizard - Properties Selection");
    CManageTabsListCtrl& list = wizard.m_sets_page.m_list;
    ASSERT_EQ(list.GetItemCount(), 7);
    EXPECT_EQ(list.GetItemText(0), "Scheduler Properties");
    EXPECT_EQ(list.GetItemText(6), "Containers");
    EXPECT_TRUE(Button(IDC_PROPAGATE_BUTTON)->IsShown());
    Idle();
    EXPECT_FALSE(Button(IDC_PROPAGATE_BUTTON)->IsEnabled());
    wizard.OnWizardNext();
    EXPECT_EQ(hook_.messagesShown().back().text,
              "Please specify at least one set of properties to propagate.");
    list.CheckItem(2, true);
    list.CheckItem(3, true);
    Idle();
    EXPECT_TRUE(Button(IDC_PROPAGATE_BUTTON)->IsEnabled());
    EXPECT_EQ(list.GetSelectedSets(), MANAGE_USER_DEFINITION | MANAGE_RULES);
    SaveScreenshot(&wizard, "propagate_sets");

    wizard.OnWizardNext();
    EXPECT_EQ(wizard.GetTitle(), "Propagate Wizard - Error Handling");
    wizard.OnWizardNext();
    EXPECT_EQ(wizard.GetTitle(), "Propagate Wizard - Connection Credentials");
    EXPECT_FALSE(Button(CNewWizDialog::ID_WIZNEXT)->IsEnabled());
    CVxAdminWizardProppageGeneral& credentials = wizard.m_credentials_page;
    auto* port = dynamic_cast<wxTextCtrl*>(credentials.GetDlgItem(IDC_PROPAGATE_PORT1));
    auto* usePort = dynamic_cast<wxCheckBox*>(credentials.GetDlgItem(IDC_PROPAGATE_ALT_PORT1));
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->IsEditable());
    usePort->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX, IDC_PROPAGATE_ALT_PORT1);
    click.SetEventObject(usePort);
    usePort->ProcessWindowEvent(click);
    EXPECT_TRUE(port->IsEditable());
    SaveScreenshot(&wizard, "propagate_credentials");
    const size_t shown = hook_.messagesShown().size();
    for (const char* refused : {"0", "65536"}) {
        port->ChangeValue(refused);
        EXPECT_FALSE(credentials.OnKillActive()) << refused;
    }
    EXPECT_EQ(hook_.messagesShown().size(), shown + 2);
    port->ChangeValue("65535");
    EXPECT_TRUE(credentials.OnKillActive());
    EXPECT_EQ(credentials.m_port1, 65535);
    // A user without a password is no alternate set.
    credentials.m_user2 = "bob";
    EXPECT_FALSE(credentials.SecondSupplied());
}

// A source reached as 127.0.0.1 is this machine: the tree's other names of
// this machine are the source as well, and are offered no more than the
// source's own copy; a host elsewhere still is, and so is a name of this
// machine whose settings reach another port (a second installation).
TEST_F(PropagateWizardTest, TheSourceUnderAnotherOfItsNamesIsNotOffered) {
    const LocalHostForms local = ThisMachineForms();
    ASSERT_FALSE(local.addresses.empty());
    std::vector<const char*> others = {"LocalHost", "127.0.0.2", "192.0.2.44", "127.0.0.3",
                                       "127.0.0.4"};
    portOf_ = {{"127.0.0.3", hub_->port() == 65535 ? 65534 : hub_->port() + 1},
               {"127.0.0.4", hub_->port()}};
    const std::string ownName = local.name.utf8_string();
    if (!ownName.empty()) others.push_back(ownName.c_str());
    CVxAdminPropagateWizard& wizard = Open(true, "127.0.0.1", others);
    CMyTreeCtrl* copy = wizard.m_tree_page.m_tree;
    ASSERT_NE(copy, nullptr);
    for (const char* name : others) {
        ASSERT_TRUE(CopyOf(name).IsOk()) << name;
        const bool elsewhere =
            std::string(name) == "192.0.2.44" || std::string(name) == "127.0.0.3";
        EXPECT_EQ(copy->GetNode(CopyOf(name))->m_untouchable, elsewhere ? 0 : 1) << name;
        EXPECT_EQ(copy->SetCheckAllSons(CopyOf(name), true) != FALSE, false) << name;
    }
    EXPECT_EQ(copy->GetNode(CopyOf("127.0.0.1"))->m_untouchable, 1);
    EXPECT_EQ(copy->GetNode(CopyOf("t1"))->m_untouchable, 0);
    SaveScreenshot(&wizard, "propagate_tree_source_names");
    // Checking the whole tree takes only the hosts elsewhere.
    copy->SetCheckAllSons(copy->GetRootItem(), true);
    wizard.OnWizardNext();
    ASSERT_EQ(wizard.GetActivePage(), &wizard.m_sets_page);
    std::vector<std::string> targets;
    for (CTreeNode* target : wizard.m_tree_page.m_targets)
        targets.push_back(target->m_name.utf8_string());
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"127.0.0.3", "192.0.2.44", "t1"}));
}

// A host is chosen through the X server as a person would: a click on its
// check box or on its label turns its mark over, and so does Space on the
// item that has the keyboard. The source's copy takes none of them.
TEST_F(PropagateWizardTest, HostsAreChosenByClickOnTheBoxOrLabelAndBySpace) {
    CVxAdminPropagateWizard& wizard = Open();
    CMyTreeCtrl* copy = wizard.m_tree_page.m_tree;
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(RunUntil([&] { return copy->IsShownOnScreen(); }));
    auto marked = [&](const char* name) { return copy->GetNode(CopyOf(name))->m_checked != 0; };
    auto clickAt = [&](const char* name, bool onLabel) {
        wxRect label;
        ASSERT_TRUE(copy->GetBoundingRect(CopyOf(name), label, true));
        // The box lies left of the label, past the item's icon.
        wxPoint at = onLabel ? wxPoint(label.x + label.width / 2, label.y + label.height / 2)
                             : wxPoint(label.x - 6, label.y + label.height / 2);
        if (!onLabel) {
            for (int x = label.x - 1; x > 0; --x) {
                int flags = 0;
                if (copy->HitTest(wxPoint(x, at.y), flags) == CopyOf(name) &&
                    (flags & wxTREE_HITTEST_ONITEMSTATEICON)) {
                    at.x = x;
                    break;
                }
            }
        }
        ui::testing::ClickAt(copy->ClientToScreen(at));
    };
    struct Step {
        const char* what;
        const char* host;
        bool onLabel;
        bool after;
    };
    const Step steps[] = {
        {"box", "t1", false, true},
        {"box again", "t1", false, false},
        {"label", "t1", true, true},
        {"source's label", "src", true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clickAt(step.host, step.onLabel);
        EXPECT_TRUE(RunUntil([&] { return marked(step.host) == step.after; }, 3));
        EXPECT_EQ(copy->IsItemChecked(CopyOf(step.host)), step.after);
    }
    SaveScreenshot(&wizard, "propagate_tree_clicked");
    copy->SetFocus();
    copy->SelectItem(CopyOf("t1"));
    ASSERT_TRUE(RunUntil([&] { return copy->HasFocus(); }));
    ui::testing::PressKey(WXK_SPACE);
    EXPECT_TRUE(RunUntil([&] { return !marked("t1"); }, 3));
    ui::testing::PressKey(WXK_SPACE);
    EXPECT_TRUE(RunUntil([&] { return marked("t1"); }, 3));
    // The mark the clicks and keys gave is what Next takes.
    wizard.OnWizardNext();
    ASSERT_EQ(wizard.GetActivePage(), &wizard.m_sets_page);
    ASSERT_EQ(wizard.m_tree_page.m_targets.size(), 1u);
    EXPECT_EQ(wizard.m_tree_page.m_targets[0]->m_name, "t1");
}

TEST_F(PropagateWizardTest, AnEdgeSourceOffersUsersAndRulesOnly) {
    CVxAdminPropagateWizard& wizard = Open(false);
    CheckTarget();
    wizard.OnWizardNext();
    CManageTabsListCtrl& list = wizard.m_sets_page.m_list;
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0), "Users Definition");
    EXPECT_EQ(list.GetItemText(1), "Security Rules");
}

TEST_F(PropagateWizardTest, PropagateRunsToItsEndAndSaveReportCopiesTheLog) {
    CVxAdminPropagateWizard& wizard = Open();
    // The scripted server answers none of the source sheet's reads and the
    // client library may give the session up over them: the run needs only
    // the source's connection.
    if (!source_->IsConnected()) {
        ASSERT_TRUE(source_->ConnectToNode("127.0.0.1", "tester", "pw", "", 0, 1, hub_->port(), 0,
                                           0, kSaveNever));
    }
    source_->m_name = "src";
    CheckTarget();
    wizard.OnWizardNext();
    wizard.m_sets_page.m_list.CheckItem(3, true);
    wxCommandEvent press(wxEVT_BUTTON, IDC_PROPAGATE_BUTTON);
    wizard.ProcessWindowEvent(press);
    ASSERT_EQ(wizard.GetActivePage(), &wizard.m_run_page);
    EXPECT_EQ(wizard.GetTitle(), "Propagate Wizard - Propagating");
    EXPECT_EQ(Button(CNewWizDialog::ID_WIZNEXT)->GetLabel(), "&Finish");
    EXPECT_FALSE(Button(IDCANCEL)->IsShown());
    ASSERT_TRUE(RunToEnd());
    CString log = Log();
    log.Replace("\r\n", "\n");
    const std::string text = log.utf8_string();
    EXPECT_EQ(text.rfind("P r o p a g a t i o n  R e p o r t  :  H o s t  [src]\n", 0), 0u);
    // The target has no node file: the default policy aborts.
    EXPECT_NE(text.find("Host [t1]:\n----------------------\n--> Retrieving host [t1] "
                        "settings\n--> Error in retrieving host [t1] settings."),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("User chose to abort on error - aborting...\n"), std::string::npos);
    EXPECT_NE(text.find("--> Propagation process was aborted by user.\n"), std::string::npos);
    EXPECT_EQ(g_consoleGlobals.captureMessages, 0);
    Idle();
    EXPECT_TRUE(Button(CNewWizDialog::ID_WIZNEXT)->IsEnabled());
    EXPECT_FALSE(wizard.m_run_page.GetDlgItem(IDC_PROPAGATE_ABORT)->IsEnabled());
    SaveScreenshot(&wizard, "propagate_run");

    // The log file holds the box's text.
    const CString path = wizard.m_run_page.m_log_path;
    EXPECT_NE(path.Find("__em_node_propagation_log_src.log"), wxNOT_FOUND) << path;
    CString stored = CString::FromUTF8(Read(path.utf8_string()));
    stored.Replace("\r\n", "\n");
    EXPECT_EQ(stored.utf8_string(), text);

    // A path that differs in case is another file: it gets the copy and
    // the log is not kept for it.
    CString other = path.BeforeLast('/') + "/" + path.AfterLast('/').Upper();
    wizard.m_run_page.SaveReportTo(other);
    EXPECT_EQ(Read(other.utf8_string()), Read(path.utf8_string()));
    EXPECT_FALSE(wizard.m_run_page.m_report_kept);
    // An existing file is replaced only after the question.
    std::ofstream(other.utf8_string()) << "old";
    hook_.AnswerMessageBox(IDCANCEL);
    wizard.m_run_page.SaveReportTo(other);
    EXPECT_EQ(Read(other.utf8_string()), "old");
    EXPECT_TRUE(hook_.messagesShown().back().text.StartsWith("Are you sure you want to overwrite"));
    hook_.AnswerMessageBox(IDOK);
    wizard.m_run_page.SaveReportTo(other);
    EXPECT_EQ(Read(other.utf8_string()), Read(path.utf8_string()));
    // A copy that fails keeps the log.
    wizard.m_run_page.SaveReportTo(path.BeforeLast('/') + "/no such dir/x.log");
    EXPECT_TRUE(hook_.messagesShown().back().text.StartsWith("Error in saving log ["));
    EXPECT_TRUE(wizard.m_run_page.m_report_kept);
    wizard.m_run_page.m_report_kept = FALSE;

    // Leaving the page drops an unsaved log; one saved onto itself stays.
    wizard.OnWizardBack();
    EXPECT_FALSE(fs::exists(path.utf8_string()));
    EXPECT_TRUE(Button(IDCANCEL)->IsShown());
    EXPECT_EQ(Button(CNewWizDialog::ID_WIZNEXT)->GetLabel(), "&Next >");
    wizard.ProcessWindowEvent(press);
    ASSERT_TRUE(RunToEnd());
    const CString second = wizard.m_run_page.m_log_path;
    wizard.m_run_page.SaveReportTo(second);
    EXPECT_TRUE(wizard.m_run_page.m_report_kept);
    wizard.OnWizardBack();
    EXPECT_TRUE(fs::exists(second.utf8_string()));
    fs::remove(other.utf8_string());
    fs::remove(second.utf8_string());
}

}  // namespace
