// The daemon as it runs: its port and kill file, its refusal of a start
// without its parameters, and the logins it checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "baselib.h"
#include "engine_env.h"
#include "xferengine.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;

bool port_is_free(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

bool accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (kill(pid, 0) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The port comes from the option or from ZLANED_PORT; the kill file is
// named after the port as a signed 16-bit number.
TEST(DaemonTest, PortAndKillFile) {
    struct Case {
        const char* environment;  // ZLANED_PORT, or null for an option
        int port;
        const char* kill_name;
    } cases[] = {{"6000", 6000, "zlaned_6000.kill"}, {nullptr, 40000, "zlaned_-25536.kill"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        if (!port_is_free(c.port)) {
            std::printf("port %d is taken; case skipped\n", c.port);
            continue;
        }
        zltest::EngineEnv env;
        std::vector<std::string> args = {"-mode=user", "-interval=1"};
        if (c.environment != nullptr) {
            setenv("ZLANED_PORT", c.environment, 1);
        } else {
            args.push_back("-port=" + std::to_string(c.port));
        }
        // The daemon keeps the host's output open: a file, not a pipe.
        std::string output = env.file("zlaned.out");
        pid_t host = zltest::start_program(VX_ZLANED, args, output);
        unsetenv("ZLANED_PORT");
        int status = 0;
        ASSERT_GT(host, 0);
        waitpid(host, &status, 0);
        std::string started = vxtest::read_file(output);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << started;
        size_t at = started.find("zlaned started (pid ");
        ASSERT_NE(at, std::string::npos) << started;
        pid_t pid = std::atoi(started.c_str() + at + 20);
        EXPECT_TRUE(accepts(c.port));
        vxtest::write_file(env.file(std::string("run/") + c.kill_name), "");
        EXPECT_TRUE(ends_within(pid, std::chrono::seconds(5)));
        if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    }
}

// A daemon image started without its interval is a caller's protocol
// error, reported to the host.
TEST(DaemonTest, StartWithoutItsParametersIsAProtocolError) {
    zltest::EngineEnv env;
    api_init();
    GAhandle handle = -1;
    ASSERT_EQ(api_allocate_handle(&handle, API_KIND_SHR_ASYNC), 1);
    ASSERT_EQ(api_set_shr_image_name(handle, xferengine_library_path()), 1);
    api_set_shr_function(handle, 3);
    ASSERT_EQ(api_set_context(handle, env_get_current_username(), "/"), 1);
    api_set_str_param(handle, API_PAR_STARTER_KEY, "Zephlane\\CurrentVersion");
    api_set_int_param(handle, 0, 0);
    api_set_int_param(handle, 4, -1);
    api_set_int_param(handle, 41, 1);
    ASSERT_EQ(api_go(handle), 1) << err_get_error_msg();
    api_listen_on_channel(handle);
    int32_t status = -1;
    const char* text = nullptr;
    api_get_int_param(handle, 23, &status);
    api_get_str_param(handle, 24, &text);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(text != nullptr ? text : "",
                HasSubstr("ZLANE-E-FCDPROT, zlaned internal protocol error"));
    api_close_pipes(handle);
    api_free_handle(handle);
}

class LoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0777);
        chmod(env.file("dst").c_str(), 0777);
        chmod(env.dir().path().c_str(), 0755);
        vxtest::write_file(env.file("src/a.txt"), "login test\n");
    }
    zltest::EngineEnv env;
};

TEST_F(LoginTest, DifferentMacPhrasesAreRefusedByTheDaemon) {
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running());
    zltest::RunResult run = zltest::zlane(
        daemon, {env.file("src/a.txt"), remote(env.file("dst/")), "-mac_phrase=another phrase"});
    EXPECT_EQ(run.exit_code, 60);
    EXPECT_THAT(run.out + run.err, HasSubstr("ZLANE-E-NETLOGIN, remote login failed on node"));
    EXPECT_THAT(run.out + run.err, HasSubstr("RMACMISM"));
}

// A context whose transfer is complete succeeds again without a
// connection.
TEST_F(LoginTest, ACompleteContextNeedsNoConnection) {
    std::string context = env.file("ctx.dat");
    {
        zltest::Daemon daemon(env);
        ASSERT_TRUE(daemon.running());
        zltest::RunResult run = zltest::zlane(
            daemon, {env.file("src/a.txt"), remote(env.file("dst/")), "-context_file=" + context});
        ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    }
    zltest::RunResult again = zltest::run_program(
        VX_ZLANE,
        {"-recover", "-context_file=" + context, "-port=" + std::to_string(zltest::free_port())});
    EXPECT_EQ(again.exit_code, 1) << again.out << again.err;
    EXPECT_THAT(again.err, HasSubstr("ZLANE-S-FINISHED"));
}

// A real user logged in through PAM: phase 2 runs as that user, a wrong
// password is refused with the daemon's reason.
class PamLoginTest : public LoginTest {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "logging a user in needs root to make the user";
        LoginTest::SetUp();
        user_ = "vxzl" + std::to_string(getpid());
        ASSERT_EQ(std::system(("useradd -M -N -g users -d /nonexistent -s /usr/sbin/nologin " +
                               user_ + " 2>/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("echo '" + user_ + ":" + kPassword + "' | chpasswd").c_str()), 0);
    }
    void TearDown() override {
        if (!user_.empty()) std::system(("userdel " + user_ + " 2>/dev/null").c_str());
    }
    zltest::RunResult zlane_as(const zltest::Daemon& daemon, std::vector<std::string> args,
                               const std::string& password) const {
        args.push_back("-port=" + std::to_string(daemon.port()));
        args.push_back("-user=" + user_);
        args.push_back("-password=" + password);
        return zltest::run_program(VX_ZLANE, args);
    }
    static constexpr const char* kPassword = "Zl-Corr3ct-Horse";
    std::string user_;
};

TEST_F(PamLoginTest, TheUserIsLoggedInOnlyWithTheRightPassword) {
    zltest::Daemon daemon(env, {});
    ASSERT_TRUE(daemon.running());
    std::vector<std::string> files = {env.file("src/a.txt"), remote(env.file("dst/"))};
    std::vector<std::string> probe = files;
    probe.push_back("-probe=login");
    zltest::RunResult run = zlane_as(daemon, probe, kPassword);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;

    run = zlane_as(daemon, files, kPassword);
    ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
    struct stat facts {};
    ASSERT_EQ(stat(env.file("dst/a.txt").c_str(), &facts), 0);
    const passwd* account = getpwnam(user_.c_str());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(facts.st_uid, account->pw_uid) << "the file was not written as the user";

    run = zlane_as(daemon, probe, "Wr0ng-Secret-9");
    EXPECT_EQ(run.exit_code, 60);
    EXPECT_THAT(run.out + run.err,
                HasSubstr("ZLANE-E-NETLOGIN, remote login failed on node localhost"));
    EXPECT_THAT(run.out + run.err, HasSubstr("Authentication failure"));
    EXPECT_THAT(run.out + run.err, ::testing::Not(HasSubstr("Wr0ng-Secret-9")));
}

}  // namespace
