// A change-password run against a real controller on loopback: the
// connection server starts the built credrotator as its internal program 7
// under root's session, the run's worker follows it through the client
// library, and the utility rewrites a held job's password. Stop during the
// hold wait ends the run through the termination-request file. The
// wizard's window, on the screen, does the same run from its pages. The
// utility rewrites root's installation files and the job runs as a user of
// the test's own, so the test needs root.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "admintools/ids.h"
#include "admintools/password_util_conf.h"
#include "admintools/password_util_run.h"
#include "admintools/password_util_wizard.h"
#include "baselib.h"
#include "controller_road.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "jobplanner.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_calls.h"
#include "organizer/host_save_dir.h"
#include "organizer/tree_node.h"
#include "plantables.h"
#include "shell/communication.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"
#include "waiting_job.h"

namespace {

namespace fs = std::filesystem;

constexpr const char kNewPassword[] = "Vx-new-Pass2";

// What the report box was given, kept for the test's thread.
class KeptBox : public PasswordUtilReportBox {
  public:
    bool Exists() override { return true; }
    void SetText(const CString& value, bool mark) override {
        std::lock_guard<std::mutex> hold(lock_);
        text_ = (mark ? "--> " : "") + value;
    }
    void AppendText(const CString& value, bool) override {
        std::lock_guard<std::mutex> hold(lock_);
        text_ += value;
    }
    size_t TextLength() override {
        std::lock_guard<std::mutex> hold(lock_);
        return text_.length();
    }
    std::string Text() {
        std::lock_guard<std::mutex> hold(lock_);
        return text_.utf8_string();
    }

