// Job queries: items of a definition, the cache the answers are merged
// into, the walk over it, the time facts, and the plain id list.
#include <string>
#include <vector>

#include "nl_env.h"

namespace nltest {
namespace {

// One job record of an answer.
struct Record {
    const char* id;
    // Both change fields follow one scheme: 3 brings a new job, 1 changes part of a cached one, 2
    // removes it and 0 leaves that part as it was. Only 1 and 3 carry text, so the info pointers
    // may be null for 0 and 2.
    int vx_change;
    int sched_change;
    const char* vx_info;
    const char* sched_info;
};

// Writes each record as a run that code 307 opens and code 10 closes. The stamps are fixed and
// differ, 100 for the vx part and 200 for the sched part, so a test can tell which one the client
// sends back later.
void add_records(Answer& a, const std::vector<Record>& records) {
    for (const Record& r : records) {
        a.code(307).s(300, r.id).i(301, r.vx_change);
        if (r.vx_change != 0 && r.vx_change != 2) a.i(302, 100).v(303, r.vx_info);
        a.i(304, r.sched_change);
        if (r.sched_change != 0 && r.sched_change != 2) a.i(305, 200).v(306, r.sched_info);
        a.code(10);
    }
}

// What one step of the walk returned, copied into strings so that it can still be checked after
// the query context is closed.
struct Walked {
    std::string id;
    int changed;
    std::string vx;
    std::string sched;
};

class Query : public NodelinkTest {
  protected:
    void TearDown() override {
        if (qd_ != nullptr) nodelink_free_qd(qd_);
        NodelinkTest::TearDown();
    }

    // Returns void because the ASSERT macros can't be used in a function that returns a value. The
    // section added here is the 1 that the tests pass to each query.
    void define() {
        qd_ = nodelink_init_qd();
        ASSERT_NE(qd_, nullptr);
        ASSERT_EQ(nodelink_add_section_to_qd(qd_, "Query"), 1) << error();
        ASSERT_EQ(nodelink_add_item_to_qd(qd_, 10204, "0"), 1) << error();
    }

    std::vector<Walked> walk(query_context* context) {
        std::vector<Walked> seen;
        char* vx = nullptr;
        char* sched = nullptr;
        int vx_length = 0;
        int sched_length = 0;
        int changed = 0;
        char id[NODELINK_JOB_ID_SIZE];
        // The texts are taken by pointer and length, and a null pointer becomes an empty string,
        // so a part that is absent and one that is empty look the same to the tests.
        while (nodelink_query_next_job(context, &vx, &vx_length, &sched, &sched_length, &changed,
                                       id)) {
            seen.push_back({id, changed, vx ? std::string(vx, vx_length) : "",
                            sched ? std::string(sched, sched_length) : ""});
        }
        // The loop also ends if a step fails, so the error text has to show that it really reached
        // the end of the list.
        EXPECT_TRUE(error_has("no more jobs")) << error();
        return seen;
    }

    query_definition* qd_ = nullptr;
};

TEST_F(Query, ItemsAreNamedByTheSchedulersFieldsThenTheJobFile) {
    define();
    EXPECT_EQ(nodelink_add_item_to_qd(qd_, 54, "node7"), 1) << error();
    // An unknown item number is refused, and the definition stays usable for the queries below.
    EXPECT_EQ(nodelink_add_item_to_qd(qd_, 987654, "x"), 0);
    // Both rounds share qd_, so 19 must come first: once the round with 18 has dropped the item, a
    // later round could not find it.
    for (int minor : {19, 18}) {  // an old server takes the item out of the definition
        FakeHub::Options options;
        options.minor = minor;
        FakeHub hub(options);
        hub.on(2, 20, [](const Request&, Answer& a) {
            a.success().code(201).code(220).i(308, 5).i(313, 0).i(314, 0);
        });
        nodelink_session* session = connected(hub);
        query_context* context = nodelink_init_query(session, 1, qd_, nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr) << error();
        nodelink_close_query(context);
        std::string sent = hub.commands().at(0).find(91)->bytes;
        EXPECT_NE(sent.find("Remote node=node7"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("Father Id") != std::string::npos, minor == 19) << sent;
        free_session(session);
    }
}

TEST_F(Query, AnswersAreMergedIntoTheCacheByTheirChangeFields) {
    define();
    FakeHub hub;
    std::vector<Record> answer = {
        {"1", 3, 3, "one", "s1"}, {"1025", 3, 3, "two", "s2"}, {"3", 3, 3, "three", "s3"}};
    // The handler holds answer by reference, so assigning to it later changes the next reply
    // without registering a new handler.
    hub.on(2, 20, [&answer](const Request&, Answer& a) {
        a.success().code(201).code(220).i(308, 1000).i(313, 120).i(314, 1);
        add_records(a, answer);
    });
    session_ = connected(hub, 1);
    int time = 0;
    int minutes = 0;
    int dst = 0;
    query_context* context = nodelink_init_query(session_, 1, qd_, &time, &minutes, &dst);
    ASSERT_NE(context, nullptr) << error();
    EXPECT_EQ(time, 1000);
    EXPECT_EQ(minutes, 120);
    EXPECT_EQ(dst, 1);
    std::vector<Walked> first = walk(context);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].id, "1");
    EXPECT_EQ(first[1].id, "1025") << "1 and 1025 share a bucket, in the order they came";
    EXPECT_EQ(first[1].vx, "two");
    EXPECT_EQ(first[2].changed, 1);
    nodelink_close_query(context);

