// A change-password run without a display: the command line, the report's
// path, the progress steps, the parameters and defaults files, and the
// worker, its report cycle and the stop of a run against a scripted host.
#include "admintools/password_util_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "admintools/password_util_conf.h"
#include "baselib/api_runner.h"
#include "baselib/conf.h"
#include "baselib/string_lists.h"
#include "keytables.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- Names and command line ----

// The words the connection server starts the utility with.
std::vector<std::string> Words(const CString& line) {
    ml_list words = nullptr;
    EXPECT_EQ(api_split_command_line(line.utf8_str().data(), &words), 1);
    std::vector<std::string> out;
    for (char** word = words; word != nullptr && *word != nullptr; ++word) out.emplace_back(*word);
    ml_free(words);
    return out;
}

TEST(PasswordUtilNames, CommandLineNamesTheFourFilesAndAddsTheTraceFlag) {
    CString line;
    ASSERT_TRUE(PasswordUtilCommandLine("/r/temp/p.cf", "/r/logs/rep.log", "/r/temp/e.cf",
                                        "/r/temp/u.cf", true, false, line));
    // Each value reaches the utility as one quoted word, whose quotes its
    // qualifier parser drops.
    EXPECT_EQ(Words(line),
              (std::vector<std::string>{
                  "change", "-params_file=\"/r/temp/p.cf\"", "-report_file=\"/r/logs/rep.log\"",
                  "-exit_file=\"/r/temp/e.cf\"", "-user_exit_file=\"/r/temp/u.cf\""}));
    // A Unix host gets the outer quotes.
    EXPECT_TRUE(line.Contains("-params_file=\"\\\"/r/temp/p.cf\\\"\"")) << line;
    ASSERT_TRUE(PasswordUtilCommandLine("C:\\r\\p.cf", "C:\\r\\rep.log", "C:\\r\\e.cf",
                                        "C:\\r\\u.cf", false, true, line));
    EXPECT_TRUE(line.StartsWith("change -params_file=\\\"C:")) << line;
    EXPECT_TRUE(line.EndsWith(" -debug_mask=all")) << line;
    EXPECT_EQ(Words(line).size(), 6u);
}

TEST(PasswordUtilNames, TheReportLiesInTheLogsDirectoryWhateverTheRootHolds) {
    const CString reserved = "/opt/vx/temp/console-0/__em_change_password_utility_report__h1.log";
    EXPECT_EQ(PasswordUtilReportPath("/opt/contemp/logs", reserved),
              "/opt/contemp/logs/__em_change_password_utility_report__h1.log");
    EXPECT_EQ(PasswordUtilReportPath("/srv/temp/vx/logs/", reserved),
              "/srv/temp/vx/logs/__em_change_password_utility_report__h1.log");
}

