// The executive summary window thread under X: a summary window of the
// test's own stands in for the summary dialog; the console is connected to
// a scripted server.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>

#include "core/console_globals.h"
#include "gui_test.h"
#include "nl_env.h"
#include "shell/communication.h"
#include "shell/job_reports.h"
#include "shell/new_report.h"
#include "shell/thread_list.h"
#include "ui/window_thread.h"

namespace {

// A window's stand-in: it keeps the messages it is posted.
class MessageSink : public wxEvtHandler {
  public:
    MessageSink() {
        Bind(ui::EVT_CONSOLE_MESSAGE,
             [this](ui::MessageEvent& event) { received.push_back(event.GetThreadMessage()); });
    }
    std::vector<ui::ThreadMessage> received;
};

int g_cleanUps = 0;

// Closing it asks its own thread to end, as the summary dialog does.
class SummaryStandIn : public wxDialog, public ExecutiveSummaryWindow {
  public:
    explicit SummaryStandIn(const CString& jobId)
        : wxDialog(nullptr, wxID_ANY, "Monitor " + jobId) {
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent&) {
            ui::PostThreadMessage(ui::CurrentWindowThread()->GetThreadId(),
                                  {ID_THREAD_TERMINATE_REQUEST, 0, 0});
        });
    }
    wxDialog* GetWindow() override { return this; }
    BOOL OpenWindow() override { return Show() ? TRUE : FALSE; }
    void CleanUp() override { ++g_cleanUps; }
};

class NewReportTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        NodelinkTest::SetUp();
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        communication_.m_server = "127.0.0.1";
        communication_.m_user = "tester";
        communication_.m_password = "pw";
        communication_.m_useAlternatePort = 1;
        communication_.m_port = hub_.port();
        previousRunner_ = CCommunication::SetConnectRunner(
            [](const std::function<int()>& connect) { return connect(); });
        ASSERT_TRUE(communication_.RestartCommunication());
        g_consoleGlobals.pCommunication = &communication_;
        previousFactory_ = SetExecutiveSummaryFactory(
            [](const CString& jobId, const std::shared_ptr<CThreadInfo>&) {
                return new SummaryStandIn(jobId);
            });
        g_cleanUps = 0;
    }
    void TearDown() override {
        if (HasFatalFailure() || IsSkipped()) return;
        for (auto& record : list_) {
            if (record && record->handle) record->handle->EndByForce();
        }
        ui::testing::RunUntil([] { return false; }, 0.1);
        SetExecutiveSummaryFactory(std::move(previousFactory_));
        g_consoleGlobals.pCommunication = nullptr;
        communication_.Disconnect();
        CCommunication::SetConnectRunner(previousRunner_);
        InitConsoleGlobals();
        NodelinkTest::TearDown();
    }

    // Opens the Monitor of the job through the report menu's command.
    std::shared_ptr<CThreadInfo> OpenMonitor(const char* jobId) {
        std::shared_ptr<CThreadInfo> record;
        EXPECT_EQ(ReportSwitch("", jobId, nullptr, record, &list_, ui::WindowRef(&owner_),
                               ID_REPORT_MONITOR, ID_REPORT_FIRST_STREAM),
                  1);
        if (record) list_.push_back(record);
        return record;
    }
    wxWindow* WindowOf(const std::shared_ptr<CThreadInfo>& record) {
        auto* thread = dynamic_cast<CNewReport*>(record->handle.get());
        return thread != nullptr ? thread->GetMainWindow() : nullptr;
    }

    nltest::FakeHub hub_;
    CCommunication communication_;
    MessageSink owner_;
    ThreadList list_;

  private:
    CCommunication::ConnectRunner previousRunner_;
    ExecutiveSummaryFactory previousFactory_;
};

TEST_F(NewReportTest, ClosingTheWindowRepliesOnceWithTheKindAndJobNumber) {
    std::shared_ptr<CThreadInfo> record = OpenMonitor("1042");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, kThreadKindReport);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return WindowOf(record) != nullptr; }));
    wxWindow* window = WindowOf(record);
    ui::testing::SaveScreenshot(window, "new_report_monitor");
    // A second Monitor of the job raises this one.
    std::shared_ptr<CThreadInfo> again;
    EXPECT_EQ(ReportSwitch("Monitor", "1042", nullptr, again, &list_, ui::WindowRef(&owner_), 0,
                           ID_REPORT_FIRST_STREAM),
              1);
    EXPECT_FALSE(again);
    window->Close();
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    ui::testing::RunUntil([] { return false; }, 0.2);
    ASSERT_EQ(owner_.received.size(), 1u);
    EXPECT_EQ(owner_.received[0].message, ID_THREAD_EXITED_REPLY);
    EXPECT_EQ(owner_.received[0].wParam, static_cast<uintptr_t>(kThreadKindReport));
    EXPECT_EQ(owner_.received[0].lParam, 1042);
    EXPECT_EQ(g_cleanUps, 1);
}

TEST_F(NewReportTest, TerminateRequestsCleanUpAndReplyOnlyForWParamZero) {
    for (uintptr_t wParam : {uintptr_t{1}, uintptr_t{0}}) {
        owner_.received.clear();
        g_cleanUps = 0;
        std::shared_ptr<CThreadInfo> record = OpenMonitor("abc");
        ASSERT_TRUE(record);
        ASSERT_TRUE(ui::testing::RunUntil([&] { return WindowOf(record) != nullptr; }));
        ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, wParam, 0});
        ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 0, 0});
        EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
        ui::testing::RunUntil([] { return false; }, 0.2);
        EXPECT_EQ(g_cleanUps, 1) << wParam;
        if (wParam == 1) {
            EXPECT_TRUE(owner_.received.empty());
        } else {
            ASSERT_EQ(owner_.received.size(), 1u);
            // A job id that is no number gives 0.
            EXPECT_EQ(owner_.received[0].lParam, 0);
        }
        list_.clear();
    }
}

TEST_F(NewReportTest, TheThreadListEndsItWithoutAReply) {
    std::shared_ptr<CThreadInfo> record = OpenMonitor("7");
    ASSERT_TRUE(record);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return WindowOf(record) != nullptr; }));
    EXPECT_TRUE(RemoveAllDetailsThreads(&list_));
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    ui::testing::RunUntil([] { return false; }, 0.2);
    EXPECT_TRUE(owner_.received.empty());
    EXPECT_EQ(g_cleanUps, 1);
}

TEST_F(NewReportTest, OfflineNoWindowNoReply) {
    communication_.Disconnect();
    g_consoleGlobals.lastMessage.clear();
    std::shared_ptr<CThreadInfo> record = OpenMonitor("1042");
    ASSERT_TRUE(record);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    ui::testing::RunUntil([] { return false; }, 0.2);
    EXPECT_TRUE(owner_.received.empty());
    EXPECT_EQ(g_cleanUps, 0);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.Contains("is not connected"))
        << g_consoleGlobals.lastMessage;
}

}  // namespace
