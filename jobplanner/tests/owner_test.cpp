// What a job's files can make the root daemons do: nothing outside the
// job owner's rights. Eraser files go into the eraser directory only;
// kill lists reach the owner's processes only; trigger files are looked
// for and deleted as the owner.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "active/active.h"
#include "api_server.h"
#include "keytables.h"
#include "platform/process.h"
#include "sched_root.h"
#include "store/store.h"
#include "submit/schedule.h"
#include "submit/submit.h"

namespace {

using namespace jobplanner;

// Field numbers within the table that GetEraserTable returns. They have to change together with
// that table, or the tests would set and read other fields.
constexpr int32_t kPurgeTime = 10;
constexpr int32_t kPurgeRoot = 12;
constexpr int32_t kUniqueFileName = 18;

class Owner : public ::testing::Test {
  protected:
    std::string eraser_dir() const { return root_.sched_root() + "/active/active_eraser"; }
    std::string job_dir(const char* part, const std::string& id) const {
        return root_.sched_root() + "/" + part + "/" + id;
    }
    // A job engine's eraser file whose copy is to be called `target`, for
    // the directory `erased`.
    std::string write_erase_file(const std::string& dir, const std::string& target,
                                 const std::string& erased = "/data/temp") {
        // The result is ignored because later calls for the same directory find it already there.
        // The file name is fixed too, so each call for one directory writes the same source path
        // again.
        mkdir(dir.c_str(), 0755);
        std::string path = dir + "/77_remote_job_dir_temp_dir.erase";
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetEraserTable(), GetEraserNum());
        conf_set_string_field_by_const(handle, kUniqueFileName, target.c_str());
        // A purge time of 1 lies far in the past, so the later comparison with the current time
        // holds only if the hand-over rewrote the field in the copy.
        conf_set_int_field_by_const(handle, kPurgeTime, 1);
        conf_set_string_field_by_const(handle, kPurgeRoot, erased.c_str());
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(conf_write(handle, path.c_str()));
        conf_free_handle(&handle);
        return path;
    }
    // Reads the name back from a file on disk. If one step of the chain fails, the rest is
    // skipped, the handle is still freed and the result is an empty string.
    static std::string unique_file_name(const std::string& path) {
        conf_handle* handle = nullptr;
        char* name = nullptr;
        std::string text;
        if (conf_allocate_handle(&handle) &&
            conf_set_table(handle, GetEraserTable(), GetEraserNum()) &&
            conf_read_file_to_handle(handle, path.c_str()) &&
            conf_get_string_field_by_const(handle, kUniqueFileName, &name) && name != nullptr)
            text = name;
        conf_free_handle(&handle);
        return text;
    }
    // A directory that cannot be opened gives an empty list instead of an exception. The order of
    // entries is unspecified, so callers compare the whole list only where at most one entry is
    // expected.
    std::vector<std::string> eraser_dir_entries() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(eraser_dir(), error))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Removes what earlier cases left, then sets the mode with chmod, because mkdir's mode is cut
    // by the umask: with 022, a requested 0777 would become 0755 and test something else.
    void empty_eraser_dir(mode_t mode = 0700) const {
        std::filesystem::remove_all(eraser_dir());
        mkdir(eraser_dir().c_str(), 0700);
        chmod(eraser_dir().c_str(), mode);
    }

    vxtest::SchedRoot root_;
};

TEST_F(Owner, TheEraserFileIsCopiedIntoTheEraserDirectoryOnly) {
    std::string dir = job_dir("archive", "77");
    // A full path directly inside the directory and a bare name are accepted. The paths with
    // "/../" and "/sub/" also begin with the eraser directory's path, so a check of that prefix
    // alone would let them through.
    struct Case {
        std::string target;
        std::string copy;  // "" when nothing may be copied
    } cases[] = {
        {eraser_dir() + "/77_1700000000_temp_dir.erase", "77_1700000000_temp_dir.erase"},
        {"plain.erase", "plain.erase"},
        {root_.root() + "/elsewhere.erase", ""},
        {eraser_dir() + "/../escape.erase", ""},
        {eraser_dir() + "/sub/deeper.erase", ""},
        {"..", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        empty_eraser_dir();
        std::string source = write_erase_file(dir, c.target);
        // Taken before the call, so a purge time set within the same second still passes the "not
        // earlier" check.
        time_t before = std::time(nullptr);
        // The call answers 1 for refused targets as well, so only the directory's contents tell
        // whether a copy was made.
        ASSERT_EQ(put_eraser_file_in_eraser_dir(source), 1) << c.target << err_get_error_msg();
        std::vector<std::string> copies = eraser_dir_entries();
        if (c.copy.empty()) {
            EXPECT_TRUE(copies.empty()) << c.target;
            continue;
        }
        ASSERT_EQ(copies, std::vector<std::string>{c.copy});
        std::string copy = eraser_dir() + "/" + c.copy;
        struct stat facts {};
        ASSERT_EQ(stat(copy.c_str(), &facts), 0);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so
        // an extra bit of those kinds fails the test too.
        EXPECT_EQ(facts.st_mode & 07777, 0600u);
        EXPECT_EQ(facts.st_uid, geteuid());
        // The eraser reads the copy with its table; the purge time is now.
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, GetEraserTable(), GetEraserNum());
        ASSERT_TRUE(conf_read_file_to_handle(handle, copy.c_str())) << err_get_error_msg();
        int32_t purge_time = 0;
        conf_get_int_field_by_const(handle, kPurgeTime, &purge_time);
        conf_free_handle(&handle);
        EXPECT_GE(purge_time, before);
    }
    // The "/../" case would land in active, beside the eraser directory. Emptying the eraser
    // directory between cases does not touch these two places, so one look after the loop covers
    // every case.
    for (const char* outside : {"/elsewhere.erase", "/controller/scheduler/active/escape.erase"})
        EXPECT_FALSE(file_exists(root_.root() + outside)) << outside;
}

