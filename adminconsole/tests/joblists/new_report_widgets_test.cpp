// The executive summary window thread under X: a summary window of the
// test's own stands in for the summary dialog; the console is connected to
// a scripted server.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "baselib.h"
#include "core/shell/console_globals.h"
#include "gui_test.h"
#include "joblists/executive_summary_dlg.h"
#include "joblists/job_reports.h"
#include "joblists/new_report.h"
#include "keytables.h"
#include "nl_env.h"
#include "shell/communication.h"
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
        if (UsesStandIn()) {
            previousFactory_ = SetExecutiveSummaryFactory(
                [](const CString& jobId, const std::shared_ptr<CThreadInfo>&) {
                    return new SummaryStandIn(jobId);
                });
        }
        g_cleanUps = 0;
    }
    void TearDown() override {
        if (HasFatalFailure() || IsSkipped()) return;
        for (auto& record : list_) {
            if (record && record->handle) record->handle->EndByForce();
        }
        ui::testing::RunUntil([] { return false; }, 0.1);
        if (UsesStandIn()) SetExecutiveSummaryFactory(std::move(previousFactory_));
        g_consoleGlobals.pCommunication = nullptr;
        communication_.Disconnect();
        CCommunication::SetConnectRunner(previousRunner_);
        InitConsoleGlobals();
        NodelinkTest::TearDown();
    }

    virtual bool UsesStandIn() const { return true; }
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

// The Monitor window itself, over summary files the fetch stand-in writes.
class MonitorWindowTest : public NewReportTest {
  protected:
    bool UsesStandIn() const override { return false; }
    void SetUp() override {
        NewReportTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        JobReportCalls calls;
        calls.getJobReport = [this](nodelink_session*, const char* jobId, const char* report,
                                    char* fileName) {
            fetched.push_back(std::string(jobId) + "/" + report);
            auto found = summaries.find(jobId);
            if (found == summaries.end()) return 0;
            const std::string path = ::testing::TempDir() + "monitor_" + jobId + "_" +
                                     std::to_string(fetched.size()) + ".cf";
            WriteSummary(found->second, path);
            std::strncpy(fileName, path.c_str(), NODELINK_FILE_NAME_SIZE - 1);
            return 1;
        };
        previousCalls_ = SetJobReportCalls(calls);
    }
    void TearDown() override {
        if (!IsSkipped()) SetJobReportCalls(std::move(previousCalls_));
        NewReportTest::TearDown();
    }

    struct Summary {
        std::string lastArchived;
        int kind = 16;
        int state = 2;
        std::vector<const char*> edgeIds, edgeNames;
        std::vector<int32_t> edgeStates, edgeRetries;
    };
    static void WriteSummary(const Summary& summary, const std::string& path) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetExecutiveSummaryTable(), GetExecutiveSummaryNum());
        conf_set_string_field_by_const(handle, 52, summary.lastArchived.c_str());
        conf_set_string_field_by_const(handle, 76, "61");
        conf_set_string_field_by_const(handle, 83, "running");
        conf_set_int_field_by_const(handle, 77, summary.state);
        conf_set_int_field_by_const(handle, 84, summary.kind);
        std::vector<const char*> ids = summary.edgeIds, names = summary.edgeNames;
        ids.push_back(nullptr);
        names.push_back(nullptr);
        conf_set_ml_string_field_by_const(handle, 101, const_cast<char**>(ids.data()), nullptr);
        conf_set_ml_string_field_by_const(handle, 102, const_cast<char**>(names.data()), nullptr);
        std::vector<int32_t> states = summary.edgeStates, retries = summary.edgeRetries;
        if (states.empty()) states.push_back(0);
        if (retries.empty()) retries.push_back(0);
        conf_set_ml_int_field_by_const(handle, 103, states.data(),
                                       static_cast<int32_t>(states.size()), nullptr);
        conf_set_ml_int_field_by_const(handle, 107, retries.data(),
                                       static_cast<int32_t>(retries.size()), nullptr);
        conf_write(handle, path.c_str());
        conf_free_handle(&handle);
    }
    CExecutiveSummaryDlg* DialogOf(const std::shared_ptr<CThreadInfo>& record) {
        return dynamic_cast<CExecutiveSummaryDlg*>(WindowOf(record));
    }
    static std::vector<std::string> Labels(wxTreeCtrl& tree, const wxTreeItemId& parent) {
        std::vector<std::string> labels;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
             item = tree.GetNextChild(parent, cookie)) {
            labels.push_back(tree.GetItemText(item).utf8_string());
        }
        return labels;
    }

    std::map<std::string, Summary> summaries;
    std::vector<std::string> fetched;

  private:
    JobReportCalls previousCalls_;
};

