// The plain records read after a step, and field access by API constant.
#include <gmock/gmock.h>

#include <cstring>

#include "keytables.h"
#include "plantables.h"
#include "query_fixture.h"

using ::testing::HasSubstr;

namespace jctest {
namespace {

class Records : public QueryTest {
  protected:
    // Walks to the one job of an answer made of these texts.
    void step_to(const std::string& job_text, const std::string& sched_text, int level = 2) {
        jobs_ = {{"61", job_text, sched_text}};
        serve_jobs(hub_, &jobs_);
        session_ = connect(hub_);
        ASSERT_EQ(
            jobctl_init_query_defenition(0, 1, nullptr, nullptr, nullptr, nullptr, &definition_),
            1);
        ASSERT_EQ(jobctl_get_jobs_list(definition_, level, &list_, session_), 1) << error();
        int type = 0;
        int at_end = 0;
        ASSERT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1) << error();
        ASSERT_EQ(at_end, 0);
    }
    static CfText job() {
        return CfText(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    }
    static CfText sched() { return CfText(get_query_fields_table(), get_Num_QueryFields()); }

    nltest::FakeHub hub_;
    std::vector<FakeJob> jobs_;
};

TEST_F(Records, BasicAndDetailedRecordsSumStreamsAndCutTexts) {
    std::string long_name(300, 'n');
    step_to(job()
                .text(502, long_name)
                .numbers(367, {3, -1, 4})
                .numbers(368, {2, 0, 4})
                .numbers(369, {1, -5, 0})
                .lines(802, {"", "second.log"})
                .big(704, "1234567890123")
                .text(53, "*.txt")
                .str(),
            sched().text(10203, "61").number(10103, 3).number(10411, 1).text(10801, "alice").str());
    job_detailed_info record;
    ASSERT_EQ(jobctl_read_detailed_info(list_, &record), 1) << error();
    EXPECT_STREQ(record.job_id, "61");
    EXPECT_EQ(record.state, 3);
    EXPECT_EQ(record.files_to_transfer, 7);
    EXPECT_EQ(record.files_copied, 6);
    EXPECT_EQ(record.files_failed_to_copy, 1);
    EXPECT_EQ(record.transfer_reports_num, 0) << "an empty first entry means no reports";
    EXPECT_EQ(std::strlen(record.name), 254u);
    EXPECT_STREQ(record.total_bytes_transfered, "1234567890123");
    EXPECT_STREQ(record.file_specs, "*.txt");
    EXPECT_STREQ(record.controller_user, "alice");

    job_basic_info_v1 basic_v1;
    job_detailed_info_v1 detailed_v1;
    detailed_v1.basic_info = &basic_v1;
    ASSERT_EQ(jobctl_read_detailed_info_i(list_, 1, &detailed_v1), 1) << error();
    EXPECT_EQ(basic_v1.run_type, 2) << "run type 1 is continuous update";
    EXPECT_EQ(basic_v1.files_to_transfer, 7);
    EXPECT_EQ(detailed_v1.files_failed_to_copy, 1);

    for (int version : {2, -1}) {
        err_clear_error_stack();
        EXPECT_EQ(jobctl_read_basic_info_i(list_, version, &basic_v1), 0);
        EXPECT_EQ(error(), "unknown version code");
    }
    EXPECT_EQ(jobctl_read_detailed_info_i(list_, 0, &detailed_v1), 0);
}

TEST_F(Records, WithNothingToCopyNoBytesAreShown) {
    step_to(job().big(704, "999").lines(802, {"transfer.log", "1_transfer.log"}).str(),
            sched().text(10203, "61").number(10401, 3).str());
    job_basic_info_v1 record;
    ASSERT_EQ(jobctl_read_basic_info_i(list_, 1, &record), 1);
    EXPECT_EQ(record.run_type, 1);
    EXPECT_EQ(record.transfer_reports_num, 2);
    job_detailed_info detailed;
    ASSERT_EQ(jobctl_read_detailed_info(list_, &detailed), 1);
    EXPECT_STREQ(detailed.total_bytes_transfered, "0");
}

TEST_F(Records, TheFullRecordCopiesListsAndReadsFlagsAsTheyAreMeant) {
    step_to(job()
                .lines(62, {"", "*.bak"})
                .lines(63, {"*.o", "*.a"})
                .text(76, "unix")
                .text(406, "UNIXish")
                .text(607, "Compare")
                .str(),
            sched().text(10203, "61").number(10401, 4).text(10406, "(w:1 h:8 m:5)").str());
    job_full_info record;
    ASSERT_EQ(jobctl_read_full_info(list_, &record), 1) << error();
    EXPECT_EQ(record.exclude, nullptr) << "a list that begins empty is no list";
    ASSERT_NE(record.recursive_exclude, nullptr);
    EXPECT_STREQ(record.recursive_exclude[1], "*.a");
    EXPECT_EQ(record.recursive_exclude[2], nullptr);
    EXPECT_EQ(record.controller_is_unix, 1);
    EXPECT_EQ(record.satellite_is_unix, 0);
    EXPECT_EQ(record.verification_compare, 1) << "compared without regard to case";
    EXPECT_STREQ(record.weekly, "Monday 08:05");
    EXPECT_EQ(record.run_option, 4);
    qmt_free_job_full_info(&record);
    EXPECT_EQ(record.recursive_exclude, nullptr);
}

class Fields : public JobctlTest {
  protected:
    void TearDown() override {
        jobctl_free_job_info(&handle_);
        JobctlTest::TearDown();
    }
    job_info* handle_ = nullptr;
};

TEST_F(Fields, ASubmissionHandleTakesTheReplicationAndSchedulerFields) {
    ASSERT_EQ(qmt_init_job_info(&handle_), QMT_API_SUCCESS) << error();
    EXPECT_EQ(qmt_set_string_value_by_api_const(handle_, 2001, "/src"), QMT_API_SUCCESS);
    EXPECT_EQ(qmt_set_int_value_by_api_const(handle_, 520, 3), QMT_API_SUCCESS) << error();
    char* text = nullptr;
    ASSERT_EQ(jobctl_get_string_value_by_api_const(handle_, 2001, &text), 1);
    EXPECT_STREQ(text, "/src");
    jobctl_set_string_value_by_api_const(handle_, 2001, "/other");
    jobctl_get_string_value_by_api_const(handle_, 2001, &text);
    EXPECT_STREQ(text, "/other");
    int value = 0;
    EXPECT_EQ(jobctl_get_int_value_by_api_const(handle_, 520, &value), 1);
    EXPECT_EQ(value, 3);

    int numbers[] = {1, 2, 3};
    EXPECT_EQ(jobctl_set_int_vector_by_api_const(handle_, 2126, numbers, 3), 1) << error();
    int* read = nullptr;
    int count = 0;
    EXPECT_EQ(jobctl_get_int_vector_by_api_const(handle_, 2126, &read, &count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(read[2], 3);

    char id[JOBCTL_JOB_ID_BUFFER];
    EXPECT_EQ(qmt_get_job_id(handle_, id), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("Internal Error. There is no job id specified."));
    std::memset(handle_->job_id, '7', 50);
    handle_->job_id[50] = '\0';
    EXPECT_EQ(jobctl_get_job_id(handle_, id), 0) << "an id that does not fit is refused";
    handle_->job_id[49] = '\0';
    EXPECT_EQ(jobctl_get_job_id(handle_, id), 1);
    EXPECT_EQ(std::strlen(id), 49u);
}

TEST_F(Fields, WrongTypesAndViewsAreRefusedWithTheConstant) {
    ASSERT_EQ(jobctl_init_job_handle(1, 0, 1, &handle_), 1);
    int value = 0;
    EXPECT_EQ(jobctl_get_int_value_by_api_const(handle_, 2001, &value), 0);
    EXPECT_THAT(error(), HasSubstr("field type mismatch for const <2001>"));
    EXPECT_THAT(error(), HasSubstr("error in retrieving a value for API constant <2001>"));
    EXPECT_EQ(jobctl_get_int_value_by_api_const(nullptr, 2009, &value), 0);
    EXPECT_THAT(error(), HasSubstr("(<jobctl_get_int_value_by_api_const>/<info handle>)"));
    char** lines = nullptr;
    EXPECT_EQ(jobctl_get_strings_vector_by_api_const(handle_, 2091, nullptr), 0);
    EXPECT_THAT(error(),
                HasSubstr("(<jobctl_get_ml_string_value_by_api_const>/<user variable: value>)"));
    EXPECT_EQ(jobctl_get_strings_vector_by_api_const(handle_, 2091, &lines), 1);

    job_info* distribution = nullptr;
    ASSERT_EQ(jobctl_init_job_handle(1, 0, 2, &distribution), 1) << error();
    char* text = nullptr;
    EXPECT_EQ(jobctl_get_string_value_by_api_const(distribution, 2001, &text), 0);
    EXPECT_THAT(error(), HasSubstr("<2001>"));
    jobctl_free_job_info(&distribution);
}

TEST_F(Fields, BigCountsAreDigitsWhoseHighPartFits) {
    ASSERT_EQ(jobctl_init_job_handle(1, 0, 1, &handle_), 1);
    const struct {
        const char* value;
        bool accepted;
        const char* read_back;
    } cases[] = {
        {"1234567890123", true, "1234567890123"},
        {"42", true, "42"},
        {"", true, "0"},
        {"4294967295999999", true, "4294967295999999"},
        {"4294967296000000", false, nullptr},
        {"12345678901234567", false, nullptr},
        {"12a", false, nullptr},
    };
    for (const auto& c : cases) {
        err_clear_error_stack();
        EXPECT_EQ(jobctl_set_big_int_value_by_api_const(handle_, 2224, c.value), c.accepted ? 1 : 0)
            << c.value << ": " << error();
        if (!c.accepted) {
            EXPECT_THAT(error(), HasSubstr("\"value\" should be a number")) << c.value;
            EXPECT_THAT(error(), HasSubstr("error in retrieving a value for API constant <2224>"));
            continue;
        }
        char text[JOBCTL_BIG_INT_TEXT_SIZE];
        ASSERT_EQ(jobctl_get_big_int_value_by_api_const(handle_, 2224, text), 1);
        EXPECT_STREQ(text, c.read_back);
    }
}

TEST_F(Fields, HandlesAreMadeOnlyForKnownTypesAndFreedQuietly) {
    job_info* untouched = reinterpret_cast<job_info*>(0x1);
    EXPECT_EQ(jobctl_init_job_handle(1, 0, 0x800, &untouched), 0);
    EXPECT_THAT(error(), HasSubstr("unsupported job type <2048>"));
    EXPECT_EQ(untouched, reinterpret_cast<job_info*>(0x1));
    ASSERT_EQ(jobctl_init_job_handle(0, 0, 5, &handle_), 1);
    EXPECT_EQ(handle_->api_converted_cf, nullptr) << "tables come only for submission";
    EXPECT_EQ(jobctl_free_job_info(nullptr), 1);
    job_info* none = nullptr;
    EXPECT_EQ(jobctl_free_job_info(&none), 1);
}

}  // namespace
}  // namespace jctest
