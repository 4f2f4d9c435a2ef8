// The daemons' life: pid and kill files, the post-upgrade wait, and the
// service that starts, adopts and stops the daemons as real processes.
#include "daemons/daemons.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "active/active.h"
#include "api_server.h"
#include "archive/archive.h"
#include "jobplanner.h"
#include "plantables.h"
#include "platform/event.h"
#include "platform/process.h"
#include "sched_root.h"
#include "submit/submit.h"

namespace {

using namespace jobplanner;
namespace process = vx::platform::process;

std::string own_unique_id() {
    std::string id;
    process::unique_id_of(getpid(), &id);
    return id;
}

void age(const std::string& path, int seconds) {
    struct utimbuf times {};
    times.actime = times.modtime = std::time(nullptr) - seconds;
    utime(path.c_str(), &times);
}

class LifeCycle : public ::testing::Test {
  protected:
    vxtest::SchedRoot root_;
};

TEST_F(LifeCycle, PidFilesDecideWhoRuns) {
    std::string pid_file = root_.config("submit.pid");
    int stop = 0;
    // No pid file: the daemon stops.
    ASSERT_TRUE(cvs_check_stop(SCHED_DAEMON_SUBMIT, &stop));
    EXPECT_EQ(stop, 1);
    // A fresh pid file counts as the caller's without being read.
    vxtest::write_file(pid_file, "garbage\n");
    EXPECT_EQ(is_pid_in_pid_file(pid_file.c_str()), 1);
    // An older one is read: another process's id means stop.
    age(pid_file, 60);
    EXPECT_EQ(is_pid_in_pid_file(pid_file.c_str()), 0);
    std::string other;
    process::unique_id_of(getppid(), &other);
    vxtest::write_file(pid_file, other + "\n");
    age(pid_file, 60);
    ASSERT_TRUE(cvs_check_stop(SCHED_DAEMON_SUBMIT, &stop));
    EXPECT_EQ(stop, 1);
    vxtest::write_file(pid_file, own_unique_id() + "\n");
    age(pid_file, 60);
    ASSERT_TRUE(cvs_check_stop(SCHED_DAEMON_SUBMIT, &stop));
    EXPECT_EQ(stop, 0);
    // A kill file stops one daemon once.
    ASSERT_TRUE(cvs_stop_daemon(SCHED_DAEMON_SUBMIT));
    ASSERT_TRUE(cvs_check_stop(SCHED_DAEMON_SUBMIT, &stop));
    EXPECT_EQ(stop, 1);
    ASSERT_TRUE(cvs_check_stop(SCHED_DAEMON_SUBMIT, &stop));
    EXPECT_EQ(stop, 0);
    EXPECT_FALSE(cvs_check_stop(999, &stop));
}

TEST_F(LifeCycle, PostUpgradeWaitFollowsUpdateActionAndMigration) {
    struct Case {
        int update_action;
        const char* migration;  // nullptr: no value
        int ready;
    } cases[] = {{2, nullptr, 1}, {1, nullptr, 0}, {2, "0", 0},
                 {2, "1", 1},     {2, "", 1},      {2, "later", 1}};
    for (const Case& c : cases) {
        vxtest::SchedRoot root(c.update_action);
        if (c.migration != nullptr) {
            new_reg_set_key_value("SOFTWARE\\Vantorix", "QMT2J-5", REG_SZ, c.migration,
                                  static_cast<uint32_t>(strlen(c.migration) + 1),
                                  REG_ROOT_LOCAL_MACHINE, 0);
        }
        // The flag is process-wide once set: each case runs in a child.
        pid_t child = fork();
        if (child == 0) _exit(check_update_status());
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), c.ready)
            << c.update_action << " " << (c.migration ? c.migration : "(none)");
    }
}

TEST_F(LifeCycle, CacheCollectorNeverCleansTheFirstTime) {
    time_t last = 0;
    ASSERT_TRUE(cvs_start_cache_garbage_collector_by_time_dependency(60, &last));
    EXPECT_NE(last, 0);
    time_t first = last;
    ASSERT_TRUE(cvs_start_cache_garbage_collector_by_time_dependency(60, &last));
    EXPECT_EQ(last, first);
    last -= 61;
    ASSERT_TRUE(cvs_start_cache_garbage_collector_by_time_dependency(60, &last));
    EXPECT_GE(last, first);
}

