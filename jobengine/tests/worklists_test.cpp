// Stage 8 (the picture lists into the work lists) and stages 9 and 13 (the
// target deletions), in-process over fixture lists and temporary trees.
#include <gtest/gtest.h>
#include <keytables.h>
#include <nodelink.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_hub.h"
#include "in_process.h"
#include "run/job_keys.h"
#include "transfer/transfer.h"
#include "worklists/list_seal.h"
#include "worklists/scratch_lines.h"

namespace fs = std::filesystem;

namespace {

const char* const kWorkLists[] = {"target_pre_delete.rpl",
                                  "unicast_list.rpl",
                                  "source_skeleton_transfer.rpl",
                                  "sorted_source_skeleton_transfer.rpl",
                                  "source_acl_modify.rpl",
                                  "source_dir_acl_modify.rpl",
                                  "source_ads_modify.rpl",
                                  "source_unix_security_modify.rpl",
                                  "source_unix_dir_security_modify.rpl",
                                  "shares_lista.rpl",
                                  "target_post_delete.rpl"};

class WorkLists : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        ASSERT_EQ(core_report_init(), 1);
        set_job_direction(1);
        job_.set_text(jcf::kLocalOS, "Unix");
        job_.set_text(jcf::kRemoteOS, "Unix");
        job_.set_text(jcf::kWorkingMode, "Unix");
        job_.set_text(jcf::kSourceDir, "/srv/s");
        job_.set_text(jcf::kTargetDir, "/srv/t");
    }

    int transform(const std::string& source, const std::string& target) {
        job_.write("source_action.rpl", source);
        job_.write("target_action.rpl", target);
        // As the comparison leaves them: in the seal when there is one.
        EXPECT_TRUE(
            jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, false));
        resume_ = -1;
        return core_transform_lists(job_.job(), &resume_);
    }
    std::string report() { return job_.read("report.log"); }
    bool reported(const std::string& text) { return report().find(text) != std::string::npos; }

    int resume_ = -1;
};

TEST_F(WorkLists, EmptyPictureListsGiveEmptyWorkLists) {
    job_.set_int(jcf::kTargetFilesToDeleteAfter, 7);
    ASSERT_EQ(transform("", ""), 1) << report();
    for (const char* name : kWorkLists) {
        std::string expected = std::string(name).find("delete") != std::string::npos
                                   ? "ignore_all_delete_errors\n"
                                   : "";
        EXPECT_EQ(job_.read(name), expected) << name;
    }
    EXPECT_EQ(job_.get_int(jcf::kTargetFilesToDeleteAfter), 0);
    EXPECT_EQ(job_.get_int(jcf::kSourceFilesToReplicate), 0);
    EXPECT_FALSE(reported("will be"));
}

TEST_F(WorkLists, LinuxPairUpload) {
    ASSERT_EQ(transform("T F 1234 a/b.txt\nT D 0 a\nR F 5 c d.txt\nR L 0 ln\nP F 5 e\nM D 0 f\n",
                        "B F 3 x/y\nB D 0 x\nA F 9 z\n"),
              1)
        << report();
    EXPECT_EQ(job_.read("unicast_list.rpl"),
              "1234 /srv/s/a/b.txt\n5 /srv/s/c d.txt\n0 /srv/s/ln\n");
    EXPECT_EQ(job_.read("source_skeleton_transfer.rpl"), "/srv/s/a\n");
    EXPECT_EQ(job_.read("sorted_source_skeleton_transfer.rpl"), "/srv/s/a\n");
    EXPECT_EQ(job_.read("target_pre_delete.rpl"),
              "ignore_all_delete_errors\n/srv/t/x/y\n/srv/t/x\n");
    EXPECT_EQ(job_.read("target_post_delete.rpl"), "ignore_all_delete_errors\n/srv/t/z\n");
    std::string unix_list = job_.read("source_unix_security_modify.rpl");
    EXPECT_EQ(unix_list.substr(unix_list.find("===\n")), "===\ne\n");
    std::string acl_list = job_.read("source_dir_acl_modify.rpl");
    EXPECT_EQ(acl_list.substr(acl_list.find("===\n")), "===\nf\n");
    EXPECT_EQ(job_.read("source_acl_modify.rpl"), "") << "no name, no header";
    EXPECT_EQ(job_.get_int(jcf::kSourceFilesToReplicate), 3);
    EXPECT_EQ(job_.get_int(jcf::kTargetFilesToDeleteBefore), 1);
    EXPECT_EQ(job_.get_int(jcf::kTargetDirectoriesToDeleteBefore), 1);
    EXPECT_EQ(job_.get_int(jcf::kTargetFilesToDeleteAfter), 1);
    EXPECT_EQ(job_.get_int(jcf::kSourceFilesUnixSecurityModify), 1);
    EXPECT_EQ(job_.get_int(jcf::kSourceDirectoriesACLModify), 1);
    EXPECT_TRUE(reported("1 directorie(s) will be created on target \n"));
    EXPECT_TRUE(reported("3 file(s) (1239 bytes) will be copied from source to target\n"))
        << report();
    EXPECT_TRUE(reported("1 file(s) will be deleted from target before transfer\n"));
    EXPECT_TRUE(reported("1 directorie(s) will be deleted from target before transfer\n"));
}

