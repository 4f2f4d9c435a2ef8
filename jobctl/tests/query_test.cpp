// Query definitions, job lists and their walk: the items a definition
// carries, fetching and refreshing, the step's conversion into the job
// information handle, job types the API does not serve, and the records.
#include <gmock/gmock.h>

#include <cstring>

#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

class Queries : public QueryTest {};

// The "general" items of a definition as the server receives them.
std::vector<std::string> items_of(const std::string& sent) {
    std::vector<std::string> items;
    size_t at = sent.find("[general]");
    if (at == std::string::npos) return items;
    while ((at = sent.find('\n', at)) != std::string::npos) {
        size_t end = sent.find('\n', ++at);
        std::string line = sent.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find('=') != std::string::npos) items.push_back(line);
    }
    return items;
}

TEST_F(Queries, DefinitionsCarryTheirItemsAsTheServerReadsThem) {
    nltest::FakeHub hub;
    std::vector<FakeJob> none;
    serve_jobs(hub, &none);
    session_ = connect(hub);
    const struct {
        int state;
        int user_types;  // -1: qmt_init_query_definition
        const char* name;
        std::vector<std::string> items;
    } cases[] = {
        {0, 0, "", {"State=(x|2015)", "Application Type=(x|289)"}},
        {0x400, 8, "", {"State=(x|1024)", "Application Type=(x|33)"}},
        {0, 72, "a|b", {"State=(x|2015)", "Application Type=(x|289)", "Job Name=(x|a|b)"}},
        {0, 64, "", {"State=(x|2015)", "Application Type=(x|256)"}},
        {8, -1, "", {"State=(x|8)", "Application Type=(x|257)"}},
    };
    for (const auto& c : cases) {
        query_definition* definition = nullptr;
        int status = c.user_types < 0
                         ? qmt_init_query_definition(c.state, nullptr, c.name, nullptr, &definition)
                         : qmt_init_jobs_list_query_definition(c.state, c.user_types, nullptr,
                                                               c.name, nullptr, "", &definition);
        ASSERT_EQ(status, QMT_API_SUCCESS) << error();
        job_list* list = nullptr;
        ASSERT_EQ(qmt_get_jobs_list(definition, 0, &list, session_), QMT_API_SUCCESS) << error();
        std::string sent = sent_definition(hub);
        EXPECT_THAT(sent, HasSubstr("[general]"));
        EXPECT_EQ(items_of(sent), c.items) << sent;
        qmt_free_job_list(list);
        qmt_free_query_definition(definition);
    }
    query_definition* definition = nullptr;
    EXPECT_EQ(
        qmt_init_jobs_list_query_definition(0, 2, nullptr, nullptr, nullptr, nullptr, &definition),
        QMT_API_ERROR);
    char text[64] = "x";
    qmt_get_error_msg(text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(Queries, TheFatherItemOnlyWhenAsked) {
    ASSERT_EQ(jobctl_init_query_defenition_ex(0, 1, "grp", "", nullptr, "edge", 1, &definition_),
              1);
    nltest::FakeHub hub;
    std::vector<FakeJob> none;
    serve_jobs(hub, &none);
    session_ = connect(hub);
    ASSERT_EQ(jobctl_get_jobs_list(definition_, 0, &list_, session_), 1) << error();
    EXPECT_EQ(
        items_of(sent_definition(hub)),
        (std::vector<std::string>{"State=(x|2015)", "Application Type=(x|1)", "Job Group=(x|grp)",
                                  "Satellite=(x|edge)", "Father Id=(x|1)"}));
    query_definition* none_wanted = nullptr;
    EXPECT_EQ(jobctl_init_query_defenition(0, 0, nullptr, nullptr, nullptr, nullptr, &none_wanted),
              0);
}

TEST_F(Queries, AWalkConvertsEachJobAndEndsAtTheEnd) {
    nltest::FakeHub hub;
    std::vector<FakeJob> jobs = {replication_job("11", "first"), replication_job("12", "second")};
    serve_jobs(hub, &jobs);
    session_ = connect(hub);
    ASSERT_EQ(
        jobctl_init_query_defenition(0, 0x121, nullptr, nullptr, nullptr, nullptr, &definition_),
        1);
    ASSERT_EQ(jobctl_get_jobs_list(definition_, QMT_QUERY_FULL, &list_, session_), 1) << error();
    int count = 0;
    EXPECT_EQ(jobctl_get_number_of_jobs(list_, &count), 1);
    EXPECT_EQ(count, 2);

    std::vector<std::string> names;
    for (;;) {
        job_info* handle = nullptr;
        char* id = nullptr;
        int type = 0;
        int changed = 0;
        int at_end = 0;
        ASSERT_EQ(jobctl_get_next_job_info(list_, &handle, &id, &type, &changed, &at_end), 1)
            << error();
        if (at_end) break;
        EXPECT_EQ(type, 1);
        EXPECT_EQ(changed, 1);
        char* name = nullptr;
        ASSERT_EQ(jobctl_get_string_value_by_api_const(handle, 2165, &name), 1) << error();
        names.push_back(std::string(id) + ":" + name);
        char* source = nullptr;
        ASSERT_EQ(jobctl_get_string_value_by_api_const(handle, 2001, &source), 1);
        EXPECT_STREQ(source, "/data/source");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"11:first", "12:second"}));
    int type = 0;
    int at_end = 0;
    EXPECT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1);
    EXPECT_EQ(at_end, 1) << "a step after the end reports the end again";

    // A restart walks the same answer again; a refresh asks anew and starts
    // at the first job of the new answer.
    EXPECT_EQ(jobctl_restart_query_context(list_), 1);
    EXPECT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1);
    EXPECT_EQ(at_end, 0);
    jobs.push_back(replication_job("13", "third"));
    EXPECT_EQ(jobctl_update_jobs_list(&list_), 1) << error();
    job_info* current = nullptr;
    EXPECT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1);
    EXPECT_EQ(jobctl_get_current_job_info(list_, &current), 1);
    char id[JOBCTL_JOB_ID_BUFFER];
    EXPECT_EQ(jobctl_get_job_id(current, id), 1);
    EXPECT_STREQ(id, "11");
}

