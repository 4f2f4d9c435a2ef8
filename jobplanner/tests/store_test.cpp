// The scheduler job file's table and the job store: names, job files,
// signal files and ids.
#include "store/store.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "api_server.h"
#include "jobplanner.h"
#include "sched_root.h"

namespace {

using namespace jobplanner;

// Nothing is read into the handle or set on it, so the value comes from the table's own default.
// The start value -99 is none of the expected defaults, while -1 is one, so a getter that leaves
// its output alone cannot pass unnoticed.
int32_t int_default(int32_t constant) {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
    int32_t value = -99;
    conf_get_int_field_by_const(handle, constant, &value);
    conf_free_handle(&handle);
    return value;
}

TEST(SchedFile, FreshHandleHoldsTheDefaults) {
    // The count is pinned, so adding or dropping a table row means changing this number too.
    EXPECT_EQ(get_Num_SchedFile(), 148);
    struct Case {
        int32_t constant;
        int32_t value;
    } cases[] = {{10403, 120},  {10202, 5},   {10208, 10}, {10601, 25},   {10602, 10},
                 {10603, 30},   {10604, 300}, {10605, 60}, {10414, 60},   {10708, 1},
                 {11805, 2837}, {10705, -1},  {11005, -1}, {11106, -1},   {11206, -1},
                 {11310, -1},   {11104, 1},   {11204, 1},  {11401, 4320}, {11402, 10080},
                 {11403, 4320}, {11404, 1440}};
    for (const Case& c : cases) EXPECT_EQ(int_default(c.constant), c.value) << c.constant;
}

TEST(SchedFile, TableOrderAndEncipheredRows) {
    const cf_key_def* rows = get_sched_file_table(0);
    // Rows are found by their constant, so the checks below concern the order of neighbours and do
    // not depend on absolute positions.
    auto index_of = [&](int32_t constant) {
        for (int i = 0; i < get_Num_SchedFile(); ++i)
            if (rows[i].constant == constant) return i;
        return -1;
    };
    EXPECT_EQ(index_of(10417), index_of(10405) + 1);  // Multiple Daily
    EXPECT_EQ(index_of(10406), index_of(10417) + 1);
    EXPECT_LT(index_of(11307), index_of(11301));  // success before abort
    // The flags are compared for equality and not by a mask, so a further flag on one of these
    // rows fails as well.
    for (int32_t constant : {10803, 11804, 11805, 12003})
        EXPECT_EQ(rows[index_of(constant)].flags, uint32_t{CF_FLAG_ENCRYPTED}) << constant;
    // Names have to match letter for letter, spelling included, since the text of a job file calls
    // its fields by name, as in "Job Id=21" further down.
    EXPECT_STREQ(rows[index_of(10414)].key_name, "Max Syncronyze delay");
    EXPECT_STREQ(rows[index_of(12003)].key_name, "ON Demand User Password");

    vxtest::TempDir dir;
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, rows, get_Num_SchedFile());
    conf_set_int_field_by_const(handle, 11805, 4444);
    ASSERT_TRUE(conf_write(handle, dir.file("job.active").c_str()));
    conf_free_handle(&handle);
    std::string text = vxtest::read_file(dir.file("job.active"));
    // The whole text is searched, so the plain number may not turn up under another key or in a
    // comment either.
    EXPECT_EQ(text.find("4444"), std::string::npos) << "the port is stored enciphered";
}