TEST_F(Owner, TheEraserDirectoryIsRootsAndOthersWriteItOnlyWhenSticky) {
    std::string dir = job_dir("archive", "79");
    struct Case {
        // Without the sticky bit, whoever may write in a directory can also rename or delete
        // root's entries there. So 01777 is accepted while 0777 and even the group-only 0770 are
        // refused, this time with the answer 0.
        mode_t mode;
        bool copied;
    } cases[] = {{0700, true}, {01777, true}, {0777, false}, {0770, false}};
    for (const Case& c : cases) {
        empty_eraser_dir(c.mode);
        int handed = put_eraser_file_in_eraser_dir(write_erase_file(dir, "copy.erase"));
        EXPECT_EQ(handed, c.copied ? 1 : 0) << std::oct << c.mode;
        EXPECT_EQ(file_exists(eraser_dir() + "/copy.erase"), c.copied) << std::oct << c.mode;
    }
}

TEST_F(Owner, NoLinkIsFollowedAndNoCopyOverwritten) {
    empty_eraser_dir();
    std::string dir = job_dir("archive", "78");
    // An earlier hand-over of the same file stands: a second adds nothing.
    std::string source = write_erase_file(dir, "kept.erase");
    EXPECT_EQ(put_eraser_file_in_eraser_dir(source), 1);
    EXPECT_EQ(put_eraser_file_in_eraser_dir(source), 1);
    EXPECT_EQ(eraser_dir_entries(), std::vector<std::string>{"kept.erase"});
    // Another entry under the copy's name (root's copy of another file, a
    // link) stays as it is and is not written through; the copy takes a
    // name of its own, which the job's file names from then on.
    std::string victim = root_.root() + "/victim";
    // The link's target does not exist. Creating a file through the link would make it appear,
    // which the check on the victim below would show.
    ASSERT_EQ(symlink(victim.c_str(), (eraser_dir() + "/linked.erase").c_str()), 0);
    for (const char* taken : {"kept.erase", "linked.erase"}) {
        // Another erased directory makes this file differ from the copy already kept, so it cannot
        // pass as a repeated hand-over of the same file.
        source = write_erase_file(dir, taken, "/data/another");
        EXPECT_EQ(put_eraser_file_in_eraser_dir(source), 1) << taken;
        // By now the source names its new copy, so the repeat must recognise that copy and add
        // nothing.
        EXPECT_EQ(put_eraser_file_in_eraser_dir(source), 1) << taken;
        std::string copy = unique_file_name(source);
        EXPECT_NE(copy, taken);
        EXPECT_EQ(unique_file_name(eraser_dir() + "/" + copy), copy) << taken;
    }
    // The four are kept.erase, the link, and one new copy for each of the two taken names. If the
    // repeated calls added copies, there would be six.
    EXPECT_EQ(eraser_dir_entries().size(), 4u);
    EXPECT_FALSE(file_exists(victim));
    // A link planted as the job's eraser file is never read.
    std::string secret = root_.root() + "/secret.erase";
    write_erase_file(root_.root(), "from-the-secret.erase");
    // The helper writes under one fixed name only, so the file is made in the root folder and then
    // renamed.
    std::rename((root_.root() + "/77_remote_job_dir_temp_dir.erase").c_str(), secret.c_str());
    std::string planted = dir + "/77_remote_job_dir_temp_dir.erase";
    // The regular file from the loop above must go first, as symlink fails on an existing name.
    unlink(planted.c_str());
    ASSERT_EQ(symlink(secret.c_str(), planted.c_str()), 0);
    EXPECT_EQ(put_eraser_file_in_eraser_dir(planted), 1);
    EXPECT_FALSE(file_exists(eraser_dir() + "/from-the-secret.erase"));
}

