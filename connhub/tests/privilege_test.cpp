// What other accounts can make the service do as root, attacked against
// the service as it runs: the supervisor in a stand-in of the service's
// host and the worker in hubworker, in a network namespace of the test's
// own so that the worker listens on the installation's default port. A
// member of AdminGroup changes only the host settings the consoles write,
// root runs and loads no code another account could have placed, and no
// account can keep another from logging on by planting its working folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "hub_test.h"
#include "nodelink.h"
#include "platform/event.h"
#include "platform/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr uint16_t kDefaultPort = 2837;
constexpr int32_t kConsole = 128;

bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(50000);
    }
    return true;
}

bool loopback_up() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
              (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0) close(fd);
    return up;
}

std::string machine_value(const std::string& key, const std::string& name) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value(key.c_str(), name.c_str(), &data, &count, REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return "<unset>";
    }
    std::string text(data);
    new_reg_free(&data);
    return text;
}

gid_t group_of(uid_t uid) {
    passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_gid : 0;
}

// The account's own folder below the installation, as it would make one.
std::string folder_of(const hubtest::TestUser& user, const std::string& path) {
    fs::create_directories(path);
    EXPECT_EQ(chown(path.c_str(), user.uid(), group_of(user.uid())), 0);
    chmod(path.c_str(), 0755);
    return path;
}

// A copy of a file, given to the account.
void plant_copy(const hubtest::TestUser& user, const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    EXPECT_EQ(chown(to.c_str(), user.uid(), group_of(user.uid())), 0);
}

class PrivilegeTest : public ::testing::Test {
  protected:
    std::unique_ptr<hubtest::Installation> install;
    pid_t host = -1;
    pid_t lone_worker = -1;
    vxtest::TempDir files;

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the service runs as root in a network namespace";
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "cannot make a network namespace";
        ASSERT_TRUE(loopback_up());
        install = std::make_unique<hubtest::Installation>();
        chmod(files.path().c_str(), 0777);
    }

    void TearDown() override {
        if (host > 0) {
            vx::platform::event::signal_event("CONNHUB_EXIT_EVENT");
            if (!wait_for([&] { return waitpid(host, nullptr, WNOHANG) == host; }, 20s)) {
                kill(host, SIGKILL);
                waitpid(host, nullptr, 0);
            }
        }
        if (lone_worker > 0) {
            kill(lone_worker, SIGKILL);
            waitpid(lone_worker, nullptr, 0);
        }
        pid_t worker = worker_pid();
        if (worker > 0) kill(worker, SIGKILL);
    }

    void start_service() {
        const char* argv[] = {HUB_SERVICE_HOST, HUB_LIBRARY, nullptr};
        ASSERT_EQ(posix_spawn(&host, HUB_SERVICE_HOST, nullptr, nullptr, const_cast<char**>(argv),
                              environ),
                  0);
        ASSERT_TRUE(wait_for([&] { return worker_pid() > 0 && serves(); }, 30s)) << service_log();
    }

    // The worker's host program run as the supervisor would run it, with
    // the pid file that keeps it serving.
    void start_lone_worker(const std::string& program) {
        const char* argv[] = {program.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&lone_worker, program.c_str(), nullptr, nullptr,
                              const_cast<char**>(argv), environ),
                  0);
        std::string id;
        ASSERT_TRUE(vx::platform::process::unique_id_of(lone_worker, &id));
        vxtest::write_file(install->path("config/connhub.pid"), id + "\n");
    }

    pid_t worker_pid() {
        if (!install) return -1;
        std::ifstream in(install->path("config/connhub.pid"));
        std::string id;
        std::getline(in, id);
        pid_t pid = 0;
        uint64_t started = 0;
        return vx::platform::process::parse_unique_id(id, &pid, &started) ? pid : -1;
    }

    static bool serves() {
        try {
            hubtest::Client client(kDefaultPort);
            hubtest::Request hello;
            hello.code(5).code(52);
            hubtest::Answer answer;
            return client.exchange(hello, answer) && !answer.failed();
        } catch (const std::exception&) {
            return false;
        }
    }

    std::string service_log() {
        std::ifstream report(install->path("config/hubservice_report_filename"));
        std::string name;
        std::getline(report, name);
        return name.empty() ? std::string() : vxtest::read_file(name);
    }

    // A console's session under TLS, trusted as the account it names from
    // this (root's) socket.
    nodelink_session* open(const std::string& user) {
        nodelink_session* session = nodelink_allocate_session(kConsole);
        EXPECT_NE(session, nullptr);
        nodelink_set_session_connect_info(session, "127.0.0.1", kDefaultPort);
        nodelink_set_session_credentials(session, user.c_str(), nullptr, nullptr);
        nodelink_set_session_temp_dir(session, files.path().c_str());
        nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
        EXPECT_EQ(nodelink_connect(session), 1) << user << ": " << err_get_error_msg();
        return session;
    }

    static void close(nodelink_session* session) {
        nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
    }

    // The process ids whose program is the file at `path`.
    static std::vector<pid_t> running(const std::string& path) {
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            pid_t pid = std::atoi(entry.path().filename().c_str());
            if (pid <= 0) continue;
            std::error_code unread;
            if (fs::read_symlink(entry.path() / "exe", unread).string() == path)
                found.push_back(pid);
        }
        return found;
    }

    static std::string maps_of(pid_t pid) {
        return vxtest::read_file("/proc/" + std::to_string(pid) + "/maps");
    }
};

