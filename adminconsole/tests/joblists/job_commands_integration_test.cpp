// The job lists' control commands against a real controller on loopback
// (the connection server over TLS and the scheduler's daemons with a test
// stage): hold, continue and abort of a running job through CommonCommand,
// each seen in the scheduler's record of the job, and a finished job's
// report fetched and shown by a viewer program. Jobs run as a user the
// fixture makes, so it needs root; the commands' wait cursor needs X.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console_road.h"
#include "controller_road.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "gui_test.h"
#include "jobctl.h"
#include "joblists/abort_dlg.h"
#include "joblists/commands.h"
#include "joblists/job_reports.h"
#include "shell/communication.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "ui/testing/modal_hook.h"

namespace {

const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";

class OneJobView : public JobListView {
  public:
    std::vector<CQueryDoc*> SelectedRecords() override { return {&record}; }
    wxWindow* ViewWindow() override { return nullptr; }
    void DisplayList() override { ++refreshes; }
    CQueryDoc record;
    int refreshes = 0;
};

class JobCommandsRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    JobCommandsRoad() : ControllerRoad("vxjc") {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no DISPLAY";
        std::string why;
        ASSERT_TRUE(ui::testing::StartToolkit(&why)) << why;
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        g_consoleGlobals.appType = kEditionQMT;
        g_consoleGlobals.captureMessages = 1;
        consoletest::AimAtRoad(main_, *this);
        ASSERT_TRUE(main_.RestartCommunication()) << CStringToUTF8(main_.m_lastError).c_str();
        g_consoleGlobals.pCommunication = &main_;
        ASSERT_NO_FATAL_FAILURE(consoletest::ConnectApi(*this, &api_));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        consoletest::EndRoad(*this, main_, api_);
        InitConsoleGlobals();
    }
    // The scheduler's state of the job, or -1 when it has none any more.
    int StateOf(const std::string& id) {
        job_basic_info record{};
        if (qmt_get_job_basic_info(nullptr, &record, id.c_str(), api_) != QMT_API_SUCCESS) {
            return -1;
        }
        return record.state;
    }
    bool Reaches(const std::string& id, const std::function<bool(int)>& wanted) {
        return vxtest::eventually([&] { return wanted(StateOf(id)); }, 60000);
    }

    CCommunication main_;
    session_handle api_ = nullptr;
};

TEST_F(JobCommandsRoad, HoldContinueAndAbortReachTheScheduler) {
    stage_does("wait-hold 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=controlled") + kJob).c_str(), id, api_),
              QMT_API_SUCCESS);
    OneJobView view;
    view.record.m_jobId = id;
    view.record.m_applicationType = 1;
    ASSERT_TRUE(Reaches(id, [](int state) { return state == QMT_API_RUNNING; })) << StateOf(id);

    CommonCommand(view, "Hold", kControlHold, 0, false);
    EXPECT_TRUE(Reaches(id, [](int state) { return state == QMT_API_HOLD; })) << StateOf(id);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.IsEmpty()) << g_consoleGlobals.lastMessage;

    g_consoleGlobals.captureMessages = 0;
    {
        ui::ModalHook hook;
        hook.AnswerMessageBox(IDYES);
        CommonCommand(view, "Continue", kControlContinue, 0, false);
        ASSERT_EQ(hook.messagesShown().size(), 1u);
        EXPECT_EQ(hook.messagesShown()[0].text, CString("Continue job [") + id + "]?");
    }
    EXPECT_TRUE(Reaches(id, [](int state) { return state != QMT_API_HOLD; })) << StateOf(id);

    // A continued run ends at once: the abort goes to a second job, whose
    // run waits as long as no hold comes.
    char second[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=aborted") + kJob).c_str(), second, api_),
              QMT_API_SUCCESS);
    view.record.m_jobId = second;
    ASSERT_TRUE(Reaches(second, [](int state) { return state == QMT_API_RUNNING; }))
        << StateOf(second);
    {
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_ABORT_DLG, IDOK);
        CommonCommand(view, "Abort", kControlAbort, 0, false);
        EXPECT_TRUE(hook.messagesShown().empty());
    }
    EXPECT_TRUE(Reaches(second, [](int state) { return state == QMT_API_ABORTED || state == -1; }))
        << StateOf(second);
    EXPECT_EQ(view.refreshes, 3);
}

TEST_F(JobCommandsRoad, AFinishedJobsReportOpensInTheViewer) {
    namespace fs = std::filesystem;
    stage_does("wait-go 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=reported") + kJob).c_str(), id, api_),
              QMT_API_SUCCESS);
    ASSERT_TRUE(Reaches(id, [](int state) { return state == QMT_API_RUNNING; })) << StateOf(id);
    // The run's report, as the engine leaves it in the job's directory.
    const fs::path directory = active_dir(id);
    vxtest::write_file((directory / "report.log").string(), "the run's report\n");
    vxtest::write_file((directory / "go").string(), "");
    ASSERT_TRUE(Reaches(id, [](int state) { return state != QMT_API_RUNNING; })) << StateOf(id);

    // A viewer program that writes down its argument and what it read.
    const fs::path work = fs::temp_directory_path() / ("vx_report_road_" + std::string(id));
    fs::create_directories(work);
    const fs::path viewer = work / "viewer";
    std::ofstream(viewer) << "#!/bin/sh\ncat \"$1\" > \"" << (work / "seen").string()
                          << ".tmp\"\nmv \"" << (work / "seen").string() << ".tmp\" \""
                          << (work / "seen").string() << "\"\nexec sleep 30\n";
    fs::permissions(viewer, fs::perms::owner_all);
    CPreferencesDoc preferences;
    preferences.m_ReportViewerPath = CString::FromUTF8(viewer.string());
    g_consoleGlobals.pPreferencesDoc = &preferences;

    std::shared_ptr<CThreadInfo> record;
    ASSERT_EQ(RequestReplicationReport("report.log", id, record, ui::WindowRef()), 1)
        << g_consoleGlobals.lastMessage;
    ASSERT_TRUE(record);
    EXPECT_TRUE(vxtest::eventually([&] { return fs::exists(work / "seen"); }, 30000));
    std::ifstream seen(work / "seen");
    std::stringstream text;
    text << seen.rdbuf();
    EXPECT_EQ(text.str(), "the run's report\n");
    const fs::path copy = record->fileToDelete.utf8_string();
    TerminateProcessGui(record->handle, __FILE__, __LINE__, record->fileToDelete);
    EXPECT_FALSE(fs::exists(copy));
    g_consoleGlobals.pPreferencesDoc = nullptr;
    fs::remove_all(work);
}

}  // namespace
