// The job definition window thread over a console event loop (no
// display): what it prepares for each window mode, which dialog it runs,
// the boxes of each failure and what it tells its owner window. The
// client library is the recording stand-in; dialogs are answered by the
// hook or, for the upload and download dialogs, by the test's own run.
#include "jobdef/new_replication.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "headless_app.h"
#include "job_doc_fixture.h"
#include "jobdef/conf_handle_object.h"
#include "jobdef/job_stand_ins.h"
#include "jobdef/replication_doc.h"
#include "shell/controller_platform.h"
#include "shell/thread_list.h"
#include "ui/console_app.h"
#include "ui/window_thread.h"

namespace {

using namespace std::chrono_literals;

class ConsoleLoopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static char name[] = "adminconsole_new_replication_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new consoletest::HeadlessApp);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override { wxEntryCleanup(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ConsoleLoopEnvironment);

// What the job dialog saw of the document.
struct SeenDocument {
    bool upload = false;
    int viewOnly = 0;
    int runType = 0;
    int runOption = -1;
    CString execWindow;
    CString remoteNode;
    CString jobName;
    int controllerPlatform = -1;
};

// The thread with its job dialog answered by the test.
class TestThread : public CNewReplication {
  public:
    int dialogAnswer = IDCANCEL;
    // While set, the job dialog stays open (serving events) until it clears.
    std::function<bool()> openUntil;
    bool inDialog = false;
    std::optional<SeenDocument> seen;
    int donePosts = 0;
    int platformChange = -1;  // what the dialog writes into the document

  protected:
    int RunJobDialog(CReplicationDoc& document, bool upload, container_handle*) override {
        SeenDocument s;
        s.upload = upload;
        s.viewOnly = document.m_view_only;
        s.runType = document.m_run_type;
        s.runOption = document.m_cv_activity.run_option;
        s.execWindow = document.m_exec_window;
        s.remoteNode = document.m_remote_node;
        s.jobName = document.m_job_name;
        s.controllerPlatform = GetControllerPlatform();
        seen = s;
        if (openUntil) {
            inDialog = true;
            ui::ServeEventsUntil(openUntil, std::chrono::seconds(10), ui::TimeoutFrom::kStart);
            inDialog = false;
        }
        return dialogAnswer;
    }
    void PostDefinitionDone() override { ++donePosts; }
};

class NewReplicationTest : public jobtest::JobDocFixture {
  protected:
    void SetUp() override {
        JobDocFixture::SetUp();
        fake_.connected = true;
        communication_->m_server = "hub1";
        JobWindowCalls calls;
        calls.getJob = [this](int level, const char* id, char** buffer, int* length) {
            jobRequests.push_back(std::to_string(level) + ":" + id);
            if (jobBuffer.empty()) {
                err_set_error(ERR_GEN_PARAMS, "nodelink_get_job", "no such job");
                return 0;
            }
            *buffer = strdup(jobBuffer.c_str());
            *length = static_cast<int>(jobBuffer.size());
            return 1;
        };
        calls.freeBuffer = [this](void* buffer) {
            ++freed;
            free(buffer);
        };
        calls.getSprdJob = [this](int level, const char* id, char** job, int*, char**, int*,
                                  char***, int*) {
            jobRequests.push_back("sprd " + std::to_string(level) + ":" + id);
            if (!sprdAnswers) return err_set_error(ERR_GEN_PARAMS, "sprd", "none"), 0;
            *job = strdup("x");
            return 1;
        };
        calls.freeSprdJob = [this](char* job, char*, char**, int) {
            ++freed;
            free(job);
            return 1;
        };
        previousCalls_ = SetJobWindowCalls(calls);
        previousParts_ = SetJobWindowParts(parts);
    }
    void TearDown() override {
        SetJobWindowParts(previousParts_);
        SetJobWindowCalls(previousCalls_);
        JobDocFixture::TearDown();
    }
    void InstallParts() { SetJobWindowParts(parts); }

    // A job as the center returns it.
    void CenterHasJob(int upload, int runType, const char* execWindow) {
        CReplicationDoc job;
        ASSERT_TRUE(job.GetDataFromBuffer(nullptr, TRUE));
        job.m_is_upload = upload;
        job.m_remote_node = "sat9";
        job.m_user_name = "u";
        job.m_password = "p";
        job.m_run_type = runType;
        job.m_exec_window = execWindow;
        job.m_cv_activity.run_option = 4;
        char* buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(job.WriteToBuffer(&buffer, &length));
        jobBuffer.assign(buffer, length);
        CConfHandleObject::FreeBuffer(&buffer);
    }

