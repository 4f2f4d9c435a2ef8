// The C API against a real controller on loopback: the connection server
// over TLS and the scheduler's daemons (a test stage in the job engine's
// place). A program's road (connect, submit, follow, hold, resume, purge)
// through the qmt_ functions, a shell's road through qmtcli, and the
// health check of the running daemons.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>

#include "controller_road.h"
#include "jobctl.h"
#include "jobctl_env.h"
#include "platform/process.h"

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// The job fields of a submit; the stage reads what to do from the
// application parameters the console's defaults carry.
const char* const kJob =
    " -satellite=127.0.0.1 -user=nobody -password=none "
    "-source_directory=/data/source -target_directory=/data/target";

class HubRoad : public ::testing::Test, protected hubtest::ControllerRoad {
  protected:
    HubRoad() : ControllerRoad("vxjc") {}
    void SetUp() override {
        if (!start_controller()) GTEST_SKIP() << "jobs run as a user of their own, made as root";
        stage_does("code 3");
    }
    void TearDown() override {
        if (session_ != nullptr) qmt_disconnect(session_);
        stop_controller();
        qmt_set_port(0);
        qmt_set_use_ssl(0);
    }
    void connect() {
        qmt_set_port(server->port());
        qmt_set_use_ssl(1);
        ASSERT_EQ(qmt_connect("127.0.0.1", user.name().c_str(), hubtest::TestUser::kPassword, "",
                              "", &session_),
                  QMT_API_SUCCESS)
            << error();
    }
    std::string error() const {
        char text[4096] = "";
        qmt_get_error_msg(text, sizeof text);
        return text;
    }
    // The job's state as a program reads it; -1 once it is gone.
    int state_of(const std::string& id) {
        job_basic_info record{};
        if (qmt_get_job_basic_info(nullptr, &record, id.c_str(), session_) != QMT_API_SUCCESS)
            return -1;
        return record.state;
    }
    bool reaches(const std::string& id, int state) {
        return vxtest::eventually([&] { return state_of(id) == state; }, 60000);
    }
    session_handle session_ = nullptr;
};

TEST_F(HubRoad, AProgramSubmitsFollowsHoldsResumesAndPurges) {
    connect();
    stage_does("wait-hold 3");
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    ASSERT_EQ(qmt_submit((std::string("-name=road") + kJob).c_str(), id, session_), QMT_API_SUCCESS)
        << error();
    ASSERT_NE(id[0], '\0');
    ASSERT_TRUE(
        vxtest::eventually([&] { return fs::exists(active_dir(id) + "/runs.log"); }, 30000));
    job_basic_info record{};
    ASSERT_EQ(qmt_get_job_basic_info(nullptr, &record, id, session_), QMT_API_SUCCESS) << error();
    EXPECT_STREQ(record.name, "road");
    EXPECT_STREQ(record.target_dir, "/data/target");

    ASSERT_EQ(qmt_hold_job(nullptr, id, session_), QMT_API_SUCCESS) << error();
    ASSERT_TRUE(reaches(id, QMT_API_HOLD)) << "last state " << state_of(id);
    ASSERT_EQ(qmt_resume_job(nullptr, id, session_), QMT_API_SUCCESS) << error();
    ASSERT_TRUE(reaches(id, QMT_API_COMPLETED_SUCCESS)) << "last state " << state_of(id);

    char** ids = nullptr;
    ASSERT_EQ(qmt_get_jobs(nullptr, &ids, session_), QMT_API_SUCCESS) << error();
    ASSERT_NE(ids, nullptr);
    EXPECT_STREQ(ids[0], id);
    qmt_free_jobs(ids);

    ASSERT_EQ(qmt_purge(" -state=(completed)", session_), QMT_API_SUCCESS) << error();
    EXPECT_TRUE(vxtest::eventually([&] { return state_of(id) == -1; }, 30000))
        << "the purged job is no longer listed";
}

TEST_F(HubRoad, ARefusedControlCarriesTheServersText) {
    connect();
    jctest::OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("abort -job_id=987654", session_), QMT_API_ERROR);
    std::string text = out.text();
    EXPECT_THAT(text, HasSubstr("error aborting job <987654>"));
    EXPECT_THAT(text, HasSubstr("QMTAPI-E-CON"));
}