    // Traced against the cache of 1, 1025 and 3: job 1 is kept, 1025 is removed, 3 gets a new vx
    // text but keeps its sched text, and 4 is added. That leaves 3 - 1 + 1 = 3 jobs.
    answer = {{"1", 0, 0, nullptr, nullptr},
              {"1025", 2, 0, nullptr, nullptr},
              {"3", 1, 0, "three again", nullptr},
              {"4", 3, 3, "four", "s4"}};
    context = nodelink_init_query(session_, 1, qd_, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr) << error();
    Request second = hub.commands().back();
    EXPECT_EQ(second.count(30), 3) << "the console sends its cached jobs";
    EXPECT_EQ(second.find(65)->bytes, "1");
    // The stamps of the first answer come back: 125 carries the sched stamp 200 and 126 the vx
    // stamp 100.
    EXPECT_EQ(second.find(125)->number, 200u);
    EXPECT_EQ(second.find(126)->number, 100u);
    std::vector<Walked> merged = walk(context);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].id, "1");
    EXPECT_EQ(merged[0].changed, 0);
    EXPECT_EQ(merged[0].vx, "one") << "not changed keeps what it had";
    EXPECT_EQ(merged[1].id, "3");
    EXPECT_EQ(merged[1].vx, "three again");
    EXPECT_EQ(merged[1].sched, "s3");
    EXPECT_EQ(merged[2].id, "4");
    EXPECT_EQ(merged[2].changed, 1);
    // The walk above used the context up to its end; the restart lets the same context be walked
    // again without another request.
    nodelink_restart_query(context);
    EXPECT_EQ(walk(context).size(), 3u);
    nodelink_close_query(context);

    // An answer without records still walks what is cached.
    answer = {};
    context = nodelink_init_query(session_, 1, qd_, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr) << error();
    EXPECT_EQ(walk(context).size(), 3u);
    nodelink_close_query(context);
}

TEST_F(Query, OtherCallersSendNoCacheAndOldServersGiveDefaultTimes) {
    define();
    FakeHub::Options options;
    options.minor = 5;
    FakeHub hub(options);
    hub.on(2, 20, [](const Request&, Answer& a) {
        // This answer leaves out fields 313 and 314, so the client has to fill in minutes and dst
        // itself. Both start at 0 below, which shows that 781 and -1 were written by the query.
        a.success().code(201).code(220).i(308, 9);
        add_records(a, {{"7", 3, 3, "seven", "s"}});
    });
    session_ = connected(hub, 128);
    int minutes = 0;
    int dst = 0;
    // The first round puts job 7 in the cache. Only the second can show that cached jobs are not
    // sent, as an empty cache would also give a count of 0.
    for (int round = 0; round < 2; ++round) {
        query_context* context = nodelink_init_query(session_, 1, qd_, nullptr, &minutes, &dst);
        ASSERT_NE(context, nullptr) << error();
        nodelink_close_query(context);
    }
    EXPECT_EQ(hub.commands().back().count(30), 0);
    EXPECT_EQ(minutes, 781);
    EXPECT_EQ(dst, -1);
}

