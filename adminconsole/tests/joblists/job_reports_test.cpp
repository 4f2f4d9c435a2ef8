// Opening a job's reports, and the job lists' window, preview and report
// commands, over a console event loop (no display): a scripted fetch, real
// viewer processes (a test program that writes down its arguments) and
// stand-ins for failed starts and the job windows.
#include "joblists/job_reports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "joblists/job_window_threads.h"
#include "joblists/window_commands.h"
#include "nodelink.h"
#include "shell/preferences_doc.h"
#include "shell/thread_list.h"
#include "ui/console_app.h"
#include "ui/window_thread.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts wx once for the whole test program, since its application object and event loop belong to
// the process and cannot be set up per test.
class ConsoleLoopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // A static, writable array: argv takes char* and not const char*, and the text stays valid
        // after SetUp returns.
        static char name[] = "adminconsole_job_reports_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        // The application object must be set before wxEntryStart, otherwise wx goes on with one of
        // its own. wx owns it from here and deletes it in wxEntryCleanup.
        wxApp::SetInstance(new ui::ThreadDispatchingApp<wxAppConsole>);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override { wxEntryCleanup(); }
};

// Registered while static objects are set up, before main runs the tests. googletest owns the
// environment and deletes it; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ConsoleLoopEnvironment);

