// A batch transfer on its whole road: zlane submits it to the real
// scheduler (interface server, intake, active and archive daemons), the
// scheduler runs zl_wrapper as the job's owner, the wrapper transfers the
// file to zlaned, and zlane's wait reports the job's end. Root only (the
// job runs as a user made for the test).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "api_server.h"
#include "baselib.h"
#include "engine_env.h"
#include "platform/process.h"
#include "sched_root.h"

namespace {

using ::testing::HasSubstr;
using zltest::remote;

// One of the scheduler's daemons, started through its launcher, with the
// pid file its service would write.
class SchedulerDaemon {
  public:
    SchedulerDaemon(vxtest::SchedRoot* root, const char* launcher, const char* pid_file) {
        std::string path = root->sched_root() + "/bin/" + launcher;
        pid_ = fork();
        if (pid_ == 0) {
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string id;
        vx::platform::process::unique_id_of(pid_, &id);
        vxtest::write_file(root->config(pid_file), id + "\n");
    }
    ~SchedulerDaemon() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    SchedulerDaemon(const SchedulerDaemon&) = delete;
    SchedulerDaemon& operator=(const SchedulerDaemon&) = delete;

  private:
    pid_t pid_ = -1;
};

class BatchRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (user.name().empty()) GTEST_SKIP() << "the job runs as a user made for it, as root";
        root.set_server_conf(51, 1);   // active scan every second
        root.set_server_conf(101, 1);  // archive scan every second
        root.set_server_conf(31, 1);   // submit scan every second
        chmod(root.root().c_str(), 0755);
        // The job's owner reads the source and runs the wrapper from the
        // engine's binaries directory (batch jobs leave their directories
        // there).
        chmod(env.dir().path().c_str(), 0755);
        gf_make_path(env.file("bin").c_str(), 0755);
        gf_make_path(env.file("src").c_str(), 0755);
        gf_make_path(env.file("dst").c_str(), 0755);
        for (const auto& entry : std::filesystem::directory_iterator(VX_BIN_DIR)) {
            std::string name = entry.path().filename().string();
            ASSERT_EQ(symlink(entry.path().c_str(), env.file("bin/" + name).c_str()), 0);
        }
        env.set_engine_value("Binaries Directory", env.file("bin"));
        // The owner submits: the job directory it prepares must be its own.
        gf_make_path(env.file("bin/batch_tmp").c_str(), 0755);
        ASSERT_EQ(chown(env.file("bin/batch_tmp").c_str(), user.uid(), user.gid()), 0);
        chmod(std::getenv("VX_REGISTRY_DIR"), 0755);
        server = std::make_unique<vxtest::ApiServer>(&root);
        active = std::make_unique<SchedulerDaemon>(&root, "runnerlauncher", "active.pid");
        archive = std::make_unique<SchedulerDaemon>(&root, "historylauncher", "archive.pid");
        intake = std::make_unique<SchedulerDaemon>(&root, "intakelauncher", "submit.pid");
    }
    void TearDown() override {
        intake.reset();
        archive.reset();
        active.reset();
        server.reset();
    }

    vxtest::SchedRoot root;
    vxtest::TestUser user;
    zltest::EngineEnv env{zltest::EngineEnv::Registry::kShared};
    std::unique_ptr<vxtest::ApiServer> server;
    std::unique_ptr<SchedulerDaemon> active;
    std::unique_ptr<SchedulerDaemon> archive;
    std::unique_ptr<SchedulerDaemon> intake;
};

TEST_F(BatchRoadTest, TheSchedulerRunsTheTransferAndTheWaitReportsItsEnd) {
    zltest::Daemon daemon(env);
    ASSERT_TRUE(daemon.running()) << vxtest::read_file(env.file("zlaned.out"));
    vxtest::write_file(env.file("src/a.bin"), zltest::random_bytes(120000, 4));
    chmod(env.file("src/a.bin").c_str(), 0644);
    const std::string password = vxtest::TestUser::kPassword;
    // zlane runs as the job's owner, who submits its own transfer.
    zltest::RunResult run = zltest::run_program(
        "/usr/bin/setpriv",
        {"--reuid=" + std::to_string(user.uid()), "--regid=" + std::to_string(user.gid()),
         "--init-groups", VX_ZLANE, env.file("src/a.bin"), remote(env.file("dst/")), "-batch",
         "-wait", "-user=" + user.name(), "-password=" + password,
         "-controller_user=" + user.name(), "-controller_password=" + password,
         "-controller_domain=NODOMAIN", "-wait_interval=1", "-wait_timeout=300",
         "-port=" + std::to_string(daemon.port())});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(zltest::same_file(env.file("src/a.bin"), env.file("dst/a.bin")));
    const std::string marker = "Zephlane job ";
    size_t at = run.out.find(marker);
    ASSERT_NE(at, std::string::npos) << run.out;
    std::string job = std::to_string(std::atoi(run.out.c_str() + at + marker.size()));
    // The scheduler took the wrapper's exit information as success.
    EXPECT_THAT(run.out,
                HasSubstr("ZLANE-I-WAITING, Zephlane job [" + job + "] completed successfully"));
    EXPECT_THAT(run.out + run.err, ::testing::Not(HasSubstr(password)));
    // The archived job directory keeps what the wrapper left.
    std::string archived = root.sched_root() + "/archive/" + job;
    ASSERT_TRUE(vxtest::eventually(
        [&] { return gf_file_exist_no_error((archived + "/zl_exit.dat").c_str()) == 1; }, 120000));
    EXPECT_EQ(vxtest::read_file(archived + "/zl_exit.dat"), "1\n");
    EXPECT_THAT(vxtest::read_file(archived + "/zl_report.log"), HasSubstr("FILE_COPIED"));
}

}  // namespace
