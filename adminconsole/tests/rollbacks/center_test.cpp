// Both kinds of rollback through the console's job window, against a real
// controller on loopback: a replication job and a distribution (one edge
// with a target of its own) run with rollback recording on, each run's
// recording made by the real recorder; then the rollback of each is defined
// in the rollback dialog (mode 154, mode 156 with the edge's override),
// submitted, run to its end by the controller's edge rollback programs, and
// viewed again (modes 153 and 155). The distribution stand-ins play the job
// engine. The controller runs its jobs as a user of the test's own, so the
// test needs root.
#include "rollback_road_fixture.h"

namespace {

using namespace rollbackroad;

class RollbackCenterTest : public RollbackRoadTest {
  protected:
    RollbackCenterTest() : RollbackRoadTest("vxrbc") {}
};

// A replication job's rollback, defined on the job and submitted as its
// configuration buffer: the controller runs it to its end and the target is
// what it was before the run; viewed, the dialog shows the rollback as the
// controller keeps it.
TEST_F(RollbackCenterTest, AJobRollbackRunsToItsEndAndIsViewed) {
    const std::string target = files_.file("target");
    const std::string recordings = files_.file("rec");
    const std::string id = SubmitReplication(target, recordings);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(Ended(id)) << Facts(id);
    RecordRun(ArchiveDir(id) + "/job.cf", "127.0.0.1", target, recordings, id);
    if (HasFatalFailure()) return;
    HandToTheUser({target, recordings});

    RunJobWindow(ROLLBACK_JOB_SUBMIT, id, [&](CRollBackSubmitDlg& dialog) {
        EXPECT_EQ(Title(dialog), "Rollback Definition of Job [" + id + "]");
        EXPECT_EQ(dialog.m_name, CString("Rollback Definition of Job [road] (" + id + ")"));
        return Submit(dialog);
    });
    const std::string rollback = submitted_;
    ASSERT_FALSE(rollback.empty()) << Messages(hook_);
    ASSERT_TRUE(Ended(rollback)) << Facts(rollback);
    EXPECT_EQ(ExitCode(rollback), kRolledBack) << Facts(rollback);
    EXPECT_EQ(CfValue(Record(rollback), "Application Type"), "256");
    EXPECT_EQ(vxtest::read_file(target + "/127.0.0.1.txt"), "before");

    RunJobWindow(ROLLBACK_JOB_VIEW, rollback, [&](CRollBackSubmitDlg& dialog) {
        EXPECT_EQ(Title(dialog), "Rollback Job [" + rollback + "] - of Job [" + id + "]");
        EXPECT_EQ(dialog.m_name, CString("Rollback Definition of Job [road] (" + id + ")"));
        EXPECT_EQ(Label(dialog, IDCANCEL), "&Close");
        EXPECT_FALSE(dialog.FindWindow(IDC_RB_SUBMIT)->IsShown());
        EXPECT_EQ(dialog.m_rollback_kind, kRollbackAllRecorded);
        return IDCANCEL;
    });
}

// A distribution's rollback, defined on the distribution with an override
// for the edge whose target is its own: each edge's target is again what it
// was before the run; viewed, the edges are listed with the override marked.
TEST_F(RollbackCenterTest, ADistributionRollbackWithAnOverrideRunsToItsEndAndIsViewed) {
    const Strings edges = {"localhost", "127.0.0.1"};
    const std::string target = files_.file("shop");
    const std::string own = files_.file("own-shop");
    const std::string recordings = files_.file("rec");
    const std::string id = Distribute(edges, target, recordings, {{"127.0.0.1", own}});
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(Ended(id)) << Facts(id);
    ASSERT_EQ(ExitCode(id), "3") << Record(id);
    for (const std::string& edge : edges) {
        RecordRun(ArchiveDir(id) + "/" + edge + ".cf", edge, edge == "127.0.0.1" ? own : target,
                  recordings, id);
        if (HasFatalFailure()) return;
    }
    HandToTheUser({target, own, recordings});

    RunJobWindow(ROLLBACK_DISTRIBUTION_SUBMIT, id, [&](CRollBackSubmitDlg& dialog) {
        EXPECT_EQ(Title(dialog), "Rollback Definition of Distribution Job [" + id + "]");
        EXPECT_EQ(dialog.m_edges.size(), edges.size());
        EXPECT_EQ(dialog.m_dist_data->Sons().size(), 1u);
        EXPECT_TRUE(dialog.m_dist_data->HasSon("127.0.0.1"));
        return Submit(dialog);
    });
    const std::string rollback = submitted_;
    ASSERT_FALSE(rollback.empty()) << Messages(hook_);
    ASSERT_TRUE(Ended(rollback)) << Facts(rollback);
    EXPECT_EQ(ExitCode(rollback), kRolledBack) << Facts(rollback);
    EXPECT_EQ(vxtest::read_file(target + "/localhost.txt"), "before");
    EXPECT_EQ(vxtest::read_file(own + "/127.0.0.1.txt"), "before");

    Strings rows;
    RunJobWindow(ROLLBACK_DISTRIBUTION_VIEW, rollback, [&](CRollBackSubmitDlg& dialog) {
        EXPECT_EQ(Title(dialog),
                  "Rollback Job [" + rollback + "] - of Distribution Job [" + id + "]");
        EXPECT_EQ(Label(dialog, IDCANCEL), "&Close");
        rows = Rows(dialog);
        return IDCANCEL;
    });
    EXPECT_EQ(rows.size(), edges.size());
    std::string listed;
    for (const std::string& row : rows) listed += row + "\n";
    EXPECT_NE(listed.find("127.0.0.1"), std::string::npos) << listed;
    EXPECT_NE(listed.find("localhost"), std::string::npos) << listed;
}

}  // namespace
