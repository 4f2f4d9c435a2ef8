// Stage 7, the comparative snapshot, in-process over small fixture lists:
// the picture lists byte for byte under the job's logic and options, and
// the report lines and stage values of its failures.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "in_process.h"
#include "platform/partial_name.h"
#include "run/job_keys.h"
#include "transfer/security/pending_attributes.h"
#include "transfer/transfer.h"
#include "worklists/list_seal.h"

namespace {

using Lines = std::vector<std::string>;

// The item times and ages in the cases count back from this fixed moment, which unix_header also
// writes into the list headers, so purge and transfer ages don't depend on the clock of the
// machine. A file at kUnixStart - 600 was ten minutes old when the snapshot began, and kUnixStart
// + 60 was changed a minute after it.
constexpr uint32_t kUnixStart = 0x6B100000;  // the snapshots' start (seconds)
constexpr uint64_t kTicks = 10000000;        // 100-ns units per second
// The low 32 bits are zero, so a time even one tick earlier borrows from the high half:
// nt_time(100) has 0x01D9FFFF above. The NT rows therefore depend on both halves of a time being
// read and joined again.
constexpr uint64_t kNtStart = 0x01DA000000000000;

// An item line of a Linux pair (version 0.3, working mode "Unix").
std::string ux(char type, const std::string& name, const std::string& size = "5",
               uint32_t modified = kUnixStart - 7200, uint32_t created = 0,
               unsigned permissions = 0) {
    // The buffer holds the fixed fields alone. The name is appended afterwards as a string, so its
    // length is bounded by nothing here; kLong with 8000 characters relies on that.
    char head[128];
    // The fields are type, size, modified, created, permissions, name length and name. Times are
    // hexadecimal, permissions and length decimal: ux('f', "a") gives "f 5 6B0FE3E0 6B0FE3E0 0 1
    // a", and 0755 is written as 493. A created time of 0 stands for "same as modified". For links
    // the created field is what the link rows vary: 77 against 78 makes the pair different.
    snprintf(head, sizeof head, "%c %s %X %X %u %zu ", type, size.c_str(), modified,
             created ? created : modified, permissions, name.size());
    return head + name;
}

// An item line of an NT pair (version 0.3, working mode "Windows NT").
std::string nt(char type, const std::string& name, const std::string& size, uint64_t modified,
               unsigned acl = 0) {
    char head[160];
    // A 64-bit time doesn't fit one field, so it goes out as a high and a low hexadecimal half.
    // The one modification time fills both time pairs of the line, so the later of the two, which
    // the purge age goes by, is the time the row gave.
    snprintf(head, sizeof head, "%c %s %X %X %X %X %u %zu ", type, size.c_str(),
             static_cast<unsigned>(modified >> 32), static_cast<unsigned>(modified),
             static_cast<unsigned>(modified >> 32), static_cast<unsigned>(modified), acl,
             name.size());
    return head + name;
}

std::string unix_header(const char* version = "0.3") {
    char start[16];
    snprintf(start, sizeof start, "%08X", kUnixStart);
    // Start and end of the snapshot are the same moment here. The version is a parameter for the
    // failure rows, which pair lists of different or unknown versions. The closing "END\r\n" has
    // to stay findable as it is, because the test of full Unix values inserts its extra header
    // line just before it.
    return std::string("INCOM\r\nversion=") + version +
           "\r\ntime_format=short\r\nsnapshot_end_time=" + start +
           "\r\nsnapshot_start_time=" + start + "\r\nfstype=ext4\r\nEND\r\n";
}

std::string nt_header(const char* fstype = "NTFS") {
    char start[32];
    // Both halves are padded to eight digits and joined without a blank, "01DA000000000000".
    // Without the padding the low half, which is zero, would shrink to one digit and the time
    // would be read as another value.
    snprintf(start, sizeof start, "%08X%08X", static_cast<unsigned>(kNtStart >> 32),
             static_cast<unsigned>(kNtStart));
    return std::string("INCOM\r\nversion=0.3\r\ntime_format=long\r\nsnapshot_start_time=") + start +
           "\r\nfstype=" + fstype + "\r\nEND\r\n";
}

std::string body(const Lines& items) {
    std::string text;
    // The strings are not checked for being item lines, so a failure row can add a count line such
    // as "c 3", or a bare "c", between or after items made by ux.
    for (const std::string& item : items) text += item + "\r\n";
    return text;
}

class Compare : public jobtest::InProcess {
  protected:
    // The defaults are an upload (direction 1), a mirror (logic 0), a Unix pair and folder purging
    // on, with a satellite of version 2.005, which is new enough for the exclusion lists to be
    // applied; at 2.004 they are not. Node, source and target folder also go into the key of
    // PendingRecord::record, so a change here has to be made there too.
    void SetUp() override {
        InProcess::SetUp();
        ASSERT_EQ(core_report_init(), 1);
        set_job_direction(1);
        ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.005"), 1);
        job_.set_text(jcf::kWorkingMode, "Unix");
        job_.set_text(jcf::kSourceDir, "/data/src");
        job_.set_text(jcf::kTargetDir, "/data/dst");
        job_.set_text(jcf::kRemoteNode, "sat1");
        job_.set_text(jcf::kUserName, "repl");
        job_.set_bool(jcf::kPurgeFolders, true);
        job_.set_int(jcf::kLogic, 0);
    }

    // Upload: the controller's list is the source.
    void lists(const std::string& source, const std::string& target,
               const std::string& source_ignore = "", const std::string& target_ignore = "") {
        // Both ignore lists are written even when empty. That replaces what an earlier comparison
        // in the same test was given, so a second round doesn't inherit exclusions from the first.
        job_.write("controller_list.rpl", source);
        job_.write("satellite_list.rpl", target);
        job_.write("controller_ignore_list.rpl", source_ignore);
        job_.write("satellite_ignore_list.rpl", target_ignore);
    }
    void unix_lists(const Lines& source, const Lines& target) {
        lists(unix_header() + body(source), unix_header() + body(target));
    }
    // The lists in the seal, as the snapshot stage leaves them.
    void sealed_snapshots() {
        // The seal describes the files as they are at this moment, so this has to come after
        // lists() or unix_lists(), and again after each rewriting. A list changed later than its
        // seal is refused as damaged, which is what the test of a list cut at a line end uses.
        ASSERT_TRUE(jobengine::seal_written_lists(
            {"controller_list.rpl", "satellite_list.rpl", "controller_ignore_list.rpl",
             "satellite_ignore_list.rpl"},
            true));
    }

    int compare() {
        // The stage is reset first, so a test that expects 6 or 7 can't pass on the value a
        // previous comparison left behind.
        stage_ = -1;
        return core_compare_lists(job_.job(), &stage_);
    }
    std::string report() { return job_.read("report.log"); }
    bool reported(const std::string& line) { return report().find(line) != std::string::npos; }
    uint64_t total() {
        uint64_t value = 0;
        // The big number is kept in two parts to the base of a million: 1234567 is high 1 and low
        // 234567. The count starts zeroed, so if the call puts nothing into it the total reads as
        // 0.
        cvbn count{};
        cvbn* place = &count;
        conf_get_big_int_field_by_const(job_.job(), jcf::kTotalTransferedFileSize, &place);
        value = uint64_t{count.high} * 1000000u + count.low;
        return value;
    }

