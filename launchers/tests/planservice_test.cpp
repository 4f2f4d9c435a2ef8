// planservice: the scheduler's service host, with a stand-in scheduler and
// once with the real scheduler and its four launchers; perflauncher, the
// performance sampler's service, with the real scheduler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "api_server.h"
#include "jobplanner.h"
#include "platform/process.h"
#include "platform/service.h"
#include "sched_root.h"
#include "service_root.h"

namespace {

namespace fs = std::filesystem;
namespace platform_service = vx::platform::service;
using launchtest::kScheduler;
using launchtest::Outcome;
using ::testing::HasSubstr;

// Registry key under which the tests set the host's command line, log file and trace flag.
constexpr const char* kKey = "SOFTWARE\\Vantorix\\Services\\Scheduler";

class PlanService : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.put_system_libraries();
        root_.put_jobplanner(STANDIN_SCHEDULER_LIBRARY);
        setenv("VX_STANDIN_MARKER", marker().c_str(), 1);
    }
    // Runs while root_ still exists. Left set, the variable would hand the programs of later tests
    // a path that belongs to a finished one.
    void TearDown() override { unsetenv("VX_STANDIN_MARKER"); }

    Outcome planservice(const std::string& argument) {
        return root_.run(root_.program("planservice"), {argument});
    }
    std::string marker() const { return root_.temp("marker"); }
    // Reads the file afresh on each call, so it can be polled while the daemon is still writing.
    bool marked(const std::string& text) const {
        return vxtest::read_file(marker()).find(text) != std::string::npos;
    }

    launchtest::ServiceRoot root_;
};

TEST_F(PlanService, InstallsAndUninstallsWithTheDashedWordsOnly) {
    root_.set_image_name(kKey, root_.program("planservice"));
    // The word without its dash has to fail silently, and the lookup after it shows that no
    // service was defined either.
    Outcome refused = planservice("install");
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.out + refused.err, "");
    platform_service::Definition definition;
    EXPECT_EQ(platform_service::read_definition(kScheduler, &definition),
              platform_service::Status::kMissing);

    // Upper case here and lower case for the uninstall below: both spellings have to be accepted.
    Outcome installed = planservice("-INSTALL");
    EXPECT_EQ(installed.status, 0);
    EXPECT_THAT(installed.out, HasSubstr("service <Vantorix Scheduler> created succesfully\n"));
    ASSERT_EQ(platform_service::read_definition(kScheduler, &definition),
              platform_service::Status::kOk);
    EXPECT_EQ(definition.program, root_.program("planservice"));
    // The unit file's text is compared only when the test runs as root; for other users the
    // definition read back above is the whole check.
    if (geteuid() == 0) {
        EXPECT_THAT(vxtest::read_file(platform_service::unit_path(kScheduler)),
                    HasSubstr("Description=Vantorix Scheduler Service\n"));
    }
    EXPECT_EQ(planservice("-uninstall").status, 0);
    EXPECT_EQ(platform_service::read_definition(kScheduler, &definition),
              platform_service::Status::kMissing);
}

// With its log on, the service's log holds its own lines and the
// scheduler's debug output; the stop waits for the scheduler to return.
TEST_F(PlanService, LogHoldsTheSchedulersOutputAndTheStopWaitsForIt) {
    root_.set_image_name(kKey, root_.program("planservice"));
    ASSERT_EQ(planservice("-install").status, 0);
    std::string log = root_.path("logs/planservice.log");
    root_.set_text(kKey, "ServiceLogFile", log);
    root_.set_number(kKey, "ServiceTraceFlag", 1);
    // The scheduler takes a while to stop: the stop waits for it.
    Outcome started =
        root_.run(SERVICECTL, {"start", kScheduler}, {"CV_SCHEDULER=D", "VX_STANDIN_STOP_MS=300"});
    ASSERT_EQ(started.status, 0) << started.err;
    // The start command can return before the scheduler's function is entered, hence the polling.
    // Stopping earlier would leave no running function for the stop to wait for.
    ASSERT_TRUE(launchtest::eventually([&] { return marked("entered 0 CV_SCHEDULER"); }));
    // Taken before the stop: once the service no longer runs, daemon() gives 0 and there is no pid
    // left to watch.
    pid_t host = root_.daemon(kScheduler);

    ASSERT_EQ(root_.run(SERVICECTL, {"stop", kScheduler}).status, 0);
    EXPECT_TRUE(launchtest::ended(host));
    EXPECT_TRUE(marked("returned 0"));
    std::string text = vxtest::read_file(log);
    EXPECT_THAT(text, HasSubstr("in svc_start...\n"));
    EXPECT_THAT(text, HasSubstr("stand-in function 0 running\n"));
    EXPECT_THAT(text, HasSubstr("stopping service...\n"));
}

TEST_F(PlanService, AFailingSchedulerIsLogged) {
    root_.set_image_name(kKey, root_.program("planservice"));
    ASSERT_EQ(planservice("-install").status, 0);
    std::string log = root_.path("logs/planservice.log");
    root_.set_text(kKey, "ServiceLogFile", log);
    root_.set_number(kKey, "ServiceTraceFlag", 1);
    // Set only around the start: run() copies the environment when it spawns, so the start command
    // gets the mode and the stop at the end does not.
    setenv("VX_STANDIN_MODE", "fail", 1);
    Outcome started = root_.run(SERVICECTL, {"start", kScheduler});
    unsetenv("VX_STANDIN_MODE");
    // The start succeeds although the scheduler fails. The failure is looked for in the log, where
    // it may appear only after the command has returned.
    ASSERT_EQ(started.status, 0);
    ASSERT_TRUE(launchtest::eventually([&] {
        return vxtest::read_file(log).find(
                   "failed to run sched_service_main in jobplanner - "
                   "error is ") != std::string::npos;
    }));
    EXPECT_THAT(vxtest::read_file(log), HasSubstr("the stand-in was told to fail"));
    EXPECT_EQ(root_.run(SERVICECTL, {"stop", kScheduler}).status, 0);
}