// Roots ending in a backslash or a blank are the folders named: the work
// lists name their entries below them, never below "/srv/s" or "/srv/t".
TEST_F(WorkLists, RootsEndingInABackslashOrABlankKeepThem) {
    job_.set_text(jcf::kSourceDir, "/srv/s\\");
    job_.set_text(jcf::kTargetDir, "/srv/t ");
    ASSERT_EQ(transform("T F 4 a\\b\n", "B F 3 x\nA F 9 z\\\n"), 1) << report();
    EXPECT_EQ(job_.read("unicast_list.rpl"), "4 /srv/s\\/a\\b\n");
    EXPECT_EQ(job_.read("target_pre_delete.rpl"), "ignore_all_delete_errors\n/srv/t /x\n");
    EXPECT_EQ(job_.read("target_post_delete.rpl"), "ignore_all_delete_errors\n/srv/t /z\\\n");
    job_.set_text(jcf::kTargetDir, "/srv/t\\");
    ASSERT_EQ(transform("", "A F 9 z\n"), 1) << report();
    EXPECT_EQ(job_.read("target_post_delete.rpl"), "ignore_all_delete_errors\n/srv/t\\/z\n");
}

// A link to a directory the job ignores (type M on a transfer line) is
// neither created as a directory nor given permissions; a real directory
// beside it is.
TEST_F(WorkLists, IgnoredLinkToADirectoryGetsNothingOnTheTarget) {
    job_.set_bool(jcf::kPreserveUNIXFilePermissionChange, true);
    ASSERT_EQ(transform("T M 0 dir_link\nR M 0 other_link\nT D 0 real\n", ""), 1) << report();
    EXPECT_EQ(job_.read("source_skeleton_transfer.rpl"), "/srv/s/real\n");
    EXPECT_EQ(job_.read("unicast_list.rpl"), "");
    std::string dirs = job_.read("source_unix_dir_security_modify.rpl");
    EXPECT_EQ(dirs.substr(dirs.find("===\n")), "===\nreal\n");
    EXPECT_TRUE(reported("1 directorie(s) will be created on target \n")) << report();
}

TEST_F(WorkLists, UnixSecurityHeaderOfAnUpload) {
    job_.set_text(jcf::kSourceDirInControllerFormat, "/srv/s");
    job_.set_text(jcf::kTargetDirInSatelliteFormat, "/srv/t");
    job_.set_text(jcf::kRemoteDirInControllerFormat, "/sat/job");
    job_.set_bool(jcf::kTransferUid, true);
    job_.set_int(jcf::kHandlingOfUNIXLinksToFiles, 1);
    job_.set_bool(jcf::kPreserveUNIXFilePermissionChange, true);
    job_.set_bool(jcf::kReplicateExtendedAttributes, true);
    job_.set_bool(jcf::kControllerGotAdvancedFSType, true);
    job_.set_bool(jcf::kSatelliteGotAdvancedFSType, true);
    job_.set_lines(jcf::kExtendedAttributesNames, {"user.a", "user.b"});
    job_.set_bool(jcf::kAclDetect, true);
    ASSERT_EQ(transform("T F 5 a\n", ""), 1) << report();
    int pid = static_cast<int>(getpid());
    EXPECT_EQ(job_.read("source_unix_security_modify.rpl"),
              "source root=/srv/s\ntarget root=/srv/t\ntransfer uid=TRUE\ntransfer gid=FALSE\n"
              "mode bit mask=ffffffff\nlinks to files=1\nlinks to directories=0\n"
              "extended attributes names=user.a,user.b\n"
              "output file=" +
                  job_.path("source_unix_security_modify_output.rpl") + "\n" +
                  "export log=" + job_.path("local_acl_modify" + std::to_string(pid) + ".log") +
                  "\n" + "import log=/sat/job/remote_acl_modify" + std::to_string(pid) +
                  ".log\nitem count=1\n===\na\n");
    EXPECT_EQ(job_.read("source_acl_modify.rpl"), "") << "the Unix options win over Acl detect";
    EXPECT_EQ(job_.get_int(jcf::kSourceFilesUnixSecurityModify), 0) << "only P lines count";
}

TEST_F(WorkLists, WindowsControllerToLinuxSatellite) {
    job_.set_text(jcf::kLocalOS, "Windows NT");
    job_.set_text(jcf::kWorkingMode, "Cross");
    job_.set_text(jcf::kSourceDir, "C:\\src\\");
    job_.set_text(jcf::kTargetDir, "/t");
    ASSERT_EQ(transform("T F 1 d\\g\n", "B F 3 d\\f\n"), 1) << report();
    EXPECT_EQ(job_.read("unicast_list.rpl"), "1 C:\\src\\d\\g\n");
    EXPECT_EQ(job_.read("target_pre_delete.rpl"), "ignore_all_delete_errors\n/t/d/f\n");
}