// A logon proof holds for the job, owner and password it was made for,
// within its time, while the owner's account mark is the one it was made
// with, and for nothing else: not another job, owner, domain, password or
// account mark, not a changed or foreign text, not after its time or
// before it.
TEST(LogonProof, HoldsForItsJobOwnerAndPasswordWithinItsTime) {
    // Proofs depend on a secret belonging to the installation in force. This root has to stay the
    // current one until the last check, where a second root takes its place on purpose.
    vxtest::SchedRoot root;
    // The time is handed in as an argument, so no check here depends on the real clock.
    const long long at = 1800000000;
    const std::string mark = "$y$j9T$salt$hash\n19000\n99999\n-1\n-1";
    std::string proof = make_logon_proof("41", "ann", "", "s3cret", mark, at);
    ASSERT_FALSE(proof.empty()) << err_get_error_msg();
    EXPECT_EQ(proof.find("s3cret"), std::string::npos);
    EXPECT_EQ(proof.find("$y$"), std::string::npos);
    EXPECT_TRUE(logon_proof_holds(proof, "41", "ann", "", "s3cret", mark, at));
    // The last second counts as within the time: at + kLogonProofSeconds still holds, and the
    // table below refuses one second more. At the other end, at itself holds and at - 1 does not.
    EXPECT_TRUE(logon_proof_holds(proof, "41", "ann", "", "s3cret", mark, at + kLogonProofSeconds));

    std::string tampered = proof;
    // A last character '0' becomes '1' and every other one becomes '0', so the text differs from
    // the proof whatever its digest ends with.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    // From the last colon on, the old digest is kept behind a new time, giving "2:1800000001:" and
    // the digest. Its row is checked at at + 1, so the time itself is acceptable and only the
    // digest can give the change away.
    std::string moved = "2:" + std::to_string(at + 1) + proof.substr(proof.rfind(':'));
    // After the name, the fields follow the argument order of logon_proof_holds. In the row
    // "password changed" the mark's first line, "$y$j9T$salt$hash", is 16 characters long, so
    // substr(16) starts at the newline before 19000: the hash differs and the numbers after it
    // stay.
    struct Case {
        const char* name;
        std::string proof, id, user, domain, password, mark;
        long long now;
    } refused[] = {
        {"another job", proof, "42", "ann", "", "s3cret", mark, at},
        {"another owner", proof, "41", "bob", "", "s3cret", mark, at},
        {"another domain", proof, "41", "ann", "corp", "s3cret", mark, at},
        {"another password", proof, "41", "ann", "", "s3cret2", mark, at},
        {"no password", proof, "41", "ann", "", "", mark, at},
        {"password changed", proof, "41", "ann", "", "s3cret",
         "$y$j9T$salt$other" + mark.substr(16), at},
        {"account aged", proof, "41", "ann", "", "s3cret", mark + "0", at},
        {"no account mark", proof, "41", "ann", "", "s3cret", "", at},
        {"too late", proof, "41", "ann", "", "s3cret", mark, at + kLogonProofSeconds + 1},
        {"clock set back", proof, "41", "ann", "", "s3cret", mark, at - 1},
        {"changed digest", tampered, "41", "ann", "", "s3cret", mark, at},
        {"changed time", moved, "41", "ann", "", "s3cret", mark, at + 1},
        {"empty", "", "41", "ann", "", "s3cret", mark, at},
        {"other version", "1" + proof.substr(1), "41", "ann", "", "s3cret", mark, at},
        {"no digest", "2:" + std::to_string(at), "41", "ann", "", "s3cret", mark, at},
        {"bad time", "2:-5:" + proof.substr(proof.rfind(':') + 1), "41", "ann", "", "s3cret", mark,
         at},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(logon_proof_holds(c.proof, c.id, c.user, c.domain, c.password, c.mark, c.now))
            << c.name;
    // Nothing proves an empty password, nor an account without a mark.
    EXPECT_EQ(make_logon_proof("41", "ann", "", "", mark, at), "");
    EXPECT_EQ(make_logon_proof("41", "ann", "", "s3cret", "", at), "");

    // Another installation's secret makes proofs of its own.
    vxtest::SchedRoot other;
    // These arguments were accepted at the top of the test, so only the change of root can make
    // them fail.
    EXPECT_FALSE(logon_proof_holds(proof, "41", "ann", "", "s3cret", mark, at));
}

// An account's mark comes from its shadow entry: its password matches it,
// a logon proves the password against it, a changed password gives another
// mark and digest, and a locked account none, though its entry is there.
TEST(LogonProof, TheAccountMarkFollowsTheShadowEntry) {
    vxtest::TestUser user("m");
    // The name is empty when the test does not run as root or the account could not be set up.
    if (user.name().empty()) GTEST_SKIP() << "needs a local account, made as root";
    std::string mark, changed, proved;
    ASSERT_TRUE(account_mark(user.name(), &mark));
    EXPECT_TRUE(password_matches_mark(vxtest::TestUser::kPassword, mark));
    EXPECT_FALSE(password_matches_mark("Another-Pass2", mark));
    EXPECT_FALSE(password_matches_mark("", mark));
    EXPECT_TRUE(
        logon_against_mark(nullptr, user.name().c_str(), vxtest::TestUser::kPassword, &proved));
    EXPECT_EQ(proved, mark);
    EXPECT_FALSE(logon_against_mark(nullptr, user.name().c_str(), "Another-Pass2", &proved));
    // proved still held the mark from the successful logon before, so this shows that a refused
    // logon empties it and leaves no earlier mark for a caller to use.
    EXPECT_TRUE(proved.empty());
    const std::string digest = account_mark_digest(mark);
    ASSERT_FALSE(digest.empty());
    ASSERT_EQ(std::system(("echo '" + user.name() + ":Another-Pass2' | chpasswd").c_str()), 0);
    ASSERT_TRUE(account_mark(user.name(), &changed));
    EXPECT_NE(changed, mark);
    EXPECT_NE(account_mark_digest(changed), digest);
    EXPECT_TRUE(password_matches_mark("Another-Pass2", changed));
    // Locking with usermod -L puts a "!" before the stored hash and keeps the entry. The mark must
    // then be refused and changed, still filled from the call above, emptied.
    ASSERT_EQ(std::system(("usermod -L " + user.name()).c_str()), 0);
    EXPECT_FALSE(account_mark(user.name(), &changed));
    EXPECT_TRUE(changed.empty());
    // This tells a locked account from an unknown one: both have no mark, but only the locked one
    // has an entry.
    EXPECT_TRUE(has_local_shadow_entry(user.name()));
    EXPECT_FALSE(account_mark("no-such-account-of-vx", &changed));
    EXPECT_FALSE(has_local_shadow_entry("no-such-account-of-vx"));
}

// GoogleTest builds a new fixture for each test, so each starts with a root_ of its own and no
// jobs left by another.
class Store : public ::testing::Test {
  protected:
    // Writes a job file in which only the location and the id are set. The suffix and the location
    // are separate arguments, and callers keep them in step: ".active" goes with "ACTIVE_DIR". A
    // failing ASSERT leaves this helper only, and the calling test goes on.
    void write_job(const std::string& id, const char* suffix, const char* location) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
        conf_set_string_field_by_const(handle, SCHED_LOCATION, location);
        conf_set_string_field_by_const(handle, SCHED_JOB_ID, id.c_str());
        ASSERT_TRUE(conf_write(handle, root_.private_file(id + suffix).c_str()));
        conf_free_handle(&handle);
    }
    vxtest::SchedRoot root_;
};

