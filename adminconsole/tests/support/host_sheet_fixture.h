// The host property sheet on the screen against a real connection server
// of the test's own on loopback, which manages its controller for a group
// of administrators: the Organizer's session to it, a node of its host, the
// sheet over the node, and every box answered by the hook. The test users
// are made only when the test runs as root; a test skips otherwise.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "host_node.h"
#include "hub_test.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/communication.h"
#include "ui/testing/modal_hook.h"

namespace consoletest {

class HostSheetTest : public ui::testing::GuiTest {
  protected:
    // The names of the administrators' group, an administrator and a plain
    // user (each test has its own).
    HostSheetTest(const char* group, const char* admin, const char* plain)
        : admins_(group), admin_(admin, admins_.name()), plain_(plain) {}

    void SetUp() override {
        GuiTest::SetUp();
        if (IsSkipped()) return;
        if (!admins_.made() || !admin_.made() || !plain_.made())
            GTEST_SKIP() << "the test users are made only when the test runs as root";
        MakeManagedController(install_, admins_.name());
        PrepareController();
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        organizer_ = NewOrganizer(server_, install_);
        ASSERT_NE(organizer_->m_session, nullptr);
        master_ = install_.path("EM/master");
        std::filesystem::create_directories(master_);
    }
    void TearDown() override {
        if (sheet_ != nullptr) sheet_->Destroy();
        ui::testing::RunUntil([] { return false; }, 0.2);
        node_.reset();
        EndOrganizer(organizer_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }
    // What a test adds to the controller's installation before it serves.
    virtual void PrepareController() {}

    // A connected, probed node of the host logged on as `user`.
    CTreeNode* Connect(const std::string& user) {
        const std::string path = master_ + "/127.0.0.1";
        WriteHostNodeFile(path, user, server_.port());
        node_ = HostNode("127.0.0.1", path);
        return ConnectHostNode(*node_) ? node_.get() : nullptr;
    }
    CTreeNode* Connect(const hubtest::TestUser& user) { return Connect(user.name()); }

    CTreeNodePropSheet* OpenSheet(CTreeNode* node) {
        sheet_ = new CTreeNodePropSheet("Host [127.0.0.1]");
        sheet_->SetNode(node);
        sheet_->AddPages();
        EXPECT_TRUE(sheet_->InitSheet());
        sheet_->Show();
        ui::testing::RunUntil([this] { return sheet_->IsShownOnScreen(); }, 5);
        return sheet_;
    }

    CString LastMessage() const {
        auto shown = hook_.messagesShown();
        return shown.empty() ? CString() : shown.back().text;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    hubtest::TestGroup admins_;
    hubtest::TestUser admin_;
    hubtest::TestUser plain_;
    ui::ModalHook hook_;
    CCommunication* organizer_ = nullptr;
    std::unique_ptr<CTreeNode> node_;
    CTreeNodePropSheet* sheet_ = nullptr;
    std::string master_;
};

}  // namespace consoletest
