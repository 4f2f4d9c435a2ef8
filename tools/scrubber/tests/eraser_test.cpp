// The eraser as the scheduler runs it over the erase files of its directory.
#include "eraser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "fake_hub.h"
#include "fake_scheduler.h"
#include "keytables.h"
#include "plantables.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Outcome;

// Default password of an EraseSpec, and the one make_user() gives the new account, so a spec that
// names that account authenticates unless a test changes something. It stands between single
// quotes in a shell command there, so it must not contain one.
constexpr const char kOwnerPassword[] = "Er4se-me!";

// What write_erase_file() puts into an erase file. Left alone, the defaults make a file that is
// due at once and whose data is local; a test fills in the root and the purge list and changes
// just what it is about.
struct EraseSpec {
    bool download = true;
    std::string root;
    std::vector<std::string> purge;
    std::string user = "nobody";
    std::string password = kOwnerPassword;
    std::string prefix;         // "Unique File Name"; "" for the file's own path
    std::string stored_prefix;  // what the stored password begins with, when not that
    // Seconds since the epoch: 1 is long past, so the file is due. Tests that need a file to wait
    // use the present time plus 3600.
    int32_t purge_time = 1;
    bool auto_erase = false;
    std::string job_id = "J9";
    std::string node = "127.0.0.1";
    int port = 0;
};

// Runs the tool over a directory of erase files and judges it by what stays behind: the exit
// status, exit_info, report.log, the erase files and the data. Tests that erase as the data's
// owner also need a real account, which make_user() adds and TearDown() removes.
class Eraser : public tooltest::ToolTest {
  protected:
    // The tool ends with code 1 when it cannot read job.cf, so a plain one is written for each
    // test. The trace tests write their own over it.
    void SetUp() override {
        ToolTest::SetUp();
        write_job_cf();
    }
    // user_ is empty unless make_user() got past its root check, so a run without root never calls
    // userdel. A failing userdel is ignored and does not fail the test.
    void TearDown() override {
        if (!user_.empty()) {
            [[maybe_unused]] int ignored = system(("userdel " + user_ + " 2>/dev/null").c_str());
        }
        ToolTest::TearDown();
    }

    // Tests put files here without making the folder, so it has to exist once SetUp() is done.
    std::string eraser_dir() const { return root() + "/controller/scheduler/active/active_eraser"; }
    std::string erase_file(const std::string& name) const { return eraser_dir() + "/" + name; }

