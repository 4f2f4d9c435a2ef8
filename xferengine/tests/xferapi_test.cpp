// The command library the transfer agent calls: a transfer through the
// daemon with the agent's events.
#include "xferapi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "engine_env.h"

namespace {

using ::testing::HasSubstr;

struct Seen {
    std::vector<int> events;
    std::vector<std::string> updated;
    std::vector<std::string> ended;
    int end_status = 0;
    int last_transferred = 0;
    std::string last_bytes;
};
Seen g_seen;

void routine(int event, void* data) {
    g_seen.events.push_back(event);
    if (event == XFERAPI_EVENT_FILE) {
        auto* file = static_cast<xferapi_file_event*>(data);
        if (file->kind == XFERAPI_FILE_UPDATE) {
            auto* update = static_cast<xferapi_update_record*>(file->record);
            g_seen.updated.push_back(update->bytes_done);
        } else if (file->kind == XFERAPI_FILE_END) {
            auto* end = static_cast<xferapi_file_end_record*>(file->record);
            g_seen.ended.push_back(std::string(end->file_name) + ":" + std::to_string(end->status));
        }
    } else if (event == XFERAPI_EVENT_COUNTERS) {
        auto* counters = static_cast<xferapi_counters_record*>(data);
        g_seen.last_transferred = counters->files_transferred;
        g_seen.last_bytes =
            counters->bytes_transferred_text != nullptr ? counters->bytes_transferred_text : "";
    } else if (event == XFERAPI_EVENT_END) {
        g_seen.end_status = static_cast<xferapi_end_record*>(data)->status;
    }
}

TEST(XferapiTest, TransferReportsFilesCountersAndEnd) {
    zltest::EngineEnv env;
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst").c_str(), 0755);
    vxtest::write_file(env.file("src/a.bin"), zltest::random_bytes(150000, 4));
    vxtest::write_file(env.file("src/b.txt"), "small file\n");
    zlane_set_user_monitor_routine(routine);
    // The whole command, as the transfer agent hands it over.
    std::string line = "zlane \"" + env.file("src/*") + "\" \"\\\\\\\\localhost\\\\" +
                       env.file("dst/") + "\" -port=" + std::to_string(daemon.port()) +
                       " -user=tester -password=any -context_file=" + env.file("ctx");
    int status = zlane_do_command(line.c_str());
    EXPECT_EQ(status, 1) << zlane_get_last_msg();
    EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
    EXPECT_EQ(g_seen.end_status, 1);
    EXPECT_THAT(g_seen.ended, ::testing::UnorderedElementsAre(env.file("src/a.bin") + ":1",
                                                              env.file("src/b.txt") + ":1"));
    EXPECT_FALSE(g_seen.updated.empty());
    EXPECT_EQ(g_seen.last_transferred, 2);
    EXPECT_EQ(g_seen.last_bytes, "150011");
    EXPECT_THAT(zlane_get_last_msg(), HasSubstr("FINISHED"));

    // A failure is even and survives as an exit code (here a command
    // without the command word).
    status = zlane_do_command(
        "\"/no/such/file\" \"\\\\localhost\\/tmp/\" -port=1 "
        "-user=tester -password=any");
    EXPECT_EQ(status % 2, 0);
    EXPECT_GE(status, 2);
    EXPECT_LE(status, 254);
}

// The agent runs one command after another on the same thread: each runs
// in full.
TEST(XferapiTest, CommandsInARowEachRun) {
    zltest::EngineEnv env;
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    gf_make_path(env.file("src").c_str(), 0755);
    gf_make_path(env.file("dst").c_str(), 0755);
    zlane_set_user_monitor_routine(nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string name = "f" + std::to_string(round);
        vxtest::write_file(env.file("src/" + name), zltest::random_bytes(70000, round));
        std::string line = "\"" + env.file("src/" + name) + "\" \"\\\\\\\\localhost\\\\" +
                           env.file("dst/") + "\" -port=" + std::to_string(daemon.port()) +
                           " -user=tester -password=any -nocontext_file";
        EXPECT_EQ(zlane_do_command(line.c_str()), 1) << zlane_get_last_msg();
        EXPECT_THAT(zlane_get_last_msg(), HasSubstr("FINISHED"));
        EXPECT_TRUE(zltest::same_file(env.file("src/" + name), env.file("dst/" + name)));
    }
}

}  // namespace