    std::shared_ptr<TestThread> Thread(int mode, const CString& jobId = "7", int direction = 1) {
        auto thread = std::make_shared<TestThread>();
        if (mode == JOB_REGULAR || mode == JOB_TEMPLATE || mode == JOB_WIZARD ||
            mode == DISTRIBUTION_DEFAULT) {
            thread->SetNewJobInfo(mode, direction, 0, ui::WindowRef());
        } else {
            thread->SetJobInfo(mode, jobId, ui::WindowRef());
        }
        return thread;
    }

    std::string jobBuffer;
    bool sprdAnswers = true;
    std::vector<std::string> jobRequests;
    int freed = 0;
    JobWindowParts parts;

  private:
    JobWindowCalls previousCalls_;
    JobWindowParts previousParts_;
};

TEST_F(NewReplicationTest, FetchedJobsOpenTheirDialogAndAnOkTellsTheOwner) {
    CenterHasJob(0, RUN_TYPE_SCHEDULED, "");
    const struct {
        int mode;
        int answer;
        int viewOnly;
        int posts;
    } rows[] = {
        {JOB_VIEW, IDCANCEL, 1, 0},
        {JOB_RESUBMIT, IDOK, 0, 1},
        {JOB_RESUBMIT_REGULAR, IDCANCEL, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        jobRequests.clear();
        freed = 0;
        auto thread = Thread(row.mode, "00042");
        thread->dialogAnswer = row.answer;
        EXPECT_EQ(thread->RunModelessDialog(), 1);
        EXPECT_EQ(jobRequests, std::vector<std::string>{"2:00042"});
        EXPECT_EQ(freed, 1);
        ASSERT_TRUE(thread->seen);
        EXPECT_FALSE(thread->seen->upload) << "the fetched job is a download";
        EXPECT_EQ(thread->seen->viewOnly, row.viewOnly);
        EXPECT_EQ(thread->seen->remoteNode, "sat9");
        EXPECT_EQ(thread->donePosts, row.posts);
    }
    EXPECT_TRUE(MessagesShown().empty());
}

TEST_F(NewReplicationTest, ImmediateInstanceResetsTheSchedule) {
    EnableContinuousUpdate();
    CenterHasJob(1, RUN_TYPE_CONTINUOUS, "mon-fri");
    auto thread = Thread(JOB_SUBMIT_INSTANCE);
    EXPECT_EQ(thread->RunModelessDialog(), 1);
    ASSERT_TRUE(thread->seen);
    EXPECT_TRUE(thread->seen->upload);
    EXPECT_EQ(thread->seen->runType, RUN_TYPE_SCHEDULED);
    EXPECT_EQ(thread->seen->runOption, 0);
    EXPECT_TRUE(thread->seen->execWindow.empty());
}

// Each failure: its box (caption "New Job", the error stack under the
// text), no dialog, and what RunModelessDialog answers.
TEST_F(NewReplicationTest, FailedPreparationsShowTheirBoxAndOpenNoDialog) {
    const struct {
        int mode;
        bool jobThere;
        const char* message;
        int returns;
    } rows[] = {
        {JOB_VIEW, false, "Error in retrieving job <7> properties.", 1},
        {JOB_SUBMIT_INSTANCE, false, "Error in retrieving job <7> properties.", 1},
        {DISTRIBUTION_VIEW, true, "Error in retrieving job <7> details.\n", 1},
        {DISTRIBUTION_SUBMIT_INSTANCE, true, "Error in retrieving job <7> details.\n", 1},
        {DISTRIBUTION_DEFAULT, true, "Error in retrieving job defaults\n", 1},
        {ROLLBACK_JOB_VIEW, true, "Error in retrieving rollback job data", 0},
        {ROLLBACK_JOB_SUBMIT, true, "Error in retrieving rollback job data", 0},
        {ROLLBACK_DISTRIBUTION_VIEW, true,
         "Error in retrieving properties from received stream buffer\n", 0},
        {ROLLBACK_DISTRIBUTION_SUBMIT, true, "Error in retrieving job <7> details.\n", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        if (row.jobThere) {
            CenterHasJob(1, RUN_TYPE_SCHEDULED, "");
        } else {
            jobBuffer.clear();
        }
        ui::ModalHook hook;
        auto thread = Thread(row.mode);
        EXPECT_EQ(thread->RunModelessDialog(), row.returns);
        EXPECT_FALSE(thread->seen);
        EXPECT_EQ(thread->donePosts, 0);
        auto messages = hook.messagesShown();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.StartsWith(ReplaceTextJ5ToQMT(row.message)))
            << messages[0].text;
        EXPECT_TRUE(messages[0].caption.StartsWith("New Job")) << messages[0].caption;
        EXPECT_TRUE(hook.dialogsShown().empty());
    }
}

TEST_F(NewReplicationTest, OfflineNewJobAsksThePlatformAndCancelEndsWithoutADialog) {
    fake_.connected = false;
    {
        hook_.AnswerDialog(IDD_CONTROLLER_PLATFORM, IDCANCEL);
        auto thread = Thread(JOB_REGULAR);
        EXPECT_EQ(thread->RunModelessDialog(), 1);
        EXPECT_FALSE(thread->seen);
    }
    hook_.AnswerDialog(IDD_CONTROLLER_PLATFORM, IDOK);
    auto thread = Thread(JOB_REGULAR, "", 0);
    EXPECT_EQ(thread->RunModelessDialog(), 1);
    ASSERT_TRUE(thread->seen);
    EXPECT_FALSE(thread->seen->upload);
    EXPECT_EQ(thread->seen->controllerPlatform, kControllerPlatformUnix);
}

TEST_F(NewReplicationTest, StandInWindowsOpenWithTheirCaptionAndCancel) {
    for (int mode : {JOB_TEMPLATE, JOB_WIZARD}) {
        SCOPED_TRACE(mode);
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_JOB_STAND_IN, IDCANCEL);
        auto thread = Thread(mode);
        EXPECT_EQ(thread->RunModelessDialog(), 1);
        EXPECT_EQ(hook.dialogsShown(), std::vector<int>{IDD_JOB_STAND_IN});
        EXPECT_FALSE(thread->seen);
    }
}

TEST_F(NewReplicationTest, WizardDownloadNamesTheJobAfterTheEdge) {
    parts.runWizard = [](WizardResults& results) {
        results.jobType = 1;
        results.edge = "sat3";
        results.runLater = TRUE;
        results.startTime = 5000;
        return 12325;
    };
    InstallParts();
    auto thread = Thread(JOB_WIZARD);
    EXPECT_EQ(thread->RunModelessDialog(), 1);
    ASSERT_TRUE(thread->seen);
    EXPECT_FALSE(thread->seen->upload);
    EXPECT_EQ(thread->seen->jobName, "Download From sat3");
    EXPECT_EQ(thread->seen->runOption, 1);
}

// A distribution template (kind bit 24) goes to the distribution's
// document and dialog.
TEST_F(NewReplicationTest, DistributionTemplateOpensTheDistributionDialog) {
    struct Distribution : DistributionWindow {
        std::vector<std::string>* log;
        BOOL GetDataFromBuffer(const DistributionBuffers&, int) override { return TRUE; }
        BOOL ReadDefaults() override { return TRUE; }
        BOOL LoadTemplate(uint32_t, const char* name) override {
            log->push_back(std::string("load ") + name);
            return TRUE;
        }
        void ResetSchedule() override {}
        BOOL SetScheduleProperties() override { return TRUE; }
        void SetViewOnly(BOOL) override {}
        BOOL ApplyWizardResults(const WizardResults&, const CString&) override { return TRUE; }
        int GetControllerPlatform() const override { return 0; }
        int RunDialog(int mode, const CString&, container_handle*, int, int) override {
            log->push_back("dialog " + std::to_string(mode));
            return IDOK;
        }
    };
    std::vector<std::string> log;
    parts.newDistribution = [&] {
        auto d = std::make_unique<Distribution>();
        d->log = &log;
        return d;
    };
    parts.chooseTemplate = [](BOOL, TemplateChoice& choice) {
        choice.type = 0x1000000;
        choice.name = "nightly";
        return IDOK;
    };
    InstallParts();
    auto thread = Thread(JOB_TEMPLATE);
    EXPECT_EQ(thread->RunModelessDialog(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"load nightly", "dialog 131"}));
    EXPECT_FALSE(thread->seen);
    EXPECT_EQ(thread->donePosts, 1);
}

