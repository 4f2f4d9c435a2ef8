// "show" through the interpreter against the scripted connection server:
// the controller and the jobs at each level, the id list, reports with and
// without a viewer, templates; and the preview and confirmation functions.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

class Show : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        jobs_ = {replication_job("21", "alpha"), replication_job("22", "beta")};
        // The list level (4) is answered with the ids only.
        hub_.on(2, 20, [this](const nltest::Request& r, nltest::Answer& a) {
            if (r.find(90) != nullptr && r.find(90)->number == 4) {
                a.success().code(201).code(220);
                for (const FakeJob& job : jobs_) a.s(300, job.id.c_str());
                return;
            }
            answer_walk(a);
        });
        report_ = file("served-report");
        vxtest::write_file(report_, "copied 3 files\n");
        hub_.on(2, 25, [this](const nltest::Request& r, nltest::Answer& a) {
            reports_asked_.push_back(r.find(109) != nullptr ? r.find(109)->bytes : "");
            if (refuse_reports_)
                a.error("no such report");
            else
                a.success().code(201).att(225, report_);
        });
        session_ = connect(hub_);
    }
    void answer_walk(nltest::Answer& a) {
        a.success().code(201).code(220).i(308, 1000).i(313, 0).i(314, 0);
        for (const FakeJob& job : jobs_)
            a.code(307)
                .s(300, job.id.c_str())
                .i(301, 3)
                .i(302, 100)
                .v(303, job.job_text)
                .i(304, 3)
                .i(305, 200)
                .v(306, job.sched_text)
                .code(10);
    }

    nltest::FakeHub hub_;
    std::vector<FakeJob> jobs_;
    std::string report_;
    std::vector<std::string> reports_asked_;
    bool refuse_reports_ = false;
};