TEST_F(WorkLists, MoveRootHeaderComesWithTheFirstEntry) {
    job_.set_text(jcf::kTargetMoveRoot, "/m");
    job_.set_bool(jcf::kAbortDeleteOnError, true);
    ASSERT_EQ(transform("", "A F 3 x\n"), 1) << report();
    EXPECT_EQ(job_.read("target_pre_delete.rpl"), "ignore_non_empty_dir\n");
    EXPECT_EQ(job_.read("target_post_delete.rpl"),
              "ignore_non_empty_dir\n/m/\n/srv/t/\n/srv/t/x\n");
}

TEST_F(WorkLists, ContinuousUpdateSortsTheEntriesBelowTheHeader) {
    job_.set_bool(jcf::kInRealTimeStage, true);
    job_.set_text(jcf::kTargetMoveRoot, "/m");
    ASSERT_EQ(transform("", "B F 0 a\nB F 0 a/b\nB F 0 c\n"), 1) << report();
    EXPECT_EQ(job_.read("target_pre_delete.rpl"),
              "ignore_all_delete_errors\n/m/\n/srv/t/\n/srv/t/c\n/srv/t/a/b\n/srv/t/a\n");
    EXPECT_TRUE(
        reported("3 file(s) / directory(ies) will be deleted from target before transfer\n"));
    EXPECT_EQ(job_.read("local_cleanup.rpl").find("unicast_list.rpl"), std::string::npos);
}