    // The default of 10 is what the retry test counts on: ten runs raise the counter and the
    // eleventh gives up. The ASSERT macros return from this helper alone, not from the calling
    // test, and they compile only in a function returning void.
    void write_job_cf(int retries = 10) {
        conf_handle* handle = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&handle));
        ASSERT_TRUE(conf_set_table(handle, GetEraserProgTable(), GetEraserProgNum()));
        // Key 5 is kRetries of scrubber.cpp, which that file keeps in its unnamed namespace; the
        // number is repeated here and has to change with it.
        EXPECT_TRUE(conf_set_int_field_by_const(handle, 5, retries));
        EXPECT_TRUE(conf_write(handle, work_file("job.cf").c_str()));
        conf_free_handle(&handle);
    }

    // Writes a complete erase file under the given name, so a second call with the same name
    // replaces the purge list and the other fields set here.
    void write_erase_file(const std::string& name, const EraseSpec& spec) {
        std::string path = erase_file(name);
        std::vector<char*> purge;
        for (const std::string& entry : spec.purge)
            purge.push_back(const_cast<char*>(entry.c_str()));
        // The list is an array of pointers ended by a null, so an empty purge list is the null
        // alone. The pointers borrow the strings of spec.purge, which outlives the call.
        purge.push_back(nullptr);
        // The stored password is a prefix followed by the password itself. The prefix is
        // stored_prefix if set, else prefix, else the file's own path: "wrong.erase" with password
        // "wrong" stores its full path followed by "wrong".
        std::string stored = (!spec.stored_prefix.empty() ? spec.stored_prefix
                              : spec.prefix.empty()       ? path
                                                          : spec.prefix) +
                             spec.password;
        conf_handle* h = nullptr;
        ASSERT_TRUE(conf_allocate_handle(&h));
        ASSERT_TRUE(conf_set_table(h, GetEraserTable(), GetEraserNum()));
        using namespace scrubber;
        EXPECT_TRUE(conf_set_string_field_by_const(h, kUserName, spec.user.c_str()));
        EXPECT_TRUE(conf_set_string_field_by_const(h, kPassword, stored.c_str()));
        EXPECT_TRUE(conf_set_string_field_by_const(h, kNodeToEraseIn, spec.node.c_str()));
        EXPECT_TRUE(conf_set_bool_field_by_const(h, kDownload, spec.download));
        EXPECT_TRUE(conf_set_int_field_by_const(h, kPurgeTime, spec.purge_time));
        EXPECT_TRUE(conf_set_ml_string_field_by_const(h, kPurgeList, purge.data(), nullptr));
        EXPECT_TRUE(conf_set_string_field_by_const(h, kPurgeListRoot, spec.root.c_str()));
        EXPECT_TRUE(conf_set_string_field_by_const(h, kJobName, "nightly"));
        EXPECT_TRUE(conf_set_string_field_by_const(h, kJobId, spec.job_id.c_str()));
        EXPECT_TRUE(conf_set_int_field_by_const(h, kJobTime, 1700000000));
        EXPECT_TRUE(conf_set_string_field_by_const(h, kPurgedEntity, "Target temporary directory"));
        // This takes prefix or the path but never stored_prefix. Setting stored_prefix therefore
        // makes a file whose password begins with something other than its own unique name.
        EXPECT_TRUE(conf_set_string_field_by_const(
            h, kUniqueFileName, spec.prefix.empty() ? path.c_str() : spec.prefix.c_str()));
        EXPECT_TRUE(conf_set_int_field_by_const(h, kEraserPort, spec.port));
        EXPECT_TRUE(conf_set_bool_field_by_const(h, kAutoErase, spec.auto_erase));
        EXPECT_TRUE(conf_write(h, path.c_str())) << err_get_error_msg();
        conf_free_handle(&h);
    }

    // A field of an erase file as it now stands.
    int32_t retries_of(const std::string& name) {
        return int_field(name, scrubber::kNumberOfRetries);
    }
    // The result stays -1 when the file cannot be read, so a vanished erase file cannot pass for
    // one with a retry count.
    int32_t int_field(const std::string& name, int32_t key) {
        conf_handle* h = nullptr;
        int32_t value = -1;
        if (conf_allocate_handle(&h) && conf_set_table(h, GetEraserTable(), GetEraserNum()) &&
            conf_read_file_to_handle(h, erase_file(name).c_str()))
            conf_get_int_field_by_const(h, key, &value);
        conf_free_handle(&h);
        return value;
    }
    // The strings are copied before the handle is freed. An unreadable file and an empty list both
    // come back empty, so only a comparison with a filled list proves that the file was read.
    std::vector<std::string> purge_list_of(const std::string& name) {
        conf_handle* h = nullptr;
        char** list = nullptr;
        std::vector<std::string> result;
        if (conf_allocate_handle(&h) && conf_set_table(h, GetEraserTable(), GetEraserNum()) &&
            conf_read_file_to_handle(h, erase_file(name).c_str()) &&
            conf_get_ml_string_field_by_const(h, scrubber::kPurgeList, &list))
            for (char** at = list; at && *at; ++at) result.push_back(*at);
        conf_free_handle(&h);
        return result;
    }

    // One pass of the eraser. The tool removes exit_info at its start, so what exit_info() shows
    // afterwards belongs to the latest run.
    Outcome run() { return run_tool("scrubber", {}); }
    std::string report() { return vxtest::read_file(work_file("report.log")); }
    bool reported(const std::string& text) { return report().find(text) != std::string::npos; }

    // A second user who owns the data to erase; needs root.
    bool make_user() {
        if (geteuid() != 0) return false;
        // The process id keeps test processes running side by side from sharing an account. The
        // name is set before useradd runs, so TearDown() also cleans up when a later step fails.
        user_ = "vxerase" + std::to_string(getpid());
        // With -N the account gets no group of its own but "users", the group give() hands files
        // to. The password is set only if useradd succeeded, and a failure of either makes the
        // result false, on which the tests skip.
        std::string command = "useradd -M -N -g users -d /nonexistent -s /usr/sbin/nologin " +
                              user_ + " && echo '" + user_ + ":" + kOwnerPassword + "' | chpasswd";
        return system(command.c_str()) == 0;
    }
    // Needs make_user() first. It changes what exists at the time of the call; whatever a test
    // creates later stays root's.
    void give(const std::string& path) {
        std::string command = "chown -R " + user_ + ":users " + path;
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string user_;
};

