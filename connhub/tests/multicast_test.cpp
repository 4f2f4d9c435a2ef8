// The multicast family as a distribution uses it: the receiver and the
// fan-out edge placed, started as the connected user, watched through
// their exit files and killed; other clients and other users are refused.
// A script plays the receivers and the fan-out edge, so the server's
// reading of exit files of every shape is seen; multicast_flow_test runs
// the installed programs themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "fake_scheduler.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "keytables.h"

namespace {

using hubtest::Answer;
using hubtest::Request;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Polls until the condition holds or the time is up.
bool eventually(const std::function<bool()>& condition, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Says it ran (its user id, whole once the file is there), runs until
// "<parameter file>.go" appears (two minutes at most), then writes the exit
// file the parameter file names, also whole once it is there: the receivers
// a message of several lines, the fan-out edge two message lines.
constexpr const char* kStandIn = R"(#!/bin/sh
param="$1"
exit_file=$(sed -n 's/^exit=//p' "$param")
id -u > "$param.ran.part" && mv "$param.ran.part" "$param.ran"
n=0
while [ ! -e "$param.go" ] && [ $n -lt 1200 ]; do sleep 0.1; n=$((n + 1)); done
case "$0" in
  *fanoutedge) printf 'Exit Message From Multicast Server = first\nExit Message From Multicast Server = last\nStatus From Multicast Server = 4\n' > "$exit_file.tmp" ;;
  *) printf 'Status From Multicast Server = 7\nExit Message From Multicast Server = line one\nline two\nStatus From Multicast Server = 9\n' > "$exit_file.tmp" ;;
esac
mv "$exit_file.tmp" "$exit_file"
)";

class MulticastTest : public ::testing::Test {
  protected:
    vxtest::FakeScheduler scheduler;
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;
    vxtest::TempDir work;

    void SetUp() override {
        vxtest::set_scheduler_port(scheduler.port());
        install.pretend_scheduler_runs();
        install.set_j5_root("j5");
        std::string script = install.path("standin.sh");
        vxtest::write_file(script, kStandIn);
        chmod(script.c_str(), 0755);
        for (const char* image :
             {keytables_get_mc_srv_image_name(), keytables_get_g2_mc_srv_image_name(),
              keytables_get_fanoutedge_image_name()}) {
            ASSERT_NE(image, nullptr);
            fs::create_directories(fs::path(image).parent_path());
            fs::create_symlink(script, image);
        }
        chmod(work.path().c_str(), 0777);
        server = std::make_unique<hubtest::Server>();
    }

    std::unique_ptr<hubtest::Client> distribution(const std::string& user = "root") {
        return hubtest::log_on(server->port(), files.path(), 64, user);
    }

    std::string parameters(const std::string& name, const std::string& exit_file) {
        std::string path = files.file(name);
        vxtest::write_file(path, "exit=" + exit_file + "\n");
        return path;
    }

    // Creates a receiver in the work folder; its unique id.
    std::string create_receiver(hubtest::Client& client, int generation) {
        Request request;
        request.code(12).code(142).text(140, work.path());
        request.file(139, parameters("receiver.par", work.file("mc_exit")));
        request.integer(148, static_cast<uint32_t>(generation));
        Answer answer;
        EXPECT_EQ(hubtest::run(client, request, answer), "");
        EXPECT_EQ(answer.code(), 208);
        EXPECT_EQ(answer.code(), 318);
        return answer.text();
    }

    struct Checked {
        uint32_t state = 99;
        uint32_t status = 99;
        std::string message;
    };
    std::string check(hubtest::Client& client, int16_t kind, const std::string& id,
                      const std::string& exit_file, Checked* out) {
        Request request;
        request.code(12).code(kind).text(141, id).text(145, exit_file);
        Answer answer;
        std::string failure = hubtest::run(client, request, answer);
        if (!failure.empty()) return failure;
        EXPECT_EQ(answer.code(), 208);
        if (kind == 144) {
            EXPECT_EQ(answer.code(), 310);
            out->state = answer.integer();
        }
        EXPECT_EQ(answer.code(), 311);
        out->status = answer.integer();
        EXPECT_EQ(answer.code(), 312);
        out->message = answer.text();
        return "";
    }

    bool ran(const std::string& parameter_file) {
        return eventually([&] { return fs::exists(parameter_file + ".ran"); }, 60000);
    }
};

