// The details window's edge command rules: the single-edge menu table,
// the selection rule and the control plan with its refusals; no display.
#include "core/distributions/edge_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fields not passed are 0, and the rollback fields keep the defaults of EdgeRuleFields, so a case
// in the table names only what matters to it.
EdgeRuleFields Edge(int state, int holdMode = 0, int runType = 0, int runOption = 0) {
    EdgeRuleFields edge;
    edge.job.state = state;
    edge.job.holdMode = holdMode;
    edge.job.runType = runType;
    edge.job.runOption = runOption;
    return edge;
}

TEST(EdgeCommandsTest, SingleEdgeMenuFollowsTheStates) {
    struct Case {
        int command;
        EdgeRuleFields edge;
        bool enabled;
    };
    // This edge meets every condition for a rollback. The three copies below each change one
    // field, so each refusal has a single cause.
    EdgeRuleFields rollback = Edge(4);
    rollback.rollbackEnabled = rollback.rollbackRecorded = true;
    EdgeRuleFields rollbackOfRollback = rollback;
    rollbackOfRollback.job.kind = 0x80;
    EdgeRuleFields rollbackWithFather = rollback;
    rollbackWithFather.fatherIdEmpty = false;
    EdgeRuleFields rollbackNotRecorded = rollback;
    rollbackNotRecorded.rollbackRecorded = false;
    // Neighbouring rows differ in one value to show what decides. Details in state 2, for
    // instance, are refused with run option 2, and allowed again when the run type is 1.
    const Case cases[] = {
        {ID_JOB_DETAILS, Edge(2), true},
        {ID_JOB_DETAILS, Edge(2, 0, 0, 2), false},
        {ID_JOB_DETAILS, Edge(2, 0, 1, 2), true},
        {ID_JOB_DETAILS, Edge(7), false},
        {ID_JOB_DETAILS, Edge(7, 0, 1), true},
        {ID_JOB_PREVIEW, Edge(10), true},
        {ID_JOB_PREVIEW, Edge(2), false},
        {ID_JOB_ABORT, Edge(10), true},
        {ID_JOB_ABORT, Edge(5), false},
        {ID_JOB_ABORT, Edge(3), false},
        {ID_JOB_HOLD_INDEFINITELY, Edge(9), true},
        {ID_JOB_HOLD_UNTIL, Edge(8, 0), true},
        {ID_JOB_HOLD_UNTIL, Edge(8, 1), false},
        {ID_JOB_HOLD_INDEFINITELY, Edge(10), false},
        {ID_JOB_CONTINUE, Edge(8, 0), true},
        {ID_JOB_CONTINUE, Edge(8, 1), false},
        {ID_JOB_CONTINUE, Edge(2), false},
        {ID_JOB_ROLLBACK, rollback, true},
        {ID_JOB_ROLLBACK, rollbackOfRollback, false},
        {ID_JOB_ROLLBACK, rollbackWithFather, false},
        {ID_JOB_ROLLBACK, rollbackNotRecorded, false},
        {ID_JOB_ROLLBACK, Edge(2), false},
        {ID_JOB_PROPERTIES, Edge(5), true},
    };
    for (const Case& c : cases) {
        // The command and state are added to a failure's text, since the expectation itself does
        // not tell which row failed.
        SCOPED_TRACE(std::to_string(c.command) + " state " + std::to_string(c.edge.job.state));
        EXPECT_EQ(IsEdgeCommandEnabled(c.command, c.edge), c.enabled);
    }
}

TEST(EdgeCommandsTest, SelectionAllowsWhenNoEdgeRefuses) {
    // An interrupted edge cannot be aborted alone from the menu, but a
    // selection that holds it can.
    EXPECT_TRUE(EdgeSelectionAllows(kControlAbort, {5, 2}));
    // One refusing state is enough to refuse the whole selection: state 2 alone could be aborted,
    // but state 3 beside it cannot.
    EXPECT_FALSE(EdgeSelectionAllows(kControlAbort, {2, 3}));
    EXPECT_FALSE(EdgeSelectionAllows(kControlHold, {2, 10}));
    EXPECT_TRUE(EdgeSelectionAllows(kControlContinue, {8, 8}));
    EXPECT_FALSE(EdgeSelectionAllows(kControlContinue, {8, 2}));
}

TEST(EdgeCommandsTest, PlanRefusesEndedEdgesAndIdsThatDoNotFit) {
    // An id of exactly kControlJobIdBytes characters is already too long; the last line of this
    // test shows that one character fewer fits.
    const CString longId(std::string(kControlJobIdBytes, '7'));
    // Job 11 is refused for its state, 3. The long id is refused for its length alone, as its
    // state, 2, is the one that lets job 10 through.
    const EdgeControlPlan plan =
        PlanEdgeControl({{"10", 10, 2}, {"11", 11, 3}, {"12", 12, 8}, {longId, 13, 2}}, "Abort",
                        kControlAbort, "J5-E-Aborted by user command");
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_EQ(plan.entries[0].jobId, "10");
    EXPECT_EQ(plan.entries[1].jobId, "12");
    EXPECT_EQ(plan.entries[1].parameter, "J5-E-Aborted by user command");
    // Refusals do not stop the plan, and they keep the order of the input. They show the second
    // value of an edge, so the long id appears as 13.
    EXPECT_EQ(plan.refusals,
              (std::vector<CString>{"Cannot abort job [11]", "Cannot abort job [13]"}));
    EXPECT_TRUE(FitsControlJobId(CString(std::string(kControlJobIdBytes - 1, '7'))));
}

}  // namespace