// A job id names one job: show finds a continuous-update job (kind 8) by
// its id whatever kinds the thread asks for, and a preview of a job the
// controller does not know says so once.
TEST_F(HubRoad, AJobIdFindsAJobOfAnyKindAndAMissingPreviewSaysSoOnce) {
    connect();
    // A client of continuous update submits kind 8 jobs, from the defaults
    // of its own part of the installation (here the same files).
    install.set_j5_root("");
    ASSERT_EQ(jobctl_set_application_type(0x121 | 0x2), 1);
    char id[JOBCTL_RESULT_TEXT_SIZE] = "";
    int submitted = qmt_submit((std::string("-name=cu") + kJob).c_str(), id, session_);
    ASSERT_EQ(jobctl_set_application_type(0x121), 1);
    ASSERT_EQ(submitted, QMT_API_SUCCESS) << error();
    {
        jctest::OutputCapture out;
        EXPECT_EQ(jobctl_do_command_ex(
                      (std::string("show -noinformation -query=detailed -job_id=") + id).c_str(),
                      session_),
                  QMT_API_SUCCESS)
            << out.text();
        EXPECT_THAT(out.text(), HasSubstr("successfully displayed <1> jobs"));
        EXPECT_THAT(out.text(), HasSubstr("cu"));
    }
    jctest::OutputCapture out;
    EXPECT_EQ(jobctl_do_command_ex("preview -job_id=987654", session_), QMT_API_ERROR);
    std::string text = out.text();
    const std::string reason = "job id <987654> not found";
    size_t first = text.find(reason);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(reason, first + 1), std::string::npos) << "said twice:\n" << text;
}

// qmtcli with the command on standard input (no password among the
// process's arguments); its standard output and exit status.
int qmtcli(const std::string& line, std::string* output) {
    vxtest::TempDir dir;
    vxtest::write_file(dir.file("in"), line);
    std::string command =
        std::string(VX_QMTCLI) + " < " + dir.file("in") + " > " + dir.file("out") + " 2>&1";
    int status = std::system(command.c_str());
    *output = vxtest::read_file(dir.file("out"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HubRoad, AShellSetsItsDefaultsSubmitsAndFollowsThroughQmtcli) {
    std::string out;
    ASSERT_EQ(
        qmtcli("set -controller=127.0.0.1 -controller_port=" + std::to_string(server->port()) +
                   " -controller_ssl -controller_user=" + user.name() +
                   " -controller_password=" + hubtest::TestUser::kPassword,
               &out),
        0)
        << out;
    ASSERT_EQ(qmtcli(std::string("submit -name=shell") + kJob, &out), 0) << out;
    const std::string said = "job <";
    ASSERT_THAT(out, HasSubstr(said));
    std::string id = out.substr(out.find(said) + said.size());
    id = id.substr(0, id.find('>'));

    auto tagged_state = [&] {
        std::string shown;
        if (qmtcli("show -noinformation -query=detailed -output_style=tagged -job_id=" + id,
                   &shown) != 0)
            return std::string();
        size_t at = shown.find("<state>");
        return at == std::string::npos ? std::string()
                                       : shown.substr(at + 7, shown.find("</state>") - at - 7);
    };
    EXPECT_TRUE(vxtest::eventually([&] { return tagged_state() == "Completed"; }, 60000))
        << "last state <" << tagged_state() << ">";
    EXPECT_EQ(qmtcli("show -job_id=" + id, &out), 0);
    EXPECT_THAT(out, HasSubstr("successfully displayed <1> jobs"));
}

TEST_F(HubRoad, TheHealthCheckFindsEveryDaemonAndTheController) {
    // The performance daemon's place is taken by the interface server.
    std::string id;
    ASSERT_TRUE(vx::platform::process::unique_id_of(api_server->pid(), &id));
    vxtest::write_file(sched_root.config("perform.pid"), id + "\n");
    std::string out;
    ASSERT_EQ(qmtcli("__health_check -local_scheduler", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Local Scheduler Health check has completed successfully."));

    // The kill file of the daemon whose place the interface server takes:
    // a real daemon would see its own and stop before the check looks.
    vxtest::write_file(sched_root.config("perform.kill"), "");
    EXPECT_EQ(qmtcli("__health_check -local_scheduler", &out), 1);
    EXPECT_THAT(out, HasSubstr("perform.kill> exists."));
    fs::remove(sched_root.config("perform.kill"));

    ASSERT_EQ(qmtcli("set -controller=127.0.0.1 -controller_ssl -controller_port=" +
                         std::to_string(server->port()) + " -controller_user=" + user.name() +
                         " -controller_password=" + hubtest::TestUser::kPassword,
                     &out),
              0)
        << out;
    ASSERT_EQ(qmtcli("__health_check", &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Controller \"127.0.0.1\" is up and running"));
}

}  // namespace
