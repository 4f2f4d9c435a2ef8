// The report reader over files of our own, and the information objects'
// property families over job handles of the C API.
#include <gmock/gmock.h>

#include <cstdio>

#include "automation.h"
#include "classes.h"
#include "comgate_env.h"
#include "jobctl_binding.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using cgtest::Ref;
using cgtest::Text;
using cgtest::Variant;

class ReportReader : public cgtest::ComgateTest {
  protected:
    // A reader holding a file of the given content.
    void give(const std::string& content) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(content.data(), 1, content.size(), file);
        std::rewind(file);
        dynamic_cast<comgate::ReportTarget*>(reader_.get())->take_file(file);
    }
    // Every line up to the end.
    std::vector<std::string> lines() {
        std::vector<std::string> read;
        for (;;) {
            Variant line;
            LONG got = -1;
            EXPECT_EQ(reader_->read_line(&line, &got), S_OK);
            EXPECT_EQ(line.value.vt, VT_BSTR);
            if (got == 0) {
                EXPECT_EQ(line.value.bstrVal, nullptr) << "no line at the end";
                return read;
            }
            read.push_back(line.text());
        }
    }

    Ref<Iqmt_report_reader> reader_{comgate::make_report_reader()};
};

TEST_F(ReportReader, ReadsLinesRewindsAndCloses) {
    EXPECT_THAT(lines(), IsEmpty()) << "a reader without a report";
    give("one\ntwo\r\nthree\n");
    EXPECT_THAT(lines(), ElementsAre("one", "two\r", "three"));
    reader_->rewind();
    EXPECT_THAT(lines(), ElementsAre("one", "two\r", "three"));
    reader_->close();
    EXPECT_THAT(lines(), IsEmpty());
    EXPECT_EQ(reader_->close(), S_OK);
    EXPECT_EQ(reader_->rewind(), S_OK);
}

TEST_F(ReportReader, LongLinesComeInPiecesOf511) {
    give(std::string(600, 'x') + "\nlast");
    auto read = lines();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], std::string(511, 'x'));
    EXPECT_EQ(read[1], std::string(89, 'x'));
    EXPECT_EQ(read[2], "last");
    // A new report replaces the old one.
    give("again\n");
    EXPECT_THAT(lines(), ElementsAre("again"));
}

// Information objects pointed at a job handle that the test fills.
class Information : public cgtest::ComgateTest {
  protected:
    void SetUp() override {
        ComgateTest::SetUp();
        bind_jobctl();
        ASSERT_EQ(qmt_init_job_info(&job_), QMT_API_SUCCESS);
    }
    void TearDown() override {
        qmt_free_job_info(&job_);
        ComgateTest::TearDown();
    }
    template <class I>
    void point(I* object) {
        dynamic_cast<comgate::JobView*>(object)->job = job_;
    }
    void set_int(int constant, int value) {
        ASSERT_EQ(qmt_set_int_value_by_api_const(job_, constant, value), QMT_API_SUCCESS)
            << constant;
    }

    job_info* job_ = nullptr;
    Ref<Iqmt_replication_info> info_{comgate::make_replication_info(nullptr, nullptr)};
};