TEST_F(Store, NamesAndLocations) {
    EXPECT_EQ(std::string(sched_get_active_dir()), root_.sched_root() + "/active");
    EXPECT_EQ(std::string(sched_get_filter_dir()), root_.sched_root() + "/private/filter");
    EXPECT_EQ(std::string(sched_get_conf_file_name()), root_.config("server.conf"));
    std::string name;
    // The name active_eraser leads to the active directory although SUBMIT_DIR is passed with it.
    ASSERT_TRUE(build_command_file_name("SUBMIT_DIR", "active_eraser", &name));
    EXPECT_EQ(name, root_.sched_root() + "/active/active_eraser/cv_sched_commands");
    ASSERT_TRUE(build_signal_file_name("SUBMIT_DIR", "12", &name));
    EXPECT_EQ(name, root_.sched_root() + "/submit/private/12");
    // Location names are matched with their case, so the lower-case form is refused.
    EXPECT_FALSE(build_command_file_name("submit_dir", "12", &name));

    for (const char* id : {"12", "job_1-a", "x"}) EXPECT_TRUE(is_plain_job_id(id)) << id;
    // Digits are allowed characters, so it is the length alone that rules this id out.
    const std::string too_long(50, '1');
    // Ids become parts of paths, as in active/7, so a slash or ".." would point outside the job's
    // own place.
    for (const char* id : {"", "../12", "a/b", "12 ", too_long.c_str()})
        EXPECT_FALSE(is_plain_job_id(id)) << id;
}

