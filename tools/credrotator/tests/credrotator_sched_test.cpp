// credrotator against the real scheduler: its daemons run as processes, a
// job's stage runs as a test user, and the change-password run holds the
// jobs through server.conf while the stage still runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api_server.h"
#include "baselib.h"
#include "jobplanner.h"
#include "keytables.h"
#include "plantables.h"
#include "platform/process.h"
#include "sched_root.h"

// Starts the scheduler's daemons as real processes, submits a job as a second system user, and
// runs the password change beside it in the background. The fixture brings up the API server, the
// daemons and a session, and Rotation spawns the utility. The tests then follow the run mostly
// through files: active_status.cf for the count of running jobs, server.conf for the hold's two
// flags, the job's private file for its password. A job has to be counted running before a
// Rotation starts, or there would be nothing to hold.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using vxtest::SchedRoot;

// Has to differ from the test user's first password, since the tests tell a changed job from an
// untouched one by comparing the two.
constexpr const char kNewPassword[] = "Vx-new-Pass2";

// A scheduler daemon started through its launcher, with the pid file the
// service would write.
class Daemon {
  public:
    // The parent writes the pid file itself, with the child's unique id in place of the bare pid.
    // It need not wait for the exec, which keeps the process and its pid.
    Daemon(SchedRoot* root, const char* launcher, const char* pid_file) {
        std::string path = root->sched_root() + "/bin/" + launcher;
        pid_ = fork();
        if (pid_ == 0) {
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            // Reached only when the exec failed. _exit leaves the forked copy of the test program
            // at once, without its exit handlers or a second flush of its buffers.
            _exit(127);
        }
        std::string id;
        vx::platform::process::unique_id_of(pid_, &id);
        vxtest::write_file(root->config(pid_file), id + "\n");
    }
    ~Daemon() { vxtest::end_child(pid_); }

  private:
    pid_t pid_ = -1;
};