// An administrator saves the host settings the console's pages write (the
// scheduler page's box, the migration wizard's trigger), each through the
// service; every other value of the system's keys names code, folders or
// services that root starts or loads, and only root's own session writes
// it.
TEST_F(PrivilegeTest, AdministratorsChangeOnlyTheHostSettingsTheConsolesWrite) {
    hubtest::TestGroup admins("vxpga");
    if (!admins.made()) GTEST_SKIP() << "the accounts are made as root";
    hubtest::TestUser admin("vxpgadm", admins.name());
    hubtest::TestUser plain("vxpgusr");
    ASSERT_TRUE(admin.made() && plain.made());
    install->set_setting("AdminGroup", admins.name());
    std::string theirs = folder_of(admin, install->path("theirs"));
    start_service();
    nodelink_session* administrator = open(admin.name());
    nodelink_session* user = open(plain.name());

    const struct {
        const char* name;
        const char* value;
    } saved[] = {
        {"GroupAdminPriv", "1"}, {"GroupAdminPriv", ""}, {"QMT2J-5", "0"}, {"QMT2J-5", "1"}};
    for (const auto& setting : saved) {
        EXPECT_EQ(nodelink_set_reg_key_value(administrator, "SOFTWARE\\Vantorix", setting.name,
                                             setting.value),
                  1)
            << setting.name << ": " << err_get_error_msg();
        EXPECT_EQ(machine_value("SOFTWARE\\Vantorix", setting.name), setting.value);
    }
    EXPECT_EQ(nodelink_set_reg_key_value(user, "SOFTWARE\\Vantorix", "GroupAdminPriv", "1"), 0);
    EXPECT_EQ(machine_value("SOFTWARE\\Vantorix", "GroupAdminPriv"), "") << "a plain user's";

    const struct {
        const char* key;
        const char* name;
        const char* stored_key;  // where the registry keeps it
    } refused[] = {
        {"SOFTWARE\\Vantorix", "CommonDir", "SOFTWARE\\Vantorix"},
        {"SOFTWARE\\Vantorix", "RootDir", "SOFTWARE\\Vantorix"},
        {"\\software\\VANTORIX\\\\", "commondir", "SOFTWARE\\Vantorix"},
        {"SOFTWARE\\Vantorix\\J5", "RootDir", "SOFTWARE\\Vantorix\\J5"},
        {"SOFTWARE\\Vantorix\\Services\\Vantorix Server", "ServiceImageName",
         "SOFTWARE\\Vantorix\\Services\\Vantorix Server"},
        {"SOFTWARE\\Corvalen\\Common", "CommonDir", "SOFTWARE\\Corvalen\\Common"},
        {"SOFTWARE\\Corvalen\\Zephlane", "Binaries Directory", "SOFTWARE\\Corvalen\\Zephlane"},
        {"SYSTEM\\CurrentControlSet\\Services\\Vantorix Server", "ImagePath",
         "SYSTEM\\CurrentControlSet\\Services\\Vantorix Server"},
    };
    for (const auto& value : refused) {
        std::string before = machine_value(value.stored_key, value.name);
        err_clear_error_stack();
        EXPECT_EQ(nodelink_set_reg_key_value(administrator, value.key, value.name, theirs.c_str()),
                  0)
            << value.key << "\\" << value.name;
        if (std::strncmp(value.key, "SYSTEM", 6) != 0) {
            EXPECT_THAT(err_get_error_msg(), HasSubstr("is changed by root only"))
                << value.key << "\\" << value.name;
        }
        EXPECT_EQ(machine_value(value.stored_key, value.name), before)
            << value.key << "\\" << value.name;
    }
    // Root's own session keeps its rights.
    nodelink_session* root = open("root");
    std::string common = machine_value("SOFTWARE\\Vantorix", "CommonDir");
    EXPECT_EQ(nodelink_set_reg_key_value(root, "SOFTWARE\\Vantorix", "CommonDir", common.c_str()),
              1)
        << err_get_error_msg();
    close(root);
    close(user);
    close(administrator);
}

