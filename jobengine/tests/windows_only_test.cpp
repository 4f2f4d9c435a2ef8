// The transfer sub-stages of jobs between two Windows hosts (shares and
// alternate data streams): passed by every other job, plain failures with
// their report lines where this build would have Windows work to do.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "in_process.h"
#include "run/job_keys.h"

namespace {

struct SubStageCase {
    const char* name;
    const char* remote_os;
    int ads_type;
    bool shares_listed;
    int shares_result, ads_result;
    const char* report;  // a line both stages leave together ("" when none)
};

void PrintTo(const SubStageCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowsOnly : public jobtest::InProcess, public ::testing::WithParamInterface<SubStageCase> {
  protected:
    void SetUp() override {
        InProcess::SetUp();
        set_job_direction(1);
        ASSERT_EQ(core_report_init(), 1);
        job_.set_text(jcf::kLocalOS, "Windows NT");
    }
};

TEST_P(WindowsOnly, RunsOnlyBetweenWindowsHosts) {
    const SubStageCase& c = GetParam();
    job_.set_text(jcf::kRemoteOS, c.remote_os);
    job_.set_int(jcf::kAdsDetectionType, c.ads_type);
    job_.write("shares_lista.rpl", c.shares_listed ? "C:\\data\n" : "");
    EXPECT_EQ(core_copy_shares(job_.job()), c.shares_result);
    EXPECT_EQ(core_handle_ads(job_.job()), c.ads_result);
    std::string report = job_.read("report.log");
    if (*c.report)
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
    else
        EXPECT_EQ(report.find("replication"), std::string::npos) << report;
}

const SubStageCase kSubStages[] = {
    {"UnixSatellitePassesEverything", "Unix", 1, true, 1, 1, ""},
    {"NothingListedNothingSelected", "Windows NT", 0, false, 1, 1, ""},
    {"AllStreamsDoNothing", "Windows NT", 2, false, 1, 1, ""},
    {"UnknownStreamTypeFails", "Windows NT", 9, false, 1, 0, ""},
    {"MacintoshResources", "Windows NT", 1, false, 1, 0,
     "Starting Macintosh Resource replication\n"},
    {"ListedStreams", "Windows NT", 3, false, 1, 0, "Failed to replicate Alternate Data Streams\n"},
    {"ListedShares", "Windows NT", 0, true, 0, 1, "Failed at shares replication stage, <"},
};

INSTANTIATE_TEST_SUITE_P(Transfer, WindowsOnly, ::testing::ValuesIn(kSubStages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