TEST_F(Store, JobFilesAreFoundInSubmitActiveArchiveOrder) {
    // The archive file is written first, so finding the active one shows a fixed search order and
    // not the order of creation.
    write_job("7", ".archive", "ARCHIVE_DIR");
    write_job("7", ".active", "ACTIVE_DIR");
    char* file = get_private_file_name("7");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file), root_.private_file("7.active"));
    cv_free(&file);
    char* dir = nullptr;
    ASSERT_TRUE(get_job_directory("7", &dir)) << err_get_error_msg();
    EXPECT_EQ(std::string(dir), root_.sched_root() + "/active/7");
    cv_free(&dir);
    // Starting from 1 proves that the call itself writes the 0. A job that is not there is a
    // successful answer here, whereas get_job_directory below fails for it with kErrNoJob.
    int exists = 1;
    ASSERT_TRUE(sched_job_exists("8", &exists));
    EXPECT_EQ(exists, 0);
    EXPECT_FALSE(get_job_directory("8", &dir));
    EXPECT_EQ(err_get_error_code(0), kErrNoJob);

    FILE* lock = nullptr;
    // One call both takes the lock and reports the job's directory. The lock is a file of its own
    // beside the job file, named with ".lock" added.
    ASSERT_TRUE(set_lock_on_private_file("7", true, &lock, &dir));
    EXPECT_EQ(std::string(dir), root_.sched_root() + "/active/7");
    EXPECT_TRUE(file_exists(root_.private_file("7.active.lock")));
    cv_free(&dir);
    // The same function releases the lock when given false. It then resets the stream pointer and
    // accepts a null directory argument.
    set_lock_on_private_file("7", false, &lock, nullptr);
    EXPECT_EQ(lock, nullptr);
}

// A job that ends has its folder moved to the archive a moment before its
// file says so: in that moment the folder is found in the archive, while
// an active job's folder that is simply missing stays where its file says.
TEST_F(Store, AFolderMovedToTheArchiveIsFoundThereBeforeTheJobFileSaysSo) {
    write_job("9", ".active", "ACTIVE_DIR");
    char* dir = nullptr;
    ASSERT_TRUE(get_job_directory("9", &dir)) << err_get_error_msg();
    // The folder exists in neither place yet, so the answer is the path the job file's location
    // stands for.
    EXPECT_EQ(std::string(dir), root_.sched_root() + "/active/9");
    cv_free(&dir);
    std::string archived = root_.sched_root() + "/archive/9";
    // The archive directory may exist already, so this result is not checked. The job's folder
    // inside it must be new, hence the ASSERT on the next line.
    mkdir((root_.sched_root() + "/archive").c_str(), 0755);
    ASSERT_EQ(mkdir(archived.c_str(), 0755), 0);
    ASSERT_TRUE(get_job_directory("9", &dir)) << err_get_error_msg();
    EXPECT_EQ(std::string(dir), archived);
    cv_free(&dir);
    // With a folder in both places the job file's location wins again: the archive is used only
    // while the active folder is missing.
    ASSERT_EQ(mkdir((root_.sched_root() + "/active/9").c_str(), 0755), 0);
    ASSERT_TRUE(get_job_directory("9", &dir)) << err_get_error_msg();
    EXPECT_EQ(std::string(dir), root_.sched_root() + "/active/9");
    cv_free(&dir);
}

TEST_F(Store, RemovingAJobTakesEveryFileAndItsId) {
    std::string id;
    long number = 0;
    std::string temp;
    ASSERT_TRUE(get_new_job_id(&id, &number, &temp)) << err_get_error_msg();
    // temp names the reservation file. It is removed so that it does not hold the number when the
    // same one is asked for again at the end.
    unlink(temp.c_str());
    write_job(id, ".active", "ACTIVE_DIR");
    std::string dir = root_.sched_root() + "/active/" + id;
    mkdir(dir.c_str(), 0755);
    vxtest::write_file(dir + "/job.cf", "x");
    vxtest::write_file(root_.sched_root() + "/private/filter/" + id + ".filter", "");
    ASSERT_TRUE(sched_delete_job_files("ACTIVE_DIR", id.c_str(), nullptr)) << err_get_error_msg();
    EXPECT_FALSE(file_exists(dir));
    EXPECT_FALSE(file_exists(root_.private_file(id + ".active")));
    EXPECT_FALSE(file_exists(root_.sched_root() + "/private/filter/" + id + ".filter"));
    // The released number may be handed out again; the reservation file
    // keeps two reservations of one number apart.
    long again = number;
    // The number goes in as the wish and comes out as the one granted. The first call gets the
    // wish, and its reservation file is left in place, so the second call with the same wish has
    // to come back with another number.
    ASSERT_TRUE(get_unique_job_id(&id, &again, &temp));
    EXPECT_EQ(again, number);
    long twice = number;
    ASSERT_TRUE(get_unique_job_id(&id, &twice, &temp));
    EXPECT_NE(twice, number);
}