// The registry names a folder another account owns as the common folder,
// holding that account's copy of the server library: the worker, run as
// root, loads the library beside it instead.
TEST_F(PrivilegeTest, TheWorkerLoadsNoLibraryFromAFolderAnotherAccountOwns) {
    hubtest::TestUser planter("vxpgpl");
    ASSERT_TRUE(planter.made());
    std::string theirs = folder_of(planter, install->path("theirs"));
    plant_copy(planter, HUB_LIBRARY, theirs + "/libconnhub.so");
    install->set_setting("CommonDir", theirs);
    start_lone_worker(install->path("common/hubworker"));
    ASSERT_TRUE(wait_for([&] { return serves(); }, 30s));
    std::string maps = maps_of(lone_worker);
    EXPECT_THAT(maps, Not(HasSubstr(theirs))) << "the planted library is mapped";
    EXPECT_THAT(maps, HasSubstr(fs::path(HUB_LIBRARY).filename().string()));
}

// The registry names an installation folder another account owns, holding
// that account's copy of the worker's program: the supervisor starts no
// worker from it, and says why.
TEST_F(PrivilegeTest, TheSupervisorRunsNoWorkerFromAFolderAnotherAccountOwns) {
    hubtest::TestUser planter("vxpgpw");
    ASSERT_TRUE(planter.made());
    std::string theirs = folder_of(planter, install->path("theirs"));
    for (const char* part : {"common", "config", "logs", "controller/scheduler/bin"})
        folder_of(planter, theirs + "/" + part);
    plant_copy(planter, install->path("config/server.conf"), theirs + "/config/server.conf");
    std::string program = theirs + "/common/hubworker";
    plant_copy(planter, fs::read_symlink(install->path("common/hubworker")), program);
    chmod(program.c_str(), 0755);
    install->set_setting("RootDir", theirs);
    const char* argv[] = {HUB_SERVICE_HOST, HUB_LIBRARY, nullptr};
    ASSERT_EQ(
        posix_spawn(&host, HUB_SERVICE_HOST, nullptr, nullptr, const_cast<char**>(argv), environ),
        0);
    std::string log;
    auto log_of_planted_root = [&] {
        std::ifstream report(theirs + "/config/hubservice_report_filename");
        std::string name;
        std::getline(report, name);
        log = name.empty() ? std::string() : vxtest::read_file(name);
        return log.find("Service failed to create its working process") != std::string::npos;
    };
    EXPECT_TRUE(wait_for(log_of_planted_root, 30s)) << log;
    EXPECT_THAT(log, HasSubstr("root runs no <" + program + ">"));
    EXPECT_TRUE(running(program).empty()) << "the planted worker runs as root";
}

