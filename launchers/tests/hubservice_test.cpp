// hubservice: installed, started detached, stopped and removed as the
// connection service, with a stand-in for the connection server and once
// with the real one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "baselib.h"
#include "hub_test.h"
#include "platform/service.h"
#include "service_root.h"

namespace {

namespace fs = std::filesystem;
namespace platform_service = vx::platform::service;
using launchtest::kHubService;
using launchtest::Outcome;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kKey = "SOFTWARE\\Vantorix\\Services\\Vantorix Server";

// Every line of the expected text appears in the output, in that order.
bool lines_in_order(const std::string& output, const std::string& expected) {
    size_t from = 0;
    for (size_t start = 0; start < expected.size();) {
        size_t end = expected.find('\n', start) + 1;
        std::string line = expected.substr(start, end - start);
        size_t at = output.find(line, from);
        if (at == std::string::npos || (at != 0 && output[at - 1] != '\n')) return false;
        from = at + line.size();
        start = end;
    }
    return true;
}

std::string unit_text() {
    return vxtest::read_file(platform_service::unit_path(kHubService));
}

// The connection service with the stand-in server in an installation of
// the test's own.
class HubService : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = std::make_unique<launchtest::ServiceRoot>();
        prepare();
    }
    void prepare() {
        root_->put_system_libraries();
        root_->put_connhub(STANDIN_HUB_LIBRARY);
        setenv("VX_STANDIN_MARKER", marker().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VX_STANDIN_MARKER");
        unsetenv("VX_STANDIN_MODE");
    }

    Outcome hubservice(const std::string& argument) {
        return root_->run(root_->hubservice(), {argument});
    }
    Outcome servicectl(const std::string& verb) {
        return root_->run(SERVICECTL, {verb, kHubService});
    }
    void install() {
        root_->set_image_name(kKey, root_->hubservice());
        ASSERT_EQ(hubservice("install").status, 0);
    }
    // Started detached; true once the server function runs.
    bool start() {
        return servicectl("start").status == 0 &&
               launchtest::eventually([&] { return marked("entered 1"); });
    }
    std::string marker() const { return root_->temp("marker"); }
    bool marked(const std::string& text) const {
        return vxtest::read_file(marker()).find(text) != std::string::npos;
    }

    std::unique_ptr<launchtest::ServiceRoot> root_;
};

TEST_F(HubService, InstallStartStopAndUninstall) {
    root_->set_image_name(kKey, "\"" + root_->hubservice() + "\"");
    Outcome installed = hubservice("Install");
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.out, "application spec is <\"" + root_->hubservice() +
                                 "\">\nservice <Vantorix Server> created succesfully\n");
    platform_service::Definition definition;
    ASSERT_EQ(platform_service::read_definition(kHubService, &definition),
              platform_service::Status::kOk);
    EXPECT_EQ(definition.program, root_->hubservice());
    EXPECT_TRUE(definition.arguments.empty());
    EXPECT_EQ(definition.display_name, kHubService);
    if (geteuid() == 0) {
        std::string unit = unit_text();
        EXPECT_THAT(unit, HasSubstr("Description=Vantorix Connection Service\n"));
        EXPECT_THAT(unit, HasSubstr("ExecStart=\"" + root_->hubservice() + "\"\n"));
        EXPECT_TRUE(fs::is_symlink(root_->unit_dir() +
                                   "/multi-user.target.wants/vantorix-Vantorix\\x20Server.service"))
            << "enabled for the boot";
    }

    ASSERT_TRUE(start());
    pid_t host = root_->daemon(kHubService);
    ASSERT_GT(host, 0);
    EXPECT_THAT(vxtest::read_file(marker()), HasSubstr("entered 1 -\n"));

    Outcome stopped = hubservice("STOP");
    EXPECT_EQ(stopped.status, 0);
    EXPECT_EQ(stopped.out + stopped.err, "");
    EXPECT_TRUE(launchtest::ended(host));
    EXPECT_TRUE(marked("returned 1")) << "the server function returned before the host ended";
    EXPECT_EQ(root_->daemon(kHubService), 0);

    Outcome removed = hubservice("uninstall");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out, "");
    EXPECT_EQ(platform_service::read_definition(kHubService, &definition),
              platform_service::Status::kMissing);
    EXPECT_FALSE(fs::exists(platform_service::unit_path(kHubService)));
}

