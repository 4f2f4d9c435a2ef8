// Host information: drives, trees, satellites, the controller's clock,
// management information and performance data.
#include <string>
#include <vector>

#include "nl_env.h"

namespace nltest {
namespace {

// Each test scripts a FakeHub's answers and checks what the C API makes of them; the helpers here
// provide an older server and a satellite to ask about.
class HostInfo : public NodelinkTest {
  protected:
    FakeHub::Options version(int minor) {
        FakeHub::Options options;
        options.minor = minor;
        return options;
    }

    // Describes a satellite without connecting to it: the session serves as an argument that tells
    // the controller whom to ask. The caller frees it with free_session.
    nodelink_session* satellite() {
        nodelink_session* sat = nodelink_allocate_session(1);
        nodelink_set_session_connect_info(sat, "edge7", 2837);
        nodelink_set_session_credentials(sat, "ops", nullptr, "corp");
        return sat;
    }
};

TEST_F(HostInfo, DrivesFillAtMostOneEntryPerDriveLetter) {
    FakeHub hub;
    hub.on(2, 23, [](const Request&, Answer& a) {
        a.success().code(201).code(224).i(241, 28);
        // Two entries more than the caller has room for. Each opens with its name and ends with
        // code 10; field 999 stands for one the reader does not know and must pass over.
        for (int i = 0; i < 28; ++i) {
            std::string name = "/mnt/d" + std::to_string(i);
            a.s(276, name.c_str()).i(277, 3).s(278, "ext4").i(999, 1).code(10);
        }
    });
    session_ = connected(hub);
    // The extra element lies behind the room the call may use, and zeroing makes members that are
    // not filled read as null.
    nodelink_drive drives[NODELINK_MAX_DRIVES + 1] = {};
    drives[NODELINK_MAX_DRIVES].kind = 12345;  // a guard behind the array
    int count = 0;
    ASSERT_EQ(nodelink_get_controller_drives(session_, drives, &count), 1) << error();
    // Of the 28 drives sent, the first 26 are kept and the rest dropped without an error, with the
    // guard left untouched.
    EXPECT_EQ(count, NODELINK_MAX_DRIVES);
    EXPECT_EQ(drives[NODELINK_MAX_DRIVES].kind, 12345);
    EXPECT_STREQ(drives[25].name, "/mnt/d25");
    EXPECT_STREQ(drives[0].fs_type, "ext4");
    EXPECT_EQ(drives[0].volume_name, nullptr);
    // The request tells the server the caller's limit.
    EXPECT_EQ(hub.commands().at(0).find(1521)->number, 26u);
    // The array is the caller's own, but the strings in it came from the call, so they are
    // released with the count that was filled.
    nodelink_free_drives_array(drives, count);
}

TEST_F(HostInfo, TreesComeAsAnArrayOrNullForNone) {
    FakeHub hub;
    int count_sent = 0;
    bool broken = false;
    hub.on(2, 24, [&](const Request&, Answer& a) {
        a.success().code(201).code(229).i(242, count_sent);
        // An empty tree is an answer with a count of 0 and no entries after it.
        if (count_sent == 0) return;
        a.s(280, "/data/a")
            .i(281, 1)
            .i(282, 0)
            .s(283, std::string(80, '9').c_str())
            .i(285, 77)
            .b(288, 1)
            .code(10);
        if (!broken) a.s(280, "/data/a/b").i(281, 2).i(282, 1).code(10);
    });
    session_ = connected(hub);
    nodelink_tree_entry* entries = nullptr;
    int count = -1;
    ASSERT_EQ(nodelink_get_controller_tree(session_, "/data", 2, 0, 0, 1, &entries, &count), 1)
        << error();
    // Nothing found is a success with a null array, so there is nothing to free here.
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(hub.commands().at(0).codes(), (std::vector<int>{105, 106, 107, 108, 1501}));

    count_sent = 2;
    ASSERT_EQ(nodelink_get_controller_tree(session_, "/data", 2, 0, 0, 1, &entries, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(entries[1].name, "/data/a/b");
    EXPECT_EQ(entries[0].has_children, 1);
    // The server sent 80 digits: a size that is too long is cut, not refused.
    EXPECT_EQ(std::string(entries[0].size), std::string(63, '9')) << "the size keeps 63";
    // The function takes the pointer's address and sets it to null, so that the caller is left
    // with no stale array.
    nodelink_free_controller_tree(&entries, count);
    EXPECT_EQ(entries, nullptr);

    broken = true;
    // A second handler for the same request takes the place of the first. Its second entry carries
    // text in field 282, where a number belongs, which breaks off the reading halfway.
    hub.on(2, 24, [&](const Request&, Answer& a) {
        a.success()
            .code(201)
            .code(229)
            .i(242, 2)
            .s(280, "/data/a")
            .code(10)
            .s(280, "/x")
            .i(281, 1)
            .s(282, "not a number");
    });
    EXPECT_EQ(nodelink_get_controller_tree(session_, "/data", 1, 0, 0, 0, &entries, &count), 0);
    ASSERT_EQ(count, 2) << "what was filled stays with the caller";
    EXPECT_STREQ(entries[0].name, "/data/a");
    // A failed call can still leave an array behind, so the caller frees it as after a success.
    nodelink_free_controller_tree(&entries, count);
    EXPECT_EQ(nodelink_get_controller_tree(session_, nullptr, 1, 0, 0, 0, &entries, &count), 0);
    EXPECT_TRUE(error_has("root")) << error();
}

// Both calls read the hosts file's names through query 22 into a
// NULL-terminated array; an answer whose count and names disagree is
// refused with nothing handed out.
TEST_F(HostInfo, HostListsComeInFileOrderAndMustMatchTheirCount) {
    using Call = int (*)(nodelink_session*, char***, int*);
    using Free = int (*)(char**, int);
    // The two calls share one signature and one query, so each runs through the same cases
    // together with its own release function.
    const struct {
        Call get;
        Free release;
    } calls[] = {{nodelink_get_host_list, nodelink_free_host_list},
                 {nodelink_get_licensed_satellite_list, nodelink_free_licensed_satellite_list}};
    FakeHub hub;
    int announced = 3;
    std::vector<std::string> sent = {"edge-b", "Edge-A", "10.0.0.7"};
    hub.on(2, 22, [&](const Request&, Answer& a) {
        a.success().code(201).code(223).i(270, announced);
        for (const std::string& name : sent) a.s(271, name.c_str());
    });
    session_ = connected(hub);
    for (const auto& call : calls) {
        // The earlier call's round ends with mismatched values, so the right ones are set again.
        announced = 3;
        sent = {"edge-b", "Edge-A", "10.0.0.7"};
        char** names = nullptr;
        int count = -1;
        ASSERT_EQ(call.get(session_, &names, &count), 1) << error();
        ASSERT_EQ(count, 3);
        EXPECT_STREQ(names[0], "edge-b");
        EXPECT_STREQ(names[1], "Edge-A");
        EXPECT_STREQ(names[2], "10.0.0.7");
        EXPECT_EQ(names[3], nullptr) << "the array ends with NULL";
        call.release(names, count);

        // An empty list still hands out an array, holding just the closing NULL, and it has to be
        // released. The trees give a null pointer instead.
        sent.clear();
        announced = 0;
        ASSERT_EQ(call.get(session_, &names, &count), 1) << error();
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(names[0], nullptr);
        call.release(names, count);

        // One pair announces more names than it sends, 3 against 2, the other fewer, 1 against 2;
        // both must fail.
        for (auto [claimed, given] : {std::pair{3, 2}, std::pair{1, 2}}) {
            announced = claimed;
            sent.assign(static_cast<size_t>(given), "edge");
            err_clear_error_stack();
            // A pointer that is not null and must not be followed: finding null afterwards proves
            // that the call itself cleared it.
            names = reinterpret_cast<char**>(&count);
            EXPECT_EQ(call.get(session_, &names, &count), 0)
                << claimed << " announced, " << given << " sent";
            EXPECT_EQ(names, nullptr);
            EXPECT_EQ(count, 0);
            EXPECT_TRUE(error_has("Unexpected protocol message")) << error();
        }
    }
    char** names = nullptr;
    int count = 0;
    err_clear_error_stack();
    // A null session fails with code 4110 in both calls.
    EXPECT_EQ(nodelink_get_host_list(nullptr, &names, &count), 0);
    EXPECT_EQ(err_get_error_code(0), 4110);
    EXPECT_EQ(nodelink_get_licensed_satellite_list(nullptr, &names, &count), 0);
    EXPECT_EQ(err_get_error_code(0), 4110);
    EXPECT_EQ(hub.commands().at(0).codes(), std::vector<int>{}) << "the request has no fields";
}

TEST_F(HostInfo, SatelliteTreesNeedTheSatelliteToKnowExtraProperties) {
    FakeHub hub;
    hub.on(2, 1503,
           [](const Request&, Answer& a) { a.success().code(201).code(1504).s(1505, "2.022"); });
    hub.on(2, 1500, [](const Request&, Answer& a) { a.success().code(201).code(1040).i(242, 0); });
    session_ = connected(hub);
    nodelink_session* sat = satellite();
    nodelink_tree_entry* entries = nullptr;
    int count = 0;
    // The satellite reports version 2.022, too old for the extra properties that the last argument
    // asks for. The same call without them succeeds below.
    EXPECT_EQ(nodelink_get_satellite_tree(session_, sat, "/", 1, 0, 0, 1, &entries, &count), 0);
    EXPECT_TRUE(error_has("browsing the satellite, including extra properties")) << error();
    ASSERT_EQ(nodelink_get_satellite_tree(session_, sat, "/", 1, 0, 0, 0, &entries, &count), 1)
        << error();
    // Other requests may come before it, such as the question for the version, so the tree request
    // is taken from the end.
    Request sent = hub.commands().back();
    EXPECT_EQ(sent.codes().back(), 1502);
    // The satellite's connection data travels as text inside the request.
    EXPECT_NE(sent.find(1502)->bytes.find("Remote node=edge7"), std::string::npos);
    double version = 0;
    ASSERT_EQ(nodelink_get_satellite_version(session_, sat, &version), 1);
    EXPECT_DOUBLE_EQ(version, 2.022);
    free_session(sat);
}

TEST_F(HostInfo, ControllerTimeOfOlderServers) {
    FakeHub hub(version(5));
    hub.on(2, 38, [](const Request&, Answer& a) { a.success().code(201).code(235).i(308, 99); });
    session_ = connected(hub);
    int time = 0;
    // Odd starting values show whether the call wrote here: this server's answer has the time
    // alone, so both must survive.
    int minutes = 555;
    int dst = 7;
    ASSERT_EQ(nodelink_get_controller_time(session_, &time, &minutes, &dst), 1) << error();
    EXPECT_EQ(time, 99);
    EXPECT_EQ(minutes, 555) << "left as the caller set it";
    EXPECT_EQ(dst, 7);
}

TEST_F(HostInfo, PerformanceValuesAfterAnUnreadableOneAreMinusOne) {
    FakeHub hub;
    hub.on(2, 1085, [](const Request&, Answer& a) {
        // Five values are announced and the third is no number. From there on the reader gives -1,
        // also for "4" and "5", which could be read, and the count stays 5.
        a.success()
            .code(201)
            .code(1089)
            .i(1090, 5)
            .s(1091, "1.5")
            .s(1091, "2")
            .s(1091, "n/a")
            .s(1091, "4")
            .s(1091, "5")
            .i(1092, 10)
            .i(1093, 20);
    });
    hub.on(2, 1097, [](const Request&, Answer& a) {
        // The names come as one text, one to a line. Both line endings separate them, and the last
        // one adds no empty name.
        a.success().code(201).code(1099).s(1100, "% Processor Time\r\nInterrupts/sec\n");
    });
    session_ = connected(hub);
    // Both limits go in and out: the answer's 10 and 20 replace what was passed.
    int lower = 1;
    int upper = 2;
    double* values = nullptr;
    int count = 0;
    ASSERT_EQ(nodelink_query_perform_data(session_, "\\Processor(_Total)\\% Processor Time", &lower,
                                          &upper, &values, &count),
              1)
        << error();
    ASSERT_EQ(count, 5);
    std::vector<double> got(values, values + count);
    EXPECT_EQ(got, (std::vector<double>{1.5, 2.0, -1.0, -1.0, -1.0}));
    EXPECT_EQ(lower, 10);
    EXPECT_EQ(upper, 20);
    nodelink_free_buffer(values);

    char** counters = nullptr;
    char** instances = nullptr;
    ASSERT_EQ(nodelink_get_perform_cnts_insts(session_, "Processor", &counters, &instances), 1)
        << error();
    EXPECT_EQ(ml_list_count(counters), 2);
    EXPECT_STREQ(counters[0], "% Processor Time");
    // The answer names no instances, which makes an empty list and not a failure.
    EXPECT_EQ(ml_list_count(instances), 0);
    ml_free(counters);
    ml_free(instances);
    EXPECT_EQ(nodelink_get_perform_cnts_insts(session_, "", &counters, &instances), 0);
    EXPECT_TRUE(error_has("empty performance object name was passed")) << error();
    EXPECT_EQ(nodelink_get_perform_objs(nullptr, &counters), 0);
    EXPECT_TRUE(error_has("NULL session was passed")) << error();
}

TEST_F(HostInfo, ManagementInformationBothWays) {
    FakeHub hub;
    hub.on(2, 1060, [](const Request& r, Answer& a) {
        a.success().code(201).code(1070);
        // The answer is marked as a success even for type 2; the added text in field 1071 is what
        // makes the call fail.
        if (r.find(1061)->number == 2) a.s(1071, "the SSL files are missing");
    });
    hub.on(2, 1065, [](const Request&, Answer& a) {
        a.success().code(201).code(1075).i(1076, 3).v(1077, "[General Information]\n");
    });
    session_ = connected(hub);
    EXPECT_EQ(nodelink_set_manage_info(session_, 1, "data", 4), 1) << error();
    EXPECT_EQ(nodelink_set_manage_info(session_, 2, "data", 4), 0);
    EXPECT_TRUE(error_has("the SSL files are missing")) << error();
    // Goes in as the version asked for and comes back as the one the server answered with.
    int version = 2;
    char* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(nodelink_get_manage_info(session_, &version, &buffer, &length), 1) << error();
    EXPECT_EQ(version, 3);
    // The comparison reads up to a terminator, so the buffer must end with one.
    EXPECT_STREQ(buffer, "[General Information]\n");
    nodelink_free_buffer(buffer);
}

}  // namespace
}  // namespace nltest