// The thread itself: its end is told once, a terminate from the console
// (wParam 1) tells nothing, and a second terminate does nothing.
TEST_F(NewReplicationTest, ThreadEndsTellTheOwnerOnceUnlessTheConsoleClosedIt) {
    wxEvtHandler owner;
    std::vector<ui::ThreadMessage> told;
    owner.Bind(ui::EVT_CONSOLE_MESSAGE,
               [&](ui::MessageEvent& event) { told.push_back(event.GetThreadMessage()); });
    auto serve = [](const std::function<bool()>& done) {
        return ui::ServeEventsUntil(done, 10s, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
    };
    CenterHasJob(1, RUN_TYPE_SCHEDULED, "");

    // Cancel by the operator: one reply, with the record's kind and job.
    std::shared_ptr<CThreadInfo> record;
    ASSERT_TRUE(InitThreadInfo(record));
    auto thread = std::make_shared<TestThread>();
    record->kind = JOB_VIEW;
    record->jobId = 42;
    record->parentWindow = ui::WindowRef(&owner);
    thread->SetJobInfo(JOB_VIEW, "00042", ui::WindowRef(&owner));
    record->AttachWindowThread(thread);
    thread->SetThreadInfo(record);
    thread->Resume();
    ASSERT_TRUE(serve([&] { return thread->IsFinished(); }));
    serve([&] { return !told.empty(); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].message, static_cast<unsigned>(ID_THREAD_EXITED_REPLY));
    EXPECT_EQ(told[0].wParam, static_cast<uintptr_t>(JOB_VIEW));
    EXPECT_EQ(told[0].lParam, 42);
    EXPECT_EQ(record->finished, 1);

    // Terminated twice by the console while its template dialog is open.
    told.clear();
    std::shared_ptr<CThreadInfo> second;
    ASSERT_TRUE(InitThreadInfo(second));
    auto closing = std::make_shared<TestThread>();
    second->kind = JOB_TEMPLATE;
    second->parentWindow = ui::WindowRef(&owner);
    closing->SetNewJobInfo(JOB_TEMPLATE, 1, 0, ui::WindowRef(&owner));
    second->AttachWindowThread(closing);
    closing->SetThreadInfo(second);
    parts.chooseTemplate = [&](BOOL, TemplateChoice&) {
        closing->PostThreadMessage({ID_THREAD_TERMINATE_REQUEST, 1, 0});
        closing->PostThreadMessage({ID_THREAD_TERMINATE_REQUEST, 0, 0});
        ui::PumpEvents();  // both reach the thread while its dialog is open
        return IDCANCEL;
    };
    InstallParts();
    closing->Resume();
    ASSERT_TRUE(serve([&] { return closing->IsFinished(); }));
    ui::PumpEvents();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(second->finished, 1);
}

// Two definition windows at once: the second starts and runs while the
// first one's dialog is open; each end is told once.
TEST_F(NewReplicationTest, TwoWindowsRunAtOnce) {
    wxEvtHandler owner;
    int exits = 0;
    owner.Bind(ui::EVT_CONSOLE_MESSAGE, [&](ui::MessageEvent& event) {
        if (event.GetMessageNumber() == ID_THREAD_EXITED_REPLY) ++exits;
    });
    CenterHasJob(1, RUN_TYPE_SCHEDULED, "");
    bool bothOpen = false;
    ThreadList list;
    std::vector<std::shared_ptr<TestThread>> threads;
    for (const char* id : {"1", "2"}) {
        std::shared_ptr<CThreadInfo> record;
        ASSERT_TRUE(InitThreadInfo(record));
        auto thread = std::make_shared<TestThread>();
        record->kind = JOB_VIEW;
        record->parentWindow = ui::WindowRef(&owner);
        thread->SetJobInfo(JOB_VIEW, id, ui::WindowRef(&owner));
        record->AttachWindowThread(thread);
        thread->SetThreadInfo(record);
        list.push_back(record);
        threads.push_back(thread);
        thread->Resume();
    }
    // The first stays open until the second has closed (its loop lies
    // below the second's); the second sees the first open.
    threads[0]->openUntil = [&] { return threads[1]->seen.has_value() && !threads[1]->inDialog; };
    threads[1]->openUntil = [&] {
        bothOpen = threads[0]->inDialog;
        return true;
    };
    auto serve = [](const std::function<bool()>& done) {
        return ui::ServeEventsUntil(done, 10s, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
    };
    ASSERT_TRUE(serve([&] { return threads[0]->IsFinished() && threads[1]->IsFinished(); }));
    EXPECT_TRUE(bothOpen);
    serve([&] { return exits == 2; });
    EXPECT_EQ(exits, 2);
}

}  // namespace
