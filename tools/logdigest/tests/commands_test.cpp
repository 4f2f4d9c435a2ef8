// Both file-list commands as a job runs them.
#include <unistd.h>

#include <filesystem>

#include "keytables.h"
#include "smtp_server.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Outcome;

const char kUpload[] =
    "File size : 1234 bytes\n"
    "ZLANE-S-FILE_COPIED, file '/src/a.txt', Zephlaned to file '\\\\node1\\dst\\a.txt'\n"
    "Transfer ended at : Fri Dec 18 00:56:46 2026\n"
    "next\n";

class Commands : public tooltest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The sender is found in the controller's program directory.
        fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/notifier",
                           root() + "/controller/bin/notifier");
    }

    std::map<std::string, std::string> job(const std::string& name = "nightly") {
        std::map<std::string, std::string> env{{"VX_JOB_UNIQUE_ID", "J1"},
                                               {"VX_JOB_COMPLETION_STATUS", "SUCCESS"}};
        if (!name.empty()) env["VX_JOB_NAME"] = name;
        return env;
    }

    void write_mail_settings(int port) {
        conf_handle* handle = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&handle));
        ASSERT_TRUE(conf_set_table(handle, get_MailConfigTable(), get_Num_MailConfigTable()));
        std::string host = "127.0.0.1:" + std::to_string(port);
        EXPECT_TRUE(conf_set_string_field_by_const(handle, 2, host.c_str()));
        EXPECT_TRUE(conf_set_string_field_by_const(handle, 4, "vantorix@example.test"));
        EXPECT_TRUE(conf_write(handle, (root() + "/config/vx_mail.cf").c_str()));
        conf_free_handle(&handle);
    }

    static void set_extractor(const std::string& name, const std::string& value) {
        ASSERT_TRUE(new_reg_set_key_value(
            "SOFTWARE\\Vantorix\\TransferLogExtractor", name.c_str(), REG_SZ, value.c_str(),
            static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0));
    }

    int mail_copies_left(const std::string& dir) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("__VX__.", 0) == 0) ++count;
        return count;
    }
};