// The lists reach the disk with their seal; a reader never takes a list a
// crash or a power loss damaged for whole, and says which and how. The
// transfer list and its reader, the stream split, stand for all of them.
TEST_F(WorkLists, ADamagedListIsNeverReadAsWhole) {
    job_.set_int(jcf::kTransferMultiStreamsNumber, 1);
    ASSERT_EQ(transform("T F 1 a\nT F 22 b/c\nT F 333 d\n", ""), 1) << report();
    const std::string list = job_.read("unicast_list.rpl"), seal = job_.read("work_lists.seal");
    const std::string bytes = std::to_string(list.size());
    std::string garbled = list;
    garbled[list.size() / 2] ^= 1;
    struct Case {
        const char* name;
        const char* file;
        std::string text;  // "-": removed
        const char* why;   // nullptr: read as whole
    };
    const Case cases[] = {
        {"whole", "unicast_list.rpl", list, nullptr},
        {"one byte short", "unicast_list.rpl", list.substr(0, list.size() - 1), "of the"},
        {"cut in half", "unicast_list.rpl", list.substr(0, list.size() / 2), "of the"},
        {"emptied", "unicast_list.rpl", "", "it holds 0 of the"},
        {"garbled", "unicast_list.rpl", garbled, "its contents are not those written"},
        {"missing", "unicast_list.rpl", "-", "it is missing"},
        {"seal cut short", "work_lists.seal", seal.substr(0, seal.size() - 1),
         "its record <work_lists.seal> is damaged"},
        // Lists an engine before this one wrote have no seal.
        {"no seal", "work_lists.seal", "-", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job_.write("unicast_list.rpl", list);
        job_.write("work_lists.seal", seal);
        fs::remove(job_.path("source_transfer.rpl"));
        if (c.text == "-")
            fs::remove(job_.path(c.file));
        else
            job_.write(c.file, c.text);
        int split = split_transfer_list(job_.job(), "unicast_list.rpl");
        if (!c.why) {
            EXPECT_EQ(split, 1) << err_get_error_msg();
            EXPECT_EQ(job_.read("source_transfer.rpl"), "/srv/s/a\n/srv/s/b/c\n/srv/s/d\n");
            continue;
        }
        EXPECT_EQ(split, 0);
        EXPECT_FALSE(job_.exists("source_transfer.rpl")) << "nothing made of it";
        EXPECT_TRUE(reported("The work list <unicast_list.rpl> is damaged: ")) << report();
        EXPECT_TRUE(reported(c.why)) << report();
        EXPECT_NE(std::string(err_get_error_msg()).find("<unicast_list.rpl> is damaged"),
                  std::string::npos);
    }
    // A list without entries reads the same whole, emptied or missing.
    ASSERT_EQ(job_.read("target_post_delete.rpl"), "ignore_all_delete_errors\n");
    for (bool removed : {false, true}) {
        if (removed)
            fs::remove(job_.path("target_post_delete.rpl"));
        else
            job_.write("target_post_delete.rpl", "");
        EXPECT_EQ(core_post_transfer_deletion(job_.job()), 1) << report();
    }
}

TEST_F(WorkLists, PreservedRunKeepsEverything) {
    job_.set_bool(jcf::kPreserveIntermediateFiles, true);
    ASSERT_EQ(transform("T F 1 a\n", ""), 1) << report();
    EXPECT_FALSE(job_.exists("local_cleanup.rpl") &&
                 job_.read("local_cleanup.rpl").find(".rpl") != std::string::npos);
    ASSERT_EQ(core_clean_picture_lists(job_.job()), 1);
    EXPECT_TRUE(job_.exists("source_action.rpl_"));
    EXPECT_FALSE(job_.exists("source_action.rpl"));
    job_.set_bool(jcf::kPreserveIntermediateFiles, false);
    ASSERT_EQ(transform("T F 1 a\n", ""), 1) << report();
    ASSERT_EQ(core_clean_picture_lists(job_.job()), 1);
    EXPECT_FALSE(job_.exists("source_action.rpl"));
    EXPECT_FALSE(job_.exists("target_action.rpl"));
}

TEST_F(WorkLists, UnusablePictureListsSendTheRunBackToTheSnapshots) {
    const struct {
        std::string source, target, line;
    } rows[] = {
        {"T F 1 ../../etc/passwd\n", "", "Error reading master list file \n"},
        {"", "A F 1 /etc\n", "Error reading slave list file \n"},
        {"T F\n", "", "Error reading master list file \n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(transform(row.source, row.target), 0);
        EXPECT_EQ(resume_, 6);
        EXPECT_TRUE(reported(row.line)) << report();
    }
    fs::remove(job_.path("source_action.rpl"));
    resume_ = -1;
    EXPECT_EQ(core_transform_lists(job_.job(), &resume_), 0);
    EXPECT_EQ(resume_, 6);
    EXPECT_TRUE(reported("Error opening source list\n"));
}

// The comparison's picture lists are sealed as the work lists are: one a
// crash cut at a line end (fewer files to copy, fewer to delete) is never
// transformed, and the run goes back to its snapshots.
TEST_F(WorkLists, APictureListCutAtALineEndIsNeverTransformed) {
    ASSERT_EQ(transform("T F 1 a\n", ""), 1) << report();
    for (const char* list : {"source_action.rpl", "target_action.rpl"}) {
        SCOPED_TRACE(list);
        job_.write("source_action.rpl", "T F 1 a\nT F 1 b\n");
        job_.write("target_action.rpl", "D F 1 c\nD F 1 d\n");
        ASSERT_TRUE(
            jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, false));
        std::string text = job_.read(list);
        job_.write(list, text.substr(0, text.find('\n') + 1));
        resume_ = -1;
        EXPECT_EQ(core_transform_lists(job_.job(), &resume_), 0);
        EXPECT_EQ(resume_, 6);
        EXPECT_TRUE(reported(std::string("The work list <") + list +
                             "> is damaged: it holds 8 of the 16 bytes written"))
            << report();
        EXPECT_EQ(jobengine::last_damaged_work_list(), list);
        jobengine::forget_damaged_work_list();
    }
    // A whole pair goes through, and the new seal keeps their record.
    job_.write("source_action.rpl", "T F 1 a\nT F 1 b\n");
    job_.write("target_action.rpl", "");
    ASSERT_TRUE(jobengine::seal_written_lists({"source_action.rpl", "target_action.rpl"}, false));
    resume_ = -1;
    ASSERT_EQ(core_transform_lists(job_.job(), &resume_), 1) << report();
    std::string why;
    EXPECT_EQ(jobengine::check_work_list("source_action.rpl", &why), jobengine::ListState::kWhole)
        << why;
}

// What a kill left between a list's or the seal's temporary and its rename
// goes at the next start; other dot files stay.
TEST_F(WorkLists, TemporariesAKillLeftAreRemoved) {
    const char* gone[] = {".work_lists.seal.0a1b2c3d", ".unicast_list.rpl.deadbeef",
                          ".controller_list.rpl.00000000"};
    const char* kept[] = {".work_lists.seal.tmp", ".notes.txt.0a1b2c3d", ".hidden",
                          "work_lists.seal.0a1b2c3d"};
    for (const char* name : gone) job_.write(name, "x");
    for (const char* name : kept) job_.write(name, "x");
    jobengine::remove_list_temporaries();
    for (const char* name : gone) EXPECT_FALSE(job_.exists(name)) << name;
    for (const char* name : kept) EXPECT_TRUE(job_.exists(name)) << name;
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A relative name of `depth` elements from a few odd ones: blanks, UTF-8,
// now and then a long one.
std::string odd_name(uint64_t* seed, int depth) {
    static const char* const kParts[] = {"a b",         "日本語", "é è", "x",      "Zeta", "_u",
                                         "two  blanks", "ñ-ü",    "0",   "~tilde", "a.b.c"};
    std::string name;
    for (int i = 0; i < depth; ++i) {
        *seed = *seed * 6364136223846793005ULL + 1442695040888963407ULL;
        if (i) name += "/";
        name += kParts[(*seed >> 33) % 11];
        name += std::to_string((*seed >> 20) % 97);
        if ((*seed >> 40) % 50 == 0) name += std::string(180, 'L');
    }
    return name;
}

// Lines kept on the disk come back sorted as std::sort has them, whether
// they fit in one run or are merged from many, a few at a time.
TEST(SortLines, RunsOnTheDiskMergeIntoTheOrderOfASortInMemory) {
    uint64_t seed = 3;
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) lines.push_back(odd_name(&seed, 1 + i % 9));
    lines.push_back("");
    lines.push_back(lines[7]);                // a line twice
    lines.push_back(std::string(5000, 'z'));  // longer than a run
    std::string dir = fs::temp_directory_path().string();
    const struct {
        size_t budget, fan_in;
        bool descending;
    } rows[] = {{1 << 20, 32, false}, {1 << 20, 32, true}, {4096, 32, false},
                {512, 2, false},      {512, 3, true},      {1, 2, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.budget) + " " + std::to_string(row.fan_in) +
                     (row.descending ? " descending" : ""));
        jobengine::ScratchLines input;
        ASSERT_TRUE(input.open(dir));
        for (const std::string& line : lines) input.line(line);
        ASSERT_TRUE(input.rewind());
        std::vector<std::string> sorted;
        ASSERT_TRUE(jobengine::sort_lines(
            input.reader(), row.descending, dir,
            [&](std::string_view line) { sorted.emplace_back(line); }, row.budget, row.fan_in));
        std::vector<std::string> expected = lines;
        if (row.descending)
            std::sort(expected.begin(), expected.end(), std::greater<std::string>());
        else
            std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(sorted == expected);
    }
    // A file that cannot be read is an error, not an empty list.
    jobengine::ScratchLines input;
    ASSERT_TRUE(input.open(dir));
    input.line("a");
    ASSERT_TRUE(input.flush());
    FILE* write_only = fdopen(dup(input.fd()), "w");
    ASSERT_NE(write_only, nullptr);
    jobengine::LineReader unreadable(write_only);
    EXPECT_FALSE(jobengine::sort_lines(unreadable, false, dir, [](std::string_view) {}));
    fclose(write_only);
}

