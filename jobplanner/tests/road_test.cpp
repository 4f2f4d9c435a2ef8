// A job's road through the scheduler: submitted through the interface,
// run by the active daemon as its owner with the job environment, retried,
// completed and archived. The daemons run as real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "api_server.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/process.h"
#include "sched_root.h"
#include "store/store.h"

namespace {

using vxtest::SchedRoot;

class Road : public ::testing::Test {
  protected:
    void SetUp() override {
        if (user_.name().empty()) GTEST_SKIP() << "stages run as a second user, made as root";
        root_.set_server_conf(51, 1);   // active scan every second
        root_.set_server_conf(101, 1);  // archive scan every second
        root_.set_server_conf(31, 1);   // submit scan every second
        chmod(root_.root().c_str(), 0755);
        server_ = std::make_unique<vxtest::ApiServer>(&root_);
        active_ = std::make_unique<vxtest::Daemon>(&root_, "runnerlauncher", "active.pid");
        archive_ = std::make_unique<vxtest::Daemon>(&root_, "historylauncher", "archive.pid");
        intake_ = std::make_unique<vxtest::Daemon>(&root_, "intakelauncher", "submit.pid");
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, user_.name().c_str(),
                                       vxtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    void TearDown() override {
        sa_free_handle(&session_);
        intake_.reset();
        archive_.reset();
        active_.reset();
        server_.reset();
    }

    std::string submit(const std::string& parameters, std::vector<std::pair<int, int>> ints = {},
                       int run_option = 0, std::vector<std::pair<int, std::string>> texts = {}) {
        std::string dir = root_.sched_root() + "/tmp/submit_" + std::to_string(++count_);
        mkdir(dir.c_str(), 0755);
        chown(dir.c_str(), user_.uid(), user_.gid());
        vxtest::JobSpec spec;
        spec.user = user_.name();
        spec.password = vxtest::TestUser::kPassword;
        spec.application = VX_TEST_STAGE;
        spec.parameters = parameters;
        spec.ints = std::move(ints);
        spec.run_option = run_option;
        spec.texts = std::move(texts);
        std::string text = vxtest::job_file_text(spec);
        char id[32] = "";
        EXPECT_TRUE(sa_submit(session_, text.c_str(), static_cast<int32_t>(text.size()),
                              dir.c_str(), id, sizeof id, 0))
            << err_get_error_msg();
        return id;
    }
    // Waits for the job to reach the archive and gives its final state bit.
    int archived_state(const std::string& id) {
        std::string file = root_.private_file(id + ".archive");
        if (!vxtest::eventually([&] { return jobplanner::file_exists(file); }, 120000)) return -1;
        int32_t state = 0;
        if (!sa_get_job_state(session_, id.c_str(), &state)) return -2;
        return state;
    }
    std::string runs(const std::string& id) {
        return vxtest::read_file(root_.sched_root() + "/archive/" + id + "/runs.log");
    }

    SchedRoot root_;
    vxtest::TestUser user_;
    std::unique_ptr<vxtest::ApiServer> server_;
    std::unique_ptr<vxtest::Daemon> active_;
    std::unique_ptr<vxtest::Daemon> archive_;
    std::unique_ptr<vxtest::Daemon> intake_;
    sa_session* session_ = nullptr;
    int count_ = 0;
};

TEST_F(Road, AJobRunsAsItsOwnerCompletesAndIsArchived) {
    std::string id = submit("code 3");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 256);  // completed successfully
    std::string log = runs(id);
    EXPECT_NE(log.find("VX_JOB_UNIQUE_ID=" + id), std::string::npos) << log;
    EXPECT_NE(log.find("VX_JOB_USER=" + user_.name()), std::string::npos);
    EXPECT_NE(log.find("VX_JOB_WORKING_DIR=" + root_.sched_root() + "/active/" + id),
              std::string::npos);
    EXPECT_NE(log.find("VX_JOB_DEMANDING_USER=\n"), std::string::npos);
    EXPECT_NE(log.find("VX_JOB_USER_CR="), std::string::npos);
    EXPECT_EQ(log.find("VX_JOB_RECOVERING"), std::string::npos);
    EXPECT_NE(log.find("uid=" + std::to_string(user_.uid())), std::string::npos);
    EXPECT_FALSE(jobplanner::file_exists(root_.private_file(id + ".active")));
    // The credential never reaches the job file or a log in the clear.
    for (const auto& entry : std::filesystem::directory_iterator(root_.root() + "/logs")) {
        std::string text = vxtest::read_file(entry.path().string());
        EXPECT_EQ(text.find(vxtest::TestUser::kPassword), std::string::npos) << entry.path();
    }
    std::string job_file = vxtest::read_file(root_.private_file(id + ".archive"));
    EXPECT_FALSE(job_file.empty());
    EXPECT_EQ(job_file.find(vxtest::TestUser::kPassword), std::string::npos);
}

// The daemon's client key pass phrase reaches the stage through an inherited
// pipe: never in its environment or on its command line, where /proc shows
// them.
TEST_F(Road, TheKeyPassPhraseReachesTheStageThroughAPipe) {
    const std::string phrase = "EnCiPhErEd-pass-phrase-4711";
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", "Color", REG_SZ, phrase.c_str(),
                              static_cast<uint32_t>(phrase.size() + 1), REG_ROOT_CURRENT_USER, 0),
        1)
        << err_get_error_msg();
    std::string id = submit("code 3");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 256);
    std::string log = runs(id);
    EXPECT_NE(log.find("VX_SSL_KEY_PASS_FD="), std::string::npos) << log;
    EXPECT_NE(log.find("key-pass=" + phrase + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("key-pass-in-environ=0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("key-pass-in-cmdline=0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("VX_SSL_KEY_PASS="), std::string::npos) << log;
}

TEST_F(Road, AKilledStageIsRetriedAndTheRerunKnowsIt) {
    // Recovery waits 1 s instead of 10.
    std::string id = submit("crash-then 3", {{SCHED_BASE_INTERVAL, 1}});
    EXPECT_EQ(archived_state(id), 256);
    std::string log = runs(id);
    size_t second = log.find("run\n", 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.substr(0, second).find("VX_JOB_RECOVERING"), std::string::npos);
    EXPECT_NE(log.substr(second).find("VX_JOB_RECOVERING=TRUE"), std::string::npos);
}

TEST_F(Road, FailuresEndInTheirFinalStates) {
    struct Case {
        const char* parameters;
        int state_bit;
    } cases[] = {
        {"code 7 broken", 64},  // failed without recovery
        {"code 0", 32},         // aborted
        {"exit 0", 64},         // no exit_info: a failure, recovery exhausted
        {"link", 64},           // a planted link is no exit information
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) ids.push_back(submit(c.parameters, {{SCHED_NUMBER_OF_RETRIES, 0}}));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(archived_state(ids[i]), cases[i].state_bit) << cases[i].parameters;
    EXPECT_FALSE(jobplanner::file_exists(root_.sched_root() + "/archive/" + ids[3] + "/exit_info"));
}

std::string control_answer(sa_session* session, const std::string& request) {
    char* answer = nullptr;
    if (!sa_control(session, request.c_str(), static_cast<int32_t>(request.size()), &answer))
        return std::string("failed: ") + err_get_error_msg();
    std::string text = answer;
    sa_free(&answer);
    return text;
}

TEST_F(Road, ControlsHoldResumeAbortAndDelete) {
    std::string running = submit("wait-go 3");  // runs until aborted
    std::string polite = submit("wait-hold 3");
    // Wait until both run.
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return jobplanner::file_exists(root_.sched_root() + "/active/" + running +
                                           "/runs.log") &&
                   jobplanner::file_exists(root_.sched_root() + "/active/" + polite + "/runs.log");
        },
        90000));
    // Answers come in request order; an unknown id does not stop the rest.
    std::string request = "[a]\nJob Id=" + running +
                          "\nControl Type=3\n\n[b]\nJob Id=999999\nControl Type=0\n\n"
                          "[c]\nJob Id=" +
                          polite + "\nControl Type=1\nParameters=0 0\n";
    std::string answer = control_answer(session_, request);
    size_t first = answer.find("[0]"), second = answer.find("[1]"), third = answer.find("[2]");
    ASSERT_TRUE(first != std::string::npos && second != std::string::npos &&
                third != std::string::npos)
        << answer;
    EXPECT_NE(answer.find("cannot delete job", first), std::string::npos) << answer;
    EXPECT_NE(answer.find("Error Code=34328"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Error Code=34319", second), std::string::npos) << answer;
    // The polite job sees the hold file, ends, and waits in 300.
    int32_t state = 0;
    EXPECT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, polite.c_str(), &state) && state == 8; }, 90000));
    EXPECT_EQ(vxtest::read_file(root_.sched_root() + "/active/" + polite + "/hold.seen"),
              "HOLD_COMMAND 0 0\n");
    ASSERT_TRUE(sa_resume_job(session_, polite.c_str(), nullptr)) << err_get_error_msg();
    EXPECT_EQ(archived_state(polite), 256);

    ASSERT_TRUE(sa_abort_job(session_, running.c_str(), nullptr, nullptr));
    EXPECT_EQ(archived_state(running), 32);
    char* details = nullptr;
    int32_t length = 0, modified = 0;
    ASSERT_TRUE(
        sa_get_sched_details(session_, running.c_str(), nullptr, 1, &modified, &details, &length));
    EXPECT_NE(std::string(details, length).find("Job Aborted"), std::string::npos);
    sa_free(&details);
    // An archived job may be deleted.
    ASSERT_TRUE(sa_delete_job(session_, running.c_str(), nullptr));
    EXPECT_TRUE(vxtest::eventually(
        [&] { return !jobplanner::file_exists(root_.private_file(running + ".archive")); }, 90000));
    EXPECT_FALSE(jobplanner::file_exists(root_.sched_root() + "/archive/" + running));
}

