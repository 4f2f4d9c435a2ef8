// The sender as a job runs it, against a local SMTP server: what reaches
// the server, and what exit_info says.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "keytables.h"
#include "smtp_server.h"
#include "tool_test.h"

namespace {

using tooltest::certificate;
using tooltest::closed_port;
using tooltest::kPython;
using tooltest::SmtpServer;
using tooltest::ToolTest;

struct MailFile {
    std::string host;
    std::string from = "sender@example.test";
    std::vector<std::string> to{"rcpt@example.test"};
    const char* subject = "Job $job_id ended $status today";
    std::vector<std::string> attachments;
    bool authenticate = false;
    std::string user, password;
};

class Notifier : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (certificate().cert.empty()) GTEST_SKIP() << "openssl could not make a certificate";
        if (access(kPython, X_OK) != 0) GTEST_SKIP() << "needs python3 with aiosmtpd";
        set_setting("MailCAFile", certificate().cert);
        set_setting("MailTimeout", "20");
    }

    void write_mail_file(const MailFile& mail, const std::string& name = "mail.cf") {
        std::vector<char*> to, attachments;
        for (const std::string& line : mail.to) to.push_back(const_cast<char*>(line.c_str()));
        to.push_back(nullptr);
        for (const std::string& line : mail.attachments)
            attachments.push_back(const_cast<char*>(line.c_str()));
        attachments.push_back(nullptr);
        conf_handle* handle = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&handle));
        ASSERT_TRUE(conf_set_table(handle, get_MailConfigTable(), get_Num_MailConfigTable()));
        EXPECT_TRUE(conf_set_string_field_by_const(handle, 2, mail.host.c_str()));
        EXPECT_TRUE(conf_set_string_field_by_const(handle, 4, mail.from.c_str()));
        EXPECT_TRUE(conf_set_ml_string_field_by_const(handle, 5, to.data(), nullptr));
        if (mail.subject) {
            EXPECT_TRUE(conf_set_string_field_by_const(handle, 6, mail.subject));
        }
        EXPECT_TRUE(conf_set_ml_string_field_by_const(handle, 7, attachments.data(), nullptr));
        EXPECT_TRUE(conf_set_bool_field_by_const(handle, 10, mail.authenticate));
        EXPECT_TRUE(conf_set_string_field_by_const(handle, 11, mail.user.c_str()));
        EXPECT_TRUE(conf_set_string_field_by_const(handle, 12, mail.password.c_str()));
        EXPECT_TRUE(conf_write(handle, work_file(name).c_str())) << err_get_error_msg();
        conf_free_handle(&handle);
    }

    tooltest::Outcome send(const std::map<std::string, std::string>& env = {}) {
        std::map<std::string, std::string> job{{"VX_JOB_UNIQUE_ID", "J42"},
                                               {"VX_JOB_COMPLETION_STATUS", "SUCCESS"}};
        for (const auto& [name, value] : env) job[name] = value;
        return run_tool("notifier", {"mail.cf"}, job);
    }

    static std::string local(int port) { return "127.0.0.1:" + std::to_string(port); }
};