TEST_F(Show, WithoutQualifiersItPrintsTheControllerAndEveryJobButInterrupted) {
    ASSERT_EQ(run("show"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, HasSubstr("Controller [127.0.0.1] information: \n   Version : "));
    EXPECT_THAT(output_, HasSubstr("alpha"));
    EXPECT_THAT(output_, HasSubstr("beta"));
    EXPECT_THAT(output_, HasSubstr("QMTAPI-S-SHS, successfully displayed <2> jobs"));
    std::string sent = sent_definition(hub_);
    EXPECT_THAT(sent, HasSubstr("[general]"));
    EXPECT_THAT(sent, HasSubstr("State=(x|2015)"));
    EXPECT_EQ(hub_.commands().back().find(90)->number, 0u) << "the basic level";

    jobs_[0] =
        job_with("21", CfText(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number())
                           .text(502, "alpha")
                           .text(851, "/usr/local/bin/notify")
                           .str());
    ASSERT_EQ(run("show -noinformation -query=full -state=(running) -name=alpha"), QMT_API_SUCCESS);
    EXPECT_THAT(output_, Not(HasSubstr("Controller [")));
    EXPECT_THAT(output_, HasSubstr("/usr/local/bin/notify")) << "the exit commands are shown";
    EXPECT_EQ(hub_.commands().back().find(90)->number, 2u);
    EXPECT_THAT(sent_definition(hub_), HasSubstr("State=(x|4)"));
    EXPECT_THAT(sent_definition(hub_), HasSubstr("Job Name=(x|alpha)"));

    jobs_.clear();
    EXPECT_EQ(run("show"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("no jobs matching query on \"127.0.0.1\""));
}

// Each job of the tagged form is one element: opened, then closed.
TEST_F(Show, TaggedJobsAreOpenedAndClosed) {
    PlainOutput plain;
    ASSERT_EQ(run("show -noinformation -query=detailed -output_style=tagged"), QMT_API_SUCCESS)
        << output_;
    size_t first = output_.find("<qmt_job>\n"), alpha = output_.find("alpha");
    size_t closing = output_.find("</qmt_job>"), second = output_.find("<qmt_job>\n", first + 1);
    ASSERT_NE(first, std::string::npos) << output_;
    EXPECT_LT(first, alpha);
    EXPECT_LT(alpha, closing);
    EXPECT_LT(closing, second);
    EXPECT_LT(second, output_.rfind("</qmt_job>"));
    EXPECT_LT(second, output_.find("beta"));
}

TEST_F(Show, TheListPrintsTheHeaderAndOneLinePerIdForTheCaller) {
    ASSERT_EQ(run("show -list -query=full"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, HasSubstr("qmt_job_ids\n21\n22\n"));
    EXPECT_EQ(hub_.commands().back().find(90)->number, 4u) << "list wins over query";
    {
        PlainOutput plain;
        ASSERT_EQ(run("show -list -output_style=tagged"), QMT_API_SUCCESS) << output_;
        EXPECT_THAT(output_, HasSubstr("<qmt_job_ids>\n<id>21</id>\n<id>22</id>\n"));
    }

    char** ids = nullptr;
    ASSERT_EQ(qmt_get_jobs(nullptr, &ids, session_), QMT_API_SUCCESS);
    ASSERT_NE(ids, nullptr);
    EXPECT_STREQ(ids[0], "21");
    EXPECT_STREQ(ids[1], "22");
    EXPECT_EQ(ids[2], nullptr);
    qmt_free_jobs(ids);
    // The next command of the thread does not free the caller's list again.
    ASSERT_EQ(run("show -list"), QMT_API_SUCCESS);

    jobs_.clear();
    ids = reinterpret_cast<char**>(1);
    EXPECT_EQ(qmt_get_jobs(nullptr, &ids, session_), QMT_API_ERROR);
    ASSERT_NE(ids, reinterpret_cast<char**>(1)) << "the pointer is stored whatever the status";
    EXPECT_TRUE(ids == nullptr || ids[0] == nullptr);
    qmt_free_jobs(ids);
}

// Every kind the list lists is shown: the kinds and instances of
// replication jobs as replication jobs, a distribution and a distribution
// rollback from their own files.
TEST_F(Show, EveryKindTheListListsIsShown) {
    jobs_ = {replication_job("31", "continuous", 2, 8), replication_job("32", "instance", 2, 32),
             replication_job("33", "update instance", 2, 64),
             job_with("34",
                      CfText(keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number())
                          .text(602, "shops")
                          .text(101, "/data/shop")
                          .lines(104, {"east", "west"})
                          .number(653, 1)
                          .number(654, 1)
                          .str(),
                      2, 2),
             job_with("35",
                      CfText(GetDstrbRolbckTable(), GetDstrbRolbckNum())
                          .text(1, "undo shops")
                          .text(601, "34")
                          .lines(603, {"east"})
                          .str(),
                      2, 128)};
    ASSERT_EQ(run("show -list"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, HasSubstr("qmt_job_ids\n31\n32\n33\n34\n35\n"));
    ASSERT_EQ(run("show -noinformation -query=detailed"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, HasSubstr("successfully displayed <5> jobs"));
    for (const char* name : {"continuous", "instance", "update instance", "shops", "undo shops"})
        EXPECT_THAT(output_, HasSubstr(name));
    EXPECT_THAT(output_, HasSubstr("Distribution : 34"));
    EXPECT_THAT(output_, HasSubstr("east,west"));
    EXPECT_THAT(output_, HasSubstr("/data/shop"));
    EXPECT_THAT(output_, HasSubstr("Distribution Rollback : 35"));
    {
        PlainOutput plain;
        ASSERT_EQ(run("show -noinformation -output_style=tagged"), QMT_API_SUCCESS) << output_;
        EXPECT_THAT(output_, HasSubstr("<id>34</id>"));
        EXPECT_THAT(output_, HasSubstr("<completed_edges>1</completed_edges>"));
        EXPECT_THAT(output_, HasSubstr("<failed_edges>1</failed_edges>"));
    }
}

TEST_F(Show, ReportsArePrintedAndSilentKeepsTheFileForTheCaller) {
    ASSERT_EQ(run("show -job_id=21 -report=transfer"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, HasSubstr("copied 3 files\n"));
    EXPECT_EQ(reports_asked_, (std::vector<std::string>{"transfer.log", "transfer.log"}))
        << "one report for each job the scripted server answers";
    EXPECT_THAT(sent_definition(hub_), HasSubstr("Job Id=(x|21)"));

    jobs_.resize(1);
    char name[JOBCTL_REPORT_FILE_SIZE] = "";
    ASSERT_EQ(qmt_get_job_report(nullptr, "21", "general", name, session_), QMT_API_SUCCESS)
        << error();
    EXPECT_EQ(reports_asked_.back(), "report.log");
    ASSERT_NE(name[0], '\0');
    EXPECT_EQ(vxtest::read_file(name), "copied 3 files\n") << "silent keeps the file";
    struct stat facts {};
    ASSERT_EQ(stat(name, &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    std::remove(name);

    // The report comes into TMPDIR and is gone once copied, or once it
    // could not be (a stream that takes no writing).
    std::string received = file("received");
    std::filesystem::create_directories(received);
    const char* tmpdir = std::getenv("TMPDIR");
    std::string earlier = tmpdir != nullptr ? tmpdir : "";
    ASSERT_EQ(setenv("TMPDIR", received.c_str(), 1), 0);
    FILE* unwritable = std::fopen("/dev/null", "r");
    ASSERT_NE(unwritable, nullptr);
    EXPECT_EQ(qmt_get_report_to_user_stream(nullptr, "21", "general", unwritable, session_),
              QMT_API_ERROR);
    std::fclose(unwritable);
    EXPECT_TRUE(std::filesystem::is_empty(received));
    FILE* stream = std::tmpfile();
    ASSERT_EQ(qmt_get_report_to_user_stream(nullptr, "21", "general", stream, session_),
              QMT_API_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_empty(received));
    if (tmpdir != nullptr)
        setenv("TMPDIR", earlier.c_str(), 1);
    else
        unsetenv("TMPDIR");
    std::rewind(stream);
    char copied[64] = "";
    EXPECT_NE(std::fgets(copied, sizeof copied, stream), nullptr);
    EXPECT_STREQ(copied, "copied 3 files\n");
    EXPECT_EQ(qmt_get_report_to_user_stream(nullptr, "21", "", stream, session_), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("(<qmt_get_report_to_user_stream>/<report_type>)"));
    std::fclose(stream);
}

// A job that ran several streams has one transfer report per stream, listed
// in its job file, and no "transfer.log".
TEST_F(Show, TheTransferReportOfSeveralStreamsIsShownPerStream) {
    jobs_ = {job_with("21", CfText(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number())
                                .text(502, "alpha")
                                .lines(802, {"001_transfer.log", "002_transfer.log", "../x.log"})
                                .str())};
    struct Case {
        const char* line;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"show -report=transfer", {"001_transfer.log", "002_transfer.log"}},
        {"show -report=transfer -stream=2", {"002_transfer.log"}},
        {"show -report=transfer -stream=0", {"transfer.log"}},
        {"show -report=general -stream=2", {"report.log"}},
    };
    for (const Case& c : cases) {
        reports_asked_.clear();
        ASSERT_EQ(run(c.line), QMT_API_SUCCESS) << c.line << "\n" << output_;
        EXPECT_EQ(reports_asked_, c.asked) << c.line;
    }
    EXPECT_THAT(output_, HasSubstr("copied 3 files\n"));

    // A single-stream job lists none and keeps "transfer.log".
    jobs_ = {replication_job("22", "beta")};
    reports_asked_.clear();
    ASSERT_EQ(run("show -report=transfer"), QMT_API_SUCCESS) << output_;
    EXPECT_EQ(reports_asked_, (std::vector<std::string>{"transfer.log"}));
    reports_asked_.clear();
    ASSERT_EQ(run("show -report=transfer -stream=1"), QMT_API_SUCCESS) << output_;
    EXPECT_EQ(reports_asked_, (std::vector<std::string>{"transfer.log"})) << "its only stream";
    EXPECT_EQ(run("show -report=transfer -stream=101"), QMT_API_SYNTAX_ERROR);
}

TEST_F(Show, AFailedReportNamesTheSupportPage) {
    refuse_reports_ = true;
    jobs_.resize(1);
    ASSERT_EQ(run("show -report=general"), QMT_API_SUCCESS) << "the job itself was shown";
    EXPECT_THAT(output_, HasSubstr("Error in showing report [report.log] for job [21]"));
    EXPECT_THAT(output_, HasSubstr("For more information, please refer to "
                                   "[http://www.vantorix.com]"));
    EXPECT_THAT(output_, Not(HasSubstr("SupportSite"))) << "an absent setting is no cause";

    set_machine_setting("SupportSite", "https://support.example.org/vantorix");
    char name[JOBCTL_REPORT_FILE_SIZE] = "";
    EXPECT_EQ(jobctl_get_job_report(session_, "21", "report.log", name), 0);
    EXPECT_THAT(error(), HasSubstr("problem retrieving \"report.log\" report for job <21> "));
    EXPECT_THAT(error(), HasSubstr("[https://support.example.org/vantorix]"));
}

TEST_F(Show, TheViewerRunsWithoutAShellWithTheReportAsOneArgument) {
    jobs_.resize(1);
    std::string seen = file("seen");
    std::filesystem::create_directories(seen);
    std::string marker = file("marker");
    // Were the text given to a shell, the second command would make the marker.
    ASSERT_EQ(run("show -report=general -viewer=\"/bin/cp -t " + seen + " ;touch " + marker + "\""),
              QMT_API_SUCCESS)
        << output_;
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_THAT(output_, Not(HasSubstr("copied 3 files")));

    ASSERT_EQ(run("show -report=general -viewer=\"/bin/cp -t " + seen + "\""), QMT_API_SUCCESS);
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seen)) {
        EXPECT_EQ(vxtest::read_file(entry.path().string()), "copied 3 files\n");
        ++copies;
    }
    EXPECT_EQ(copies, 2) << "cp copied the report on both runs";
}

TEST_F(Show, TemplatesAreListedFromTheirLocation) {
    EXPECT_EQ(run("show -template -template_location=elsewhere"), QMT_API_SYNTAX_ERROR);
    ASSERT_EQ(run("show -template"), QMT_API_SUCCESS) << output_;
    EXPECT_THAT(output_, Not(HasSubstr("Template name")));
}

// ---- Previews and confirmations ---------------------------------------------------------

class Previews : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        preview_ = file("served-preview");
        vxtest::write_file(preview_, "<preview>\n<copy>a b</copy>\n</preview>\n");
        for (int request : {28, 37})
            hub_.on(2, request, [this](const nltest::Request&, nltest::Answer& a) {
                a.success().code(201).att(227, preview_);
            });
        for (int request : {41, 47})
            hub_.on(3, request,
                    [](const nltest::Request&, nltest::Answer& a) { a.success().code(202); });
        session_ = connect(hub_);
    }
    // The files of the installation's temporary directory.
    int temporaries() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root() + "/temp")) {
            (void)entry;
            ++count;
        }
        return count;
    }

    nltest::FakeHub hub_;
    std::string preview_;
};

