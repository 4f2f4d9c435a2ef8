// The job-control and settings verbs through the interpreter against the
// scripted connection server: one-job controls, purge with and without its
// question, preview and confirm, scramble, set, information and the health
// check.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "jobctl_control.h"
#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

// One control record as the server received it.
struct SentControl {
    std::string job_id;
    uint32_t operation = 99;
    bool has_parameter = false;
    std::string parameter;
};

std::vector<SentControl> controls_of(const nltest::Request& request) {
    std::vector<SentControl> records;
    SentControl record;
    for (const nltest::Item& item : request.items) {
        if (item.code == 65) record.job_id = item.bytes;
        if (item.code == 43) record.operation = item.number;
        if (item.code == 44) {
            record.has_parameter = true;
            record.parameter = item.bytes;
        }
        if (item.code == 10) {
            records.push_back(record);
            record = SentControl{};
        }
    }
    return records;
}

// Standard input fed from a pipe for as long as it lives.
class StdinFeed {
  public:
    explicit StdinFeed(const std::string& text) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(ends[1]);
        saved_ = dup(0);
        dup2(ends[0], 0);
        close(ends[0]);
        clearerr(stdin);
    }
    ~StdinFeed() {
        dup2(saved_, 0);
        close(saved_);
        clearerr(stdin);
    }
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;

  private:
    int saved_ = -1;
};

class Control : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        // Each record's result: 1 done, 0 refused with the text.
        hub_.on(3, 40, [this](const nltest::Request& r, nltest::Answer& a) {
            a.success().code(202).code(250);
            std::set<std::string> refused;
            for (const auto& [id, text] : refused_) refused.insert(id);
            for (const SentControl& record : controls_of(r)) {
                std::string text;
                if (refused_.count(record.job_id) != 0) text = refused_[record.job_id];
                int& moves = unarchived_[record.job_id];
                if (text.empty() && moves > 0) {
                    --moves;
                    text = "%SCD-E-INVCMD, cannot delete job";
                    refused.insert(record.job_id);
                }
                a.i(251, text.empty() ? 1 : 0);
                if (!text.empty()) a.s(252, text.c_str());
                a.code(10);
            }
            drop_deleted_jobs(r, &jobs_, refused);
        });
        serve_jobs(hub_, &jobs_);
        session_ = connect(hub_);
    }
    std::vector<nltest::Request> control_requests() const {
        std::vector<nltest::Request> found;
        for (const nltest::Request& r : hub_.commands())
            if (r.family == 3 && r.request == 40) found.push_back(r);
        return found;
    }
    void finished_jobs(int count) {
        for (int i = 0; i < count; ++i)
            jobs_.push_back(
                replication_job(std::to_string(10 + i), "j", QMT_API_COMPLETED_SUCCESS));
    }

    nltest::FakeHub hub_;
    std::map<std::string, std::string> refused_;
    // Deletes of the job refused as of a job not yet archived, one per
    // control request, before the archive has it.
    std::map<std::string, int> unarchived_;
    std::vector<FakeJob> jobs_;
};

TEST_F(Control, OneJobVerbsSendTheirCodeAndParameter) {
    const struct {
        const char* line;
        uint32_t operation;
        bool has_parameter;
        const char* parameter;
        const char* success;
    } cases[] = {
        {"hold -job_id=5", 1, true, "0 0", "job <5> successfully held"},
        {"resume -job_id=5", 2, false, "", "job <5> successfully resumed"},
        {"abort -job_id=5", 0, true, "QMT-E-Aborted by user", "job <5> successfully aborted"},
        {"abort -job_id=5 -reason=\"disk full\"", 0, true, "disk full",
         "job <5> successfully aborted"},
        {"delete -job_id=5", 3, false, "", "job <5> successfully deleted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(c.line), QMT_API_SUCCESS) << output_;
        EXPECT_THAT(output_, HasSubstr(c.success));
        std::vector<SentControl> sent = controls_of(control_requests().back());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].job_id, "5");
        EXPECT_EQ(sent[0].operation, c.operation);
        EXPECT_EQ(sent[0].has_parameter, c.has_parameter);
        EXPECT_EQ(sent[0].parameter, c.parameter);
    }
}

