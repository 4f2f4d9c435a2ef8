// Propagation through real property sheets that are never shown: a source
// node reads the host's scheduler and mail settings, the host's files are
// then changed behind its back, and a target node on the same host puts the
// source's settings back through its own pages. Both log on as a member of
// the installation's AdminGroup. Boxes are recorded by the hook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "baselib/conf.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "core/organizer/internal_jobs_rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "hub_test.h"
#include "keytables.h"
#include "organizer/node_properties.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;
using ui::testing::GuiTest;

namespace {

constexpr int kSubmitScan = 31;  // server.conf's submit scan frequency

// Sets one field of a settings file, keeping the others.
void SetField(const std::string& path, const cf_key_def* table, int rows, int key, const char* text,
              int number) {
    conf_handle* handle = nullptr;
    ASSERT_EQ(conf_allocate_handle(&handle), 1);
    conf_set_table(handle, table, rows);
    if (fs::exists(path)) conf_read_file_to_handle(handle, path.c_str());
    if (text != nullptr)
        conf_set_string_field_by_const(handle, key, text);
    else
        conf_set_int_field_by_const(handle, key, number);
    ASSERT_EQ(conf_write(handle, path.c_str()), 1);
    conf_free_handle(&handle);
}

std::string Field(const std::string& path, const cf_key_def* table, int rows, int key,
                  bool number) {
    conf_handle* handle = nullptr;
    EXPECT_EQ(conf_allocate_handle(&handle), 1);
    conf_set_table(handle, table, rows);
    EXPECT_EQ(conf_read_file_to_handle(handle, path.c_str()), 1);
    std::string value;
    if (number) {
        int32_t read = -1;
        conf_get_int_field_by_const(handle, key, &read);
        value = std::to_string(read);
    } else {
        char* read = nullptr;
        conf_get_string_field_by_const(handle, key, &read);
        value = read != nullptr ? read : "";
    }
    conf_free_handle(&handle);
    return value;
}

class NodePropertiesSheetTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        if (!admins_.made() || !admin_.made())
            GTEST_SKIP() << "the test users are made only when the test runs as root";
        consoletest::MakeManagedController(install_, admins_.name());
        std::ofstream(install_.path("config/hosts")) << "web01\n";
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        organizer_ = consoletest::NewOrganizer(server_, install_);
        ASSERT_NE(organizer_->m_session, nullptr);
        master_ = install_.path("EM/master");
        fs::create_directories(master_);
    }
    void TearDown() override {
        source_.reset();
        target_.reset();
        consoletest::EndOrganizer(organizer_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }

    // A connected, probed host node of the admin user's, named `name` in
    // the tree.
    std::unique_ptr<CTreeNode> Connect(const char* name) {
        const std::string path = master_ + "/127.0.0.1";
        consoletest::WriteHostNodeFile(path, admin_.name(), server_.port());
        auto node = consoletest::HostNode("127.0.0.1", path);
        if (!consoletest::ConnectHostNode(*node)) return nullptr;
        node->m_name = name;
        return node;
    }
    std::string Shown() const {
        std::string texts;
        for (const auto& message : hook_.messagesShown())
            texts += message.text.utf8_string() + "\n";
        return texts;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    hubtest::TestGroup admins_{"vxnpa"};
    hubtest::TestUser admin_{"vxnpd", admins_.name()};
    ui::ModalHook hook_;
    CCommunication* organizer_ = nullptr;
    std::unique_ptr<CTreeNode> source_;
    std::unique_ptr<CTreeNode> target_;
    std::string master_;
};

TEST_F(NodePropertiesSheetTest, SchedulerAndMailSettingsReachTheTarget) {
    const std::string conf = install_.path("config/server.conf");
    const std::string mail = install_.path("config/vx_mail.cf");
    const cf_key_def* serverTable = get_ServerConfFileTable();
    const int serverRows = get_Num_ServerConfFile();
    SetField(conf, serverTable, serverRows, kSubmitScan, nullptr, 33);
    SetField(mail, get_MailConfigTable(), get_Num_MailConfigTable(), kMailSmtpHost,
             "source.example.org", 0);

    source_ = Connect("source");
    ASSERT_NE(source_, nullptr) << Shown();
    ASSERT_TRUE(source_->GetComponentFlag2());
    ASSERT_TRUE(source_->GetNodeProperties(nullptr)) << Shown();
    ASSERT_NE(source_->GetPropertySet()->Sheet(), nullptr);
    EXPECT_FALSE(source_->GetPropertySet()->Sheet()->IsShown());

    // The host's settings change after the source read them.
    SetField(conf, serverTable, serverRows, kSubmitScan, nullptr, 77);
    SetField(mail, get_MailConfigTable(), get_Num_MailConfigTable(), kMailSmtpHost,
             "other.example.org", 0);
    target_ = Connect("target");
    ASSERT_NE(target_, nullptr) << Shown();
    ASSERT_TRUE(target_->GetNodeProperties(nullptr)) << Shown();

    wxArrayString log;
    ASSERT_TRUE(target_->SetNodeProperties(source_.get(),
                                           MANAGE_SCHEDULER | MANAGE_EMAIL_CONFIGURATION, log))
        << Shown();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "target:  saving scheduler properties.");
    EXPECT_EQ(log[1], "target:  saving email configuration.");
    EXPECT_EQ(Field(conf, serverTable, serverRows, kSubmitScan, true), "33");
    EXPECT_EQ(Field(mail, get_MailConfigTable(), get_Num_MailConfigTable(), kMailSmtpHost, false),
              "source.example.org");

    // A new build replaces the old set; deleting it forgets it.
    ASSERT_TRUE(target_->GetNodeProperties(nullptr));
    target_->DeleteNodeProperties();
    EXPECT_EQ(target_->GetPropertySet(), nullptr);
}

}  // namespace