TEST_F(Commands, TheFullCommandKeepsTheListInTheTemplatesForm) {
    vxtest::write_file(work_file("transfer.log"), kUpload);
    vxtest::write_file(file("form"), "HEADER\nJob %j\nBODY\n%n:%d\nFOOTER\ndone\n");
    Outcome outcome = run_tool("logdigestfull", {"Unknown_Param", "none", file("form")}, job());
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(exit_info().code, 1);
    EXPECT_EQ(exit_info().message, "");
    EXPECT_EQ(vxtest::read_file(work_file("transfer_J1.log")),
              "Job %j\n\nnode1:dst\\a.txt\n\ndone\n");
    EXPECT_EQ(fs::status(work_file("transfer_J1.log")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// On this host "\" and blanks are bytes of a folder's name: only a
// trailing "/" goes from the output folder.
TEST_F(Commands, TheListGoesIntoTheOutputFolderNamed) {
    vxtest::write_file(work_file("transfer.log"), kUpload);
    vxtest::write_file(file("form"), "%n:%d\n");
    for (const char* folder : {"out\\", "out ", "out\xff"}) {
        SCOPED_TRACE(folder);
        fs::create_directories(file(folder));
        Outcome outcome = run_tool("logdigestfull", {file(folder), "none", file("form")}, job());
        ASSERT_EQ(outcome.status, 0) << outcome.output << exit_info().message;
        EXPECT_TRUE(fs::exists(file(folder) + "/transfer_J1.log"));
    }
    EXPECT_FALSE(fs::exists(file("out")));
}

TEST_F(Commands, AnExecutedListRunsInTheWorkingDirectoryWithItsValuesQuoted) {
    std::string log = kUpload;
    log.replace(log.find("/src/a.txt"), 10, "$(touch pwned)'x");
    vxtest::write_file(work_file("transfer.log"), log);
    vxtest::write_file(file("form"), "printf '%%s\\n' %s >> moved.txt");
    fs::create_directories(file("out"));
    Outcome outcome = run_tool("logdigestfull", {file("out/"), "execute", file("form")}, job());
    ASSERT_EQ(outcome.status, 0) << outcome.output << exit_info().message;
    EXPECT_EQ(exit_info().code, 1);
    EXPECT_TRUE(fs::exists(file("out/transfer_J1.bat")));
    EXPECT_EQ(vxtest::read_file(work_file("moved.txt")), "$(touch pwned)'x\n");
    EXPECT_FALSE(fs::exists(work_file("pwned")));
    EXPECT_TRUE(fs::exists(work_file("exec_transfer_extractor.log")));

    fs::remove(work_file("transfer.log"));
    fs::remove(work_file("exec_transfer_extractor.log"));
    outcome = run_tool("logdigestfull", {file("out"), "execute", file("form")}, job());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(exit_info().code, 1);
    EXPECT_FALSE(fs::exists(work_file("exec_transfer_extractor.log")))
        << "an empty list is not run";
}

TEST_F(Commands, TheFullCommandRefusesWhatItCannotDo) {
    fs::create_directories(file("out"));
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        const char* message;
    } cases[] = {
        {{"Unknown_Param", "none"},
         job(),
         2,
         "Failed in File List exit command - Not enough parameters were set for file list "
         "extraction"},
        {{"Unknown_Param", "Unknown_Param", "t"},
         job(),
         6,
         "Failed in File List exit command - Unknown Action Type was set"},
        {{"Unknown_Param", "none", "Unknown_Param"},
         job(),
         11,
         "Failed in File List exit command - Unknown Template File was set"},
        {{"Unknown_Param", "print", "t"},
         job(),
         18,
         "Failed in File List exit command: unknown action type"},
        {{"Unknown_Param", "email", "t"},
         job(),
         14,
         "Failed in File List exit command - not enough mail configuration parameters were set"},
        {{"Unknown_Param", "none", "t"}, {}, 0, "Failed to get Job Id"},
        {{file("missing/dir"), "none", "t"},
         job(),
         7,
         "Failed in File List exit command - error "
         "opening file <"},
    };
    for (const Case& c : cases) {
        fs::remove(work_file("exit_info"));
        Outcome outcome = run_tool("logdigestfull", c.args, c.env);
        EXPECT_EQ(outcome.status, c.status) << c.message;
        EXPECT_EQ(exit_info().code, 0) << c.message;
        EXPECT_EQ(exit_info().message.rfind(c.message, 0), 0u) << exit_info().message;
    }
    vxtest::write_file(work_file("transfer.log"), kUpload);
    Outcome outcome = run_tool("logdigestfull", {"Unknown_Param", "none", "t"}, job(""));
    EXPECT_EQ(outcome.status, 12);
    EXPECT_NE(exit_info().message.find("environment variable SCHED_ENV_JOB_NAME is missing"),
              std::string::npos);
    fs::remove(work_file("exit_info"));
    outcome = run_tool("logdigestfull", {"Unknown_Param", "none", "t"}, job(), true);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("environment variable SCHED_JOB_WORKING_DIR is missing"),
              std::string::npos);
    EXPECT_EQ(run_tool("logdigest", {}, job(), true).status, 4);
}

TEST_F(Commands, AMissingKeyTableLibraryIsToldInExitInfo) {
    // A common directory holding the foundation and the tools' library only.
    fs::create_directories(file("common"));
    for (const char* name : {"libbaselib.so", "libvxtools.so"})
        fs::create_symlink(std::string(VX_TOOLS_LIB_DIR) + "/" + name, file("common/") + name);
    set_setting("CommonDir", file("common"));
    Outcome outcome = run_tool("logdigestfull", {"Unknown_Param", "none", "t"}, job());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(exit_info().message, "exit command failed : failed to load keytables");
    set_setting("CommonDir", file("nothing"));
    fs::remove(work_file("exit_info"));
    EXPECT_EQ(run_tool("logdigestfull", {"Unknown_Param", "none", "t"}, job()).status, 1);
    EXPECT_EQ(run_tool("notifier", {"mail.cf"}, job()).status, 0);
    EXPECT_EQ(run_tool("scrubber", {}, job()).status, 101);
    EXPECT_FALSE(exit_info().exists) << "without the foundation nothing is written";
}

TEST_F(Commands, ListsAreMailedToEachRecipient) {
    if (access(tooltest::kPython, X_OK) != 0) GTEST_SKIP() << "needs python3 with aiosmtpd";
    tooltest::SmtpServer server("plain", file("smtp"));
    ASSERT_NE(server.port(), 0);
    write_mail_settings(server.port());
    vxtest::write_file(work_file("transfer.log"), kUpload);
    Outcome outcome =
        run_tool("logdigestfull",
                 {"Unknown_Param", "email", "none", "a@example.test", "b@example.test"}, job());
    ASSERT_EQ(outcome.status, 0) << outcome.output << exit_info().message;
    EXPECT_EQ(exit_info().code, 1);
    for (int n : {1, 2}) {
        std::string mail = server.mail(n);
        EXPECT_NE(mail.find(n == 1 ? "RCPT TO: a@example.test" : "RCPT TO: b@example.test"),
                  std::string::npos)
            << mail;
        EXPECT_NE(mail.find("Subject: Vantorix Job: <nightly> [Unique ID = <J1>] has completed "
                            "with status SUCCESS"),
                  std::string::npos)
            << mail;
        EXPECT_NE(mail.find("filename=\"transfer_J1.log\""), std::string::npos);
    }
    EXPECT_EQ(mail_copies_left(work()), 0) << "the mail copies are deleted";

    // The simple command: settings from the registry, the list in TempDirectory.
    fs::create_directories(file("lists"));
    vxtest::write_file(file("simple_form"), "got %d from %n\nsecond line\n");
    set_extractor("MailRecepient", "c@example.test");
    set_extractor("TemplateFile", file("simple_form"));
    set_extractor("TempDirectory", file("lists/"));
    outcome = run_tool("logdigest", {}, job());
    EXPECT_EQ(outcome.status, 1) << outcome.output << exit_info().message;
    EXPECT_EQ(exit_info().code, 1);
    EXPECT_EQ(vxtest::read_file(file("lists/transfer_J1.log")), "got dst\\a.txt from node1\n");
    EXPECT_NE(server.mail(3).find("RCPT TO: c@example.test"), std::string::npos);
    EXPECT_EQ(mail_copies_left(root() + "/temp"), 0);
}

TEST_F(Commands, AMailThatFailsFailsTheCommand) {
    write_mail_settings(tooltest::closed_port());
    vxtest::write_file(work_file("transfer.log"), kUpload);
    Outcome outcome =
        run_tool("logdigestfull", {"Unknown_Param", "email", "none", "a@example.test"}, job());
    EXPECT_EQ(outcome.status, 15);
    EXPECT_EQ(exit_info().message, "Failed in File List exit command: failed to send email");
    set_extractor("MailRecepient", "c@example.test");
    set_extractor("TempDirectory", file("lists"));
    fs::create_directories(file("lists"));
    outcome = run_tool("logdigest", {}, job());
    EXPECT_EQ(outcome.status, 0) << "the sender's status decides";
    EXPECT_EQ(exit_info().message, "exit command failed : failed to send mail");
}

}  // namespace