TEST_F(Information, AnObjectNotPointedAtAJobGivesEmptyValues) {
    LONG state = -1, flag = -1;
    EXPECT_EQ(info_->get_state(&state), S_OK);
    EXPECT_EQ(info_->get_create_target(&flag), S_OK);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(flag, 0);
    Text name("x");
    info_->get_name(name.out());
    EXPECT_TRUE(name.null());
    Variant reports, streams;
    info_->get_reports_existing(&reports);
    info_->get_multi_streams_info(&streams);
    EXPECT_THAT(cgtest::texts_of(reports.value), IsEmpty());
    EXPECT_EQ(streams.value.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(streams.value.parray->count, 0u);
    Ref<Iqmt_rollback_info> rollback(comgate::make_rollback_info(nullptr, nullptr));
    Text id("x");
    rollback->get_job_id(id.out());
    EXPECT_EQ(id.str(), "");
    EXPECT_FALSE(id.null());
    Variant all;
    rollback->get_reports_existing(&all);
    EXPECT_THAT(
        cgtest::texts_of(all.value),
        ElementsAre("general", "transfer", "pre_center", "pre_edge", "post_center", "post_edge",
                    "deleted_files", "deleted_files", "excluded_files", "recorder", "reloader"));
}

TEST_F(Information, ReportNamesFollowTheMaskAndTheTransferList) {
    point(info_.get());
    struct Case {
        int mask;
        std::vector<std::string> transfers;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {5, {}, {"general", "pre_center"}},
        {5, {"transfer_1.log"}, {"general", "pre_center", "transfer"}},
        {64 | 128, {}, {"deleted_files", "deleted_files"}},
        {2, {"transfer_1.log"}, {"transfer"}},
    };
    for (const Case& c : cases) {
        set_int(2229, c.mask);
        std::vector<char*> list;
        for (const std::string& t : c.transfers) list.push_back(const_cast<char*>(t.c_str()));
        list.push_back(nullptr);
        ASSERT_EQ(qmt_set_strings_vector_by_api_const(job_, 2230, list.data()), QMT_API_SUCCESS);
        Variant names;
        ASSERT_EQ(info_->get_reports_existing(&names), S_OK);
        EXPECT_EQ(cgtest::texts_of(names.value), c.names) << "mask " << c.mask;
    }
}

TEST_F(Information, NumbersTextsAndListsComeFromTheirFields) {
    point(info_.get());
    ASSERT_EQ(qmt_set_string_value_by_api_const(job_, 2001, "/data/source"), QMT_API_SUCCESS);
    ASSERT_EQ(qmt_set_big_int_value_by_api_const(job_, 2224, "3000000000"), QMT_API_SUCCESS);
    const int streams[] = {4, 3, 2, 1};
    ASSERT_EQ(qmt_set_int_vector_by_api_const(job_, 2124, streams, 4), QMT_API_SUCCESS);
    set_int(2054, 2);
    set_int(2009, 3);
    Text source, bytes, duplicates;
    info_->get_source_dir(source.out());
    EXPECT_EQ(source.str(), "/data/source");
    info_->get_total_bytes_transfered(bytes.out());
    EXPECT_EQ(bytes.str(), "3000000000");
    LONG big = 0, logic = 0;
    info_->get_zl_total_bytes_transfered(&big);
    EXPECT_EQ(big, INT32_MAX) << "a count beyond a long is held at its largest value";
    info_->get_logic(&logic);
    EXPECT_EQ(logic, 3);
    info_->get_handling_duplicate_file_names(duplicates.out());
    EXPECT_EQ(duplicates.str(), "2");
    Variant list;
    ASSERT_EQ(info_->get_multi_streams_info(&list), S_OK);
    ASSERT_EQ(list.value.vt, VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(list.value.parray->count, 4u);
    EXPECT_EQ(list.value.parray->lower_bound, 0);
    EXPECT_EQ(list.value.parray->data[0].vt, VT_I4);
    EXPECT_EQ(list.value.parray->data[0].lVal, 4);
    EXPECT_EQ(list.value.parray->data[3].lVal, 1);
    LONG handle = 0;
    info_->get_private_handle(&handle);
    EXPECT_NE(handle, 0);
    EXPECT_NE(static_cast<uintptr_t>(handle), reinterpret_cast<uintptr_t>(job_))
        << "never an address";
}

// Dates of jobs the scheduler knows are read on the road; a job handle of
// our own has no scheduler fields, so every date is null.
TEST_F(Information, TheScheduleObjectShowsItsOwnersJob) {
    point(info_.get());
    Ref<Iqmt_schedule_info> schedule;
    ASSERT_EQ(info_->get_schedule_info(schedule.out()), S_OK);
    EXPECT_EQ(dynamic_cast<comgate::JobView*>(schedule.get())->job, job_);
    Variant submitted;
    ASSERT_EQ(schedule->get_submit_vt_time(&submitted), S_OK);
    EXPECT_EQ(submitted.value.vt, VT_NULL) << "0 seconds is no date";
    // The schedule object follows its owner: once the owner shows no job
    // (its handle freed), neither does it.
    dynamic_cast<comgate::JobView*>(info_.get())->job = nullptr;
    LONG priority = -1;
    ASSERT_EQ(schedule->get_priority(&priority), S_OK);
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(dynamic_cast<comgate::JobView*>(schedule.get())->job, nullptr);
    Ref<Iqmt_schedule_info> again;
    ASSERT_EQ(info_->get_schedule_info(again.out()), S_OK);
    EXPECT_EQ(again.get(), schedule.get());
}

TEST(AutomationDate, CountsDaysFrom1899InLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_DOUBLE_EQ(comgate::automation_date(0), 25569.0);
    EXPECT_DOUBLE_EQ(comgate::automation_date(86400 + 6 * 3600), 25570.25);
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    EXPECT_DOUBLE_EQ(comgate::automation_date(86400), 25570.0 + 1.0 / 24)
        << "one hour east of UTC in winter";
    unsetenv("TZ");
    tzset();
}

}  // namespace
