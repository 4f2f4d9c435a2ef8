// vxsetup on a private installation: its own registry, root, services
// file and job store; the actions run as the package's scripts run them.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <tuple>

#include "keytables.h"
#include "tool_test.h"

// Runs the built vxsetup as a process of its own on a private installation, then checks its exit
// status, its output and the files and registry values it leaves. Most tests call setup() from the
// VxsetupTest fixture, which waits for the end of the run; those that must act during a run use
// Running, which polls the output file. HaltTest adds a server configuration and a live process
// for the halt to find. State lasts between the runs of one test, and several tests rely on this
// by installing or updating twice and checking that the second run keeps what the first one made.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Exit statuses carry the low byte of the installer's results.
constexpr int kFailedStatus = 1602 & 0xFF;
// An exit status has eight bits, so 1626 arrives as 1626 - 6 * 256 = 90, and 1602 above arrives as
// 66.
constexpr int kNotExecutedStatus = 1626 & 0xFF;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Uses lstat, so a link is reported for itself and not for its target. The mask keeps the setgid
// and sticky bits that the installation tests compare. A path that cannot be read gives 0, which
// none of the expected modes equals.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void set_machine_value(const std::string& key, const std::string& name, const std::string& value) {
    // The size counts the terminating null as well. A failed ASSERT leaves this helper but not the
    // test that called it, which goes on with the failure recorded.
    ASSERT_EQ(
        new_reg_set_key_value(key.c_str(), name.c_str(), REG_SZ, value.c_str(),
                              static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1)
        << err_get_error_msg();
}

// Runs a program with its own environment; the output is its standard
// output and error.
tooltest::Outcome run_program(std::vector<std::string> words, std::vector<std::string> environment,
                              const std::string& output) {
    // posix_spawn takes null-terminated arrays of char pointers. These point into the strings of
    // words and environment, which are this function's own copies, so neither vector may be
    // changed once the pointers are taken.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions are carried out in the order they are added. Input comes from /dev/null so that
    // a program asking for something gets end of file instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // This must follow the opening of descriptor 1. Both descriptors then share one file offset,
    // so output and errors stand in the file in the order they were written and do not overwrite
    // each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    tooltest::Outcome outcome;
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A program that could not be started returns the outcome as it was constructed, with no
    // output read.
    if (spawned != 0) return outcome;
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 lies outside the range of exit statuses, so death by a signal cannot be taken for an
    // ordinary result.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.output = vxtest::read_file(output);
    return outcome;
}

// The list of "the system's processes" that a halt stops: one name here.
void write_process_names(const std::string& path, const std::string& name) {
    conf_handle* handle = nullptr;
    // The list takes pointers to writable characters, which a const string does not give, hence
    // the copy. The null after it ends the list.
    std::string copy = name;
    char* list[] = {copy.data(), nullptr};
    ASSERT_TRUE(conf_allocate_handle(&handle));
    // The steps are chained, so the first failure skips the rest and the message printed is about
    // that step. The check is an EXPECT, not an ASSERT, so the handle is freed after a failure
    // too.
    EXPECT_TRUE(conf_set_table(handle, GetProcessNameTable(), GetProcessNameNum()) &&
                conf_set_ml_string_field_by_const(handle, 1, list, nullptr) &&
                conf_write(handle, path.c_str()))
        << err_get_error_msg();
    conf_free_handle(&handle);
}

class VxsetupTest : public tooltest::ToolTest {
  protected:
    // The base class is set up first, then the ServicesFile setting points the service actions at
    // a file of this test. Without it they would open /etc/services of the machine running the
    // tests.
    void SetUp() override {
        ToolTest::SetUp();
        set_setting("ServicesFile", services());
    }

    std::string services() const { return file("services"); }

    // vxsetup with the build's libraries.
    tooltest::Outcome setup(std::vector<std::string> args) {
        // COMMONDIR goes in front of the test's own words. Tests that must run without it call
        // run_tool directly.
        args.insert(args.begin(), "COMMONDIR=" + std::string(VX_TOOLS_LIB_DIR));
        return run_tool("vxsetup", args, {}, false, 120);
    }

    std::string root_file(const std::string& name) const { return root() + "/" + name; }
};

// --- Services file -------------------------------------------------------

const char kControllerPorts[] =
    "ZLANE_PORT=5745 ZLANE_SERVICE=zlane$server VANTORIX_CM_PORT=2837 "
    "VANTORIX_CM_SERVICE=vantorix$cm VANTORIX_SCHED_PORT=8908 "
    "VANTORIX_SCHED_SERVICE=vantorix$scheduler";

// Splits at white space, so each property of kControllerPorts becomes an argument of its own. It
// does not suit values that contain blanks; those are written out as separate strings in the
// tests.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The action is given twice in one run. The first pass adds two lines, and the second finds both
// and adds nothing. The scheduler gets no line in either pass, because a comment containing its
// name counts as a match.
TEST_F(VxsetupTest, ControllerServicesAreAddedOnceAndAfterAnUnfinishedLastLine) {
    // The scheduler's name stands in a comment already; the last line has
    // no line end.
    vxtest::write_file(services(), "ftp\t21/tcp\n# vantorix$scheduler moved here");
    std::vector<std::string> args = split(kControllerPorts);
    args.push_back("add_controller_services");
    args.push_back("add_controller_services");
    tooltest::Outcome run = setup(args);
    EXPECT_EQ(run.status, 0) << run.output;
    // The line end after "moved here" is the one add_services puts before its first new line.
    // Without it the new entry would become part of the comment.
    EXPECT_EQ(vxtest::read_file(services()),
              "ftp\t21/tcp\n# vantorix$scheduler moved here\nzlane$server\t5745/tcp\n"
              "vantorix$cm\t2837/tcp\n");
    EXPECT_TRUE(contains(run.output, "found matching record:\n# vantorix$scheduler moved here"));
}

// Each refused case stops at a different check: 0 lies below the range, 65536 has five digits but
// lies above it, 12a holds a letter and "two words" holds a blank that would split the name in the
// services file.
TEST_F(VxsetupTest, ServiceLinesThatCannotBeAddedAreRefused) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"SERVICES_LIST=A", "A_PORT=0", "A_SERVICE=svc", "add_lines_to_services"},
         kNotExecutedStatus},
        {{"SERVICES_LIST=A", "A_PORT=65536", "A_SERVICE=svc", "add_lines_to_services"},
         kNotExecutedStatus},
        {{"SERVICES_LIST=A", "A_PORT=12a", "A_SERVICE=svc", "add_lines_to_services"},
         kNotExecutedStatus},
        {{"SERVICES_LIST=A", "A_PORT=80", "A_SERVICE=two words", "add_lines_to_services"},
         kNotExecutedStatus},
        {{"add_lines_to_services"}, kNotExecutedStatus},  // no list
        // A key without its port adds nothing and is no failure.
        {{"SERVICES_LIST=A", "A_SERVICE=svc", "add_lines_to_services"}, 0},
    };
    for (const Case& c : cases) {
        // The file is written anew for each case, so a line wrongly added by one case cannot hide
        // or cause a failure in the next.
        vxtest::write_file(services(), "ftp\t21/tcp\n");
        tooltest::Outcome run = setup(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << "\n" << run.output;
        EXPECT_EQ(vxtest::read_file(services()), "ftp\t21/tcp\n") << c.args[0];
    }
    // With the file gone the action must fail and not create one, since it opens the file for
    // update.
    fs::remove(services());
    EXPECT_EQ(setup({"add_console_services"}).status, kNotExecutedStatus);
}

// --- Directory properties ------------------------------------------------

