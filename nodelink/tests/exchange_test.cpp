// The exchange of one request and its answer: keep-alives, the status,
// server errors, unknown codes, version gates, a dead connection, and
// where received files may land.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "nl_env.h"

namespace nltest {
namespace {

class Exchange : public NodelinkTest {};

TEST_F(Exchange, KeepAlivesAreWaitedThroughAndTheRealAnswerRead) {
    FakeHub hub;
    hub.on(13, 196, [](const Request&, Answer& a) { a.keep_alives(3).success().b(216, 1); });
    session_ = connected(hub);
    int exists = 0;
    ASSERT_EQ(nodelink_file_exist(session_, "/remote/file", &exists), 1) << error();
    EXPECT_EQ(exists, 1);
}

TEST_F(Exchange, StatusOtherThanSuccessFails) {
    FakeHub hub;
    session_ = connected(hub);
    hub.on(13, 196, [](const Request&, Answer& a) { a.status(7).b(216, 1); });
    int exists = 0;
    EXPECT_EQ(nodelink_file_exist(session_, "/f", &exists), 0);
    EXPECT_TRUE(error_has("Unexpected protocol message")) << error();

    hub.on(13, 196, [](const Request&, Answer& a) { a.error("QMTSVR-E-NOFILE, no such file"); });
    err_add_text_error("an older entry");
    EXPECT_EQ(nodelink_file_exist(session_, "/f", &exists), 0);
    EXPECT_EQ(error(), "QMTSVR-E-NOFILE, no such file") << "the server's text replaces the stack";
    EXPECT_EQ(nodelink_session_connected(session_), 1) << "a failed request keeps the connection";
}

TEST_F(Exchange, UnknownCodesInOpenPartsAreSkipped) {
    FakeHub hub;
    hub.on(5, 50, [](const Request&, Answer& a) {
        a.success().i(293, 2).s(999, "new item").i(294, 24).v(998, "xx").b(297, 1);
    });
    hub.on(2, 1052, [](const Request&, Answer& a) {
        a.success().code(1053).i(4000, 7).b(1054, 1).s(252, "metabase tools are old");
    });
    session_ = connected(hub);
    double version = 0;
    nodelink_get_remote_version(session_, &version);
    EXPECT_DOUBLE_EQ(version, 2.024);
    EXPECT_EQ(nodelink_is_administrator(session_), 1);
    int allowed = 0;
    ASSERT_EQ(nodelink_is_allowing_iis_metabase(session_, &allowed), 1) << error();
    EXPECT_EQ(allowed, 1);
    EXPECT_TRUE(error_has("metabase tools are old")) << "shown without failing";
}

TEST_F(Exchange, VersionGatesRefuseBeforeAnythingIsSent) {
    FakeHub::Options options;
    options.minor = 20;
    FakeHub hub(options);
    session_ = connected(hub);
    char name[256];
    EXPECT_EQ(nodelink_set_reg_key_value(session_, "SOFTWARE\\X", "Value", "1"), 0);
    EXPECT_TRUE(
        error_has("setting the registry is not a supported action in this current "
                  "center version"))
        << error();
    EXPECT_EQ(nodelink_browse_iis_metabase(session_, name, sizeof name), 0);
    EXPECT_TRUE(error_has("browsing an IIS Metabase")) << error();
    EXPECT_TRUE(hub.commands().empty());
}

TEST_F(Exchange, ADeadConnectionIsNoticedAndTheNextConnectOpensANewOne) {
    FakeHub hub;
    int calls = 0;
    hub.on(13, 196, [&calls](const Request&, Answer& a) {
        if (++calls == 1)
            a.drop();
        else
            a.success().b(216, 0);
    });
    session_ = connected(hub);
    int exists = 1;
    EXPECT_EQ(nodelink_file_exist(session_, "/f", &exists), 0);
    EXPECT_EQ(nodelink_session_connected(session_), 0);
    // A send on the dead connection fails and closes it.
    for (int i = 0; i < 50 && nodelink_get_net_session(session_) != nullptr; ++i) {
        nodelink_file_exist(session_, "/f", &exists);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(nodelink_connect(session_), 1) << error();
    ASSERT_EQ(nodelink_file_exist(session_, "/f", &exists), 1) << error();
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(hub.commands().back().connection, 2);
}

TEST_F(Exchange, ReceivedFilesStayInTheSessionsDirectory) {
    FakeHub hub;
    std::string payload = file("payload");
    vxtest::write_file(payload, "data");
    hub.on(13, 182, [&payload](const Request&, Answer& a) {
        a.success().att_named(212, payload, "../escaped");
    });
    session_ = connected(hub);
    EXPECT_EQ(nodelink_get_file(session_, "/r", file("local").c_str(), 1), 0);
    EXPECT_FALSE(std::filesystem::exists(file("escaped")));
    EXPECT_FALSE(std::filesystem::exists(file("local")));
}

TEST_F(Exchange, OneExchangeAtATimeOnASharedSession) {
    FakeHub hub;
    hub.on(13, 196, [](const Request& r, Answer& a) {
        a.keep_alives(1).success().b(216, r.find(197)->bytes == "/yes");
    });
    session_ = connected(hub);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &wrong] {
            for (int i = 0; i < 20; ++i) {
                int exists = -1;
                bool yes = (t + i) % 2 == 0;
                if (!nodelink_file_exist(session_, yes ? "/yes" : "/no", &exists) ||
                    exists != (yes ? 1 : 0))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace nltest