TEST_F(Eraser, AnEmptyDirectoryIsASuccessWithoutExpiryLines) {
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_EQ(exit_info().code, 3);
    EXPECT_EQ(exit_info().message, "Vantorix Eraser exited successfully");
    EXPECT_TRUE(reported("Starting Vantorix Eraser"));
    EXPECT_TRUE(reported("Vantorix Eraser completed successfully"));
    // This line belongs to a scan that met an erase file not yet due, as the tests below show; an
    // empty directory must not produce it.
    EXPECT_FALSE(reported("No data is expired"));

    // Here the tool runs without its working directory variable. It returns 1 before it has a
    // place for exit_info, so only its printed output can be checked.
    Outcome missing = run_tool("scrubber", {}, {}, true);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("ERROR: environment variable VX_JOB_WORKING_DIR missing"),
              std::string::npos);
}

// The eraser runs as root and its "Debug File" comes from server.conf,
// which an administrator may write: it names a file of the logs folder,
// whatever place the value points at.
TEST_F(Eraser, ItsTraceGoesIntoTheLogsFolderWhateverTheSettingNames) {
    fs::create_directories(root() + "/logs");
    // The target lies outside the logs folder. Only its last name, "root_file", may survive into
    // the trace's path, so the old bytes must stay and a new file of that name must appear in the
    // logs.
    std::string target = file("root_file");
    vxtest::write_file(target, "root's bytes\n");
    conf_handle* handle = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&handle));
    ASSERT_TRUE(conf_set_table(handle, GetEraserProgTable(), GetEraserProgNum()));
    // Keys 1, 2 and 3 are kActivateTrace, kDebugFile and kDebugMask of scrubber.cpp. Without the
    // first, start_debugging() returns before it looks at the file name.
    EXPECT_TRUE(conf_set_bool_field_by_const(handle, 1, 1));
    EXPECT_TRUE(conf_set_string_field_by_const(handle, 2, target.c_str()));
    EXPECT_TRUE(conf_set_string_field_by_const(handle, 3, "ALL"));
    EXPECT_TRUE(conf_write(handle, work_file("job.cf").c_str()));
    conf_free_handle(&handle);
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_EQ(vxtest::read_file(target), "root's bytes\n");
    EXPECT_TRUE(fs::exists(root() + "/logs/root_file")) << "the trace is in the logs folder";
}