    int stage_ = -1;
};

// The member defaults describe a plain mirror of a Unix pair, so a row names just what departs
// from that. The rows use designated initializers, which C++ requires in the order of declaration:
// moving a member here can stop the table from compiling.
struct Case {
    const char* name;
    Lines source{}, target{};
    // Expected picture lists, byte for byte; left empty, the list must come out empty. A line is
    // action, type, size and name. On the source side T sends an item the target lacks, R replaces
    // one that differs and P carries permissions alone. On the target side A deletes after the
    // transfer and B before it, the latter by option or where a file and a directory want the same
    // name.
    std::string source_actions{}, target_actions{};
    int logic = 0;
    int tolerance = 0;
    bool delete_before = false;
    bool purge_folders = true;
    int min_purge_age = 0;
    int max_age = 0;  // 0: not in use
    int replace_option = 0;
    int links_to_files = 0;
    int links_to_dirs = 0;
    const char* mode = "Unix";
};

// NT times of the rows below, against the NT snapshots' start.
uint64_t nt_time(double seconds_before_start) {
    // A larger argument is an older time, and fractions of a second count: 100 against 100.9 is
    // 9,000,000 ticks apart, 100 against 101.2 is 12,000,000. The argument must not be negative,
    // since converting a negative double to an unsigned integer is undefined.
    return kNtStart - static_cast<uint64_t>(seconds_before_start * kTicks);
}

// The tag of the fixture job's partial copies ("nightly"), and another
// job's.
const std::string kOwn = "." + vx::platform::partial_tag("nightly");
// The two tags have to stay above kCases, whose rows are built from them when the program starts:
// objects of one source file are initialized in the order they are declared, and a row made
// earlier would take an empty tag.
const std::string kOther = "." + vx::platform::partial_tag("weekly");

// A row shows one rule, often with a second item as the counterpart that must behave differently.
// With min_purge_age 3600, "young" (600 seconds old) stays and "old" (7200 seconds) gets "A F 5
// old". With max_age 86400 a file two days old is not sent, one an hour old is. In the purge row
// "same" differs in size, 5 against 9, and still gets no action, because logic 2 deletes and sends
// nothing.
const Case kCases[] = {
    {.name = "MirrorSourceOnlyFileAndTargetOnlyFile",
     .source = {ux('f', "new.bin", "1234")},
     .target = {ux('f', "old.txt")},
     .source_actions = "T F 1234 new.bin\n",
     .target_actions = "A F 5 old.txt\n"},
    {.name = "MirrorDeleteBeforeTransfer",
     .source = {ux('f', "zz")},
     .target = {ux('f', "old.txt"), ux('d', "x"), ux('f', "zz")},
     .target_actions = "B F 5 old.txt\nB D 5 x\n",
     .delete_before = true},
    {.name = "BackupKeepsTargetOnlyFiles",
     .source = {ux('f', "a")},
     .target = {ux('f', "b")},
     .source_actions = "T F 5 a\n",
     .logic = 1},
    // Only the job's own partial copies go: names only like them (without
    // its tag, with another job's) are the user's files a backup keeps.
    {.name = "BackupRemovesOnlyTheJobsOwnPartialCopies",
     .source = {ux('f', "a")},
     .target = {ux('f', ".a" + kOwn + ".zlpart"), ux('f', ".a" + kOther + ".zlpart"),
                ux('f', ".a.txt.vxpart.100.200.300"), ux('f', ".a.txt.zlpart"),
                ux('f', ".a.zlpart"), ux('f', ".gone" + kOwn + ".vxpart.3.4.5"),
                ux('f', ".gone.vxpart.3.4.5"), ux('f', ".keep.zlpart.txt"), ux('f', "b")},
     .source_actions = "T F 5 a\n",
     .target_actions = "A F 5 .a" + kOwn + ".zlpart\nA F 5 .gone" + kOwn + ".vxpart.3.4.5\n",
     .logic = 1},
    // A folder the source holds empty: the job's partial copies in it go
    // (the folder comes after what it holds), the user's files stay.
    {.name = "BackupRemovesTheJobsPartialCopiesInAFolderTheSourceHoldsEmpty",
     .source = {ux('d', "d", "4096")},
     .target = {ux('f', "d/.big" + kOwn + ".zlpart"), ux('f', "d/.big.bin" + kOwn + ".vxpart.1.2.3"),
                ux('f', "d/.big.bin.zlpart"), ux('d', "d", "4096")},
     .target_actions =
         "A F 5 d/.big" + kOwn + ".zlpart\nA F 5 d/.big.bin" + kOwn + ".vxpart.1.2.3\n",
     .logic = 1},
    // Source files named like partial copies, the job's own form too, are
    // sent as any file.
    {.name = "SourceFilesNamedLikePartialCopiesAreSent",
     .source = {ux('f', ".b.txt" + kOwn + ".zlpart"), ux('f', ".b.txt.vxpart.1.2.3"),
                ux('f', ".b.txt.zlpart"), ux('f', "b.txt")},
     .target = {ux('f', "b.txt")},
     .source_actions = "T F 5 .b.txt" + kOwn + ".zlpart\nT F 5 .b.txt.vxpart.1.2.3\n"
                       "T F 5 .b.txt.zlpart\n",
     .logic = 1},
    {.name = "PurgeOnlyDeletes",
     .source = {ux('f', "a"), ux('f', "same", "5")},
     .target = {ux('f', "b"), ux('f', "same", "9")},
     .target_actions = "A F 5 b\n",
     .logic = 2},
    {.name = "TypeLettersAndSizesOfTransfers",
     .source = {ux('f', "d/f", "3"), ux('d', "d", "4096"), ux('l', "l", "7"), ux('m', "m", "8")},
     .source_actions = "T F 3 d/f\nT D 0 d\nT L 0 l\nT M 0 m\n"},
    // A link to a directory the job ignores: what the target holds under
    // its name is left alone, as an excluded item's is.
    {.name = "IgnoredLinkLeavesTheTargetsItemsAlone",
     .source = {ux('f', "a"), ux('m', "n", "8"), ux('f', "z")},
     .target = {ux('f', "a"), ux('d', "n", "0"), ux('f', "n/mine"), ux('d', "n/sub", "0"),
                ux('f', "n/sub/deep"), ux('f', "old")},
     .source_actions = "T M 0 n\nT F 5 z\n",
     .target_actions = "A F 5 old\n"},
    {.name = "IgnoredLinkLeavesATargetFileAlone",
     .source = {ux('m', "n", "8")},
     .target = {ux('f', "n")},
     .source_actions = "T M 0 n\n"},
    {.name = "LinkToDirectoryAsLinkWhenHandled",
     .source = {ux('m', "m", "8")},
     .source_actions = "T L 0 m\n",
     .links_to_dirs = 1},
    {.name = "NameWithBlanksStaysWhole",
     .source = {ux('f', "a b  c.txt")},
     .source_actions = "T F 5 a b  c.txt\n"},
    {.name = "UnixTimesOneApartWithinTolerance",
     .source = {ux('f', "a", "5", 1000)},
     .target = {ux('f', "a", "5", 1001)},
     .tolerance = 1},
    {.name = "UnixTimesTwoApartDiffer",
     .source = {ux('f', "a", "5", 1000)},
     .target = {ux('f', "a", "5", 1002)},
     .source_actions = "R F 5 a\n",
     .tolerance = 1},
    {.name = "NtTimesPointNineApartAreEqual",
     .source = {nt('f', "a", "5", nt_time(100))},
     .target = {nt('f', "a", "5", nt_time(100.9))},
     .mode = "Windows NT"},
    {.name = "NtTimesOnePointTwoApartDiffer",
     .source = {nt('f', "a", "5", nt_time(100))},
     .target = {nt('f', "a", "5", nt_time(101.2))},
     .source_actions = "R F 5 a\n",
     .mode = "Windows NT"},
    {.name = "UnixNamesAreCaseSensitive",
     .source = {ux('f', "A")},
     .target = {ux('f', "a")},
     .source_actions = "T F 5 A\n",
     .target_actions = "A F 5 a\n"},
    {.name = "NtNamesAreCaseBlind",
     .source = {nt('f', "A", "5", nt_time(10))},
     .target = {nt('f', "a", "5", nt_time(10))},
     .mode = "Windows NT"},
    {.name = "YoungTargetFileOutlivesThePurgeAge",
     .source = {ux('f', "zz")},
     .target = {ux('f', "young", "5", kUnixStart - 600), ux('f', "old", "5", kUnixStart - 7200),
                ux('f', "zz")},
     .target_actions = "A F 5 old\n",
     .min_purge_age = 3600},
    {.name = "NtPurgeAgeTakesTheLaterOfBothTimes",
     .source = {nt('f', "zz", "5", nt_time(10))},
     .target = {nt('f', "young", "5", nt_time(600)), nt('f', "old", "5", nt_time(7200)),
                nt('f', "zz", "5", nt_time(10))},
     .target_actions = "A F 5 old\n",
     .min_purge_age = 3600,
     .mode = "Windows NT"},
    {.name = "FileChangedAfterTheSnapshotStartedIsKept",
     .source = {ux('f', "zz")},
     .target = {ux('f', "new", "5", kUnixStart + 60), ux('f', "zz")},
     .min_purge_age = 1},
    {.name = "OldSourceFileIsNotTransferred",
     .source = {ux('f', "old", "5", kUnixStart - 2 * 86400),
                ux('f', "new", "7", kUnixStart - 3600)},
     .source_actions = "T F 7 new\n",
     .max_age = 86400},
    {.name = "PurgeFoldersOffKeepsTheDirectory",
     .source = {ux('f', "zz")},
     .target = {ux('f', "d/f"), ux('d', "d"), ux('f', "zz")},
     .target_actions = "A F 5 d/f\n",
     .purge_folders = false},
    // The producer lists a directory's contents before the directory.
    {.name = "SourceFileAgainstTargetDirectoryInProducerOrder",
     .source = {ux('f', "a")},
     .target = {ux('f', "a/b", "3"), ux('d', "a", "4096")},
     .source_actions = "T F 5 a\n",
     .target_actions = "B F 3 a/b\nB D 4096 a\n"},
    {.name = "SourceFileAgainstTargetDirectoryInNameOrder",
     .source = {ux('f', "a")},
     .target = {ux('d', "a", "4096"), ux('f', "a/b", "3")},
     .source_actions = "T F 5 a\n",
     .target_actions = "B D 4096 a\nA F 3 a/b\n"},
    {.name = "BackupSourceFileAgainstTargetDirectoryInNameOrder",
     .source = {ux('f', "a")},
     .target = {ux('d', "a", "4096"), ux('f', "a/b", "3")},
     .source_actions = "T F 5 a\n",
     .target_actions = "B D 4096 a\n",
     .logic = 1},
    {.name = "SourceDirectoryAgainstTargetFile",
     .source = {ux('f', "a/b", "3"), ux('d', "a", "4096")},
     .target = {ux('f', "a", "9")},
     .source_actions = "T F 3 a/b\nT D 0 a\n",
     .target_actions = "B F 9 a\n"},
    {.name = "BackupReplacesOnlyNewerSourceFiles",
     .source = {ux('f', "newer", "5", 2000), ux('f', "older", "5", 1000)},
     .target = {ux('f', "newer", "6", 1000), ux('f', "older", "6", 2000)},
     .source_actions = "R F 5 newer\n",
     .logic = 1},
    {.name = "BackupReplacesDifferentFilesByOption",
     .source = {ux('f', "older", "5", 1000)},
     .target = {ux('f', "older", "6", 2000)},
     .source_actions = "R F 5 older\n",
     .logic = 1,
     .replace_option = 1},
    {.name = "EqualLinkValuesAreIdenticalWhenHandled",
     .source = {ux('l', "l", "5", 1000, 77)},
     .target = {ux('l', "l", "9", 1000, 77)},
     .links_to_files = 1},
    {.name = "DifferentLinkValuesReplace",
     .source = {ux('l', "l", "5", 1000, 77)},
     .target = {ux('l', "l", "5", 1000, 78)},
     .source_actions = "R L 0 l\n"},
    {.name = "UnixPermissionsDiffer",
     .source = {ux('f', "a", "5", 1000, 0, 0755)},
     .target = {ux('f', "a", "5", 1000, 0, 0700)},
     .source_actions = "P F 5 a\n"},
    // The pass before the files gives the owner of a read-only folder
    // write on the target, the pass after them its mode: it is covered
    // every run, alike or not; a writable one only when it differs.
    {.name = "ReadOnlyFolderIsCoveredEveryRun",
     .source = {ux('f', "ro/a", "5", 1000, 0, 0444), ux('d', "ro", "0", 1000, 0, 0555),
                ux('d', "rw", "0", 1000, 0, 0755), ux('d', "ux", "0", 1000, 0, 0577)},
     .target = {ux('f', "ro/a", "5", 1000, 0, 0444), ux('d', "ro", "0", 1000, 0, 0555),
                ux('d', "rw", "0", 1000, 0, 0755), ux('d', "ux", "0", 1000, 0, 0577)},
     .source_actions = "P D 0 ro\nP D 0 ux\n"},
    {.name = "UnknownSourceTypeOnlyDeletesTheTargetFile",
     .source = {ux('?', "a")},
     .target = {ux('f', "a", "9")},
     .target_actions = "B F 9 a\n"},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Case. Without it a failing row would be shown as a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface is added beside the fixture instead of deriving from TestWithParam, because
// Compare already brings in testing::Test and a second copy of that base would be ambiguous.
class CompareTable : public Compare, public ::testing::WithParamInterface<Case> {};

TEST_P(CompareTable, PictureLists) {
    const Case& c = GetParam();
    // The row's options are set even where they equal the defaults, so the outcome rests on the
    // row and not on what SetUp or the job happened to hold.
    job_.set_text(jcf::kWorkingMode, c.mode);
    job_.set_int(jcf::kLogic, c.logic);
    job_.set_int(jcf::kZephlaneTimeTolerance, c.tolerance);
    job_.set_bool(jcf::kDeleteBeforeTransfer, c.delete_before);
    job_.set_bool(jcf::kPurgeFolders, c.purge_folders);
    job_.set_int(jcf::kMinimalPurgeAge, c.min_purge_age);
    // The age limit takes two fields, a switch and a number of seconds. A max_age of 0 turns the
    // switch off, so the 0 written below it is not taken as a limit of no seconds.
    job_.set_bool(jcf::kUseTransferOnlyFilesModifiedDuringLastTime, c.max_age != 0);
    job_.set_int(jcf::kTransferOnlyFilesModifiedDuringLast, c.max_age);
    job_.set_int(jcf::kFileReplaceOptionForBackupSynchronization, c.replace_option);
    job_.set_int(jcf::kHandlingOfUNIXLinksToFiles, c.links_to_files);
    job_.set_int(jcf::kHandlingOfUNIXLinksToDirectories, c.links_to_dirs);
    // Header and working mode have to agree with the item lines of the row: a row with mode
    // "Windows NT" builds its items with nt(), whose lines have more time fields than those of
    // ux().
    bool unix_pair = std::string(c.mode) == "Unix";
    std::string header = unix_pair ? unix_header() : nt_header();
    // The comparison has two ways through the lists. With intermediate files kept it first writes
    // cleaned copies and compares those; otherwise it merges the snapshot lists directly. Both
    // must give the same picture lists, so a change to one way that the other lacks shows up here.
    for (bool preserve : {false, true}) {
        SCOPED_TRACE(preserve ? "cleaned lists written" : "snapshot lists merged");
        job_.set_bool(jcf::kPreserveIntermediateFiles, preserve);
        // The lists are written inside the loop because a comparison that doesn't keep
        // intermediate files removes them, which would leave the second round without input.
        lists(header + body(c.source), header + body(c.target));
        ASSERT_EQ(compare(), 1) << report();
        EXPECT_EQ(job_.read("source_action.rpl"), c.source_actions);
        EXPECT_EQ(job_.read("target_action.rpl"), c.target_actions);
    }
}

// The row's name becomes part of the test's name. GoogleTest accepts letters, digits and
// underscores there and wants the names unique, so a new row needs a name of its own without
// blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Rows, CompareTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that wrote files and ended before its permission pass leaves
// their names waiting: the snapshots agree on them (a snapshot line shows
// no extended attributes or ACL), yet the next comparison gives them a
// permission action, until a pass has covered them.
TEST_F(Compare, NamesLeftBeforeTheirPermissionPassGetAPermissionAction) {
    // Both sides are Unix and permissions are kept, and the transformation of the action lists
    // below then records a.txt and dir as waiting for their permission pass. The pass itself is
    // not run yet, which stands for a run that ended early.
    job_.set_text(jcf::kLocalOS, "Unix");
    job_.set_text(jcf::kRemoteOS, "Unix");
    job_.set_bool(jcf::kPreserveUNIXFilePermissionChange, true);
    job_.write("source_action.rpl", "T F 5 a.txt\nT D 0 dir\n");
    job_.write("target_action.rpl", "");
    int resume = -1;
    ASSERT_EQ(core_transform_lists(job_.job(), &resume), 1) << report();
    // Both sides get this same tree, so nothing but the record of waiting names can cause an
    // action. b.txt was not in the action list and is the control: it must stay without one.
    Lines tree = {ux('d', "dir", "4096"), ux('f', "a.txt"), ux('f', "b.txt")};
    // The snapshot lists are rewritten and sealed anew for each call, since the comparison before
    // has removed them and the seal must match what is there now.
    auto compare_again = [&] {
        unix_lists(tree, tree);
        sealed_snapshots();
        return compare();
    };
    ASSERT_EQ(compare_again(), 1) << report();
    // A permission action repeats the directory's size from its snapshot line, 4096, whereas a
    // transfer of a directory writes 0 ("T D 0 dir").
    EXPECT_EQ(job_.read("source_action.rpl"), "P D 4096 dir\nP F 5 a.txt\n");

    // Another job onto another folder of the host shares none of them.
    job_.set_text(jcf::kTargetDir, "/data/elsewhere");
    // The record belongs to one replica, and the target folder is part of what identifies it. With
    // another folder the same tree gives an empty action list; putting the folder back makes the
    // names count again.
    ASSERT_EQ(compare_again(), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "");
    job_.set_text(jcf::kTargetDir, "/data/dst");

    // Without the lists and their seal the pass has nothing to do.
    for (const char* list : {"source_unix_security_modify.rpl",
                             "source_unix_dir_security_modify.rpl", "work_lists.seal"})
        std::filesystem::remove(job_.path(list));
    // With its lists gone this pass succeeds without work, and that settles the files: a.txt no
    // longer gets an action. The directories are covered by a pass of their own, so dir stays
    // waiting.
    ASSERT_EQ(core_security_modify(job_.job(), 1), 1) << err_get_error_msg();
    ASSERT_EQ(compare_again(), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "P D 4096 dir\n") << "the directories' pass is due";
}

// In a continuous-update cycle a file the scanner saw written goes to the
// target though its size and whole-second time equal the target copy's (a
// rewrite within the second); an attribute change alone keeps the quick
// check, and so does a run outside the cycle.
TEST_F(Compare, ACycleSendsWhatTheScannerSawWrittenWhateverItsTime) {
    struct Row {
        const char* what;
        bool cycle;
        const char* written;  // null: no written list
        int logic;
        const char* source_actions;
    } rows[] = {
        {"mirror cycle", true, "gone.txt\nsame.txt\n", 0, "P F 11 chmod.txt\nR F 11 same.txt\n"},
        {"backup cycle, newer source replaces", true, "same.txt\n", 1,
         "P F 11 chmod.txt\nR F 11 same.txt\n"},
        {"purge cycle", true, "same.txt\n", 2, ""},
        {"one-shot run keeps the quick check", false, "same.txt\n", 0, "P F 11 chmod.txt\n"},
        {"cycle of a scanner without the list", true, nullptr, 0, "P F 11 chmod.txt\n"},
    };
    uint32_t when = kUnixStart - 600;
    // The three files differ in one respect each: chmod.txt has mode 0644 against 0600 and must
    // get P, kept.txt is alike and not named as written, same.txt is alike in size and time but
    // named by the scanner. A written name missing from the source, gone.txt, must give no action.
    Lines source = {ux('f', "chmod.txt", "11", when, 0, 0100644), ux('f', "kept.txt", "11", when),
                    ux('f', "same.txt", "11", when)};
    Lines target = {ux('f', "chmod.txt", "11", when, 0, 0100600), ux('f', "kept.txt", "11", when),
                    ux('f', "same.txt", "11", when)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        job_.set_bool(jcf::kInRealTimeStage, row.cycle);
        job_.set_int(jcf::kLogic, row.logic);
        // Option 0 lets a backup replace a file just when the source is newer. The times of
        // same.txt are equal, so the R expected in the backup row comes from the written list
        // alone.
        job_.set_int(jcf::kFileReplaceOptionForBackupSynchronization, 0);
        // The list of the previous row must go first. The row with a null pointer writes none, and
        // a leftover file would make it look like a scanner that does have the list.
        std::filesystem::remove(job_.path("real_time_written.rpl"));
        if (row.written) job_.write("real_time_written.rpl", row.written);
        unix_lists(source, target);
        ASSERT_EQ(compare(), 1) << report();
        EXPECT_EQ(job_.read("source_action.rpl"), row.source_actions);
        EXPECT_EQ(job_.read("target_action.rpl"), "");
    }

    // The scanner's names have "/" between their elements; the lists of
    // another working mode have their own separator.
    job_.set_bool(jcf::kInRealTimeStage, true);
    job_.set_int(jcf::kLogic, 0);
    job_.set_text(jcf::kWorkingMode, "Windows NT");
    job_.write("real_time_written.rpl", "d/same.txt\n");
    // The scanner's "d/same.txt" has to match the listed "d\same.txt". The action line keeps the
    // separator of the list, not that of the scanner.
    Lines nt_tree = {nt('d', "d", "0", nt_time(600)), nt('f', "d\\same.txt", "11", nt_time(600))};
    lists(nt_header() + body(nt_tree), nt_header() + body(nt_tree));
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "R F 11 d\\same.txt\n");
}

// A job that keeps more than the protection bits has lists whose values
// carry a checksum of the rest above the mode bits, and say so in their
// header: two such lists are compared on the whole value (a file and a
// directory), a list of a producer that writes the bits alone, or one of
// other parts, only on the protection bits.
TEST_F(Compare, FullUnixValuesAreComparedWhereBothListsCarryTheSameParts) {
    auto header = [](const std::string& parts) {
        std::string text = unix_header();
        // The line goes in before "END", where the header is still being read. With empty parts
        // the header stays as it is, which stands for a producer that writes mode bits alone.
        if (!parts.empty()) text.insert(text.find("END\r\n"), "unix_security=" + parts + "\r\n");
        return text;
    };
    // The low twelve bits hold the mode, 04755 or 0x9ED, and the rest the checksum, so the first
    // value is 0x123459ED. Where the headers don't match, nine bits are compared: 04755 against
    // 0755 is equal there, as both end in 755, while 0700 differs and gives P. With matching
    // headers the whole value counts, so a lost set-uid bit or another checksum is enough.
    const unsigned same_bits_other_owner_a = 0x12345000 | 04755,
                   same_bits_other_owner_b = 0x54321000 | 04755;
    struct Row {
        const char* what;
        std::string source_parts, target_parts;
        unsigned source_value, target_value;
        std::string actions;
    } rows[] = {
        {"both full: the checksum differs", "63 00000000", "63 00000000", same_bits_other_owner_a,
         same_bits_other_owner_b, "P F 5 a\nP D 0 d\n"},
        {"both full: set-uid removed", "63 00000000", "63 00000000", 0x12345000 | 0755,
         0x12345000 | 04755, "P F 5 a\nP D 0 d\n"},
        {"both full and equal", "63 00000000", "63 00000000", same_bits_other_owner_a,
         same_bits_other_owner_a, ""},
        {"the target's producer writes the bits", "63 00000000", "", same_bits_other_owner_a, 0755,
         ""},
        {"...and they differ", "63 00000000", "", same_bits_other_owner_a, 0700,
         "P F 5 a\nP D 0 d\n"},
        {"other parts", "63 00000000", "61 00000000", same_bits_other_owner_a,
         same_bits_other_owner_b, ""},
        {"other attribute names", "63 00000000", "63 0000ABCD", same_bits_other_owner_a,
         same_bits_other_owner_b, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The value is used for a file and for a directory, to cover both comparisons. The modes
        // in the rows all let the owner write, so the rule that covers read-only folders on each
        // run adds no action of its own.
        lists(header(row.source_parts) + body({ux('f', "a", "5", 1000, 0, row.source_value),
                                               ux('d', "d", "0", 0, 0, row.source_value)}),
              header(row.target_parts) + body({ux('f', "a", "5", 1000, 0, row.target_value),
                                               ux('d', "d", "0", 0, 0, row.target_value)}));
        ASSERT_EQ(compare(), 1) << report();
        EXPECT_EQ(job_.read("source_action.rpl"), row.actions);
    }
}

TEST_F(Compare, TotalCountsTransferredFilesAndLinksOnly) {
    unix_lists(
        {ux('f', "a", "1234"), ux('l', "l", "10"), ux('d', "d", "4096"), ux('f', "r", "100")},
        {ux('f', "r", "99")});
    ASSERT_EQ(compare(), 1) << report();
    // The sum is 1234 for a, 10 for the link and 100 for r, 1344 together. The link counts with
    // its listed size although its action line shows 0, r counts with the size of the source and
    // not the 99 it replaces, and the directory's 4096 stays out.
    EXPECT_EQ(total(), 1234u + 10 + 100);
    unix_lists({}, {});
    ASSERT_EQ(compare(), 1) << report();
    // A comparison with nothing to send has to set the total back to 0 and not leave or add to the
    // 1344 of the one before.
    EXPECT_EQ(total(), 0u);
}

TEST_F(Compare, CleansTheListsAndReportsTheExclusions) {
    // The satellite could not list x, the directory d and the unknown u:
    // the source's items of those names are left out (and so left alone on
    // the target); the controller left out three names.
    lists(unix_header() +
              body({ux('f', "d/in"), ux('d', "d"), ux('d', "u"), ux('f', "x"), ux('f', "y")}),
          unix_header() + body({}), "A f s1\nA f s2\nA d s3\n", "A d d\nA u u\nA f x\n");
    job_.set_text(jcf::kDomain, "CORP");
    ASSERT_EQ(compare(), 1) << report();
    // An exclusion of one side is applied to the list of the other. "A d d" takes out the
    // directory d and with it d/in, "A u u" takes out u though the source lists it as a directory,
    // and "A f x" the file x. That leaves y. Otherwise the satellite, unable to list these names,
    // would seem to lack them and they would be sent.
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 5 y\n");
    // Each side is named with its own user: the job's user for the controller, the configured user
    // name and domain for the satellite. The count below a side covers files and directories
    // together.
    EXPECT_EQ(job_.read("ignore_files_report.log"),
              "Replication Logic <mirror>\n\n"
              "Source dir: </data/src> on the Controller\n"
              "Excluded from snapshot due to insufficient permissions for user <jobuser>\n\n"
              "s1\ns2\ns3\n\n 3 Files/Directories were excluded\n"
              "\n=======================================================================\n\n"
              "Target dir: </data/dst> on the Satellite <sat1>\n"
              "Excluded from snapshot due to insufficient permissions for user <repl> on domain "
              "<CORP>\n\n"
              "d\nu\nx\n\n 3 Files/Directories were excluded\n");
}

// A name no list can carry is named escaped (reason "c") for the report
// alone: a file of the other side that happens to bear the escaped text is
// compared and sent as ever.
TEST_F(Compare, AnEscapedNameIsReportedAndStandsForNoItem) {
    // The doubled backslash is C++ notation: the list holds a backslash followed by a letter, not
    // a tab. The source file really bears that text as its name. With reason "A", as in the test
    // above, such a line would take the file out; with reason "c" it must not.
    lists(unix_header() + body({ux('f', "x\\tname"), ux('f', "y")}), unix_header() + body({}),
          "c u a\\nb\n", "c u x\\tname\n");
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 5 x\\tname\nT F 5 y\n");
    std::string exclusions = job_.read("ignore_files_report.log");
    EXPECT_NE(exclusions.find("\n\na\\nb\n\n 1 Files/Directories were excluded\n"),
              std::string::npos)
        << exclusions;
    EXPECT_NE(exclusions.find("\n\nx\\tname\n\n 1 Files/Directories were excluded\n"),
              std::string::npos)
        << exclusions;
}

// Each side's excluded names stand under the reason they were left out
// for: access first, under the side's heading, then each other reason under
// its own; a heading with no names under it is not written.
TEST_F(Compare, TheExclusionReportHasAHeadingPerReason) {
    // The reasons are mixed on purpose. The report has to gather them under headings in its own
    // fixed order, while names of one reason keep the order of the list, pipe before sock. The
    // single count at the end, 9, covers the names of all headings of the side.
    lists(unix_header() + body({ux('f', "y")}), unix_header() + body({}),
          "s u pipe\na d locked\nc u tab\\tname\nj m dlink\no m outer\ns u sock\nb f new\n"
          "n u nowhere\ni l flink\n",
          "");
    ASSERT_EQ(compare(), 1) << report();
    std::string exclusions = job_.read("ignore_files_report.log");
    EXPECT_NE(
        exclusions.find(
            "for user <jobuser>\n\nlocked\n"
            "\nExcluded from snapshot as modified more recently than the job's minimal age\n\n"
            "new\n"
            "\nExcluded from snapshot as the name holds a character a file list cannot carry "
            "(shown escaped)\n\ntab\\tname\n"
            "\nExcluded from snapshot as a pipe, socket or device, which is not replicated\n\n"
            "pipe\nsock\n"
            "\nExcluded from snapshot as a link to a directory outside the source, or to a "
            "directory holding it\n\nouter\n"
            "\nExcluded from snapshot as a link to a file, which the job's links setting "
            "ignores\n\nflink\n"
            "\nExcluded from snapshot as a link to a directory, which the job's setting for "
            "such links ignores\n\ndlink\n"
            "\nExcluded from snapshot as a link that leads to no file, where the job sends a "
            "link as the file it leads to\n\nnowhere\n"
            "\n 9 Files/Directories were excluded\n"),
        std::string::npos)
        << exclusions;
    // The search starts at the line of equals signs that divides the sides, so it covers the
    // target's half, where an empty ignore list must give no heading.
    EXPECT_EQ(exclusions.find("Excluded from snapshot", exclusions.find("=====")),
              std::string::npos)
        << exclusions;
    // Nothing refused for want of access: no such heading either.
    lists(unix_header() + body({ux('f', "y")}), unix_header() + body({}), "o m outer\n", "");
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("ignore_files_report.log"),
              "Replication Logic <mirror>\n\n"
              "Source dir: </data/src> on the Controller\n"
              "\nExcluded from snapshot as a link to a directory outside the source, or to a "
              "directory holding it\n\nouter\n\n 1 Files/Directories were excluded\n"
              "\n=======================================================================\n\n"
              "Target dir: </data/dst> on the Satellite <sat1>\n"
              "\n 0 Files/Directories were excluded\n");
}

// A link to a file the job's links setting ignores is left out of the
// source's list and named: a mirror neither sends anything for it nor
// removes what the target holds under its name (a file, or a link).
TEST_F(Compare, AnIgnoredLinkToAFileLeavesTheTargetsItemAlone) {
    // The source's list has neither flink nor other, and the target has both, one as a file and
    // one as a link. In a mirror that would mean deletion, so their absence from the target
    // actions shows that the ignore list protects them. The file old is the control and does go,
    // and z is sent as usual.
    lists(unix_header() + body({ux('f', "a"), ux('f', "z")}),
          unix_header() +
              body({ux('f', "a"), ux('f', "flink"), ux('l', "other", "7"), ux('f', "old")}),
          "i l flink\ni l other\n", "");
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 5 z\n");
    EXPECT_EQ(job_.read("target_action.rpl"), "A F 5 old\n");
}

TEST_F(Compare, OldSatelliteListsAreCopiedWithACountLine) {
    ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.004"), 1);
    // Intermediate files are kept so that the cleaned copies are still there to be read after the
    // comparison.
    job_.set_bool(jcf::kPreserveIntermediateFiles, true);
    lists(unix_header() + body({ux('f', "x")}), unix_header(), "", "A f x\n");
    ASSERT_EQ(compare(), 1) << report();
    // The copy drops the header, turns the line ends into single newlines and closes with the
    // number of items, here "c 1". An empty list gets no count line. The satellite's "A f x" has
    // no effect at this version: x is sent and no exclusion report is written.
    EXPECT_EQ(job_.read("master_list.rpl"), ux('f', "x") + "\nc 1\n");
    EXPECT_EQ(job_.read("slave_list.rpl"), "");
    EXPECT_FALSE(job_.exists("ignore_files_report.log"));
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 5 x\n");
    EXPECT_TRUE(job_.exists("controller_list.rpl"));
}

TEST_F(Compare, RunListsAndCleanedListsGoUnlessPreserved) {
    unix_lists({ux('f', "x")}, {});
    ASSERT_EQ(compare(), 1) << report();
    for (const char* name :
         {"controller_list.rpl", "satellite_list.rpl", "master_list.rpl", "slave_list.rpl"})
        EXPECT_FALSE(job_.exists(name)) << name;
    // The action lists are needed by later stages, so they are not removed here but entered with
    // their full path in the list of files to clean up.
    EXPECT_NE(job_.read("local_cleanup.rpl").find(job_.path("source_action.rpl")),
              std::string::npos);
    EXPECT_TRUE(reported("Finished Comparative snapshot generation\n"));
}

TEST_F(Compare, PropertiesOncePerRun) {
    job_.set_int(jcf::kLogic, 1);
    job_.set_int(jcf::kFileReplaceOptionForBackupSynchronization, 1);
    unix_lists({}, {});
    ASSERT_EQ(compare(), 1) << report();
    unix_lists({}, {});
    ASSERT_EQ(compare(), 1) << report();
    std::string text = report();
    size_t first = text.find("Comparison properties:\n");
    ASSERT_NE(first, std::string::npos) << text;
    // Looking on from one character past the first match finds a second heading if the second
    // comparison printed one. The kCSTStarted field, checked below, is set once a comparison has
    // begun.
    EXPECT_EQ(text.find("Comparison properties:", first + 1), std::string::npos);
    EXPECT_NE(text.find("  Synchronization type: backup\n"), std::string::npos);
    EXPECT_NE(text.find("  Replace target file when source file is different\n"),
              std::string::npos);
    EXPECT_EQ(text.find("tolerance"), std::string::npos);
    EXPECT_TRUE(job_.get_bool(jcf::kCSTStarted));
}

TEST_F(Compare, PurgePropertiesWithoutFolders) {
    job_.set_int(jcf::kLogic, 2);
    job_.set_bool(jcf::kPurgeFolders, false);
    unix_lists({}, {});
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_TRUE(reported("  Synchronization type: purge\n"));
    EXPECT_TRUE(reported("  Purge only files and not directories\n"));
    // No purge age is set in this test, so the line about it has to be missing; the report names
    // an option when it is in use, as with the tolerance in the test before.
    EXPECT_FALSE(reported("older than"));
}

TEST_F(Compare, AclDetectionNeedsNtfsOnBothSides) {
    job_.set_text(jcf::kWorkingMode, "Windows NT");
    job_.set_bool(jcf::kAclDetect, true);
    job_.set_int(jcf::kRemoteVantorixVersion, 1);
    lists(nt_header() + body({nt('f', "a", "5", nt_time(10), 1)}),
          nt_header("FAT32") + body({nt('f', "a", "5", nt_time(10), 2)}));
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_TRUE(
        reported("Target drive is not NTFS, cannot detect modifications in NTFS attributes\n"));
    // The checksums differ, 1 against 2, yet no action follows, because a file system other than
    // NTFS on one side turns detection off. It is turned off in the job itself, so code that reads
    // the field after the comparison sees it off too.
    EXPECT_FALSE(job_.get_bool(jcf::kAclDetect));
    EXPECT_EQ(job_.read("source_action.rpl"), "");
}

TEST_F(Compare, AclDetectionNamesTheSidesThatAreNotNtfs) {
    job_.set_text(jcf::kWorkingMode, "Windows NT");
    struct Row {
        const char* source_fs;
        const char* target_fs;
        const char* line;
    } rows[] = {
        {"FAT32", "NTFS",
         "Source drive is not NTFS, cannot detect modifications in NTFS attributes\n"},
        {"FAT32", "vfat",
         "Source and Target drives are not NTFS, cannot detect modifications in NTFS "
         "attributes\n"},
        {"ntfs", "NTFS", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source_fs + std::string("/") + row.target_fs);
        // Report and switch are both reset for each row. An old report would still hold the line
        // of the row before, and a row without NTFS leaves detection switched off, which would
        // make the last row fail. That row also shows that "ntfs" and "NTFS" count as the same.
        job_.write("report.log", "");
        job_.set_bool(jcf::kAclDetect, true);
        lists(nt_header(row.source_fs) + body({nt('f', "a", "5", nt_time(10))}),
              nt_header(row.target_fs) + body({}));
        ASSERT_EQ(compare(), 1) << report();
        EXPECT_EQ(reported("not NTFS"), row.line != nullptr) << report();
        if (row.line) {
            EXPECT_TRUE(reported(row.line)) << report();
        }
        EXPECT_EQ(job_.get_bool(jcf::kAclDetect), row.line == nullptr);
    }
}

TEST_F(Compare, AclChecksumsOfNtfsPairs) {
    job_.set_text(jcf::kWorkingMode, "Windows NT");
    job_.set_bool(jcf::kAclDetect, true);
    job_.set_int(jcf::kRemoteVantorixVersion, 1);
    lists(
        nt_header() + body({nt('f', "a", "5", nt_time(10), 1), nt('d', "d", "0", nt_time(10), 1)}),
        nt_header() + body({nt('f', "a", "5", nt_time(10), 2), nt('d', "d", "0", nt_time(10), 2)}));
    ASSERT_EQ(compare(), 1) << report();
    // With detection on and NTFS on both sides a differing checksum gives M, the action for
    // attributes alone, for files and directories. The same difference below, with remote version
    // 0, makes the file be sent again with R.
    EXPECT_EQ(job_.read("source_action.rpl"), "M F 5 a\nM D 0 d\n");
    // With a satellite of internal version 0 the checksum is a content one.
    job_.set_int(jcf::kRemoteVantorixVersion, 0);
    lists(nt_header() + body({nt('f', "a", "5", nt_time(10), 1)}),
          nt_header() + body({nt('f', "a", "5", nt_time(10), 2)}));
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "R F 5 a\n");
}

