// The scanner's watch mode as the job engine meets it: the real program on
// temporary trees, asked for its lists and told to end through the files of
// the job directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <keytables.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until the condition holds or ninety seconds pass (a loaded machine).
template <typename Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void set_registry(const std::string& name, const std::string& value) {
    ASSERT_EQ(
        new_reg_set_key_value("SOFTWARE\\Vantorix", name.c_str(), REG_SZ, value.c_str(),
                              static_cast<uint32_t>(value.size() + 1), REG_ROOT_LOCAL_MACHINE, 0),
        1)
        << err_get_error_msg();
}

class WatchMode : public ::testing::Test {
  public:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", temp_.file("registry").c_str(), 1);
        keytables_names_clean();
        fs::create_directories(source_);
        fs::create_directories(job_);
        conf_allocate_handle(&params_);
        conf_set_table(params_, GetScannerTable(), GetScannerNum());
        conf_set_string_field_by_const(params_, 6, source_.c_str());
        conf_set_int_field_by_const(params_, 50, 1);
        conf_set_bool_field_by_const(params_, 18, 1);
        set_lines(30, {job_});
        set_lines(7, {"skip*"});
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        conf_free_handle(&params_);
    }

    void set_lines(int32_t key, const std::vector<std::string>& lines) {
        std::vector<char*> list;
        for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
        list.push_back(nullptr);
        conf_set_ml_string_field_by_const(params_, key, list.data(), nullptr);
    }

    std::string job_file(const char* name) const { return job_ + "/" + name; }
    std::string in_source(const std::string& name) const { return source_ + "/" + name; }

    // Starts the scanner and waits until it watches (its first answer).
    void start() {
        ASSERT_EQ(conf_write(params_, job_file("dirwatch.cf").c_str()), 1);
        std::string program = DIRWATCH_PROGRAM;
        std::string param = job_file("dirwatch.cf");
        char* argv[] = {program.data(), param.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }

    // One request: the scanner deletes the request once its lists stand.
    void request() {
        vxtest::write_file(job_file("scanner_out.info"), "");
        ASSERT_TRUE(eventually([&] { return !fs::exists(job_file("scanner_out.info")); }))
            << "the scanner did not answer";
    }
    std::string request_list(const char* name = "real_time_list.rpl") {
        request();
        return vxtest::read_file(job_file(name));
    }

    // The scanner's exit code once it has ended (-1 when it does not).
    int ended() {
        int status = 0;
        bool done = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!done) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string exit_message() {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetScannerTable(), GetScannerNum());
        std::string text;
        char* message = nullptr;
        if (conf_read_file_to_handle(handle, job_file("dirwatch.cf").c_str()) &&
            conf_get_ml_string_field_by_const_as_string(handle, 32, &message) && message)
            text = message;
        cv_free(&message);
        conf_free_handle(&handle);
        return text;
    }

    // A socket bound at a name of the source (its process is gone since).
    void make_socket(const std::string& name) {
        int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::string path = in_source(name);
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(sock);
    }

    vxtest::TempDir temp_;
    std::string source_ = temp_.file("source");
    std::string job_ = temp_.file("job");
    conf_handle* params_ = nullptr;
    pid_t pid_ = 0;
};

TEST_F(WatchMode, AnswersWithTheNamesThatChangedSinceTheLastRequest) {
    vxtest::write_file(in_source("old.txt"), "1");
    vxtest::write_file(in_source("gone.txt"), "1");
    fs::create_directories(in_source("skipped"));
    start();
    EXPECT_EQ(request_list(), "");

    vxtest::write_file(in_source("old.txt"), "2");
    fs::remove(in_source("gone.txt"));
    vxtest::write_file(in_source("new.txt"), "x");
    vxtest::write_file(in_source(".hidden"), "x");
    vxtest::write_file(in_source("skipped/file"), "x");
    fs::create_directories(in_source("dir/deeper"));
    vxtest::write_file(in_source("dir/deeper/inside.txt"), "x");
    EXPECT_EQ(request_list(),
              "dir\ndir/deeper\ndir/deeper/inside.txt\ngone.txt\nnew.txt\nold.txt\n");

    // The next answer holds only what changed since; the new directory is
    // watched now.
    vxtest::write_file(in_source("dir/deeper/later.txt"), "x");
    EXPECT_EQ(request_list(), "dir/deeper/later.txt\n");

    // A directory moved away takes its watches along: names below it no
    // longer change here.
    fs::rename(in_source("dir"), temp_.file("moved"));
    vxtest::write_file(temp_.file("moved/deeper/after.txt"), "x");
    EXPECT_EQ(request_list(), "dir\n");

    vxtest::write_file(job_file("scanner_exit.info"), "");
    EXPECT_EQ(ended(), 0);
    EXPECT_EQ(exit_message(), "Vantorix Event Driven Agent ended on request");
}