// The question before a run names the account (with its domain when it has
// one), each identity in the order listed and, when one of them names the
// host itself, each of the host's forms the utility adds to the list: the
// host's own name by name when the host is this machine, in words otherwise.
TEST(PasswordUtilNames, TheQuestionBeforeARunNamesTheAccountAndEachIdentity) {
    CStringArray addresses;
    addresses.Add("192.0.2.7");
    addresses.Add("198.51.100.3");
    const CString unknown = "\tthe name <vm> gives itself\n\tevery other address of <vm>\n";
    const struct {
        std::vector<const char*> typed;
        const char* ownName;  // the name the host gives itself, when known
        CString added;        // empty: nothing is added
    } cases[] = {
        {{"web01", "10.1.2.3"}, "", ""},
        {{"web01", "10.1.2.3"}, "vmhost", ""},
        {{"web01", "localhost"}, "", "\t127.0.0.1\n\tvm\n\t192.0.2.7\n\t198.51.100.3\n" + unknown},
        {{"VM"}, "", "\tlocalhost\n\t127.0.0.1\n\t192.0.2.7\n\t198.51.100.3\n" + unknown},
        {{"198.51.100.3", "127.0.0.1"}, "", "\tlocalhost\n\tvm\n\t192.0.2.7\n" + unknown},
        // The host is this machine, reached as localhost: its own name is
        // listed, and its addresses are all there are.
        {{"localhost"}, "vmhost", "\t127.0.0.1\n\tvm\n\tvmhost\n\t192.0.2.7\n\t198.51.100.3\n"},
        {{"VMHOST"}, "vmhost", "\tlocalhost\n\t127.0.0.1\n\tvm\n\t192.0.2.7\n\t198.51.100.3\n"},
    };
    for (const auto& c : cases) {
        CStringArray hosts;
        CString listed;
        for (const char* host : c.typed) {
            hosts.Add(host);
            listed += CString("\t") + host + "\n";
        }
        const CString text =
            PasswordUtilRunQuestion(hosts, "alice", "", "vm", addresses, c.ownName);
        EXPECT_TRUE(
            text.StartsWith("The password of <alice> will be changed in the credentials "
                            "that host <vm> keeps for these identities:\n" +
                            listed + "\n"))
            << text;
        EXPECT_TRUE(text.EndsWith("\n\nRun the change?")) << text;
        if (c.added.empty()) {
            EXPECT_EQ(text.Find("itself"), wxNOT_FOUND) << text;
        } else {
            EXPECT_NE(text.Find("itself, so its credentials kept under these identities are "
                                "changed too:\n" +
                                c.added + "\nRun the change?"),
                      wxNOT_FOUND)
                << text;
        }
    }
    CStringArray hosts;
    hosts.Add("web01");
    EXPECT_NE(PasswordUtilRunQuestion(hosts, "alice", "corp", "ctl1").Find("<corp\\alice>"),
              wxNOT_FOUND);
}

// ---- Progress steps ----

TEST(PasswordUtilProgress, TicksSlowDownStandStillAndJump) {
    struct Case {
        int position, interval;
        bool aborted;
        int status;
        ProgressTick expected;
    };
    const Case cases[] = {
        // Up to 70 one step at the same period.
        {0, 400, false, es_in_progress, {1, 400, false, false, false, false}},
        {70, 400, false, es_in_progress, {71, 400, false, false, false, false}},
        // Above 70 each tick lengthens the period by 100 ms.
        {71, 400, false, es_in_progress, {72, 500, true, false, false, false}},
        {97, 2900, false, 1, {98, 3000, true, false, false, false}},
        // No steps at 98 and above; the end of the range starts again.
        {98, 3000, false, es_in_progress, {98, 3000, false, false, false, false}},
        {100, 3000, false, es_in_progress, {0, 3000, false, false, false, false}},
        // Stop or the wizard's window gone.
        {10, 400, true, es_in_progress, {11, 400, false, true, true, false}},
        // A failure jumps to 80 and ends.
        {10, 400, false, es_failure, {80, 400, false, true, true, true}},
        {85, 400, false, es_failure, {86, 500, true, true, true, false}},
        // Success: to 79 first, then past 80 to the end of the range.
        {10, 400, false, es_success_execution_plus_report, {79, 400, false, false, false, true}},
        {77, 400, false, es_success_execution_plus_report, {78, 500, true, false, false, false}},
        {80, 400, false, es_success_execution_plus_report, {100, 500, true, true, true, true}},
    };
    for (const Case& c : cases) {
        ProgressTick tick = NextProgressTick(c.position, 0, 100, c.interval, c.aborted, c.status);
        SCOPED_TRACE(::testing::Message() << "position " << c.position << " status " << c.status);
        EXPECT_EQ(tick.position, c.expected.position);
        EXPECT_EQ(tick.interval, c.expected.interval);
        EXPECT_EQ(tick.reset, c.expected.reset);
        EXPECT_EQ(tick.stop, c.expected.stop);
        EXPECT_EQ(tick.stopped, c.expected.stopped);
        EXPECT_EQ(tick.repaint, c.expected.repaint);
    }
}

// ---- Parameters and defaults ----