TEST_F(Compare, EmptySource) {
    // A mirror with an empty source would delete the whole target, so the comparison refuses and
    // goes back to stage 6 for new snapshots. Three cases are let through: a target that is empty
    // as well, a job that allows an empty source, and a backup, which keeps files that exist on
    // the target alone.
    unix_lists({}, {ux('f', "a")});
    EXPECT_EQ(compare(), 0);
    EXPECT_EQ(stage_, 6);
    EXPECT_TRUE(reported("Source list is empty, aborting ... \n"));
    EXPECT_TRUE(reported("For more information, please refer to \n"));
    // Empty on both sides goes on with empty picture lists.
    unix_lists({}, {});
    EXPECT_EQ(compare(), 1) << report();
    job_.set_bool(jcf::kReplicateOnEmptySource, true);
    unix_lists({}, {ux('f', "a")});
    EXPECT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("target_action.rpl"), "A F 5 a\n");
    job_.set_bool(jcf::kReplicateOnEmptySource, false);
    job_.set_int(jcf::kLogic, 1);
    unix_lists({}, {ux('f', "a")});
    EXPECT_EQ(compare(), 1) << report();
}

// A row gives two complete list files, headers included, so that a fault can sit in either. The
// expected report line is searched for as a part of the report, which is why some rows stop before
// a value that follows in angle brackets.
struct Failure {
    const char* name;
    std::string source, target;
    std::string report_line;
    // The stage the run resumes at: 6 takes new snapshots, for lists that can't be used, and 7
    // repeats the comparison, for trouble that new lists would not cure, such as a logic of 5.
    int stage = 0;
    int logic = 0;
    // When the cleaned lists are written out (intermediate files kept), a
    // fault found while copying reports this line instead.
    const char* copy_report_line = nullptr;
};

