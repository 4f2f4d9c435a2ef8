// Transfers over a wide-area link: zlane and zlaned in two network
// namespaces joined by the link emulator, 25 ms each way and 1% of the
// command side's packets lost. Needs root (CI runs as root), else skips.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "engine_env.h"
#include "local/con_file.h"
#include "test_net.h"

namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr int kBlock = 64512;
constexpr size_t kLargeFile = 64u << 20;

// The context position once the file parses, else -1.
int context_position(const std::string& path) {
    std::string image = vxtest::read_file(path);
    if (image.empty() ||
        !zl::con_parse_image(reinterpret_cast<const unsigned char*>(image.data()), image.size()))
        return -1;
    return zl::con_get_position();
}

// Polls until the condition holds, at most `bound`.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds bound) {
    auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

using zltest::descendants;

class SlowLinkTest : public ::testing::Test {
  protected:
    SlowLinkTest() : pki(env.dir().path()) {}

    void SetUp() override {
        if (!link.up()) GTEST_SKIP() << link.why_not();
        env.set_engine_number("AllowPlainLogon", 1);
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0755);
    }

    std::string remote(const std::string& path) const {
        return std::string("\\\\") + zltest::NamespaceLink::kDaemonAddress + "\\" + path;
    }

    std::vector<std::string> login(const zltest::Daemon& daemon,
                                   std::vector<std::string> args) const {
        args.push_back("-port=" + std::to_string(daemon.port()));
        args.push_back("-user=tester");
        args.push_back("-password=any");
        return args;
    }

    zltest::RunResult zlane(const zltest::Daemon& daemon, std::vector<std::string> args) const {
        auto [program, argv] =
            zltest::in_namespace(link.command_ns(), VX_ZLANE, login(daemon, std::move(args)));
        return zltest::run_program(program, argv);
    }

    pid_t start_zlane(const zltest::Daemon& daemon, std::vector<std::string> args,
                      const std::string& output) const {
        auto [program, argv] =
            zltest::in_namespace(link.command_ns(), VX_ZLANE, login(daemon, std::move(args)));
        return zltest::start_program(program, argv, output);
    }

    // A large upload with a context file, started in the background; true
    // once its context shows at least `blocks` acknowledged blocks.
    bool start_upload_until(const zltest::Daemon& daemon, int blocks, pid_t& pid,
                            std::vector<std::string> extra = {}) {
        vxtest::write_file(env.file("src/big.bin"), zltest::random_bytes(kLargeFile / 4, 7));
        std::vector<std::string> args = {env.file("src/big.bin"), remote(env.file("dst/")),
                                         "-context_file=" + env.file("transfer.ctx")};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = start_zlane(daemon, args, env.file("first.out"));
        return pid > 0 &&
               wait_until([&] { return context_position(env.file("transfer.ctx")) >= blocks; },
                          std::chrono::seconds(120));
    }

    zltest::EngineEnv env;
    zltest::NamespaceLink link{25, 10, 20261218};
    vxtest::TestPki pki;
};

