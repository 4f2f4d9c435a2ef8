// The performance sampler as it runs (perflauncher over the scheduler's
// image) with twenty counters sampled every second: the ring files it
// keeps, what consoles read of them through this server, and how it
// follows changes of its settings.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "api_server.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"
#include "platform/process.h"
#include "sched_root.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Twenty counters this host has, and one it has not.
std::vector<std::string> twenty_paths() {
    std::vector<std::string> paths = {
        "\\Processor(_Total)\\% Processor Time",
        "\\Processor(_Total)\\% User Time",
        "\\Processor(_Total)\\% Privileged Time",
        "\\Processor(_Total)\\% Idle Time",
        "\\Processor(0)\\% Processor Time",
        "\\Memory\\Available Bytes",
        "\\Memory\\Available MBytes",
        "\\Memory\\Cache Bytes",
        "\\Memory\\Committed Bytes",
        "\\System\\Context Switches/sec",
        "\\System\\Processor Queue Length",
        "\\System\\System Up Time",
        "\\System\\Threads",
        "\\Network Interface(lo)\\Bytes Received/sec",
        "\\Network Interface(lo)\\Bytes Sent/sec",
        "\\Network Interface(lo)\\Bytes Total/sec",
        "\\Network Interface(lo)\\Packets/sec",
        "\\PhysicalDisk(_Total)\\Disk Reads/sec",
        "\\PhysicalDisk(_Total)\\Disk Writes/sec",
        "\\Process(_Total)\\Thread Count",
    };
    return paths;
}

class SamplerTest : public ::testing::Test {
  protected:
    vxtest::SchedRoot sched_root;
    hubtest::Installation install{sched_root.root()};
    // The interface server brings the store up to date, which every daemon
    // waits for.
    std::unique_ptr<vxtest::ApiServer> api_server;
    pid_t sampler = -1;

    void SetUp() override {
        api_server = std::make_unique<vxtest::ApiServer>(&sched_root);
        // The interface server rewrites server.conf until it runs: a setting
        // written before then could be lost to its rewrite.
        ASSERT_TRUE(vxtest::eventually(
            [&] { return server_conf_number(154) == 2 && server_conf_number(156) == 0; }, 90000))
            << "the interface server brings the store up to date and runs";
    }
    void TearDown() override {
        if (sampler > 0) vxtest::end_child(sampler);
        api_server.reset();
    }

    // A number of server.conf, -1 when it cannot be read.
    int32_t server_conf_number(int32_t constant) {
        std::string name = sched_root.config("server.conf");
        conf_handle* handle = nullptr;
        int32_t value = -1;
        if (!conf_allocate_handle(&handle) ||
            !conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) ||
            !conf_set_lock_use_on_handle(handle, 1) ||
            !conf_read_file_to_handle(handle, name.c_str()) ||
            !conf_get_int_field_by_const(handle, constant, &value)) {
            value = -1;
        }
        conf_free_handle(&handle);
        err_clear_error_stack();
        return value;
    }

    // server.conf's "Performance Server" settings, with a modification
    // time the sampler cannot mistake for the one it read last.
    void settings(const std::vector<std::string>& paths, int interval, int period,
                  const std::string& debug_mask = "", const std::string& debug_file = "") {
        static time_t stamp = time(nullptr);
        std::string name = sched_root.config("server.conf");
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile());
        conf_read_file_to_handle(handle, name.c_str());
        std::vector<char*> list;
        for (const std::string& path : paths) list.push_back(const_cast<char*>(path.c_str()));
        list.push_back(nullptr);
        ASSERT_EQ(conf_set_ml_string_field_by_const(handle, 122, list.data(), nullptr), 1);
        conf_set_int_field_by_const(handle, 124, interval);
        conf_set_int_field_by_const(handle, 123, period);
        conf_set_string_field_by_const(handle, 125, debug_mask.c_str());
        conf_set_string_field_by_const(handle, 126, debug_file.c_str());
        ASSERT_EQ(conf_write(handle, name.c_str()), 1) << err_get_error_msg();
        conf_free_handle(&handle);
        stamp += 10;
        utimbuf times{stamp, stamp};
        utime(name.c_str(), &times);
    }

    void start_sampler() {
        std::string path = sched_root.sched_root() + "/bin/perflauncher";
        fs::create_symlink(PERFLAUNCHER, path);

        sampler = fork();
        if (sampler == 0) {
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string id;
        vx::platform::process::unique_id_of(sampler, &id);
        vxtest::write_file(sched_root.config("perform.pid"), id + "\n");
    }

    // performance.cf's paths and ring files, line by line.
    std::vector<std::pair<std::string, std::string>> sampled() {
        std::vector<std::pair<std::string, std::string>> result;
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_PerformanceTable(), get_Num_Performance());
        conf_set_table(handle, get_PerformanceSamplingTable(), get_Num_PerformanceSampling());
        char** paths = nullptr;
        char** rings = nullptr;
        if (conf_read_file_to_handle(handle, sched_root.config("performance.cf").c_str()) &&
            conf_get_ml_string_field_by_const(handle, 1, &paths) &&
            conf_get_ml_string_field_by_const(handle, 31, &rings)) {
            for (size_t i = 0;
                 paths != nullptr && paths[i] != nullptr && rings != nullptr && rings[i] != nullptr;
                 ++i) {
                result.emplace_back(paths[i], rings[i]);
            }
        }
        conf_free_handle(&handle);
        err_clear_error_stack();
        return result;
    }

    // What the sampler wrote of itself, for a failure's message.
    std::string logs() {
        std::string text;
        for (const auto& entry : fs::directory_iterator(install.path("logs"))) {
            if (entry.path().filename().string().find("perf") == std::string::npos) continue;
            text += entry.path().string() + ":\n" + vxtest::read_file(entry.path().string());
        }
        return text;
    }

    static int records(const std::string& ring) {
        fifo_handle* queue = fifo_create_from_file(ring.c_str());
        int count = queue != nullptr ? fifo_count(queue) : -1;
        if (queue != nullptr) fifo_destroy(queue, 0);
        return count;
    }
};

