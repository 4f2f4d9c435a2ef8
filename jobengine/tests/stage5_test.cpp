// Stage 5: the pre-replication commands, local ones as real children and
// remote ones through a scripted connection server.
#include <gtest/gtest.h>
#include <nodelink.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fake_hub.h"
#include "in_process.h"
#include "run/job_keys.h"

namespace {

using nltest::Answer;
using nltest::FakeHub;
using nltest::Request;

class Stage5 : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        nodelink_init();
        ASSERT_EQ(core_report_init(), 1);
    }
    std::string report() { return job_.read("report.log"); }
    // A local command: a shell script of the test (running one is the job).
    std::string script(const std::string& body) {
        std::string path = job_.root() + "/command.sh";
        job_.write("../command.sh", "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
};

TEST_F(Stage5, NothingToRunWritesNothing) {
    EXPECT_EQ(core_pre_commands(job_.job()), 1);
    job_.set_text(jcf::kPreLocalCommand, "/bin/true");
    job_.set_bool(jcf::kLocalPreExecuted, true);
    EXPECT_EQ(core_pre_commands(job_.job()), 1);
    EXPECT_EQ(report(), "");
}

TEST_F(Stage5, LocalCommandRunsWithTheJobsEnvironment) {
    job_.set_text(jcf::kPreLocalCommand, script("echo \"$VX_JOB_NAME $VX_JOB_TYPE\"; env"));
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(core_pre_commands(job_.job()), 1) << report();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    std::string log = job_.read("pre_local_commands.log");
    EXPECT_EQ(log.rfind("nightly upload\n", 0), 0u) << log;
    EXPECT_NE(log.find("VX_RUNNING_AS=running as [jobuser]"), std::string::npos) << log;
    EXPECT_EQ(log.find("VX_SSL_KEY_PASS"), std::string::npos);
    EXPECT_FALSE(job_.exists("pre_local_commands.log_tmp"));
    EXPECT_TRUE(job_.get_bool(jcf::kLocalPreExecuted));
    EXPECT_GT(job_.get_int(jcf::kPreCommandsTime), 0);
    EXPECT_NE(report().find("Starting pre replication commands\n"), std::string::npos);
    EXPECT_NE(report().find("Finished pre replication commands\n"), std::string::npos);
}

TEST_F(Stage5, LocalCommandFailingWithACode) {
    std::string command = script("echo partial; exit 3");
    job_.set_text(jcf::kPreLocalCommand, command);
    EXPECT_EQ(core_pre_commands(job_.job()), 0);
    EXPECT_NE(report().find("Error executing local pre replication commands:\n\t"),
              std::string::npos);
    EXPECT_NE(report().find("EXE-E-USRIMGFAIL, image <" + command + "> exited with error code 3"),
              std::string::npos)
        << report();
    EXPECT_FALSE(job_.get_bool(jcf::kLocalPreExecuted));
    EXPECT_EQ(job_.read("pre_local_commands.log"), "partial\n");
}

TEST_F(Stage5, LocalCommandStoppedAtTheTimeOut) {
    job_.set_text(jcf::kPreLocalCommand, script("sleep 30"));
    job_.set_int(jcf::kPreCommandsTimeout, 1);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(core_pre_commands(job_.job()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_NE(report().find("TIMEOUT, execute command timed out"), std::string::npos) << report();
    EXPECT_TRUE(job_.exists("pre_local_commands.log"));
}

TEST_F(Stage5, RemoteCommandThroughTheSession) {
    FakeHub hub;
    std::string served = job_.root() + "/served.log";
    job_.write("../served.log", "remote ran\n");
    hub.on(13, 910, [](const Request&, Answer& a) { a.success().code(578); });
    hub.on(13, 1510,
           [&served](const Request&, Answer& a) { a.success().code(1511).att(192, served); });
    hub.on(13, 180, [](const Request&, Answer& a) { a.success().code(211); });
    job_.set_text(jcf::kRemoteNode, "127.0.0.1");
    job_.set_bool(jcf::kUseAlternatePorts, true);
    job_.set_int(jcf::kSatelliteInfoPort, hub.port());
    job_.set_text(jcf::kLocalOS, "Unix");
    job_.set_text(jcf::kRemoteOS, "Unix");
    job_.set_text(jcf::kPreRemoteCommand, "/opt/tools/prepare");
    job_.set_text(jcf::kPreLocalCommand, "/bin/true");
    job_.set_bool(jcf::kLocalPreExecuted, true);
    ASSERT_EQ(core_pre_commands(job_.job()), 1) << report() << err_get_error_msg();
    EXPECT_NE(report().find("Remote Command: '/opt/tools/prepare'\n"), std::string::npos);
    EXPECT_EQ(report().find("Local Command"), std::string::npos);
    EXPECT_TRUE(job_.get_bool(jcf::kRemotePreExecuted));
    EXPECT_EQ(job_.read("pre_remote_commands.log"), "remote ran\n");
    bool environment_sent = false;
    for (const Request& request : hub.commands())
        if (request.request == 1510) environment_sent = request.count(1518) > 0;
    EXPECT_TRUE(environment_sent);
}

}  // namespace

namespace {

class Stage15 : public Stage5 {};

TEST_F(Stage15, PostCommandSeesTheTransferCounters) {
    set_job_direction(0);
    job_.set_bool(jcf::kIsUpload, false);
    job_.set_int(jcf::kTotalTransferedFiles, 12);
    job_.set_text(jcf::kPostLocalCommand, script("env"));
    ASSERT_EQ(core_post_commands(job_.job()), 1) << report();
    std::string log = job_.read("post_local_commands.log");
    EXPECT_NE(log.find("VX_FILES_COPIED=12\n"), std::string::npos) << log;
    EXPECT_NE(log.find("VX_JOB_TYPE=download\n"), std::string::npos);
    EXPECT_EQ(log.find('<'), std::string::npos);
    EXPECT_TRUE(job_.get_bool(jcf::kLocalPostExecuted));
    EXPECT_NE(report().find("Finished post replication commands\n"), std::string::npos);

    job_.set_text(jcf::kPreLocalCommand, script("env"));
    ASSERT_EQ(core_pre_commands(job_.job()), 1);
    EXPECT_EQ(job_.read("pre_local_commands.log").find("VX_FILES_COPIED"), std::string::npos);
}

TEST_F(Stage15, PostCommandFailingWithACode) {
    job_.set_text(jcf::kPostLocalCommand, script("exit 3"));
    EXPECT_EQ(core_post_commands(job_.job()), 0);
    EXPECT_NE(report().find("Error executing local post replication commands:\n\t"),
              std::string::npos);
    EXPECT_NE(report().find("exited with error code 3"), std::string::npos);
    EXPECT_FALSE(job_.get_bool(jcf::kLocalPostExecuted));
}

}  // namespace