TEST_F(Control, ARefusedControlGivesTheServersTextUnderTheVerbsFailure) {
    refused_["6"] = "job is not running";
    EXPECT_EQ(run("hold -job_id=6"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("error holding job <6>"));
    EXPECT_THAT(output_, HasSubstr("QMTAPI-E-CON, job is not running"));
    EXPECT_EQ(run("hold"), QMT_API_SYNTAX_ERROR) << "job_id is required";

    // A job that has not ended cannot be deleted: the answer says what to do.
    refused_["7"] = "%SCD-E-INVCMD, cannot delete job";
    EXPECT_EQ(run("delete -job_id=7"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("error deleting job <7>"));
    EXPECT_THAT(output_, HasSubstr("abort job <7> first (abort -job_id=7), then delete it"));
    EXPECT_EQ(run("delete -job_id=6"), QMT_API_ERROR);
    EXPECT_THAT(output_, Not(HasSubstr("abort job"))) << "no hint for another refusal";
}

// A reason with a blank whose quotes the shell took: the error names the word
// that was left over.
TEST_F(Control, AnUnquotedReasonNamesTheWordLeftOver) {
    EXPECT_EQ(run("abort -job_id=5 -reason=too slow"), QMT_API_SYNTAX_ERROR);
    EXPECT_THAT(output_, HasSubstr("too many parameters specified"));
    EXPECT_THAT(output_, HasSubstr("error at or near \"slow\""));
    EXPECT_TRUE(control_requests().empty()) << "nothing was sent";
}

TEST_F(Control, PurgeWithoutQuestionsDeletesEveryFinishedJobInOneRequest) {
    finished_jobs(3);
    refused_["11"] = "job is locked";
    ASSERT_EQ(run("purge -noconfirm -log"), QMT_API_SUCCESS) << output_;
    ASSERT_EQ(control_requests().size(), 1u);
    std::vector<SentControl> sent = controls_of(control_requests()[0]);
    ASSERT_EQ(sent.size(), 3u);
    for (const SentControl& record : sent) {
        EXPECT_EQ(record.operation, 3u);
        EXPECT_FALSE(record.has_parameter);
    }
    EXPECT_THAT(output_, HasSubstr("QMT-I-PURGE: job <10> successfully purged"));
    EXPECT_THAT(output_, HasSubstr("Job id = 11 error is = job is locked"));
    EXPECT_THAT(output_, HasSubstr("QMT-I-MPURGE: Purged <2> jobs out of <3> requested"));
    EXPECT_THAT(sent_definition(hub_), HasSubstr("State=(x|88)"));

    ASSERT_EQ(run("purge -noconfirm -state=(completed,failed,completed) -nolog"), QMT_API_SUCCESS);
    EXPECT_THAT(sent_definition(hub_), HasSubstr("State=(x|24)"));
    EXPECT_THAT(output_, Not(HasSubstr("QMT-I-PURGE")));
}

// A job is listed as ended a moment before the scheduler has archived it,
// and only an archived job can be deleted: a purge or delete of an ended
// job waits for its archive; one of a job still running is refused at once.
TEST_F(Control, APurgeOrDeleteOfAnEndedJobWaitsForItsArchive) {
    const struct {
        const char* line;
        int state;
        int result;
        size_t requests;
        const char* said;
    } cases[] = {
        {"purge -noconfirm -log", QMT_API_COMPLETED_SUCCESS, QMT_API_SUCCESS, 3,
         "QMT-I-MPURGE: Purged <1> jobs out of <1> requested"},
        {"purge -noconfirm -state=(aborted) -log", QMT_API_ABORTED, QMT_API_SUCCESS, 3,
         "QMT-I-PURGE: job <10> successfully purged"},
        {"delete -job_id=10", QMT_API_COMPLETED_ERROR, QMT_API_SUCCESS, 3,
         "job <10> successfully deleted"},
        {"delete -job_id=10", QMT_API_RUNNING, QMT_API_ERROR, 1,
         "abort job <10> first (abort -job_id=10), then delete it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        jobs_ = {replication_job("10", "j", c.state)};
        unarchived_["10"] = 2;
        size_t before = control_requests().size();
        EXPECT_EQ(run(c.line), c.result) << output_;
        EXPECT_THAT(output_, HasSubstr(c.said));
        EXPECT_EQ(control_requests().size() - before, c.requests);
    }
}

TEST_F(Control, PurgeAsksAboutEachJobAndNobodyToAnswerEndsTheWalk) {
    const struct {
        const char* answers;
        size_t requests;
        const char* summary;
    } cases[] = {
        {"q\n", 0, "Purged <0> jobs out of <0> requested"},
        {"", 0, "Purged <0> jobs out of <0> requested"},  // end of input
        {"n\ny\n", 1, "Purged <1> jobs out of <1> requested"},
        // "x" is asked again; "a" purges the job, the rest go in one request
        {"x\na\n", 2, "Purged <3> jobs out of <3> requested"},
        {"\n", 1, "Purged <1> jobs out of <1> requested"},  // the default "y", then the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        jobs_.clear();
        finished_jobs(3);
        size_t before = control_requests().size();
        StdinFeed feed(c.answers);
        ASSERT_EQ(run("purge"), QMT_API_SUCCESS) << output_;
        EXPECT_EQ(control_requests().size() - before, c.requests);
        EXPECT_THAT(output_, HasSubstr(c.summary));
    }
}

TEST_F(Control, PreviewPrintsTheDocumentAndConfirmSendsTheAnswer) {
    std::string served = file("served-preview");
    vxtest::write_file(served, "<preview><copy>a</copy></preview>\n");
    hub_.on(2, 28, [&](const nltest::Request& r, nltest::Answer& a) {
        a.success().code(201).att(227, served);
        if (r.find(1041) == nullptr) a.att(228, served);
    });
    hub_.on(3, 41, [](const nltest::Request&, nltest::Answer& a) { a.success().code(202); });
    ASSERT_EQ(run("preview -job_id=8"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, HasSubstr("<preview><copy>a</copy></preview>\n"));

    for (const char* line : {"confirm -job=8", "confirm -job=8 -reject"}) {
        SCOPED_TRACE(line);
        ASSERT_EQ(run(line), QMT_API_SUCCESS) << output_;
        EXPECT_THAT(output_, HasSubstr("job <8> comparative snapshot confirmed for replication"));
        nltest::Request sent = hub_.commands().back();
        ASSERT_NE(sent.find(118), nullptr);
        EXPECT_EQ(sent.find(118)->number,
                  std::string(line).find("reject") != std::string::npos ? 0u : 1u);
    }
    std::string answer = file("answer.xml");
    vxtest::write_file(answer, "<confirm/>\n");
    ASSERT_EQ(run("confirm -job=8 -input=" + answer), QMT_API_SUCCESS) << output_;
    EXPECT_EQ(hub_.commands().back().codes(), (std::vector<int>{65, 116, 118, 1041}));

    hub_.on(3, 41, [](const nltest::Request&, nltest::Answer& a) { a.error("not waiting"); });
    EXPECT_EQ(run("confirm -job=8"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("error confirm job <8>"));
}

TEST_F(Control, ScrambleHandsOutTheFormTheSessionReads) {
    ASSERT_EQ(run("scramble -password=s3cret"), QMT_API_SUCCESS) << output_;
    const std::string prefix = "Your encrypted password is: ";
    ASSERT_THAT(output_, HasSubstr(prefix));
    std::string printed = output_.substr(output_.find(prefix) + prefix.size());
    printed = printed.substr(0, printed.find('\n'));

    int size = 0;
    ASSERT_EQ(qmt_scramble_password("s3cret", nullptr, &size), QMT_API_SUCCESS);
    EXPECT_EQ(size, static_cast<int>(printed.size()) + 1);
    std::vector<char> buffer(static_cast<size_t>(size));
    int short_size = size - 1;
    EXPECT_EQ(qmt_scramble_password("s3cret", buffer.data(), &short_size), QMT_API_ERROR);
    EXPECT_EQ(short_size, size);
    ASSERT_EQ(qmt_scramble_password("s3cret", buffer.data(), &size), QMT_API_SUCCESS);
    EXPECT_EQ(std::string(buffer.data()), printed);
    EXPECT_EQ(qmt_scramble_password(nullptr, nullptr, &size), QMT_API_ERROR);

    // The scrambled form is the one the sessions read back.
    std::string plain;
    ASSERT_TRUE(descramble_password(printed.c_str(), &plain));
    EXPECT_EQ(plain, "s3cret");
}

std::string user_value(const char* name) {
    char* value = nullptr;
    uint32_t size = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &size, REG_ROOT_CURRENT_USER))
        return "<none>";
    std::string text(value, size);
    new_reg_free(&value);
    return text;
}

TEST_F(Control, SetStoresTheUsersDefaultsAndFailsWhenNothingWasStored) {
    ASSERT_EQ(run("set -controller=ctl -controller_user=ann -controller_password=\"\" "
                  "-nocontroller_ssl -controller_port=4000 -controller_domain=\"\""),
              QMT_API_SUCCESS)
        << output_;
    EXPECT_THAT(output_, HasSubstr("successfully set default controller information"));
    EXPECT_EQ(user_value("controller"), std::string("ctl", 4));
    EXPECT_EQ(user_value("user"), std::string("ann", 4));
    EXPECT_EQ(user_value("password"), std::string("", 1)) << "an empty password stays empty";
    EXPECT_EQ(user_value("use_ssl"), "0") << "one character without a terminator";
    EXPECT_EQ(user_value("port"), std::string("4000", 5));
    EXPECT_EQ(user_value("domain"), std::string("", 1));
    EXPECT_EQ(user_value("deployment_user"), "<none>") << "absent qualifiers are left alone";

    ASSERT_EQ(run("set -controller_password=pw -controller_ssl"), QMT_API_SUCCESS) << output_;
    EXPECT_EQ(user_value("use_ssl"), "1");
    std::string stored = user_value("password");
    EXPECT_GT(stored.size(), 3u);
    EXPECT_EQ(stored.find("pw"), std::string::npos) << "the password is stored scrambled";

    // The user's store cannot be written: nothing is stored, nothing succeeds.
    std::string store =
        file("registry") + "/HKEY_CURRENT_USER." + std::to_string(geteuid()) + ".reg";
    std::filesystem::remove(store);
    std::filesystem::create_directories(store);
    EXPECT_EQ(run("set -controller=other"), QMT_API_ERROR);
    EXPECT_THAT(output_, Not(HasSubstr("successfully set")));
}

TEST_F(Control, InformationPrintsTheConsoleAndTheControllerWhenOneIsKnown) {
    {
        OutputCapture out;
        ASSERT_EQ(jobctl_do_command_ex("information", nullptr), QMT_API_SUCCESS) << out.text();
        EXPECT_THAT(out.text(), HasSubstr("Console information: \n   Version : QMT 2.6"));
        EXPECT_THAT(out.text(), Not(HasSubstr("Controller")));
    }
    ASSERT_EQ(run("information -controller=127.0.0.1 -controller_os_type"), QMT_API_SUCCESS)
        << output_;
    EXPECT_THAT(output_, HasSubstr("Controller \"127.0.0.1\" information: \n   Version : "));
    int unix_controller = -1;
    ASSERT_EQ(qmt_get_controller_os_type(nullptr, &unix_controller, session_), QMT_API_SUCCESS);
    EXPECT_EQ(unix_controller, 1) << "the scripted server reports platform 0, Unix";
}

class HealthCheck : public JobctlTest {
  protected:
    void SetUp() override {
        JobctlTest::SetUp();
        config_ = keytables_get_config_dir();
        std::filesystem::create_directories(config_);
        // A living process stands for every daemon.
        ASSERT_EQ(api_allocate_handle(&sleeper_, API_KIND_USER), 1);
        ASSERT_EQ(api_async_execute_user_image("/bin/sleep", "60", nullptr, nullptr, nullptr,
                                               nullptr, nullptr, sleeper_, 0),
                  1)
            << error();
        char id[API_UNIQUE_ID_LENGTH + 1] = {};
        ASSERT_EQ(api_get_process_unique_id(sleeper_, id), 1);
        for (const char* daemon : {"submit", "active", "archive", "api_server", "perform"})
            vxtest::write_file(config_ + "/" + daemon + ".pid", std::string(id) + "\n");
    }
    void TearDown() override {
        api_kill_process(sleeper_, 0);
        api_free_handle(sleeper_);
        JobctlTest::TearDown();
    }
    int run(const std::string& line) { return run_command(line, nullptr); }

    std::string config_;
    GAhandle sleeper_ = -1;
};

TEST_F(HealthCheck, EveryDaemonMustRunWithoutAKillFile) {
    ASSERT_EQ(run("__health_check -local_scheduler"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, HasSubstr("Local Scheduler Health check has completed successfully."));

    vxtest::write_file(config_ + "/active.kill", "");
    EXPECT_EQ(run("__health_check -local_scheduler"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("<" + config_ + "/active.kill> exists."));
    std::filesystem::remove(config_ + "/active.kill");

    vxtest::write_file(config_ + "/archive.pid", "\n");
    std::filesystem::remove(config_ + "/perform.pid");
    EXPECT_EQ(run("__health_check -local_scheduler"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("archive.pid> is empty or does not exist"));
    EXPECT_THAT(output_, HasSubstr("perform.pid> is empty or does not exist"));

    api_kill_process(sleeper_, 0);
    int state = 0;
    api_check_async_image_status(sleeper_, &state, 0);
    std::filesystem::remove(config_ + "/archive.pid");
    EXPECT_EQ(run("__health_check -local_scheduler"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("Vantorix Submit server is down."));
    EXPECT_THAT(output_, HasSubstr("Vantorix API server is down."));
}

}  // namespace
}  // namespace jctest
