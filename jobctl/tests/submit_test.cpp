// The submission verbs through the interpreter against the scripted
// connection server: a job built from the local defaults and the command's
// qualifiers, resubmit and update, containers, the wait, templates.
#include <gmock/gmock.h>

#include <filesystem>

#include "jobctl_definition.h"
#include "jobctl_submit.h"
#include "keytables.h"
#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

// The leading space lets this follow a verb directly. The test of a missing target directory
// spells out its own qualifiers instead, since this text would supply one.
const char* const kJob =
    " -satellite=target -user=u -password=p -source_directory=/s -target_directory=/t";

// The hub plays the server for submissions: each request 130 is recorded in sent_ and answered
// with the next id, starting at 100. A test's first job is therefore job 100, and sent_ shows the
// definition as it went over the wire.
class Submissions : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        write_console("[Replication]\n");
        hub_.on(1, 130, [this](const nltest::Request& r, nltest::Answer& a) {
            // A request without item 60 is stored as an empty string, so the size of sent_ still
            // counts each submission.
            sent_.push_back(r.find(60) != nullptr ? r.find(60)->bytes : "");
            a.success().code(200).s(300, std::to_string(next_id_++).c_str());
        });
        session_ = connect(hub_);
    }

    nltest::FakeHub hub_;
    std::vector<std::string> sent_;
    int next_id_ = 100;
};

// The command comes through jobctl_do_command because that call also hands back the id as text,
// here "100", the first one the fixture gives out.
TEST_F(Submissions, SubmitBuildsFromTheLocalDefaultsAndHandsOutTheNewId) {
    // SetUp has already connected with defaults that hold no description. This text can reach the
    // job only if the defaults are read when the command runs.
    vxtest::write_file(root() + "/console/preferences/defaults.cf",
                       "[Replication]\nReplication Description=from the defaults\n");
    char result[JOBCTL_RESULT_TEXT_SIZE] = "";
    OutputCapture out;
    ASSERT_EQ(
        jobctl_do_command((std::string("submit -name=nightly") + kJob).c_str(), session_, result),
        QMT_API_SUCCESS);
    EXPECT_STREQ(result, "100");
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_THAT(sent_[0], HasSubstr("Replication Name=nightly"));
    EXPECT_THAT(sent_[0], HasSubstr("Replication Description=from the defaults"));
    EXPECT_THAT(sent_[0], HasSubstr("Remote node=target"));
    EXPECT_THAT(sent_[0], Not(HasSubstr("=p\n"))) << "the password travels enciphered";
    int connected = 0;
    jobctl_is_connected(session_, &connected);
    EXPECT_EQ(connected, 1) << "a session passed in stays connected";
}