// Serves the event loop while it waits, because thread messages are delivered through it and a
// plain sleep would hold them up. Returns false when the condition is not met within 10 seconds of
// the start.
bool ServeUntil(const std::function<bool()>& done) {
    return ui::ServeEventsUntil(done, 10s, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
}

// A file that cannot be opened reads as empty text, so callers can poll with this before the file
// has content.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The console's report window as the tests see it: open until ended.
class WindowStandIn : public ui::Waitable {
  public:
    Kind GetKind() const override { return Kind::kOther; }
    State GetState() override { return ended ? State::kEnded : State::kActive; }
    // Takes effect at once: the next GetState call returns kEnded without any event being served.
    bool EndByForce() override {
        ended = true;
        return true;
    }
    bool ended = false;
};

// A window thread without windows that notes the focus requests it gets.
class SummaryStandIn : public ui::WindowThread {
  public:
    int focusRequests = 0;

  protected:
    BOOL InitInstance() override { return TRUE; }
    void OnThreadMessage(const ui::ThreadMessage& message) override {
        if (message.message == ID_THREAD_SET_FOCUS_REQUEST) ++focusRequests;
    }
};

// Replaces the fetch, the console's report window and the summary window's starter with lambdas
// that note each call in the members below. Starting a viewer stays real unless a test calls
// CountStarts. Every replaced global is put back in TearDown, since the lambdas capture this
// fixture.
class JobReports : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep test programs running at the same time out of
        // each other's files.
        dir_ = fs::temp_directory_path() /
               ("vx_job_reports_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        g_consoleGlobals.pPreferencesDoc = &preferences_;
        // Messages are captured in lastMessage, where the tests read them.
        g_consoleGlobals.captureMessages = 1;
        g_consoleGlobals.lastMessage.clear();
        JobReportCalls calls;
        calls.getJobReport = [this](nodelink_session*, const char* jobId, const char* report,
                                    char* fileName) {
            // Noted before the success check, so failed fetches count too. The count is also part
            // of the copy's name: the first fetch of report.log writes copy_1_report.log.
            fetches.push_back(std::string(jobId) + "/" + report);
            if (!fetchSucceeds) return 0;
            fs::path copy = dir_ / ("copy_" + std::to_string(fetches.size()) + "_" + report);
            std::ofstream(copy) << "report text";
            std::strncpy(fileName, copy.c_str(), NODELINK_FILE_NAME_SIZE - 1);
            return 1;
        };
        calls.showInWindow = [this](const CString& localFile, const CString& title,
                                    const ui::WindowRef&) -> std::shared_ptr<ui::Waitable> {
            // The file is read during the call, because the copy may be deleted before the test
            // looks at the text. A window that then fails is still noted as tried.
            windows.push_back(title.utf8_string() + ": " + ReadAll(localFile.utf8_string()));
            if (windowFails) {
                errno = ENOMEM;
                return nullptr;
            }
            return std::make_shared<WindowStandIn>();
        };
        previous_ = SetJobReportCalls(calls);
        previousStarter_ =
            SetReportWindowStarter([this](const CString& jobId, const ui::WindowRef&,
                                          const std::shared_ptr<CThreadInfo>& record) {
                summaryStarts.push_back(jobId.utf8_string());
                // No thread is started here; only the id is filled in. The monitor test later puts
                // the id of a real thread in its place.
                record->threadId = 77;
                return TRUE;
            });
    }
    void TearDown() override {
        // The viewers are ended before the list is cleared; otherwise their sleep would go on
        // after the test. The directory goes last, when the records no longer need files in it.
        for (auto& record : list) {
            if (record && record->handle) record->handle->EndByForce();
        }
        list.clear();
        SetJobReportCalls(std::move(previous_));
        SetReportWindowStarter(std::move(previousStarter_));
        g_consoleGlobals.pPreferencesDoc = nullptr;
        g_consoleGlobals.captureMessages = 0;
        fs::remove_all(dir_);
    }

    // A viewer program: writes its arguments to <dir>/args.<n> and waits.
    fs::path WriteViewer() {
        fs::path viewer = dir_ / "viewer";
        // The script takes the first free args.<n>, writes one argument per line and then stays
        // alive. With exec the sleep takes over the shell's process, so ending that process leaves
        // no child behind.
        std::ofstream(viewer) << "#!/bin/sh\nn=0\nwhile [ -e \"" << dir_.string()
                              << "/args.$n\" ]; do n=$((n+1)); done\n"
                              << "printf '%s\\n' \"$@\" > \"" << dir_.string()
                              << "/args.$n\"\nexec sleep 30\n";
        fs::permissions(viewer, fs::perms::owner_all);
        preferences_.m_ReportViewerPath = CString::FromUTF8(viewer.string());
        return viewer;
    }

    // Starts counted; the first `fail` fail, the rest are real.
    void CountStarts(int fail) {
        // Starts from the calls now installed, so the fetch and window lambdas of SetUp stay in
        // place and only the start is replaced.
        JobReportCalls calls = ReportCalls();
        calls.spawn =
            [this, fail](const std::vector<std::string>& argv) -> std::shared_ptr<ui::Waitable> {
            starts.push_back(argv);
            // The start is noted first, so with fail = 1 the first call sees size 1 and fails, and
            // the second sees 2 and goes through.
            if (static_cast<int>(starts.size()) <= fail) {
                errno = ENOENT;
                return nullptr;
            }
            // Runs a plain sleep in place of the requested program, which gives a real process
            // that can be checked and ended.
            return ui::ChildProcess::Spawn({"sleep", "30"});
        };
        SetJobReportCalls(calls);
    }

    fs::path dir_;
    CPreferencesDoc preferences_;
    ThreadList list;
    std::vector<std::string> fetches;
    std::vector<std::string> summaryStarts;
    std::vector<std::vector<std::string>> starts;
    std::vector<std::string> windows;
    bool fetchSucceeds = true;
    bool windowFails = false;
    wxEvtHandler parentWindow;

  private:
    JobReportCalls previous_;
    ReportWindowStarter previousStarter_;
};