// The real scheduler: the service starts the four daemons through their
// launchers, and its stop ends them all.
TEST(PlanServiceWithTheScheduler, RunsTheDaemonsUntilStopped) {
    // The order matters: root uses the registry and runtime directories that sched made. Locals
    // are destroyed in reverse, so root stops leftover services while those directories still
    // exist.
    vxtest::SchedRoot sched;
    launchtest::ServiceRoot root(sched.root());
    root.put_system_libraries();
    root.put_jobplanner(LAUNCHERS_LIB_DIR "/libjobplanner.so");
    uint16_t port = launchtest::free_port();
    // The port is stored as decimal text (12345 becomes "12345") and has to be in the registry
    // before the service starts.
    root.set_text("SOFTWARE\\Vantorix", "ScdServiceName", std::to_string(port));
    root.set_image_name(kKey, root.program("planservice"));
    ASSERT_EQ(root.run(root.program("planservice"), {"-install"}).status, 0);
    ASSERT_EQ(root.run(SERVICECTL, {"start", kScheduler}).status, 0);
    pid_t host = root.daemon(kScheduler);

    const char* pid_files[] = {"api_server.pid", "submit.pid", "archive.pid", "active.pid"};
    // One missing file makes the condition false, so all four must exist in the same poll, within
    // 30 s instead of the default 20.
    ASSERT_TRUE(launchtest::eventually(
        [&] {
            for (const char* name : pid_files)
                if (!fs::exists(sched.config(name))) return false;
            return true;
        },
        30000));
    // The ids are kept now because the files are expected to be gone after the stop, when the
    // daemons are looked up again.
    std::vector<std::string> daemons;
    for (const char* name : pid_files) {
        std::string id = vxtest::read_file(sched.config(name));
        // Keeps the first line; without a newline find() gives npos and substr() takes the whole
        // text.
        daemons.push_back(id.substr(0, id.find('\n')));
        EXPECT_EQ(vx::platform::process::match_unique_id(daemons.back()),
                  vx::platform::process::Match::kRunning)
            << name;
    }

    ASSERT_EQ(root.run(SERVICECTL, {"stop", kScheduler}).status, 0);
    EXPECT_TRUE(launchtest::ended(host));
    for (const std::string& id : daemons) {
        EXPECT_NE(vx::platform::process::match_unique_id(id),
                  vx::platform::process::Match::kRunning)
            << id;
    }
    // Ended processes are not enough: their pid files have to go too, or stale ids would stay
    // behind.
    for (const char* name : pid_files) EXPECT_FALSE(fs::exists(sched.config(name))) << name;
    EXPECT_EQ(root.run(root.program("planservice"), {"-uninstall"}).status, 0);
}

// The sampler runs in the service's own process, recorded in its pid file,
// until the service stops it through its kill file.
TEST(PerfLauncherService, RunsTheSamplerUntilStopped) {
    vxtest::SchedRoot sched;
    launchtest::ServiceRoot root(sched.root());
    root.put_system_libraries();
    root.put_jobplanner(LAUNCHERS_LIB_DIR "/libjobplanner.so");
    // The interface server brings the store up to date, which the sampler
    // waits for.
    vxtest::ApiServer api_server(&sched);
    const char* key = "SOFTWARE\\Vantorix\\Services\\Performance Server";
    root.set_image_name(key, root.program("perflauncher"));
    ASSERT_EQ(root.run(root.program("perflauncher"), {"-install"}).status, 0);
    platform_service::Definition definition;
    ASSERT_EQ(platform_service::read_definition(launchtest::kPerformance, &definition),
              platform_service::Status::kOk);
    EXPECT_EQ(definition.program, root.program("perflauncher"));

    ASSERT_EQ(root.run(SERVICECTL, {"start", launchtest::kPerformance}).status, 0);
    pid_t host = root.daemon(launchtest::kPerformance);
    // Stops here if the service did not come up, since the id lookup below needs a real pid.
    ASSERT_NE(host, 0);
    std::string id;
    ASSERT_TRUE(vx::platform::process::unique_id_of(host, &id));
    // The sampler writes its settings once it runs.
    ASSERT_TRUE(
        launchtest::eventually([&] { return fs::exists(sched.config("performance.cf")); }, 60000));
    // The file must hold the host's own id; a sampler running in a child process would have
    // recorded a different one.
    EXPECT_EQ(vxtest::read_file(sched.config("perform.pid")), id + "\n");

    ASSERT_EQ(root.run(SERVICECTL, {"stop", launchtest::kPerformance}).status, 0);
    EXPECT_TRUE(launchtest::ended(host));
    EXPECT_FALSE(fs::exists(sched.config("perform.pid"))) << "the sampler ended as it does";
    // The kill file that the stop works through must not outlast it.
    EXPECT_FALSE(fs::exists(sched.config("perform.kill")));
    EXPECT_EQ(root.run(root.program("perflauncher"), {"-uninstall"}).status, 0);
}

}  // namespace