// A job that runs once waits, held, while its execution window is shut,
// and starts when the window opens.
TEST_F(Road, AJobThatRunsOnceKeepsItsExecutionWindow) {
    auto window = [](const char* text) {
        return std::vector<std::pair<int, std::string>>{{PLANTABLES_EXEC_WINDOW, text}};
    };
    std::string never = submit("code 3", {}, 0, window("!(h:0-23)"));
    std::string always = submit("code 3", {}, 0, window("(h:0-23)"));
    // A window of the seconds from 6 to 20 seconds from now.
    int second = static_cast<int>(std::time(nullptr) % 60);
    std::string soon_window =
        "(s:" + std::to_string((second + 6) % 60) + "-" + std::to_string((second + 20) % 60) + ")";
    std::string soon = submit("code 3", {}, 0, window(soon_window.c_str()));
    int32_t state = 0;
    EXPECT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, soon.c_str(), &state) && state == 8; }, 5000))
        << "held until its window opens";
    EXPECT_EQ(archived_state(always), 256);
    EXPECT_EQ(archived_state(soon), 256);
    ASSERT_TRUE(sa_get_job_state(session_, never.c_str(), &state));
    EXPECT_EQ(state, 8) << "held";
    EXPECT_FALSE(jobplanner::file_exists(root_.sched_root() + "/active/" + never + "/runs.log"));
    std::string job_file = vxtest::read_file(root_.private_file(never + ".active"));
    EXPECT_NE(job_file.find("Out of execution timeframe"), std::string::npos) << job_file;
    ASSERT_TRUE(sa_abort_job(session_, never.c_str(), nullptr, nullptr));
    EXPECT_EQ(archived_state(never), 32);
}