TEST_F(SamplerTest, TwentyCountersAreSampledIntoRingsThatFollowTheSettings) {
    std::vector<std::string> paths = twenty_paths();
    std::vector<std::string> with_unknown = paths;
    with_unknown.push_back("\\Cache\\Copy Reads/sec");
    settings(with_unknown, 1, 4);
    start_sampler();

    ASSERT_TRUE(vxtest::eventually([&] { return sampled().size() == 20; }, 60000))
        << "performance.cf lists " << sampled().size() << " counters\n"
        << logs();
    auto rings = sampled();
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            for (const auto& [path, ring] : rings)
                if (records(ring) < 3) return false;
            return true;
        },
        60000));
    for (const auto& [path, ring] : rings) {
        EXPECT_LE(records(ring), 5) << "a ring holds period / interval + 1 records";
        EXPECT_EQ(ring.rfind(install.path("logs/"), 0), 0u) << ring;
    }

    // What a console reads of a ring through the server.
    hubtest::Server server;
    vxtest::TempDir temp;
    // As a job engine logs on (application 128): no scheduler session is
    // opened for it, so the store's start-up does not delay the answer.
    auto console = hubtest::log_on(server.port(), temp.path(), 128);
    hubtest::Request request;
    request.code(2).code(1085).text(1086, paths[0]);
    hubtest::Answer answer;
    ASSERT_EQ(hubtest::run(*console, request, answer), "");
    EXPECT_EQ(answer.code(), 201);
    EXPECT_EQ(answer.code(), 1089);
    EXPECT_EQ(answer.code(), 1090);
    uint32_t count = answer.integer();
    ASSERT_GE(count, 3u);
    EXPECT_EQ(answer.code(), 1091);
    double newest = std::atof(answer.text().c_str());
    EXPECT_GE(newest, 0.0) << "the newest busy share is a value";
    EXPECT_LE(newest, 100.0);

    // Fewer paths: the rings of those that stay go on.
    std::vector<std::string> fewer(paths.begin(), paths.begin() + 15);
    settings(fewer, 1, 4);
    ASSERT_TRUE(vxtest::eventually([&] { return sampled().size() == 15; }, 60000));
    for (const auto& [path, ring] : sampled()) {
        auto kept = std::find_if(rings.begin(), rings.end(),
                                 [&](const auto& entry) { return entry.first == path; });
        ASSERT_NE(kept, rings.end());
        EXPECT_EQ(ring, kept->second) << path;
    }
    for (size_t i = 15; i < rings.size(); ++i) {
        EXPECT_FALSE(fs::exists(rings[i].second)) << "the ring of a dropped path goes";
    }

    // A new interval: every ring is new, the old ones are gone.
    settings(fewer, 2, 4);
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            auto now = sampled();
            return now.size() == 15 && now[0].second != rings[0].second;
        },
        60000));
    for (const auto& [path, ring] : sampled()) {
        EXPECT_EQ(std::count_if(rings.begin(), rings.end(),
                                [&](const auto& entry) { return entry.second == ring; }),
                  0);
    }
    for (size_t i = 0; i < 15; ++i) EXPECT_FALSE(fs::exists(rings[i].second));
}

// "Debug Mask" and "Debug File" of its section: the sampler runs as root
// and an administrator may write server.conf, so the trace goes to the
// file the setting names in the logs folder (the last name of a path), to
// a new one when the name changes, and never through a link found there.
TEST_F(SamplerTest, TheTraceFollowsItsSettingsInsideTheLogsFolder) {
    std::vector<std::string> paths = {"\\Memory\\Available Bytes", "\\Cache\\Copy Reads/sec"};
    vxtest::TempDir elsewhere;
    std::string root_file = elsewhere.file("root_file");
    vxtest::write_file(root_file, "root's bytes\n");
    fs::create_symlink(root_file, install.path("logs/planted.log"));
    auto traced = [&](const std::string& name) {
        return vxtest::read_file(install.path("logs/" + name))
                   .find("counter <\\Cache\\Copy Reads/sec> left out") != std::string::npos;
    };
    settings(paths, 1, 4, "ALL", "first.log");
    start_sampler();
    ASSERT_TRUE(vxtest::eventually([&] { return traced("first.log"); }, 60000)) << logs();

    // A link in the folder is refused, and the trace stays where it was.
    settings(paths, 1, 5, "ALL", "planted.log");
    ASSERT_TRUE(vxtest::eventually(
        [&] { return logs().find("debug file <planted.log> not opened") != std::string::npos; },
        60000))
        << logs();
    EXPECT_EQ(vxtest::read_file(root_file), "root's bytes\n");
    EXPECT_TRUE(fs::is_symlink(install.path("logs/planted.log")));

    // Any change tries the unknown counter again, traced to the new file.
    settings(paths, 1, 6, "ALL", elsewhere.file("second.log"));
    ASSERT_TRUE(vxtest::eventually([&] { return traced("second.log"); }, 60000)) << logs();
    EXPECT_FALSE(fs::exists(elsewhere.file("second.log")));
}

}  // namespace