// Only a file that is there and does not read as a job is damaged: a
// whole job file, even one without most fields, and a file that is gone
// never are, since a damaged file is written anew.
TEST_F(Store, AJobFileIsDamagedOnlyWhenItDoesNotReadAsAJob) {
    write_job("20", ".active", "ACTIVE_DIR");
    vxtest::write_file(root_.private_file("21.active"), "[Job Properties]\nJob Id=21\n");
    const struct {
        const char* file;
        const char* content;  // nullptr: left as written above (or absent)
        bool damaged;
    } kCases[] = {
        {"20.active", nullptr, false},
        {"21.active", nullptr, false},
        {"22.active", nullptr, false},  // gone
        {"23.active", "", true},
        {"24.active", " \n\r\n", true},
        {"25.active", "\x01\x02[half a section\n=\xfe", true},
        {"26.active", "[Job State]\nLocation=ACTIVE_DIR\n", true},  // no job id
    };
    for (const auto& kase : kCases) {
        SCOPED_TRACE(kase.file);
        if (kase.content != nullptr)
            vxtest::write_file(root_.private_file(kase.file), kase.content);
        std::string reason;
        EXPECT_EQ(job_file_is_damaged(root_.private_file(kase.file), &reason), kase.damaged);
        // The reason goes with the verdict: it is filled exactly when the file is damaged and
        // empty otherwise.
        EXPECT_EQ(reason.empty(), !kase.damaged) << reason;
    }
}

// The damaged file is written anew as its directory's owner's failed job
// and kept, byte for byte, in the job's directory for root alone.
TEST_F(Store, ADamagedJobFileIsWrittenAnewAsItsOwnersFailedJob) {
    std::string file = root_.private_file("30.active");
    // The hex escape ends before the "g" because that is no hex digit. A word starting with a to f
    // there would become part of the first byte.
    const std::string garbage = "\x01garbled\n[\xff";
    vxtest::write_file(file, garbage);
    std::string kept;
    EXPECT_FALSE(rebuild_damaged_job_file(file, "30", Location::kActive, "why", &kept))
        << "a job without a directory has nothing to show";
    std::string dir = root_.sched_root() + "/active/30";
    ASSERT_EQ(mkdir(dir.c_str(), 0750), 0);
    // The owner of the new job is taken from the directory, so it is given away to an id other
    // than root's. Changing the owner needs root.
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);  // nobody's job
    ASSERT_TRUE(rebuild_damaged_job_file(file, "30", Location::kActive, "why", &kept))
        << err_get_error_msg();
    EXPECT_EQ(kept, dir + "/scheduler_record.damaged");
    EXPECT_EQ(vxtest::read_file(kept), garbage);
    struct stat facts {};
    ASSERT_EQ(stat(kept.c_str(), &facts), 0);
    // The directory belongs to 65534, but the kept copy must stay root's, with no access for group
    // or others.
    EXPECT_EQ(facts.st_uid, 0u);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    std::string reason;
    EXPECT_FALSE(job_file_is_damaged(file, &reason)) << reason;
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, get_sched_file_table(0), get_Num_SchedFile());
    ASSERT_TRUE(conf_read_file_to_handle(handle, file.c_str()));
    char* text = nullptr;
    int32_t state = 0;
    conf_get_string_field_by_const(handle, SCHED_USER_NAME, &text);
    // The name is looked up from the id because systems differ in what they call the account
    // 65534.
    EXPECT_STREQ(text, getpwuid(65534)->pw_name);
    conf_get_string_field_by_const(handle, SCHED_LOCATION, &text);
    EXPECT_STREQ(text, "ACTIVE_DIR");
    conf_get_int_field_by_const(handle, SCHED_STATE, &state);
    EXPECT_EQ(state, SCHED_STATE_ERROR);
    conf_free_handle(&handle);
}

