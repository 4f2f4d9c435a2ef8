// notifysetup through a pipe: answers on standard input, vx_mail.cf read
// back, the test message taken by a local SMTP server.
#include <sys/stat.h>

#include <filesystem>

#include "keytables.h"
#include "smtp_server.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;

class NotifySetup : public tooltest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/notifier",
                           root() + "/controller/bin/notifier");
    }
    tooltest::Outcome setup(const std::string& answers) {
        set_input(answers);
        return run_tool("notifysetup", {}, {}, true, 120);
    }
    std::string mail_file() const { return root() + "/config/vx_mail.cf"; }
    std::string mail_field(const char* name) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        conf_set_table(h, get_MailConfigTable(), get_Num_MailConfigTable());
        char* value = nullptr;
        std::string out = "<none>";
        if (conf_read_file_to_handle(h, mail_file().c_str()) &&
            conf_get_string_field(h, "Params", name, &value))
            out = value != nullptr ? value : "";
        conf_free_handle(&h);
        return out;
    }
};

TEST_F(NotifySetup, SettingsAreWrittenAndTheTestMessageArrives) {
    tooltest::SmtpServer server("plain", file("smtp"));
    ASSERT_NE(server.port(), 0);
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    auto outcome = setup(host + "\n@bad\nsender@\nsender@example.test\nmaybe\nn\ny\ny\n" +
                         "nobody\nlucky@example.test\n\n");
    ASSERT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("invalid SMTP domain \n"), std::string::npos);
    EXPECT_NE(outcome.output.find("email address must include '@' ... \n"), std::string::npos);
    EXPECT_NE(outcome.output.find("Email sent :-) \n"), std::string::npos) << outcome.output;
    EXPECT_EQ(mail_field("From"), "sender@example.test");
    EXPECT_EQ(mail_field("SMTP Sender SMTP"), "example.test");
    struct stat facts {};
    ASSERT_EQ(stat(mail_file().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0644u);
    ASSERT_EQ(stat((root() + "/temp/test_mail.cf").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_NE(server.mail().find("Subject: Vantorix test email <123> test"), std::string::npos)
        << server.mail();
}

TEST_F(NotifySetup, EnterKeepsValuesAndNoAsksAgainWithTheNewOnes) {
    auto outcome = setup("first.example\na@first.example\nn\nn\n\n\nn\ny\nn\n\n");
    ASSERT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("Lets try again \n"), std::string::npos);
    EXPECT_NE(outcome.output.find("[first.example] : "), std::string::npos);
    EXPECT_EQ(mail_field("SMTP Host Name"), "first.example");
    // A second run keeps both on Enter.
    auto again = setup("\n\nn\ny\nn\n\n");
    ASSERT_EQ(again.status, 1) << again.output;
    EXPECT_EQ(mail_field("From"), "a@first.example");
}

TEST_F(NotifySetup, EndOfInputOrQuitWritesNothing) {
    for (const char* answers : {"host.example\n", "host.example\na@b.example\nn\nq\n\n"}) {
        auto outcome = setup(answers);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("Configuration file will not be updated"), std::string::npos);
        EXPECT_FALSE(fs::exists(mail_file()));
    }
}

TEST_F(NotifySetup, LongAnswerIsAskedAgainNotSplit) {
    auto outcome = setup(std::string(300, 'h') + "\nshort.example\na@b.example\nn\ny\nn\n\n");
    ASSERT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(mail_field("SMTP Host Name"), "short.example");
}

TEST_F(NotifySetup, AStaleResultIsNotTakenForThisRun) {
    fs::remove(root() + "/controller/bin/notifier");  // the sender cannot start
    vxtest::write_file(root() + "/temp/exit_info", "[Exit Info]\nExit Code=1\n");
    auto outcome = setup("host.example\na@b.example\nn\ny\ny\nlucky@example.test\n\n");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(outcome.output.find("Email sent"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("Failed to send email"), std::string::npos);
}

}  // namespace
