// The published qmt_ functions: the argument checks that keep job ids and
// report keywords from bringing qualifiers of their own, the command lines
// they build, the one-job records, the defaults and the session settings.
#include <gmock/gmock.h>

#include <filesystem>

#include "query_fixture.h"

using ::testing::HasSubstr;

namespace jctest {
namespace {

class Qmt : public QueryTest {
  protected:
    void SetUp() override {
        QueryTest::SetUp();
        write_console("[ID]\nReplication Description=house default\n");
        jobs_ = {replication_job("31", "gamma")};
        serve_jobs(hub_, &jobs_);
        hub_.on(3, 40, [this](const nltest::Request& r, nltest::Answer& a) {
            a.success().code(202).code(250).i(251, 1).code(10);
            drop_deleted_jobs(r, &jobs_);
        });
        hub_.on(1, 130, [](const nltest::Request&, nltest::Answer& a) {
            a.success().code(200).s(300, "400");
        });
        session_ = connect(hub_);
    }
    size_t sent() const { return hub_.commands().size(); }
    // The parameter text of the last control request ("" without one).
    std::string control_parameter() const {
        std::vector<nltest::Request> all = hub_.commands();
        const nltest::Item* item = all.back().find(44);
        return item != nullptr ? item->bytes : "";
    }