// A second account plants what the victim's logon makes in the temporary
// directory: its own folder (with a file in it), a link to a folder of its
// own or of root's, a file. The victim's logon, from another host with its
// password, still succeeds with a folder of its own, and nothing of the
// planter's is followed or given to the victim.
TEST_F(PrivilegeTest, APlantedWorkingFolderNeverStopsAnothersLogon) {
    hubtest::TestUser victim("vxpgvi");
    hubtest::TestUser planter("vxpgpt");
    ASSERT_TRUE(victim.made() && planter.made());
    start_service();
    std::string place = install->path("temp/connhub." + victim.name());
    std::string planters = folder_of(planter, install->path("planters"));
    vxtest::write_file(planters + "/kept", "the planter's\n");
    std::string roots = install->path("config");
    struct stat root_before {};
    ASSERT_EQ(stat(roots.c_str(), &root_before), 0);
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"a folder of its own",
         [&] {
             folder_of(planter, place);
             chmod(place.c_str(), 0777);
             vxtest::write_file(place + "/planted", "x");
         }},
        {"a link to its own folder", [&] { fs::create_symlink(planters, place); }},
        {"a link to a folder of root's", [&] { fs::create_symlink(roots, place); }},
        {"a file", [&] { vxtest::write_file(place, "x"); }},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.what);
        fs::remove_all(place);
        pid_t child = fork();
        if (child == 0) {
            // Planted by the account itself: the kernel decides what it may.
            if (setgid(group_of(planter.uid())) != 0 || setuid(planter.uid()) != 0) _exit(2);
            plant.plant();
            _exit(0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat planted {};
        ASSERT_EQ(lstat(place.c_str(), &planted), 0);
        ASSERT_EQ(planted.st_uid, planter.uid());

        hubtest::Client remote(kDefaultPort, "127.0.0.1", "127.0.0.2");
        hubtest::Request connect;
        std::string password = hubtest::TestUser::kPassword;
        hubtest::connect_request(connect, kConsole, victim.name(), &password);
        hubtest::Answer answer;
        ASSERT_TRUE(remote.exchange(connect, answer));
        std::string why;
        EXPECT_FALSE(answer.failed(&why)) << why;

        struct stat made {};
        ASSERT_EQ(lstat(place.c_str(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_uid, victim.uid());
        EXPECT_EQ(made.st_mode & 07777, 0700u);
        EXPECT_FALSE(fs::exists(place + "/planted")) << "nothing of the planter's is kept";
        EXPECT_EQ(vxtest::read_file(planters + "/kept"), "the planter's\n");
        struct stat theirs {};
        ASSERT_EQ(stat(planters.c_str(), &theirs), 0);
        EXPECT_EQ(theirs.st_uid, planter.uid()) << "the planter's folder is not given away";
        struct stat root_after {};
        ASSERT_EQ(stat(roots.c_str(), &root_after), 0);
        EXPECT_EQ(root_after.st_uid, 0u);
        EXPECT_EQ(root_after.st_mode, root_before.st_mode);
    }
    // Nothing is left beside it.
    for (const auto& entry : fs::directory_iterator(install->path("temp")))
        EXPECT_EQ(entry.path().filename().string().rfind(".connhub.", 0), std::string::npos)
            << entry.path();
}

// A root client's delete by list (internal function 9) and tree copy name
// paths through a folder another account owns, where that account has put
// a link to a folder of root's in place of a directory: each name is
// reached from held descriptors, so root's folder comes out as it was and
// nothing of it is copied out.
TEST_F(PrivilegeTest, RootsListedDeletesAndCopiesNeverFollowAnothersLink) {
    hubtest::TestUser planter("vxpgln");
    ASSERT_TRUE(planter.made());
    std::string theirs = folder_of(planter, files.file("theirs"));
    std::string secret = files.file("secret");
    fs::create_directory(secret);
    chmod(secret.c_str(), 0700);
    vxtest::write_file(secret + "/file", "root's own");
    std::string swapped = theirs + "/sub";
    ASSERT_EQ(symlink(secret.c_str(), swapped.c_str()), 0);
    ASSERT_EQ(lchown(swapped.c_str(), planter.uid(), group_of(planter.uid())), 0);
    std::string tree = files.file("tree");
    fs::create_directory(tree);
    vxtest::write_file(tree + "/copied", "a copy");
    std::string scan = files.file("scan.cf");
    vxtest::write_file(scan, "[Scanner Params]\nMinimal Purge Age=0\n");
    fs::create_directory(files.file("work"));
    start_service();
    auto root = hubtest::log_on(kDefaultPort, files.path(), kConsole);
    auto entries_of = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    };
    auto secret_intact = [&] {
        return entries_of(secret) == std::vector<std::string>{"file"} &&
               vxtest::read_file(secret + "/file") == "root's own";
    };

    hubtest::Request listed;
    listed.code(13).code(910).integer(911, 9);
    listed.buffer_file(915, "ignore_all_delete_errors\n" + swapped + "/file\n");
    listed.text(914, scan).text(914, files.file("work")).text(914, "src").integer(912, 0);
    listed.text(914, files.file("report.log"));
    hubtest::Answer deleted;
    hubtest::run(*root, listed, deleted);
    EXPECT_TRUE(secret_intact()) << "the listed delete followed the link";

    hubtest::Request into;
    into.code(13).code(222).text(77, tree).text(79, swapped + "/made").boolean(209, true);
    hubtest::Answer copied_into;
    EXPECT_NE(hubtest::run(*root, into, copied_into), "");
    EXPECT_TRUE(secret_intact()) << "the copy wrote through the link";

    std::string out = files.file("out");
    hubtest::Request from;
    from.code(13).code(222).text(77, swapped).text(79, out).boolean(209, true);
    hubtest::Answer copied_from;
    EXPECT_NE(hubtest::run(*root, from, copied_from), "");
    EXPECT_FALSE(fs::exists(out + "/file")) << "the copy read through the link";

    // Names without another's link are served as before.
    hubtest::Request plain;
    plain.code(13).code(222).text(77, tree).text(79, files.file("tree2")).boolean(209, true);
    hubtest::Answer copied;
    EXPECT_EQ(hubtest::run(*root, plain, copied), "");
    EXPECT_EQ(vxtest::read_file(files.file("tree2/copied")), "a copy");
    hubtest::Request own;
    own.code(13).code(910).integer(911, 9);
    own.buffer_file(915, "ignore_all_delete_errors\n" + files.file("tree2/copied") + "\n");
    own.text(914, scan).text(914, files.file("work")).text(914, "src").integer(912, 0);
    own.text(914, files.file("report2.log"));
    hubtest::Answer own_deleted;
    EXPECT_EQ(hubtest::run(*root, own, own_deleted), "");
    EXPECT_FALSE(fs::exists(files.file("tree2/copied")));
}

}  // namespace