TEST_F(Queries, AFailedFetchReleasesTheListAndAStaleReferenceGetsANewOne) {
    nltest::FakeHub hub;
    std::vector<FakeJob> jobs = {replication_job("21", "a")};
    serve_jobs(hub, &jobs);
    session_ = connect(hub);
    ASSERT_EQ(jobctl_init_query_defenition(0, 1, nullptr, nullptr, nullptr, nullptr, &definition_),
              1);
    job_list* list = nullptr;
    EXPECT_EQ(jobctl_get_jobs_list(definition_, 0, &list, nullptr), 0);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(qmt_get_jobs_list(definition_, 0, &list_, session_), QMT_API_SUCCESS);
    job_list* old = list_;
    ASSERT_EQ(qmt_get_jobs_list(definition_, 0, &list_, session_), QMT_API_SUCCESS);
    EXPECT_NE(list_, old) << "a new list; the old one stays the caller's";
    jobctl_free_job_list(old);
}

TEST_F(Queries, UnknownAndUnservedJobTypes) {
    nltest::FakeHub hub;
    std::vector<FakeJob> jobs = {replication_job("31", "eraser", 2, 0x800),
                                 replication_job("32", "kept"), job_with("33", "[x]\n", 2, 0x2)};
    serve_jobs(hub, &jobs);
    session_ = connect(hub);
    ASSERT_EQ(
        jobctl_init_query_defenition(0, 0xFFFF, nullptr, nullptr, nullptr, nullptr, &definition_),
        1);
    ASSERT_EQ(jobctl_get_jobs_list(definition_, 1, &list_, session_), 1) << error();
    int type = 0;
    int at_end = 0;
    EXPECT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 0);
    EXPECT_THAT(error(), HasSubstr("unsupported job type <2048>"));
    EXPECT_THAT(error(), HasSubstr("cannot retrieve job <31> information"));
    EXPECT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1) << error();
    EXPECT_STREQ(list_->current->job_id, "32") << "the next step gives the following job";

    // The record functions pass over the distribution and end with the two
    // messages.
    jobctl_restart_query_context(list_);
    jobctl_read_next_job_info(list_, &type, &at_end);
    job_basic_info record;
    EXPECT_EQ(qmt_get_next_job_basic_info(list_, &record, &at_end), QMT_API_SUCCESS) << error();
    EXPECT_STREQ(record.name, "kept");
    EXPECT_EQ(qmt_get_next_job_basic_info(list_, &record, &at_end), QMT_API_ERROR);
    EXPECT_THAT(error(), HasSubstr("no jobs matching query on \"controller\""));
    EXPECT_THAT(error(), HasSubstr("unsupported job type <2>"));

    job_info handle_of_type_two{};
    handle_of_type_two.job_type = 2;
    int user = -1;
    EXPECT_EQ(qmt_get_job_type(&handle_of_type_two, &user), QMT_API_ERROR);
    jobctl_set_application_type(0x2);
    EXPECT_EQ(qmt_get_job_type(&handle_of_type_two, &user), QMT_API_SUCCESS);
    EXPECT_EQ(user, 0);
    EXPECT_EQ(qmt_convert_cvs_job_type_to_user_job_type(0x20), QMT_REPLICATION);
    EXPECT_EQ(qmt_convert_cvs_job_type_to_user_job_type(0x100), QMT_REPLICATION_ROLLBACK);
}