std::string field(const std::string& file, const char* key);

void write_core_bp(const std::string& dir, std::vector<std::string> names) {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, keytables_get_sprd_core_bp_cf_table(),
                   keytables_get_sprd_core_bp_cf_keys_number());
    std::vector<char*> list;
    for (std::string& name : names) list.push_back(name.data());
    list.push_back(nullptr);
    conf_set_ml_string_field_by_const(handle, 2, list.data(), nullptr);
    conf_write(handle, (dir + "/core_bp.cf").c_str());
    conf_free_handle(&handle);
}

TEST_F(Road, ABreakpointHoldsTheJobUntilItIsNoLongerSet) {
    std::string id = submit("break-then brk_b4_transfer");
    std::string dir = root_.sched_root() + "/active/" + id;
    write_core_bp(dir, {"brk_b4_transfer"});
    int32_t state = 0;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, id.c_str(), &state) && state == 512; }, 90000));
    sa_last_bp last{nullptr, 0};
    ASSERT_TRUE(sa_get_job_last_reported_bp(session_, id.c_str(), &last))
        << sa_get_last_error(session_);
    EXPECT_STREQ(last.name, "brk_b4_transfer");
    EXPECT_EQ(last.value, 1700000000);
    sa_free(&last.name);

    // One breakpoint command is pending at a time: each waits for the last.
    auto is_set = [&](const char* name, int32_t expected) {
        int32_t set = -1;
        return vxtest::eventually(
            [&] { return sa_is_bp_set(session_, id.c_str(), name, &set) && set == expected; },
            90000);
    };
    sa_bp_entry entries[] = {{"a", 1}, {"b", 2}};
    ASSERT_TRUE(sa_set_job_bp(session_, id.c_str(), entries, 2, nullptr));
    ASSERT_TRUE(is_set("b", 1));
    sa_bp_entry more[] = {{"c", 4}};
    ASSERT_TRUE(sa_add_job_bp(session_, id.c_str(), more, 1, nullptr));
    ASSERT_TRUE(is_set("c", 1));
    const char* gone[] = {"a"};
    ASSERT_TRUE(sa_delete_job_bp(session_, id.c_str(), gone, 1, nullptr));
    EXPECT_TRUE(is_set("a", 0));
    EXPECT_TRUE(is_set("b", 1));
    // The coordinator clears the breakpoint: the job runs on and completes.
    write_core_bp(dir, {"another"});
    EXPECT_EQ(archived_state(id), 256);
}