// Without the command line to register, nothing is created.
TEST_F(HubService, InstallWithoutTheImageNameCreatesNothing) {
    Outcome without_key = hubservice("install");
    EXPECT_EQ(without_key.status, 0);
    EXPECT_EQ(without_key.out, std::string("error 2 opening registry key <") + kKey +
                                   ">\nSystem Error Message is :\n\tNo such file or directory\n");

    root_->set_number(kKey, "ServiceTraceFlag", 0);
    Outcome without_value = hubservice("install");
    EXPECT_EQ(without_value.out,
              "error 2 getting registry entry <ServiceImageName>\nSystem Error Message is "
              ":\n\tNo such file or directory\n");
    platform_service::Definition definition;
    EXPECT_EQ(platform_service::read_definition(kHubService, &definition),
              platform_service::Status::kMissing);
    EXPECT_FALSE(fs::exists(platform_service::unit_path(kHubService)));
}

TEST_F(HubService, StopAndUninstallOfNothingInstalled) {
    Outcome stopped = hubservice("stop");
    EXPECT_EQ(stopped.status, 0);
    EXPECT_EQ(stopped.out + stopped.err, "");
    Outcome removed = hubservice("uninstall");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.out,
              "error 2 opening service <Vantorix Server>\nSystem Error Message is :\n\tNo such "
              "file or directory\n");
}