// Makes an item line longer than the reader accepts, though it is well formed and its length field
// says 8000. Like the tags above, it has to be declared before the table that uses it.
const std::string kLong(8000, 'n');

// Examples of the faults: "c 3" after two items is a wrong count, and "f 5 1 1 0 4 abc" announces
// four characters for a name of three. Names with ".." or a leading "/" are refused in the source
// list as well as the target list, since they would lead out of the replica's folder.
const Failure kFailures[] = {
    {"CountLineAfterFewerItems", unix_header() + body({ux('f', "a"), ux('f', "b"), "c 3"}),
     unix_header(), "Master file is corrupted - wrong number of lines handled\n", 6},
    {"SlaveCountLineUnreadable", unix_header() + body({ux('f', "a")}),
     unix_header() + body({ux('f', "a"), "c"}), "Slave file is corrupted \n", 6},
    {"VersionsThatDoNotGoTogether", unix_header("0.2") + body({}), unix_header() + body({}),
     "Makefile version compatibility problem\n", 7},
    {"UnknownVersion", unix_header("0.4"), unix_header(),
     "Unable to determine extraction type of master list\n", 6},
    {"UnknownSlaveVersion", unix_header(), unix_header("9"),
     "Unable to determine extraction type of slave list\n", 6},
    {"HeaderWithoutFstype", "version=0.3\ntime_format=short\nsnapshot_start_time=6B100000\nEND\n",
     unix_header(), "Master file corrupted\n", 6},
    {"HeaderWithAnUnknownTimeFormat", unix_header(),
     "version=0.3\ntime_format=medium\nsnapshot_start_time=1\nfstype=ext4\nEND\n",
     "Slave file corrupted\n", 6},
    {"StartTimeThatDoesNotParse",
     "version=0.3\ntime_format=short\nsnapshot_start_time=zz\nfstype=x\nEND\n", unix_header(),
     "Master/Slave file corrupted <", 6},
    {"NameLengthOneMore", unix_header() + "f 5 1 1 0 4 abc\n", unix_header(),
     "Error in master list \n", 6},
    {"NameClimbingOutOfTheTarget", unix_header() + body({ux('f', "z")}),
     unix_header() + body({ux('f', "../../etc/passwd")}), "Error in slave list\n", 6},
    {"AbsoluteName", unix_header() + body({ux('f', "/etc/passwd")}), unix_header(),
     "Error in master list \n", 6},
    {"LineThatDoesNotEnd", unix_header() + body({ux('f', kLong)}), unix_header(),
     "Error in master list \n", 6, 0, "Problem extracting source list file\n"},
    {"ReplicationLogicOutOfRange", unix_header(), unix_header(), "Unknown replication logic <5>", 7,
     5},
};

