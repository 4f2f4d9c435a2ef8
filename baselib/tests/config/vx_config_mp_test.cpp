// Several processes write and read one cf file at once; every read sees a
// whole file, also when a writer is killed in the middle of a write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

constexpr int kFields = 60;

std::string field_name(int i) {
    return "f" + std::to_string(i);
}

// Every field holds the same generation text, long enough that a write
// takes a while.
int write_generation(const std::string& path, const std::string& generation) {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_lock_use_on_handle(h, 1);
    std::string value = generation + std::string(150, '.');
    std::string text = "[S]\n";
    for (int i = 0; i < kFields; ++i) text += field_name(i) + "=" + value + "\n";
    int ok = conf_read_buffer_to_handle(h, (text + "\xFF").c_str()) && conf_write(h, path.c_str());
    conf_free_handle(&h);
    return ok;
}

// 1 when the file reads whole: every field present and equal.
int read_whole(const std::string& path, bool locked) {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_lock_use_on_handle(h, locked ? 1 : 0);
    int ok = conf_read_file_to_handle(h, path.c_str());
    std::string first;
    for (int i = 0; ok && i < kFields; ++i) {
        char* value = nullptr;
        ok = conf_get_string_field(h, "S", field_name(i).c_str(), &value) && value != nullptr;
        if (ok && i == 0) first = value;
        ok = ok && first == value;
    }
    conf_free_handle(&h);
    return ok;
}

template <typename Body>
pid_t spawn(Body body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int run_for(std::chrono::milliseconds span, auto step) {
    auto end = std::chrono::steady_clock::now() + span;
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (!step(rounds++)) return 1;
    }
    return 0;
}

TEST(ConfProcessesTest, ReadersAlwaysSeeWholeFiles) {
    vxtest::TempDir dir;
    std::string path = dir.file("shared.cf");
    ASSERT_TRUE(write_generation(path, "start"));
    const auto span = std::chrono::milliseconds(1500);
    std::vector<pid_t> workers;
    for (int w = 0; w < 3; ++w) {
        workers.push_back(spawn([&, w] {
            return run_for(span, [&](int round) {
                return write_generation(path, std::to_string(w) + ":" + std::to_string(round));
            });
        }));
    }
    for (int r = 0; r < 4; ++r) {
        workers.push_back(
            spawn([&, r] { return run_for(span, [&](int) { return read_whole(path, r != 0); }); }));
    }
    // One more writer is killed at a random moment of its writes.
    pid_t victim = spawn([&] {
        for (int round = 0;; ++round) write_generation(path, "victim:" + std::to_string(round));
        return 0;
    });
    std::mt19937 random(static_cast<unsigned>(getpid()));
    usleep(200000 + random() % 600000);
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);

    for (pid_t pid : workers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid;
    }
    EXPECT_TRUE(read_whole(path, true));
    EXPECT_TRUE(write_generation(path, "after"));  // a temporary left by the victim is reused
    EXPECT_TRUE(read_whole(path, true));
}

}  // namespace
