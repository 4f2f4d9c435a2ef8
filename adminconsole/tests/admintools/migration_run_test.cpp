// An edition migration run without a display: the worker against a
// scripted center (the stop and start commands, the wait for the trigger
// with its bound and its abort, the migration log), the service commands,
// the kept report's name, the trigger's text and the report page's bar.
#include "admintools/migration_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/errors.h"
#include "test_env.h"

namespace {

constexpr const char* kExecLog = "/opt/vx/temp/__em_execute_remote_log_migration_h.log";
constexpr const char* kMigrationLog = "/opt/vx/logs/QMT_to_J5_migration.log";

// One service command as the center answers it.
struct Command {
    int result = 1;
    std::string output;        // brought back on success
    std::string hostLog;       // left on the host on failure
    bool hostLogKept = false;  // the host log exists after a failure
};

// The center as the worker sees it: the commands' outcomes, the trigger's
// answers (the last one repeats), the migration log.
struct ScriptedCenter : MigrationRunOwner {
    std::deque<Command> commands;
    std::vector<std::string> ran;  // "image|parameters"
    std::deque<int> trigger{0};
    int reads = 0;
    int pausedMs = 0;
    bool unixCenter = true;
    bool migrationLogExists = true;
    std::string migrationText = "jobs: 3 converted\n";
    bool existFails = false;
    bool fetchFails = false;
    std::vector<std::string> deleted;
    // The wizard closes at that read.
    std::atomic<bool>* abort = nullptr;
    int abortAtRead = -1;
    std::string hostLog;
    bool hostLogKept = false;
    // The service restart's answer: 1 restarted, 2 answered but not
    // restarted, 0 refused.
    int restartAnswer = 1;

    BOOL GetMigrationRegistry(int& value) override {
        ++reads;
        value = trigger.front();
        if (trigger.size() > 1) trigger.pop_front();
        if (abort != nullptr && reads == abortAtRead) *abort = true;
        return TRUE;
    }
    bool IsUnixCenter() const override { return unixCenter; }

    MigrationCalls Calls() {
        MigrationCalls calls;
        calls.execute = [this](nodelink_session*, const char* image, const char* parameters,
                               const char*, const char* localLog) {
            ran.push_back(std::string(image) + "|" + parameters);
            Command command = commands.front();
            commands.pop_front();
            if (command.result == 1) {
                std::ofstream(localLog, std::ios::trunc) << command.output;
                return 1;
            }
            hostLog = command.hostLog;
            hostLogKept = command.hostLogKept;
            err_add_text_error("the program ended with 1");
            return 0;
        };
        calls.fileExist = [this](nodelink_session*, const char* remote, int* exists) {
            if (existFails) {
                err_add_text_error("no answer");
                return 0;
            }
            *exists = std::string(remote) == kExecLog ? hostLogKept : migrationLogExists;
            return 1;
        };
        calls.getFile = [this](nodelink_session*, const char* remote, const char* local) {
            if (fetchFails) {
                err_add_text_error("fetch broke");
                return 0;
            }
            std::ofstream(local, std::ios::trunc)
                << (std::string(remote) == kExecLog ? hostLog : migrationText);
            return 1;
        };
        calls.deleteFile = [this](nodelink_session*, const char* remote) {
            deleted.emplace_back(remote);
            return 1;
        };
        calls.pause = [this](int ms, const std::atomic<bool>&) { pausedMs += ms; };
        calls.restartService = [this](nodelink_session*, const char* service, int* restarted) {
            ran.push_back(std::string("restart|") + service);
            *restarted = restartAnswer == 1 ? 1 : 0;
            if (restartAnswer == 0) err_add_text_error("only an administrator may restart a service");
            return restartAnswer == 0 ? 0 : 1;
        };
        return calls;
    }
};

Command Ok(std::string output) {
    Command command;
    command.output = std::move(output);
    return command;
}
// A failed command; with `hostLog` set the host kept that output.
Command Failed(const char* hostLog = nullptr) {
    Command command;
    command.result = 0;
    command.hostLogKept = hostLog != nullptr;
    if (hostLog != nullptr) command.hostLog = hostLog;
    return command;
}

class MigrationWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = SetMigrationCalls(center_.Calls());
        data_.command = "vantorix_scheduler";
        data_.params = "-stop";
        data_.remoteExecLog = kExecLog;
        data_.localReport = dir_.file("report.log");
        data_.remoteMigrationLog = kMigrationLog;
        data_.wizard = &center_;
        data_.reportEdit = [this](const CString& text) { report_ += text.utf8_string(); };
    }
    void TearDown() override { SetMigrationCalls(previous_); }
    int Run() { return RunMigrationWorker(&data_); }
    void Commands(std::initializer_list<Command> commands) { center_.commands = commands; }

    vxtest::TempDir dir_;
    ScriptedCenter center_;
    CToolsWizardData data_;
    std::string report_;
    MigrationCalls previous_;
};