// A tree of odd names with its permissions and ownership kept: every list
// is what the picture lists give, the directories to create sorted whole
// though they are sorted in runs on the disk, the names waiting for their
// permission pass those of the Unix lists; nothing is left beside the
// lists. A transform that fails part way keeps the earlier record, and a
// run resumed at the transform makes the same lists again.
TEST_F(WorkLists, OddTreeWithItsPermissionsKept) {
    job_.set_bool(jcf::kPreserveUNIXFilePermissionChange, true);
    job_.set_bool(jcf::kPreserveUNIXFileOwnershipChange, true);
    job_.set_text(jcf::kRemoteNode, "odd-node");
    uint64_t seed = 7;
    std::string source, target;
    std::vector<std::string> dirs, unix_files, unix_dirs;
    for (int i = 0; i < 60000; ++i) {
        std::string name = odd_name(&seed, 1 + i % 23 + (i % 1000 == 0 ? 60 : 0));
        switch (i % 5) {
            case 0:
            case 3:
                source += "T D 0 " + name + "\n";
                dirs.push_back("/srv/s/" + name);
                unix_dirs.push_back(name);
                break;
            case 1:
                source += "T F " + std::to_string(i) + " " + name + "\n";
                unix_files.push_back(name);
                break;
            case 2:
                source += "P F 5 " + name + "\n";
                unix_files.push_back(name);
                break;
            case 4:
                source += "P D 0 " + name + "\n";
                unix_dirs.push_back(name);
                target += "A F 3 " + name + "\n";
                break;
        }
    }
    ASSERT_EQ(transform(source, target), 1) << report();
    std::string skeleton = job_.read("sorted_source_skeleton_transfer.rpl");
    ASSERT_GT(skeleton.size(), size_t{2} << 20) << "sorted in more than one run";
    EXPECT_EQ(lines_of(job_.read("source_skeleton_transfer.rpl")), dirs);
    std::sort(dirs.begin(), dirs.end());
    EXPECT_TRUE(lines_of(skeleton) == dirs);
    fs::path records = fs::path(job_.root()) / "home/.vantorix/pending_attributes";
    std::map<std::string, std::string> record;
    for (const auto& entry : fs::directory_iterator(records))
        record[entry.path().extension().string()] = file_text(entry.path());
    ASSERT_EQ(record.size(), 2u);
    const struct {
        const char* list;
        const char* record;
        const std::vector<std::string>& names;
    } security[] = {{"source_unix_security_modify.rpl", ".files", unix_files},
                    {"source_unix_dir_security_modify.rpl", ".dirs", unix_dirs}};
    for (const auto& each : security) {
        SCOPED_TRACE(each.list);
        std::string list = job_.read(each.list);
        EXPECT_NE(list.find("item count=" + std::to_string(each.names.size()) + "\n===\n"),
                  std::string::npos);
        EXPECT_TRUE(lines_of(list.substr(list.find("===\n") + 4)) == each.names);
        EXPECT_TRUE(lines_of(record[each.record]) == each.names);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(job_.dir())) {
        std::string leaf = entry.path().filename().string();
        if (leaf[0] == '.') left.push_back(leaf);
    }
    EXPECT_TRUE(left.empty()) << left.front();

    std::map<std::string, std::string> made;
    for (const char* name : kWorkLists) made[name] = job_.read(name);
    // Torn where a name should be: the run goes back to its snapshots and
    // the names the earlier run left waiting stay on record.
    job_.write("source_action.rpl",
               source.substr(0, source.rfind('\n', source.size() / 2) + 1) + "T F\n");
    ASSERT_TRUE(jobengine::seal_written_lists({"source_action.rpl"}, false));
    resume_ = -1;
    EXPECT_EQ(core_transform_lists(job_.job(), &resume_), 0);
    EXPECT_EQ(resume_, 6);
    for (const auto& entry : fs::directory_iterator(records))
        EXPECT_EQ(file_text(entry.path()), record[entry.path().extension().string()]);
    // Resumed at the transform over the whole pictures: the same lists.
    ASSERT_EQ(transform(source, target), 1) << report();
    for (const char* name : kWorkLists) EXPECT_TRUE(job_.read(name) == made[name]) << name;
}

