// The IIS metabase work of every run: the reset of its fields at stage 0 and
// the check at stage 2, in-process on job files of each platform pair.
#include <gtest/gtest.h>
#include <keytables.h>

#include <ostream>
#include <string>

#include "in_process.h"
#include "run/job_keys.h"

namespace {

// Per-type keys of the virtual directory and the web site.
constexpr int32_t kSiteSourceName = 1302, kSiteTargetName = 1313, kSiteReplicateAll = 1370;
// The two "KeyGiven" fields are flags that say whether the key beside them counts; the reset
// switches one off when its key trims to nothing.
constexpr int32_t kDirSourceName = 1305, kDirSourceKeyGiven = 1306, kDirSourceKey = 1307;
constexpr int32_t kDirTargetName = 1316, kDirTargetKeyGiven = 1317, kDirTargetKey = 1318;

class Metabase : public jobtest::InProcess {
  protected:
    // Sets a baseline of two Windows hosts, a satellite of version 2.027 and a virtual directory
    // replicated with its content. Tests then overwrite only what they are about. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        InProcess::SetUp();
        set_job_direction(1);
        ASSERT_EQ(set_remote_version_from_string(job_.job(), "2.027"), 1);
        ASSERT_EQ(core_report_init(), 1);
        job_.set_int(jcf::kIIsMetabaseReplicationType, RPL_CONTENT_AND_IIS_METABASE);
        job_.set_int(jcf::kIIsMetabaseElementType, RPL_IIS_METABASE_VIRTUAL_DIRECTORY);
        job_.set_text(jcf::kLocalOS, "Windows NT");
        job_.set_text(jcf::kRemoteOS, "Windows NT");
    }
    std::string report() { return job_.read("report.log"); }
    // The order is source parent, source child, target parent, target child. The separators keep
    // an empty field visible, so a web site, which has no child, reads "Site/||Copy|".
    std::string names() {
        return job_.get_text(jcf::kIIsMetabaseEntitySourceParentName) + "|" +
               job_.get_text(jcf::kIIsMetabaseEntitySourceChildName) + "|" +
               job_.get_text(jcf::kIIsMetabaseEntityTargetParentName) + "|" +
               job_.get_text(jcf::kIIsMetabaseEntityTargetChildName);
    }
    // Results of an earlier run, which every reset clears.
    void leave_results() {
        // Every value differs from its cleared state, so a field the reset overlooked shows up in
        // expect_results_cleared.
        job_.set_int(jcf::kIIsMetabaseTargetAction, 3);
        job_.set_bool(jcf::kSourceIIsElementFound, true);
        job_.set_bool(jcf::kTargetIIsElementFound, true);
        job_.set_text(jcf::kSourceIIsExportXmlFileName, "a.xml");
        job_.set_text(jcf::kTargetIIsExportXmlFileName, "b.xml");
    }
    void expect_results_cleared() {
        EXPECT_EQ(job_.get_int(jcf::kIIsMetabaseTargetAction), 0);
        EXPECT_FALSE(job_.get_bool(jcf::kSourceIIsElementFound));
        EXPECT_FALSE(job_.get_bool(jcf::kTargetIIsElementFound));
        EXPECT_EQ(job_.get_text(jcf::kSourceIIsExportXmlFileName), "");
        EXPECT_EQ(job_.get_text(jcf::kTargetIIsExportXmlFileName), "");
    }
};

TEST_F(Metabase, ResetSplitsVirtualDirectoriesAndTrimsKeys) {
    leave_results();
    // The name splits at its first slash: the site comes before it and the rest, without trailing
    // slashes, is the directory. "Other Site/deep/app" therefore gives "Other Site" and
    // "deep/app".
    job_.set_text(kDirSourceName, "Default Web Site/app/");
    job_.set_text(kDirTargetName, "Other Site/deep/app");
    job_.set_bool(kDirSourceKeyGiven, true);
    // All trailing slashes go, not just one, and the flag stays on because a key remains.
    job_.set_text(kDirSourceKey, "/LM/W3SVC/1/ROOT/app//");
    job_.set_bool(kDirTargetKeyGiven, true);
    job_.set_text(kDirTargetKey, "/");
    ASSERT_EQ(core_clean_metabase_fields(job_.job()), 1) << err_get_error_msg();
    EXPECT_EQ(names(), "Default Web Site|app|Other Site|deep/app");
    EXPECT_EQ(job_.get_text(kDirSourceKey), "/LM/W3SVC/1/ROOT/app");
    EXPECT_TRUE(job_.get_bool(kDirSourceKeyGiven));
    EXPECT_EQ(job_.get_text(kDirTargetKey), "");
    EXPECT_FALSE(job_.get_bool(kDirTargetKeyGiven)) << "a key of slashes only is no key";
    expect_results_cleared();
}