// Without a "Debug File" the trace is "debug.rpl" of the working folder,
// where every job may leave files: what another account put in its place
// (a FIFO, a file of its own, a link) is neither waited on nor written,
// and the eraser says it cannot trace; its own file is appended to.
TEST_F(Eraser, ItsDefaultTraceTakesOnlyItsOwnFile) {
    conf_handle* handle = nullptr;
    ASSERT_TRUE(conf_allocate_handle(&handle));
    ASSERT_TRUE(conf_set_table(handle, GetEraserProgTable(), GetEraserProgNum()));
    // Key 2 is left unset on purpose: an empty file name is what sends start_debugging() to
    // open_default_trace().
    EXPECT_TRUE(conf_set_bool_field_by_const(handle, 1, 1));
    EXPECT_TRUE(conf_set_string_field_by_const(handle, 3, "ALL"));
    EXPECT_TRUE(conf_write(handle, work_file("job.cf").c_str()));
    conf_free_handle(&handle);
    std::string trace = work_file("debug.rpl");
    std::string target = file("root_file");
    vxtest::write_file(target, "root's bytes\n");
    // Each plant is refused at its own step. The FIFO has no reader, so a non-blocking open for
    // writing fails instead of waiting; the link fails on O_NOFOLLOW; the other account's file is
    // turned down at the latest by its owner, 65534, which is not the eraser's.
    struct Planted {
        const char* what;
        std::function<void()> plant;
    } planted[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(trace.c_str(), 0666), 0); }},
        {"another account's file",
         [&] {
             vxtest::write_file(trace, "theirs\n");
             ASSERT_EQ(chown(trace.c_str(), 65534, 65534), 0);
         }},
        {"a link", [&] { fs::create_symlink(target, trace); }},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.what);
        // Clears the plant of the round before. It removes a link itself and not its target, and a
        // missing file is no error in the first round.
        fs::remove(trace);
        p.plant();
        Outcome outcome = run();
        // A trace that cannot be opened ends the run with kFailure before any scan.
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find("Failed to initialize Vantorix Eraser"), std::string::npos)
            << outcome.output;
        // symlink_status() does not follow the link, so only the other account's file is read
        // here. Reading the FIFO would block, and the link's target is checked after the loop.
        if (fs::is_regular_file(fs::symlink_status(trace))) {
            EXPECT_EQ(vxtest::read_file(trace), "theirs\n");
        }
    }
    EXPECT_EQ(vxtest::read_file(target), "root's bytes\n");
    // With the link gone the eraser creates the file itself: a regular file, its own, with one
    // name, which passes all three checks.
    fs::remove(trace);
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_FALSE(vxtest::read_file(trace).empty()) << "its own trace is written";
}

TEST_F(Eraser, FilesNotDueAndHeldLocksStayOrphanLocksGo) {
    EraseSpec later;
    later.root = file("data");
    later.purge_time = static_cast<int32_t>(time(nullptr) + 3600);
    write_erase_file("later.erase", later);
    vxtest::write_file(erase_file("gone.erase.lock"), "");
    vxtest::write_file(erase_file("held.erase.lock"), "");
    int held = open(erase_file("held.erase.lock").c_str(), O_RDWR);
    // The zeroed struct locks from offset 0, and l_pid has to be 0 for an F_OFD_SETLK lock. Such a
    // lock belongs to the open file description, so it lasts until `held` is closed and must stay
    // open across the run.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_len = 1;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    Outcome outcome = run();
    close(held);
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_TRUE(fs::exists(erase_file("later.erase")));
    EXPECT_FALSE(fs::exists(erase_file("gone.erase.lock")));
    EXPECT_TRUE(fs::exists(erase_file("held.erase.lock"))) << "a writer still holds it";
    EXPECT_TRUE(reported("Searching for expired data"));
    EXPECT_TRUE(reported("No data is expired"));
}

TEST_F(Eraser, AnUnreadableEraseFileIsReportedAndTheScanGoesOn) {
    // A directory cannot be read as a file even by root, whom permission bits would not stop. Its
    // name sorts before that of the valid file.
    fs::create_directory(erase_file("a-unreadable.erase"));
    EraseSpec later;
    later.root = file("data");
    later.purge_time = static_cast<int32_t>(time(nullptr) + 3600);
    write_erase_file("b-later.erase", later);
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_TRUE(reported("Failed to read erase file " + erase_file("a-unreadable.erase")));
    EXPECT_TRUE(reported("No data is expired")) << "the file after it was still looked at";
    EXPECT_TRUE(fs::exists(erase_file("a-unreadable.erase")));
    EXPECT_TRUE(fs::exists(erase_file("b-later.erase")));
}

// Every account may write into the eraser directory: a pipe or a link
// planted there under an erase file's name is never opened through.
TEST_F(Eraser, APlantedPipeOrLinkIsPassedOverAndTheScanGoesOn) {
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a scan
    // that opened it that way would hang.
    ASSERT_EQ(mkfifo(erase_file("a-pipe.erase").c_str(), 0666), 0);
    EraseSpec elsewhere;
    elsewhere.root = file("data");
    elsewhere.purge_time = static_cast<int32_t>(time(nullptr) + 3600);
    write_erase_file("kept.erase", elsewhere);
    // The link's target is a well-formed erase file, written in place and then moved out, so a
    // refusal comes from the link and not from bad content.
    ASSERT_EQ(rename(erase_file("kept.erase").c_str(), work_file("kept.erase").c_str()), 0);
    ASSERT_EQ(symlink(work_file("kept.erase").c_str(), erase_file("a-link.erase").c_str()), 0);
    EraseSpec later = elsewhere;
    write_erase_file("b-later.erase", later);
    Outcome outcome = run_tool("scrubber", {}, {}, false, 20);
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    for (const char* planted : {"a-pipe.erase", "a-link.erase"})
        EXPECT_TRUE(reported("Failed to read erase file " + erase_file(planted))) << planted;
    EXPECT_TRUE(reported("No data is expired")) << "the file after them was still looked at";
}

