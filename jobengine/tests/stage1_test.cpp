// Stage 1: the run's report header, the paths and the options it settles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "in_process.h"
#include "platform/registry.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

// Each test starts from a job that core_start accepts as an upload: SetUp gives it an existing
// source folder, an ArchType value and an open report. A test then changes the few settings it is
// about, runs core_start and checks the return value, the report text or the values left in the
// job.
class Stage1 : public jobtest::InProcess {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        // core_start gives up when this value is absent, as ArchTypeMustExist shows, so every test
        // here needs it.
        job_.set_registry_text("ArchType", "5");
        source_ = job_.root() + "/source";
        fs::create_directories(source_);
        job_.set_text(jcf::kSourceDir, source_);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // report.
        ASSERT_EQ(core_report_init(), 1);
        // Direction 1 is an upload: the source path is then the one looked up on this machine.
        // Direction 0 makes that the target.
        set_job_direction(1);
    }
    // Reads the log from disk on each call, so a text kept from an earlier call lacks what was
    // written since.
    std::string report() { return job_.read("report.log"); }
    std::string source_;
};

TEST_F(Stage1, HeaderOfAnUploadRun) {
    job_.set_text(jcf::kReplicationDescription, "every night");
    ASSERT_EQ(core_start(job_.job()), 1) << report();
    std::string text = report();
    // The job's name and its description each stand on a line of their own after a space and a
    // tab. "nightly" is not set here, it comes with the base fixture's job, as do job17 and
    // /srv/dst below.
    EXPECT_NE(text.find("\nInitializing replication\n \tnightly\n \tevery night\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" Replication job job17,  running as <jobuser> on <"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" Controller Version: 2.027 "), std::string::npos);
    EXPECT_NE(text.find(" Controller Installation directory is <"), std::string::npos);
    EXPECT_NE(text.find(" Controller Operating System is "), std::string::npos);
    EXPECT_NE(text.find(" Controller Source Directory: <" + source_ + ">\n"), std::string::npos);
    EXPECT_NE(text.find(" Satellite Target Directory: </srv/dst>\n"), std::string::npos);
    EXPECT_NE(text.find(" Synchronization type: mirror\n"), std::string::npos);
}

TEST_F(Stage1, ReducedHeaderKeepsOnlyTheJobLines) {
    // SetUp has already opened a report without ReduceReport. The process state is cleared and the
    // job's directory and id are given again, so that the second core_report_init runs with the
    // value present.
    jobengine_reset_process_state();
    set_local_job_dir_and_friends(job_.dir().c_str(), "jobuser", "", nullptr, nullptr);
    set_unique_id("job17");
    job_.set_registry_text("ReduceReport", "reduce");
    ASSERT_EQ(core_report_init(), 1);
    ASSERT_EQ(core_start(job_.job()), 1) << report();
    std::string text = report();
    EXPECT_NE(text.find("Controller Version:"), std::string::npos);
    for (const char* dropped :
         {"Installation directory", "Operating System", "Source Directory", "Synchronization type"})
        EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
}

// A root is the folder named: trailing "/" go, every other byte stays,
// whatever folder of a shorter name lies beside it.
TEST_F(Stage1, RootsLoseOnlyTrailingSlashes) {
    // A source is a suffix to source_, a target is a whole path. " //" loses both slashes and
    // keeps the space; "/srv/dst /" becomes "/srv/dst " with its space. The target "/" stays,
    // since without its slash no path would be left.
    const struct {
        std::string source, source_kept, target, target_kept;
    } cases[] = {
        {"/", "", "/srv/dst ", "/srv/dst "},
        {" ", " ", "/srv/dst\\", "/srv/dst\\"},
        {"\\", "\\", "/srv/dst /", "/srv/dst "},
        {" //", " ", "/srv/dst\\/", "/srv/dst\\"},
        {"\\..", "\\..", "/srv/dst\xff", "/srv/dst\xff"},
        {"", "", "/", "/"},
    };
    for (const auto& c : cases) {
        std::string kept = source_ + c.source_kept;
        // An upload needs its source to exist, so the folder is made under the name expected to
        // remain. On Unix "\.." is an ordinary folder name, not a step upwards.
        fs::create_directories(kept);
        job_.set_text(jcf::kSourceDir, source_ + c.source);
        job_.set_text(jcf::kTargetDir, c.target);
        ASSERT_EQ(core_start(job_.job()), 1) << c.source << report();
        // The shortened path is written back into the job, so later stages read the same root that
        // the report shows.
        EXPECT_EQ(job_.get_text(jcf::kSourceDir), kept);
        EXPECT_EQ(job_.get_text(jcf::kTargetDir), c.target_kept);
        EXPECT_NE(report().find("Controller Source Directory: <" + kept + ">\n"), std::string::npos)
            << report();
    }
}

// A satellite the job declares a Windows host reads "\" as a separator
// too: its root's trailing ones go, but not the one of a drive's root.
TEST_F(Stage1, RootsOfADeclaredWindowsSatellite) {
    // This setting alone changes the rule: in the test above, without it, "/srv/dst\" keeps its
    // backslash.
    job_.set_text(jcf::kRemoteOS, "Windows NT");
    // "D:\dst \/" loses both kinds of separator but keeps the space before them. "D:\" stays
    // whole, because "D:" without the separator does not name the drive's root.
    for (auto [given, kept] : {std::pair{"D:\\dst\\", "D:\\dst"},
                               std::pair{"D:\\dst \\/", "D:\\dst "}, std::pair{"D:\\", "D:\\"}}) {
        job_.set_text(jcf::kTargetDir, given);
        ASSERT_EQ(core_start(job_.job()), 1) << given << report();
        EXPECT_EQ(job_.get_text(jcf::kTargetDir), kept);
    }
}

TEST_F(Stage1, MissingSourceOfAnUpload) {
    job_.set_text(jcf::kSourceDir, job_.root() + "/absent");
    EXPECT_EQ(core_start(job_.job()), 0);
    EXPECT_NE(report().find("Error - source path <" + job_.root() +
                            "/absent> does not exist, or cannot be accessed\n"),
              std::string::npos)
        << report();
    EXPECT_NE(report().find("If replicating to/from a mapped drive please refer to\n"),
              std::string::npos);
}

TEST_F(Stage1, MissingLocalTargetOfADownload) {
    // In a download the target lies on this machine, so its absence can be seen before any
    // satellite is asked.
    set_job_direction(0);
    std::string target = job_.root() + "/made/deep";
    job_.set_text(jcf::kTargetDir, target);
    job_.set_bool(jcf::kCreateTarget, false);
    EXPECT_EQ(core_start(job_.job()), 0);
    EXPECT_NE(report().find("Error - target path <" + target +
                            "> does not exist and create was not indicated \n"),
              std::string::npos);
    job_.set_bool(jcf::kCreateTarget, true);
    // A fixed umask makes the expected mode 0755 independent of the account that runs the tests.
    // It belongs to the whole process, so it is put back right after the call.
    mode_t old_mask = umask(022);
    EXPECT_EQ(core_start(job_.job()), 1) << report();
    umask(old_mask);
    struct stat facts {};
    // Neither "made" nor "deep" existed, so success here means that missing parents are created
    // too.
    ASSERT_EQ(stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0755u);
}

TEST_F(Stage1, ArchTypeMustExist) {
    namespace reg = vx::platform::registry;
    reg::delete_value(reg::Root::kLocalMachine, "SOFTWARE\\Vantorix", "ArchType");
    EXPECT_EQ(core_start(job_.job()), 0);
    EXPECT_NE(report().find("Error reading registry key\n"), std::string::npos);
}

TEST_F(Stage1, OptionsSettled) {
    job_.set_bool(jcf::kAllFiles, true);
    job_.set_int(jcf::kBandWidthStyle, 0);
    job_.set_text(jcf::kBandWidth, "512");
    job_.set_bool(jcf::kFollowUNIXLinksToDirectories, true);
    // The value 1 overrides the request to follow links: the flag set to true just above must read
    // false after the run.
    job_.set_int(jcf::kHandlingOfUNIXLinksToDirectories, 1);
    ASSERT_EQ(core_start(job_.job()), 1) << report();
    EXPECT_EQ(job_.get_text(jcf::kFileSpecs), "*");
    // All files means "*" for names and, for the recursive list, a second entry with a trailing
    // backslash beside it.
    EXPECT_EQ(job_.get_lines(jcf::kIncludeRecursive), (std::vector<std::string>{"*", "*\\"}));
    // With style 0 the limit of "512" is emptied rather than left in the job unused.
    EXPECT_EQ(job_.get_text(jcf::kBandWidth), "");
    EXPECT_FALSE(job_.get_bool(jcf::kFollowUNIXLinksToDirectories));

    // The job keeps what the first run settled, so the file specification is "*" at this point.
    // The list source with style 0 must empty it, although kAllFiles is still true.
    job_.set_int(jcf::kListSource, 1);
    job_.set_int(jcf::kUDLStyle, 0);
    ASSERT_EQ(core_start(job_.job()), 1);
    EXPECT_EQ(job_.get_text(jcf::kFileSpecs), "");

    // Style 1 with real time enabled is the refused pair; kListSource is still 1 from the step
    // before.
    job_.set_int(jcf::kUDLStyle, 1);
    job_.set_bool(jcf::kRealTimeEnabled, true);
    EXPECT_EQ(core_start(job_.job()), 0);
    EXPECT_NE(report().find("Continuous Update jobs cannot run using Pre-Sorted File List.\n"),
              std::string::npos);
}

}  // namespace