TEST_F(JobReports, AViewerProgramShowsTheFetchedCopyAndItsRecordDeletesIt) {
    WriteViewer();
    std::shared_ptr<CThreadInfo> record;
    ASSERT_EQ(RequestReplicationReport("report.log", "1042", record, ui::WindowRef()), 1)
        << g_consoleGlobals.lastMessage;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, kThreadKindProcess);
    // The job id goes in as text and is kept in the record as a number.
    EXPECT_EQ(record->jobId, 1042);
    EXPECT_EQ(record->reportName, "report.log");
    // Copied out of the record, because the path is still needed after record.reset().
    const fs::path copy = record->fileToDelete.utf8_string();
    EXPECT_TRUE(fs::exists(copy));
    ASSERT_TRUE(ServeUntil([&] { return fs::exists(dir_ / "args.0"); }));
    // A second wait is needed because the shell creates the file when it opens the redirect,
    // before printf has written to it.
    ASSERT_TRUE(ServeUntil([&] { return !ReadAll(dir_ / "args.0").empty(); }));
    EXPECT_EQ(ReadAll(dir_ / "args.0"), copy.string() + "\n");
    EXPECT_EQ(fetches, std::vector<std::string>{"1042/report.log"});
    record->handle->EndByForce();
    // Dropping the last reference to the record is what deletes the fetched copy; ending the
    // viewer alone does not.
    record.reset();
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(JobReports, AFailedFetchShowsItsTextAndLeavesNothing) {
    fetchSucceeds = false;
    std::shared_ptr<CThreadInfo> record;
    // The fetch comes before anything is opened, so a failure returns 0 with no record, and the
    // message names both report and job.
    EXPECT_EQ(RequestReplicationReport("report.log", "1042", record, ui::WindowRef()), 0);
    EXPECT_FALSE(record);
    EXPECT_TRUE(
        g_consoleGlobals.lastMessage.Contains("Error in showing report [report.log] of job [1042]"))
        << g_consoleGlobals.lastMessage;
}