TEST_F(Query, WithoutTheCacheEachAnswerIsTheWholeList) {
    // A caller that sends no time stamps is answered every job as new: the
    // new record replaces the cached one, and a job left out has gone.
    define();
    FakeHub hub;
    std::vector<Record> records = {{"7", 3, 3, "seven", "running"}, {"8", 3, 3, "eight", "s8"}};
    bool cut_short = false;
    hub.on(2, 20, [&](const Request&, Answer& a) {
        a.success().code(201).code(220).i(308, 9).i(313, 0).i(314, 0);
        add_records(a, records);
        if (cut_short) a.code(307).s(300, "9").i(301, 3);  // no end of record
    });
    session_ = connected(hub, 128);
    auto query = [&] {
        query_context* context = nodelink_init_query(session_, 1, qd_, nullptr, nullptr, nullptr);
        // EXPECT is used because this lambda returns a value, where ASSERT would not compile;
        // hence the null checks that follow.
        EXPECT_NE(context, nullptr) << error();
        std::vector<Walked> jobs = context != nullptr ? walk(context) : std::vector<Walked>{};
        if (context != nullptr) nodelink_close_query(context);
        return jobs;
    };
    ASSERT_EQ(query().size(), 2u);

    // Job 8 is left out and must vanish, while 7 comes as new again and must replace its entry,
    // not stand beside it.
    records = {{"7", 3, 3, "seven again", "held"}};
    std::vector<Walked> jobs = query();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, "7");
    EXPECT_EQ(jobs[0].changed, 1);
    EXPECT_EQ(jobs[0].vx, "seven again");
    EXPECT_EQ(jobs[0].sched, "held");

    // An answer that cannot be read to its end names no job that left.
    records = {};
    cut_short = true;
    jobs = query();
    // Job 7 stays although the answer did not list it, and the unfinished record for 9 is not
    // added.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].sched, "held");
}

TEST_F(Query, AnUnmergeableRecordIsPassedOver) {
    define();
    FakeHub hub;
    hub.on(2, 20, [](const Request&, Answer& a) {
        a.success().code(201).code(220).i(308, 9).i(313, 0).i(314, 0);
        // Job 5 claims a change to an entry that does not exist, and the next id has 60
        // characters. Job 6 comes last to show that reading goes on after both.
        add_records(a, {{"5", 1, 0, "changed but never cached", nullptr},
                        {std::string(60, '9').c_str(), 3, 0, "id too long", nullptr},
                        {"6", 3, 0, "six", nullptr}});
    });
    session_ = connected(hub, 1);
    query_context* context = nodelink_init_query(session_, 1, qd_, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr) << error();
    std::vector<Walked> jobs = walk(context);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, "6");
    nodelink_close_query(context);
}

TEST_F(Query, TheIdListStartsANewCache) {
    define();
    FakeHub hub;
    hub.on(2, 20, [](const Request& r, Answer& a) {
        a.success().code(201).code(220);
        // One handler serves both requests: a job query carries field 92, while the id list sends
        // just 90 and 91, as checked below.
        if (r.find(92) != nullptr) {
            a.i(308, 1).i(313, 0).i(314, 0);
            add_records(a, {{"8", 3, 3, "eight", "s"}});
        } else {
            // The unknown field 999 between the ids must be skipped without ending the list.
            a.s(300, "11").i(999, 0).s(300, "12");
        }
    });
    session_ = connected(hub, 1);
    // This query caches job 8, so that the count of 0 at the end proves the id list emptied the
    // cache.
    query_context* context = nodelink_init_query(session_, 1, qd_, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    nodelink_close_query(context);
    char** ids = nullptr;
    ASSERT_EQ(nodelink_get_jobs_list(session_, 1, qd_, &ids), 1) << error();
    ASSERT_NE(ids, nullptr);
    EXPECT_STREQ(ids[0], "11");
    EXPECT_STREQ(ids[1], "12");
    // The list ends with a null pointer, and nodelink_free_jobs_list releases it.
    EXPECT_EQ(ids[2], nullptr);
    nodelink_free_jobs_list(ids);
    EXPECT_EQ(hub.commands().back().codes(), (std::vector<int>{90, 91}));
    hub.on(2, 20, [](const Request&, Answer& a) {
        a.success().code(201).code(220).i(308, 1).i(313, 0).i(314, 0);
    });
    context = nodelink_init_query(session_, 1, qd_, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr) << error();
    EXPECT_EQ(hub.commands().back().count(30), 0) << "the cache was emptied";
    nodelink_close_query(context);
}

}  // namespace
}  // namespace nltest
