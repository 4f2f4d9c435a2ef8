/*
 * Builds the definition texts and job records that a scripted hub serves, and manages the session
 * of the tests that query it. CfText fills a configuration handle field by field and writes it out
 * as text. The record helpers turn such texts into FakeJob values, which serve_jobs sends as
 * answers. A test that keeps its session, list and definition in the fixture's members has them
 * released by TearDown.
 */
#include "query_fixture.h"

#include "keytables.h"
#include "plantables.h"

namespace jctest {

CfText::CfText(const cf_key_def* rows, int count) {
    // The handle belongs to this object until the destructor frees it. The table decides which
    // field constants the setters accept.
    conf_allocate_handle(&handle_);
    conf_set_table(handle_, rows, count);
}

CfText::~CfText() {
    conf_free_handle(&handle_);
}

CfText& CfText::text(int constant, const std::string& value) {
    // A setter that fails marks the test as failed and prints the constant, but the chain of calls
    // goes on.
    EXPECT_EQ(conf_set_string_field_by_const(handle_, constant, value.c_str()), 1) << constant;
    return *this;
}

CfText& CfText::number(int constant, int value) {
    EXPECT_EQ(conf_set_int_field_by_const(handle_, constant, value), 1) << constant;
    return *this;
}

CfText& CfText::flag(int constant, bool value) {
    EXPECT_EQ(conf_set_bool_field_by_const(handle_, constant, value ? 1 : 0), 1) << constant;
    return *this;
}

CfText& CfText::lines(int constant, const std::vector<std::string>& values) {
    std::vector<char*> list;
    for (const std::string& value : values) list.push_back(const_cast<char*>(value.c_str()));
    // The list carries no count, so a null pointer marks its end. The pointers borrow from values,
    // which outlives the call.
    list.push_back(nullptr);
    EXPECT_EQ(conf_set_ml_string_field_by_const(handle_, constant, list.data(), "m"), 1)
        << constant;
    return *this;
}

CfText& CfText::numbers(int constant, const std::vector<int>& values) {
    EXPECT_EQ(conf_set_ml_int_field_by_const(handle_, constant, values.data(),
                                             static_cast<int32_t>(values.size()), "m"),
              1)
        << constant;
    return *this;
}

CfText& CfText::big(int constant, const std::string& digits) {
    cvbn* count = cvbn_allocate_handle();
    cvbn_fromasc(count, digits.c_str());
    EXPECT_EQ(conf_set_big_int_field_by_const(handle_, constant, count), 1) << constant;
    cvbn_free_handle(count);
    return *this;
}

std::string CfText::str() const {
    char* buffer = nullptr;
    int length = 0;
    EXPECT_EQ(conf_write_buffer(handle_, &buffer, &length), 1) << err_get_error_msg();
    // The text is copied by its length before the library's buffer is released.
    std::string text(buffer, static_cast<size_t>(length));
    conf_free_buffer(&buffer);
    return text;
}

std::string sched_record(const std::string& id, int state, int type) {
    return CfText(get_query_fields_table(), get_Num_QueryFields())
        .text(10203, id)
        .number(10103, state)
        .number(10708, type)
        .number(10501, 1700000000)
        .text(10801, "alice")
        .str();
}

FakeJob job_with(const std::string& id, const std::string& job_text, int state, int type) {
    return {id, job_text, sched_record(id, state, type)};
}

FakeJob replication_job(const std::string& id, const std::string& name, int state, int type) {
    std::string job = CfText(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number())
                          .text(502, name)
                          .text(52, "/data/source")
                          .text(55, "/data/target")
                          .text(54, "target-host")
                          .str();
    return job_with(id, job, state, type);
}

// The handler keeps the pointer and reads the list at each request. The vector must therefore
// outlive the handler's use, and later changes to it show up in the next answer.
void serve_jobs(nltest::FakeHub& hub, const std::vector<FakeJob>* jobs, int minutes_from_gmt) {
    hub.on(2, 20, [jobs, minutes_from_gmt](const nltest::Request&, nltest::Answer& a) {
        a.success().code(201).code(220).i(308, 1000).i(313, minutes_from_gmt).i(314, 0);
        for (const FakeJob& job : *jobs) {
            a.code(307).s(300, job.id.c_str()).i(301, job.vx_change);
            // A change value of 0 or 2 sends the value without the text. The scheduler part below
            // follows the same rule.
            if (job.vx_change != 0 && job.vx_change != 2) a.i(302, 100).v(303, job.job_text);
            a.i(304, job.sched_change);
            if (job.sched_change != 0 && job.sched_change != 2)
                a.i(305, 200).v(306, job.sched_text);
            a.code(10);
        }
    });
}

// The items form a flat list in which code 10 ends each job's block. For example, 65 = "17", 43 =
// 3, 10 removes job 17 unless "17" is in refused, while another operation leaves the list alone.
void drop_deleted_jobs(const nltest::Request& control, std::vector<FakeJob>* jobs,
                       const std::set<std::string>& refused) {
    std::string id;
    uint32_t operation = 0;
    for (const nltest::Item& item : control.items) {
        if (item.code == 65) id = item.bytes;
        if (item.code == 43) operation = item.number;
        if (item.code != 10) continue;
        if (operation == 3 && refused.count(id) == 0)
            std::erase_if(*jobs, [&](const FakeJob& job) { return job.id == id; });
        // Cleared so that a block lacking an id or operation does not inherit the previous one's.
        id.clear();
        operation = 0;
    }
}

void QueryTest::SetUp() {
    JobctlTest::SetUp();
}

void QueryTest::TearDown() {
    jobctl_free_job_list(list_);
    jobctl_free_query_definition(definition_);
    // A test may never have connected, so a null session is skipped. Otherwise it is disconnected
    // before it is freed.
    if (session_ != nullptr) {
        jobctl_disconnect(session_);
        jobctl_free_session(&session_);
    }
    // Set to 0x121 whatever the test chose, so its choice does not carry over.
    jobctl_set_application_type(0x121);
    JobctlTest::TearDown();
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// The caller receives the session even after a failed step and must release it, or store it in
// session_ for TearDown.
session_handle QueryTest::connect(const nltest::FakeHub& hub) {
    session_handle session = nullptr;
    EXPECT_EQ(jobctl_allocate_session(&session, 2), 1) << err_get_error_msg();
    EXPECT_EQ(
        jobctl_set_credentials(session, "127.0.0.1", "u", "p", nullptr, nullptr, 0, hub.port(), 0),
        1);
    EXPECT_EQ(jobctl_connect(session), 1) << err_get_error_msg();
    return session;
}

std::string QueryTest::sent_definition(const nltest::FakeHub& hub) {
    std::vector<nltest::Request> commands = hub.commands();
    // Searches from the newest command back, so after several queries the latest definition is
    // returned, or an empty string if none carried item 91.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
        if (it->family == 2 && it->request == 20 && it->find(91) != nullptr)
            return it->find(91)->bytes;
    return "";
}

}  // namespace jctest