// credrotator run in the background: its input (the old and the new
// password) from a file, its output to one.
class Rotation {
  public:
    // Spawns the run and returns at once, so that a test can act while it works; status() does the
    // waiting. Both password options are "-", so the passwords come from standard input, the old
    // one on the first line and the new one on the second.
    Rotation(const std::string& dir, const std::vector<std::string>& extra,
             const std::string& user) {
        std::string input = dir + "/rotation.in";
        output_ = dir + "/rotation.out";
        vxtest::write_file(input,
                           std::string(vxtest::TestUser::kPassword) + "\n" + kNewPassword + "\n");
        char local[256] = {};
        uint32_t size = sizeof local;
        env_get_nodename(local, &size);
        std::vector<std::string> words = {std::string(VX_TOOLS_BIN_DIR) + "/credrotator",
                                          "change",
                                          "-host_names=" + std::string(local),
                                          "-user=" + user,
                                          "-old_password=-",
                                          "-new_password=-",
                                          "-report_file=" + dir + "/report.txt"};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // argv points into the strings of words, so the extra arguments have to be inserted before
        // this loop; a later insertion could move the strings.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // The actions run in the order added. Standard error joins the output file only because
        // descriptor 1 was opened on it first.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Rotation() { vxtest::end_child(pid_, SIGKILL); }

    // The exit status, -1 when it has not ended within the time.
    int status() {
        int status = 0;
        // waitpid gives 0 while the run goes on, so each try returns at once. The check for a
        // positive pid matters because waitpid(-1) would reap whichever child ended first, such as
        // a daemon.
        bool ended = vxtest::eventually(
            [&] { return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_; }, 180000);
        if (!ended) return -1;
        // Once reaped, the number may belong to another process, so the destructor must not be
        // handed it.
        pid_ = -1;
        // A run ended by a signal gives -1 like one that timed out, which matches neither of the
        // statuses 0 and 1 the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const { return vxtest::read_file(output_); }

  private:
    std::string output_;
    pid_t pid_ = -1;
};

class SchedulerHold : public ::testing::Test {
  protected:
    // Settings and files are in place before the server and the daemons start, and the session is
    // opened last. It logs on with the user's first password and stays open across the password
    // change.
    void SetUp() override {
        if (user_.name().empty()) GTEST_SKIP() << "stages run as a second user, made as root";
        root_.set_server_conf(51, 1);   // active scan every second
        root_.set_server_conf(101, 1);  // archive scan every second
        root_.set_server_conf(31, 1);   // submit scan every second
        // The second user has to pass through this directory to reach its stage and its job's
        // files.
        chmod(root_.root().c_str(), 0755);
        // A controller host with the utility's libraries beside the system's.
        fs::create_directories(root_.root() + "/controller/bin");
        vxtest::write_file(root_.root() + "/controller/bin/jobengine", "");
        for (const char* library : {"libplantables.so", "libcredtools.so", "libcredrotator.so"})
            fs::create_symlink(std::string(VX_TOOLS_LIB_DIR) + "/" + library,
                               root_.root() + "/common/" + library);
        server_ = std::make_unique<vxtest::ApiServer>(&root_);
        active_ = std::make_unique<Daemon>(&root_, "runnerlauncher", "active.pid");
        archive_ = std::make_unique<Daemon>(&root_, "historylauncher", "archive.pid");
        intake_ = std::make_unique<Daemon>(&root_, "intakelauncher", "submit.pid");
        ASSERT_TRUE(sa_allocate_handle(&session_, nullptr, user_.name().c_str(),
                                       vxtest::TestUser::kPassword, nullptr, 0, 0, nullptr, 0, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr))
            << err_get_error_msg();
    }
    // Runs after a skipped or failed SetUp too, when id_ is empty and the pointers may be null.
    // The go file lets a waiting stage finish while the daemons still run; the intake daemon then
    // stops first and the API server last.
    void TearDown() override {
        if (!id_.empty()) vxtest::write_file(job_dir() + "/go", "");
        sa_free_handle(&session_);
        intake_.reset();
        archive_.reset();
        active_.reset();
        server_.reset();
    }

    // Submits a job whose stage runs with these parameters, and waits
    // until the scheduler counts it running.
    void start_job(const std::string& parameters) {
        std::string dir = root_.sched_root() + "/tmp/submit";
        mkdir(dir.c_str(), 0755);
        ASSERT_EQ(chown(dir.c_str(), user_.uid(), user_.gid()), 0);
        vxtest::JobSpec spec;
        spec.user = user_.name();
        spec.password = vxtest::TestUser::kPassword;
        spec.application = VX_TEST_STAGE;
        spec.parameters = parameters;
        std::string text = vxtest::job_file_text(spec);
        char id[32] = "";
        ASSERT_TRUE(sa_submit(session_, text.c_str(), static_cast<int32_t>(text.size()),
                              dir.c_str(), id, sizeof id, 0))
            << err_get_error_msg();
        id_ = id;
        ASSERT_TRUE(
            vxtest::eventually([&] { return fs::exists(job_dir() + "/runs.log"); }, 120000));
        // The stage's log shows that it has started, but the scheduler's count in active_status.cf
        // is a separate file and may follow later, so both are waited for.
        ASSERT_TRUE(vxtest::eventually([&] { return running_jobs() >= 1; }, 120000));
    }

    std::string job_dir() const { return root_.sched_root() + "/active/" + id_; }

    // Gives -1 when the status file cannot be read, which fails a check for one or more jobs, so a
    // polling caller simply tries again. The error stack is emptied so that failed tries do not
    // show up in later messages.
    int running_jobs() {
        conf_handle* handle = nullptr;
        int32_t running = -1;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetActiveStatusTable(), GetActiveStatusNum());
        if (conf_read_file_to_handle(handle, root_.config("active_status.cf").c_str()))
            conf_get_int_field_by_const(handle, 1, &running);
        conf_free_handle(&handle);
        err_clear_error_stack();
        return running;
    }

    // The password the job's private file holds, wherever the job is now.
    std::string job_password() {
        std::string file;
        // The last suffix found wins, so a .job file is preferred to an .active one. With none of
        // them the path stays empty, the read fails and the marker text is returned, which equals
        // neither password.
        for (const char* suffix : {".active", ".archive", ".job"})
            if (fs::exists(root_.private_file(id_ + suffix)))
                file = root_.private_file(id_ + suffix);
        conf_handle* handle = nullptr;
        char* value = nullptr;
        std::string password = "<unreadable>";
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(get_Num_SchedFile()), get_Num_SchedFile());
        if (conf_read_file_to_handle(handle, file.c_str()) &&
            conf_get_string_field_by_const(handle, 10803, &value))
            password = value != nullptr ? value : "";
        conf_free_handle(&handle);
        err_clear_error_stack();
        return password;
    }

