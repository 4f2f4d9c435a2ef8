// Transfer engine choice, express and daily conversions, durations and
// period sentences.
#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "keytables.h"

namespace {

class JobHandle {
  public:
    explicit JobHandle(const char* text) {
        conf_allocate_handle(&handle_);
        conf_set_table(handle_, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        EXPECT_EQ(conf_read_buffer_to_handle(handle_, text), 1) << err_get_error_msg();
    }
    ~JobHandle() { conf_free_handle(&handle_); }
    operator conf_handle*() const { return handle_; }
    std::string text(int32_t constant) const {
        char* value = nullptr;
        conf_get_string_field_by_const(handle_, constant, &value);
        return value ? value : "";
    }
    int32_t flag(int32_t constant) const {
        int32_t value = -1;
        conf_get_bool_field_by_const(handle_, constant, &value);
        return value;
    }

  private:
    conf_handle* handle_ = nullptr;
};

TEST(TransferEngine, ApplicationTypeAndExpressDecide) {
    const struct {
        const char* text;
        int engine;
    } cases[] = {
        {"[Replication]\nUnicast Engine=3\nUse Express Transfer=TRUE\n[ID]\nCore Appication "
         "Type=1\n",
         2},
        {"[Replication]\nUnicast Engine=3\nUse Express Transfer=TRUE\n[ID]\nCore Appication "
         "Type=2\n",
         3},
        {"[Replication]\nUnicast Engine=0\nUse Express Transfer=FALSE\n[ID]\nCore Appication "
         "Type=2\n",
         1},
    };
    for (const auto& c : cases) {
        JobHandle job(c.text);
        int engine = -1;
        ASSERT_EQ(check_job_transfer_engine(job, &engine), 1);
        EXPECT_EQ(engine, c.engine) << c.text;
    }
}

TEST(ExpressConversion, VersionStampAndExpressKeys) {
    const struct {
        double remote;
        const char* stamped;
    } stamps[] = {{0, "2.027"}, {3.1, "2.027"}, {2.015, "2.015"}};
    for (const auto& s : stamps) {
        JobHandle job("[ID]\nReplication Version=2.027\n");
        ASSERT_EQ(convert_express_new_to_old(job, s.remote), 1) << err_get_error_msg();
        EXPECT_EQ(job.text(504), s.stamped);
    }

    JobHandle overriding(
        "[Replication]\nRename Hook=hook\n[ID]\nReplication Version=2.018\n"
        "[Zephlane Qualifiers]\nOverride After Completion=TRUE\nController Temp Dir=/t\n");
    ASSERT_EQ(convert_express_new_to_old(overriding, 2.015), 1);
    EXPECT_EQ(overriding.text(618), "/t");
    EXPECT_EQ(overriding.text(119), "hook");

    JobHandle express(
        "[Replication]\nRename Hook=hook\n[ID]\nReplication Version=2.018\n"
        "[Zephlane Qualifiers]\nController Temp Dir=/t\n");
    ASSERT_EQ(convert_express_new_to_old(express, 2.015), 1);
    EXPECT_EQ(express.text(618), "");
    EXPECT_EQ(express.text(119), "");

    JobHandle wide("[Replication]\nUse Express Transfer=FALSE\n[ID]\nReplication Version=2.017\n");
    ASSERT_EQ(convert_express_old_to_new(wide, 2.027), 1);
    EXPECT_EQ(wide.flag(608), 0);
    JobHandle old_express("[ID]\nReplication Version=2.017\n");
    ASSERT_EQ(convert_express_old_to_new(old_express, 2.027), 1);
    EXPECT_EQ(old_express.flag(608), 1);

    JobHandle empty("[ID]\n");
    conf_set_string_field_by_const(empty, 504, "");
    EXPECT_EQ(convert_express_old_to_new(empty, 2.027), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("Got empty job cf version"), std::string::npos);
}

// The keys of the scheduler interface file that the daily conversions use.
const cf_key_def kScheduleTable[] = {
    {10400, "Job Scheduling Policy", CF_TYPE_SECTION, nullptr, 0, 1, nullptr},
    {10401, "Run Option", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {10404, "Daily Hour", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {10405, "Daily Minute", CF_TYPE_INT, nullptr, 0, 1, nullptr},
    {10417, "Multiple Daily", CF_TYPE_ML_STRING, nullptr, 0, 1, nullptr},
};

TEST(DailyConversion, OneTimeEachWayAndTwoTimesRefused) {
    conf_handle* cf = nullptr;
    conf_allocate_handle(&cf);
    conf_set_table(cf, kScheduleTable, 5);
    conf_set_int_field_by_const(cf, 10401, 3);
    conf_set_int_field_by_const(cf, 10404, 7);
    conf_set_int_field_by_const(cf, 10405, 5);
    ASSERT_EQ(convert_daily_old_to_new(cf), 1) << err_get_error_msg();
    char** times = nullptr;
    conf_get_ml_string_field_by_const(cf, 10417, &times);
    ASSERT_EQ(ml_list_count(times), 1);
    EXPECT_STREQ(times[0], "0705");
    int32_t hour = -1;
    conf_get_int_field_by_const(cf, 10404, &hour);
    EXPECT_EQ(hour, 0);

    ASSERT_EQ(convert_daily_new_to_old(cf), 1) << err_get_error_msg();
    conf_get_int_field_by_const(cf, 10404, &hour);
    EXPECT_EQ(hour, 7);
    conf_get_ml_string_field_by_const(cf, 10417, &times);
    EXPECT_EQ(ml_list_count(times), 0);

    char first[] = "0800", second[] = "2000";
    char* two[] = {first, second, nullptr};
    conf_set_ml_string_field_by_const(cf, 10417, two, nullptr);
    EXPECT_EQ(convert_daily_new_to_old(cf), 0);
    EXPECT_NE(std::string(err_get_error_msg()).find("loosing data in new to old \"daily\""),
              std::string::npos);
    conf_get_ml_string_field_by_const(cf, 10417, &times);
    EXPECT_EQ(ml_list_count(times), 2) << "left as it was";
    conf_free_handle(&cf);
    EXPECT_EQ(convert_daily_new_to_old(nullptr), 0);
}

TEST(Durations, SplitJoinAndSentences) {
    int d, h, m, s;
    convert_seconds_2_DHMS(90061, &d, &h, &m, &s);
    EXPECT_EQ(d * 1000 + h * 100 + m * 10 + s, 1111);
    convert_seconds_2_DHMS(-5, &d, &h, &m, &s);
    EXPECT_EQ(d + h + m + s, 0);
    EXPECT_EQ(convert_DHMS_2_seconds(1, 1, 1, 1), 90061);

    const struct {
        int d, h, m, s;
        const char* text;
    } cases[] = {
        {1, 2, 3, 4, "1 day(s), 2 hour(s), 3 minute(s) and 4 second(s)"},
        {0, 2, 3, 0, "2 hour(s) and 3 minute(s)"},
        {1, 0, 3, 0, "1 day(s) and 3 minute(s)"},
        {1, 2, 0, 0, "1 day(s) and 2 hour(s)"},
        {0, 0, 0, 5, "5 second(s)"},
        {0, 0, 0, 0, "less than a second"},
    };
    for (const auto& c : cases) {
        char text[200];
        ASSERT_EQ(format_period_sentence_1(c.d, c.h, c.m, c.s, 0, text, sizeof text), 1);
        EXPECT_STREQ(text, c.text);
    }
    char text[200] = "x";
    ASSERT_EQ(format_period_sentence_2(0, 1, text, sizeof text), 1);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(format_period_sentence_2(3600, 0, text, sizeof text), 1);
    EXPECT_STREQ(text, "1 hour(s)");
    EXPECT_EQ(format_period_sentence_2(5, 0, nullptr, 0), 0);
}

}  // namespace