// A directory whose path under a long root is longer than a picture line
// may be is sorted with the others, and those after it too.
TEST_F(WorkLists, ADirectoryPathLongerThanAListLineIsSortedWithTheOthers) {
    std::string root = "/srv/" + std::string(200, 'r');
    job_.set_text(jcf::kSourceDir, root);
    std::string deep = std::string(7900, 'd');
    ASSERT_EQ(transform("T D 0 c\nT D 0 " + deep + "\nT D 0 a\n", ""), 1) << report();
    EXPECT_EQ(job_.read("sorted_source_skeleton_transfer.rpl"),
              root + "/a\n" + root + "/c\n" + root + "/" + deep + "\n");
}

// Deletions on the controller (a download from a modern satellite) in a
// temporary tree.
class Deletions : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        ASSERT_EQ(core_report_init(), 1);
        set_job_direction(0);
        ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.013"), 1);
        target_ = job_.root() + "/target";
        fs::create_directories(target_ + "/a");
        for (const char* name :
             {"a/b.txt", "c.txt", "p.html", "p.tag", "q.tag", "r.ta", "s.tag", "s.html", "u."})
            std::ofstream(target_ + "/" + name) << "x";
        job_.set_text(jcf::kTargetDir, target_);
        const char* config = keytables_get_config_dir();
        ASSERT_NE(config, nullptr);
        fs::create_directories(config);
        table_ = std::string(config) + "/tagging_ext_table.rpl";
    }
    void TearDown() override {
        fs::remove(table_);
        InProcess::TearDown();
    }
    std::string list(std::initializer_list<const char*> names) {
        std::string text = "ignore_all_delete_errors\n";
        for (const char* name : names) text += target_ + "/" + name + "\n";
        return text;
    }
    bool on_target(const char* name) { return fs::exists(target_ + "/" + name); }
    std::string report() { return job_.read("report.log"); }
    bool reported(const std::string& text) { return report().find(text) != std::string::npos; }

    std::string target_, table_;
};

TEST_F(Deletions, ListWithOnlyItsPolicyLine) {
    job_.write("target_pre_delete.rpl", "ignore_all_delete_errors\n");
    EXPECT_EQ(core_pre_transfer_deletion(job_.job()), 1);
    EXPECT_TRUE(reported("No files to delete on target before transfer\n"));
    job_.write("target_post_delete.rpl", "ignore_all_delete_errors\n");
    EXPECT_EQ(core_post_transfer_deletion(job_.job()), 1);
    EXPECT_TRUE(reported("No files to delete on target after transfer\n"));
}

TEST_F(Deletions, LocalDeletionWithItsReportSection) {
    job_.write("target_pre_delete.rpl", list({"a/b.txt", "a"}));
    ASSERT_EQ(core_pre_transfer_deletion(job_.job()), 1) << report();
    EXPECT_FALSE(on_target("a"));
    EXPECT_TRUE(on_target("c.txt"));
    EXPECT_EQ(job_.read("deleted_files.log")
                  .rfind("Pre Transfer Deletions: \n======================\n", 0),
              0u);
    EXPECT_TRUE(reported("Starting pre transfer deletion\n"));
    EXPECT_TRUE(reported("Finished pre transfer deletion\n"));
}

// files_deleted gives what was deleted, not what was planned; an entry
// that could not be deleted is said in the report, and the run's last
// deletions tell how many for its final message.
TEST_F(Deletions, CountsSayWhatWasDeletedAndRefusalsAreNamed) {
    job_.set_int(jcf::kTargetFilesToDeleteAfter, 7);
    job_.set_int(jcf::kTargetDirectoriesToDeleteAfter, 7);
    // "a" still holds b.txt, and "gone" is not there.
    job_.write("target_post_delete.rpl", list({"c.txt", "a", "gone"}));
    ASSERT_EQ(core_post_transfer_deletion(job_.job()), 1) << report();
    EXPECT_EQ(job_.get_int(jcf::kTargetFilesToDeleteAfter), 1);
    EXPECT_EQ(job_.get_int(jcf::kTargetDirectoriesToDeleteAfter), 0);
    EXPECT_TRUE(reported("1 target item(s) could not be deleted")) << report();
    EXPECT_EQ(core_undeleted_target_items(), 1);

    // A later pass of the same deletion (a resumed run) counts alone.
    job_.write("target_post_delete.rpl", list({"a/b.txt", "a"}));
    ASSERT_EQ(core_post_transfer_deletion(job_.job()), 1) << report();
    EXPECT_EQ(job_.get_int(jcf::kTargetFilesToDeleteAfter), 1);
    EXPECT_EQ(job_.get_int(jcf::kTargetDirectoriesToDeleteAfter), 1);
    EXPECT_EQ(core_undeleted_target_items(), 0);
}