TEST_F(Previews, TheBufferFormGivesTheSizeThenTheText) {
    const std::string text = "<preview>\n<copy>a b</copy>\n</preview>\n";
    int before = temporaries();
    int size = 0;
    ASSERT_EQ(qmt_get_job_preview_buffer(session_, "4", nullptr, &size), QMT_API_SUCCESS)
        << error();
    EXPECT_EQ(size, static_cast<int>(text.size()));
    EXPECT_EQ(temporaries(), before) << "the fetched preview does not stay behind";

    std::vector<char> buffer(static_cast<size_t>(size) + 1, 'X');
    ASSERT_EQ(qmt_get_job_preview_buffer(session_, "4", buffer.data(), &size), QMT_API_SUCCESS);
    EXPECT_EQ(std::string(buffer.data()), text) << "the job form ends with a NUL";

    std::fill(buffer.begin(), buffer.end(), 'X');
    ASSERT_EQ(jobctl_get_mc_job_preview_buffer(session_, "4", buffer.data(), &size), 1);
    EXPECT_EQ(std::string(buffer.data(), text.size()), text);
    EXPECT_EQ(buffer[text.size()], 'X') << "the multicast form is not terminated";

    std::string copy = file("preview.xml");
    ASSERT_EQ(qmt_get_job_preview_file(session_, "4", copy.c_str()), QMT_API_SUCCESS);
    EXPECT_EQ(vxtest::read_file(copy), text);
    EXPECT_EQ(temporaries(), before);
}