TEST_F(Eraser, AMissingRootIsRetriedTenTimesAndGivenUpOnTheEleventh) {
    EraseSpec missing;
    missing.root = file("never_made");
    // The list needs an entry: an empty one counts as erased at once and would never be retried.
    missing.purge = {file("never_made/x")};
    write_erase_file("wait.erase", missing);
    // The count is kept in the erase file, so it survives from run to run: 1 after the first, 10
    // after the tenth. The eleventh run exceeds the limit of 10 and removes the file.
    for (int run_number = 1; run_number <= 10; ++run_number) {
        ASSERT_EQ(run().status, 3);
        ASSERT_EQ(retries_of("wait.erase"), run_number);
    }
    EXPECT_TRUE(reported("Failed to erase Target temporary directory of job \"nightly\" [J9]"));
    EXPECT_EQ(run().status, 3);
    EXPECT_FALSE(fs::exists(erase_file("wait.erase")));
    EXPECT_TRUE(reported("Exceeded the erasing maximum retries for " + erase_file("wait.erase")));
}

TEST_F(Eraser, TheOwnersDataIsErasedWithoutLeavingTheTree) {
    if (!make_user()) GTEST_SKIP() << "erasing as the data's owner needs root to make a user";
    std::string data = file("data");
    std::string outside = file("outside");
    fs::create_directories(data + "/tree/deep");
    fs::create_directories(outside);
    vxtest::write_file(data + "/file", "x");
    vxtest::write_file(data + "/tree/deep/f", "x");
    vxtest::write_file(outside + "/precious", "keep");
    fs::create_directory_symlink(outside, data + "/tree/link_out");
    fs::create_directory_symlink(outside, data + "/via");
    fs::create_symlink(outside + "/precious", data + "/link_file");
    // Ownership changes here, before "locked" is made, so that folder and its file stay root's and
    // the owner's context fails on them.
    give(data);
    fs::create_directories(data + "/locked");  // root's: the owner cannot delete in it
    vxtest::write_file(data + "/locked/stuck", "x");
    // The owner's account needs search permission on the test's folder to reach its data at all.
    chmod(dir_.path().c_str(), 0755);
    EraseSpec spec;
    spec.user = user_;
    spec.root = data;
    // Nine entries: the file, the tree, the link and the absent path count as done. Five stay: one
    // the owner may not delete, one outside the root, one relative, one through a linked folder
    // and one with "..".
    spec.purge = {data + "/file",         data + "/tree",
                  data + "/link_file",    data + "/locked/stuck",
                  outside + "/precious",  "relative/path",
                  data + "/via/precious", data + "/../outside/precious",
                  data + "/absent"};
    write_erase_file("own.erase", spec);
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_FALSE(fs::exists(data + "/file"));
    EXPECT_FALSE(fs::exists(data + "/tree"));
    EXPECT_FALSE(fs::is_symlink(data + "/link_file"));
    EXPECT_EQ(vxtest::read_file(outside + "/precious"), "keep") << "links are never followed";
    EXPECT_TRUE(fs::exists(data + "/locked/stuck"));
    // The erase file is rewritten with just the entries still to do, in their old order.
    EXPECT_EQ(
        purge_list_of("own.erase"),
        (std::vector<std::string>{data + "/locked/stuck", outside + "/precious", "relative/path",
                                  data + "/via/precious", data + "/../outside/precious"}));
    EXPECT_TRUE(reported("Successfully erased directory <" + data + "/tree>"));
    EXPECT_TRUE(reported("Failed erasing file <" + data + "/locked/stuck>"));
    EXPECT_TRUE(reported("Failed processing <relative/path>"));
    EXPECT_TRUE(reported("Failed processing <" + outside + "/precious>"));
    EXPECT_TRUE(reported("Failed to handle erase file " + erase_file("own.erase")));

    // Once the owner can remove the rest, the file is done with.
    fs::remove_all(data + "/locked");
    // Removes the link, not the folder behind it. The single entry below then names a path that no
    // longer exists, which counts as done, so the erase file goes.
    fs::remove(data + "/via");
    spec.purge = {data + "/via/precious"};
    write_erase_file("own.erase", spec);
    EXPECT_EQ(run().status, 3);
    EXPECT_FALSE(fs::exists(erase_file("own.erase")));
    EXPECT_TRUE(reported("Erased Target temporary directory from <" + data + ">"));
}