TEST_F(Deletions, EntryOutsideTheTargetDeletesNothing) {
    for (const std::string& outside :
         {job_.root() + "/elsewhere", target_ + "/../elsewhere", target_ + "x/y"}) {
        SCOPED_TRACE(outside);
        job_.write("target_pre_delete.rpl", list({"c.txt"}) + outside + "\n");
        EXPECT_EQ(core_pre_transfer_deletion(job_.job()), 0);
        EXPECT_TRUE(on_target("c.txt"));
        EXPECT_TRUE(reported("Error during target pre transfer deletion \n")) << report();
    }
}

// A Unix target root "target\\" is a folder of its own: its entries go,
// and an entry of the folder "target" beside it lies outside.
TEST_F(Deletions, RootEndingInABackslashIsItsOwnFolder) {
    job_.set_text(jcf::kLocalOS, "Unix");
    std::string root = target_ + "\\";
    fs::create_directories(root);
    std::ofstream(root + "/c.txt") << "x";
    job_.set_text(jcf::kTargetDir, root);
    job_.write("target_pre_delete.rpl", "ignore_all_delete_errors\n" + root + "/c.txt\n");
    ASSERT_EQ(core_pre_transfer_deletion(job_.job()), 1) << report();
    EXPECT_FALSE(fs::exists(root + "/c.txt"));
    EXPECT_TRUE(on_target("c.txt"));

    job_.write("target_pre_delete.rpl", list({"c.txt"}));
    EXPECT_EQ(core_pre_transfer_deletion(job_.job()), 0);
    EXPECT_TRUE(reported("does not lie below the target directory <" + root + ">")) << report();
    EXPECT_TRUE(on_target("c.txt"));
}

TEST_F(Deletions, TaggingFilesStayUnlessTheirPartnerGoes) {
    std::ofstream(table_) << "html tag\n";
    job_.set_int(jcf::kTransferReportStyle, 3);
    // p: both go; q.tag alone stays; s.tag before s.html still pairs; "r.ta"
    // (only the start of "tag") and "u." (no extension) are no tagging files.
    job_.write("target_post_delete.rpl",
               list({"p.html", "p.tag", "q.tag", "r.ta", "s.tag", "s.html", "u.", "c.txt"}));
    ASSERT_EQ(core_post_transfer_deletion(job_.job()), 1) << report();
    for (const char* gone : {"p.html", "p.tag", "s.tag", "s.html", "r.ta", "u.", "c.txt"})
        EXPECT_FALSE(on_target(gone)) << gone;
    EXPECT_TRUE(on_target("q.tag"));
    EXPECT_TRUE(reported("Found 1 tagging files that will not be deleted from target\n"))
        << report();
    EXPECT_TRUE(reported("file - <" + target_ + "/q.tag>.\n"));
    EXPECT_EQ(job_.read("deleted_files.log")
                  .rfind("Post Transfer Deletions: \n=======================\n", 0),
              0u);

    // The next cycle of a continuous-update run announces its own exclusions.
    job_.write("target_post_delete.rpl", list({"q.tag"}));
    ASSERT_EQ(core_post_transfer_deletion(job_.job()), 1) << report();
    const std::string header =
        "Excluding the following tagging files from target post deletion stage:\n";
    std::string log = report();
    size_t first = log.find(header);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(header, first + header.size()), std::string::npos) << log;
}

TEST_F(Deletions, MoveRootReceivesTheEntries) {
    std::string move_root = job_.root() + "/moved";
    job_.set_text(jcf::kTargetMoveRoot, move_root);
    job_.write("target_pre_delete.rpl", "ignore_all_delete_errors\n" + move_root + "/\n" + target_ +
                                            "/\n" + target_ + "/a/b.txt\n" + target_ + "/a\n");
    ASSERT_EQ(core_pre_transfer_deletion(job_.job()), 1) << report();
    EXPECT_FALSE(on_target("a"));
    EXPECT_TRUE(fs::exists(move_root + "/a/b.txt"));
    EXPECT_TRUE(fs::exists(target_)) << "the header is no entry";
    EXPECT_TRUE(fs::exists(move_root)) << "the header is no entry";
}