TEST_F(VxsetupTest, DirectoryPropertiesAreDerivedAndShortValuesRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string printed;  // the --print output expected
        int status;
    } cases[] = {
        {{"VANTORIX_DIR=/opt/vx/QMT/", "SetVantorixDir", "--print", "VXJ5_DIR"},
         "VXJ5_DIR=/opt/vx/",
         0},
        {{"J5_DIR=/opt/vx/J5/", "SetQmtDir", "--print", "VX_DIR"}, "VX_DIR=/opt/vx/", 0},
        {{"J5_DIR=/opt/vx/j5/", "SetJ5Dir", "--print", "J5_DIR"}, "J5_DIR=/opt/vx/j5/", 0},
        {{"J5_DIR=/opt/vx/", "SetJ5Dir", "SetQmtDir", "--print", "J5_DIR", "--print", "VX_DIR"},
         "J5_DIR=/opt/vx/J5/\nVX_DIR=/opt/vx/",
         0},
        {{"REMOVE_SLASH_LIST=A B", "A=/x/", "B=/y", "remove_property_trailing_backslash", "--print",
          "A", "--print", "B"},
         "A=/x\nB=/y",
         0},
        {{"VANTORIX_DIR=QMT", "SetVantorixDir", "--print", "VXJ5_DIR"},
         "VXJ5_DIR is not set",
         kNotExecutedStatus},
        {{"J5_DIR=J5", "SetQmtDir", "--print", "VX_DIR"}, "VX_DIR is not set", kNotExecutedStatus},
    };
    for (const Case& c : cases) {
        tooltest::Outcome run = setup(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << "\n" << run.output;
        // The two refused cases expect printed text as well, so --print must answer even when an
        // action before it has failed.
        EXPECT_TRUE(contains(run.output, c.printed)) << c.args[0] << "\n" << run.output;
    }
}

// VANTORIX_DIR=ab is too short for SetVantorixDir, so SetJ5Dir after it must not run. Had it run,
// J5_DIR would read /opt/J5/. The line end in the expected text makes the comparison cover the
// whole value.
TEST_F(VxsetupTest, TheFirstFailingActionEndsTheRun) {
    tooltest::Outcome run = setup(
        {"VANTORIX_DIR=ab", "J5_DIR=/opt/", "SetVantorixDir", "SetJ5Dir", "--print", "J5_DIR"});
    EXPECT_EQ(run.status, kNotExecutedStatus);
    EXPECT_TRUE(contains(run.output, "J5_DIR=/opt/\n")) << run.output;
    // An unknown action and an empty command line give the same status as an action that could not
    // be carried out.
    EXPECT_EQ(setup({"NoSuchAction"}).status, kNotExecutedStatus);
    EXPECT_EQ(setup({}).status, kNotExecutedStatus);
}

// --- Removing trees ------------------------------------------------------

// A tree with files, a dot directory and a link leading outside it.
void make_tree(const std::string& dir, const std::string& outside) {
    // create_directories accepts directories that exist, so the tree can be made again at the same
    // place and the outside directory can be shared by several calls.
    fs::create_directories(dir + "/sub/deeper");
    fs::create_directories(dir + "/.keep");
    fs::create_directories(outside);
    vxtest::write_file(dir + "/a.txt", "a");
    vxtest::write_file(dir + "/sub/deeper/b", "b");
    vxtest::write_file(dir + "/.keep/c", "c");
    vxtest::write_file(outside + "/precious", "p");
    // The link lies in a subdirectory, so it is met during the recursion and not at the top.
    // Creating it fails if one is there already, so a second call for the same tree relies on the
    // removal in between having worked.
    fs::create_directory_symlink(outside, dir + "/sub/link");
}