// The owner's part: a second account, made as root.
class OwnerRights : public Owner {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests below can rely on a
        // second account with a uid and gid.
        if (user_.name().empty()) GTEST_SKIP() << "needs a second user, made as root";
        chmod(root_.root().c_str(), 0755);  // the owner reaches its job directories
    }
    std::string owned_dir(const char* part, const std::string& id) {
        std::string dir = job_dir(part, id);
        mkdir(dir.c_str(), 02750);
        EXPECT_EQ(chown(dir.c_str(), user_.uid(), user_.gid()), 0);
        return dir;
    }
    pid_t sleeper(bool as_user) {
        pid_t pid = fork();
        if (pid == 0) {
            // The group is changed first: once setuid has given up root, setgid would be refused.
            // The child leaves by _exit so that it does not run the parent's exit handlers or
            // flush its copied buffers.
            if (as_user && (setgid(user_.gid()) != 0 || setuid(user_.uid()) != 0)) _exit(2);
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    static bool running(pid_t pid) {
        std::string stat = vxtest::read_file("/proc/" + std::to_string(pid) + "/stat");
        // The command name stands in parentheses and may itself contain a closing one, so the last
        // is searched for. In "123 (sleep) S" it is at 10 and the state letter at 12. A zombie, or
        // an empty text, counts as not running.
        size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
    }
    // The process runner may reap a child of this process itself.
    static bool ended(pid_t pid) {
        return vxtest::eventually(
            [pid] {
                // With WNOHANG the answer is 0 while the child still runs, so polling goes on.
                // ECHILD means it was already reaped elsewhere, which also counts as ended.
                pid_t reaped = waitpid(pid, nullptr, WNOHANG);
                return reaped == pid || (reaped < 0 && errno == ECHILD);
            },
            5000);
    }

    vxtest::TestUser user_;
};

TEST_F(OwnerRights, AKillListReachesTheOwnersProcessesOnly) {
    std::string dir = owned_dir("active", "81");
    pid_t own = sleeper(true);
    pid_t foreign = sleeper(false);
    std::vector<std::string> lines;
    for (pid_t pid : {own, foreign}) {
        std::string id;
        ASSERT_TRUE(vx::platform::process::unique_id_of(pid, &id));
        // Both entries are built alike, so the foreign process can only be spared for the account
        // it runs under, not for a malformed line.
        lines.push_back("NoRecover_+" + id + "sleep");
    }
    std::vector<char*> list;
    // The pointers lead into the strings, so they are taken only once the vector is complete: a
    // later push_back could move the strings. A null pointer ends the list.
    for (std::string& line : lines) list.push_back(line.data());
    list.push_back(nullptr);
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, vx_get_kill_list_cf_table(), vx_get_kill_list_cf_keys_number());
    conf_set_ml_string_field_by_const(handle, VX_KILL_LIST_UNIQUE_PIDS_AND_NAMES, list.data(),
                                      nullptr);
    // The job's programs keep the list: it is the owner's file.
    std::string kill_list = dir + "/kill_list.rpl";
    ASSERT_TRUE(conf_write(handle, kill_list.c_str()));
    conf_free_handle(&handle);
    ASSERT_EQ(chown(kill_list.c_str(), user_.uid(), user_.gid()), 0);

    EXPECT_EQ(activate_kill_list_without_handle("81", 2), 1);
    // Waiting for the owner's process first shows that the kill list has taken effect before the
    // foreign process is found alive.
    EXPECT_TRUE(ended(own));
    EXPECT_TRUE(running(foreign)) << "root's process lives on";
    kill(foreign, SIGKILL);
    waitpid(foreign, nullptr, 0);
}