TEST_F(MigrationWorkerTest, StopStartWaitForTheTriggerAndShowTheLog) {
    Commands({Ok("Vantorix Scheduler stopped\n"), Ok("Vantorix Scheduler started\n")});
    center_.trigger = {0, 0, 1};
    EXPECT_EQ(Run(), kMigrationEnded);
    EXPECT_EQ(data_.status.load(), kMigrationEnded);
    // A Unix center starts the scheduler with no parameters.
    EXPECT_EQ(center_.ran,
              (std::vector<std::string>{"vantorix_scheduler|-stop", "vantorix_scheduler|"}));
    EXPECT_EQ(report_,
              "Vantorix Scheduler stopped\nVantorix Scheduler started\njobs: 3 converted\n");
    // The pause also follows the read that saw the change.
    EXPECT_EQ(center_.reads, 3);
    EXPECT_EQ(center_.pausedMs, 3 * kMigrationWaitRoundMs);
    EXPECT_EQ(vxtest::read_file(data_.localReport.utf8_string()), "jobs: 3 converted\n");
    EXPECT_TRUE(center_.deleted.empty());
}

// An administrator who is not root has the center's connection server
// restart the scheduler as the service, in place of the two commands; a
// restart that is refused or does not happen ends the run with the cause
// and no wait.
TEST_F(MigrationWorkerTest, AnAdministratorWhoIsNotRootHasTheServerRestartTheScheduler) {
    struct Case {
        int answer;
        int status;
        const char* report;
    };
    const Case cases[] = {
        {1, kMigrationEnded,
         "Service <Vantorix Scheduler> restarted by the center's connection server.\n"
         "jobs: 3 converted\n"},
        {0, kMigrationFailed,
         "Execution failure.\nonly an administrator may restart a service\n"},
        {2, kMigrationFailed,
         "Execution failure.\nservice <Vantorix Scheduler> was not restarted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        center_.ran.clear();
        center_.reads = 0;
        center_.trigger = {0, 1};
        center_.restartAnswer = c.answer;
        report_.clear();
        data_.restartThroughServer = true;
        EXPECT_EQ(Run(), c.status);
        EXPECT_EQ(center_.ran, (std::vector<std::string>{"restart|Vantorix Scheduler"}));
        EXPECT_EQ(report_, c.report);
        EXPECT_EQ(center_.reads, c.status == kMigrationEnded ? 2 : 0);
    }
}

TEST_F(MigrationWorkerTest, AnUnreadableTriggerKeepsWaitingUntilTheBound) {
    Commands({Ok("stopped\n"), Ok("started\n")});
    center_.trigger = {-1};
    data_.triggerTimeout = 10;
    EXPECT_EQ(Run(), kMigrationFailed);
    EXPECT_EQ(center_.reads, 5);
    // The log is still fetched, so the operator sees what the scheduler wrote.
    EXPECT_EQ(report_,
              "stopped\nstarted\nThe scheduler did not change the migration trigger within 10 "
              "seconds.\njobs: 3 converted\n");
}

TEST_F(MigrationWorkerTest, ClosingTheWizardEndsTheWaitWithoutTheLog) {
    Commands({Ok(""), Ok("")});
    center_.abort = &data_.abort;
    center_.abortAtRead = 2;
    EXPECT_EQ(Run(), kMigrationFailed);
    EXPECT_EQ(center_.reads, 2);
    EXPECT_EQ(report_, "");

    // A close during the stop still brings the scheduler back.
    center_.reads = 0;
    Commands({Ok("stopped\n"), Ok("started\n")});
    data_.abort = true;
    EXPECT_EQ(Run(), kMigrationFailed);
    EXPECT_EQ(center_.ran.size(), 4u);
    EXPECT_EQ(center_.reads, 0);
}

TEST_F(MigrationWorkerTest, AFailedCommandShowsWhatTheHostKept) {
    struct Case {
        const char* name;
        Command stop;
        bool existFails, fetchFails;
        std::string report;
    };
    const std::string failure = "Execution failure.\nthe program ended with 1\n";
    const Case cases[] = {
        {"no host log", Failed(), false, false, failure},
        {"host log kept", Failed("service not found\n"), false, false,
         "service not found\n\n" + failure},
        {"host log empty", Failed(""), false, false, failure},
        {"existence unknown", Failed("x"), true, false, failure},
        {"fetch fails", Failed("x"), false, true, failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report_.clear();
        center_.ran.clear();
        center_.deleted.clear();
        center_.existFails = c.existFails;
        center_.fetchFails = c.fetchFails;
        Commands({c.stop});
        EXPECT_EQ(Run(), kMigrationFailed);
        EXPECT_EQ(report_, c.report);
        EXPECT_EQ(center_.ran.size(), 1u);
        // The host log never stays behind.
        ASSERT_FALSE(center_.deleted.empty());
        EXPECT_EQ(center_.deleted.back(), kExecLog);
        EXPECT_EQ(center_.reads, 0);
    }
}

TEST_F(MigrationWorkerTest, AFailedStartEndsTheRunBeforeTheWait) {
    Commands({Ok("stopped\n"), Failed("no unit\n")});
    EXPECT_EQ(Run(), kMigrationFailed);
    EXPECT_EQ(report_, "stopped\nno unit\n\nExecution failure.\nthe program ended with 1\n");
    EXPECT_EQ(center_.reads, 0);
}

TEST_F(MigrationWorkerTest, TheMigrationLogsReasonsWhenItIsMissing) {
    struct Case {
        const char* name;
        bool exists, existFails, fetchFails;
        std::string text;
        std::string report;
    };
    const Case cases[] = {
        {"missing", false, false, false, "",
         "Migration log retrieval failure.\nQMT to J-5 Migration log does not exist.\n"},
        {"unknown", true, true, false, "", "Migration log retrieval failure.\nno answer\n"},
        {"fetch fails", true, false, true, "", "Migration log retrieval failure.\nfetch broke\n"},
        {"empty", true, false, false, "",
         "Migration log retrieval failure.\nQMT to J-5 Migration log is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report_.clear();
        Commands({Ok(""), Ok("")});
        center_.trigger = {2};
        center_.migrationLogExists = c.exists;
        center_.migrationText = c.text;
        // The commands succeed, so only the log's calls meet the failures.
        center_.existFails = c.existFails;
        center_.fetchFails = c.fetchFails;
        // The service was restarted and the wait ended: status 1 whatever
        // the log says.
        EXPECT_EQ(Run(), kMigrationEnded);
        EXPECT_EQ(report_, c.report);
    }
}

TEST_F(MigrationWorkerTest, AWindowsCenterStartsWithTheStopParametersTurned) {
    center_.unixCenter = false;
    MigrationStopCommand(false, data_.command, data_.params);
    Commands({Ok(""), Ok("")});
    center_.trigger = {1};
    EXPECT_EQ(Run(), kMigrationEnded);
    EXPECT_EQ(center_.ran, (std::vector<std::string>{"net|stop \"planservice.exe\"",
                                                     "net|start \"planservice.exe\""}));
}

TEST(MigrationNames, CommandsKeptNameAndTriggerText) {
    CString command, params;
    MigrationStopCommand(true, command, params);
    EXPECT_EQ(command, "vantorix_scheduler");
    EXPECT_EQ(params, "-stop");
    EXPECT_EQ(MigrationStartParams(params, true), "");

    struct Case {
        const char* log;
        const char* centerTime;
        const char* kept;
    };
    const Case cases[] = {
        {"/opt/vx/logs/QMT_to_J5_migration.log", "12:30:05 03/04/2026",
         "/opt/vx/logs/QMT_to_J5_migration_12-30-05 03-04-2026.log"},
        // Only the file name loses its ".log".
        {"/srv/a.log/logs/QMT_to_J5_migration.log", "1:2",
         "/srv/a.log/logs/QMT_to_J5_migration_1-2.log"},
        {"C:\\vx\\logs\\QMT_to_J5_migration.log", "10:00 1\\2",
         "C:\\vx\\logs\\QMT_to_J5_migration_10-00 1-2.log"},
        // Without the center's time the console's stands in.
        {"/l/QMT_to_J5_migration.log", "n.a.", "/l/QMT_to_J5_migration_09-15 console.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptMigrationReportName(c.log, c.centerTime, "09:15 console"), c.kept) << c.log;

    for (auto [text, value] : std::initializer_list<std::pair<const char*, int>>{
             {"0", 0}, {"1", 1}, {"2\n", 2}, {"12abc", 12}, {"abc", 0}, {"", 0}})
        EXPECT_EQ(ParseTriggerValue(text), value) << text;
}

TEST(MigrationProgress, TheBarSlowsSwingsAndStopsOnTheStatus) {
    struct Case {
        int position, status;
        int next, interval;
        bool restart, stop, finished;
    };
    const Case cases[] = {
        {0, kMigrationRunning, 1, 20, false, false, false},
        {70, kMigrationRunning, 71, 20, false, false, false},
        {71, kMigrationRunning, 72, 120, true, false, false},
        {97, kMigrationRunning, 98, 120, true, false, false},
        {98, kMigrationRunning, 99, 20, false, false, false},
        {99, kMigrationRunning, 98, 20, false, false, false},
        {100, kMigrationRunning, 0, 20, false, false, false},
        // Ended below 75: the bar keeps moving.
        {40, kMigrationEnded, 41, 20, false, false, false},
        {74, kMigrationEnded, 75, 120, true, false, false},
        {75, kMigrationEnded, 100, 120, false, true, true},
        // Failed: the bar stops at 75, or further where it was.
        {10, kMigrationFailed, 75, 20, false, true, true},
        {90, kMigrationFailed, 91, 120, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        MigrationTick tick = NextMigrationTick(c.position, 0, 100, 20, c.status);
        EXPECT_EQ(tick.position, c.next);
        EXPECT_EQ(tick.interval, c.interval);
        EXPECT_EQ(tick.restart, c.restart);
        EXPECT_EQ(tick.stop, c.stop);
        EXPECT_EQ(tick.finished, c.finished);
    }
}

}  // namespace
