// The Eraser tab against a real controller on loopback (the connection
// server over TLS and the scheduler's daemons, whose submit daemon keeps
// the internal eraser job and runs its instance active_eraser, here a
// program that waits): the job asked for, held and continued through the
// scheduler, its state following, and the settings saved into the
// controller's server.conf.
// The node logs on as a member of the installation's AdminGroup.
// As root, on a display.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "baselib/conf.h"
#include "baselib/registry.h"
#include "basic_vars.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "host_node.h"
#include "joblists/command_error.h"
#include "joblists/hold_dialog.h"
#include "keytables.h"
#include "organizer/tree_node.h"
#include "organizer/tree_node_prop_sheet.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;
using ui::testing::RunUntil;
using ui::testing::SaveScreenshot;

namespace {

// server.conf's limit of the jobs the active daemon runs at once.
constexpr int kMaxRunningJobs = 53;

class EraserRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    EraserRoad() : ControllerRoad("vxer") {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        if (!admins_.made() || !user.made())
            GTEST_SKIP() << "the controller's users are made only as root";
        ASSERT_EQ(hubtest::account_command("usermod -aG " + admins_.name() + " " + user.name()), 0);
        // The eraser's program: one that waits (it is not started here),
        // away from the test's output, which the test runner reads to its end.
        fs::create_directories(install.path("controller/bin"));
        const std::string scrubber = install.path("controller/bin/scrubber");
        std::ofstream(scrubber) << "#!/bin/sh\nexec sleep 300 </dev/null >/dev/null 2>&1\n";
        fs::permissions(scrubber, fs::perms(0755));
        install.set_setting("AdminGroup", admins_.name());
        // The active daemon starts no job: the eraser's instance waits, so
        // holding it is never a request to a running job.
        sched_root.set_server_conf(kMaxRunningJobs, 0);
        ASSERT_TRUE(start_controller());
        WriteBasicVars(install);
        std::ofstream(install.path("config/hosts")) << "web01\n";
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        organizer_.m_session = hubtest::connect_root_session(*server, install);
        ASSERT_NE(organizer_.m_session, nullptr);
        organizer_.m_server = "127.0.0.1";
        g_consoleGlobals.pCommunication = &organizer_;
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (sheet_ != nullptr) sheet_->Destroy();
        RunUntil([] { return false; }, 0.2);
        node_.reset();
        hubtest::end_session(organizer_.m_session);
        organizer_.m_session = nullptr;
        stop_controller();
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }

    CTreeNode* Connect() {
        const std::string master = install.path("EM/master");
        fs::create_directories(master);
        const std::string path = master + "/127.0.0.1";
        consoletest::WriteHostNodeFile(path, user.name(), server->port());
        node_ = consoletest::HostNode("127.0.0.1", path);
        return consoletest::ConnectHostNode(*node_) ? node_.get() : nullptr;
    }

    CTabEraser* OpenEraserTab() {
        CTreeNode* node = Connect();
        if (node == nullptr) return nullptr;
        sheet_ = new CTreeNodePropSheet("Host [127.0.0.1]");
        sheet_->SetNode(node);
        sheet_->AddPages();
        if (!sheet_->InitSheet()) return nullptr;
        sheet_->Show();
        RunUntil([this] { return sheet_->IsShownOnScreen(); }, 5);
        CAdminNodePropPage_InternalProcesses& page = sheet_->InternalProcessesPage();
        for (int index = 0; index < static_cast<int>(sheet_->GetPageCount()); ++index) {
            if (sheet_->GetPage(index) == &page) sheet_->SetActivePage(index);
        }
        return page.IsInitialised() ? &page.EraserTab() : nullptr;
    }

    CString LastMessage() const {
        auto shown = hook_.messagesShown();
        return shown.empty() ? CString() : shown.back().text;
    }

    hubtest::TestGroup admins_{"vxera"};
    ui::ModalHook hook_;
    CCommunication organizer_;
    std::unique_ptr<CTreeNode> node_;
    CTreeNodePropSheet* sheet_ = nullptr;
};

TEST_F(EraserRoad, TheEraserIsAskedForCommandedAndItsSettingsSaved) {
    // The submit daemon makes the eraser's instance soon after it starts.
    ASSERT_TRUE(vxtest::eventually(
        [&] { return fs::exists(sched_root.private_file("active_eraser.active")); }, 90000));
    CTabEraser* eraser = OpenEraserTab();
    ASSERT_NE(eraser, nullptr) << CStringToUTF8(LastMessage()).c_str();
    // The scheduler answers for the job, which its administrator may see.
    eraser->GetData();
    EXPECT_TRUE(eraser->GetMessage().IsEmpty()) << CStringToUTF8(eraser->GetMessage()).c_str();
    EXPECT_FALSE(eraser->GetStateText().IsEmpty());
    EXPECT_FALSE(eraser->IsPollStopped()) << "the host is up: polling goes on";
    SaveScreenshot(sheet_, "road_eraser_tab");
    for (const char* command : {"Hold", "Continue"}) {
        SCOPED_TRACE(command);
        const bool hold = CString(command) == "Hold";
        int shown = 0;
        if (hold) hook_.AnswerDialog(IDD_HOLD_DIALOG, IDOK);
        hook_.AnswerDialog(IDD_COMMAND_ERROR, [&](ui::Dialog&) {
            ++shown;
            return IDOK;
        });
        size_t messages = hook_.messagesShown().size();
        if (hold) {
            eraser->OnButtonHold();
        } else {
            eraser->OnButtonContinue();
        }
        EXPECT_EQ(hook_.messagesShown().size(), messages) << CStringToUTF8(LastMessage()).c_str();
        EXPECT_EQ(shown, 0) << "the scheduler took the command";
        // The tab's next look shows the job held, then running again.
        EXPECT_TRUE(RunUntil(
            [&] {
                eraser->GetData();
                return (eraser->GetStateText() == "Hold") == hold;
            },
            30))
            << CStringToUTF8(eraser->GetStateText()).c_str();
    }

    // The settings reach the controller's server.conf.
    auto* scan = dynamic_cast<wxTextCtrl*>(eraser->GetDlgItem(IDC_ERASER_SCAN));
    ASSERT_NE(scan, nullptr);
    scan->SetValue("45");
    eraser->OnButtonSave();
    EXPECT_EQ(LastMessage(), "Eraser settings were successfully saved");
    conf_handle* conf = nullptr;
    ASSERT_EQ(conf_allocate_handle(&conf), 1);
    conf_set_table(conf, get_ServerConfFileTable(), get_Num_ServerConfFile());
    ASSERT_EQ(conf_read_file_to_handle(conf, install.path("config/server.conf").c_str()), 1);
    int32_t value = 0;
    conf_get_int_field_by_const(conf, kEraserScanFrequency, &value);
    conf_free_handle(&conf);
    EXPECT_EQ(value, 45);
}

}  // namespace