TEST_F(Queries, AnEmptyAnswerEndsAtOnceAndLeavesTheRecordEmpty) {
    nltest::FakeHub hub;
    std::vector<FakeJob> none;
    serve_jobs(hub, &none);
    session_ = connect(hub);
    ASSERT_EQ(jobctl_init_query_defenition(0, 1, nullptr, nullptr, nullptr, nullptr, &definition_),
              1);
    ASSERT_EQ(jobctl_get_jobs_list(definition_, 0, &list_, session_), 1);
    job_basic_info record;
    std::memset(&record, 'x', sizeof record);
    int at_end = 0;
    EXPECT_EQ(qmt_get_next_job_basic_info(list_, &record, &at_end), QMT_API_SUCCESS);
    EXPECT_EQ(at_end, 1);
    job_basic_info zero{};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof zero), 0);
}

TEST_F(Queries, CopiesOwnTheirBuffersAndOutliveTheList) {
    nltest::FakeHub hub;
    std::vector<FakeJob> jobs = {replication_job("41", "copied")};
    serve_jobs(hub, &jobs);
    session_ = connect(hub);
    ASSERT_EQ(jobctl_init_query_defenition(0, 1, nullptr, nullptr, nullptr, nullptr, &definition_),
              1);
    ASSERT_EQ(jobctl_get_jobs_list(definition_, 2, &list_, session_), 1);
    int type = 0;
    int at_end = 0;
    ASSERT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1) << error();
    EXPECT_EQ(list_->current->owns_job_cf_buffer, 0);
    job_info* copy = nullptr;
    ASSERT_EQ(jobctl_copy_job_info(list_->current, &copy), 1) << error();
    jobctl_free_job_list(list_);
    list_ = nullptr;
    jobctl_free_query_definition(definition_);
    definition_ = nullptr;
    EXPECT_EQ(copy->owns_job_cf_buffer, 1);
    EXPECT_THAT(std::string(copy->original_job_cf_buffer), HasSubstr("copied"));
    char* name = nullptr;
    ASSERT_EQ(jobctl_get_string_value_by_api_const(copy, 2165, &name), 1) << error();
    EXPECT_STREQ(name, "copied");
    EXPECT_EQ(jobctl_free_job_info(&copy), 1);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(Queries, OldServersGiveDefaultTimeFactsAndExpectOlderDefinitions) {
    for (int minor : {5, 12, 16, 18}) {
        nltest::FakeHub::Options options;
        options.minor = minor;
        nltest::FakeHub hub(options);
        std::vector<FakeJob> none;
        serve_jobs(hub, &none, 60);
        session_handle session = connect(hub);
        query_definition* definition = nullptr;
        jobctl_init_query_defenition(0, 1, nullptr, nullptr, nullptr, nullptr, &definition);
        job_list* list = nullptr;
        ASSERT_EQ(jobctl_get_jobs_list(definition, 0, &list, session), 1) << error();
        EXPECT_EQ(list->server_minutes_from_gmt, minor < 6 ? 781 : 60) << minor;
        EXPECT_EQ(list->server_is_dst, minor < 13 ? -1 : 0) << minor;
        int filter = -1;
        int express = -1;
        ASSERT_EQ(jobctl_is_conversions(session, &filter, &express), 1);
        EXPECT_EQ(filter, minor < 15 ? 1 : 0) << minor;
        EXPECT_EQ(express, minor < 18 ? 1 : 0) << minor;
        jobctl_free_job_list(list);
        jobctl_free_query_definition(definition);
        jobctl_disconnect(session);
        jobctl_free_session(&session);
    }
}

TEST_F(Queries, TheCachedModeConvertsNothingForUnchangedJobs) {
    nltest::FakeHub hub;
    std::vector<FakeJob> jobs = {replication_job("51", "cached")};
    serve_jobs(hub, &jobs);
    session_ = connect(hub);
    ASSERT_EQ(jobctl_init_query_defenition(0, 1, nullptr, nullptr, nullptr, nullptr, &definition_),
              1);
    ASSERT_EQ(jobctl_get_jobs_list(definition_, 2, &list_, session_), 1);
    ASSERT_EQ(jobctl_set_cached_query_context(list_, 1), 1);
    int type = 0;
    int at_end = 0;
    ASSERT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1);
    jobctl_set_string_value_by_api_const(list_->current, 2165, "kept by the program");
    jobs[0].vx_change = 0;
    jobs[0].sched_change = 0;
    ASSERT_EQ(jobctl_update_jobs_list(&list_), 1) << error();
    ASSERT_EQ(jobctl_read_next_job_info(list_, &type, &at_end), 1);
    EXPECT_EQ(list_->current->changed, 0);
    char* name = nullptr;
    jobctl_get_string_value_by_api_const(list_->current, 2165, &name);
    EXPECT_STREQ(name, "kept by the program") << "an unchanged job is not converted again";
}

}  // namespace
}  // namespace jctest
