// Operations on the target through single transfer-agent commands: each
// command line compared whole, and what a failed command leaves behind.
#include <functional>
#include <string>

#include "transfer_fixture.h"

namespace {

using jobtest::TransferTest;

// The satellite prefix as it stands in a command line: \\target\ escaped.
const std::string kSat = R"(\\\\target\\)";
const std::string kRemoteDir = "/opt/vantorix/satellite/jobs/ctl_job17_1";

class TargetOperations : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        job_.set_text(jcf::kRemoteDirInControllerFormat, kRemoteDir);
        job_.set_text(jcf::kRemoteVantorixDir13InControllerFormat, "/opt/vantorix");
        job_.set_text(jcf::kSatelliteFileSystem, "File System");
        job_.set_text(jcf::kControllerFileSystem, "File System");
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        job_.write("script_default", "status\t1\n");
    }

    // The qualifiers every operation's line ends with.
    std::string tail(const char* log) const {
        return R"( -user="bob" -domain="CORP" -password="p\"w\\d" -send_timeout="60")"
               R"( -recv_timeout="60" -connect_timeout="60" -log_file=")" +
               job_.path(log) + "\" -nocontext_file";
    }
};

TEST_F(TargetOperations, CommandTextsAreExact) {
    struct Case {
        const char* name;
        std::function<void(jobtest::JobFixture&)> setup;
        std::function<int(conf_handle*)> run;
        std::string text;  // the command text, as the command library gets it
        const char* log;
    };
    const std::string list = job_.path("target_pre_delete.rpl");
    const std::string remote_list = "\"" + kSat + kRemoteDir + "/target_pre_delete.rpl\"";
    const std::string delete_head =
        "\"" + list + "\"" + remote_list + " -log_format=full -replace -type=text  -remote_sync";
    auto ovs_satellite = [](jobtest::JobFixture& job) {
        job.set_text(jcf::kSatelliteFileSystem, "OVS");
    };
    const Case cases[] = {
        {"mkdir", nullptr, [](conf_handle* job) { return create_remote_dir(job, "/data/x"); },
         R"( -execute_only="target" -log_format=full -remote_command=__mkdir__ -remote_sync)"
         R"( -remote_param="/data/x")",
         "create_dir.log"},
        {"delete one file", nullptr,
         [](conf_handle* job) { return delete_remote_file(job, "/tmp/a \"b\".txt"); },
         R"( -execute_only="target" -log_format=full -remote_command=__delete__ -remote_sync)"
         R"( -remote_param="/tmp/a \"b\".txt")",
         "delete_file.log"},
        {"delete remote list", nullptr,
         [](conf_handle* job) { return delete_remote_list(job, "target_pre_delete.rpl", 0); },
         delete_head + R"( -remote_command=__delete_from_list__  -remote_param="%1%t" )",
         "delete_remote_list.log"},
        {"move remote list even on OVS", ovs_satellite,
         [](conf_handle* job) { return delete_remote_list(job, "target_pre_delete.rpl", 1); },
         delete_head + " -remote_command=__move_from_list__", "delete_remote_list.log"},
        {"OVS remote list on a Unix satellite", ovs_satellite,
         [](conf_handle* job) { return delete_remote_list(job, "target_pre_delete.rpl", 0); },
         delete_head + R"( -remote_command="/opt/vantorix/common/sh_ovs_delete")" +
             R"( -remote_param="\")" + "/opt/vantorix/satellite/jobs/ctl_job17_1" +
             R"(/target_pre_delete.rpl\"")",
         "delete_remote_list.log"},
        {"OVS installation with its separator",
         [](jobtest::JobFixture& job) {
             job.set_text(jcf::kSatelliteFileSystem, "OVS");
             job.set_text(jcf::kRemoteVantorixDir13InControllerFormat, "/opt/vantorix/");
         },
         [](conf_handle* job) { return delete_remote_list(job, "target_pre_delete.rpl", 0); },
         delete_head + R"( -remote_command="/opt/vantorix/common/sh_ovs_delete")" +
             R"( -remote_param="\")" + kRemoteDir + R"(/target_pre_delete.rpl\"")",
         "delete_remote_list.log"},
        {"ovs in another case is no OVS",
         [](jobtest::JobFixture& job) { job.set_text(jcf::kSatelliteFileSystem, "ovs"); },
         [](conf_handle* job) { return delete_remote_list(job, "target_pre_delete.rpl", 0); },
         delete_head + R"( -remote_command=__delete_from_list__  -remote_param="%1%t" )",
         "delete_remote_list.log"},
        {"delete local list", nullptr,
         [](conf_handle* job) { return delete_local_list(job, "target_pre_delete.rpl", 0); },
         R"( -execute_only -log_format=full -local_sync -local_command=__delete_from_list__)"
         R"( -local_param=")" +
             list + "\"",
         "delete_local_list.log"},
        {"move local list", nullptr,
         [](conf_handle* job) { return delete_local_list(job, "target_pre_delete.rpl", 1); },
         " -execute_only -log_format=full -local_sync -local_command=__move_from_list__",
         "delete_local_list.log"},
        {"OVS local list",
         [](jobtest::JobFixture& job) { job.set_text(jcf::kControllerFileSystem, "OVS"); },
         [](conf_handle* job) { return delete_local_list(job, "target_pre_delete.rpl", 0); },
         R"( -execute_only -log_format=full -local_sync -local_command=")" + job_.root() +
             R"(/install/common/sh_ovs_delete" -local_param=")" + list + "\"",
         "delete_local_list.log"},
        {"remove the job's directory", nullptr,
         [](conf_handle* job) { return delete_remote_dir_with_agent(job, 1); },
         R"( -execute_only="target" -log_format=full -remote_command=__rmdir__ -remote_sync)"
         R"( -remote_param=")" +
             kRemoteDir + "\"",
         "clean_remote.log"},
        {"remove listed directories", nullptr,
         [](conf_handle* job) { return delete_remote_dir_with_agent(job, 0); },
         "\"" + job_.path("remote_delete_list.rpl") + "\" \"" + kSat + kRemoteDir +
             R"(/" -log_format=full -remote_command=__rmdir_list__ -remote_sync -replace)"
             R"( -type=text -remote_param=")" +
             kRemoteDir + "/remote_delete_list.rpl\"",
         "clean_remote.log"},
        {"upload as text", nullptr,
         [](conf_handle* job) { return upload_file(job, "params.cf", 0); },
         "\"" + job_.path("params.cf") + "\" \"" + kSat + kRemoteDir +
             "/\" -type=text -log_format=full -replace",
         "upload_list.log"},
        {"upload binary", nullptr,
         [](conf_handle* job) { return upload_file(job, "params.cf", 1); },
         "\"" + job_.path("params.cf") + "\" \"" + kSat + kRemoteDir +
             "/\" -log_format=full -replace",
         "upload_list.log"},
        {"download between Unix hosts", nullptr,
         [this](conf_handle* job) {
             return download_file(job, "/r/list.rpl", job_.path("list.rpl").c_str(), 0);
         },
         " \"" + kSat + "/r/list.rpl\" \"" + job_.path("list.rpl") +
             "\" -type=text -log_format=full -replace",
         "download_file.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jobengine_reset_process_state();
        set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
        set_root_dir();
        ASSERT_EQ(set_default_qualifiers(job_.job()), 1);
        job_.set_text(jcf::kSatelliteFileSystem, "File System");
        job_.set_text(jcf::kControllerFileSystem, "File System");
        job_.set_text(jcf::kRemoteVantorixDir13InControllerFormat, "/opt/vantorix");
        if (c.setup) c.setup(job_);
        forget_commands();
        ASSERT_EQ(c.run(job_.job()), 1) << err_get_error_msg();
        EXPECT_EQ(only_command(), c.text + tail(c.log));
        EXPECT_NE(job_.read("local_cleanup.rpl").find(job_.path(c.log)), std::string::npos);
    }
}

