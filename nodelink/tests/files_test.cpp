// Remote files and directories: what each request carries and what the
// caller gets back, list operations with their logs, repair and inquiry.
#include <filesystem>
#include <string>
#include <vector>

#include "nl_env.h"

namespace nltest {
namespace {

// Adds to the base fixture just a way to pose as an older server; session_, file(), error() and
// error_has() come from NodelinkTest. A test that talks to several hubs frees the earlier sessions
// itself and keeps the last one in session_.
class Files : public NodelinkTest {
  protected:
    // Every option but the minor version stays at its default. The tests pass 17 for a server
    // without the in-place fetch and 2 for one that is sent no report name.
    FakeHub::Options version(int minor) {
        FakeHub::Options options;
        options.minor = minor;
        return options;
    }
};

TEST_F(Files, PutAndGetCarryTheFileAndItsName) {
    FakeHub hub;
    std::string served = file("served");
    // A run of equal bytes shows a lost or repeated piece by its length alone, but would not show
    // two pieces swapped.
    vxtest::write_file(served, std::string(100000, 'z'));
    hub.on(13, 185, [](const Request&, Answer& a) { a.success().code(213); });
    hub.on(13, 182, [&served](const Request&, Answer& a) { a.success().att(212, served); });
    session_ = connected(hub);
    vxtest::write_file(file("up"), "upload me");

    ASSERT_EQ(nodelink_put_file(session_, file("up").c_str(), "/remote/up", 1), 1) << error();
    // The length counts the text without its terminator, 4 + 1 + 6 = 11, and the request must
    // carry exactly those bytes.
    ASSERT_EQ(nodelink_put_buffer_as_file(session_, "from memory", 11, "/remote/mem", 0), 1)
        << error();
    ASSERT_EQ(nodelink_get_file(session_, "/remote/big", file("down").c_str(), 1), 1) << error();

    // The hub keeps requests in order of arrival: index 0 is the file, 1 the buffer, 2 the fetch.
    std::vector<Request> sent = hub.commands();
    ASSERT_EQ(sent.size(), 3u);
    // codes() is compared as a whole list, so an added, missing or reordered field fails here even
    // when the values are right.
    EXPECT_EQ(sent[0].codes(), (std::vector<int>{186, 187}));
    EXPECT_EQ(sent[0].find(186)->bytes, "/remote/up");
    EXPECT_EQ(sent[0].find(187)->bytes, "upload me");
    EXPECT_EQ(sent[1].find(187)->bytes, "from memory");
    EXPECT_EQ(sent[2].codes(), (std::vector<int>{183, 184}));
    EXPECT_EQ(sent[2].find(184)->number, 1u);
    EXPECT_EQ(vxtest::read_file(file("down")), std::string(100000, 'z'));
}

// With minor version 17 the call falls back to the plain fetch, request 182. With the default
// version it sends request 1405, and the name in the answer must match the local path the request
// carried.
TEST_F(Files, InPlaceFetchNeeds2018AndWritesOnlyTheLocalPathItSent) {
    std::string served = file("served");
    vxtest::write_file(served, "in place");
    {
        FakeHub hub(version(17));
        hub.on(13, 182, [&served](const Request&, Answer& a) { a.success().att(212, served); });
        nodelink_session* session = connected(hub);
        ASSERT_EQ(nodelink_get_file_in_place(session, "/r/f", file("a").c_str(), 0), 1) << error();
        EXPECT_EQ(hub.commands().at(0).request, 182);
        free_session(session);
    }
    FakeHub hub;
    std::string echoed_as;  // what the server writes the file under: the name it was sent
    // While echoed_as is empty the handler names the file as the request did: find(183, 1) takes
    // the second field 183, the local path. Setting echoed_as makes later answers lie about the
    // name.
    hub.on(13, 1405, [&served, &echoed_as](const Request& r, Answer& a) {
        a.success().att_named(1105, served, echoed_as.empty() ? r.find(183, 1)->bytes : echoed_as);
    });
    session_ = connected(hub);
    ASSERT_EQ(nodelink_get_file_in_place(session_, "/r/f", file("b").c_str(), 0), 1) << error();
    EXPECT_EQ(vxtest::read_file(file("b")), "in place");
    Request sent = hub.commands().at(0);
    EXPECT_EQ(sent.codes(), (std::vector<int>{183, 184, 183}));

    // A name that climbs out of the directory must fail with its own message, and nothing may
    // appear beside the test directory.
    echoed_as = "../outside";
    EXPECT_EQ(nodelink_get_file_in_place(session_, "/r/f", file("c").c_str(), 0), 0);
    EXPECT_TRUE(error_has("name outside the receiving directory")) << error();
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/../outside"));
    // This name has no directory part and is refused all the same: the answer has to repeat the
    // path that was sent.
    echoed_as = "other";
    EXPECT_EQ(nodelink_get_file_in_place(session_, "/r/f", file("c").c_str(), 0), 0);
    EXPECT_FALSE(std::filesystem::exists(file("c")));
}

TEST_F(Files, InPlacePutCarriesTheTargetWithTheFile) {
    FakeHub hub;
    hub.on(13, 1400, [](const Request&, Answer& a) { a.success().code(1100); });
    session_ = connected(hub);
    vxtest::write_file(file("src"), "placed");
    std::string target = file("placed-by-server");
    ASSERT_EQ(nodelink_put_file_in_place(session_, file("src").c_str(), target.c_str(), 0), 1)
        << error();
    // The target is no field of its own: the request lists field 187 alone, and the file turning
    // up at the target shows that the name travelled with it.
    EXPECT_EQ(hub.commands().at(0).codes(), std::vector<int>{187});
    EXPECT_EQ(vxtest::read_file(target), "placed");
}

TEST_F(Files, MkdirSendsOnlyTheFieldsOfItsMask) {
    // Bits 1, 2 and 4 add fields 213, 214 and 215, so mask 5 = 1 + 4 sends 213 and 215. Mask 8
    // adds no field and goes out as 0, while 15 goes out unchanged with that bit still in it.
    const struct {
        int mask;
        std::vector<int> codes;
        uint32_t sent_mask;
    } cases[] = {
        {8, {211, 212}, 0},
        {0, {211, 212}, 0},
        {1, {211, 212, 213}, 1},
        {5, {211, 212, 213, 215}, 5},
        {15, {211, 212, 213, 214, 215}, 15},
    };
    FakeHub hub;
    hub.on(13, 210, [](const Request&, Answer& a) { a.success(); });
    session_ = connected(hub);
    for (const auto& c : cases) {
        ASSERT_EQ(nodelink_mkdir(session_, "/r/d", 0750, 11, 22, c.mask), 1) << error();
        // The hub's record grows over the cases, so the newest request is the one of this case.
        Request sent = hub.commands().back();
        EXPECT_EQ(sent.codes(), c.codes) << "mask " << c.mask;
        EXPECT_EQ(sent.find(212)->number, c.sent_mask);
    }
    // A null path fails the call, and the error text names the parameter that was null.
    EXPECT_EQ(nodelink_rmdir(session_, nullptr), 0);
    EXPECT_TRUE(error_has("dir_spec")) << error();
    EXPECT_EQ(nodelink_copy_dir(session_, "/a", nullptr, 1), 0);
    EXPECT_TRUE(error_has("to_path")) << error();
}

TEST_F(Files, DeleteListResultAndReport) {
    // The result word is matched without regard to case. What follows it becomes the error text,
    // colon included: "failure: disk is read-only" leaves ": disk is read-only", and a bare
    // "FAILURE" leaves an empty text.
    const struct {
        const char* result;
        int ok;
        const char* stack;  // the error text after a failure
    } cases[] = {
        {"SUCCESS", 1, nullptr},
        {"failure: disk is read-only", 0, ": disk is read-only"},
        {"FAILURE", 0, ""},
    };
    std::string report = file("report");
    vxtest::write_file(report, "deleted /a\ndeleted /b\n");
    FakeHub hub;
    // The handler holds this by reference, so each round changes the answer by assigning here,
    // without registering a new handler.
    std::string result;
    hub.on(13, 219, [&](const Request&, Answer& a) {
        a.success().code(218).att(219, report).s(223, result.c_str());
    });
    hub.on(13, 180, [](const Request&, Answer& a) { a.success().code(211); });
    session_ = connected(hub);
    vxtest::write_file(file("list"), "ignore_all_delete_errors\n/a\n/b\n");
    for (const auto& c : cases) {
        result = c.result;
        vxtest::write_file(file("log"), "before\n");
        // An error from before the call must not remain: the "FAILURE" round expects an empty
        // error text afterwards.
        err_add_text_error("earlier");
        EXPECT_EQ(nodelink_delete_file_list(session_, file("list").c_str(), file("log").c_str(),
                                            "/r/report"),
                  c.ok);
        if (c.stack != nullptr) {
            EXPECT_EQ(error(), c.stack);
        }
        // The report is appended to what the log held, and that happens for a failed deletion as
        // well as for a successful one.
        EXPECT_EQ(vxtest::read_file(file("log")), "before\ndeleted /a\ndeleted /b\n");
        std::vector<Request> sent = hub.commands();
        // Each round sends two requests, the list and then the deletion of the report, so the list
        // of this round is second from the end.
        Request list = sent[sent.size() - 2];
        EXPECT_EQ(list.codes(), (std::vector<int>{222, 218}));
        EXPECT_EQ(list.find(218)->bytes, "ignore_all_delete_errors\n/a\n/b\n");
        EXPECT_EQ(sent.back().request, 180) << "the remote report is deleted";
        EXPECT_EQ(sent.back().find(181)->bytes, "/r/report");
    }
}

TEST_F(Files, DeleteListOnA2002ServerSendsNoReportName) {
    FakeHub hub(version(2));
    // The answer has neither a report nor a result text, and the call still counts as successful.
    // The local log then stays as it was and no deletion follows.
    hub.on(13, 219, [](const Request&, Answer& a) { a.success().code(218); });
    session_ = connected(hub);
    vxtest::write_file(file("list"), "ignore_all_delete_errors\n/a\n");
    vxtest::write_file(file("log"), "untouched");
    ASSERT_EQ(
        nodelink_delete_file_list(session_, file("list").c_str(), file("log").c_str(), "/r/report"),
        1)
        << error();
    EXPECT_EQ(hub.commands().at(0).codes(), std::vector<int>{218});
    EXPECT_EQ(vxtest::read_file(file("log")), "untouched");
    EXPECT_EQ(hub.commands().size(), 1u);
}

TEST_F(Files, MkdirListReplacesTheLocalLogAndDeletesTheRemoteOne) {
    FakeHub hub;
    std::string log = file("served-log");
    vxtest::write_file(log, "made /x\n");
    hub.on(13, 216, [&log](const Request&, Answer& a) {
        a.success().code(220).att(219, log).s(222, "/r/status.log");
    });
    // The deletion of the remote log is refused on purpose; the call must return 1 nevertheless.
    hub.on(13, 180, [](const Request&, Answer& a) { a.error("cannot delete"); });
    session_ = connected(hub);
    vxtest::write_file(file("dirs"), "/x\n");
    vxtest::write_file(file("status"), "old content");
    ASSERT_EQ(
        nodelink_mkdir_list(session_, file("dirs").c_str(), 0755, 0, 0, 4, file("status").c_str()),
        1)
        << "a remote log left behind does not fail the call: " << error();
    // Here the local file is replaced, whereas the delete list appends to its log.
    EXPECT_EQ(vxtest::read_file(file("status")), "made /x\n");
    std::vector<Request> sent = hub.commands();
    // Mask 4 adds field 215 alone to the list in 218 and the mask in 212.
    EXPECT_EQ(sent[0].codes(), (std::vector<int>{218, 212, 215}));
    // The path to delete is the one the answer gave in field 222, not anything the caller passed.
    EXPECT_EQ(sent[1].find(181)->bytes, "/r/status.log");
    EXPECT_EQ(nodelink_mkdir_list(session_, file("dirs").c_str(), 0, 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(error_has("status_log")) << error();
}

TEST_F(Files, RepairSendsTheListedBlocksThenSetsTheTimeAndRenames) {
    vxtest::write_file(file("local"), "0123456789abcdef");
    // With blocks of 6 bytes in a file of 16, offset 4 gives "456789" and offset 12 gives the 4
    // bytes left, "cdef".
    const uint32_t offsets[] = {4, 12};
    // The platform decides which time is sent: 2 sends the kind 2 with the first value, 111, and 0
    // sends the kind 4 with the third, 333.
    for (int platform : {0, 2}) {
        FakeHub::Options options;
        options.platform = platform;
        FakeHub hub(options);
        hub.on(13, 940, [](const Request&, Answer& a) { a.success().b(948, 1); });
        hub.on(13, 910, [](const Request&, Answer& a) { a.success().code(578); });
        hub.on(13, 193, [](const Request&, Answer& a) { a.success().code(215); });
        nodelink_session* session = connected(hub);
        int matches = 0;
        ASSERT_EQ(nodelink_correct_file(session, file("local").c_str(), "/r/tmp", "/r/final", 77, 6,
                                        2, offsets, 111, 222, 333, &matches),
                  1)
            << error();
        EXPECT_EQ(matches, 1);
        std::vector<Request> sent = hub.commands();
        // The order matters: blocks first, then the time, then the rename, so the final name
        // appears once the temporary file is complete.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].codes(), (std::vector<int>{941, 944, 943, 945, 946, 945, 946}));
        EXPECT_EQ(sent[0].find(946, 0)->bytes, "456789");
        EXPECT_EQ(sent[0].find(946, 1)->bytes, "cdef") << "the last block is short";
        EXPECT_EQ(sent[1].find(911)->number, platform == 2 ? 2u : 4u);
        EXPECT_EQ(sent[1].find(912)->number, platform == 2 ? 111u : 333u);
        EXPECT_EQ(sent[2].find(195)->bytes, "/r/final");
        free_session(session);
    }
    FakeHub hub;
    hub.on(13, 910, [](const Request&, Answer& a) { a.success().code(578); });
    session_ = connected(hub);
    // No blocks and equal paths leave just the time to set. The offsets and the match result may
    // then be null.
    ASSERT_EQ(nodelink_correct_file(session_, file("local").c_str(), "/r/same", "/r/same", 0, 6, 0,
                                    nullptr, 0, 0, 5, nullptr),
              1)
        << error();
    std::vector<Request> sent = hub.commands();
    ASSERT_EQ(sent.size(), 1u) << "no checksum request and no rename";
    EXPECT_EQ(sent[0].request, 910);
}

TEST_F(Files, InquiryBringsTheResultAndDeletesTheServersCopy) {
    FakeHub hub;
    std::string result = file("served-result");
    vxtest::write_file(result, "Windows NT\n");
    bool delete_fails = false;
    hub.on(2, 170, [&result](const Request&, Answer& a) {
        a.success().code(201).s(172, "/r/inquiry.out").att(209, result);
    });
    hub.on(13, 180, [&delete_fails](const Request&, Answer& a) {
        if (delete_fails)
            a.error("locked");
        else
            a.success().code(211);
    });
    session_ = connected(hub);
    vxtest::write_file(file("ask"), "I os_type\n");
    ASSERT_EQ(nodelink_inquire(session_, file("ask").c_str(), file("answer").c_str()), 1)
        << error();
    EXPECT_EQ(vxtest::read_file(file("answer")), "Windows NT\n");
    EXPECT_EQ(hub.commands().at(0).find(171)->bytes, "I os_type\n");
    // The copy to delete is named by field 172 of the answer.
    EXPECT_EQ(hub.commands().at(1).find(181)->bytes, "/r/inquiry.out");
    // Unlike the directory list, an inquiry fails when the server's copy cannot be deleted, and
    // the server's own text is the error.
    delete_fails = true;
    EXPECT_EQ(nodelink_inquire(session_, file("ask").c_str(), file("answer").c_str()), 0);
    EXPECT_EQ(error(), "locked");
}

}  // namespace
}  // namespace nltest