// "start" runs the service in the foreground with its lines on standard
// output; control signals other than the stop are ignored.
TEST_F(HubService, ForegroundRunStopsOnSigtermOnly) {
    launchtest::Process host = root_->start(root_->hubservice(), {"start"});
    ASSERT_TRUE(launchtest::eventually([&] { return marked("entered 1"); }));
    for (int ignored : {SIGHUP, SIGUSR1, SIGUSR2}) ASSERT_EQ(kill(host.pid, ignored), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(waitpid(host.pid, nullptr, WNOHANG), 0) << "still running";
    ASSERT_EQ(kill(host.pid, SIGTERM), 0);
    Outcome result = root_->finish(host);
    EXPECT_EQ(result.status, 0);
    // The dispatcher's lines and the application thread's come in either
    // interleaving; each keeps its own order.
    std::string dispatcher =
        "in svc_start...\napplication started ok.\nsvc_status set to RUNNING\n"
        "stopping service...\n";
    std::string application = "image name " + root_->common() +
                              "/libconnhub.so\napi_wait_shr\nbefore wait for exit event \n";
    EXPECT_EQ(result.out.size(), dispatcher.size() + application.size()) << result.out;
    EXPECT_TRUE(lines_in_order(result.out, dispatcher)) << result.out;
    EXPECT_TRUE(lines_in_order(result.out, application)) << result.out;
    EXPECT_TRUE(marked("returned 1"));
}

// Started by the service manager, the service logs only into the file the
// registry names, and only with the trace flag 1.
TEST_F(HubService, ServiceLogFollowsTheRegistry) {
    install();
    std::string log = root_->path("logs/hubservice.log");
    root_->set_text(kKey, "ServiceLogFile", log);
    for (uint32_t flag : {0u, 2u}) {
        root_->set_number(kKey, "ServiceTraceFlag", flag);
        ASSERT_TRUE(start());
        EXPECT_EQ(hubservice("stop").status, 0);
        EXPECT_FALSE(fs::exists(log)) << flag;
    }
    root_->set_number(kKey, "ServiceTraceFlag", 1);
    vxtest::write_file(log, "an earlier run's lines\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(hubservice("stop").status, 0);
    std::string text = vxtest::read_file(log);
    EXPECT_THAT(text, HasSubstr("/hubservice creation date: "));
    EXPECT_THAT(text, HasSubstr("\nCurrent time is "));
    EXPECT_THAT(text, HasSubstr("\nin svc_start...\napplication started ok.\n"
                                "svc_status set to RUNNING\nstopping service...\n"));
    EXPECT_THAT(text, Not(HasSubstr("earlier run"))) << "emptied";
    EXPECT_THAT(text, Not(HasSubstr("image name"))) << "the host's own lines go elsewhere";

    // A link in the log's place is not followed.
    std::string elsewhere = root_->temp("elsewhere");
    vxtest::write_file(elsewhere, "kept\n");
    fs::remove(log);
    fs::create_symlink(elsewhere, log);
    ASSERT_TRUE(start());
    EXPECT_EQ(hubservice("stop").status, 0);
    EXPECT_EQ(vxtest::read_file(elsewhere), "kept\n");
}

TEST_F(HubService, NewLogFileIsReadableByTheGroupOnly) {
    install();
    std::string log = root_->path("logs/new.log");
    root_->set_text(kKey, "ServiceLogFile", log);
    root_->set_number(kKey, "ServiceTraceFlag", 1);
    mode_t old_mask = umask(0);
    bool started = start();
    umask(old_mask);
    ASSERT_TRUE(started);
    EXPECT_EQ(hubservice("stop").status, 0);
    struct stat facts {};
    ASSERT_EQ(stat(log.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0640u);
}

// A server function that returned by itself leaves the service running
// until the stop, which then ends it at once.
TEST_F(HubService, ServiceOutlivesItsServerUntilStopped) {
    setenv("VX_STANDIN_MODE", "return", 1);
    install();
    ASSERT_TRUE(start());
    ASSERT_TRUE(launchtest::eventually([&] { return marked("returned 1"); }));
    pid_t host = root_->daemon(kHubService);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(root_->daemon(kHubService), host) << "still running";
    EXPECT_EQ(hubservice("stop").status, 0);
    EXPECT_TRUE(launchtest::ended(host));
}

// A host that cannot bind a library fails (status 1) with the loader's
// message: a missing server library, one without the exports the host
// binds, a missing foundation library.
TEST_F(HubService, UnboundLibraryEndsWithTheLoadersMessage) {
    std::string common = root_->common();
    struct Case {
        std::function<void()> break_it;
        std::string message;
    } cases[] = {
        {[&] { fs::remove(common + "/libconnhub.so"); },
         "Error in loading DLL <" + common + "/libconnhub.so>.\nNo such file or directory\n"},
        {[&] { root_->put_connhub(STANDIN_SCHEDULER_LIBRARY); },
         "Error mapping function <listener>.\n"},
        {[&] { fs::remove(common + "/libbaselib.so"); },
         "Error in loading DLL <" + common + "/libbaselib.so>.\nNo such file or directory\n"},
    };
    for (const Case& c : cases) {
        c.break_it();
        Outcome result = hubservice("start");
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(marked("entered"));
}

// Only root stops the service: another account's stop reaches nothing and
// says nothing.
TEST_F(HubService, StopByAnotherAccountReachesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a second account";
    install();
    ASSERT_TRUE(start());
    pid_t host = root_->daemon(kHubService);
    // The other account may read the installation, as it may on a host.
    for (fs::path dir = root_->temp(""); dir != "/"; dir = dir.parent_path()) {
        if (dir.string().rfind("/tmp/", 0) == 0) chmod(dir.c_str(), 0755);
    }
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(120);
        execl(root_->hubservice().c_str(), root_->hubservice().c_str(), "stop",
              static_cast<char*>(nullptr));
        _exit(121);
    }
    int status = -1;
    ASSERT_TRUE(launchtest::eventually([&] { return waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(root_->daemon(kHubService), host);
    EXPECT_EQ(hubservice("stop").status, 0);
    EXPECT_TRUE(launchtest::ended(host));
}

bool serves(uint16_t port) {
    try {
        hubtest::Client client(port);
        hubtest::Request hello;
        hello.code(5).code(52);
        hubtest::Answer answer;
        return client.exchange(hello, answer) && !answer.failed();
    } catch (const std::exception&) {
        return false;
    }
}

// The real connection server: its supervisor runs in the host, its worker
// serves on the installation's port, and the stop ends both.
TEST(HubServiceWithTheServer, ServesUntilStopped) {
    hubtest::Installation installation;
    launchtest::ServiceRoot root(installation.root());
    root.put_system_libraries();
    root.put_connhub(LAUNCHERS_LIB_DIR "/libconnhub.so");
    uint16_t port = launchtest::free_port();
    installation.set_setting("VxServiceName", std::to_string(port));
    root.set_image_name(kKey, root.hubservice());
    ASSERT_EQ(root.run(root.hubservice(), {"install"}).status, 0);
    ASSERT_EQ(root.run(SERVICECTL, {"start", kHubService}).status, 0);
    pid_t host = root.daemon(kHubService);
    ASSERT_TRUE(launchtest::eventually([&] { return serves(port); }, 30000));

    std::string pid_file = installation.path("config/connhub.pid");
    std::string worker_id = vxtest::read_file(pid_file);
    ASSERT_FALSE(worker_id.empty());
    EXPECT_EQ(root.run(root.hubservice(), {"stop"}).status, 0);
    EXPECT_TRUE(launchtest::ended(host));
    EXPECT_FALSE(serves(port));
    EXPECT_FALSE(fs::exists(pid_file)) << "the worker was stopped with it";
    EXPECT_EQ(root.run(root.hubservice(), {"uninstall"}).status, 0);
}

// A logon (root's, from this root socket) that the server answers.
bool logs_on(uint16_t port) {
    try {
        hubtest::Client client(port);
        hubtest::Request connect;
        hubtest::connect_request(connect, 128, "root", nullptr);
        hubtest::Answer answer;
        return client.exchange(connect, answer) && !answer.failed();
    } catch (const std::exception&) {
        return false;
    }
}

// "Restart Vantorix Server" asked of the server itself (internal function
// 17): stopping the service ends the process that serves the request, so
// the restart goes to the service manager; the answer says it was taken,
// and a new service (a new host and worker) answers a logon within 30 s.
TEST(HubServiceWithTheServer, ARestartAskedOfTheServerComesBack) {
    hubtest::Installation installation;
    launchtest::ServiceRoot root(installation.root());
    root.put_system_libraries();
    root.put_connhub(LAUNCHERS_LIB_DIR "/libconnhub.so");
    uint16_t port = launchtest::free_port();
    installation.set_setting("VxServiceName", std::to_string(port));
    root.set_image_name(kKey, root.hubservice());
    ASSERT_EQ(root.run(root.hubservice(), {"install"}).status, 0);
    ASSERT_EQ(root.run(SERVICECTL, {"start", kHubService}).status, 0);
    pid_t host = root.daemon(kHubService);
    ASSERT_TRUE(launchtest::eventually([&] { return serves(port); }, 30000));
    std::string pid_file = installation.path("config/connhub.pid");
    std::string worker_id = vxtest::read_file(pid_file);

    {
        auto client = hubtest::log_on(port, installation.path("temp"), 128);
        hubtest::Request restart;
        restart.code(13).code(910).integer(911, 17).text(914, kHubService);
        hubtest::Answer answer;
        ASSERT_EQ(hubtest::run(*client, restart, answer), "");
        EXPECT_EQ(answer.code(), 578);
        EXPECT_EQ(answer.code(), 565);
        EXPECT_TRUE(answer.boolean()) << "the restart was taken";
    }
    EXPECT_TRUE(launchtest::eventually(
        [&] {
            pid_t now = root.daemon(kHubService);
            return now > 0 && now != host && logs_on(port);
        },
        30000))
        << "no new service answers a logon";
    EXPECT_TRUE(launchtest::ended(host));
    EXPECT_NE(vxtest::read_file(pid_file), worker_id) << "a new worker";
    EXPECT_EQ(root.run(root.hubservice(), {"stop"}).status, 0);
    EXPECT_EQ(root.run(root.hubservice(), {"uninstall"}).status, 0);
}

}  // namespace