// The service writes a daemon's pid file after it has started the daemon:
// a daemon whose pid file comes a few seconds late waits for it instead of
// taking its absence for a stop, and then serves until its kill file.
TEST_F(LifeCycle, ADaemonWaitsForAPidFileThatComesLate) {
    struct Daemon {
        int id;
        const char* pid_file;
        int (*main)(GAhandle);
    } daemons[] = {{SCHED_DAEMON_SUBMIT, "submit.pid", intakelauncher_main},
                   {SCHED_DAEMON_ACTIVE, "active.pid", runnerlauncher_main},
                   {SCHED_DAEMON_ARCHIVE, "archive.pid", historylauncher_main}};
    pid_t children[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        children[i] = fork();
        if (children[i] == 0) _exit(daemons[i].main(0) ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (size_t i = 0; i < 3; ++i) {
        const Daemon& daemon = daemons[i];
        int status = 0;
        bool running = waitpid(children[i], &status, WNOHANG) == 0;
        std::string id;
        process::unique_id_of(children[i], &id);
        vxtest::write_file(root_.config(daemon.pid_file), id + "\n");
        EXPECT_TRUE(running) << daemon.pid_file << ": the daemon ended before its pid file came";
        ASSERT_TRUE(cvs_stop_daemon(daemon.id));
        bool ended = vxtest::eventually(
            [&] { return !running || waitpid(children[i], &status, WNOHANG) == children[i]; },
            30000);
        if (!ended) vxtest::end_child(children[i], SIGKILL);
        EXPECT_TRUE(ended) << daemon.pid_file << ": the daemon did not end at its kill file";
    }
}

// The service as it runs: started through its host, which a stop ends
// after the scheduler's service function returned.
class Service : public ::testing::Test {
  protected:
    static constexpr const char* kPidFiles[] = {"api_server.pid", "submit.pid", "archive.pid",
                                                "active.pid"};

    // Whatever a failed check leaves running ends with the test: a service
    // or daemon that outlived it would keep the descriptors it inherited
    // (a lock held around the test run among them) for good.
    void TearDown() override {
        for (pid_t service : services_) vxtest::end_child(service);
        for (const std::string& id : daemon_ids_) {
            pid_t pid = 0;
            uint64_t start = 0;
            if (process::parse_unique_id(id, &pid, &start) &&
                process::match_unique_id(id) == process::Match::kRunning)
                kill(pid, SIGKILL);
        }
    }

    // The interface server's port: one chosen free, in the test's registry,
    // so that tests running side by side do not share one.
    void choose_interface_port() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        close(fd);
        std::string digits = std::to_string(ntohs(address.sin_port));
        new_reg_set_key_value("SOFTWARE\\Vantorix", "ScdServiceName", REG_SZ, digits.c_str(),
                              static_cast<uint32_t>(digits.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    }
    // Whether the interface server answers a session.
    static bool interface_answers() {
        sa_session* session = vxtest::open_own_session();
        if (session == nullptr) return false;
        sa_free_handle(&session);
        return true;
    }

    pid_t start_service() {
        std::string launcher = root_.sched_root() + "/bin/planservice";
        pid_t child = fork();
        if (child == 0) {
            execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        services_.push_back(child);
        return child;
    }
    bool all_pid_files() {
        for (const char* name : kPidFiles)
            if (!jobplanner::file_exists(root_.config(name))) return false;
        return true;
    }
    std::string pid_file_id(const char* name) {
        std::string text = vxtest::read_file(root_.config(name));
        std::string id = text.substr(0, text.find('\n'));
        if (!id.empty()) daemon_ids_.push_back(id);
        return id;
    }
    // The service host's stop: it sets the scheduler's exit event and waits
    // for the scheduler's service function to return.
    void stop_service(pid_t service) {
        kill(service, SIGTERM);
        int status = 0;
        ASSERT_TRUE(vxtest::eventually(
            [&] { return waitpid(service, &status, WNOHANG) == service; }, 90000));
    }

    vxtest::SchedRoot root_;
    std::vector<pid_t> services_;
    std::vector<std::string> daemon_ids_;
};

TEST_F(Service, StartsTheDaemonsAndStopsThemAtItsEnd) {
    root_.set_server_conf(102, 0);  // the archive daemon is switched off
    pid_t service = start_service();
    ASSERT_TRUE(vxtest::eventually(
        [&] {
            return jobplanner::file_exists(root_.config("api_server.pid")) &&
                   jobplanner::file_exists(root_.config("submit.pid")) &&
                   jobplanner::file_exists(root_.config("active.pid"));
        },
        90000));
    EXPECT_FALSE(jobplanner::file_exists(root_.config("archive.pid")));
    std::string ids[] = {pid_file_id("api_server.pid"), pid_file_id("submit.pid"),
                         pid_file_id("active.pid")};
    for (const std::string& id : ids) {
        EXPECT_EQ(process::match_unique_id(id), process::Match::kRunning) << id;
    }
    // Each daemon writes its log under its launcher's name.
    stop_service(service);
    for (const std::string& id : ids) {
        EXPECT_NE(process::match_unique_id(id), process::Match::kRunning) << id;
    }
    // A clean end leaves no kill file behind and no pid file.
    for (const char* name : kPidFiles) EXPECT_FALSE(jobplanner::file_exists(root_.config(name)));
}

// The service dies without stopping anything and its daemons live on; the
// next start ends them before it starts new ones, so that the new
// interface server gets its port and serves at once.
TEST_F(Service, ARestartAfterSigkillEndsTheOldDaemonsFirst) {
    choose_interface_port();
    pid_t first = start_service();
    ASSERT_TRUE(vxtest::eventually([&] { return all_pid_files(); }, 90000));
    ASSERT_TRUE(vxtest::eventually([] { return interface_answers(); }, 30000));
    std::vector<std::string> old_ids;
    for (const char* name : kPidFiles) old_ids.push_back(pid_file_id(name));
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    for (const std::string& old : old_ids)
        ASSERT_EQ(process::match_unique_id(old), process::Match::kRunning) << old;
    // A stale kill file of an earlier stop must not stop the new daemons.
    vxtest::write_file(root_.config("active.kill"), "");
    pid_t second = start_service();
    ASSERT_TRUE(vxtest::eventually(
        [&] { return all_pid_files() && pid_file_id("api_server.pid") != old_ids[0]; }, 90000));
    for (const std::string& old : old_ids)
        EXPECT_NE(process::match_unique_id(old), process::Match::kRunning)
            << old << " still runs beside its successor";
    std::string server = pid_file_id("api_server.pid");
    EXPECT_TRUE(vxtest::eventually([] { return interface_answers(); }, 30000));
    EXPECT_EQ(process::match_unique_id(server), process::Match::kRunning);
    EXPECT_EQ(process::match_unique_id(pid_file_id("active.pid")), process::Match::kRunning);
    stop_service(second);
}

}  // namespace
