// The job window starters and their records over a console event loop (no
// display): a fake definition thread stands in for the job definition
// window.
#include "joblists/job_window_threads.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "baselib.h"
#include "core/shell/console_globals.h"
#include "jobdef/replication_doc.h"
#include "shell/thread_list.h"
#include "ui/console_app.h"
#include "ui/window_thread.h"

namespace {

using namespace std::chrono_literals;

// Brings up the wx library once for the whole test program. The tests below need a live
// application object because a starter's thread runs only when events are served.
class ConsoleLoopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Static, so the argument strings stay valid after SetUp returns; the array ends in a null
        // pointer, as argv must.
        static char name[] = "adminconsole_job_windows_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // Set before wxEntryStart, which otherwise creates an application object of its own. The
        // library owns this one from here on, and wxEntryCleanup deletes it.
        wxApp::SetInstance(new ui::ThreadDispatchingApp<wxAppConsole>);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        // wxEntryStart does not run the application's OnInit; that is left to the caller.
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override { wxEntryCleanup(); }
};

// Registered during static initialization, so it is in place before the tests run. The framework
// takes ownership and deletes it; the pointer is never read.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ConsoleLoopEnvironment);

// Serves events until the condition holds and returns false if the 10 seconds run out first, so a
// thread that never starts fails its test instead of hanging it.
bool ServeUntil(const std::function<bool()>& done) {
    return ui::ServeEventsUntil(done, 10s, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
}

// Records what the starters hand it and what its record holds when it runs.
class FakeDefinitionThread : public JobDefinitionThread {
  public:
    // Each of the three setters leaves its own word in `started`, so a test can tell which one the
    // starter chose as well as what it passed.
    void SetNewJobInfo(int mode, int direction, int thirdValue,
                       const ui::WindowRef& owner) override {
        started = "new";
        this->mode = mode;
        this->direction = direction;
        this->thirdValue = thirdValue;
        this->owner = owner;
    }
    void SetContainerJobInfo(int action, const CString& job, const CString& id, BOOL useTemplate,
                             int direction, const ui::WindowRef& owner) override {
        started = "container";
        containerAction = action;
        containerJob = job;
        containerId = id;
        this->useTemplate = useTemplate;
        this->direction = direction;
        this->owner = owner;
    }
    void SetJobInfo(int mode, const CString& jobId, const ui::WindowRef& owner) override {
        started = "job";
        this->mode = mode;
        this->jobId = jobId;
        this->owner = owner;
    }

    std::string started;
    int mode = 0, direction = 0, thirdValue = 0, containerAction = 0;
    BOOL useTemplate = FALSE;
    CString jobId, containerJob, containerId;
    ui::WindowRef owner;
    // What InitInstance saw.
    bool ran = false;
    int seenKind = 0, seenJob = 0;
    size_t seenListSize = 0;
    // Not owned: the fixture's factory points it at the fixture's list. While it is null,
    // seenListSize stays 0.
    ThreadList* list = nullptr;

  protected:
    // Copies the values at the moment the thread runs. Looking at the record afterwards could not
    // show whether it was filled and listed in time.
    BOOL InitInstance() override {
        ran = true;
        if (auto record = GetThreadInfo()) {
            seenKind = record->kind;
            seenJob = record->jobId;
        }
        if (list != nullptr) seenListSize = list->size();
        return TRUE;
    }
};

class JobWindowStarters : public ::testing::Test {
  protected:
    void SetUp() override {
        // The factory keeps a second reference in `last`, so a test can inspect the thread after
        // the starter returns. A further start would replace it.
        previous_ = SetJobDefinitionThreadFactory([this] {
            last = std::make_shared<FakeDefinitionThread>();
            last->list = &list;
            return last;
        });
        g_consoleGlobals.captureMessages = 1;
        // Cleared so that a message from an earlier test cannot satisfy a check in this one.
        g_consoleGlobals.lastMessage.clear();
    }
    void TearDown() override {
        // Threads are ended while the list still exists, since the fake holds a plain pointer to
        // it. A record built by hand may have no handle and is skipped.
        for (auto& record : list) {
            if (record->handle) record->handle->EndByForce();
        }
        // Covers a thread whose record never reached the list.
        if (last) last->EndByForce();
        SetJobDefinitionThreadFactory(std::move(previous_));
        g_consoleGlobals.captureMessages = 0;
    }

    wxEvtHandler ownerWindow;
    ThreadList list;
    std::shared_ptr<FakeDefinitionThread> last;

  private:
    JobDefinitionThreadFactory previous_;
};

TEST_F(JobWindowStarters, NewJobIsListedCompleteBeforeItRunsAndEndedRecordsGoFirst) {
    // A record already marked finished, with no thread behind it. The list size of 1 checked below
    // shows that the starter dropped it while adding its own.
    auto ended = std::make_shared<CThreadInfo>();
    ended->finished = 1;
    list.push_back(ended);
    StartNewReplication(JOB_REGULAR, 1, 7, ui::WindowRef(&ownerWindow), &list);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->started, "new");
    EXPECT_EQ(last->mode, JOB_REGULAR);
    EXPECT_EQ(last->direction, 1);
    EXPECT_EQ(last->thirdValue, 7);
    EXPECT_FALSE(last->ran);  // Resume only queues its start
    ASSERT_EQ(list.size(), 1u);
    const auto& record = list.front();
    EXPECT_EQ(record->kind, JOB_REGULAR);
    EXPECT_EQ(record->jobId, 0);
    EXPECT_EQ(record->threadId, last->GetThreadId());
    EXPECT_EQ(record->parentWindow.Get(), &ownerWindow);
    // The thread and the list share one record object, not two equal copies.
    EXPECT_EQ(last->GetThreadInfo(), record);
    ASSERT_TRUE(ServeUntil([&] { return last->ran; }));
    EXPECT_EQ(last->seenKind, JOB_REGULAR);
    // A count of 1 here means the new record was in the list, and the ended one out of it, before
    // the thread ran.
    EXPECT_EQ(last->seenListSize, 1u);
}