TEST_F(OwnerRights, TriggerFilesAreLookedForAndDeletedAsTheOwner) {
    std::string id = "82";
    owned_dir("submit", id);
    std::string secret_dir = root_.root() + "/root-only";
    mkdir(secret_dir.c_str(), 0700);
    std::string job_file = root_.private_file(id + ".submit");
    struct Case {
        // The trigger file exists in each case, so the outcome depends on what the owner may
        // reach: a 0700 directory of root's hides it. The process id in the /tmp name keeps
        // parallel runs apart.
        int run_option;
        std::string file;
        bool fires;
    } cases[] = {
        {5, secret_dir + "/trigger", false},  // root's file stays
        {5, "/tmp/vx-trigger-" + std::to_string(getpid()), true},
        {6, secret_dir + "/trigger", false},  // the owner sees nothing there
    };
    for (const Case& c : cases) {
        vxtest::write_file(c.file, "");
        if (c.fires) {
            // In a sticky /tmp a file of root's could not be deleted by the job's owner, so the
            // trigger that should fire is handed to that account.
            EXPECT_EQ(chown(c.file.c_str(), user_.uid(), user_.gid()), 0);
        }
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_set_string_field_by_const(handle, SCHED_USER_NAME, user_.name().c_str());
        conf_set_int_field_by_const(handle, SCHED_RUN_OPTION, c.run_option);
        conf_set_string_field_by_const(handle, 10409, c.file.c_str());
        conf_set_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, 0);
        ASSERT_TRUE(conf_write(handle, job_file.c_str()));
        conf_free_handle(&handle);
        ASSERT_TRUE(cconf_allocate_handle(&handle, job_file.c_str(), get_sched_file_table(0),
                                          get_Num_SchedFile()));
        calc_next_schedule(job_file.c_str(), handle, id.c_str());
        // The file was written with 0, which stays when nothing fires. Starting from -1 makes a
        // failed read differ from 0, so it cannot pass for a trigger that did not fire.
        int32_t next = -1;
        conf_get_int_field_by_const(handle, SCHED_NEXT_SCHEDULE, &next);
        cconf_remove_handle(job_file.c_str());
        EXPECT_EQ(next != 0, c.fires) << c.run_option << " " << c.file;
        if (c.run_option == 5) {
            EXPECT_EQ(file_exists(c.file), !c.fires) << c.file;
        }
        // Clears away a trigger that stayed. For one that fired and is already gone, the failure
        // is ignored.
        unlink(c.file.c_str());
    }
}

// A replacing submit takes the earlier job only from the new job's owner,
// unless its caller checked its own rights on that job.
TEST_F(OwnerRights, AJobIsReplacedOnlyForItsOwnerOrACallerThatChecked) {
    vxtest::TestUser other("c");
    ASSERT_FALSE(other.name().empty());
    int prepared = 0;
    // Each submit gets a new numbered directory that belongs to the submitting account.
    auto prepare = [&](const vxtest::TestUser& owner) {
        std::string dir = root_.sched_root() + "/tmp/prepared_" + std::to_string(++prepared);
        mkdir(dir.c_str(), 0755);
        EXPECT_EQ(chown(dir.c_str(), owner.uid(), owner.gid()), 0);
        return dir;
    };
    auto submit = [&](const vxtest::TestUser& owner, std::string* id, int mode, bool checked) {
        std::string text = vxtest::job_file_text(owner.name(), vxtest::TestUser::kPassword, 2);
        // The temporary string from prepare lives until the whole call has returned, so the
        // pointer into it stays valid.
        return submit_intern(text.c_str(), prepare(owner).c_str(), id, nullptr, mode, 0, checked);
    };
    std::string id;
    ASSERT_EQ(submit(user_, &id, 0, false), 1) << err_get_error_msg();
    std::string job_file = root_.private_file(id + ".submit");
    // Reads the job file anew at each call and so sees a replacement. A failed read gives an empty
    // string, which equals neither account's name.
    auto owner_of_job = [&] {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        char* name = nullptr;
        std::string owner;
        if (conf_read_file_to_handle(handle, job_file.c_str()) &&
            conf_get_string_field_by_const(handle, SCHED_USER_NAME, &name) && name != nullptr)
            owner = name;
        conf_free_handle(&handle);
        return owner;
    };

    // The submit may write to the id it is given, so it gets a copy and the first id stays for
    // comparison.
    std::string named = id;
    // Emptied so that error 0 below comes from this submit and not from an earlier call.
    err_clear_error_stack();
    EXPECT_EQ(submit(other, &named, kSubmitModeReplace, false), 0);
    EXPECT_EQ(err_get_error_code(0), kErrSec) << err_get_error_msg();
    EXPECT_EQ(owner_of_job(), user_.name());
    EXPECT_TRUE(file_exists(job_dir("submit", id)));

    named = id;
    EXPECT_EQ(submit(user_, &named, kSubmitModeReplace, false), 1) << err_get_error_msg();
    EXPECT_EQ(named, id);
    named = id;
    // The same submit as the refused one, except for the last argument: the caller's own check
    // alone lets the job pass to another owner.
    EXPECT_EQ(submit(other, &named, kSubmitModeReplace, true), 1) << err_get_error_msg();
    EXPECT_EQ(owner_of_job(), other.name());
}

}  // namespace