TEST_F(Previews, EmptyJobIdsAndOldControllersAreRefusedBeforeAnythingIsSent) {
    size_t sent = hub_.commands().size();
    int size = 0;
    EXPECT_EQ(qmt_get_job_preview_buffer(session_, "", nullptr, &size), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("(<jobctl_get_job_preview_buffer>/<job_id>)"));
    EXPECT_EQ(qmt_confirm_job_preview_buffer(session_, "", "x", 1, 1), QMT_API_ERROR);
    EXPECT_EQ(hub_.commands().size(), sent);

    nltest::FakeHub::Options options;
    options.minor = 22;
    nltest::FakeHub old(options);
    session_handle old_session = connect(old);
    EXPECT_EQ(qmt_get_job_preview_buffer(old_session, "4", nullptr, &size), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("GEN-E-UNSUPSRV"));
    EXPECT_TRUE(old.commands().empty());
    jobctl_disconnect(old_session);
    jobctl_free_session(&old_session);
}

// "preview" of a job the controller does not know fails with the
// controller's reason under its own message.
TEST_F(Previews, APreviewThatFailsGivesTheControllersReason) {
    hub_.on(2, 28, [](const nltest::Request&, nltest::Answer& a) {
        a.error("SCHED-E-NOJOB, job <77> does not exist");
    });
    EXPECT_EQ(run("preview -job_id=77"), QMT_API_ERROR);
    EXPECT_THAT(output_, HasSubstr("error preview job <77>"));
    EXPECT_THAT(output_, HasSubstr("job <77> does not exist"));
}

TEST_F(Previews, AConfirmationFromABufferTravelsWithCrLfAndLeavesNoFile) {
    int before = temporaries();
    const std::string answer = "<confirm>\n<ok/>\r\n</confirm>";
    ASSERT_EQ(qmt_confirm_job_preview_buffer(session_, "4", answer.data(),
                                             static_cast<int>(answer.size()), 0),
              QMT_API_SUCCESS)
        << error();
    nltest::Request sent = hub_.commands().back();
    ASSERT_NE(sent.find(116), nullptr);
    EXPECT_EQ(sent.find(116)->bytes, "<confirm>\r\n<ok/>\r\n</confirm>");
    EXPECT_EQ(sent.find(118)->number, 0u) << "rejected";
    EXPECT_EQ(temporaries(), before);

    ASSERT_EQ(jobctl_confirm_mc_job_buffer(session_, "4", answer.data(),
                                           static_cast<int>(answer.size()), 1),
              1);
    EXPECT_EQ(hub_.commands().back().request, 47);
    EXPECT_EQ(temporaries(), before);
}

}  // namespace
}  // namespace jctest