TEST_F(MonitorWindowTest, TheTreeShowsTheJobAndItsEdgesSortedWithTheirLooks) {
    summaries["61"] = {"", 16, 2, {"64", "62", "63"}, {"zeta", "", "alpha"}, {2, 4, 2}, {0, 0, 1}};
    std::shared_ptr<CThreadInfo> record = OpenMonitor("61");
    ASSERT_TRUE(record);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return DialogOf(record) != nullptr; }));
    CExecutiveSummaryDlg* dialog = DialogOf(record);
    ui::testing::RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(dialog->GetTitle(), "Job [61] - Monitor");
    CExecutiveSummaryTreeCtrl& tree = dialog->CurrentTree();
    std::vector<std::string> top = Labels(tree, tree.GetRootItem());
    ASSERT_EQ(top, std::vector<std::string>{"61"});
    wxTreeItemIdValue cookie;
    wxTreeItemId root = tree.GetFirstChild(tree.GetRootItem(), cookie);
    EXPECT_EQ(tree.GetItemImage(root), 2);
    EXPECT_TRUE(tree.IsExpanded(root));
    EXPECT_EQ(Labels(tree, root), (std::vector<std::string>{"62", "alpha", "zeta"}));
    wxTreeItemId failed = tree.GetFirstChild(root, cookie);
    wxTreeItemId retried = tree.GetNextChild(root, cookie);
    wxTreeItemId plain = tree.GetNextChild(root, cookie);
    EXPECT_TRUE(tree.IsBold(failed));
    EXPECT_EQ(tree.GetItemBackgroundColour(failed), wxColour(255, 100, 51));
    EXPECT_TRUE(tree.IsBold(retried));
    EXPECT_EQ(tree.GetItemBackgroundColour(retried), wxColour(255, 255, 153));
    EXPECT_FALSE(tree.IsBold(plain));
    EXPECT_EQ(tree.GetItemImage(plain), 3);
    // No archived run: Previous Job stays disabled.
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(dialog->FindWindow(IDC_SUMMARY_PREVIOUS_BUTTON)->IsEnabled());
    ui::testing::SaveScreenshot(dialog, "executive_summary_tree");
    // Space shows the selected node's tooltip.
    tree.SelectItem(failed);
    tree.SetFocus();
    ui::testing::RunUntil([] { return false; }, 0.2);
    ui::testing::PressKey(WXK_SPACE);
    EXPECT_TRUE(ui::testing::RunUntil([&] { return tree.Tooltip().IsShown(); }, 5));
    EXPECT_TRUE(tree.Tooltip().ShownMarkup().Contains("Job ID [62]"))
        << tree.Tooltip().ShownMarkup();
    ui::testing::SaveScreenshot(dialog, "executive_summary_monitor");
    tree.HideToolTip();
    // Close: one reply.
    dialog->Close();
    EXPECT_TRUE(ui::testing::RunUntil([&] { return record->finished != 0; }));
    ui::testing::RunUntil([] { return false; }, 0.2);
    ASSERT_EQ(owner_.received.size(), 1u);
    EXPECT_EQ(owner_.received[0].lParam, 61);
}

TEST_F(MonitorWindowTest, PreviousJobLoadsTheArchivedRunAndRegenerateOnlyTheLeft) {
    summaries["61"] = {"58", 4, 4, {}, {}, {}, {}};
    summaries["58"] = {"", 4, 3, {}, {}, {}, {}};
    std::shared_ptr<CThreadInfo> record = OpenMonitor("61");
    ASSERT_TRUE(record);
    ASSERT_TRUE(ui::testing::RunUntil([&] { return DialogOf(record) != nullptr; }));
    CExecutiveSummaryDlg* dialog = DialogOf(record);
    ui::testing::RunUntil([] { return false; }, 0.2);
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(dialog->FindWindow(IDC_SUMMARY_PREVIOUS_BUTTON)->IsEnabled());
    dialog->OnButtonPrev();
    EXPECT_EQ(Labels(dialog->PreviousTree(), dialog->PreviousTree().GetRootItem()),
              std::vector<std::string>{"61"});  // the root shows the file's father id
    const size_t before = fetched.size();
    dialog->OnButtonRegenerate();
    ASSERT_EQ(fetched.size(), before + 1);
    EXPECT_EQ(fetched.back(), "61/executive_summary_config.log");
    EXPECT_EQ(dialog->PreviousTree().GetCount(), 1u);
    // A kind the tree does not show: the box, an empty tree.
    summaries["61"].kind = 1;
    g_consoleGlobals.lastMessage.clear();
    dialog->OnButtonRegenerate();
    EXPECT_EQ(dialog->CurrentTree().GetCount(), 0u);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.Contains("Invalid Item type."))
        << g_consoleGlobals.lastMessage;
}

}  // namespace