// Beside its changed names the scanner lists those whose contents may have
// been written: everything but an attribute change alone (mode, time).
TEST_F(WatchMode, ListsTheWrittenNamesApartFromAttributeChanges) {
    for (const char* name : {"chmod.txt", "rewritten.txt", "replaced.txt", "touched.txt"})
        vxtest::write_file(in_source(name), "old text");
    start();
    request();

    fs::permissions(in_source("chmod.txt"), fs::perms::owner_read | fs::perms::owner_write);
    timespec times[2] = {{1000, 100000000}, {1000, 100000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, in_source("touched.txt").c_str(), times, 0), 0);
    vxtest::write_file(in_source("rewritten.txt"), "new text");
    vxtest::write_file(in_source("replacing.tmp"), "new text");
    fs::rename(in_source("replacing.tmp"), in_source("replaced.txt"));
    vxtest::write_file(in_source("new.txt"), "x");
    EXPECT_EQ(request_list(),
              "chmod.txt\nnew.txt\nreplaced.txt\nreplacing.tmp\nrewritten.txt\ntouched.txt\n");
    EXPECT_EQ(vxtest::read_file(job_file("real_time_written.rpl")),
              "new.txt\nreplaced.txt\nreplacing.tmp\nrewritten.txt\n");

    // Each answer is written afresh.
    EXPECT_EQ(request_list("real_time_written.rpl"), "");
}

// A name no list can carry (a line break would forge a line, another
// control character makes the comparison refuse the list) is left out of
// both lists: its folder stands for it, whose listing names it. A socket is listed as
// a name: the listing passes it over and names it.
TEST_F(WatchMode, ListsTheFolderOfANameNoListCanCarry) {
    fs::create_directories(in_source("sub"));
    start();
    request();
    for (const char* name : {"sub/line\nbreak.txt", "sub/tab\there", "sub/ok.txt"})
        vxtest::write_file(in_source(name), "x");
    fs::create_directories(in_source("sub/ctl\001dir"));
    vxtest::write_file(in_source("sub/ctl\001dir/inner.txt"), "x");
    make_socket("sub/sock");
    EXPECT_EQ(request_list(), "sub\nsub/ok.txt\nsub/sock\n");
    EXPECT_EQ(vxtest::read_file(job_file("real_time_written.rpl")), "sub\nsub/ok.txt\nsub/sock\n");
    EXPECT_FALSE(fs::exists(job_file("scanner_force_sweep.info")));
}

// At the top of the source no folder can stand for such a name: the
// scanner asks for a full synchronization (whose listing names it) and
// waits to be told to end; so does version 0, whose lines each name one
// item, which passes sockets and pipes over and names them apart.
TEST_F(WatchMode, ANameNoListCanCarryAtTheTopAsksForAFullSynchronization) {
    for (int version : {1, 0}) {
        SCOPED_TRACE(version);
        fs::remove_all(source_);
        fs::create_directories(in_source("sub"));
        fs::remove(job_file("scanner_force_sweep.info"));
        conf_set_int_field_by_const(params_, 50, version);
        start();
        request();
        make_socket("sub/sock");
        ASSERT_EQ(::mkfifo(in_source("sub/pipe").c_str(), 0644), 0);
        vxtest::write_file(in_source("sub/a.txt"), "abc");
        if (version == 0) {
            // The picture lists pass the socket and the pipe over; the
            // list beside them names both for the exclusion report.
            request();
            EXPECT_EQ(vxtest::read_file(job_file("source_action.rpl")), "T F 3 sub/a.txt\n");
            EXPECT_EQ(vxtest::read_file(job_file("scanner_ignore_list.rpl")),
                      "s u sub/pipe\ns u sub/sock\n");
        }
        vxtest::write_file(in_source(version == 0 ? "sub/tab\there" : "top\nname"), "x");
        request();
        ASSERT_TRUE(eventually([&] { return fs::exists(job_file("scanner_force_sweep.info")); }));
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "it must wait for the exit request";
        vxtest::write_file(job_file("scanner_exit.info"), "");
        EXPECT_EQ(ended(), 0);
        fs::remove(job_file("scanner_exit.info"));
    }
}

TEST_F(WatchMode, NeverFollowsALinkOutOfTheSource) {
    fs::create_directories(temp_.file("outside"));
    fs::create_directory_symlink(temp_.file("outside"), in_source("link"));
    start();
    request();
    vxtest::write_file(temp_.file("outside/file"), "x");
    fs::create_directories(temp_.file("outside2"));
    fs::create_directory_symlink(temp_.file("outside2"), in_source("link2"));
    vxtest::write_file(temp_.file("outside2/file"), "x");
    EXPECT_EQ(request_list(), "link2\n");
}