// A large file arrives whole over the lossy link, on a plain line and
// under SSL (the server's certificate names another host, so the expected
// name is given).
TEST_F(SlowLinkTest, ALargeFileCrossesPlainAndUnderSsl) {
    vxtest::write_file(env.file("src/large.bin"), zltest::random_bytes(kLargeFile, 11));
    struct Case {
        const char* name;
        std::vector<std::string> daemon;
        std::vector<std::string> command;
    };
    const std::vector<Case> cases = {
        {"plain", {"-mode=user"}, {}},
        {"ssl",
         {"-mode=user", "-ssl", "-ca_file=" + pki.ca_cert, "-certificate=" + pki.server_cert,
          "-key=" + pki.server_key},
         {"-encryption", "-authenticate", "-ca_file=" + pki.ca_cert,
          "-certificate=" + pki.client_cert, "-key=" + pki.client_key,
          std::string("-peer_common_name=") + vxtest::TestPki::kServerName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(env.file("dst/large.bin").c_str());
        zltest::Daemon daemon(env, c.daemon, link.daemon_ns());
        ASSERT_TRUE(daemon.running());
        std::vector<std::string> args = {env.file("src/large.bin"), remote(env.file("dst/")),
                                         "-nocontext_file", "-report"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        zltest::RunResult run = zlane(daemon, args);
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        EXPECT_TRUE(zltest::same_file(env.file("src/large.bin"), env.file("dst/large.bin")));
    }
}

// The command side killed mid-file resumes with `recover`: the analysis
// confirms at least the blocks acknowledged before the kill and the rest
// follows.
TEST_F(SlowLinkTest, AKilledCommandResumesAtItsPosition) {
    zltest::Daemon daemon(env, {"-mode=user"}, link.daemon_ns());
    ASSERT_TRUE(daemon.running());
    pid_t pid = -1;
    bool reached = start_upload_until(daemon, 10, pid);
    int position = context_position(env.file("transfer.ctx"));
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(reached) << vxtest::read_file(env.file("first.out"));
    ASSERT_FALSE(zltest::same_file(env.file("src/big.bin"), env.file("dst/big.bin")))
        << "the upload ended before the kill";

    zltest::RunResult resumed =
        zlane(daemon, {"-recover", "-context_file=" + env.file("transfer.ctx"), "-report"});
    EXPECT_EQ(resumed.exit_code, 1) << resumed.out << resumed.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/big.bin"), env.file("dst/big.bin")));
    const std::string marker = "ZLANE-I-ANAL_OK, first ";
    size_t at = resumed.out.find(marker);
    ASSERT_NE(at, std::string::npos) << resumed.out;
    long long matched = std::atoll(resumed.out.c_str() + at + marker.size());
    EXPECT_GE(matched, static_cast<long long>(position) * kBlock);
}

// The daemon's child killed mid-file: the command ends with RECVABRT.
TEST_F(SlowLinkTest, ADaemonChildKilledEndsTheCommandWithRecvabrt) {
    zltest::Daemon daemon(env, {"-mode=user"}, link.daemon_ns());
    ASSERT_TRUE(daemon.running());
    pid_t pid = -1;
    bool reached = start_upload_until(daemon, 2, pid);
    std::vector<pid_t> children = descendants(daemon.pid());
    for (pid_t child : children) kill(child, SIGKILL);
    int status = 0;
    bool ended = pid > 0 && wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                       std::chrono::seconds(120));
    if (!ended && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(reached) << vxtest::read_file(env.file("first.out"));
    ASSERT_FALSE(children.empty());
    ASSERT_TRUE(ended);
    EXPECT_EQ(WEXITSTATUS(status), 60);
    EXPECT_THAT(vxtest::read_file(env.file("first.out")),
                HasSubstr("ZLANE-E-RECVABRT, network partner aborted logical link"));
}

// A link that loses everything mid-file: with `recv_timeout` the command
// gives up in bounded time with a network failure.
TEST_F(SlowLinkTest, ALinkThatDropsEverythingTimesOut) {
    zltest::Daemon daemon(env, {"-mode=user"}, link.daemon_ns());
    ASSERT_TRUE(daemon.running());
    pid_t pid = -1;
    bool reached = start_upload_until(daemon, 2, pid, {"-recv_timeout=5"});
    link.drop_everything();
    int status = 0;
    auto dropped = Clock::now();
    bool ended = pid > 0 && wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                       std::chrono::seconds(120));
    double seconds = std::chrono::duration<double>(Clock::now() - dropped).count();
    if (!ended && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(reached) << vxtest::read_file(env.file("first.out"));
    ASSERT_TRUE(ended) << "still running " << seconds << " s after the link went dead";
    // Category 7 (network) in the short status's upper bits.
    EXPECT_EQ(WEXITSTATUS(status) >> 3, 7) << vxtest::read_file(env.file("first.out"));
    EXPECT_GE(seconds, 4.0);
}

}  // namespace