void PrintTo(const Failure& f, std::ostream* out) {
    *out << f.name;
}

class CompareFailure : public Compare, public ::testing::WithParamInterface<Failure> {};

TEST_P(CompareFailure, ReportsAndResumes) {
    const Failure& f = GetParam();
    job_.set_int(jcf::kLogic, f.logic);
    for (bool preserve : {false, true}) {
        SCOPED_TRACE(preserve ? "cleaned lists written" : "snapshot lists merged");
        // The second round must not find the line the first one reported, so the report is emptied
        // before each.
        job_.write("report.log", "");
        job_.set_bool(jcf::kPreserveIntermediateFiles, preserve);
        lists(f.source, f.target);
        EXPECT_EQ(compare(), 0);
        EXPECT_EQ(stage_, f.stage);
        // With intermediate files kept, the fault may be met while the cleaned copy is written,
        // and that step has a message of its own. Where copy_report_line is null, both ways must
        // report the same line.
        EXPECT_TRUE(reported(preserve && f.copy_report_line ? f.copy_report_line : f.report_line))
            << report();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CompareFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory in the place of one of the compare's files.
TEST_F(Compare, FilesThatCannotBeMadeOrRead) {
    struct Row {
        const char* in_the_way;
        std::string report_line;
        int stage;
    } rows[] = {
        {"controller_list.rpl", "Master file corrupted - Unable to read next line\n", 6},
        {"source_action.rpl", "Error opening source output list\n", 7},
        {"target_action.rpl", "Error opening target output list\n", 7},
        {"slave_list.rpl", "Error opening input target list <" + job_.path("slave_list.rpl"), 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in_the_way);
        job_.write("report.log", "");
        unix_lists({ux('f', "a")}, {});
        // The list just written, or an action list of an earlier row, has to go before a directory
        // can take its name. Removing a name that doesn't exist is no error here.
        std::filesystem::remove(job_.path(row.in_the_way));
        std::filesystem::create_directory(job_.path(row.in_the_way));
        EXPECT_EQ(compare(), 0);
        EXPECT_EQ(stage_, row.stage);
        EXPECT_TRUE(reported(row.report_line)) << report();
        // The directory is still empty, so a plain remove deletes it. Left standing, it would
        // block the next row, which expects the fault at another file.
        std::filesystem::remove(job_.path(row.in_the_way));
    }
}

TEST_F(Compare, MalformedIgnoreLineOfTheSource) {
    // The fault is in the source's ignore list, but the message below speaks of the target list:
    // the exclusions of one side are applied while the list of the other is extracted.
    lists(unix_header() + body({ux('f', "a")}), unix_header() + body({ux('f', "b")}), "x\n", "");
    EXPECT_EQ(compare(), 0);
    EXPECT_EQ(stage_, 7);
    EXPECT_TRUE(reported("Error in ignored list line extraction\n")) << report();
    EXPECT_TRUE(reported("Problem extracting target list file\n"));
}

TEST_F(Compare, MissingListSendsTheRunBackToTheSnapshots) {
    // The controller's list is left out, not written empty. A missing file can't be taken for an
    // empty source, so the run returns to the snapshots, and the report gives the full path of the
    // list.
    job_.write("satellite_list.rpl", unix_header());
    EXPECT_EQ(compare(), 0);
    EXPECT_EQ(stage_, 6);
    EXPECT_TRUE(
        reported("Error opening input source list <" + job_.path("controller_list.rpl") + ">\n"))
        << report();
}

TEST_F(Compare, DownloadComparesTheSatelliteListAgainstTheControllerList) {
    // With direction 0 the roles turn round: the satellite's list is the source and the
    // controller's the target. The files are written by name, because the parameters of lists()
    // are called source and target in the sense of an upload.
    set_job_direction(0);
    job_.write("satellite_list.rpl", unix_header() + body({ux('f', "from-satellite")}));
    job_.write("controller_list.rpl", unix_header() + body({ux('f', "local")}));
    job_.write("satellite_ignore_list.rpl", "");
    job_.write("controller_ignore_list.rpl", "");
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("source_action.rpl"), "T F 5 from-satellite\n");
    EXPECT_EQ(job_.read("target_action.rpl"), "A F 5 local\n");
}

TEST_F(Compare, CentralSourceListWithoutAnIgnoreListBesideIt) {
    std::string central = job_.root() + "/central";
    std::filesystem::create_directories(central);
    FILE* file = fopen((central + "/center_ntfs4_list.rpl").c_str(), "w");
    fputs((unix_header() + body({ux('f', "c")})).c_str(), file);
    fclose(file);
    // The field holds the directory; the comparison finds the list in it under a fixed name. No
    // controller list and no source ignore list are written, so success shows that neither is
    // required when a central list is used.
    job_.set_text(jcf::kCentralSnapshotFileName, central);
    job_.write("satellite_list.rpl", unix_header() + body({ux('f', "c"), ux('f', "x")}));
    job_.write("satellite_ignore_list.rpl", "A f y\n");
    ASSERT_EQ(compare(), 1) << report();
    EXPECT_EQ(job_.read("target_action.rpl"), "A F 5 x\n");
    // Intermediate files are not kept in this job, and the run's own lists would be removed after
    // the comparison. The central list has to remain.
    EXPECT_TRUE(std::filesystem::exists(central + "/center_ntfs4_list.rpl"));
}

}  // namespace

