// Many clients at once: every one is served, and the server keeps no
// thread or descriptor once they are gone.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_scheduler.h"
#include "gtest/gtest.h"
#include "hub_test.h"

namespace {

int entries_of(const char* directory) {
    DIR* dir = opendir(directory);
    int count = 0;
    while (dir != nullptr && readdir(dir) != nullptr) ++count;
    if (dir != nullptr) closedir(dir);
    return count;
}

TEST(LoadTest, FiveHundredClientsLogOnAtOnce) {
    constexpr int kClients = 500;
    hubtest::Installation install;
    hubtest::Server server;
    int descriptors = entries_of("/proc/self/fd");
    int threads = entries_of("/proc/self/task");
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            try {
                hubtest::Client client(server.port());
                hubtest::Request request;
                hubtest::connect_request(request, 128, "root", nullptr);
                hubtest::Answer answer;
                if (client.exchange(request, answer) && !answer.failed()) ++served;
            } catch (const std::exception&) {
            }
            clean_glob_thread();
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(served.load(), kClients);
    ASSERT_TRUE(server.wait_idle(60000)) << "every connection thread ends";
    EXPECT_EQ(entries_of("/proc/self/fd"), descriptors);
    // A detached thread leaves the task list a moment after its last step.
    for (int i = 0; i < 200 && entries_of("/proc/self/task") > threads; ++i) usleep(50000);
    EXPECT_EQ(entries_of("/proc/self/task"), threads);
}

}  // namespace