TEST_F(Submissions, ParametersAreSubstitutedAndAFailedCheckSendsNothing) {
    // The parameter is defined on the same line that uses it: WHO=nightly turns $(WHO) into
    // "nightly" before the job is sent.
    EXPECT_EQ(run(std::string("submit") + kJob + " -description=$(WHO) WHO=nightly"),
              QMT_API_SUCCESS)
        << output_;
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_THAT(sent_[0], HasSubstr("Replication Description=nightly"));
    EXPECT_THAT(output_, HasSubstr("job <100> successfully submitted"));

    // The target directory is left out. The job is checked before it is sent, so sent_ still holds
    // only the one submission from above.
    EXPECT_EQ(run("submit -satellite=target -user=u -password=p -source_directory=/s"),
              QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("QMTAPI-E-SJ, error submitting job"));
    EXPECT_THAT(output_, HasSubstr("\"target_dir\" not specified"));
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(Submissions, ResubmitRefusesAnActiveJobAndResubmitsACompletedOne) {
    // The handler below captures this variable by reference, so changing it later changes what the
    // hub reports without registering a new handler.
    int state = QMT_API_RUNNING;
    hub_.on(2, 21, [&](const nltest::Request& r, nltest::Answer& a) {
        // A request whose item 90 is 0 gets the scheduler record alone. Otherwise the answer is
        // the job's text followed directly by that record, both in one item 222.
        bool scheduler_record = r.find(90) != nullptr && r.find(90)->number == 0;
        a.success().code(201).code(221).v(
            222, scheduler_record
                     ? sched_record("17", state, 1)
                     : replication_job("17", "old").job_text + sched_record("17", state, 1));
    });
    // Both verbs look up the job's state first, and a running job is refused with a message that
    // names the verb and the id.
    EXPECT_EQ(run("resubmit -job_id=17"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("resubmit not allowed for currently active job"));
    EXPECT_THAT(output_, HasSubstr("error resubmitting job <17>"));
    EXPECT_EQ(run("update -job_id=17"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("error updating job <17>"));

    // From here the same job 17 is reported as completed, so only the state differs from the
    // refused attempt.
    state = QMT_API_COMPLETED_SUCCESS;
    char result[JOBCTL_RESULT_TEXT_SIZE] = "";
    OutputCapture out;
    ASSERT_EQ(jobctl_do_command("resubmit -job_id=17 -user=u -password=p", session_, result),
              QMT_API_SUCCESS)
        << out.text();
    // The id is still 100, which also shows that the two refused commands used up no id.
    EXPECT_STREQ(result, "100") << "an immediate job is resubmitted through a submit request";
    EXPECT_THAT(out.text(), HasSubstr("job <17> successfully resubmitted; new job id is <100>"));
}

// The hub reports the job as running on the first poll and completed on the second, so the command
// can succeed only if it asks again after an unfinished answer.
TEST_F(Submissions, TheWaitPollsUntilTheJobEnds) {
    int polls = 0;
    hub_.on(2, 20, [&](const nltest::Request&, nltest::Answer& a) {
        ++polls;
        int state = polls < 2 ? QMT_API_RUNNING : QMT_API_COMPLETED_SUCCESS;
        std::string job = CfText(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number())
                              .number(371, 4)
                              .number(552, 5)
                              .str();
        a.success().code(201).code(220).i(308, 1000).i(313, 0).i(314, 0);
        // One job's block runs from code 307 to code 10. Its id must be 100, the id the fixture
        // gave to the submission, or the wait would not find its job in the answer.
        a.code(307)
            .s(300, "100")
            .i(301, 3)
            .i(302, 100)
            .v(303, job)
            .i(304, 3)
            .i(305, 200)
            .v(306, sched_record("100", state, 1));
        a.code(10);
    });
    ASSERT_EQ(run(std::string("submit") + kJob + " -wait -wait_interval=1 -wait_timeout=1"),
              QMT_API_SUCCESS)
        << output_;
    // Exactly two polls: the wait neither gives up after the running answer nor asks again once
    // the job has ended.
    EXPECT_EQ(polls, 2);
    EXPECT_THAT(output_, HasSubstr("job <100> completed with status <Completed>"));
    EXPECT_THAT(output_, HasSubstr("Replication : 100"));

    std::vector<submitted_job> records(1);
    // A record marked completed does not count as running, so a list holding just this one gives
    // 0.
    records[0].completed = 1;
    EXPECT_EQ(jobs_still_running(records), 0);
    EXPECT_EQ(warning_exit_status_value("warning"), 1);
    EXPECT_EQ(warning_exit_status_value("error"), 2);
}

TEST_F(Submissions, TemplatesAreStoredLocallyWithoutAController) {
    std::filesystem::create_directories(root() + "/console/templates");
    vxtest::write_file(root() + "/console/preferences/defaults.cf", "[Replication]\n");
    // With neither an input nor an output template named, the verb has nothing to work on and
    // fails.
    EXPECT_EQ(run("template"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("either input or output templates must be specified"));
    ASSERT_EQ(run(std::string("template -out_template=nightly -out_template_location=local "
                              "-in_template_location=local") +
                  kJob),
              QMT_API_SUCCESS)
        << output_;
    EXPECT_THAT(output_, HasSubstr("template <nightly> successfully updated"));
    // A local template is a plain file in the console's templates folder, named after the template
    // with .cf added.
    std::string stored = vxtest::read_file(root() + "/console/templates/nightly.cf");
    EXPECT_THAT(stored, HasSubstr("Remote node=target"));
    // Submitting from it, a qualifier of the command wins over the template.
    EXPECT_EQ(run("submit -in_template=nightly -in_template_location=local -target_directory=/u"),
              QMT_API_SUCCESS)
        << output_;
    // One entry in total shows that storing the template submitted no job, so sent_[0] belongs to
    // the submit command.
    ASSERT_EQ(sent_.size(), 1u);
    // The template was stored with /t from kJob, so /u can come only from the command. The remote
    // node was not given again and must come from the template.
    EXPECT_THAT(sent_[0], HasSubstr("Target dir=/u"));
    EXPECT_THAT(sent_[0], HasSubstr("Remote node=target"));
}

// Hidden files: a new job replicates them unless its submitter asks to
// ignore them; a template's value and an existing job's stay as they are
// unless the command names the qualifier.
TEST_F(Submissions, HiddenFilesAreIgnoredOnlyWhenTheJobAsks) {
    const char* kIgnored = "ignore_UNIX_hidden_file=TRUE";
    const char* kCopied = "ignore_UNIX_hidden_file=FALSE";
    // Giving no qualifier and giving -noignore_hidden both lead to FALSE, so a new job states the
    // value explicitly even when its submitter says nothing.
    const struct {
        const char* qualifier;
        const char* stored;
    } cases[] = {{"", kCopied}, {" -ignore_hidden", kIgnored}, {" -noignore_hidden", kCopied}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qualifier);
        // Emptied on each pass so that sent_[0] is the job of the current case.
        sent_.clear();
        ASSERT_EQ(run(std::string("submit") + kJob + c.qualifier), QMT_API_SUCCESS) << output_;
        ASSERT_EQ(sent_.size(), 1u);
        EXPECT_THAT(sent_[0], HasSubstr(c.stored));
    }

    std::filesystem::create_directories(root() + "/console/templates");
    // The template stores TRUE, the opposite of what a new job gets. If submitting from it applied
    // the new-job value again, the check below would find FALSE.
    ASSERT_EQ(run(std::string("template -out_template=dotless -out_template_location=local "
                              "-in_template_location=local -ignore_hidden") +
                  kJob),
              QMT_API_SUCCESS)
        << output_;
    sent_.clear();
    ASSERT_EQ(run("submit -in_template=dotless -in_template_location=local"), QMT_API_SUCCESS)
        << output_;
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_THAT(sent_[0], HasSubstr(kIgnored)) << "the template's value is kept";

    // The stored job has field 88 set to true, which is the value the first update has to carry
    // over unasked.
    std::string stored = CfText(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number())
                             .text(54, "target")
                             .text(52, "/s")
                             .text(55, "/t")
                             .flag(88, true)
                             .str();
    hub_.on(2, 21, [&](const nltest::Request& r, nltest::Answer& a) {
        bool scheduler_record = r.find(90) != nullptr && r.find(90)->number == 0;
        std::string record = sched_record("17", QMT_API_COMPLETED_SUCCESS, 1);
        a.success().code(201).code(221).v(222, scheduler_record ? record : stored + record);
    });
    std::vector<std::string> updates;
    // Updates arrive as request 129, not 130, so they are collected apart from sent_. The answer
    // repeats id 17 because the job keeps its id.
    hub_.on(1, 129, [&](const nltest::Request& r, nltest::Answer& a) {
        updates.push_back(r.find(60) != nullptr ? r.find(60)->bytes : "");
        a.success().code(200).s(300, "17");
    });
    ASSERT_EQ(run("update -job_id=17 -user=u -password=p"), QMT_API_SUCCESS) << output_;
    // The hub serves the same stored job to both updates, so this one also starts from TRUE and
    // reaches FALSE only through its qualifier.
    ASSERT_EQ(run("update -job_id=17 -user=u -password=p -noignore_hidden"), QMT_API_SUCCESS)
        << output_;
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_THAT(updates[0], HasSubstr(kIgnored)) << "an update keeps the stored value";
    EXPECT_THAT(updates[1], HasSubstr(kCopied));
}

}  // namespace
}  // namespace jctest
