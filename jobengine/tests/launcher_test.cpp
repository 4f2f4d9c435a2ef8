// The launcher: which library files it binds, and how a library that cannot
// be loaded, or lacks an export, ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "job_fixture.h"
#include "run/job_keys.h"

namespace fs = std::filesystem;

namespace {

using jobtest::JobFixture;

// put_libraries looks each of these up under JOBENGINE_LIB_DIR and passes over a name the build
// has not produced.
const char* const kLibraries[] = {"libbaselib.so", "libkeytables.so", "libplantables.so",
                                  "libnodelink.so", "libjobengine.so"};

// A copy of the launcher in a directory of its own, with the libraries of
// the build in a common directory named by the registry.
class Launcher : public ::testing::Test {
  protected:
    // Neither directory holds a library yet, so each test decides what the launcher can find
    // beside itself and through CommonDir.
    void SetUp() override {
        bin_ = job_.root() + "/bin";
        common_ = job_.root() + "/common";
        fs::create_directories(bin_);
        fs::create_directories(common_);
        fs::copy_file(JOBENGINE_LAUNCHER, bin_ + "/jobengine");
        job_.set_registry_text("CommonDir", common_);
    }
    void put_libraries(const std::string& dir) {
        for (const char* name : kLibraries) {
            std::string built = std::string(JOBENGINE_LIB_DIR) + "/" + name;
            if (fs::exists(built))
                fs::copy_file(built, dir + "/" + name, fs::copy_options::overwrite_existing);
        }
    }
    // Replaces libbaselib.so alone, so it has to follow put_libraries for the same directory;
    // called the other way round, the working copy would overwrite the broken one.
    void put_broken_baselib(const std::string& dir) {
        fs::copy_file(JOBENGINE_BROKEN_BASELIB, dir + "/libbaselib.so",
                      fs::copy_options::overwrite_existing);
    }
    jobtest::RunResult run() { return job_.run_launcher(bin_ + "/jobengine"); }

    JobFixture job_;
    std::string bin_;
    std::string common_;
};

TEST_F(Launcher, MissingLibraryEndsWith101AndNothingElse) {
    jobtest::RunResult result = run();
    EXPECT_EQ(result.code, 101);
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(job_.exists("report.log"));
    EXPECT_FALSE(job_.exists("exit_info"));
}

TEST_F(Launcher, LibraryBesideTheProgramWinsOverCommonDir) {
    put_libraries(bin_);
    put_libraries(common_);
    // The two copies differ so that the result shows which was bound: the broken one would end in
    // a missing export, while the one in bin_ gets as far as the environment check.
    put_broken_baselib(common_);
    // Taking this variable away gives the run an early, recognisable end once the libraries are
    // bound.
    job_.removed_environment().push_back("VX_JOB_USER");
    jobtest::RunResult result = run();
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.output, "ERROR: environment variable SCHED_JOB_USER missing\n");
}

TEST_F(Launcher, LibraryOthersMayReplaceIsRefused) {
    put_libraries(common_);
    // The file is complete and differs from a usable one only by its group write bit, yet the run
    // ends with the code of an absent library.
    fs::permissions(common_ + "/libbaselib.so", fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(run().code, 101);
}

TEST_F(Launcher, MissingExportIsReportedAndEndsTheRun) {
    put_libraries(common_);
    put_broken_baselib(common_);
    jobtest::RunResult result = run();
    // Here the library loads and only an export is lacking, so the code is 1 and report.log is
    // written, unlike the 101 of a load failure.
    EXPECT_EQ(result.code, 1) << result.output;
    std::string report = job_.read("report.log");
    EXPECT_NE(report.find(" Failed in loading baselib dll function\n Please contact support for "
                          "new version\n"),
              std::string::npos)
        << report;
    EXPECT_FALSE(job_.exists("exit_info"));
}

TEST_F(Launcher, MissingExportUnderLoaderRoutineDebugIsALoadFailure) {
    put_libraries(common_);
    put_broken_baselib(common_);
    // With this setting the same broken library ends the run with 101, before any report is
    // written.
    job_.set_registry_text("LoaderRoutineDebug", "1");
    EXPECT_EQ(run().code, 101);
    EXPECT_FALSE(job_.exists("report.log"));
}

}  // namespace