// A viewer that will not start is tried once more, then the console's own
// window shows the report; when nothing can show it, nothing is kept.
TEST_F(JobReports, StartFailuresRetryTheViewerThenTheConsolesWindow) {
    WriteViewer();
    const std::string viewer = preferences_.m_ReportViewerPath.utf8_string();
    struct Case {
        int failures;
        bool windowFails;
        int result;
        size_t windows;
    };
    // With one failure the second start works and no window is needed. With two, the window is
    // tried once, and its own outcome decides whether the result is 1 or 0.
    for (Case c : {Case{1, false, 1, 0}, Case{2, false, 1, 1}, Case{2, true, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.failures << " failures, window fails "
                                        << c.windowFails);
        starts.clear();
        windows.clear();
        windowFails = c.windowFails;
        g_consoleGlobals.lastMessage.clear();
        CountStarts(c.failures);
        std::shared_ptr<CThreadInfo> record;
        EXPECT_EQ(RequestReplicationReport("report.log", "7", record, ui::WindowRef()), c.result);
        // The first start fails in every case, so there are always exactly two tries, both with
        // the configured viewer.
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_EQ(starts[0][0], viewer);
        EXPECT_EQ(starts[1][0], viewer);
        ASSERT_EQ(windows.size(), c.windows);
        if (c.windows > 0) {
            EXPECT_EQ(windows[0], "report.log of job 7: report text");
        }
        // The failure is reported even when the second try succeeds.
        EXPECT_TRUE(
            g_consoleGlobals.lastMessage.Contains("Failed to open report [report.log] with"))
            << g_consoleGlobals.lastMessage;
        // The path is worked out from the fetch count, because in the failing case there is no
        // record to ask. The count keeps growing over the three cases.
        const fs::path copy = dir_ / ("copy_" + std::to_string(fetches.size()) + "_report.log");
        if (c.result == 0) {
            // Nothing shows the copy: nothing is kept.
            EXPECT_FALSE(record);
            EXPECT_FALSE(fs::exists(copy));
            continue;
        }
        ASSERT_TRUE(record);
        // The record has the process kind whether a program or the console's window shows the
        // report, so both are ended the same way.
        EXPECT_EQ(record->kind, kThreadKindProcess);
        EXPECT_TRUE(fs::exists(copy));
        EXPECT_TRUE(IsProcessActive(record->handle));
        // Ends the viewer and deletes the copy right away, while the record itself still exists.
        TerminateProcessGui(record->handle, __FILE__, __LINE__, record->fileToDelete);
        EXPECT_FALSE(fs::exists(copy));
    }
}

TEST_F(JobReports, WithoutAViewerTheConsolesWindowShowsTheReport) {
    // No start is made to fail, so an empty list of starts proves that none was even tried.
    CountStarts(0);
    // A path to a program that does not exist is treated like no viewer at all, and no failed
    // start comes first.
    for (const char* missing : {"", "/nowhere/viewer"}) {
        SCOPED_TRACE(missing);
        preferences_.m_ReportViewerPath = missing;
        windows.clear();
        std::shared_ptr<CThreadInfo> record;
        ASSERT_EQ(RequestReplicationReport("transfer.log", "7", record, ui::WindowRef()), 1);
        EXPECT_TRUE(starts.empty()) << "no program is started";
        EXPECT_EQ(windows, std::vector<std::string>{"transfer.log of job 7: report text"});
        ASSERT_TRUE(record);
        EXPECT_EQ(record->reportName, "transfer.log");
        EXPECT_EQ(record->jobId, 7);
        TerminateProcessGui(record->handle, __FILE__, __LINE__, record->fileToDelete);
    }
    windowFails = true;
    std::shared_ptr<CThreadInfo> record;
    EXPECT_EQ(RequestReplicationReport("transfer.log", "7", record, ui::WindowRef()), 0);
    // Where a viewer's path would stand, the message names the console's own window.
    EXPECT_TRUE(g_consoleGlobals.lastMessage.Contains(
        "Failed to open report [transfer.log] with [the console's report window]"))
        << g_consoleGlobals.lastMessage;
}

TEST_F(JobReports, OpeningTheSameReportAgainEndsTheFirstViewer) {
    WriteViewer();
    std::shared_ptr<CThreadInfo> first;
    // The first call picks the report by its command id, the second by the name "General" with id
    // 0. Both must lead to the same report for the first viewer to be found.
    ASSERT_EQ(ReportSwitch("", "1042", nullptr, first, &list, ui::WindowRef(), ID_REPORT_GENERAL,
                           ID_REPORT_FIRST_STREAM),
              1);
    // ReportSwitch only searches the list and removes from it; adding the new record is left to
    // the caller.
    list.push_back(first);
    const fs::path firstCopy = first->fileToDelete.utf8_string();
    // Keeps the process object so that its state can be checked after the record has left the
    // list.
    std::shared_ptr<ui::Waitable> firstProcess = first->handle;
    std::shared_ptr<CThreadInfo> second;
    ASSERT_EQ(ReportSwitch("General", "1042", nullptr, second, &list, ui::WindowRef(), 0,
                           ID_REPORT_FIRST_STREAM),
              1);
    EXPECT_TRUE(list.empty());
    // The test still holds the first record, so its copy was deleted by the call itself and not by
    // the record's end.
    EXPECT_FALSE(fs::exists(firstCopy));
    EXPECT_FALSE(IsProcessActive(firstProcess));
    ASSERT_TRUE(second);
    EXPECT_TRUE(IsProcessActive(second->handle));
    list.push_back(second);
    // Another job's report or another report leaves it open.
    std::shared_ptr<CThreadInfo> third;
    ASSERT_EQ(ReportSwitch("Transfer", "1043", nullptr, third, &list, ui::WindowRef(), 0,
                           ID_REPORT_FIRST_STREAM),
              1);
    list.push_back(third);
    // An open viewer is replaced only when both job and report match; here both differ, so the two
    // stay open.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(IsProcessActive(second->handle));
}

TEST_F(JobReports, MonitorRaisesAnOpenSummaryAndIgnoresAFinishedOne) {
    // A real thread is needed because the focus request is a thread message, and it must be
    // running before it can receive one.
    auto summary = std::make_shared<SummaryStandIn>();
    ASSERT_TRUE(summary->Resume());
    ASSERT_TRUE(ServeUntil([&] { return summary->IsStarted(); }));
    auto finished = std::make_shared<CThreadInfo>();
    finished->kind = kThreadKindReport;
    finished->jobId = 1042;
    // Same job and kind as the request below, so only this flag keeps the record from being taken
    // for an open window.
    finished->finished = 1;
    list.push_back(finished);

    std::shared_ptr<CThreadInfo> record;
    ASSERT_EQ(ReportSwitch("", "1042", nullptr, record, &list, ui::WindowRef(&parentWindow),
                           ID_REPORT_MONITOR, ID_REPORT_FIRST_STREAM),
              1);
    // The finished record is dropped and a new window started.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(summaryStarts, std::vector<std::string>{"1042"});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, kThreadKindReport);
    EXPECT_EQ(record->jobId, 1042);
    EXPECT_EQ(record->reportName, kExecutiveSummaryConfigReport);
    // The monitor report opens a window of its own and fetches no file.
    EXPECT_TRUE(fetches.empty());

    // Points the record at the running thread, so that the next request has somewhere to send its
    // focus message.
    record->threadId = summary->GetThreadId();
    list.push_back(record);
    std::shared_ptr<CThreadInfo> again;
    EXPECT_EQ(ReportSwitch("Monitor", "1042", nullptr, again, &list, ui::WindowRef(&parentWindow),
                           0, ID_REPORT_FIRST_STREAM),
              1);
    // Raising an open window counts as success but makes no new record, so callers must expect 1
    // together with an empty pointer.
    EXPECT_FALSE(again);
    EXPECT_EQ(summaryStarts.size(), 1u);
    EXPECT_TRUE(ServeUntil([&] { return summary->focusRequests == 1; }));
    list.clear();
    summary->EndByForce();
}

TEST_F(JobReports, MonitorNeedsAParentWindowAndStreamsAList) {
    std::shared_ptr<CThreadInfo> record;
    // The owner is empty here, and without a parent the summary window is not started at all.
    EXPECT_EQ(ReportSwitch("", "1042", nullptr, record, &list, ui::WindowRef(), ID_REPORT_MONITOR,
                           ID_REPORT_FIRST_STREAM),
              0);
    EXPECT_TRUE(summaryStarts.empty());
    CStringArray two;
    two.push_back("a_001.log");
    two.push_back("a_002.log");
    // The call is refused although the list holds two names, and before any fetch, so no copy is
    // left behind.
    EXPECT_EQ(ReportSwitch("", "1042", &two, record, &list, ui::WindowRef(), 1640,
                           ID_REPORT_FIRST_STREAM),
              0);
    EXPECT_TRUE(fetches.empty());
    EXPECT_FALSE(record);
}

}  // namespace