TEST_F(Eraser, OnlyTheRightPasswordWithItsOwnPrefixTakesTheOwnersContext) {
    if (!make_user()) GTEST_SKIP() << "erasing as the data's owner needs root to make a user";
    std::string data = file("data");
    fs::create_directories(data);
    vxtest::write_file(data + "/file", "x");
    give(data);
    chmod(dir_.path().c_str(), 0755);
    EraseSpec wrong;
    wrong.user = user_;
    wrong.root = data;
    wrong.purge = {data + "/file"};
    wrong.password = "wrong";
    write_erase_file("wrong.erase", wrong);
    // Copies the wrong file's user, root and list, then restores the right password, so only the
    // foreign prefix can cause the refusal. Had either file been accepted, data/file would be
    // gone.
    EraseSpec foreign = wrong;
    // The stored value belongs to another erase file.
    foreign.password = kOwnerPassword;
    foreign.stored_prefix = erase_file("other.erase");
    write_erase_file("foreign.erase", foreign);
    EXPECT_EQ(run().status, 3);
    EXPECT_TRUE(fs::exists(data + "/file"));
    EXPECT_TRUE(fs::exists(erase_file("wrong.erase")));
    EXPECT_TRUE(fs::exists(erase_file("foreign.erase")));
    EXPECT_TRUE(reported("Failed to change to user context"));
    EXPECT_TRUE(reported("the erase file's password does not belong to it"));
}

TEST_F(Eraser, AutoEraseWaitsForTheJobsEnd) {
    std::string registry = dir_.file("registry");
    vxtest::FakeScheduler scheduler;
    setenv("VX_REGISTRY_DIR", registry.c_str(), 1);
    vxtest::set_scheduler_port(scheduler.port());
    // The handler captures this by reference, so changing it between runs changes what the
    // scheduler answers about the job.
    bool exists = true;
    scheduler.on(SA_REQ_JOB_EXISTS, [&exists](const vxtest::Request&, cvm_message* answer) {
        cvm_insert_code(answer, SA_ANS_JOB_EXISTS);
        vxtest::Answer(answer).boolean(1, true).integer(2, exists ? 1 : 0);
        return true;
    });
    fs::create_directories(file("data"));
    EraseSpec spec;
    spec.root = file("data");
    // The purge time is an hour ahead, so the erasure in the second run can come only from the job
    // having ended.
    spec.purge_time = static_cast<int32_t>(time(nullptr) + 3600);
    spec.auto_erase = true;
    write_erase_file("auto.erase", spec);
    EXPECT_EQ(run().status, 3);
    EXPECT_TRUE(fs::exists(erase_file("auto.erase")));
    EXPECT_EQ(scheduler.last(SA_REQ_JOB_EXISTS).find(1)->bytes, "J9");
    exists = false;
    EXPECT_EQ(run().status, 3);
    EXPECT_FALSE(fs::exists(erase_file("auto.erase"))) << "an empty list is erased at once";
}