// A Unix target's names may hold a backslash: it splits no element, so
// "x\\..\\y" climbs nowhere and "d/a\\b" goes below "d" of the move root.
TEST_F(Deletions, MovedNamesSplitAtTheTargetsOwnSeparator) {
    job_.set_text(jcf::kLocalOS, "Unix");
    std::string move_root = job_.root() + "/moved";
    job_.set_text(jcf::kTargetMoveRoot, move_root);
    fs::create_directories(target_ + "/d");
    std::ofstream(target_ + "/d/a\\b") << "x";
    std::ofstream(target_ + "/x\\..\\y") << "x";
    job_.write("target_pre_delete.rpl", "ignore_all_delete_errors\n" + move_root + "/\n" + target_ +
                                            "/\n" + target_ + "/d/a\\b\n" + target_ + "/d\n" +
                                            target_ + "/x\\..\\y\n");
    ASSERT_EQ(core_pre_transfer_deletion(job_.job()), 1) << report();
    EXPECT_TRUE(fs::exists(move_root + "/d/a\\b"));
    EXPECT_FALSE(fs::exists(move_root + "/d/a"));
    EXPECT_TRUE(fs::exists(move_root + "/x\\..\\y")) << report();
    EXPECT_FALSE(on_target("d"));

    // On a Windows satellite the backslash splits: the entry climbs out,
    // and nothing is deleted.
    set_job_direction(1);
    job_.set_text(jcf::kRemoteOS, "Windows NT");
    job_.write("target_pre_delete.rpl",
               "ignore_all_delete_errors\n" + target_ + "/c.txt\n" + target_ + "/x\\..\\..\\z\n");
    EXPECT_EQ(core_pre_transfer_deletion(job_.job()), 0);
    EXPECT_TRUE(reported("does not lie below the target directory")) << report();
    EXPECT_TRUE(on_target("c.txt"));
}

// A move list's second and third lines are its header only when an entry
// follows them; the tagging step's rewrite keeps the header before the
// entries it leaves.
TEST_F(Deletions, MoveListHeaderOnlyBeforeEntries) {
    std::string move_root = job_.root() + "/moved";
    job_.set_text(jcf::kTargetMoveRoot, move_root);
    job_.write("target_pre_delete.rpl",
               "ignore_all_delete_errors\n" + target_ + "/c.txt\n" + target_ + "/p.html\n");
    ASSERT_EQ(core_pre_transfer_deletion(job_.job()), 1) << report();
    EXPECT_FALSE(on_target("c.txt"));
    EXPECT_FALSE(on_target("p.html"));
    EXPECT_TRUE(fs::exists(move_root + "/p.html"));

    std::ofstream(table_) << "html tag\n";
    std::string head = "ignore_all_delete_errors\n" + move_root + "/\n" + target_ + "/\n";
    job_.write("target_post_delete.rpl", head + target_ + "/q.tag\n" + target_ + "/s.html\n");
    ASSERT_EQ(core_post_transfer_deletion(job_.job()), 1) << report();
    EXPECT_TRUE(on_target("q.tag"));
    EXPECT_FALSE(on_target("s.html"));
    EXPECT_TRUE(fs::exists(move_root + "/s.html"));
    EXPECT_TRUE(fs::exists(target_)) << "the header is no entry";
    std::string rewritten = job_.read("target_post_delete.rpl");
    EXPECT_EQ(rewritten.rfind(head + target_ + "/s.html\n", 0), 0u) << rewritten;
    EXPECT_EQ(rewritten.find("q.tag"), std::string::npos) << rewritten;
}

// An upload: the satellite deletes through the session.
TEST_F(Deletions, SatelliteDeletesThroughTheSession) {
    nodelink_init();
    set_job_direction(1);
    nltest::FakeHub hub;
    std::string sent_list;
    std::string remote_report = job_.root() + "/remote_report";
    std::ofstream(remote_report) << "      File </t/c.txt> successfully removed \n";
    hub.on(13, 910, [](const nltest::Request&, nltest::Answer& a) { a.success().code(578); });
    hub.on(13, 219, [&](const nltest::Request& r, nltest::Answer& a) {
        sent_list = r.find(218)->bytes;
        a.success().code(218).att(219, remote_report).s(223, "SUCCESS");
    });
    hub.on(13, 180, [](const nltest::Request&, nltest::Answer& a) { a.success().code(211); });
    job_.set_text(jcf::kRemoteNode, "127.0.0.1");
    job_.set_bool(jcf::kUseAlternatePorts, true);
    job_.set_int(jcf::kSatelliteInfoPort, hub.port());
    job_.set_text(jcf::kRemoteOS, "Unix");
    job_.set_text(jcf::kRemoteDir, "/sat/job");
    job_.set_text(jcf::kTargetDir, "/t");
    job_.write("target_post_delete.rpl", "ignore_all_delete_errors\n/t/c.txt\n");
    ASSERT_EQ(core_post_transfer_deletion(job_.job()), 1) << report() << err_get_error_msg();
    EXPECT_EQ(sent_list, "ignore_all_delete_errors\n/t/c.txt\n");
    EXPECT_NE(job_.read("deleted_files.log").find("successfully removed"), std::string::npos);
    disconnect_session();
}

}  // namespace