TEST_F(Store, IdsFromManyProcessesNeverRepeat) {
    constexpr int kProcesses = 8;
    constexpr int kIds = 25;
    int pipes[2];
    // The children report their numbers through one pipe. A write of one long is far below the
    // size up to which pipe writes are atomic, so numbers from different processes cannot mix.
    ASSERT_EQ(pipe(pipes), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        if (child == 0) {
            close(pipes[0]);
            // The child inherits what the parent had open at the fork. Closing the id bitmap makes
            // each process begin without the shared copy, as a separate program would.
            close_id_bitmap();
            for (int i = 0; i < kIds; ++i) {
                std::string id, temp;
                long number = 0;
                if (!get_new_job_id(&id, &number, &temp)) _exit(1);
                if (write(pipes[1], &number, sizeof number) != sizeof number) _exit(1);
            }
            // Leaving by _exit skips the exit handlers and buffered output copied from the parent,
            // and keeps the child from running on into the rest of the test.
            _exit(0);
        }
        children.push_back(child);
    }
    // The parent's own write end has to be closed, or the read loop below would never see the end
    // of the pipe and would hang.
    close(pipes[1]);
    std::multiset<long> seen;
    long number = 0;
    while (read(pipes[0], &number, sizeof number) == sizeof number) seen.insert(number);
    close(pipes[0]);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 8 processes with 25 ids each make 200 numbers. The multiset keeps repeats, so this count
    // shows that none got lost, and the set below shrinks if one occurs twice.
    EXPECT_EQ(seen.size(), size_t{kProcesses * kIds});
    std::set<long> unique(seen.begin(), seen.end());
    EXPECT_EQ(unique.size(), seen.size());
}

// The handler is given nothing but the job file's name, so it has to record its calls outside the
// test. The test empties the list before the scan.
std::vector<std::string> handled;
int record_handled(const char* job_file) {
    handled.emplace_back(job_file);
    return 1;
}

TEST_F(Store, SignalFilesAreHandledOnceAndOnlyWhenDue) {
    std::string signals = root_.sched_root() + "/active/private";
    mkdir(signals.c_str(), 0700);
    // The scan's stop check needs the daemon's pid file naming this process.
    vxtest::write_file(root_.config("active.pid"), "");
    handled.clear();
    set_scan_handler(SCHED_DAEMON_ACTIVE, record_handled);
    vxtest::write_file(signals + "/15", "command RESUME\n");
    vxtest::write_file(signals + "/16", "");
    // This name of eleven digits is not passed to the handler, yet its file is removed by the
    // scan.
    vxtest::write_file(signals + "/12345678901", "");
    struct utimbuf later {};
    // An hour ahead is far enough that the signal cannot fall due while the test runs.
    later.actime = later.modtime = std::time(nullptr) + 3600;
    utime((signals + "/16").c_str(), &later);

    int stop = 0;
    ASSERT_TRUE(scan_thread_private_dir(&stop, SCHED_DAEMON_ACTIVE));
    // The handler is taken out before the checks below, as a failing ASSERT would leave the test
    // at once with it still set.
    set_scan_handler(SCHED_DAEMON_ACTIVE, nullptr);
    ASSERT_EQ(handled.size(), 1u);
    // The handler receives the job file's name and not the signal's: signal 15 becomes 15.active,
    // though no such job file was written here.
    EXPECT_EQ(handled[0], root_.private_file("15.active"));
    EXPECT_FALSE(file_exists(signals + "/15"));
    EXPECT_FALSE(file_exists(signals + "/12345678901"));
    EXPECT_TRUE(file_exists(signals + "/16")) << "a post-dated signal waits";
    EXPECT_EQ(scan_thread_private_dir(&stop, 999), 0);
}

}  // namespace
