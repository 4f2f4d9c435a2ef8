// Jobs through a controller: submits, distribution submits from a
// directory, control tables, aborts, job files, previews and confirmations.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nl_env.h"

namespace nltest {
namespace {

namespace fs = std::filesystem;

class Submit : public NodelinkTest {};

TEST_F(Submit, SubmitsSendTheJobFileAndGiveTheNewId) {
    FakeHub hub;
    // Submit, resubmit and rollback have request numbers of their own, and each handler answers
    // with another id, so the id that comes back shows which request was made.
    hub.on(1, 130, [](const Request&, Answer& a) { a.success().code(200).s(300, "1042"); });
    hub.on(1, 131, [](const Request&, Answer& a) { a.success().code(200).s(300, nullptr); });
    hub.on(1, 134, [](const Request&, Answer& a) { a.success().code(100).s(300, "77"); });
    session_ = connected(hub);
    std::string job = "[General]\nJob Name=nightly\n";
    // The list is given by file name, but its content is what must travel, under code 62.
    vxtest::write_file(file("users"), "alice\nbob\n");
    char id[NODELINK_JOB_ID_SIZE] = "";
    ASSERT_EQ(nodelink_submit(session_, job.data(), job.size(), id, file("users").c_str()), 1)
        << error();
    EXPECT_STREQ(id, "1042");
    Request sent = hub.commands().at(0);
    EXPECT_EQ(sent.codes(), (std::vector<int>{60, 66, 62}));
    EXPECT_EQ(sent.find(60)->bytes, job);
    EXPECT_EQ(sent.find(62)->bytes, "alice\nbob\n");

    // The id is read and written by this call: "1042" goes out under code 65, and the answer then
    // replaces it. A null text from the server is written as "** NULL **" and not left as the old
    // id.
    ASSERT_EQ(nodelink_resubmit(session_, id, job.data(), job.size(), nullptr), 1) << error();
    EXPECT_STREQ(id, "** NULL **");
    EXPECT_EQ(hub.commands().back().find(65)->bytes, "1042");
    EXPECT_EQ(hub.commands().back().count(66), 0) << "only a new job has a submit identifier";
    ASSERT_EQ(nodelink_rollback_submit(session_, job.data(), job.size(), id, nullptr), 1);
    EXPECT_STREQ(id, "77");
    EXPECT_EQ(hub.commands().back().count(66), 1);

    // A list that cannot be found fails the submit, and the error gives its full path.
    EXPECT_EQ(nodelink_submit(session_, job.data(), job.size(), id, file("nobody").c_str()), 0);
    EXPECT_TRUE(error_has("User Defined List <" + file("nobody") + "> does not exist")) << error();
}

// A new submit (of a replication or a rollback) whose connection breaks
// before the answer is sent once more on a new connection, with the
// identifier of the first attempt; a refusal is not retried, nor is a
// resubmit.
TEST_F(Submit, ASubmitWhoseConnectionBrokeIsSentAgainWithItsIdentifier) {
    FakeHub hub;
    int attempts = 0;
    hub.on(1, 130, [&](const Request&, Answer& a) {
        // Only the first attempt loses its connection. The later submit of this test is therefore
        // answered at once and adds a single command.
        if (++attempts == 1)
            a.drop();
        else
            a.success().code(200).s(300, "1042");
    });
    hub.on(1, 131, [](const Request&, Answer& a) { a.drop(); });
    int rollback_attempts = 0;
    hub.on(1, 134, [&](const Request&, Answer& a) {
        if (++rollback_attempts == 1)
            a.drop();
        else
            a.success().code(100).s(300, "77");
    });
    session_ = connected(hub);
    std::string job = "[General]\nJob Name=nightly\n";
    char id[NODELINK_JOB_ID_SIZE] = "";
    ASSERT_EQ(nodelink_submit(session_, job.data(), job.size(), id, nullptr), 1) << error();
    EXPECT_STREQ(id, "1042");
    std::vector<Request> sent = hub.commands();
    // One call leaves two commands. The new connection had to log on again, but logons are not
    // among the commands.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].connection, sent[1].connection);
    ASSERT_NE(sent[0].find(66), nullptr);
    // The identifier is 32 lowercase hexadecimal digits.
    EXPECT_EQ(sent[0].find(66)->bytes.size(), 32u);
    EXPECT_EQ(sent[0].find(66)->bytes.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The client cannot know whether the server took the first attempt before the line broke. The
    // repeated identifier is what lets a server recognise the second as the same submit.
    EXPECT_EQ(sent[1].find(66)->bytes, sent[0].find(66)->bytes);

    ASSERT_EQ(nodelink_submit(session_, job.data(), job.size(), id, nullptr), 1) << error();
    // sent is a copy made before this submit, so its first entry is still the one from the earlier
    // call.
    EXPECT_NE(hub.commands().back().find(66)->bytes, sent[0].find(66)->bytes)
        << "each submit has an identifier of its own";

    // A second handler for the same request takes the place of the first.
    hub.on(1, 130, [](const Request&, Answer& a) { a.error("the controller refused"); });
    size_t before = hub.commands().size();
    EXPECT_EQ(nodelink_submit(session_, job.data(), job.size(), id, nullptr), 0);
    // An answer did arrive, and an error is an answer, so there is one more command and no repeat.
    EXPECT_EQ(hub.commands().size(), before + 1);
    EXPECT_TRUE(error_has("the controller refused")) << error();

    ASSERT_EQ(nodelink_rollback_submit(session_, job.data(), job.size(), id, nullptr), 1)
        << error();
    EXPECT_STREQ(id, "77");
    std::vector<Request> rollbacks = hub.commands();
    ASSERT_GE(rollbacks.size(), 2u);
    // Four commands came before: two for the first submit and one for each of the next two. The
    // rollback adds two more, so the last two entries are its two attempts.
    EXPECT_EQ(rollbacks.back().find(66)->bytes, rollbacks[rollbacks.size() - 2].find(66)->bytes);

    before = hub.commands().size();
    EXPECT_EQ(nodelink_resubmit(session_, id, job.data(), job.size(), nullptr), 0);
    // The handler drops each resubmit, so a second attempt would show as before + 2.
    EXPECT_EQ(hub.commands().size(), before + 1);
}

TEST_F(Submit, DistributionSubmitsSendTheDirectoryAndRemoveIt) {
    FakeHub hub;
    hub.on(1, 132, [](const Request&, Answer& a) { a.success().code(207).s(300, "S-9"); });
    session_ = connected(hub);
    std::string dir = file("submit");
    fs::create_directories(dir);
    // The files are written with job.cf first but must be sent by name, so edges.cf leads. The
    // order in which the directory happens to list them has no say.
    vxtest::write_file(dir + "/job.cf", "[Job]\n");
    vxtest::write_file(dir + "/edges.cf", "[Edges]\n");
    char id[NODELINK_JOB_ID_SIZE] = "";
    ASSERT_EQ(nodelink_sprd_submit(session_, dir.c_str(), id, ""), 1) << error();
    EXPECT_STREQ(id, "S-9");
    EXPECT_FALSE(fs::exists(dir));
    Request sent = hub.commands().at(0);
    // Code 1002 gives the number of files, and each file follows as its name and its content: 1 +
    // 2 * 2 = 5 codes.
    EXPECT_EQ(sent.codes(), (std::vector<int>{1002, 1000, 1001, 1000, 1001}));
    EXPECT_EQ(sent.find(1002)->number, 2u);
    EXPECT_EQ(sent.find(1000, 0)->bytes, "edges.cf");
    EXPECT_EQ(sent.find(1001, 1)->bytes, "[Job]\n");

    // The successful submit took the directory away, so it is made anew, this time with nothing in
    // it. A count of 0 is sent and is no error.
    fs::create_directories(dir);
    ASSERT_EQ(nodelink_sprd_submit(session_, dir.c_str(), id, nullptr), 1) << error();
    EXPECT_EQ(hub.commands().back().find(1002)->number, 0u);
    EXPECT_FALSE(fs::exists(dir)) << "an empty directory goes too";

    hub.on(1, 132, [](const Request&, Answer& a) { a.error("the controller refused"); });
    fs::create_directories(dir);
    EXPECT_EQ(nodelink_sprd_submit(session_, dir.c_str(), id, nullptr), 0);
    EXPECT_TRUE(fs::exists(dir)) << "a failed submit keeps the directory";
}

TEST_F(Submit, ControlTablesCarryEachJobsResult) {
    FakeHub hub;
    // Each job's result ends with code 10. The second entry also holds code 999, which the client
    // must pass over without failing or losing its place.
    hub.on(3, 40, [](const Request&, Answer& a) {
        a.success()
            .code(202)
            .code(250)
            .i(251, 1)
            .code(10)
            .i(251, 0)
            .s(252, "job is running")
            .i(999, 5)
            .code(10);
    });
    session_ = connected(hub);
    control_req first{};
    control_req second{};
    std::strcpy(first.job_id, "10");
    first.operation = 3;
    std::strcpy(second.job_id, "11");
    second.operation = 4;
    char group[] = "nightly";
    second.group = group;
    // The table holds pointers, and the results are written into the caller's own entries in the
    // order of the answer.
    control_req* table[] = {&first, &second};
    ASSERT_EQ(nodelink_control(session_, table, 2), 1) << error();
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(second.result, 0);
    EXPECT_STREQ(second.error_message, "job is running");
    // The library allocates the message with malloc's family, and the caller frees it. The first
    // job's answer had no message.
    std::free(second.error_message);
    // Each entry goes out as its id, its operation and an ending 10. Code 46 stands in the second
    // alone, since the first has no group.
    EXPECT_EQ(hub.commands().at(0).codes(), (std::vector<int>{65, 43, 10, 65, 43, 46, 10}));

    EXPECT_EQ(nodelink_control(session_, nullptr, 1), 0);
    EXPECT_TRUE(error_has("control_req_table")) << error();
    EXPECT_TRUE(error_has("failed to perform job control operation")) << error();
}

TEST_F(Submit, DistributionControlAndAbortGiveTheAffectedJobs) {
    FakeHub hub;
    int affected = 0;
    std::string long_id(60, 'x');
    // One handler serves both calls: a request with code 1005 is the abort, anything else the
    // control. affected is captured by reference, so the test changes the answer by setting it
    // between calls.
    hub.on(3, 45, [&](const Request& r, Answer& a) {
        if (r.find(1005) != nullptr) {
            a.success().code(1006).i(1007, 2).s(1008, "edge-1").s(1008, "edge-2");
            return;
        }
        a.success().code(202).code(250).i(1013, affected);
        for (int i = 0; i < affected; ++i) {
            // With two affected jobs the ids are C-1 and C-2. With three, the second and third are
            // the 60-character id, which is too long for the entry.
            std::string id = i == 0 ? "C-1" : (affected == 3 ? long_id : "C-2");
            a.s(1014, id.c_str()).i(251, 1).s(252, "held").i(253, 40 + i).code(10);
        }
    });
    session_ = connected(hub);
    control_req entry{};
    std::strcpy(entry.job_id, "D-1");
    control_req* table[] = {&entry};
    control_req** result = nullptr;
    // Starting at -1 shows that the call really writes the 0. With no affected jobs there is no
    // table either, so the result stays null and needs no freeing.
    int count = -1;
    ASSERT_EQ(nodelink_sprd_control(session_, table, 1, 2, &count, &result), 1) << error();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(hub.commands().at(0).codes(), (std::vector<int>{1011, 65, 43, 10}));

    affected = 2;
    ASSERT_EQ(nodelink_sprd_control(session_, table, 1, 2, &count, &result), 1) << error();
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(result[1]->job_id, "C-2");
    // The handler numbers its codes from 40, so entry 1 must hold 41.
    EXPECT_EQ(result[1]->error_code, 41);
    EXPECT_STREQ(result[1]->error_message, "held");
    nodelink_free_control_request_table(result, count);
    affected = 3;
    EXPECT_EQ(nodelink_sprd_control(session_, table, 1, 2, &count, &result), 0)
        << "an id that does not fit its slot is never cut";

    char* ids = nullptr;
    ASSERT_EQ(nodelink_sprd_abort(session_, "D-1", &count, &ids), 1) << error();
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(ids, "edge-1");
    // The ids come in one block with a slot of fixed size for each, so the second starts one slot
    // further on and a single call frees them all.
    EXPECT_STREQ(ids + NODELINK_SPRD_ID_SIZE, "edge-2");
    nodelink_free_buffer(ids);
}

TEST_F(Submit, JobFilesReportsAndDirectories) {
    FakeHub hub;
    std::string report = file("served-report");
    vxtest::write_file(report, "report lines\n");
    hub.on(2, 21, [](const Request&, Answer& a) {
        a.success().code(201).code(221).v(222, "[General]\nState=3\n");
    });
    hub.on(2, 25, [&report](const Request&, Answer& a) { a.success().code(201).att(225, report); });
    hub.on(2, 223,
           [](const Request&, Answer& a) { a.success().code(201).code(236).s(280, "/jobs/1042"); });
    hub.on(2, 1020, [](const Request&, Answer& a) {
        a.success()
            .code(201)
            .code(1030)
            .v(1031, "job")
            .v(1034, "nodes")
            .i(1032, 2)
            .v(1033, "f1")
            .v(1033, "f2");
    });
    session_ = connected(hub);
    char* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(nodelink_get_job(session_, 2, "1042", &buffer, &length), 1) << error();
    // The length leaves the terminator out: 10 bytes for the first line and 8 for the second. A
    // NUL still follows, so the buffer can be read as a C string.
    EXPECT_EQ(length, 18);
    EXPECT_STREQ(buffer, "[General]\nState=3\n");
    nodelink_free_buffer(buffer);
    char name[NODELINK_FILE_NAME_SIZE];
    ASSERT_EQ(nodelink_get_job_report(session_, "1042", "report", name), 1) << error();
    // The call saves the report in a local file and gives back its name. For the directory below,
    // name receives the server's path as text, and nothing is opened there.
    EXPECT_EQ(vxtest::read_file(name), "report lines\n");
    ASSERT_EQ(nodelink_get_job_dirname(session_, "1042", name), 1) << error();
    EXPECT_STREQ(name, "/jobs/1042");
    char* job = nullptr;
    char* nodes = nullptr;
    char** files = nullptr;
    int job_length = 0;
    int node_length = 0;
    int count = 0;
    ASSERT_EQ(nodelink_get_sprd_job(session_, 1, "S-9", &job, &job_length, &nodes, &node_length,
                                    &files, &count),
              1)
        << error();
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(files[1], "f2");
    // A null pointer follows the last entry, so the list can be walked without the count.
    EXPECT_EQ(files[2], nullptr);
    nodelink_free_sprd_job(job, nodes, files, count);
}

// The edge count is the distribution list's: edges the server cannot
// gather are left out, so the answer may hold fewer (or no) edge details.
TEST_F(Submit, DistributionDetailsWithFewerEdgesThanListed) {
    struct Case {
        std::vector<std::string> sent;
        bool stray;  // another element where an edge may come
        int result;
    };
    // The server announces three edges each time. It then sends one, none, all three, or one
    // followed by an element that does not belong there, which is the case that must fail.
    const Case cases[] = {
        {{"f1"}, false, 1}, {{}, false, 1}, {{"f1", "f2", "f3"}, false, 1}, {{"f1"}, true, 0}};
    for (const Case& c : cases) {
        FakeHub hub;
        hub.on(2, 1020, [&c](const Request&, Answer& a) {
            a.success().code(201).code(1030).v(1031, "job").v(1034, "nodes").i(1032, 3);
            for (const auto& file : c.sent) a.v(1033, file);
            if (c.stray) a.i(1032, 1);
        });
        session_ = connected(hub);
        char* job = nullptr;
        char* nodes = nullptr;
        char** files = nullptr;
        int job_length = 0;
        int node_length = 0;
        int count = -1;
        ASSERT_EQ(nodelink_get_sprd_job(session_, 5, "S-9", &job, &job_length, &nodes, &node_length,
                                        &files, &count),
                  c.result)
            << c.sent.size() << " sent: " << error();
        if (c.result == 1) {
            EXPECT_STREQ(job, "job");
            EXPECT_STREQ(nodes, "nodes");
            // The count tells how many edge details came, not the three that were announced.
            ASSERT_EQ(count, static_cast<int>(c.sent.size()));
            for (int i = 0; i < count; ++i) EXPECT_EQ(files[i], c.sent[i]);
            // With no details at all there is no array, not even one that holds just the closing
            // null.
            EXPECT_TRUE(count > 0 ? files[count] == nullptr : files == nullptr);
        } else {
            EXPECT_TRUE(error_has("Unexpected protocol message")) << error();
            EXPECT_EQ(files, nullptr);
            // The job text had arrived before the stray element, yet it is not handed out: a
            // failed call leaves the caller nothing. The free below is therefore made with null
            // pointers in this case.
            EXPECT_EQ(job, nullptr);
        }
        nodelink_free_sprd_job(job, nodes, files, count);
        // The session is freed while its hub still exists, since the hub ends with this round of
        // the loop. Setting the pointer to null leaves the fixture no freed session.
        free_session(session_);
        session_ = nullptr;
    }
}

TEST_F(Submit, PreviewsAndConfirmations) {
    FakeHub::Options options;
    options.minor = 22;
    FakeHub old(options);
    session_ = connected(old);
    char source[NODELINK_FILE_NAME_SIZE];
    char target[NODELINK_FILE_NAME_SIZE];
    // The last argument asks for XML, which this server of minor version 22 is too old for. The
    // client decides that from the version it learnt at logon, so no command reaches the server.
    EXPECT_EQ(nodelink_get_preview_lists(session_, "1", source, target, 1), 0);
    EXPECT_TRUE(error_has("retrieving the preview lists, using XML format")) << error();
    EXPECT_TRUE(old.commands().empty());
    free_session(session_);

    FakeHub hub;
    std::string served_source = file("s");
    std::string served_target = file("t");
    vxtest::write_file(served_source, "copy a\n");
    vxtest::write_file(served_target, "delete b\n");
    // Both lists come in one answer as two attachments, told apart by their codes: 227 for the
    // source and 228 for the target. The client saves each in a file of its own.
    hub.on(2, 28, [&](const Request&, Answer& a) {
        a.success().code(201).att(227, served_source).att(228, served_target);
    });
    hub.on(3, 41, [](const Request&, Answer& a) { a.success().code(202); });
    session_ = connected(hub);
    ASSERT_EQ(nodelink_get_preview_lists(session_, "1", source, target, 0), 1) << error();
    EXPECT_EQ(vxtest::read_file(source), "copy a\n");
    EXPECT_EQ(vxtest::read_file(target), "delete b\n");
    // Code 117 carries the target list and drops out when there is none. Code 1041 appears when
    // the last argument is 1, and 118 is sent both times.
    ASSERT_EQ(nodelink_confirm_operation(session_, "1", source, target, 1, 0), 1) << error();
    EXPECT_EQ(hub.commands().back().codes(), (std::vector<int>{65, 116, 117, 118}));
    ASSERT_EQ(nodelink_confirm_operation(session_, "1", source, nullptr, 0, 1), 1) << error();
    EXPECT_EQ(hub.commands().back().codes(), (std::vector<int>{65, 116, 118, 1041}));
    // Leaving out the target list is accepted above, where the last argument is 1. With 0 the list
    // is required, and the error names the missing parameter.
    EXPECT_EQ(nodelink_confirm_operation(session_, "1", source, nullptr, 0, 0), 0);
    EXPECT_TRUE(error_has("target_actions_filename")) << error();
}

}  // namespace
}  // namespace nltest