    nltest::FakeHub hub_;
    std::vector<FakeJob> jobs_;
};

TEST_F(Qmt, JobIdsAndReportKeywordsThatCouldCarryQualifiersAreRefused) {
    using OneJob = int (*)(const char*, const char*, session_handle);
    const struct {
        const char* name;
        OneJob call;
    } functions[] = {{"qmt_update", qmt_update},           {"qmt_hold_job", qmt_hold_job},
                     {"qmt_resume_job", qmt_resume_job},   {"qmt_abort_job", qmt_abort_job},
                     {"qmt_confirm_job", qmt_confirm_job}, {"qmt_delete_job", qmt_delete_job}};
    const std::string too_long(52, '7');
    const char* bad_ids[] = {"5 -output=/tmp/x", "", "-1", "5\n", too_long.c_str()};
    size_t before = sent();
    for (const auto& f : functions) {
        for (const char* id : bad_ids) {
            SCOPED_TRACE(std::string(f.name) + " <" + id + ">");
            err_clear_error_stack();
            EXPECT_EQ(f.call(nullptr, id, session_), QMT_API_ERROR);
            EXPECT_THAT(error(), HasSubstr("(<" + std::string(f.name) + ">/<job_id>)"));
        }
        EXPECT_EQ(f.call(nullptr, nullptr, session_), QMT_API_ERROR);
    }
    char new_id[JOBCTL_RESULT_TEXT_SIZE] = "";
    EXPECT_EQ(qmt_resubmit(nullptr, "1;2", new_id, session_), QMT_API_ERROR);
    char name[JOBCTL_REPORT_FILE_SIZE] = "";
    EXPECT_EQ(qmt_get_job_report(nullptr, "31 -viewer=sh", "general", name, session_),
              QMT_API_ERROR);
    EXPECT_EQ(qmt_get_job_report(nullptr, "31", "general -viewer=sh", name, session_),
              QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("(<qmt_get_job_report>/<report>)"));
    EXPECT_EQ(qmt_get_job_report(nullptr, nullptr, "general", name, session_), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("(<qmt_get_job_report>/<user param: job_id>)"));
    EXPECT_EQ(sent(), before) << "nothing reached the server";
}

TEST_F(Qmt, TheCommandLinesParseAndCarryTheirQualifiers) {
    ASSERT_EQ(qmt_hold_job(nullptr, "31", session_), QMT_API_SUCCESS)
        << "the trailing blank parses";
    EXPECT_EQ(control_parameter(), "0 0");
    ASSERT_EQ(qmt_abort_job("-reason=\"out of space\"", "31", session_), QMT_API_SUCCESS);
    EXPECT_EQ(control_parameter(), "out of space");

    size_t before = sent();
    EXPECT_EQ(qmt_purge("-state=(completed)", session_), QMT_API_SYNTAX_ERROR)
        << "qualifiers must begin with a blank";
    EXPECT_EQ(sent(), before);
    jobs_ = {replication_job("31", "gamma", QMT_API_COMPLETED_SUCCESS)};
    EXPECT_EQ(qmt_purge(" -state=(completed)", session_), QMT_API_SUCCESS);
    EXPECT_THAT(sent_definition(hub_), HasSubstr("State=(x|8)"));

    char job_id[JOBCTL_RESULT_TEXT_SIZE] = "unchanged";
    before = sent();
    EXPECT_EQ(qmt_submit(nullptr, job_id, session_), QMT_API_ERROR);
    EXPECT_EQ(sent(), before);
    EXPECT_EQ(qmt_submit("-satellite=target", job_id, session_), QMT_API_ERROR);
    EXPECT_STREQ(job_id, "unchanged") << "written only on success";
    ASSERT_EQ(qmt_submit("-satellite=target -user=u -password=p -source_directory=/s "
                         "-target_directory=/t",
                         job_id, session_),
              QMT_API_SUCCESS);
    EXPECT_STREQ(job_id, "400");
}

TEST_F(Qmt, OneJobRecordsByIdAndTheUnknownIdNamesTheServer) {
    job_basic_info basic{};
    ASSERT_EQ(qmt_get_job_basic_info(nullptr, &basic, "31", session_), QMT_API_SUCCESS) << error();
    EXPECT_STREQ(basic.job_id, "31");
    EXPECT_STREQ(basic.name, "gamma");
    EXPECT_STREQ(basic.target_dir, "/data/target");
    EXPECT_EQ(hub_.commands().back().find(90)->number, 0u);

    job_full_info full{};
    ASSERT_EQ(qmt_get_job_full_info("", &full, "31", session_), QMT_API_SUCCESS) << error();
    EXPECT_STREQ(full.satellite, "target-host");
    EXPECT_EQ(hub_.commands().back().find(90)->number, 2u);
    qmt_free_job_full_info(&full);

    EXPECT_EQ(qmt_get_job_basic_info("-x", &basic, "31", session_), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("qmt_get_job_basic_info()::quals"));

    job_basic_info_v1 basic_v1{};
    job_detailed_info_v1 detailed_v1{};
    detailed_v1.basic_info = &basic_v1;
    ASSERT_EQ(qmt_get_job_detailed_info_i(nullptr, 1, &detailed_v1, "31", session_),
              QMT_API_SUCCESS)
        << error();
    EXPECT_STREQ(basic_v1.name, "gamma");

    job_info* handle = nullptr;
    ASSERT_EQ(qmt_get_one_job_info(&handle, "31", session_), QMT_API_SUCCESS) << error();
    char id[JOBCTL_JOB_ID_BUFFER] = "";
    ASSERT_EQ(qmt_get_job_id(handle, id), QMT_API_SUCCESS);
    EXPECT_STREQ(id, "31");
    jobctl_free_job_info(&handle);

    jobs_.clear();
    err_clear_error_stack();
    EXPECT_EQ(jobctl_get_job_basic_info_i(nullptr, 0, &basic_v1, "99", session_), 0);
    EXPECT_THAT(error(), HasSubstr("no jobs matching query on \"127.0.0.1\""));
    err_clear_error_stack();
    EXPECT_EQ(qmt_get_job_basic_info(nullptr, &basic, "99", session_), QMT_API_ERROR);
    EXPECT_THAT(error(), ::testing::Not(HasSubstr("no jobs matching")))
        << "the unversioned forms fail without a message of their own";
}

TEST_F(Qmt, TheDefaultsComeAsAFullRecord) {
    job_full_info record{};
    EXPECT_EQ(qmt_get_job_defaults(nullptr, &record, nullptr), QMT_API_ERROR);
    EXPECT_EQ(qmt_get_job_defaults("-x", &record, session_), QMT_API_ERROR);
    ASSERT_EQ(qmt_get_job_defaults(nullptr, &record, session_), QMT_API_SUCCESS) << error();
    EXPECT_STREQ(record.description, "house default");
    qmt_free_job_full_info(&record);
}

TEST_F(Qmt, SessionSettingsStayWithTheThread) {
    EXPECT_EQ(qmt_set_deployment_mode(1, "", "corp"), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("deployment user name must be specified in order to connect "
                                   "to Controller"));
    ASSERT_EQ(qmt_set_deployment_mode(0, nullptr, nullptr), QMT_API_SUCCESS);

    qmt_set_port(hub_.port());
    qmt_set_use_ssl(0);
    session_handle session = nullptr;
    ASSERT_EQ(qmt_connect("127.0.0.1", "u", "p", "", "", &session), QMT_API_SUCCESS) << error();
    int connected = 0;
    ASSERT_EQ(jobctl_is_connected(session, &connected), 1);
    EXPECT_EQ(connected, 1);
    qmt_disconnect(session);

    std::vector<nltest::Request> all = hub_.requests();
    for (const nltest::Request& r : all) {
        if (r.connection != all.back().connection) continue;
        for (const nltest::Item& item : r.items) EXPECT_NE(item.bytes, "corp");
    }
    qmt_set_port(0);
}

}  // namespace
}  // namespace jctest