TEST_F(Notifier, ConnectionsLoginsAndRefusalsEndAsExpected) {
    struct Case {
        const char* name;
        const char* mode;  // of the server; "" for none
        bool implicit_tls, authenticate;
        const char* password;
        const char* recipient;
        const char* subject;
        int exit_code;
        const char* message_part;  // of exit_info's message
        bool arrives, over_tls, logs_in;
    } cases[] = {
        {"plain", "plain", false, false, "", "rcpt@example.test", "Hello", 1, "", true, false,
         false},
        {"starttls with login", "starttls", false, true, "S3cret!", "rcpt@example.test", "Hello", 1,
         "", true, true, true},
        {"smtps", "smtps", true, false, "", "rcpt@example.test", "Hello", 1, "", true, true, false},
        {"login refused", "starttls", false, true, "wrong", "rcpt@example.test", "Hello", 0,
         "Failed to connect to SMTP server : ", false, false, true},
        {"login without TLS is not tried", "plain", false, true, "S3cret!", "rcpt@example.test",
         "Hello", 0, "Failed to connect to SMTP server : ", false, false, false},
        {"refused recipient", "plain", false, false, "", "refused@example.test", "Hello", 0,
         "Failed to send email : ", false, false, false},
        {"closed port", "", false, false, "", "rcpt@example.test", "Hello", 0,
         "Failed to connect to SMTP server : ", false, false, false},
        {"CR in the subject", "plain", false, false, "", "rcpt@example.test", "Hi\rBcc: x@y", 0,
         "notifier/field (MIME Subject) holds a line break", false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = file("smtp" + std::to_string(++n));
        std::unique_ptr<SmtpServer> server;
        int port = closed_port();
        if (*c.mode) {
            server = std::make_unique<SmtpServer>(c.mode, dir);
            ASSERT_NE(server->port(), 0) << "the SMTP fixture did not start";
            port = server->port();
        }
        MailFile mail;
        mail.host = (c.implicit_tls ? "smtps://" : "") + local(port);
        mail.authenticate = c.authenticate;
        mail.user = "mailer";
        mail.password = c.password;
        mail.to = {"ok@example.test", c.recipient};
        mail.subject = c.subject;
        write_mail_file(mail);
        std::filesystem::remove(work_file("exit_info"));
        tooltest::Outcome outcome = send();
        tooltest::ExitInfo info = exit_info();
        EXPECT_EQ(outcome.status, c.exit_code) << outcome.output;
        EXPECT_EQ(info.code, c.exit_code);
        if (c.exit_code == 1) {
            EXPECT_EQ(info.message, "");
        } else {
            EXPECT_EQ(info.message.rfind("Mail client failed  ", 0), 0u) << info.message;
            ASSERT_GE(info.lines.size(), 2u);
            EXPECT_EQ(info.lines[0], "Mail client failed");  // a message line reads trimmed
            EXPECT_NE(info.message.find(c.message_part), std::string::npos) << info.message;
        }
        if (!server) continue;
        std::string received = server->mail();
        EXPECT_EQ(!received.empty(), c.arrives);
        if (c.arrives) {
            EXPECT_NE(received.find(c.over_tls ? "TLS: yes" : "TLS: no"), std::string::npos);
            EXPECT_NE(received.find(c.logs_in ? "LOGIN: mailer\n" : "LOGIN: \n"),
                      std::string::npos);
        }
        EXPECT_EQ(server->any_login(), c.logs_in) << "credentials go only over TLS";
    }
}

TEST_F(Notifier, TheMessageCarriesBracketedAddressesTheSubjectAndTheFilesThatExist) {
    SmtpServer server("plain", file("smtp"));
    ASSERT_NE(server.port(), 0);
    vxtest::write_file(work_file("report.log"), "the job's report\n");
    vxtest::write_file(file("picture.gif"), "GIF89a");
    MailFile mail;
    mail.host = local(server.port());
    mail.from = "sender@example.test";
    mail.to = {"first@example.test", "<second@example.test>"};
    mail.attachments = {"missing.log", "report.log", file("picture.gif")};
    write_mail_file(mail);
    tooltest::Outcome outcome = send();
    ASSERT_EQ(outcome.status, 1) << outcome.output << exit_info().message;
    std::string received = server.mail();
    EXPECT_NE(received.find("MAIL FROM: sender@example.test\n"), std::string::npos) << received;
    EXPECT_NE(received.find("RCPT TO: first@example.test\nRCPT TO: second@example.test\n"),
              std::string::npos);
    EXPECT_NE(received.find("From: <sender@example.test>"), std::string::npos);
    EXPECT_NE(received.find("To: <first@example.test>,<second@example.test>"), std::string::npos);
    EXPECT_NE(received.find("Subject: Job J42 ended SUCCESS today"), std::string::npos)
        << "text after $status is kept";
    EXPECT_NE(received.find("Content-Type: text/plain"), std::string::npos);
    EXPECT_NE(received.find("filename=\"report.log\""), std::string::npos);
    EXPECT_NE(received.find("Content-Type: application/octet-stream"), std::string::npos);
    EXPECT_NE(received.find("Content-Type: image/gif"), std::string::npos);
    EXPECT_EQ(received.find("missing.log"), std::string::npos);
    EXPECT_EQ(exit_info().code, 1);
}

TEST_F(Notifier, ConfigurationFailuresAreReportedBeforeAnythingIsSent) {
    MailFile empty_first;
    empty_first.host = local(closed_port());
    empty_first.to = {"", "later@example.test"};
    write_mail_file(empty_first);
    tooltest::Outcome outcome = send();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(exit_info().lines, (std::vector<std::string>{
                                     "Mail client failed",  // a message line reads trimmed
                                     "GEN-E-GENERAL, notifier/missing data from config file (To)"}))
        << exit_info().message;

    outcome = run_tool("notifier", {});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(exit_info().message,
              "exit command failed : notifier/didn't get config file name as parameter");
    EXPECT_NE(outcome.output.find("didn't get config file name"), std::string::npos);

    std::filesystem::remove(work_file("exit_info"));
    outcome = run_tool("notifier", {"mail.cf"}, {}, true);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find("notifier/missing environment variable (SCHED_JOB_WORKING_DIR)"),
              std::string::npos)
        << outcome.output;
    EXPECT_FALSE(exit_info().exists) << "no working directory, no exit_info";

    outcome = run_tool("notifier", {"no_such.cf"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(exit_info().message.find("mail_client initialization failed <"), std::string::npos);
    EXPECT_NE(exit_info().message.find("configuration file does not exist"), std::string::npos);
}

TEST_F(Notifier, AnAbsoluteNameIsReadWhereItIs) {
    SmtpServer server("plain", file("smtp"));
    ASSERT_NE(server.port(), 0);
    MailFile mail;
    mail.host = local(server.port());
    write_mail_file(mail, "../elsewhere.cf");
    tooltest::Outcome outcome = run_tool("notifier", {file("elsewhere.cf")});
    EXPECT_EQ(outcome.status, 1) << outcome.output << exit_info().message;
    EXPECT_FALSE(server.mail().empty());
}

}  // namespace