namespace {

// A job list view of the test's own: the records it selects, its list.
class WindowView : public JobWindowView {
  public:
    // The selection holds plain pointers into records, which owns them. A test can therefore clear
    // the selection without destroying the jobs.
    std::vector<CQueryDoc*> SelectedRecords() override { return selected; }
    wxWindow* ViewWindow() override { return nullptr; }
    void DisplayList() override { ++refreshes; }
    ThreadList* Threads() override { return &threads; }
    ui::WindowRef Owner() override { return ui::WindowRef(&owner); }

    // Adds a job and selects it at once. The returned pointer stays valid when more jobs are
    // added, because the vector moves only the unique_ptrs and not the objects.
    CQueryDoc* Add(const char* jobId, int kind = 1, int state = 3) {
        records.push_back(std::make_unique<CQueryDoc>());
        CQueryDoc* record = records.back().get();
        record->m_jobId = jobId;
        record->m_applicationType = kind;
        record->m_state = state;
        selected.push_back(record);
        return record;
    }

    std::vector<std::unique_ptr<CQueryDoc>> records;
    std::vector<CQueryDoc*> selected;
    ThreadList threads;
    // A bare event handler is enough as an owner, so no real window is needed.
    wxEvtHandler owner;
    int refreshes = 0;
};

class RecordingWindowThread : public JobDefinitionThread {
  public:
    // These two do nothing, as the tests here open existing jobs and so look only at what
    // SetJobInfo receives.
    void SetNewJobInfo(int, int, int, const ui::WindowRef&) override {}
    void SetContainerJobInfo(int, const CString&, const CString&, BOOL, int,
                             const ui::WindowRef&) override {}
    void SetJobInfo(int mode, const CString& jobId, const ui::WindowRef&) override {
        // The mode code and job id are kept as passed, so a test can check which window the
        // command asked for.
        this->mode = mode;
        this->jobId = jobId;
    }
    int mode = 0;
    CString jobId;
    int focusRequests = 0;