class PasswordUtilConf : public ::testing::Test {
  protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    static std::string Row(conf_handle* handle, int row) {
        char* value = nullptr;
        conf_get_string_field_by_const(handle, row, &value);
        return value != nullptr ? value : "";
    }
    static int Flag(conf_handle* handle, int row) {
        int32_t value = -1;
        conf_get_bool_field_by_const(handle, row, &value);
        return value;
    }
    conf_handle* ReadBack(const std::string& path) {
        conf_handle* handle = NewPasswordUtilConf();
        EXPECT_EQ(conf_read_file_to_handle(handle, path.c_str()), 1);
        return handle;
    }
    vxtest::TempDir dir_;
};

TEST_F(PasswordUtilConf, TheDefaultsKeepWhatTheyHeldBesideTheirFirstThreeRows) {
    conf_handle* stored = NewPasswordUtilConf();
    ASSERT_NE(stored, nullptr);
    CStringArray before;
    before.Add("old-host");
    ASSERT_TRUE(FillPasswordUtilConf(stored, before, "bob", "CORP", nullptr, nullptr));
    CString oldPw = "Kept-Old", newPw = "Kept-New";
    ASSERT_TRUE(FillPasswordUtilConf(stored, before, "bob", "CORP", &oldPw, &newPw));
    ASSERT_EQ(conf_set_bool_field_by_const(stored, kPswRowIncludeLocal, 1), 1);
    ASSERT_EQ(conf_write(stored, file("defaults.cf").c_str()), 1);
    conf_free_handle(&stored);

    conf_handle* defaults = ReadBack(file("defaults.cf"));
    CStringArray hosts;
    CString user, domain;
    ASSERT_TRUE(ReadPasswordUtilDefaults(defaults, hosts, user, domain));
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0], "old-host");
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(domain, "CORP");
    CStringArray now;
    now.Add("web01");
    now.Add("10.0.0.7");
    ASSERT_TRUE(FillPasswordUtilConf(defaults, now, "alice", "", nullptr, nullptr));
    ASSERT_EQ(conf_write(defaults, file("defaults.cf").c_str()), 1);
    conf_free_handle(&defaults);

    struct stat info {};
    ASSERT_EQ(::stat(file("defaults.cf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    conf_handle* again = ReadBack(file("defaults.cf"));
    ASSERT_TRUE(ReadPasswordUtilDefaults(again, hosts, user, domain));
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[1], "10.0.0.7");
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(domain, "");
    EXPECT_EQ(Row(again, kPswRowOldPassword), "Kept-Old");
    EXPECT_EQ(Row(again, kPswRowNewPassword), "Kept-New");
    EXPECT_EQ(Flag(again, kPswRowIncludeLocal), 1);
    conf_free_handle(&again);
}

TEST_F(PasswordUtilConf, TheParametersCarryThePasswordsEncipheredAndIncludeLocalFalse) {
    conf_handle* run = NewPasswordUtilConf();
    CStringArray hosts;
    hosts.Add("hosta");
    CString oldPw = "Old-Pw-1", newPw = "New-Pw-2";
    ASSERT_TRUE(FillPasswordUtilConf(run, hosts, "alice", "DOM", &oldPw, &newPw));
    ASSERT_EQ(conf_write(run, file("params.cf").c_str()), 1);
    DropPasswordUtilSecrets(run);
    EXPECT_EQ(Row(run, kPswRowOldPassword), "");
    EXPECT_EQ(Row(run, kPswRowNewPassword), "");
    conf_free_handle(&run);

    std::string text = Read(file("params.cf"));
    EXPECT_EQ(text.find("Old-Pw-1"), std::string::npos);
    EXPECT_EQ(text.find("New-Pw-2"), std::string::npos);
    conf_handle* back = ReadBack(file("params.cf"));
    EXPECT_EQ(Row(back, kPswRowOldPassword), "Old-Pw-1");
    EXPECT_EQ(Row(back, kPswRowNewPassword), "New-Pw-2");
    EXPECT_EQ(Flag(back, kPswRowIncludeLocal), 0);
    conf_free_handle(&back);
}

// ---- The worker against a scripted host ----

// The report box as the run writes it.
class FakeBox : public PasswordUtilReportBox {
  public:
    bool Exists() override { return exists; }
    void SetText(const CString& value, bool mark) override {
        text = (mark ? "--> " : "") + value;
        ++sets;
    }
    void AppendText(const CString& value, bool) override { text += value; }
    size_t TextLength() override { return text.length(); }

    bool exists = true;
    CString text;
    int sets = 0;
};

// One scripted host: the run's states one per state check, the report as
// it stands at each cycle, and the calls that fail.
struct FakeHost {
    std::vector<int> states;  // the last one repeats
    // "-": no report on the host at that cycle.
    std::function<std::string(int cycle)> report = [](int) { return std::string("-"); };
    bool startFails = false;
    bool syncFails = false;
    bool checkFails = false;
    bool existFails = false;
    bool putFails = false;
    int cycles = 0;
    int checks = 0;
    int puts = 0;
    int kills = 0;
    int killMode = -1;
    int syncRuns = 0;
    int exitStatus = 0;
    std::vector<std::string> deleted;

    PasswordUtilCalls Calls() {
        PasswordUtilCalls calls;
        calls.fileExist = [this](nodelink_session*, const char*, int* exists) {
            ++cycles;
            if (existFails) return 0;
            *exists = report(cycles) != "-" ? 1 : 0;
            return 1;
        };
        calls.getFile = [this](nodelink_session*, const char*, const char* local) {
            std::ofstream(local, std::ios::trunc) << report(cycles);
            return 1;
        };
        calls.putFile = [this](nodelink_session*, const char*, const char*) {
            ++puts;
            return putFails ? 0 : 1;
        };
        calls.deleteFile = [this](nodelink_session*, const char* remote) {
            deleted.emplace_back(remote);
            return 1;
        };
        calls.startAsync = [this](nodelink_session*, const char*, char** id) {
            if (startFails) return 0;
            *id = strdup("run-7");
            return 1;
        };
        calls.runSync = [this](nodelink_session*, const char*, const char*) {
            ++syncRuns;
            return syncFails ? 0 : 1;
        };
        calls.checkAsync = [this](nodelink_session*, const char*, const char*, int* state,
                                  int* status, char** message) {
            if (checkFails) return 0;
            size_t at = std::min(static_cast<size_t>(checks), states.size() - 1);
            ++checks;
            *state = states[at];
            *status = exitStatus;
            *message = strdup("exit message");
            return 1;
        };
        calls.killAsync = [this](nodelink_session*, const char*, int mode, int* state) {
            ++kills;
            killMode = mode;
            *state = 1;
            return 1;
        };
        calls.freeBuffer = [](void* buffer) { free(buffer); };
        calls.pause = [](int) {};
        return calls;
    }
};

class PasswordUtilWorker : public ::testing::Test {
  protected:
    void SetUp() override {
        data_._session = reinterpret_cast<nodelink_session*>(&session_);
        data_._report_remote_filename = "/r/logs/rep.log";
        data_._report_local_filename = dir_.file("rep.log");
        data_._exit_filename = "/r/temp/exit.cf";
        data_._params_remote_filename = "/r/temp/params.cf";
        data_._params = "change -params_file=x";
        data_._report_ctrl = box_;
    }
    void TearDown() override {
        data_.SetExecutionId(nullptr);
        SetPasswordUtilCalls(previous_);
    }
    void Use(FakeHost& host) { previous_ = SetPasswordUtilCalls(host.Calls()); }

    int session_ = 0;
    vxtest::TempDir dir_;
    WorkingThreadStruct data_;
    std::shared_ptr<FakeBox> box_ = std::make_shared<FakeBox>();
    PasswordUtilCalls previous_;
};

TEST_F(PasswordUtilWorker, ARunEndsThroughItsStatesWithTheFinalReport) {
    struct Case {
        const char* name;
        std::vector<int> states;
        int finalStatus;
        int reportCycles;   // cycles until the worker ended
        const char* after;  // what follows the final report
    };
    const Case cases[] = {
        // Running, running, ended with its exit file: 1, then 2, then the
        // report read once more: 3.
        // The utility's own last word follows the final report.
        {"exit file", {0, 0, 1}, es_success_execution_plus_report, 4, "\n--> exit message\n"},
        // Ended without its exit file.
        {"no exit file", {0, 3}, es_failure, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.states = c.states;
        // The report grows by a line each cycle.
        host.report = [](int cycle) { return std::string(static_cast<size_t>(cycle), 'x'); };
        Use(host);
        data_.Reset();
        box_->text.clear();
        EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
        EXPECT_EQ(data_._status.load(), c.finalStatus);
        EXPECT_EQ(host.cycles, c.reportCycles);
        EXPECT_EQ(box_->text, CString(static_cast<size_t>(c.reportCycles), 'x') + c.after);
        // The parameters leave the host with the run.
        EXPECT_EQ(host.deleted, std::vector<std::string>{"/r/temp/params.cf"});
        SetPasswordUtilCalls(previous_);
    }
}

// A utility that failed says why in its own words after its final report.
TEST_F(PasswordUtilWorker, AFailedRunEndsWithTheUtilitysOwnWords) {
    FakeHost host;
    host.states = {0, 1};
    host.exitStatus = 1;
    host.report = [](int) { return std::string("the report\n"); };
    Use(host);
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(data_._status.load(), es_success_execution_plus_report);
    EXPECT_EQ(box_->text,
              "the report\n\n--> The change password utility failed (exit status 1):\n"
              "exit message\n");
}

// A utility that could not write its report (its user may not write the
// report's directory) ends the run as failed with what it said on ending,
// once the cycle after its end found no report either.
TEST_F(PasswordUtilWorker, AnEndWithoutAReportFailsWithTheUtilitysMessage) {
    FakeHost host;
    host.states = {0, 1};
    Use(host);
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(data_._status.load(), es_failure);
    EXPECT_EQ(host.cycles, 3);
    EXPECT_TRUE(box_->text.Contains("ended (exit status 0) and left no report.\nexit message\n"))
        << box_->text;
}

TEST_F(PasswordUtilWorker, AFailedStartShowsItsTextAfterTheReportAndEnds) {
    FakeHost host;
    host.startFails = true;
    host.states = {0};
    host.report = [](int) { return std::string("partial\n"); };
    Use(host);
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(data_._status.load(), es_failure);
    EXPECT_EQ(host.cycles, 1);
    EXPECT_EQ(host.checks, 0);
    EXPECT_TRUE(box_->text.StartsWith("partial\nExecution failure.\n")) << box_->text;
}

TEST_F(PasswordUtilWorker, AFailedStateCheckCountsAsFailure) {
    FakeHost host;
    host.checkFails = true;
    host.states = {0};
    Use(host);
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(data_._status.load(), es_failure);
    EXPECT_TRUE(box_->text.Contains("Failed to check execution status.\n")) << box_->text;
}

TEST_F(PasswordUtilWorker, TheBoxIsRewrittenOnlyWhenTheReportsLengthChanges) {
    FakeHost host;
    // Missing for two cycles, empty once, then growing, then steady.
    host.states = {0, 0, 0, 0, 0, 0, 1};
    host.report = [](int cycle) -> std::string {
        if (cycle == 1) return "-";
        if (cycle == 2) return "";
        if (cycle == 3) return "a\n";
        if (cycle == 4) return "a\nb\n";
        return "a\nb\nc\n";
    };
    Use(host);
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(data_._status.load(), es_success_execution_plus_report);
    // The start line, then one rewrite per new length (3, 4, 5); cycles 6
    // to 8 found the same length; the final one adds the utility's word.
    EXPECT_EQ(box_->sets, 5);
    EXPECT_EQ(box_->text, "a\nb\nc\n\n--> exit message\n");
}

TEST_F(PasswordUtilWorker, AReportThatCannotBeAskedForReplacesTheBox) {
    FakeHost host;
    host.existFails = true;
    host.states = {0, 1};
    Use(host);
    data_._bStarted = 1;
    EXPECT_FALSE(DoReport(&data_));
    EXPECT_TRUE(box_->text.StartsWith("Report retrieving failure.\n")) << box_->text;
    // The cycle ended before the state check.
    EXPECT_EQ(host.checks, 0);
}

TEST_F(PasswordUtilWorker, TheOldModeRunsOnceThenReadsTheReport) {
    FakeHost host;
    host.report = [](int) { return std::string("done\n"); };
    Use(host);
    data_._bNewExecutionVersion = 0;
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(host.syncRuns, 1);
    EXPECT_EQ(host.checks, 0);
    EXPECT_EQ(data_._status.load(), es_success_execution_plus_report);
    EXPECT_EQ(box_->text, "done\n");

    FakeHost failing;
    failing.syncFails = true;
    SetPasswordUtilCalls(failing.Calls());
    data_.Reset();
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(data_._status.load(), es_failure);
}

TEST_F(PasswordUtilWorker, AnAbortedRunEndsAtTheWorkersNextCheck) {
    FakeHost host;
    host.states = {0};
    Use(host);
    data_._abort = true;
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(host.cycles, 0);
    EXPECT_EQ(data_._status.load(), es_in_progress);
}

TEST_F(PasswordUtilWorker, AGoneBoxIsNotWritten) {
    FakeHost host;
    host.states = {1};
    host.report = [](int) { return std::string("x\n"); };
    Use(host);
    box_->exists = false;
    EXPECT_EQ(RunPasswordUtilWorker(&data_), 1);
    EXPECT_EQ(box_->sets, 0);
    EXPECT_EQ(data_._status.load(), es_success_execution_plus_report);
}

// ---- Stopping a run ----

TEST_F(PasswordUtilWorker, StopSendsTheRequestOnceAndKillsAfterFifteenChecks) {
    struct Case {
        const char* name;
        std::vector<int> states;
        bool putFails, checkFails;
        int checks, puts, kills;
    };
    const Case cases[] = {
        {"still running", {0}, false, false, 15, 1, 1},
        {"ends on the request", {0, 0, 1}, false, false, 3, 1, 0},
        {"request not sent", {0}, true, false, 1, 1, 1},
        {"check failed", {0}, false, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.states = c.states;
        host.putFails = c.putFails;
        host.checkFails = c.checkFails;
        Use(host);
        data_.Reset();
        char* id = strdup("run-7");
        data_.SetExecutionId(id);
        EXPECT_TRUE(KillPasswordUtilRun(&data_, dir_.file("user_exit"), "/r/temp/u.cf"));
        EXPECT_EQ(host.checks, c.checks);
        EXPECT_EQ(host.puts, c.puts);
        EXPECT_EQ(host.kills, c.kills);
        if (c.kills > 0) {
            EXPECT_EQ(host.killMode, 1);
        }
        // One report cycle at the end.
        EXPECT_EQ(host.cycles, 1);
        SetPasswordUtilCalls(previous_);
    }
}

TEST_F(PasswordUtilWorker, StopDoesNothingWithoutAnAsynchronousRun) {
    FakeHost host;
    host.states = {0};
    Use(host);
    EXPECT_TRUE(KillPasswordUtilRun(&data_, "l", "r"));  // no execution id
    data_.SetExecutionId(strdup("run-7"));
    data_._bNewExecutionVersion = 0;
    EXPECT_TRUE(KillPasswordUtilRun(&data_, "l", "r"));
    data_._bNewExecutionVersion = 1;
    data_._status = es_execution_finished;
    EXPECT_TRUE(KillPasswordUtilRun(&data_, "l", "r"));
    EXPECT_EQ(host.checks + host.puts + host.kills + host.cycles, 0);
}

}  // namespace