// A snapshot list a power loss cut at a line end reads as a shorter side:
// against its seal it is never compared, and the run goes back to its
// snapshots (a mirror run would delete what the lost lines named).
TEST_F(Compare, ASnapshotListCutAtALineEndIsNeverCompared) {
    Lines tree = {ux('d', "dir", "4096"), ux('f', "dir/a.txt"), ux('f', "dir/b.txt"),
                  ux('f', "dir/c.txt")};
    for (const char* list : {"controller_list.rpl", "satellite_list.rpl",
                             "controller_ignore_list.rpl", "satellite_ignore_list.rpl"}) {
        SCOPED_TRACE(list);
        job_.write("report.log", "");
        unix_lists(tree, tree);
        // The ignore lists get one line each, for otherwise there would be nothing to cut off when
        // their turn comes.
        job_.write("controller_ignore_list.rpl", "A f dir/x.tmp\n");
        job_.write("satellite_ignore_list.rpl", "A f dir/y.tmp\n");
        sealed_snapshots();
        std::string text = job_.read(list);
        // The search starts before the final newline and so finds the end of the line before the
        // last. The tree lists lose dir/c.txt and still end cleanly; an ignore list of one line
        // has no earlier newline and becomes empty. Neither can be told from a shorter list by its
        // form, which is why the seal is needed.
        size_t cut = text.rfind('\n', text.size() - 2);
        job_.write(list, text.substr(0, cut == std::string::npos ? 0 : cut + 1));
        EXPECT_EQ(compare(), 0) << report();
        EXPECT_EQ(stage_, 6);
        EXPECT_TRUE(reported(std::string("The work list <") + list + "> is damaged: it holds"))
            << report();
        EXPECT_EQ(job_.read("target_action.rpl").find("D F"), std::string::npos);
    }
    // The same lists, rewritten whole and sealed, do compare: the refusals above come from the cut
    // and not from the seal or the tree.
    unix_lists(tree, tree);
    sealed_snapshots();
    ASSERT_EQ(compare(), 1) << report();
    // The picture lists the comparison leaves are sealed in their turn.
    for (const char* list : {"source_action.rpl", "target_action.rpl"}) {
        std::string why;
        EXPECT_EQ(jobengine::check_work_list(list, &why), jobengine::ListState::kWhole)
            << list << ": " << why;
    }
}