    bool server_flag(int32_t constant) {
        conf_handle* handle = nullptr;
        int32_t value = -1;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile());
        if (conf_read_file_to_handle(handle, root_.config("server.conf").c_str()))
            conf_get_bool_field_by_const(handle, constant, &value);
        conf_free_handle(&handle);
        err_clear_error_stack();
        return value == 1;
    }
    void expect_settings_restored() {
        // An unreadable file makes server_flag answer false, so it is this true answer that shows
        // server.conf could be read.
        EXPECT_TRUE(server_flag(17));   // new processes allowed
        EXPECT_FALSE(server_flag(56));  // no stop of all jobs
    }

    // The account's password changes first, as an administrator does.
    void change_account_password() {
        std::string input = root_.root() + "/chpasswd.in";
        vxtest::write_file(input, user_.name() + ":" + kNewPassword + "\n");
        std::string command = "/usr/sbin/chpasswd < " + input;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // A scheduler whose active daemon is gone reports its running job for
    // good: the hold cannot end.
    void stop_the_active_daemon() {
        active_.reset();
        // Confirms that the daemon left its count behind when it ended. With a count of 0 the hold
        // would end at once and the tests using this would prove nothing.
        ASSERT_GE(running_jobs(), 1);
    }

    std::string report() const {
        std::string path = root_.root() + "/report.txt";
        return fs::exists(path) ? vxtest::read_file(path) : "";
    }

    // Declared first and so destroyed last, after the server and the daemons that were given its
    // address.
    SchedRoot root_;
    vxtest::TestUser user_;
    std::unique_ptr<vxtest::ApiServer> server_;
    std::unique_ptr<Daemon> active_;
    std::unique_ptr<Daemon> archive_;
    std::unique_ptr<Daemon> intake_;
    sa_session* session_ = nullptr;
    std::string id_;
};

TEST_F(SchedulerHold, TheHeldJobRunsAgainWithTheNewPassword) {
    start_job("wait-go 3");
    change_account_password();
    Rotation rotation(root_.root(), {}, user_.name());
    // The go file is not written yet, so a status of 0 here means that the hold did not depend on
    // the stage finishing its work.
    ASSERT_EQ(rotation.status(), 0) << rotation.output() << report();
    EXPECT_EQ(job_password(), kNewPassword) << report();
    expect_settings_restored();
    EXPECT_NE(report().find("Hold all running jobs...\n"), std::string::npos) << report();
    EXPECT_NE(report().find("Resume all running jobs...\n"), std::string::npos) << report();
    EXPECT_EQ(report().find(kNewPassword), std::string::npos);
    // Released, the job runs its stage again as its owner, logged on with
    // the new password, and completes.
    vxtest::write_file(job_dir() + "/go", "");
    ASSERT_TRUE(vxtest::eventually([&] { return fs::exists(root_.private_file(id_ + ".archive")); },
                                   120000));
    int32_t state = 0;
    ASSERT_TRUE(sa_get_job_state(session_, id_.c_str(), &state)) << err_get_error_msg();
    EXPECT_EQ(state, 256);  // completed successfully
}

TEST_F(SchedulerHold, AHoldThatCannotEndIsBoundedAndChangesNothing) {
    // Shortens the hold from the 3600 seconds that Run starts with, and has to be set before the
    // utility starts. The size 2 counts the digit and its terminating null.
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "PasswordUtilHoldTimeout", REG_SZ, "2", 2,
                                    REG_ROOT_LOCAL_MACHINE, 0),
              1);
    start_job("wait-go 3");
    stop_the_active_daemon();
    Rotation rotation(root_.root(), {}, user_.name());
    EXPECT_EQ(rotation.status(), 1) << rotation.output() << report();
    EXPECT_NE(report().find("Failed to hold all running jobs"), std::string::npos) << report();
    expect_settings_restored();
    EXPECT_EQ(job_password(), vxtest::TestUser::kPassword);
}

TEST_F(SchedulerHold, ATerminationDuringTheHoldRestoresTheSettings) {
    start_job("wait-go 3");
    stop_the_active_daemon();
    std::string stop = root_.root() + "/stop";
    Rotation rotation(root_.root(), {"-user_exit_file=" + stop}, user_.name());
    // Waiting for the stop flag places the request inside the hold. Written earlier, it could end
    // the run at a check before server.conf was touched, and nothing would need restoring.
    ASSERT_TRUE(vxtest::eventually([&] { return server_flag(56); }, 120000)) << rotation.output();
    vxtest::write_file(stop, "");
    EXPECT_EQ(rotation.status(), 0) << rotation.output() << report();
    EXPECT_NE(report().find("terminated by user request"), std::string::npos) << report();
    expect_settings_restored();
    EXPECT_EQ(job_password(), vxtest::TestUser::kPassword);
}

}  // namespace