TEST_F(Eraser, RemoteDataIsErasedThroughTheNodesConnectionServer) {
    struct Case {
        const char* name;
        int minor;
        bool root_there;
        std::vector<std::string> purge;
        bool erased;
        const char* report_part;
        int connections;
    } cases[] = {
        {"erased",
         27,
         true,
         {"/r/a", "/r/b", "/etc/passwd", "/r\\x"},
         true,
         "Failed processing </etc/passwd>",
         1},
        {"an old node",
         11,
         true,
         {"/r/a"},
         false,
         "Vantorix Eraser is not supported for Edge versions smaller than 2.012",
         1},
        {"the root not there yet", 27, false, {"/r/a"}, false, "Inaccessible or Non-present", 1},
        {"nothing to erase", 27, true, {}, true, "Erased Target temporary directory", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nltest::FakeHub::Options options;
        options.minor = c.minor;
        nltest::FakeHub hub(options);
        std::string sent_list;
        // Tells the eraser whether the root is there, as the case demands. When it is not, the
        // erase file has to stay for a later run.
        hub.on(13, 196, [&c](const nltest::Request&, nltest::Answer& a) {
            a.success().b(216, c.root_there ? 1 : 0);
        });
        // Keeps the list the eraser sent, so that the test can compare it byte for byte.
        hub.on(13, 219, [&sent_list](const nltest::Request& r, nltest::Answer& a) {
            if (const nltest::Item* list = r.find(218)) sent_list = list->bytes;
            a.success().code(218);
        });
        EraseSpec spec;
        spec.download = false;
        spec.root = "/r";
        spec.purge = c.purge;
        spec.port = hub.port();
        write_erase_file("remote.erase", spec);
        // The expected text has to come from this case's run, so the report of the case before is
        // removed.
        fs::remove(work_file("report.log"));
        EXPECT_EQ(run().status, 3);
        EXPECT_EQ(fs::exists(erase_file("remote.erase")), !c.erased);
        EXPECT_TRUE(reported(c.report_part)) << report();
        EXPECT_EQ(hub.connections(), c.connections);
        if (c.erased && c.connections) {
            // Of four entries two are sent: "/etc/passwd" lies outside "/r", and "/r\x" is a
            // single name beside it, since a backslash is no separator on a Unix node. The refused
            // entries do not keep the erase file.
            EXPECT_EQ(sent_list, "remove_recursive_abort_all_delete_errors\n/r/a\n/r/b\n");
            EXPECT_FALSE(fs::exists(work_file("delete_file_list.rpl")));
        }
        // The cases share one file name, and those that do not erase leave the file behind.
        fs::remove(erase_file("remote.erase"));
    }
}

TEST(EraserRules, EntriesMustLieAtOrBelowTheRoot) {
    using vx::names::Form;
    // Rows probe the comparison name by name: "/a/bc" starts with the text "/a/b" but is another
    // folder. Doubled and trailing slashes do not matter, while "." and ".." are refused and not
    // resolved, so "/a/b/./c" is outside. A byte such as \xff is part of the name, so "b " and "b
    // \xff" differ.
    struct Case {
        const char* entry;
        const char* root;
        Form form;
        bool inside;
    } cases[] = {
        {"/a/b", "/a/b", Form::kUnix, true},
        {"/a/b/c", "/a/b", Form::kUnix, true},
        {"/a//b/c/", "/a/b/", Form::kUnix, true},
        {"/a/bc", "/a/b", Form::kUnix, false},
        {"/a/b/../c", "/a/b", Form::kUnix, false},
        {"/a/b/./c", "/a/b", Form::kUnix, false},
        {"a/b", "/a", Form::kUnix, false},
        {"/a", "/a/b", Form::kUnix, false},
        // On a Unix host "\" is a byte of a name: "x\..\y" is one name
        // below the root, and "/a/b" is no entry below the folder "/a\b".
        {"/a/b/x\\..\\y", "/a/b", Form::kUnix, true},
        {"/a/b/..\\", "/a/b", Form::kUnix, true},
        {"/a/b/c", "/a\\b", Form::kUnix, false},
        {"/a\\b/c", "/a\\b", Form::kUnix, true},
        {"/a/b \xff/c", "/a/b ", Form::kUnix, false},
        {"/a/b \xff/c", "/a/b \xff", Form::kUnix, true},
        {"C:\\jobs\\x\\y", "C:\\jobs\\x", Form::kNT, true},
        {"C:\\jobs\\x\\..\\y", "C:\\jobs\\x", Form::kNT, false},
        {"/a/b/c", "/a\\b", Form::kNT, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scrubber::inside_root(c.entry, c.root, c.form), c.inside)
            << c.entry << " below " << c.root;
}

}  // namespace