// remove_tree asks delete_below to skip dot directories, so .keep and its file survive and the
// final rmdir of the tree fails without changing the status. The link in sub is unlinked as a
// file, which lets sub go while the file behind the link remains.
TEST_F(VxsetupTest, RemoveTreeNeverLeavesTheTreeNorDotDirectories) {
    std::string tree = file("tree");
    make_tree(tree, file("outside"));
    tooltest::Outcome run = setup({"REMOVE_TREE_LIST=TARGET", "TARGET=" + tree, "remove_tree"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(tree + "/a.txt"));
    EXPECT_FALSE(fs::exists(tree + "/sub"));
    EXPECT_TRUE(fs::exists(tree + "/.keep/c"));  // so the tree itself stays
    EXPECT_TRUE(fs::exists(file("outside/precious")));
    EXPECT_TRUE(contains(run.output, "deleting file: a.txt")) << run.output;

    // A link in place of the tree: nothing through it.
    fs::create_directory_symlink(file("outside"), file("linked"));
    // Opening a link with O_NOFOLLOW fails, and remove_tree treats that like a missing directory:
    // status 0 and nothing deleted.
    EXPECT_EQ(setup({"REMOVE_TREE_LIST=T", "T=" + file("linked"), "remove_tree"}).status, 0);
    EXPECT_TRUE(fs::exists(file("outside/precious")));
    EXPECT_EQ(setup({"REMOVE_TREE_LIST=T", "T=" + file("missing"), "remove_tree"}).status, 0);
    // The first three fail the path check: "/" and "//" are slashes alone and "relative/dir" lacks
    // the leading one. The empty value stops earlier, before any path is looked at.
    for (const char* refused : {"/", "//", "relative/dir", ""})
        EXPECT_EQ(setup({"REMOVE_TREE_LIST=T", std::string("T=") + refused, "remove_tree"}).status,
                  kNotExecutedStatus)
            << refused;
}

TEST_F(VxsetupTest, RemoveRecursiveEmptiesTheDataDirectoriesWithOrWithoutBaselib) {
    // The second pass repeats the work with no common directory under the root. The loop also
    // shows that the first pass emptied the tree, because make_tree could not create its link
    // again otherwise.
    for (bool with_baselib : {true, false}) {
        SCOPED_TRACE(with_baselib ? "baselib bound" : "baselib removed");
        // On the second pass common is a link to the build's libraries. remove_all deletes the
        // link itself and does not descend into its target.
        fs::remove_all(root_file("common"));
        if (with_baselib) fs::create_directory_symlink(VX_TOOLS_LIB_DIR, root_file("common"));
        make_tree(root_file("controller/scheduler/archive"), file("outside"));
        vxtest::write_file(root_file("config/server.conf"), "[x]\n");
        std::string j5 = file("j5root");
        // The root is stored with a trailing separator here, while the test of the J5 defaults
        // stores it without one, so both forms are covered.
        set_machine_value("SOFTWARE\\Vantorix\\J5", "RootDir", j5 + "/");
        fs::create_directories(j5 + "/center/users/someone");
        fs::create_directories(j5 + "/temp");
        vxtest::write_file(j5 + "/temp/t", "t");
        // Called without COMMONDIR, which setup() would add. Otherwise the library directory would
        // be named in both passes and removing the common link would make no difference.
        tooltest::Outcome run = run_tool("vxsetup", {"RemoveRecursive", "J5RemoveRecursive"});
        EXPECT_EQ(run.status, 0) << run.output;
        // make_tree put a .keep directory in here. Unlike remove_tree, this action must delete dot
        // directories as well for the archive to be empty. The archive directory itself has to
        // remain.
        EXPECT_TRUE(fs::is_empty(root_file("controller/scheduler/archive")));
        EXPECT_TRUE(fs::exists(root_file("config/server.conf")));  // not a data directory
        EXPECT_TRUE(fs::exists(file("outside/precious")));
        EXPECT_TRUE(fs::is_empty(j5 + "/center/users"));
        EXPECT_TRUE(fs::is_empty(j5 + "/temp"));
    }
}

// No root directory is registered for J5 in this test. The action has nothing to empty, says so in
// the output and still ends with 0.
TEST_F(VxsetupTest, RemoveRecursiveWithoutARootTellsSoAndSucceeds) {
    tooltest::Outcome run = run_tool("vxsetup", {"J5RemoveRecursive"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains(run.output, "SOFTWARE\\Vantorix\\J5: failed to open reg")) << run.output;
}

// --- Holding the jobs ----------------------------------------------------

// A running vxsetup whose output is followed while it runs.
class Running {
  public:
    Running(const std::vector<std::string>& args, const std::string& output) : output_(output) {
        // words owns the strings that argv points to, so it has to live until posix_spawn has
        // returned. The child inherits this process's environment and standard input.
        std::vector<std::string> words = {std::string(VX_TOOLS_BIN_DIR) + "/vxsetup"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // An ASSERT returns from the function and cannot be used in a constructor, so a failed
        // start is only recorded here and the test goes on.
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A failed ASSERT leaves the test while vxsetup may still be waiting for jobs. Killing it and
    // collecting its status here keeps it from outliving the test.
    ~Running() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Waits (bounded) until the output holds the text.
    bool wait_for(const std::string& text) {
        // The steady clock is not moved by changes of the system time, so the bound of 120 seconds
        // holds. The text usually appears early, and the loop then returns within about 20
        // milliseconds of it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            if (contains(output(), text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string output() const { return vxtest::read_file(output_); }
    void signal(int number) { kill(pid_, number); }
    // Waits up to 120 seconds for the end. On a timeout it returns -1 and leaves pid_ set, so the
    // destructor still kills the process.
    int status() {
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The process has been collected and its number may be given to another one, so the
        // destructor must not signal it any more.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string output_;
    pid_t pid_ = -1;
};

// Fixture for the halt: a server configuration that allows new processes, a list naming one
// program, and that program running. The list has to carry the program's exact name, as this is
// how the halt finds what to stop.
class HaltTest : public VxsetupTest {
  protected:
    void SetUp() override {
        VxsetupTest::SetUp();
        vxtest::write_file(root_file("config/server.conf"),
                           "[Vantorix Server]\r\nAllow new process creation=TRUE\r\n");
        // The one process "of the system": a program of a name of its own.
        standin_name_ = "vxhalt" + std::to_string(getpid() % 100000);
        // Six letters and at most five digits make eleven characters, which fits within the
        // fifteen that Linux keeps of a process name. A longer name would be cut there and might
        // no longer equal the one in the list.
        std::string program = file(standin_name_);
        fs::copy_file("/bin/sleep", program);
        write_process_names(root_file("config/process_names.cf"), standin_name_);
        // The copied sleep runs for 300 seconds, longer than any single wait in these tests, so an
        // early end means that something stopped it. argv takes pointers to writable characters,
        // hence the cast of the literal.
        char* argv[] = {program.data(), const_cast<char*>("300"), nullptr};
        ASSERT_EQ(posix_spawn(&standin_, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    void TearDown() override {
        // standin_ is -1 once standin_ended has collected the process, and there is nothing left
        // to kill then.
        if (standin_ > 0) {
            kill(standin_, SIGKILL);
            waitpid(standin_, nullptr, 0);
        }
        VxsetupTest::TearDown();
    }

    // The status is written to a second file and renamed over the real one. A rename replaces the
    // file in one step, so a running vxsetup reads either the old number or the new one and not a
    // half-written file.
    void set_running_jobs(int number) {
        vxtest::write_file(
            root_file("config/active_status.cf.new"),
            "[Active Status]\r\nRunning Jobs Number=" + std::to_string(number) + "\r\n");
        fs::rename(root_file("config/active_status.cf.new"), root_file("config/active_status.cf"));
    }

    bool standin_ended() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // The process is a child of the test, so after being stopped it remains as a zombie
            // until waited for. waitpid returns its number at that moment and 0 while it still
            // runs.
            if (waitpid(standin_, nullptr, WNOHANG) == standin_) {
                // Tells TearDown that the process is gone, since its number may by then belong to
                // another.
                standin_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string server_conf() { return vxtest::read_file(root_file("config/server.conf")); }

    std::string standin_name_;
    pid_t standin_ = -1;
};

// Without --deferred the action announces its share of the progress and does nothing more. The
// output is compared as a whole, so any additional line fails the test, and the configuration must
// stay as it was.
TEST_F(HaltTest, TheImmediateRunOnlyReservesTicks) {
    std::string before = server_conf();
    tooltest::Outcome run = setup({"StopProcesses"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "PROGRESS 3 100000\n");
    EXPECT_EQ(server_conf(), before);
}

// This configuration lacks the setting that allows new processes. The halt must then neither add
// its own settings nor stop the running program, and it still reports success.
TEST_F(HaltTest, AnOlderConfigurationChangesNothing) {
    vxtest::write_file(root_file("config/server.conf"), "[Scheduler Active Server]\r\n");
    tooltest::Outcome run = setup({"--deferred", "StopProcesses"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(server_conf(), "[Scheduler Active Server]\r\n");
    EXPECT_EQ(waitpid(standin_, nullptr, WNOHANG), 0);  // still running
}

TEST_F(HaltTest, RunningJobsAreAwaitedThenTheProcessesStop) {
    // The count must be in place before vxsetup starts, or its first reading could find no file
    // and take the jobs for finished.
    set_running_jobs(2);
    Running run({"COMMONDIR=" + std::string(VX_TOOLS_LIB_DIR), "--deferred", "StopProcesses"},
                file("halt.out"));
    // Waiting for this message orders the two processes: once it is out, the configuration has
    // already been changed and can be checked without racing the tool. Each later change of the
    // count is likewise awaited before the next one.
    ASSERT_TRUE(run.wait_for("ACTIONDATA there are 2 running jobs")) << run.output();
    EXPECT_TRUE(contains(server_conf(), "Allow new process creation=FALSE"));
    EXPECT_TRUE(contains(server_conf(), "Stop All Jobs=TRUE"));
    set_running_jobs(1);
    ASSERT_TRUE(run.wait_for("ACTIONDATA there are 1 running jobs")) << run.output();
    set_running_jobs(0);
    EXPECT_EQ(run.status(), 0) << run.output();
    // The two lines must follow each other directly, which shows that the processes are stopped
    // after the count has reached 0 and not while jobs still run.
    EXPECT_TRUE(contains(run.output(),
                         "ACTIONDATA there are 0 running jobs\n"
                         "ACTIONSTART MyCustomAction: stopped all vantorix processes"))
        << run.output();
    EXPECT_TRUE(standin_ended());
}

TEST_F(HaltTest, ACancelKeepsTheJobsHeldUntilTheyContinue) {
    set_running_jobs(2);
    Running run({"COMMONDIR=" + std::string(VX_TOOLS_LIB_DIR), "--deferred", "StopProcesses"},
                file("halt.out"));
    ASSERT_TRUE(run.wait_for("ACTIONDATA there are 2 running jobs")) << run.output();
    // The signal is sent after the first count was reported, so it arrives while vxsetup is
    // waiting for jobs and not before it has put them on hold.
    run.signal(SIGTERM);
    EXPECT_EQ(run.status(), kFailedStatus) << run.output();
    EXPECT_EQ(waitpid(standin_, nullptr, WNOHANG), 0);  // not stopped
    // The hold outlives the cancelled run. A separate ContinueProcesses run has to turn both
    // settings back, which the lines below check.
    EXPECT_TRUE(contains(server_conf(), "Stop All Jobs=TRUE"));

    tooltest::Outcome resumed = setup({"ContinueProcesses"});
    EXPECT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_TRUE(contains(server_conf(), "Allow new process creation=TRUE"));
    EXPECT_TRUE(contains(server_conf(), "Stop All Jobs=FALSE"));
}

// The two actions read different properties, VXJ5_DIR and VX_DIR. The first finds one library of
// its two and the second finds none, and neither counts a missing file as a failure.
TEST_F(VxsetupTest, AutomationLibrariesAreDeleted) {
    std::string dir = file("vx") + "/";
    fs::create_directories(dir + "Qmt/Api/Lib");
    vxtest::write_file(dir + "Qmt/Api/Lib/libcomgate.so", "x");
    EXPECT_EQ(setup({"VXJ5_DIR=" + dir, "j5_delete_com"}).status, 0);  // one of two there
    EXPECT_FALSE(fs::exists(dir + "Qmt/Api/Lib/libcomgate.so"));
    EXPECT_EQ(setup({"VX_DIR=" + dir, "qmt_delete_com"}).status, 0);  // none there
}

// --- Configuration defaults ----------------------------------------------

TEST_F(VxsetupTest, QmtDefaultsOfAFreshInstallation) {
    // The directories are made by the test, as an installation would have them. The authentication
    // types start as 0 for the server and 1 for the client, so the checks below can tell a value
    // that is replaced (0 becomes 2) from one that is kept (1).
    fs::create_directories(root_file("config/SSL"));
    fs::create_directories(root_file("console/preferences"));
    vxtest::write_file(root_file("config/SSL/ssl_data.conf"),
                       "[Server SSL Configuration]\r\nServer Authentication Type=0\r\n"
                       "[Client SSL Configuration]\r\nClient Authentication Type=1\r\n");
    // What job engines learned of hosts starts afresh, never through a link.
    vxtest::write_file(file("elsewhere"), "keep");
    // One file of each kind: a link under the expected name, a file with a number in its name and
    // a file with a word there. The first two must go, the last must stay, and the file behind the
    // link must keep its text.
    fs::create_symlink(file("elsewhere"), root_file("temp/hosts_info.cf"));
    vxtest::write_file(root_file("temp/hosts_info.1000.cf"), "[sat]\n");
    vxtest::write_file(root_file("temp/hosts_info.other.cf"), "not ours");
    tooltest::Outcome run = setup({"QmtDefaultUpdate"});
    EXPECT_EQ(run.status, 0) << run.output;

    std::string defaults = vxtest::read_file(root_file("console/preferences/defaults.cf"));
    for (const char* line : {"Filter Version=1", "Replication Version=2.027", "Wan Send Timeout=60",
                             "Lan Connect Timeout=0", "CVM Buffer Size=98304"})
        EXPECT_TRUE(contains(defaults, line)) << line;
    EXPECT_TRUE(fs::exists(root_file("console/preferences/rollback_defaults.cf")));
    // Read with lstat, so this also fails if the configuration file were a link.
    EXPECT_EQ(mode_of(root_file("config/failover.cf")), 0600u);
    std::string failover = vxtest::read_file(root_file("config/failover.cf"));
    EXPECT_TRUE(
        contains(failover, "Remote Command=" + root() + "/controller/scheduler/bin/stop_sched"));
    EXPECT_TRUE(contains(failover, "Source dir=" + dir_.path() + "\r\n"));
    std::string ssl_data = vxtest::read_file(root_file("config/SSL/ssl_data.conf"));
    EXPECT_TRUE(contains(ssl_data, "Server Authentication Type=2"));
    EXPECT_TRUE(contains(ssl_data, "Client Authentication Type=1"));
    std::string ssl_control = vxtest::read_file(root_file("config/SSL/ssl_control.conf"));
    EXPECT_TRUE(contains(ssl_control,
                         "Server Certificate File=" + root() + "/config/SSL/qmt_server_cert.pem"));
    EXPECT_EQ(vxtest::read_file(file("elsewhere")), "keep");
    // symlink_status asks about the link itself. A plain exists would follow it, so a link left
    // behind would be judged by its target instead of its own presence.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_file("temp/hosts_info.cf"))));
    EXPECT_FALSE(fs::exists(root_file("temp/hosts_info.1000.cf")));
    EXPECT_TRUE(fs::exists(root_file("temp/hosts_info.other.cf")));
    EXPECT_EQ(vxtest::read_file(root_file("config/vx_basic_vars.dat")),
              "I os_type\nr SOFTWARE\\Vantorix\\RootDir\nr SOFTWARE\\Vantorix\\Version\n"
              "r SOFTWARE\\Vantorix\\ArchType\nr SOFTWARE\\Vantorix\\Validation\n"
              "I os_name\nr SOFTWARE\\Vantorix\\RootDir\n"
              "r SOFTWARE\\Vantorix\\HXB\\Validation\nr SOFTWARE\\Vantorix\\HXB\\Version\n");
    EXPECT_TRUE(contains(vxtest::read_file(root_file("config/process_names.cf")), "jobengine"));
}

TEST_F(VxsetupTest, ScanFrequencyThirtyBecomesSixHundred) {
    // Two runs over the same file: 30 is replaced by 600, while 45 stands for a value chosen by
    // the site and has to come through unchanged.
    for (auto [before, after] : {std::pair{30, 600}, std::pair{45, 45}}) {
        vxtest::write_file(
            root_file("config/server.conf"),
            "[Scheduler Archive Server]\r\nScan Frequency=" + std::to_string(before) + "\r\n");
        ASSERT_EQ(setup({"QmtDefaultUpdate"}).status, 0);
        std::string text = vxtest::read_file(root_file("config/server.conf"));
        size_t archive = text.find("[Scheduler Archive Server]");
        ASSERT_NE(archive, std::string::npos);
        // The search begins at the section's heading, so an equal key in an earlier section does
        // not count, and the leading line end keeps a longer key with the same ending from
        // matching.
        EXPECT_TRUE(contains(text.substr(archive), "\nScan Frequency=" + std::to_string(after)))
            << before;
    }
}

TEST_F(VxsetupTest, J5DefaultsAndTheWebConsoleDefaults) {
    std::string j5 = file("j5");
    // The root is stored without a trailing separator here, and the paths below it must still come
    // out right.
    set_machine_value("SOFTWARE\\Vantorix\\J5", "RootDir", j5);
    fs::create_directories(j5 + "/console/preferences/defaults");
    fs::create_directories(j5 + "/console/preferences/rollback_defaults");
    vxtest::write_file(j5 + "/console/preferences/defaults/core.cf",
                       "[Replication]\r\nUnicast Engine=0\r\n");
    std::string web = j5 + "/API/images/Web-UI";
    fs::create_directories(web + "/html/cgi-bin");
    fs::create_directories(web + "/ASP");
    // The missing line end is deliberate: the added line must start on a line of its own, as the
    // expected text further down shows.
    vxtest::write_file(web + "/ASP/defaults.js", "var header = 'x';");  // no line end
    tooltest::Outcome run = setup({"J5DefaultUpdate"});
    EXPECT_EQ(run.status, 0) << run.output;

    std::string core = vxtest::read_file(j5 + "/console/preferences/defaults/core.cf");
    // The file existed with 0, and this value is raised to 2 while the version line that a new
    // file would get is left out. The missing files beside it are created in full.
    EXPECT_TRUE(contains(core, "Unicast Engine=2"));
    EXPECT_FALSE(contains(core, "Filter Version=1"));  // an existing file keeps its version
    EXPECT_TRUE(fs::exists(j5 + "/console/preferences/defaults/job.cf"));
    EXPECT_TRUE(fs::exists(j5 + "/console/preferences/rollback_defaults/erb.cf"));
    EXPECT_TRUE(fs::exists(j5 + "/console/preferences/rollback_defaults/job.cf"));
    std::string created = vxtest::read_file(web + "/html/cgi-bin/defaults.js");
    // rfind with position 0 looks at the start of the text only, so the result is 0 exactly when
    // the file begins with this line.
    EXPECT_EQ(created.rfind("var header = 'J-5 Current Jobs'\n", 0), 0u);
    EXPECT_TRUE(contains(created, "var show_active_abort = 10;\n"));
    EXPECT_TRUE(contains(created, "var show_archive_report = 9;\n\n"));
    // The existing file gets one additional line, with the value 0, and keeps its own header. The
    // file created from nothing carries 10 for the same name, so the two must not be mixed up.
    EXPECT_EQ(vxtest::read_file(web + "/ASP/defaults.js"),
              "var header = 'x';\nvar show_active_abort = 0;\n");
    // Once there, the line is not added again.
    ASSERT_EQ(setup({"J5DefaultUpdate"}).status, 0);
    EXPECT_EQ(vxtest::read_file(web + "/ASP/defaults.js"),
              "var header = 'x';\nvar show_active_abort = 0;\n");
    EXPECT_EQ(vxtest::read_file(web + "/html/cgi-bin/defaults.js"), created);
}

// --- Mail settings -------------------------------------------------------

TEST_F(VxsetupTest, MailSettingsFromProperties) {
    std::string mail = root_file("config/vx_mail.cf");
    std::string dir = "VANTORIX_DIR=" + root() + "/";

    // The sender has nothing after the @, so no mail domain can be taken from it. The action
    // reports success but writes no file.
    EXPECT_EQ(
        setup({dir, "SMTPHOSTNAME=smtp.example.com", "SENDER=jobs@", "InstallMailDefs"}).status, 0);
    EXPECT_FALSE(fs::exists(mail));

    ASSERT_EQ(setup({dir, "SMTPHOSTNAME=smtp.example.com", "InstallMailDefs"}).status, 0);
    std::string text = vxtest::read_file(mail);
    EXPECT_TRUE(contains(text, "SMTP Host Name=smtp.example.com"));
    // Without a user name the settings are written with authentication off, and the file may be
    // readable by everyone.
    EXPECT_TRUE(contains(text, "Authenticate=FALSE"));
    EXPECT_EQ(mode_of(mail), 0644u);

    // AUTH_PASS=- makes vxsetup read the password from its standard input, so it does not appear
    // among the arguments, where other users of the machine could see it.
    set_input("s3cret-pass\n");
    tooltest::Outcome run = setup({dir, "SMTPHOSTNAME=smtp.example.com", "SENDER=jobs@example.com",
                                   "AUTH_USER=mailer", "AUTH_PASS=-", "InstallMailDefs"});
    ASSERT_EQ(run.status, 0) << run.output;
    text = vxtest::read_file(mail);
    // The domain is the part of the sender after the @.
    EXPECT_TRUE(contains(text, "SMTP Sender SMTP=example.com"));
    EXPECT_TRUE(contains(text, "Authenticate=TRUE"));
    EXPECT_TRUE(contains(text, "Auth User=mailer"));
    // The password must not turn up in readable form in any of the places the run writes to: the
    // settings file, the output and the log.
    EXPECT_FALSE(contains(text, "s3cret-pass"));
    EXPECT_FALSE(contains(run.output, "s3cret-pass"));
    EXPECT_FALSE(contains(vxtest::read_file(root_file("logs/setup.log")), "s3cret-pass"));

    // A password on the command line is refused before anything runs.
    fs::remove(mail);
    // The file was removed first, so its absence afterwards shows that the refusal came before the
    // action and that no settings without a password were written.
    EXPECT_EQ(setup({dir, "AUTH_USER=mailer", "AUTH_PASS=s3cret", "InstallMailDefs"}).status,
              kNotExecutedStatus);
    EXPECT_FALSE(fs::exists(mail));
}

// --- Commands ------------------------------------------------------------

TEST_F(VxsetupTest, ShellExecuteRunsTheProgramWithItsWordsAndWaits) {
    // The path contains a blank, and the quotes in SHELL_EXECUTE_PARAMS must keep it one word.
    // Split at the blank, touch would create two other files and this one would be missing.
    std::string made = file("a file");
    EXPECT_EQ(setup({"SHELL_EXECUTE=/usr/bin/touch", "SHELL_EXECUTE_PARAMS='" + made + "'",
                     "shell_execute"})
                  .status,
              0);
    EXPECT_TRUE(fs::exists(made));  // one word, and the command has ended
    EXPECT_EQ(setup({"SHELL_EXECUTE=/bin/true", "shell_execute"}).status, 0);
    // A program that does not exist and a missing SHELL_EXECUTE both give kNotExecuted, so a
    // caller cannot take either for a finished command.
    EXPECT_EQ(setup({"SHELL_EXECUTE=" + file("no-such-program"), "shell_execute"}).status,
              kNotExecutedStatus);
    EXPECT_EQ(setup({"shell_execute"}).status, kNotExecutedStatus);
}

// --- The installation ----------------------------------------------------

std::string registry_text(const char* name) {
    // Returns an empty string for a missing value. The error stack is cleared in that case, so
    // that an expected miss does not show up in the message of a later failure. The text is copied
    // before the registry's buffer is freed.
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return {};
    }
    std::string text = value != nullptr ? value : "";
    new_reg_free(&value);
    return text;
}

// Whether openssl opens an enciphered key with a pass phrase (as another
// account, "nobody", when asked).
bool key_opens(const std::string& key, const std::string& phrase, bool as_nobody = false) {
    // Runs openssl through the shell and looks at the exit status alone. A wrong phrase, a file
    // the account may not read and a command that cannot run all give false. With as_nobody,
    // setpriv gives up root's identity first, so the file's permissions apply.
    std::string command = std::string(as_nobody ? "setpriv --reuid=nobody --regid=nogroup "
                                                  "--clear-groups "
                                                : "") +
                          "openssl pkey -in '" + key + "' -passin 'pass:" + phrase +
                          "' -noout >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Works like registry_text, but under the transfer engine's key, where the phrase of the engine's
// client key is kept.
std::string engine_text(const char* name) {
    char* value = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", name, &value, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return {};
    }
    std::string text = value != nullptr ? value : "";
    new_reg_free(&value);
    return text;
}

// The registry's file of the machine's ordinary (world-readable) values.
std::string ordinary_registry_text() {
    const char* dir = std::getenv("VX_REGISTRY_DIR");
    // The registry keeps these values as text, so the tests can search the file for a phrase that
    // must not be there.
    return vxtest::read_file(std::string(dir != nullptr ? dir : "") + "/HKEY_LOCAL_MACHINE.reg");
}

TEST_F(VxsetupTest, InstallLaysOutAnInstallation) {
    std::string root = file("installed");
    std::string zlane = file("zl");
    // ROOTDIR ends with a separator here, and the registry check further down expects the root
    // without it. Paths built from the stored value would otherwise contain a double separator.
    std::vector<std::string> args = {"ROOTDIR=" + root + "/", "ZLANEDIR=" + zlane,
                                     "ADMINGROUP=root", "SERVICES=0", "install"};
    tooltest::Outcome run = setup(args);
    ASSERT_EQ(run.status, 0) << run.output;
    keytables_names_clean();
    char* value = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(new_reg_get_key_value("SOFTWARE\\Vantorix", "RootDir", &value, &count,
                                      REG_ROOT_LOCAL_MACHINE));
    EXPECT_STREQ(value, root.c_str());
    // The caller owns the returned value and frees it before the same variable receives the next
    // one.
    new_reg_free(&value);
    ASSERT_TRUE(new_reg_get_key_value("SOFTWARE\\Vantorix", "ArchType", &value, &count,
                                      REG_ROOT_LOCAL_MACHINE));
    EXPECT_STREQ(value, "5");
    new_reg_free(&value);
    // The transfer engine finds its rules through the registry alone.
    ASSERT_TRUE(new_reg_get_key_value("SOFTWARE\\Corvalen\\GlobalInfo\\ProxyFile", "ProxyFileName",
                                      &value, &count, REG_ROOT_LOCAL_MACHINE));
    EXPECT_TRUE(contains(value, "/config/corvalen.security")) << value;
    new_reg_free(&value);
    ASSERT_TRUE(new_reg_get_key_value("SOFTWARE\\Vantorix\\J5", "RootDir", &value, &count,
                                      REG_ROOT_LOCAL_MACHINE));
    EXPECT_EQ(std::string(value), root + "/J5") << "where the multicast programs are found";
    new_reg_free(&value);
    EXPECT_TRUE(fs::is_directory(root + "/J5/edge/bin"));
    // The console's controls are registered where the library lies.
    ASSERT_TRUE(new_reg_get_key_value(
        "SOFTWARE\\Classes\\CLSID\\{F30A0924-2E36-4EEC-A7BA-010B2F6C8C1E}\\InprocServer32", "",
        &value, &count, REG_ROOT_LOCAL_MACHINE));
    // The library is reached through a build directory that may contain links, so the expected
    // path is resolved first and compared with the registered one.
    EXPECT_EQ(std::string(value),
              fs::canonical(std::string(VX_TOOLS_LIB_DIR) + "/libWidgetPack.so").string());
    new_reg_free(&value);

    // In 01777 everyone may write, but the sticky bit lets users delete just their own files. In
    // 02775 the setgid bit hands the directory's group on to new files. Keys are 0600, for their
    // owner alone.
    EXPECT_EQ(mode_of(root + "/temp"), 01777u);
    EXPECT_EQ(mode_of(root + "/satellite/jobs"), 01777u);
    EXPECT_EQ(mode_of(zlane + "/batch_tmp"), 01777u);
    EXPECT_EQ(mode_of(root + "/controller/common/templates"), 02775u);
    EXPECT_TRUE(fs::is_directory(root + "/controller/scheduler/active/active_eraser"));
    EXPECT_EQ(mode_of(root + "/controller/scheduler/active/active_eraser"), 01777u);
    EXPECT_EQ(mode_of(root + "/config/SSL/qmt_server_key.pem"), 0600u);
    EXPECT_EQ(mode_of(root + "/config/SSL/ca_key.pem"), 0600u);
    EXPECT_EQ(mode_of(root + "/config/scheduler_token.key"), 0600u);
    EXPECT_EQ(vxtest::read_file(root + "/config/scheduler_token.key").size(), 47u);
    std::string certificate = vxtest::read_file(root + "/config/SSL/qmt_server_cert.pem");
    EXPECT_EQ(certificate.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_TRUE(contains(vxtest::read_file(root + "/config/SSL/qmt_server_key.pem"),
                         "ENCRYPTED PRIVATE KEY"));
    EXPECT_TRUE(fs::exists(root + "/config/SSL/trusted_ca_cert.pem"));

    // The client keys are root's alone, under phrases of this installation's
    // own (not the built-in ones) kept with the registry's secret values:
    // another account reads neither.
    std::string client_phrase = registry_text("SslClientDefaultPass");
    EXPECT_EQ(client_phrase.size(), 48u) << client_phrase;
    std::string client_key = root + "/config/SSL/qmt_client_key.pem";
    EXPECT_EQ(mode_of(client_key), 0600u);
    EXPECT_TRUE(key_opens(client_key, client_phrase));
    EXPECT_FALSE(key_opens(client_key, "gulbroket"));
    // Without this the next check would pass for the wrong reason: nobody could not even enter the
    // test's directory, whatever the mode of the key.
    chmod(dir_.path().c_str(), 0755);  // other accounts reach the installation
    EXPECT_FALSE(key_opens(client_key, client_phrase, true));
    std::string engine_phrase = engine_text("ClientKeyPhrase");
    EXPECT_EQ(engine_phrase.size(), 48u) << engine_phrase;
    // The two keys are protected separately, so knowing one phrase does not open the other key.
    EXPECT_NE(engine_phrase, client_phrase);
    std::string engine_key = zlane + "/ssl/zl_client_key.pem";
    EXPECT_EQ(mode_of(engine_key), 0600u);
    EXPECT_TRUE(key_opens(engine_key, engine_phrase));
    EXPECT_FALSE(key_opens(engine_key, "vxdemoclnt"));
    EXPECT_FALSE(key_opens(engine_key, engine_phrase, true));
    std::string ordinary = ordinary_registry_text();
    // Guards the two checks below. If the file could not be read its text would be empty, and no
    // phrase would ever be found in it.
    EXPECT_FALSE(ordinary.empty());
    EXPECT_FALSE(contains(ordinary, client_phrase)) << ordinary;
    EXPECT_FALSE(contains(ordinary, engine_phrase)) << ordinary;

    // Again: what is there stays (the certificate, the secret, the phrase).
    std::string secret = vxtest::read_file(root + "/config/scheduler_token.key");
    // The same arguments again. New certificates would break the trust other hosts have in this
    // one, and a new phrase without a newly enciphered key would leave the key unreadable, so
    // everything compared below must be identical.
    ASSERT_EQ(setup(args).status, 0);
    EXPECT_EQ(vxtest::read_file(root + "/config/SSL/qmt_server_cert.pem"), certificate);
    EXPECT_EQ(vxtest::read_file(root + "/config/scheduler_token.key"), secret);
    EXPECT_EQ(registry_text("SslClientDefaultPass"), client_phrase);
    EXPECT_EQ(engine_text("ClientKeyPhrase"), engine_phrase);
    EXPECT_TRUE(key_opens(engine_key, engine_phrase));

    // A relative root would depend on the directory the tool is started from, so it is refused.
    EXPECT_EQ(setup({"ROOTDIR=relative", "SERVICES=0", "install"}).status, kNotExecutedStatus);
}

// An installation made before: its client keys readable by all and under
// the built-in phrases. Installing again enciphers them under phrases of
// its own and makes them root's; nothing else of the identity changes.
TEST_F(VxsetupTest, InstallSecuresTheClientKeysOfAnEarlierInstallation) {
    // Switching to another account for the read checks takes root's rights, so the test is left
    // out for everyone else.
    if (geteuid() != 0) GTEST_SKIP() << "another account reads the keys, as root arranges";
    chmod(dir_.path().c_str(), 0755);  // other accounts reach the installation
    std::string root = file("installed");
    std::string zlane = file("zl");
    std::vector<std::string> args = {"ROOTDIR=" + root, "ZLANEDIR=" + zlane, "ADMINGROUP=root",
                                     "SERVICES=0", "install"};
    ASSERT_EQ(setup(args).status, 0);
    std::string client_key = root + "/config/SSL/qmt_client_key.pem";
    std::string engine_key = zlane + "/ssl/zl_client_key.pem";
    // As an earlier version left them.
    auto downgrade = [](const std::string& key, const std::string& from, const std::string& to) {
        // openssl writes to a second file that then replaces the key, because writing straight
        // over its own input could destroy the key before it was read. The steps are joined by &&,
        // so a failure in one leaves the later ones undone and the result is false.
        std::string command = "openssl pkey -in '" + key + "' -passin 'pass:" + from +
                              "' -aes256 -passout 'pass:" + to + "' -out '" + key +
                              ".old' && mv '" + key + ".old' '" + key + "' && chmod 0644 '" + key +
                              "'";
        return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(downgrade(client_key, registry_text("SslClientDefaultPass"), "gulbroket"));
    ASSERT_TRUE(downgrade(engine_key, engine_text("ClientKeyPhrase"), "vxdemoclnt"));
    // Holds the client certificate. If it is unchanged after the second installation, the identity
    // was kept and just the key's protection was renewed.
    std::string public_key = vxtest::read_file(root + "/config/SSL/qmt_client_cert.pem");
    // An installation made before has no phrases in the registry. If these stayed, the second run
    // would find a phrase of its own that does not fit the key and the case would be a different
    // one.
    ASSERT_EQ(
        new_reg_delete_value("SOFTWARE\\Vantorix", "SslClientDefaultPass", REG_ROOT_LOCAL_MACHINE),
        1);
    ASSERT_EQ(new_reg_delete_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion",
                                   "ClientKeyPhrase", REG_ROOT_LOCAL_MACHINE),
              1);
    // Shows that the other account really can open both keys at this point. Without it the same
    // check after the installation could succeed because nobody never had access at all.
    ASSERT_TRUE(key_opens(client_key, "gulbroket", true)) << "the attack before the mend";
    ASSERT_TRUE(key_opens(engine_key, "vxdemoclnt", true)) << "the attack before the mend";

    tooltest::Outcome run = setup(args);
    ASSERT_EQ(run.status, 0) << run.output;
    std::string client_phrase = registry_text("SslClientDefaultPass");
    std::string engine_phrase = engine_text("ClientKeyPhrase");
    EXPECT_EQ(client_phrase.size(), 48u);
    EXPECT_EQ(engine_phrase.size(), 48u);
    for (const auto& [key, phrase, builtin] :
         {std::tuple{client_key, client_phrase, "gulbroket"},
          std::tuple{engine_key, engine_phrase, "vxdemoclnt"}}) {
        // The checks complement each other: the mode shuts other accounts out, the new phrase
        // opens the key, and the old phrase fails even for root, which shows that the key was
        // enciphered again and not just given a new mode.
        EXPECT_EQ(mode_of(key), 0600u) << key;
        EXPECT_TRUE(key_opens(key, phrase)) << key;
        EXPECT_FALSE(key_opens(key, builtin)) << key;
        EXPECT_FALSE(key_opens(key, builtin, true)) << key;
    }
    EXPECT_EQ(vxtest::read_file(root + "/config/SSL/qmt_client_cert.pem"), public_key);
    EXPECT_FALSE(contains(ordinary_registry_text(), client_phrase));
}

// The folders consoles and the organizer write belong to the
// administrators' group (made by the installation when missing), so a
// console run by an administrator keeps its preferences, templates and
// containers; continuous update is offered.
TEST_F(VxsetupTest, InstallGivesConsoleFoldersToTheAdministrators) {
    // Creating a group and giving folders to it takes root's rights.
    if (geteuid() != 0) GTEST_SKIP() << "the installation makes its group as root";
    // The process number keeps the name apart from groups on the machine and from other test runs
    // at the same time.
    std::string admins = "vxsadm" + std::to_string(getpid());
    struct GroupGuard {
        std::string name;
        // A destructor runs on each way out of the test, including a failed ASSERT, so the group
        // does not remain on the machine. The output is discarded because the group may not have
        // been created.
        ~GroupGuard() { std::system(("groupdel " + name + " >/dev/null 2>&1").c_str()); }
    } guard{admins};
    std::string root = file("installed");
    tooltest::Outcome run = setup({"ROOTDIR=" + root, "ZLANEDIR=" + file("zl"),
                                   "ADMINGROUP=" + admins, "SERVICES=0", "install"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The result points to storage of the C library that the next group lookup may overwrite, so
    // it is good for reading the group's number here but not for keeping.
    group* made = getgrnam(admins.c_str());
    ASSERT_NE(made, nullptr) << "the installation makes the group";
    // Folders that administrators write to have their group and the setgid bit. The J5/console and
    // J5/center/common folders above them stay with root at 0755, so administrators can change
    // what is inside the open ones but not replace them. EM/master is closed to everyone else.
    const struct {
        const char* folder;
        mode_t mode;
        bool admins;
    } expected[] = {
        {"console/preferences", 02775, true},
        {"console/templates", 02775, true},
        {"console/containers", 02775, true},
        {"J5/temp", 01777, false},
        {"J5/console", 0755, false},
        {"J5/console/preferences", 02775, true},
        {"J5/console/templates", 02775, true},
        {"J5/center/common", 0755, false},
        {"J5/center/common/preferences", 02775, true},
        {"J5/center/common/templates", 02775, true},
        {"EM/master", 02770, true},
    };
    for (const auto& want : expected) {
        std::string path = root + "/" + want.folder;
        struct stat info {};
        // lstat reports a link as a link, so one pointing to a suitable folder elsewhere would
        // fail the directory check.
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << want.folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << want.folder;
        EXPECT_EQ(info.st_mode & 07777, want.mode) << want.folder;
        EXPECT_EQ(info.st_uid, 0u) << want.folder;
        EXPECT_EQ(info.st_gid, want.admins ? made->gr_gid : 0u) << want.folder;
    }
    EXPECT_EQ(registry_text("ContinuousUpdateFlag"), "1");
    // Each edition's console finds its preferences (its defaults and
    // templates kept on its own host), and administrators may change them.
    for (const char* preferences :
         {"console/preferences/preferences.cf", "J5/console/preferences/preferences.cf"}) {
        std::string path = root + "/" + preferences;
        std::string text = vxtest::read_file(path);
        EXPECT_TRUE(contains(text, "Defaults location=0")) << preferences << ": " << text;
        EXPECT_TRUE(contains(text, "Template location=0")) << preferences;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << preferences;
        // Group write permission is what lets an administrator's console save its preferences in a
        // file that root created.
        EXPECT_EQ(info.st_mode & 07777, 0664u) << preferences;
        EXPECT_EQ(info.st_gid, made->gr_gid) << preferences;
    }
    // An administrator's choice stays.
    vxtest::write_file(root + "/J5/console/preferences/preferences.cf",
                       "[Location]\nDefaults location=1\n");

    // A site's own value stays.
    ASSERT_TRUE(new_reg_set_key_value("SOFTWARE\\Vantorix", "ContinuousUpdateFlag", REG_SZ, "0", 2,
                                      REG_ROOT_LOCAL_MACHINE, 0));
    ASSERT_EQ(setup({"ROOTDIR=" + root, "ZLANEDIR=" + file("zl"), "ADMINGROUP=" + admins,
                     "SERVICES=0", "install"})
                  .status,
              0);
    EXPECT_EQ(registry_text("ContinuousUpdateFlag"), "0");
    // The whole text is compared, so adding a missing setting such as the template location would
    // also count as a change to the administrator's file.
    EXPECT_EQ(vxtest::read_file(root + "/J5/console/preferences/preferences.cf"),
              "[Location]\nDefaults location=1\n");
}

// openssl's verdict on a certificate against a CA file or directory.
bool verifies(const std::string& cert, const std::string& trust_option, const std::string& trust) {
    // trust_option selects the form of the trust: -CAfile names one file holding certificates,
    // -CApath a directory in which openssl finds them by hashed names. Both forms are checked
    // because programs may use either one.
    std::string command =
        "openssl verify " + trust_option + " '" + trust + "' '" + cert + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST_F(VxsetupTest, TheEngineGetsCertificatesAndHostsTrustEachOthersAuthority) {
    std::string root = file("installed");
    std::string engine = file("zl") + "/ssl";
    ASSERT_EQ(setup({"ROOTDIR=" + root, "ZLANEDIR=" + file("zl"), "ADMINGROUP=root", "SERVICES=0",
                     "install"})
                  .status,
              0);
    std::string ssl = root + "/config/SSL";
    EXPECT_EQ(mode_of(engine + "/zl_server_key.pem"), 0600u);
    EXPECT_EQ(mode_of(engine + "/zl_client_key.pem"), 0600u)
        << "a key agent of root's signs with it for jobs";
    EXPECT_TRUE(contains(vxtest::read_file(engine + "/zl_server_key.pem"), "ENCRYPTED"));
    for (const char* cert : {"zl_server_cert.pem", "zl_client_cert.pem"}) {
        // The first two checks use the engine's own trust in both forms. The third uses that of
        // the servers, which can succeed only if the same authority issued the engine's
        // certificates.
        EXPECT_TRUE(verifies(engine + "/" + cert, "-CAfile", engine + "/trusted_ca_cert.pem"));
        EXPECT_TRUE(verifies(engine + "/" + cert, "-CApath", engine + "/trusted_ca"));
        EXPECT_TRUE(verifies(engine + "/" + cert, "-CAfile", ssl + "/trusted_ca_cert.pem"))
            << "one authority for the host's servers and its engine";
    }

    // Another installation's authority and a certificate it issued.
    std::string peer = file("peer");
    fs::create_directories(peer);
    // Makes a self-signed authority and then a certificate signed by it, without the tool's help.
    // The extensions mark the first as an authority, which the import insists on. -nodes leaves
    // the keys unenciphered so that openssl asks for no phrase.
    std::string make_peer =
        "cd '" + peer +
        "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout ca.key -out ca.pem -days 30 -subj '/CN=Vantorix CA peer' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
        ">/dev/null 2>&1 && openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout leaf.key -subj '/CN=peer' -out leaf.csr >/dev/null 2>&1 && openssl x509 -req "
        "-in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -out leaf.pem "
        ">/dev/null 2>&1";
    ASSERT_EQ(std::system(make_peer.c_str()), 0);
    // The peer must be unknown before the import, or the checks after it would prove nothing.
    ASSERT_FALSE(verifies(peer + "/leaf.pem", "-CAfile", ssl + "/trusted_ca_cert.pem"));

    tooltest::Outcome trusted = setup({"PEER_CA=" + peer + "/ca.pem", "trust_ca"});
    ASSERT_EQ(trusted.status, 0) << trusted.output;
    // One import has to reach four places: the file and the directory of the servers and those of
    // the engine. In each of them the peer's certificate and the host's own must both verify, so
    // an import that replaced the trust instead of extending it would fail.
    for (const auto& [option, trust] : std::vector<std::pair<std::string, std::string>>{
             {"-CAfile", ssl + "/trusted_ca_cert.pem"},
             {"-CApath", ssl + "/cert"},
             {"-CAfile", engine + "/trusted_ca_cert.pem"},
             {"-CApath", engine + "/trusted_ca"}}) {
        EXPECT_TRUE(verifies(peer + "/leaf.pem", option, trust)) << option << " " << trust;
        EXPECT_TRUE(verifies(ssl + "/qmt_server_cert.pem", option, trust))
            << "its own authority stays: " << trust;
    }

    // Once is enough: a second import changes nothing.
    std::string file_before = vxtest::read_file(ssl + "/trusted_ca_cert.pem");
    // openssl numbers entries with the same hash, as in .0 and .1, so a second copy of the
    // authority would show as one more file in the directory.
    size_t hashed = std::distance(fs::directory_iterator(ssl + "/cert"), fs::directory_iterator());
    ASSERT_EQ(setup({"PEER_CA=" + peer + "/ca.pem", "trust_ca"}).status, 0);
    EXPECT_EQ(vxtest::read_file(ssl + "/trusted_ca_cert.pem"), file_before);
    EXPECT_EQ(std::distance(fs::directory_iterator(ssl + "/cert"), fs::directory_iterator()),
              static_cast<long>(hashed));

    // Only authorities are trusted; a missing file is refused.
    for (const std::string& refused : {peer + "/leaf.pem", peer + "/missing.pem", std::string()})
        EXPECT_EQ(setup({"PEER_CA=" + refused, "trust_ca"}).status, kNotExecutedStatus) << refused;
    // The refused files were a certificate that is no authority, a missing file and an empty name.
    // None of them may have left anything in the trust.
    EXPECT_EQ(vxtest::read_file(ssl + "/trusted_ca_cert.pem"), file_before);
}

// --- The package's maintainer scripts ------------------------------------

TEST_F(VxsetupTest, MaintainerScriptsOnAStagingRoot) {
    // A staging root whose common directory holds the build's program and
    // libraries, as the package puts them there.
    std::string staging = file("staging");
    fs::create_directories(staging + "/common");
    // Links are enough here, since the scripts run what they find under the staging root. The
    // purge step below can then empty the directory without touching the build.
    fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/vxsetup", staging + "/common/vxsetup");
    for (const auto& entry : fs::directory_iterator(VX_TOOLS_LIB_DIR))
        if (entry.path().extension() == ".so")
            fs::create_symlink(entry.path(),
                               staging + "/common/" + entry.path().filename().string());
    // The service hosts, as the package puts them.
    fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/hubservice",
                       staging + "/common/hubservice");
    fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/servicectl",
                       staging + "/common/servicectl");
    fs::create_directories(staging + "/controller/scheduler/bin");
    for (const char* program : {"planservice", "perflauncher"})
        fs::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/" + program,
                           staging + "/controller/scheduler/bin/" + program);
    std::string units = file("units");
    fs::create_directories(units);
    vxtest::write_file(services(), "ftp\t21/tcp\n");
    // With root as the administrators' group the scripts need not create one on the machine
    // running the test.
    set_setting("AdminGroup", "root");
    std::string state = file("state");
    // Runs a maintainer script with /bin/sh, as a package manager would, with variables that
    // direct the root, the state and the unit files into the test's directory. The rest of the
    // environment is handed on, and each script has an output file of its own.
    auto script = [&](const char* name, std::vector<std::string> args) {
        std::string path = std::string(VX_SETUP_DEBIAN_DIR) + "/" + name;
        std::vector<std::string> words = {"/bin/sh", path};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<std::string> environment = {
            "VX_INSTALL_ROOT=" + staging, "VX_STATE_DIR=" + state, "VX_SYSTEMD_UNIT_DIR=" + units};
        for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
        return run_program(words, environment, file(std::string(name) + ".out"));
    };

    // dpkg passes the previously configured version as the second word, and it is empty for a
    // first installation.
    tooltest::Outcome configured = script("postinst", {"configure", ""});
    ASSERT_EQ(configured.status, 0) << configured.output;
    EXPECT_TRUE(contains(vxtest::read_file(services()), "vantorix$cm\t2837/tcp\n"));
    EXPECT_TRUE(contains(vxtest::read_file(staging + "/config/server.conf"),
                         "Allow new process creation=TRUE"));
    EXPECT_TRUE(fs::exists(staging + "/config/vx_mail.cf"));
    EXPECT_TRUE(fs::exists(staging + "/config/SSL/qmt_server_cert.pem"));
    // The state directory lies outside the staging root, so the program put there is still
    // available to the purge, which runs when common has been emptied.
    EXPECT_TRUE(fs::exists(state + "/vxsetup"));
    EXPECT_TRUE(contains(vxtest::read_file(staging + "/logs/setup.log"), "install: "));
    const char* const kServices[] = {"Vantorix Server", "Vantorix Scheduler",
                                     "Vantorix Performance Server"};
    auto defined = [](const std::string& service) {
        char* value = nullptr;
        uint32_t count = 0;
        std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + service;
        // A service counts as defined when its key has an ImagePath. A miss leaves errors on the
        // stack, which are cleared so that they do not appear in a later message.
        bool found = new_reg_get_key_value(key.c_str(), "ImagePath", &value, &count,
                                           REG_ROOT_LOCAL_MACHINE) != 0;
        if (found) new_reg_free(&value);
        err_clear_error_stack();
        return found;
    };
    for (const char* service : kServices) EXPECT_TRUE(defined(service)) << service;
    auto unit_files = [&] {
        // Goes into subdirectories and counts everything that is not a directory, so unit files
        // left at any depth are noticed by the later check for 0.
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(units))
            if (!entry.is_directory()) ++files;
        return files;
    };
    EXPECT_GT(unit_files(), 0u);

    // The removal holds the jobs and stops "the system's processes": here
    // a name no process has.
    write_process_names(staging + "/config/process_names.cf", "vxsetup-no-such-process");
    tooltest::Outcome removed = script("prerm", {"remove"});
    ASSERT_EQ(removed.status, 0) << removed.output;
    // Shows that the script put the jobs on hold before the removal. The services and their unit
    // files must then be gone together, since a unit without its service would fail at each start.
    EXPECT_TRUE(contains(vxtest::read_file(staging + "/config/server.conf"), "Stop All Jobs=TRUE"));
    for (const char* service : kServices) EXPECT_FALSE(defined(service)) << service;
    EXPECT_EQ(unit_files(), 0u) << "their units go with them";

    // The purge runs once the package's files are gone.
    vxtest::write_file(staging + "/satellite/jobs/left", "x");
    // The entries are links, and removing them leaves the build's files in place. From here on the
    // script cannot use the program or the libraries from common.
    for (const auto& entry : fs::directory_iterator(staging + "/common")) fs::remove(entry.path());
    tooltest::Outcome purged = script("postrm", {"purge"});
    ASSERT_EQ(purged.status, 0) << purged.output;
    EXPECT_TRUE(fs::is_empty(staging + "/satellite/jobs"));
    // The purge removes its own state last of all that is checked here, so nothing of the package
    // is left outside the root.
    EXPECT_FALSE(fs::exists(state));
}

}  // namespace