TEST_F(MulticastTest, AReceiverIsStartedWatchedAndItsExitFileReadOnce) {
    auto client = distribution();
    std::string id = create_receiver(*client, 1);
    ASSERT_FALSE(id.empty());
    std::string placed = work.file("mc_par.rpl");
    ASSERT_TRUE(ran(placed)) << "the receiver runs with the placed parameter file";
    EXPECT_EQ(vxtest::read_file(placed + ".ran"), "0\n");

    Checked running;
    ASSERT_EQ(check(*client, 144, id, work.file("mc_exit"), &running), "");
    EXPECT_EQ(running.state, 0u);
    EXPECT_EQ(running.message, "No exit message from Multicast Server");

    vxtest::write_file(placed + ".go", "");
    ASSERT_TRUE(eventually([&] { return fs::exists(work.file("mc_exit")); }, 60000));
    Checked ended;
    ASSERT_EQ(check(*client, 144, id, work.file("mc_exit"), &ended), "");
    EXPECT_EQ(ended.state, 1u);
    EXPECT_EQ(ended.status, 7u) << "a status line within the message is the message's";
    EXPECT_EQ(ended.message, "line one\nline two\nStatus From Multicast Server = 9\n");
    EXPECT_FALSE(fs::exists(work.file("mc_exit"))) << "read once, then deleted";
}

TEST_F(MulticastTest, AFanOutEdgeTakesItsLastMessageLine) {
    auto client = distribution();
    std::string placed = work.file("edge.par");
    Request request;
    request.code(12).code(146);
    request.file(139, parameters("edge.par", work.file("edge_exit")));
    request.text(186, placed);
    Answer answer;
    ASSERT_EQ(hubtest::run(*client, request, answer), "");
    EXPECT_EQ(answer.code(), 208);
    EXPECT_EQ(answer.code(), 319);
    std::string id = answer.text();
    ASSERT_TRUE(ran(placed));

    Checked running;
    ASSERT_EQ(check(*client, 147, id, work.file("edge_exit"), &running), "");
    EXPECT_EQ(running.message, "No exit message from Multicast Server");
    vxtest::write_file(placed + ".go", "");
    ASSERT_TRUE(eventually([&] { return fs::exists(work.file("edge_exit")); }, 60000));
    Checked ended;
    ASSERT_EQ(check(*client, 147, id, work.file("edge_exit"), &ended), "");
    EXPECT_EQ(ended.status, 4u);
    EXPECT_EQ(ended.message, "last");
}

TEST_F(MulticastTest, AKilledReceiverEnds) {
    auto client = distribution();
    std::string id = create_receiver(*client, 2);
    ASSERT_TRUE(ran(work.file("mc_par.rpl")));
    Request kill;
    kill.code(12).code(143).text(141, id);
    Answer answer;
    ASSERT_EQ(hubtest::run(*client, kill, answer), "");
    EXPECT_EQ(answer.code(), 208);
    pid_t pid = static_cast<pid_t>(std::stoull(id.substr(0, 16), nullptr, 16));
    EXPECT_TRUE(eventually(
        [&] {
            std::string stat = vxtest::read_file("/proc/" + std::to_string(pid) + "/stat");
            return stat.empty() || stat.find(") Z") != std::string::npos;
        },
        30000));
}

TEST_F(MulticastTest, RefusedToOtherClientsAndForOtherUsersProcesses) {
    auto console = hubtest::log_on(server->port(), files.path(), 1);
    Request create;
    create.code(12).code(142).text(140, work.path());
    Answer refused;
    ASSERT_TRUE(console->exchange(create, refused));
    EXPECT_TRUE(refused.failed()) << "only a distribution asks";

    // The fields come in their order: a generation before the file fails.
    auto client = distribution();
    Request disordered;
    disordered.code(12).code(142).text(140, work.path()).integer(148, 1);
    Answer out_of_order;
    EXPECT_NE(hubtest::run(*client, disordered, out_of_order), "");

    hubtest::TestUser user{"vxmcast"};
    if (!user.made()) GTEST_SKIP() << "a second user is made as root";
    std::string id = create_receiver(*client, 1);
    ASSERT_TRUE(ran(work.file("mc_par.rpl")));
    auto other = distribution(user.name());
    Request kill;
    kill.code(12).code(143).text(141, id);
    Answer answer;
    EXPECT_THAT(hubtest::run(*other, kill, answer), HasSubstr("belongs to another user"));
    vxtest::write_file(work.file("mc_par.rpl.go"), "");  // the receiver ends
    EXPECT_TRUE(eventually([&] { return fs::exists(work.file("mc_exit")); }, 60000));
}

}  // namespace