TEST_F(Road, ALowerPriorityWaitsForAHigherOne) {
    // The higher job runs until the lower one is seen held.
    std::string high = submit("wait-go 3", {{SCHED_JOB_PRIORITY, 5}});
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return jobplanner::file_exists(root_.sched_root() + "/active/" + high + "/runs.log");
        },
        90000));
    std::string low = submit("code 3", {{SCHED_JOB_PRIORITY, 3}});
    int32_t state = 0;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, low.c_str(), &state) && state == 1024; }, 90000));
    std::string file = root_.private_file(low + ".active");
    std::string text = vxtest::read_file(file);
    EXPECT_NE(text.find("QMT-I-Job is held due to insufficient priority"), std::string::npos);
    EXPECT_NE(text.find("Hold Mode=2"), std::string::npos);
    vxtest::write_file(root_.sched_root() + "/active/" + high + "/go", "");
    EXPECT_EQ(archived_state(high), 256);
    EXPECT_EQ(archived_state(low), 256);
}

std::string field(const std::string& file, const char* key) {
    std::string text = vxtest::read_file(file);
    size_t at = text.find(std::string("\n") + key + "=");
    if (at == std::string::npos) return std::string();
    at += std::strlen(key) + 2;
    std::string value = text.substr(at, text.find('\n', at) - at);
    if (!value.empty() && value.back() == '\r') value.pop_back();  // cf lines end in CRLF
    return value;
}

// A job that runs once at a time waits from its submit: it records the time
// it started, as a job that starts at once does.
TEST_F(Road, AJobThatRunsOnceRecordsWhenItStarted) {
    int32_t at = static_cast<int32_t>(std::time(nullptr)) + 2;
    std::string id = submit("code 3", {{SCHED_HOLD_UNTIL, at}}, 1);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(archived_state(id), 256);
    std::string record = root_.private_file(id + ".archive");
    long started = std::atol(field(record, "Start Time").c_str());
    EXPECT_GE(started, at) << vxtest::read_file(record);
    EXPECT_LE(started, std::atol(field(record, "End Time").c_str()));
}

TEST_F(Road, RecurringAndOnDemandJobsStartInstances) {
    // Every 60 minutes: the first instance starts at once.
    std::string recurring = submit("code 3", {{10403, 60}}, 2);
    std::string on_demand = submit("code 3", {}, 10);
    std::string recurring_file = root_.private_file(recurring + ".submit");
    std::string child;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return !(child = field(recurring_file, "Child Id")).empty(); }, 90000));
    EXPECT_EQ(archived_state(child), 256);
    EXPECT_EQ(field(root_.private_file(child + ".archive"), "Father Id"), recurring);
    EXPECT_TRUE(
        jobplanner::file_exists(root_.sched_root() + "/private/filter/" + child + ".fsched"));
    int32_t state = 0;
    ASSERT_TRUE(sa_get_job_state(session_, recurring.c_str(), &state));
    EXPECT_EQ(state, 2);  // scheduled, waiting for its next time

    // A run on demand, once the job is scheduled.
    ASSERT_TRUE(vxtest::eventually(
        [&] { return sa_get_job_state(session_, on_demand.c_str(), &state) && state == 2; },
        90000));
    std::string request = "[demand]\nJob Id=" + on_demand + "\nControl Type=5\n";
    char* answer = nullptr;
    ASSERT_TRUE(
        sa_control(session_, request.c_str(), static_cast<int32_t>(request.size()), &answer));
    EXPECT_NE(std::string(answer).find("Result=1"), std::string::npos) << answer;
    sa_free(&answer);
    std::string demand_file = root_.private_file(on_demand + ".submit");
    std::string instance;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return !(instance = field(demand_file, "Child Id")).empty(); }, 90000));
    EXPECT_EQ(archived_state(instance), 256);
    // The demanding user's password never lies in the job's files readably.
    EXPECT_EQ(vxtest::read_file(demand_file).find(vxtest::TestUser::kPassword), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Road, TheSubmitDaemonKeepsTheEraserAndRunsItsInstance) {
    std::string eraser = root_.private_file("eraser.submit");
    ASSERT_TRUE(
        vxtest::eventually([&] { return field(eraser, "Child Id") == "active_eraser"; }, 90000));
    // The instance runs through the active and archive daemons like any job
    // (here without an eraser program, so it fails and is archived).
    EXPECT_TRUE(vxtest::eventually(
        [&] { return jobplanner::file_exists(root_.private_file("active_eraser.archive")); },
        90000));
    EXPECT_EQ(field(eraser, "Job Id"), "eraser");
}

}  // namespace