TEST_F(TargetOperations, DownloadFromAnNtSatelliteTakesTheControllerForm) {
    job_.set_text(jcf::kRemoteOS, "NT");
    char* expected = std_convert_nt_to_unix("C:\\jobs\\x\\list.rpl");
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(download_file(job_.job(), "C:\\jobs\\x\\list.rpl", "/tmp/l", 1), 1);
    EXPECT_NE(only_command().find(kSat + expected + "\" \"/tmp/l\""), std::string::npos)
        << only_command();
    free(expected);
}

TEST_F(TargetOperations, FailuresReportOnlyForTheDeletions) {
    job_.write("script_default", "status\t4\tZLANE-E-NOFILE, no such list\n");
    ASSERT_EQ(core_report_init(), 1);
    EXPECT_EQ(create_remote_dir(job_.job(), "/data/x"), 0);
    EXPECT_EQ(job_.read("report.log").find("no such list"), std::string::npos);
    EXPECT_EQ(job_.get_lines(jcf::kLastMSG),
              (std::vector<std::string>{"ZLANE-E-NOFILE, no such list"}));
    EXPECT_EQ(delete_remote_list(job_.job(), "target_pre_delete.rpl", 0), 0);
    EXPECT_NE(job_.read("report.log")
                  .find("Failed to delete remote list with error:\n\t<ZLANE-E-NOFILE, no such "
                        "list>\n"),
              std::string::npos)
        << job_.read("report.log");
    EXPECT_EQ(delete_remote_dir_with_agent(job_.job(), 1), 0);
    EXPECT_NE(job_.read("report.log").find("Failed to delete remote directory with error:\n\t<"),
              std::string::npos);
}

TEST_F(TargetOperations, UnsafeNodesAndDirectoriesNeverReachAnAgent) {
    for (const char* dir : {"", "/", "C:\\", "/opt/../etc", "c:"}) {
        job_.set_text(jcf::kRemoteDir, dir);
        EXPECT_EQ(delete_remote_dir_with_agent(job_.job(), 1), 0) << dir;
    }
    jobengine_reset_process_state();
    set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
    job_.set_text(jcf::kRemoteNode, "sat\" -x");
    EXPECT_EQ(create_remote_dir(job_.job(), "/data/x"), 0);
    EXPECT_EQ(upload_file(job_.job(), "a", 1), 0);
    EXPECT_EQ(commands(), "");
}

// The security tool's log: a failing status in any case fails it, the lines
// after it are the reason, and nothing after "END" is read.
TEST_F(TransferTest, TheSecurityToolsLogIsReadUpToItsEnd) {
    struct Case {
        const char* log;
        int result;
        const char* reason;
    };
    const Case cases[] = {
        {"exported 3 items\nstatus=OK\nEND\n", 1, ""},
        {"status=error\ncannot reach <a>\nEND\nignored\n", 0, "\tcannot reach <a>\n"},
        {"status=ERROR: two\nfirst\nsecond\n", 0, "\tfirst\n\tsecond\n"},
        {"status=OK\nEND\nstatus=ERROR\n", 1, ""},
        {"status=ERR\nno end line\n", 1, ""},
        {"no status at all\n", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        job_.write("tool.log", c.log);
        EXPECT_EQ(check_export_log_header("tool.log"), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(err_get_error_msg()), c.reason);
        }
    }
    EXPECT_EQ(check_export_log_header("missing.log"), 0);
}

}  // namespace