TEST_F(WatchMode, VersionZeroAnswersWithPictureListsByTheJobsLogic) {
    struct Case {
        int logic;
        bool purge_folders;
        const char* source;
        const char* target;
    } cases[] = {
        {0, true, "T D 0 a\nT F 3 a/new\n", "A F 0 gone\nA F 0 d/f\nA D 0 d\n"},
        {0, false, "T D 0 a\nT F 3 a/new\n", "A F 0 gone\nA F 0 d/f\n"},
        {1, true, "T D 0 a\nT F 3 a/new\n", ""},
        {2, true, "", "A F 0 gone\nA F 0 d/f\nA D 0 d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logic);
        fs::remove_all(source_);
        fs::create_directories(in_source("d"));
        vxtest::write_file(in_source("d/f"), "x");
        vxtest::write_file(in_source("gone"), "x");
        conf_set_int_field_by_const(params_, 50, 0);
        std::vector<int32_t> logic = {c.logic};
        conf_set_ml_int_field_by_const(params_, 31, logic.data(), 1, nullptr);
        conf_set_bool_field_by_const(params_, 33, c.purge_folders ? 1 : 0);
        start();
        request();
        fs::create_directories(in_source("a"));
        vxtest::write_file(in_source("a/new"), "abc");
        fs::remove_all(in_source("d"));
        fs::remove(in_source("gone"));
        request();
        EXPECT_EQ(vxtest::read_file(job_file("source_action.rpl")), c.source);
        EXPECT_EQ(vxtest::read_file(job_file("target_action.rpl")), c.target);
        vxtest::write_file(job_file("scanner_exit.info"), "");
        EXPECT_EQ(ended(), 0);
        fs::remove(job_file("scanner_exit.info"));
    }
}

TEST_F(WatchMode, EndsByItselfWhenItCannotGoOn) {
    struct Case {
        const char* what;
        int version;
        void (*cause)(WatchMode&);
        const char* message;
    } cases[] = {
        {"unknown version", 2, nullptr, "Unsupported scanner version was found"},
        {"source removed", 1, [](WatchMode& t) { fs::remove_all(t.source_); }, "no longer exists"},
        {"job no longer active", 1,
         [](WatchMode& t) {
             fs::remove(t.temp_.file("root/controller/scheduler/private/j9.active"));
         },
         "Vantorix Event Driven Agent found that the Job is not active anymore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The job lives in the scheduler's active directory, which keeps
        // its ".active" file while the job is active.
        set_registry("RootDir", temp_.file("root"));
        keytables_names_clean();
        job_ = temp_.file("root/controller/scheduler/active/j9");
        fs::create_directories(job_);
        fs::create_directories(temp_.file("root/controller/scheduler/private"));
        vxtest::write_file(temp_.file("root/controller/scheduler/private/j9.active"), "");
        fs::create_directories(source_);
        set_lines(30, {job_});
        conf_set_int_field_by_const(params_, 50, c.version);
        start();
        if (c.cause) {
            request();
            c.cause(*this);
        }
        EXPECT_EQ(ended(), 1);
        EXPECT_NE(exit_message().find(c.message), std::string::npos) << exit_message();
    }
}

// A continuous job's user list is read as the snapshot reads it, so the
// changes of every name it covers are reported: a UTF-8 mark is no part of
// the first name, a UTF-16LE list is converted, and "\", edge blanks and
// bytes above 0x7F are the names' own.
TEST_F(WatchMode, ReportsTheNamesOfItsUserListWhateverFormTheListHas) {
    std::u16string wide = u"a\\b\r\n\u00e9t\u00e9\r\n edge \r\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t unit : wide) {
        utf16.push_back(static_cast<char>(unit & 0xFF));
        utf16.push_back(static_cast<char>(unit >> 8));
    }
    const struct {
        const char* what;
        std::string list;
    } forms[] = {
        {"bytes after a UTF-8 mark",
         "\xEF\xBB\xBF"
         "a\\b\n\xC3\xA9t\xC3\xA9\n edge \n"},
        {"UTF-16LE", utf16},
    };
    conf_set_int_field_by_const(params_, 34, 3);
    conf_set_string_field_by_const(params_, 35, temp_.file("users.lst").c_str());
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        fs::remove(job_file("scanner_exit.info"));
        vxtest::write_file(temp_.file("users.lst"), form.list);
        start();
        request();
        for (const char* name : {"a\\b", "\xC3\xA9t\xC3\xA9", " edge ", "other"})
            vxtest::write_file(in_source(name), form.what);
        EXPECT_EQ(request_list(), " edge \na\\b\n\xC3\xA9t\xC3\xA9\n");
        vxtest::write_file(job_file("scanner_exit.info"), "");
        EXPECT_EQ(ended(), 0);
    }
}

TEST_F(WatchMode, AChangedUserListAsksForASweepAndWaitsToBeToldToEnd) {
    vxtest::write_file(temp_.file("users.lst"), "wanted\n");
    conf_set_int_field_by_const(params_, 34, 3);
    conf_set_string_field_by_const(params_, 35, temp_.file("users.lst").c_str());
    fs::create_directories(in_source("wanted"));
    start();
    request();
    vxtest::write_file(in_source("wanted/a"), "x");
    vxtest::write_file(in_source("other"), "x");
    EXPECT_EQ(request_list(), "wanted/a\n");

    vxtest::write_file(temp_.file("users.lst"), "wanted\nother\n");
    ASSERT_TRUE(eventually([&] { return fs::exists(job_file("scanner_force_sweep.info")); }));
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "it must wait for the exit request";
    vxtest::write_file(job_file("scanner_exit.info"), "");
    EXPECT_EQ(ended(), 0);
}

}  // namespace