TEST_F(JobWindowStarters, ContainerJobGetsKind130) {
    // No events are served in this test, so it checks only what is set before the thread runs.
    StartNewContainerReplication(3, "job-a", "box-1", TRUE, 0, ui::WindowRef(&ownerWindow), &list);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->started, "container");
    EXPECT_EQ(last->containerAction, 3);
    EXPECT_EQ(last->containerJob, "job-a");
    EXPECT_EQ(last->containerId, "box-1");
    EXPECT_TRUE(last->useTemplate);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->kind, JOB_CONTAINER);
}

TEST_F(JobWindowStarters, ExistingJobFillsTheCallersRecordWhichTheCallerLists) {
    std::shared_ptr<CThreadInfo> record;
    ASSERT_TRUE(InitThreadInfo(record));
    EXPECT_EQ(record->kind, 0);
    EXPECT_EQ(record->finished, 0);
    EXPECT_TRUE(record->fileToDelete.empty());
    // The thread keeps the id as text, "00123", while the record holds the number 123, without the
    // leading zeros.
    StartJobWindowThread(JOB_VIEW, "00123", ui::WindowRef(&ownerWindow), record);
    list.push_back(record);  // after Resume, as the job lists do
    ASSERT_TRUE(last);
    EXPECT_EQ(last->jobId, "00123");
    EXPECT_EQ(record->jobId, 123);
    EXPECT_EQ(record->kind, JOB_VIEW);
    ASSERT_TRUE(ServeUntil([&] { return last->ran; }));
    EXPECT_EQ(last->seenJob, 123);
    EXPECT_EQ(last->seenListSize, 1u);
    // Its end marks the record finished and tells the owner.
    last->EndByForce();
    // Checked without serving events: the mark must be set by the time EndByForce returns.
    EXPECT_EQ(record->finished, 1);
}

TEST(ThreadRecord, TakesItsFileWithItAndAMissingFileIsNoMatter) {
    auto dir = std::filesystem::temp_directory_path() / "vx_job_windows_test";
    std::filesystem::create_directories(dir);
    auto path = dir / "report.txt";
    // The temporary stream closes at the end of this statement, so the file is written out before
    // a record takes it over.
    std::ofstream(path) << "report";
    {
        // The only reference to the record, so the closing brace destroys it and its file is
        // removed then.
        auto record = std::make_shared<CThreadInfo>();
        record->fileToDelete = CString::FromUTF8(path.string());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        auto record = std::make_shared<CThreadInfo>();
        record->fileToDelete = CString::FromUTF8(path.string());  // already gone
    }
    std::filesystem::remove_all(dir);
}

TEST_F(JobWindowStarters, WithoutAThreadNothingIsListedAndTheBoxSaysWhy) {
    // Replaces the fixture's factory with an empty one. `previous_` still holds the original,
    // which TearDown puts back.
    SetJobDefinitionThreadFactory({});
    StartNewReplication(JOB_TEMPLATE, 0, 0, ui::WindowRef(&ownerWindow), &list);
    EXPECT_TRUE(list.empty());
    EXPECT_NE(g_consoleGlobals.lastMessage.Find("out of memory"), wxNOT_FOUND)
        << g_consoleGlobals.lastMessage;
}

TEST(JobDialogs, PropertiesSheetIsCaptionedByDirectionOnTheLastActivePage) {
    CReplicationDoc document;
    document.SetUpload(FALSE);
    document.m_active_page = 4;
    CString caption;
    // Starts at a value the document does not hold, so the 4 seen below must have come through the
    // runner.
    int page = -1;
    JobDialogRunners runners;
    runners.runPropertySheet = [&](CReplicationDoc&, const CString& text, int first, wxWindow*) {
        caption = text;
        page = first;
        return TRUE;
    };
    // -1 is neither TRUE nor FALSE, so both checks fail if the schedule runner is not called.
    BOOL viewOnly = -1, distribution = -1;
    runners.runSchedule = [&](CReplicationDoc&, BOOL view, BOOL isDistribution) {
        viewOnly = view;
        distribution = isDistribution;
    };
    JobDialogRunners previous = SetJobDialogRunners(runners);
    DisplayPropertiesDialog(document);
    EXPECT_EQ(caption, "Download Properties");
    EXPECT_EQ(page, 4);
    DisplayScheduleDialog(document, TRUE, FALSE);
    EXPECT_EQ(viewOnly, TRUE);
    EXPECT_EQ(distribution, FALSE);
    EXPECT_EQ(PropertiesCaption(TRUE), "Upload Properties");
    // The runners refer to this test's local variables, so they must be replaced before it
    // returns. The checks above are EXPECTs, which do not leave the test early and skip this.
    SetJobDialogRunners(std::move(previous));
}

}  // namespace
