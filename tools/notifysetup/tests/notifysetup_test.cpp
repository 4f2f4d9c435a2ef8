// notifysetup through a pipe and on a terminal: answers on standard input,
// vx_mail.cf read back, the test message taken by a local SMTP server.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// notifysetup on a pseudo-terminal: each answer is typed once its question
// shows (the password question flushes what was typed ahead).
class Terminal {
  public:
    explicit Terminal(const std::string& program, const std::string& work) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            unsetenv("VX_JOB_WORKING_DIR");
            if (chdir(work.c_str()) != 0) _exit(126);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0 && master_ >= 0; }

    // Waits (bounded) until the terminal shows the text after what was
    // seen so far, then types the answer.
    bool answer(const std::string& question, const std::string& typed) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (shown_.find(question, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
        }
        seen_ = shown_.find(question, seen_) + question.size();
        std::string line = typed + "\n";
        return write(master_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    }
    // The exit status once the program ends; everything it showed is kept.
    int status() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            read_some();
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& shown() const { return shown_; }

  private:
    bool read_some() {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, 1000) < 0) return false;
        if ((ready.revents & POLLIN) == 0) return (ready.revents & (POLLHUP | POLLERR)) == 0;
        char buffer[4096];
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return false;
        shown_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
    size_t seen_ = 0;
};

TEST_F(NotifySetup, OnATerminalThePasswordIsNotShown) {
    Terminal terminal(std::string(VX_TOOLS_BIN_DIR) + "/notifysetup", work());
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.answer("Email server) [", "mail.example"));
    ASSERT_TRUE(terminal.answer("Sender (", "jobs@example.test"));
    ASSERT_TRUE(terminal.answer("[y/n]", "y"));
    ASSERT_TRUE(terminal.answer("Authentication user [", "mailer"));
    ASSERT_TRUE(terminal.answer("Authentication password:", "Typed-Secret9"));
    ASSERT_TRUE(terminal.answer("[y/n/q]", "y")) << terminal.shown();
    ASSERT_TRUE(terminal.answer("test email now [y/n] ? ", "n")) << terminal.shown();
    ASSERT_TRUE(terminal.answer("Press return to finish", "")) << terminal.shown();
    EXPECT_EQ(terminal.status(), 1) << terminal.shown();
    EXPECT_EQ(terminal.shown().find("Typed-Secret9"), std::string::npos) << terminal.shown();
    EXPECT_NE(terminal.shown().find("mail.example"), std::string::npos);  // echoed
    EXPECT_EQ(mail_field("Auth User"), "mailer");
    EXPECT_EQ(mail_field("Auth Pass"), "Typed-Secret9");  // read without echo, yet taken
    EXPECT_EQ(vxtest::read_file(mail_file()).find("Typed-Secret9"), std::string::npos);
}

}  // namespace
