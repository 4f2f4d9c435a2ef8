// Many clients running programs and moving files at once: all are served
// and nothing is left behind.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "hub_test.h"

namespace {

// Children of this process that have ended but were not reaped.
int zombies() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string stat = vxtest::read_file(entry.path().string() + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        if (stat[close + 2] != 'Z') continue;
        size_t parent_at = close + 4;
        if (std::stoi(stat.substr(parent_at)) == getpid()) ++count;
    }
    return count;
}

TEST(CommandsLoadTest, AHundredClientsRunProgramsAndMoveFiles) {
    constexpr int kClients = 100;
    constexpr int kRounds = 10;
    hubtest::Installation install;
    hubtest::Server server;
    vxtest::TempDir files;
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            hubtest::Client client(server.port());
            client.set_temp_dir(files.path());
            hubtest::Request connect;
            hubtest::connect_request(connect, 128, "root", nullptr);
            hubtest::Answer connected;
            if (!client.exchange(connect, connected) || connected.failed()) return;
            for (int round = 0; round < kRounds; ++round) {
                std::string name = files.file(std::to_string(i) + "_" + std::to_string(round));
                hubtest::Request run;
                run.code(13).code(188).text(189, "/bin/true").boolean(193, true);
                hubtest::Request put;
                put.code(13).code(185).text(186, name).buffer_file(187, name);
                hubtest::Request get;
                get.code(13).code(182).text(183, name).integer(184, 1);
                hubtest::Answer ran, stored, fetched;
                if (client.exchange(run, ran) && !ran.failed() && client.exchange(put, stored) &&
                    !stored.failed() && client.exchange(get, fetched) && !fetched.failed() &&
                    fetched.code() == 212 && vxtest::read_file(fetched.attachment()) == name) {
                    ++served;
                }
            }
            clean_glob_thread();
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(served.load(), kClients * kRounds);
    ASSERT_TRUE(server.wait_idle(60000));
    EXPECT_EQ(zombies(), 0);
    // What the server received it moved or removed: its temporary directory
    // holds nothing of these requests.
    EXPECT_TRUE(std::filesystem::is_empty(install.path("temp")));
}

}  // namespace