  private:
    std::mutex lock_;
    CString text_;
};

class PasswordUtilRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    PasswordUtilRoad() : ControllerRoad("vxpu") {}
    void SetUp() override {
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        const std::string root = install.root();
        hubtest::Installation::place_programs({{install.path("utilities/credrotator").c_str(),
                                                std::string(VX_TOOLS_BIN_DIR) + "/credrotator"}});
        for (const char* library : {"libplantables.so", "libcredtools.so", "libcredrotator.so"}) {
            if (!fs::exists(root + "/common/" + library))
                fs::create_symlink(std::string(VX_TOOLS_LIB_DIR) + "/" + library,
                                   root + "/common/" + library);
        }
        fs::create_directories(install.path("temp"));
        fs::create_directories(install.path("logs"));
        session_ = hubtest::connect_root_session(*server, install);
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        ASSERT_TRUE(sa_allocate_handle(&api_, nullptr, user.name().c_str(),
                                       hubtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0,
                                       0, nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (worker_.joinable()) {
            data_._abort = true;
            worker_.join();
        }
        data_.SetExecutionId(nullptr);
        if (host_ != nullptr) run_dir_.Remove(*host_);
        if (!id_.empty()) vxtest::write_file(active_dir(id_) + "/go", "");
        if (api_ != nullptr) sa_free_handle(&api_);
        hubtest::end_session(session_);
        stop_controller();
    }

    void StartJob() {
        id_ = consoletest::SubmitWaitingJob(*this, api_);
        ASSERT_FALSE(id_.empty());
        ASSERT_TRUE(vxtest::eventually([&] { return RunningJobs() >= 1; }, 120000));
    }
    int RunningJobs() {
        conf_handle* handle = nullptr;
        int32_t running = -1;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetActiveStatusTable(), GetActiveStatusNum());
        if (conf_read_file_to_handle(handle, sched_root.config("active_status.cf").c_str()))
            conf_get_int_field_by_const(handle, 1, &running);
        conf_free_handle(&handle);
        err_clear_error_stack();
        return running;
    }
    bool StopAllJobs() {
        conf_handle* handle = nullptr;
        int32_t value = -1;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile());
        if (conf_read_file_to_handle(handle, sched_root.config("server.conf").c_str()))
            conf_get_bool_field_by_const(handle, 56, &value);
        conf_free_handle(&handle);
        err_clear_error_stack();
        return value == 1;
    }
    std::string JobPassword() {
        std::string file;
        for (const char* suffix : {".active", ".archive", ".job"})
            if (fs::exists(sched_root.private_file(id_ + suffix)))
                file = sched_root.private_file(id_ + suffix);
        conf_handle* handle = nullptr;
        char* value = nullptr;
        std::string password = "<unreadable>";
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile());
        if (conf_read_file_to_handle(handle, file.c_str()) &&
            conf_get_string_field_by_const(handle, 10803, &value))
            password = value != nullptr ? value : "";
        conf_free_handle(&handle);
        err_clear_error_stack();
        return password;
    }

    // Sends the parameters as the wizard does and starts the run's worker.
    void StartRun() {
        char node[256] = {};
        uint32_t size = sizeof node;
        env_get_nodename(node, &size);
        conf_handle* params = NewPasswordUtilConf();
        CStringArray hosts;
        hosts.Add(CStringU(node));
        hosts.Add("127.0.0.1");
        CString oldPw = hubtest::TestUser::kPassword, newPw = kNewPassword;
        ASSERT_TRUE(
            FillPasswordUtilConf(params, hosts, CStringU(user.name().c_str()), "", &oldPw, &newPw));
        std::string local = dir_.file("params.cf");
        ASSERT_EQ(conf_write(params, local.c_str()), 1);
        conf_free_handle(&params);
        // The run's files in its private directory, as the wizard makes it.
        host_ = std::make_unique<NodelinkHostCalls>(session_);
        CString hostRoot = CStringU((install.root() + "/").c_str());
        ASSERT_TRUE(run_dir_.ComputeName(*host_, "road", hostRoot, true)) << err_get_error_msg();
        ASSERT_TRUE(run_dir_.Make(*host_)) << err_get_error_msg();
        struct stat info {};
        ASSERT_EQ(::stat(run_dir_.Path().utf8_str().data(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::string remote = InRun("params.cf");
        ASSERT_EQ(nodelink_put_file(session_, local.c_str(), remote.c_str(), 0), 1)
            << err_get_error_msg();
        CString line;
        ASSERT_TRUE(PasswordUtilCommandLine(
            CStringU(remote.c_str()), CStringU(install.path("logs/pu_report.log").c_str()),
            CStringU(InRun("exit.cf").c_str()), CStringU(UserExit().c_str()), true, false, line));
        data_._session = session_;
        data_._params = line;
        data_._report_remote_filename = CStringU(install.path("logs/pu_report.log").c_str());
        data_._report_local_filename = CStringU(dir_.file("report.log").c_str());
        data_._exit_filename = CStringU(InRun("exit.cf").c_str());
        data_._params_remote_filename = CStringU(remote.c_str());
        data_._report_ctrl = box_;
        worker_ = std::thread([this] { RunPasswordUtilWorker(&data_); });
    }
    std::string InRun(const std::string& name) const {
        return std::string(run_dir_.Path().utf8_str().data()) + "/" + name;
    }
    std::string UserExit() const { return InRun("stop.cf"); }
    bool WorkerEnds() {
        bool ended = vxtest::eventually(
            [&] {
                int status = data_._status.load();
                return status == es_failure || status == es_success_execution_plus_report;
            },
            180000);
        if (ended) worker_.join();
        return ended;
    }

    vxtest::TempDir dir_;
    nodelink_session* session_ = nullptr;
    sa_session* api_ = nullptr;
    std::string id_;
    WorkingThreadStruct data_;
    std::shared_ptr<KeptBox> box_ = std::make_shared<KeptBox>();
    std::thread worker_;
    std::unique_ptr<NodelinkHostCalls> host_;
    HostSaveDir run_dir_{"passwordutil"};
};

TEST_F(PasswordUtilRoad, TheWorkerFollowsTheUtilityThatChangesAHeldJobsPassword) {
    StartJob();
    StartRun();
    ASSERT_TRUE(WorkerEnds()) << box_->Text();
    EXPECT_EQ(data_._status.load(), es_success_execution_plus_report) << box_->Text();
    EXPECT_EQ(JobPassword(), kNewPassword) << box_->Text();
    EXPECT_NE(box_->Text().find("Hold all running jobs...\n"), std::string::npos) << box_->Text();
    EXPECT_EQ(box_->Text().find(kNewPassword), std::string::npos);
    // The parameters left the host with the run; the directory goes with
    // what is left in it.
    EXPECT_FALSE(fs::exists(InRun("params.cf")));
    std::string directory = run_dir_.Path().utf8_string();
    run_dir_.Remove(*host_);
    EXPECT_FALSE(fs::exists(directory));
}

TEST_F(PasswordUtilRoad, StopDuringTheHoldEndsTheRunThroughTheTerminationFile) {
    StartJob();
    // Without its active daemon the scheduler counts the job running for
    // good: the hold cannot end by itself.
    active.reset();
    StartRun();
    ASSERT_TRUE(vxtest::eventually([&] { return StopAllJobs(); }, 120000)) << box_->Text();
    std::string request = dir_.file("user_exit");
    vxtest::write_file(request, "");
    EXPECT_TRUE(
        KillPasswordUtilRun(&data_, CStringU(request.c_str()), CStringU(UserExit().c_str())));
    ASSERT_TRUE(WorkerEnds()) << box_->Text();
    EXPECT_NE(box_->Text().find("terminated by user request"), std::string::npos) << box_->Text();
    EXPECT_FALSE(StopAllJobs());
    EXPECT_EQ(JobPassword(), hubtest::TestUser::kPassword);
}

// The operator's path: the wizard of a host node connected as root, its
// pages filled on the screen, Run pressed, the utility's report shown.
TEST_F(PasswordUtilRoad, TheWizardChangesAHeldJobsPasswordAndShowsTheReport) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
    std::string why;
    ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
    InitConsoleGlobals();
    g_consoleGlobals.appType = kEditionQMT;
    CCommunication::ConnectRunner runner = CCommunication::SetConnectRunner(
        [](const std::function<int()>& connect) { return connect(); });
    ui::ModalHook hook;  // a box the run shows is answered, not waited for
    StartJob();
    CTreeNode node;
    // Root logs on without a password, which the connection dialog asks
    // for first: it is answered as typed.
    hook.AnswerDialog(IDD_SERVER_DIALOG, IDOK);
    ASSERT_TRUE(
        node.ConnectToNode("127.0.0.1", "root", "", "", 1, 1, server->port(), 0, 0, kSaveNever))
        << (node.GetConnection() ? node.GetConnection()->m_lastError.utf8_string() : "");
    node.m_name = "road";
    node.m_rootDir = CStringU((install.root() + "/").c_str());
    node.m_unix = 1;
    {
        CVxAdminToolsPasswordUtilWizard wizard;
        wizard.m_node = &node;
        ASSERT_TRUE(wizard.AddPages());
        ASSERT_TRUE(wizard.CreateFromTemplate());
        wizard.Show();
        wizard.OnWizardNext();
        char name[256] = {};
        uint32_t size = sizeof name;
        env_get_nodename(name, &size);
        wxListCtrl& machines = wizard.m_PageMachines.m_list;
        machines.DeleteAllItems();
        machines.InsertItem(0, CStringU(name));
        machines.InsertItem(1, "127.0.0.1");
        wizard.OnWizardNext();
        ASSERT_EQ(wizard.GetActivePage(), &wizard.m_PageCredentials);
        auto type = [&](int id, const std::string& text) {
            auto* edit = dynamic_cast<wxTextCtrl*>(wizard.m_PageCredentials.GetDlgItem(id));
            ASSERT_NE(edit, nullptr) << id;
            edit->SetValue(wxString::FromUTF8(text));
        };
        type(IDC_PSW_USER, user.name());
        type(IDC_PSW_OLD, hubtest::TestUser::kPassword);
        type(IDC_PSW_NEW, kNewPassword);
        type(IDC_PSW_CONFIRM, kNewPassword);
        wizard.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wizard.OnWizardNext();
        ASSERT_EQ(wizard.GetActivePage(), &wizard.m_PageReport)
            << (hook.messagesShown().empty() ? std::string("no box")
                                             : hook.messagesShown().back().text.utf8_string());
        ASSERT_TRUE(ui::testing::RunUntil([&] { return wizard.m_PageReport.m_stopped == 1; }, 180));
        auto* box = dynamic_cast<wxTextCtrl*>(wizard.m_PageReport.GetDlgItem(IDC_PSW_REPORT_BOX));
        ASSERT_NE(box, nullptr);
        const std::string report = box->GetValue().utf8_string();
        EXPECT_EQ(wizard.GetExecutionStatus(), es_success_execution_plus_report) << report;
        EXPECT_NE(report.find("Hold all running jobs..."), std::string::npos) << report;
        EXPECT_EQ(report.find(kNewPassword), std::string::npos);
        EXPECT_EQ(JobPassword(), kNewPassword) << report;
        ui::testing::SaveScreenshot(&wizard, "password_util_road_report");
    }
    node.Disconnect();
    CCommunication::SetConnectRunner(runner);
    InitConsoleGlobals();
}

}  // namespace
