// The propagate wizard against the real connection server on loopback:
// users and security rules of a source host reach a target host through
// the wizard's run, with the real password database tool and the rules'
// install script. Both hosts are this host's installation, named
// "127.0.0.1" (the source) and "localhost" (the target) in the tree, the
// target reached on a second listening port as a second installation of
// this machine would be (the wizard offers no host that is the source under
// another name); the host's users and rules change after the source read
// them, and the run puts the source's back. Runs as root (the test users and the tool).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "admintools/propagate_wizard.h"
#include "admintools/rules_storage.h"
#include "admintools/vu_storage.h"
#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "core/admintools/rule_list_model.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_calls.h"
#include "organizer/node_properties.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;
using ui::testing::GuiTest;
using ui::testing::RunUntil;

namespace {

valid_user User(const char* name, const char* password) {
    valid_user user{};
    std::snprintf(user.user_name, VU_TEXT_SIZE, "%s", name);
    std::snprintf(user.password, VU_TEXT_SIZE, "%s", password);
    user.password_flag = 1;
    return user;
}

RuleListModel Rules(const std::vector<std::pair<std::string, bool>>& users) {
    RuleListModel model;
    for (const auto& [user, accept] : users) {
        RuleRecord record = NewRuleRecord();
        std::snprintf(record->target.user_name, VU_TEXT_SIZE, "%s", user.c_str());
        record->approve = accept ? 1 : 0;
        record->description = strdup(accept ? "accept" : "reject");
        model.Append(std::move(record));
    }
    return model;
}

class PropagateIntegrationTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        if (!admins_.made() || !admin_.made())
            GTEST_SKIP() << "the test users are made only when the test runs as root";
        consoletest::MakeManagedController(install_, admins_.name());
        fs::create_directories(install_.path("etc"));
        SetEngineValue(kEngineProxyKey, "ProxyFileName", install_.path("config/corvalen.security"));
        SetEngineValue(kEngineProxyKey, "LoginFileName", install_.path("etc/corvalen.login"));
        engineDir_ = install_.path("zephlane/bin");
        fs::create_directories(engineDir_);
        SetEngineValue("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                       engineDir_);
        keytables_names_clean();
        fs::create_symlink(std::string(VX_BIN_DIR) + "/cvpasswd", engineDir_ + "/cvpasswd");
        // The password tool runs from the installation's common directory
        // and loads the libraries beside it.
        const std::string common = install_.path("common");
        fs::create_symlink(std::string(VX_BIN_DIR) + "/credstore", common + "/credstore");
        for (const auto& entry : fs::directory_iterator(VX_LIB_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".so") != std::string::npos && !fs::exists(common + "/" + name))
                fs::create_symlink(entry.path(), common + "/" + name);
        }
        // The administrators may replace the host's rule files: the install
        // script runs with the connected user's rights.
        struct group* found = getgrnam(admins_.name().c_str());
        ASSERT_NE(found, nullptr);
        for (const std::string& dir : {install_.path("config"), install_.path("etc"), engineDir_}) {
            ASSERT_EQ(chown(dir.c_str(), 0, found->gr_gid), 0);
            chmod(dir.c_str(), 0775);
        }
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        organizer_ = consoletest::NewOrganizer(server_, install_);
        ASSERT_NE(organizer_->m_session, nullptr) << err_get_error_msg();
        // The host's users and rules are set and read as the administrator
        // whom the nodes log on as, so the files are theirs.
        const std::string adminTemp = install_.path("temp/admin");
        fs::create_directories(adminTemp);
        adminSession_ = hubtest::connect_user_session(server_, admin_.name(),
                                                      hubtest::TestUser::kPassword, adminTemp, 128);
        ASSERT_NE(adminSession_, nullptr) << err_get_error_msg();
        host_ = std::make_unique<NodelinkHostCalls>(adminSession_);
        master_ = install_.path("EM/master");
        fs::create_directories(master_);
        frame_ = new wxFrame(nullptr, wxID_ANY, "hosts");
        tree_ = new CMyTreeCtrl(frame_, wxID_ANY, wxTR_HAS_BUTTONS);
        root_ = tree_->CreateRootItem(CStringU(master_.c_str()));
    }
    void TearDown() override {
        wizard_.reset();
        if (frame_ != nullptr) frame_->Destroy();
        RunUntil([] { return false; }, 0.1);
        host_.reset();
        if (adminSession_ != nullptr) hubtest::end_session(adminSession_);
        consoletest::EndOrganizer(organizer_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }
    static void SetEngineValue(const char* key, const char* name, const std::string& value) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, value.c_str(),
                                        static_cast<uint32_t>(value.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    // A host of the tree whose node file logs on as the admin user through
    // that server, read as the Organizer reads a host it adds.
    CTreeNode* AddHost(const char* name, const hubtest::Server& server) {
        const std::string path = master_ + "/" + name;
        consoletest::WriteHostNodeFile(path, admin_.name(), server.port());
        auto* node = new CTreeNode;
        node->SetNodeInfo(name, CStringU(path.c_str()), kNodeHost);
        EXPECT_TRUE(node->GetNodeFromServer()) << Shown();
        tree_->InsertNewItem(root_, node);
        return node;
    }
    void SetHostUsers(std::vector<valid_user> users) {
        CVirtualUsersStorage storage;
        auto* list = static_cast<valid_user*>(calloc(users.size(), sizeof(valid_user)));
        for (size_t i = 0; i < users.size(); ++i) list[i] = users[i];
        storage.SetList(list, static_cast<int>(users.size()));
        VuHostInfo info = Info();
        ASSERT_TRUE(storage.SetUsers(host_.get(), info, nullptr)) << Shown();
    }
    std::vector<std::string> HostUsers() {
        CVirtualUsersStorage reader;
        VuHostInfo info = Info();
        EXPECT_TRUE(reader.GetServerPasswordFile(host_.get(), info, nullptr)) << Shown();
        std::vector<std::string> names;
        for (int i = 0; i < reader.Count(); ++i)
            names.push_back(std::string(reader.Users()[i].user_name) + ":" +
                            reader.Users()[i].password);
        return names;
    }
    VuHostInfo Info() {
        VuHostInfo info;
        info.displayName = "127.0.0.1";
        info.unixHost = true;
        info.linuxHost = true;
        info.engineFlag = true;
        info.version = 2.03;
        info.root = &vuRoot_;
        return info;
    }
    void SetHostRules(const RuleListModel& rules) {
        CRuleBaseStorage storage;
        RuleHostInfo info;
        info.displayName = "127.0.0.1";
        info.unixHost = true;
        info.root = &rulesRoot_;
        ASSERT_TRUE(storage.GetSecurityFileFromServer(host_.get(), info, nullptr)) << Shown();
        ASSERT_TRUE(storage.GetCorvalenFilesFromServer(*host_, info, nullptr)) << Shown();
        user_pair* pairs = nullptr;
        int count = 0;
        ASSERT_TRUE(rules.CopyAll(&pairs, &count));
        BOOL written = storage.WriteLocalFiles(pairs, count, 1, nullptr);
        vu_free_pairs_list(pairs, count);
        ASSERT_TRUE(written && storage.SetRuleFilesOnServer(*host_, info, 1, nullptr)) << Shown();
        storage.CleanUp(host_.get());
    }
    std::vector<std::string> HostRules() {
        user_pair* pairs = nullptr;
        int count = 0;
        std::vector<std::string> users;
        if (!vu_em_get_user_pairs(&pairs, &count, keytables_get_security_file_name())) return users;
        for (int i = 0; i < count; ++i) users.emplace_back(pairs[i].target.user_name);
        vu_free_pairs_list(pairs, count);
        return users;
    }
    std::string Shown() const {
        std::string texts;
        for (const auto& message : hook_.messagesShown())
            texts += message.text.utf8_string() + "\n";
        return texts;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    hubtest::Server targetServer_;
    hubtest::TestGroup admins_{"vxpwa"};
    hubtest::TestUser admin_{"vxpwd", admins_.name()};
    ui::ModalHook hook_;
    CCommunication* organizer_ = nullptr;
    nodelink_session* adminSession_ = nullptr;
    std::unique_ptr<NodelinkHostCalls> host_;
    std::string master_, engineDir_;
    CString vuRoot_, rulesRoot_;
    wxFrame* frame_ = nullptr;
    CMyTreeCtrl* tree_ = nullptr;
    wxTreeItemId root_;
    std::unique_ptr<CVxAdminPropagateWizard> wizard_;
};

TEST_F(PropagateIntegrationTest, UsersAndRulesReachTheTargetHost) {
    const std::string admin = admin_.name();
    SetHostUsers({User("alice", "Alice-Pw 1"), User("bob", "Bob-Pw")});
    SetHostRules(Rules({{admin, true}, {"root", true}, {"vxruleonly", false}}));
    CTreeNode* source = AddHost("127.0.0.1", server_);
    AddHost("localhost", targetServer_);

    wizard_ = std::make_unique<CVxAdminPropagateWizard>();
    wizard_->m_hosts_tree = tree_;
    wizard_->m_source_node = source;
    ASSERT_TRUE(wizard_->AddPages());
    ASSERT_TRUE(wizard_->CreateFromTemplate()) << Shown();
    ASSERT_FALSE(wizard_->m_closed_at_open) << Shown();
    wizard_->Show();
    ASSERT_TRUE(source->IsConnected());

    // The host changes after the source read it.
    SetHostUsers({User("carol", "Carol-Pw")});
    SetHostRules(Rules({{admin, true}, {"root", true}}));

    CMyTreeCtrl* copy = wizard_->m_tree_page.m_tree;
    copy->SetCheckAllSons(copy->FindChildItem(copy->GetRootItem(), "localhost"), true);
    wizard_->OnWizardNext();
    ASSERT_EQ(wizard_->GetActivePage(), &wizard_->m_sets_page) << Shown();
    CManageTabsListCtrl& list = wizard_->m_sets_page.m_list;
    for (long row = 0; row < list.GetItemCount(); ++row) {
        int kind = static_cast<int>(list.GetItemData(row));
        list.CheckItem(row, kind == MANAGE_USER_DEFINITION || kind == MANAGE_RULES);
    }
    wxCommandEvent press(wxEVT_BUTTON, IDC_PROPAGATE_BUTTON);
    wizard_->ProcessWindowEvent(press);
    ASSERT_TRUE(RunUntil([&] { return wizard_->m_run_page.m_stopped == 1; }, 120));
    CString log =
        dynamic_cast<wxTextCtrl*>(wizard_->m_run_page.GetDlgItem(IDC_PROPAGATE_LOG))->GetValue();
    log.Replace("\r\n", "\n");
    const std::string text = log.utf8_string();
    EXPECT_NE(text.find(" + localhost:  saving user definition.\n + localhost:  saving rules.\n"),
              std::string::npos)
        << text << Shown();
    EXPECT_NE(text.find("--> Host [localhost] propagation was successfully ended.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("--> Propagation process successfully ended.\n"), std::string::npos);
    // No password of a user or of the logon reaches the report.
    for (const char* secret : {"Alice-Pw", "Bob-Pw", hubtest::TestUser::kPassword})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    EXPECT_EQ(HostUsers(), (std::vector<std::string>{"alice:Alice-Pw 1", "bob:Bob-Pw"}));
    EXPECT_EQ(HostRules(), (std::vector<std::string>{admin, "root", "vxruleonly"}));
    // The source stays connected: it was when the run started.
    EXPECT_TRUE(source->IsConnected());
}

}  // namespace