  protected:
    BOOL InitInstance() override { return TRUE; }
    void OnThreadMessage(const ui::ThreadMessage& message) override {
        if (message.message == ID_THREAD_SET_FOCUS_REQUEST) ++focusRequests;
    }
};

// Adds the window and preview commands to the report fixture, with a list view, recorded window
// threads and scripted preview calls.
class JobWindowCommands : public JobReports {
  protected:
    void SetUp() override {
        // Comes first because the preview lambda below writes its files into dir_, which the base
        // class creates.
        JobReports::SetUp();
        previousFactory_ = SetJobDefinitionThreadFactory([this] {
            // The fixture keeps its own reference next to the one handed out, so tests can inspect
            // the thread and TearDown can end it.
            started.push_back(std::make_shared<RecordingWindowThread>());
            return started.back();
        });
        PreviewCalls calls;
        calls.lists = [this](nodelink_session*, const char* jobId, char* source, char* target) {
            if (!listsSucceed) return 0;
            // Writes one file per list, for example 50_source and 50_target, and notes both paths
            // so that a test can check they are gone afterwards.
            for (auto [name, out] : {std::pair{"source", source}, std::pair{"target", target}}) {
                fs::path file = dir_ / (std::string(jobId) + "_" + name);
                std::ofstream(file) << "actions";
                std::strncpy(out, file.c_str(), NODELINK_FILE_NAME_SIZE - 1);
                previewFiles.push_back(file);
            }
            return 1;
        };
        calls.confirm = [this](nodelink_session*, const char* jobId, const char*, const char*) {
            confirmed.push_back(jobId);
            return 1;
        };
        previousCalls_ = SetPreviewCalls(calls);
        PreviewRunners runners;
        runners.preview = [this](const CQueryDoc&, const CString& title, const CString&,
                                 const CString&) {
            previewTitles.push_back(title);
            // Read at call time, so a test can change previewAnswer between two commands.
            return previewAnswer;
        };
        previousRunners_ = SetPreviewRunners(runners);
    }
    void TearDown() override {
        // Threads and viewers are ended before the factory and calls are put back. The base
        // TearDown runs last, as it removes the directory.
        for (auto& thread : started) thread->EndByForce();
        for (auto& record : view.threads) {
            if (record->handle) record->handle->EndByForce();
        }
        view.threads.clear();
        SetJobDefinitionThreadFactory(std::move(previousFactory_));
        SetPreviewCalls(std::move(previousCalls_));
        SetPreviewRunners(std::move(previousRunners_));
        JobReports::TearDown();
    }

    WindowView view;
    std::vector<std::shared_ptr<RecordingWindowThread>> started;
    std::vector<fs::path> previewFiles;
    std::vector<std::string> confirmed;
    std::vector<CString> previewTitles;
    bool listsSucceed = true;
    int previewAnswer = IDOK;