namespace {

// The record an earlier run left of the names waiting for their permission
// pass, where the run keeps it: the job owner's home, named by the digest
// of the replica.
namespace fs = std::filesystem;

class PendingRecord : public Compare {
  protected:
    void record(const char* ending, const std::string& text) {
        // The key has to match what the job computes from its settings, byte for byte: node,
        // source and target folder are those of Compare::SetUp, divided by newlines. If one of
        // them changes, the record gets another name, the job doesn't find it, and these tests see
        // no waiting names.
        std::string key = "1\nsat1\n/data/src\n/data/dst";
        md5_context digest{};
        MD5Init(&digest);
        MD5Update(&digest, reinterpret_cast<const unsigned char*>(key.data()),
                  static_cast<unsigned int>(key.size()));
        MD5Final(&digest);
        std::string name;
        // Two hexadecimal digits and the terminating null. The digest's sixteen bytes make a name
        // of 32 lower-case characters, to which the ending ".files" or ".dirs" is added.
        char hex[3];
        for (unsigned char byte : digest.digest) {
            snprintf(hex, sizeof hex, "%02x", byte);
            name += hex;
        }
        fs::path dir = fs::path(job_.root()) / "home/.vantorix/pending_attributes";
        fs::create_directories(dir);
        // Binary mode keeps the text as given, including a last line without a newline. The stream
        // is a temporary, so it is closed at the end of this statement and the record is complete
        // before a test opens it.
        std::ofstream(dir / (name + ending), std::ios::binary) << text;
    }
};

int bytewise(std::string_view a, std::string_view b) {
    return a.compare(b);
}

int without_case(std::string_view a, std::string_view b) {
    // The views need not end in a null, so the comparison is limited to the shorter length. If
    // that part is equal the shorter name comes first, as "a" before "a/b". "A" and "a" give 0,
    // which is the case the second row below needs.
    int order = strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return order != 0 ? order : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The names are looked up as the comparison meets them, the record read
// alongside; names the order holds for one are told apart by their bytes;
// a record in another order, or names asked for out of order, are held
// whole and found all the same; a record cut short is read as it is.
TEST_F(PendingRecord, NamesAreFoundWhateverTheOrderOfTheRecordOrTheQuestions) {
    // The questions of a row are asked in sequence on one object, and the order matters because
    // the record is read forward alongside them. In the row asked out of order, "a" comes after
    // "c" and must still be found. In the case-blind row "B" is not waiting though "b" is: equal
    // under the order is not the same name.
    const struct {
        const char* name;
        std::string record;
        jobengine::PendingNames::Order order;
        std::vector<std::pair<std::string, bool>> asked;  // in turn
    } rows[] = {
        {"in order",
         "a\nb/c\nd\n",
         bytewise,
         {{"a", true}, {"b", false}, {"b/c", true}, {"c", false}, {"d", true}, {"e", false}}},
        {"names the order holds for one",
         "A\na\nb\n",
         without_case,
         {{"A", true}, {"a", true}, {"B", false}, {"b", true}, {"c", false}}},
        {"a record in another order", "d\na\n", bytewise, {{"a", true}, {"d", true}, {"x", false}}},
        {"asked out of order",
         "a\nb\nc\n",
         bytewise,
         {{"b", true}, {"c", true}, {"a", true}, {"bb", false}, {"b", true}}},
        {"empty lines, cut short", "a\n\n\nb/c", bytewise, {{"a", true}, {"b/c", true}}},
        {"past its end", "a\n", bytewise, {{"a", true}, {"b", false}, {"c", false}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        record(".files", row.record);
        // A fresh object for each row, so that neither the position nor names held from the
        // previous record can answer for this one.
        jobengine::PendingNames names;
        names.open(job_.job(), jobengine::PendingPass::kFiles, row.order);
        EXPECT_FALSE(names.empty());
        for (const auto& [name, pending] : row.asked)
            EXPECT_EQ(names.contains(name), pending) << name;
    }
    jobengine::PendingNames none;
    // The test has written ".files" records and no ".dirs" record. A missing record is no error:
    // it counts as empty and contains nothing.
    none.open(job_.job(), jobengine::PendingPass::kDirectories, bytewise);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.contains("a"));
}

// A run that ended before its permission pass: the comparison gives every
// file and folder it left waiting, and no other, a permission action,
// though the snapshots show them alike.
TEST_F(PendingRecord, TheComparisonGivesThePendingNamesTheirPermissions) {
    Lines items;
    std::string files, dirs;
    std::set<std::string> expected;
    // Numbers start at 10 to have two digits throughout, so names sort as text in the order they
    // are built. Every third directory waits, 10 of 30, and a file does when d + f divides by 7:
    // in "d10 é" these are f10, f17 and f24. Over the tree that makes 85 of 600 files, so 95
    // actions are expected from 630 items. The blank and the non-ASCII letter check that names
    // pass through unchanged.
    for (int d = 0; d < 30; ++d) {
        std::string dir = "d" + std::to_string(10 + d) + " é";
        items.push_back(ux('d', dir, "0", kUnixStart - 7200, 0, 040755));
        if (d % 3 == 0) {
            dirs += dir + "\n";
            expected.insert("P D 0 " + dir);
        }
        for (int f = 0; f < 20; ++f) {
            std::string file = dir + "/f" + std::to_string(10 + f);
            items.push_back(ux('f', file, "5", kUnixStart - 7200, 0, 0100644));
            if ((d + f) % 7 == 0) {
                files += file + "\n";
                expected.insert("P F 5 " + file);
            }
        }
    }
    record(".files", files);
    record(".dirs", dirs);
    // One list serves as both sides, and its directories can be written by their owner, so neither
    // a difference nor the rule for read-only folders can produce an action. What appears comes
    // from the record.
    unix_lists(items, items);
    ASSERT_EQ(compare(), 1) << report();
    // The actions are gathered in a set, as the names that get one are the point here, not the
    // order of the lines.
    std::set<std::string> actions;
    std::istringstream in(job_.read("source_action.rpl"));
    for (std::string line; std::getline(in, line);) actions.insert(line);
    EXPECT_EQ(actions, expected);
}

}  // namespace