TEST_F(Metabase, ResetRefusesAVirtualDirectoryWithoutItsSite) {
    // Each row holds the source name, the target name and the side at fault; the other side is
    // valid. The faults are no slash at all, nothing before the slash, and nothing after it.
    const char* cases[][3] = {{"app", "Site/app", "source"},
                              {"Site/app", "/app", "target"},
                              {"Site/app", "Site/", "target"}};
    for (auto& c : cases) {
        job_.set_text(kDirSourceName, c[0]);
        job_.set_text(kDirTargetName, c[1]);
        EXPECT_EQ(core_clean_metabase_fields(job_.job()), 0) << c[0] << " " << c[1];
        // The first letter of the side picks the name the message must quote, "s" for source and
        // otherwise the target.
        std::string expected = std::string("Virtual Directory ") + c[2] + " name <" +
                               (c[2][0] == 's' ? c[0] : c[1]) + "> should include a full path.";
        EXPECT_NE(std::string(err_get_error_msg()).find(expected), std::string::npos)
            << err_get_error_msg();
        // The next row must find its own message, not this one.
        err_clear_error_stack();
    }
}

TEST_F(Metabase, ResetByReplicationTypeAndReplicateAll) {
    // Content only: the names go, whatever they were.
    job_.set_int(jcf::kIIsMetabaseReplicationType, 0);
    // A leftover from an earlier run: with content only, the reset has to empty the names rather
    // than leave them.
    job_.set_text(jcf::kIIsMetabaseEntitySourceParentName, "old");
    leave_results();
    ASSERT_EQ(core_clean_metabase_fields(job_.job()), 1);
    EXPECT_EQ(names(), "|||");
    expect_results_cleared();

    // A web site keeps its whole name, trailing "/" included; a metabase-only
    // run never waits for a confirmation.
    job_.set_int(jcf::kIIsMetabaseReplicationType, RPL_IIS_METABASE_ONLY);
    job_.set_int(jcf::kIIsMetabaseElementType, RPL_IIS_METABASE_WEB_SITE);
    job_.set_bool(jcf::kConfirm, true);
    job_.set_text(kSiteSourceName, "Site/");
    job_.set_text(kSiteTargetName, "Copy");
    ASSERT_EQ(core_clean_metabase_fields(job_.job()), 1);
    EXPECT_EQ(names(), "Site/||Copy|");
    EXPECT_FALSE(job_.get_bool(jcf::kConfirm));

    // Replicate all: names are left as they stand.
    job_.set_bool(kSiteReplicateAll, true);
    // A new source name shows whether the reset reads it: names() still gives the result of the
    // previous call.
    job_.set_text(kSiteSourceName, "Changed");
    // Set again because the resets above have cleared them; they must go even when the names are
    // left alone.
    leave_results();
    ASSERT_EQ(core_clean_metabase_fields(job_.job()), 1);
    EXPECT_EQ(names(), "Site/||Copy|");
    expect_results_cleared();
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct CheckCase {
    const char* name;
    const char* local_os;
    const char* remote_os;
    const char* version;
    const char* line;  // the report line of the refusal
    const char* text;  // the report text after it ("" when none)
};

// GoogleTest finds this by argument type and prints the row's name in failure messages instead of
// its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes the set-up and helpers from Metabase and adds only the parameter, so each row starts from
// the same baseline.
class MetabaseCheck : public Metabase, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(MetabaseCheck, RefusesWithItsReportLinesAndNoErrorLeft) {
    const CheckCase& c = GetParam();
    // Replaces the hosts and the version chosen in SetUp with those of the row.
    job_.set_text(jcf::kLocalOS, c.local_os);
    job_.set_text(jcf::kRemoteOS, c.remote_os);
    ASSERT_EQ(set_remote_version_from_string(job_.job(), c.version), 1);
    // A refusal returns 0 but leaves the error stack empty; its reason goes to the report alone,
    // so that is where the test looks.
    EXPECT_EQ(check_tools_for_metabase_replication(job_.job()), 0);
    EXPECT_EQ(std::string(err_get_error_msg()), "");
    std::string log = report();
    size_t line = log.find(c.line);
    ASSERT_NE(line, std::string::npos) << log;
    // The search starts behind the refusal line, so the further text has to come after it.
    EXPECT_NE(log.find(c.text, line + std::string(c.line).size()), std::string::npos) << log;
}

// The last two rows mark the version limit: 2.023 is refused as too old, while 2.024 passes that
// check and is stopped later, by the tools check.
const CheckCase kChecks[] = {
    {"ControllerIsUnix", "Unix", "Unix", "2.027",
     "IIS Metabase replication is not supported on UNIX.\n", ""},
    {"SatelliteIsUnix", "Windows NT", "Unix", "2.027",
     "Satellite is Unix. IIS Metabase replication is not supported on UNIX.\n", ""},
    {"SatelliteTooOld", "Windows NT", "Windows NT", "2.023",
     "IIS Metabase replication is not supported by the current Satellite version.\n",
     "Please contact support for upgrade instructions, or disable IIS Metabase replication for "
     "this job.\n"},
    // This host has no script host: the tools check refuses with its reason.
    {"NoScriptHostHere", "Windows NT", "Windows NT", "2.024",
     "Failed in IIS Metabase validation.\n", ""},
};

// The lambda names each test after its row, such as SatelliteIsUnix, where the default would be an
// index.
INSTANTIATE_TEST_SUITE_P(Stage2, MetabaseCheck, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