  private:
    JobDefinitionThreadFactory previousFactory_;
    PreviewCalls previousCalls_;
    PreviewRunners previousRunners_;
};

TEST_F(JobWindowCommands, WindowCodesFollowTheEditionAndAnOpenWindowIsRaised) {
    // The application type takes part in choosing the window code: this type opens properties with
    // code 153 from the QMT list.
    view.Add("42", 0x100);
    OpenJobWindowCommand(view, ID_JOB_PROPERTIES, false);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->mode, 153);
    EXPECT_EQ(started[0]->jobId, "42");
    ASSERT_EQ(view.threads.size(), 1u);
    // The thread must be running before the second command, or there would be nothing to receive
    // the focus request.
    ASSERT_TRUE(ServeUntil([&] { return started[0]->IsStarted(); }));
    OpenJobWindowCommand(view, ID_JOB_PROPERTIES, false);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(ServeUntil([&] { return started[0]->focusRequests == 1; }));

    // The command works on the selection, so job 42 has to leave it before job 43 is tried.
    view.selected.clear();
    view.Add("43", 2, 7);
    OpenJobWindowCommand(view, ID_JOB_RESUBMIT, true);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1]->mode, 146);
}

TEST_F(JobWindowCommands, PreviewFilesGoWhateverTheOutcome) {
    view.Add("50", 1, 10)->m_name = "nightly";
    for (int answer : {IDOK, IDCANCEL}) {
        previewFiles.clear();
        confirmed.clear();
        // The answer of the dialog decides whether the job is confirmed; the two files must be
        // gone either way.
        previewAnswer = answer;
        PreviewCommand(view, false);
        ASSERT_EQ(previewFiles.size(), 2u);
        for (const fs::path& file : previewFiles) EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_EQ(confirmed.size(), answer == IDOK ? 1u : 0u);
    }
    // One refresh per pass: the QMT list refreshes after Cancel as well as after OK.
    EXPECT_EQ(view.refreshes, 2);
    // The QMT list names the job in the dialog by its name, the J5 list by
    // its id.
    PreviewCommand(view, true);
    // The loop gave the first two titles and the J5 call the third. The answer is still Cancel
    // from the last pass, so that call does not refresh.
    EXPECT_EQ(previewTitles, (std::vector<CString>{"nightly", "nightly", "50"}));
    listsSucceed = false;
    PreviewCommand(view, true);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.Contains("Failed to retrieve preview data."))
        << g_consoleGlobals.lastMessage;
    EXPECT_EQ(view.refreshes, 2);  // J5 refreshes after OK only

    view.selected.clear();
    view.Add("51", 2, 10)->m_previewType = 5;
    // The lists are still set to fail, so getting this message instead of the retrieval one shows
    // that the type is checked first.
    PreviewCommand(view, true);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.Contains("Unknown preview type"));
}

TEST_F(JobWindowCommands, ReportsOfTheFirstSelectedJobByRange) {
    WriteViewer();
    CQueryDoc* job = view.Add("60");
    // Each range of command ids stands for one list of names. The first id of a range picks entry
    // 0, so these two entries are what the first two commands fetch.
    job->m_listTexts.push_back("job.cf");
    job->m_transferReports.push_back("transfer_001.log");
    ReportCommand(view, ID_REPORT_FIRST_JOB_FILE);
    ReportCommand(view, ID_REPORT_FIRST_STREAM);
    ReportCommand(view, ID_REPORT_GENERAL);
    ReportCommand(view, ID_REPORT_EXECUTIVE_SUMMARY);  // not a command of the lists
    EXPECT_EQ(fetches,
              (std::vector<std::string>{"60/job.cf", "60/transfer_001.log", "60/report.log"}));
    // ReportCommand adds each new record to the view's list itself, and the ignored command adds
    // none.
    EXPECT_EQ(view.threads.size(), 3u);
}

TEST_F(JobWindowCommands, ConsoleSslSettingsRunTheInstalledDialog) {
    int runs = 0;
    // The setter returns the runner it replaces, which shows that one was installed already. It is
    // put back by hand at the end because the fixture does not restore this one.
    ConsoleSettingsRunner installed = SetConsoleSettingsRunner([&] { ++runs; });
    EXPECT_TRUE(static_cast<bool>(installed));
    ConsoleSslSettingsCommand();
    EXPECT_EQ(runs, 1);
    SetConsoleSettingsRunner(installed);
}

}  // namespace
