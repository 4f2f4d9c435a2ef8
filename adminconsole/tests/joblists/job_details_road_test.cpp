// The details window against a real controller on loopback: the
// connection server over TLS and the scheduler's daemons, a test stage in
// the job engine's place. Details of a listed job open the window, follow
// the run to its end (the operator holds the job) and close with one exit
// reply.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "controller_road.h"
#include "core/joblists/job_window_modes.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "joblists/detail_dialog.h"
#include "joblists/detail_panels.h"
#include "joblists/new_detail.h"
#include "nodelink.h"
#include "shell/communication.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"
#include "ui/window_thread.h"

namespace {

namespace fs = std::filesystem;

// A window's stand-in: it keeps the messages it is posted.
class MessageSink : public wxEvtHandler {
  public:
    MessageSink() {
        Bind(ui::EVT_CONSOLE_MESSAGE,
             [this](ui::MessageEvent& event) { received.push_back(event.GetThreadMessage()); });
    }
    std::vector<ui::ThreadMessage> received;
};

class DetailsRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    DetailsRoad() : ControllerRoad("vxdw") {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        communication_.m_server = "127.0.0.1";
        communication_.m_user = CString::FromUTF8(user.name());
        communication_.m_password = hubtest::TestUser::kPassword;
        communication_.m_useSsl = 1;
        communication_.m_useAlternatePort = 1;
        communication_.m_port = server->port();
        previous_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        ASSERT_TRUE(communication_.RestartCommunication())
            << CStringToUTF8(communication_.m_lastError);
        g_consoleGlobals.pCommunication = &communication_;
    }
    void TearDown() override {
        if (IsSkipped()) return;
        for (auto& record : list_) {
            if (record->handle) record->handle->EndByForce();
        }
        // A run still waiting for its hold ends now, before its daemons stop.
        if (!id_.empty() && fs::exists(active_dir(id_))) {
            vxtest::write_file(active_dir(id_) + "/cv_sched_hold", "test\n");
            vxtest::eventually(
                [&] {
                    return fs::exists(active_dir(id_) + "/hold.seen") ||
                           !fs::exists(active_dir(id_));
                },
                60000);
        }
        g_consoleGlobals.pCommunication = nullptr;
        communication_.Disconnect();
        CCommunication::SetConnectRunner(previous_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        stop_controller();
    }
    std::string Submit() {
        std::string definition =
            "[Replication]\nRemote node=127.0.0.1\nTarget dir=/data/target\n"
            "[ID]\nReplication Name=details road\n"
            "[Job Scheduling Policy]\nRun Type=0\nRun Option=0\n"
            "[Recovery]\nNumber of Retries=0\n"
            "[Application]\nApplication Params=wait-hold 3\n\xFF";
        char id[NODELINK_JOB_ID_SIZE] = "";
        EXPECT_EQ(nodelink_submit(communication_.m_session, definition.data(),
                                  static_cast<int>(definition.size()), id, nullptr),
                  1)
            << err_get_error_msg();
        return id;
    }
    // A control request of the job lists: 1 hold ("0 0": indefinitely).
    bool Control(int operation, const char* parameters) {
        control_req request{};
        snprintf(request.job_id, sizeof request.job_id, "%s", id_.c_str());
        request.operation = operation;
        request.parameters = const_cast<char*>(parameters);
        control_req* table[] = {&request};
        bool done =
            nodelink_control(communication_.m_session, table, 1) == 1 && request.result == 1;
        free(request.error_message);
        return done;
    }
    void Tick(CDetailDialog* dialog) {
        ui::DispatchInThread(dialog, [&] { dialog->GetCFData(); });
    }

    CCommunication communication_;
    CCommunication::ConnectRunner previous_;
    MessageSink owner_;
    ThreadList list_;
    std::string id_;
    ui::ModalHook hook_;  // a box never waits for a person
};

std::string Boxes(const ui::ModalHook& hook) {
    std::string texts;
    for (const auto& message : hook.messagesShown()) texts += message.text.utf8_str().data();
    return texts;
}

TEST_F(DetailsRoad, DetailsOfAListedJobFollowItsRunAndCloseWithOneReply) {
    // A job whose run has ended leaves the active jobs at once, and the
    // window of a replication job that cannot be fetched any more ends with
    // a box: a held job stays, so the window can show the end of its run.
    id_ = Submit();
    ASSERT_FALSE(id_.empty());
    ASSERT_TRUE(
        vxtest::eventually([&] { return fs::exists(active_dir(id_) + "/runs.log"); }, 30000));
    StartNewDetail(CString::FromUTF8(id_), 0, 1, 0, ui::WindowRef(&owner_), &list_);
    ASSERT_EQ(list_.size(), 1u);
    std::shared_ptr<CThreadInfo> record = list_.front();
    auto thread = std::dynamic_pointer_cast<CNewDetail>(record->handle);
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] { return thread->IsFinished() || thread->GetDialog() != nullptr; }, 30));
    auto* dialog = dynamic_cast<CDetailDialog*>(thread->GetDialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetDocument(), nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Job Details of details road  ");
    EXPECT_EQ(GetShownText(dialog->GetDlgItem(IDC_DETAIL_JOB_ID)), CString::FromUTF8(id_));
    EXPECT_EQ(GetShownText(dialog->GetDlgItem(IDC_DETAIL_REMOTE_HOST)), "127.0.0.1");
    EXPECT_EQ(dialog->GetDocument()->m_schedulerState, 2);  // running
    CString runningStage = GetShownText(dialog->GetDlgItem(IDC_DETAIL_STAGE));
    EXPECT_FALSE(runningStage.empty());
    ui::testing::SaveScreenshot(dialog, "job_details_road_running");

    // The operator holds the job: its run ends, the job waits held, and
    // the window follows it on its refreshes.
    ASSERT_TRUE(Control(1, "0 0")) << err_get_error_msg();
    ASSERT_TRUE(ui::testing::RunUntil(
        [&] {
            if (thread->IsFinished()) return true;
            Tick(dialog);
            if (thread->IsFinished()) return true;  // the window has gone
            return dialog->GetDocument() != nullptr && dialog->GetDocument()->m_schedulerState == 8;
        },
        60));
    ASSERT_FALSE(thread->IsFinished()) << Boxes(hook_);
    CString heldStage = GetShownText(dialog->GetDlgItem(IDC_DETAIL_STAGE));
    EXPECT_TRUE(heldStage.StartsWith("Hold Until: ")) << heldStage;
    EXPECT_NE(heldStage, runningStage);
    ui::testing::SaveScreenshot(dialog, "job_details_road_ended");

    // Closed by the list that opened it: one exit reply.
    ASSERT_TRUE(ui::PostThreadMessage(
        record->threadId, {ID_THREAD_TERMINATE_REQUEST, 1, reinterpret_cast<intptr_t>(&owner_)}));
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    ui::testing::RunUntil([] { return false; }, 0.3);
    ASSERT_EQ(owner_.received.size(), 1u);
    EXPECT_EQ(owner_.received[0].message, ID_THREAD_EXITED_REPLY);
    EXPECT_EQ(owner_.received[0].wParam, static_cast<uintptr_t>(JOB_DETAIL));
    EXPECT_EQ(owner_.received[0].lParam, record->jobId);
}

}  // namespace
