// The job lists' command rules of both editions, without a display.
#include "core/joblists/command_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Only the state is required; the defaults describe a job that is not held, with kind 1. Job(7, 0,
// 0, 10) is state 7, hold mode 0, run type 0 and run option 10. The rollback and father fields
// keep their own defaults, and tests that need them set them afterwards.
JobRuleFields Job(int state, int holdMode = 0, int runType = 0, int runOption = 0, int kind = 1) {
    JobRuleFields job;
    job.state = state;
    job.holdMode = holdMode;
    job.runType = runType;
    job.runOption = runOption;
    job.kind = kind;
    return job;
}

// All gates open, so a refusal in a test that uses this value comes from the job and not from the
// center.
constexpr DemandGates kNewCenter{true, true, true};
// With only the first gate open, Submit Now still works for run option 10, but not for option 2,
// and Submit and Hold Until is refused.
constexpr DemandGates kOldCenter{true, false, false};

// One command on one job, with the expected answer of each edition side by side, so that
// differences between the editions stand out in the table.
struct RuleCase {
    int command;
    JobRuleFields job;
    bool qmt;
    bool j5;
};

TEST(JobCommandRules, SingleJobTablesOfBothEditions) {
    JobRuleFields rollback = Job(3);
    rollback.rollbackAvailable = true;
    // Copied after rollbackAvailable was set, so the two jobs differ only in hasFather, and that
    // alone turns Rollback off in both editions.
    JobRuleFields child = rollback;
    child.hasFather = true;
    // Neighbouring rows often differ in one field to show what decides. Continue on state 8 is
    // allowed with hold mode 0 and refused with 1; Resubmit on state 7 needs run type 0. For state
    // 3 the kind decides between the editions: 0x80 only on QMT, 0x100 only on J5.
    const RuleCase cases[] = {
        {ID_JOB_PROPERTIES, Job(2), true, true},
        {ID_JOB_DELETE, Job(4), true, true},
        {ID_JOB_DELETE, Job(5), false, false},  // interrupted: not for one job
        {ID_JOB_ABORT, Job(10), true, true},
        {ID_JOB_ABORT, Job(6), false, false},
        {ID_JOB_CONTINUE, Job(8), true, true},
        {ID_JOB_CONTINUE, Job(8, 1), false, false},
        {ID_JOB_HOLD_UNTIL, Job(9), true, true},
        {ID_JOB_HOLD_INDEFINITELY, Job(8, 1), false, false},
        {ID_JOB_PREVIEW, Job(10), true, true},
        {ID_JOB_IMMEDIATE_INSTANCE, Job(7, 0, 0, 2), true, true},
        {ID_JOB_IMMEDIATE_INSTANCE, Job(7, 0, 0, 10), false, false},
        {ID_JOB_DETAILS, Job(7, 0, 0, 2), false, false},
        {ID_JOB_DETAILS, Job(7, 0, 1, 2), true, true},
        {ID_JOB_DETAILS, Job(2, 0, 0, 1, 0x100), true, true},  // a rollback's window
        {ID_JOB_DETAILS, Job(2, 0, 0, 1, 1024), true, false},
        {ID_JOB_RESUBMIT, Job(7, 0, 0), true, true},
        {ID_JOB_RESUBMIT, Job(7, 0, 1), false, false},
        {ID_JOB_RESUBMIT, Job(3, 0, 0, 0, 0x80), true, false},
        {ID_JOB_RESUBMIT, Job(3, 0, 0, 0, 0x100), false, true},
        {ID_JOB_REINITIALIZE, Job(7, 0, 1), false, true},
        {ID_JOB_SUBMIT_NOW, Job(7, 0, 0, 10), true, true},
        {ID_JOB_SUBMIT_NOW, Job(7, 1, 0, 10), false, true},  // QMT: held jobs not
        {ID_JOB_SUBMIT_NOW, Job(7, 0, 0, 2), false, true},   // J5: 2.027 or newer
        {ID_JOB_SUBMIT_NOW, Job(7, 0, 0, 1), false, false},
        {ID_JOB_SUBMIT_AND_HOLD_UNTIL, Job(7, 0, 0, 10), false, true},
        {ID_JOB_SUBMIT_AND_HOLD_UNTIL, Job(7, 0, 0, 2), false, false},
        {ID_JOB_ROLLBACK, rollback, true, true},
        {ID_JOB_ROLLBACK, child, false, false},
        {ID_JOB_ROLLBACK, Job(3), false, false},
        {ID_JOB_NEW_DOWNLOAD, Job(2), false, false},
    };
    for (const RuleCase& c : cases) {
        // EXPECT with the command and state in the message, so one wrong row is named and the
        // remaining rows still run.
        EXPECT_EQ(IsQmtCommandEnabled(c.command, c.job), c.qmt)
            << c.command << " state " << c.job.state;
        EXPECT_EQ(IsJ5CommandEnabled(c.command, c.job, kNewCenter), c.j5)
            << c.command << " state " << c.job.state;
    }
}

TEST(JobCommandRules, J5SubmitGatesFollowTheCenter) {
    // The same job is allowed here and refused below with default gates, so even run option 10
    // depends on a gate.
    EXPECT_TRUE(IsJ5CommandEnabled(ID_JOB_SUBMIT_NOW, Job(7, 0, 0, 10), kOldCenter));
    EXPECT_FALSE(IsJ5CommandEnabled(ID_JOB_SUBMIT_NOW, Job(7, 0, 0, 2), kOldCenter));
    EXPECT_FALSE(IsJ5CommandEnabled(ID_JOB_SUBMIT_AND_HOLD_UNTIL, Job(7, 0, 0, 10), kOldCenter));
    // No connection to ask: disabled.
    EXPECT_FALSE(IsJ5CommandEnabled(ID_JOB_SUBMIT_NOW, Job(7, 0, 0, 10), DemandGates{}));
}

// The states are optional because a selected item may have no record; nullopt stands for such an
// item.
TEST(JobCommandRules, SelectionsAllOnQmtAnyOnJ5) {
    using States = std::vector<std::optional<int>>;
    // Interrupted and completed: Delete for a selection.
    EXPECT_TRUE(QmtSelectionAllows(ID_JOB_DELETE, States{5, 3}));
    EXPECT_TRUE(J5SelectionAllows(ID_JOB_DELETE, States{5, 3}));
    // Completed and running.
    for (int command : {ID_JOB_DELETE, ID_JOB_ABORT, ID_JOB_HOLD_UNTIL, ID_JOB_CONTINUE}) {
        // State 3 allows Delete but not Abort, and state 2 the reverse. QMT wants every selected
        // job to fit, so the mix fails for both commands.
        EXPECT_FALSE(QmtSelectionAllows(command, States{3, 2})) << command;
    }
    // J5 is content with one fitting job: the completed one allows Delete, the running one allows
    // Abort. Neither is held, so Continue stays off.
    EXPECT_TRUE(J5SelectionAllows(ID_JOB_DELETE, States{3, 2}));
    EXPECT_TRUE(J5SelectionAllows(ID_JOB_ABORT, States{3, 2}));
    EXPECT_FALSE(J5SelectionAllows(ID_JOB_CONTINUE, States{3, 2}));
    // Never for several: Submit Now; other commands: never.
    EXPECT_FALSE(QmtSelectionAllows(ID_JOB_SUBMIT_NOW, States{7, 7}));
    EXPECT_FALSE(J5SelectionAllows(ID_JOB_SUBMIT_AND_HOLD_UNTIL, States{7, 7}));
    EXPECT_FALSE(J5SelectionAllows(ID_JOB_PROPERTIES, States{7, 7}));
    EXPECT_FALSE(J5SelectionAllows(ID_JOB_REINITIALIZE, States{7, 7}));
    // An item without a record ends the J5 walk.
    EXPECT_FALSE(J5SelectionAllows(ID_JOB_DELETE, States{std::nullopt, 3}));
    // The same items as above in the other order: state 3 is met first and decides before the walk
    // reaches the item without a record. The order of the selection therefore matters on J5.
    EXPECT_TRUE(J5SelectionAllows(ID_JOB_DELETE, States{3, std::nullopt}));
}

TEST(JobCommandRules, WindowCodesByEditionAndKind) {
    // Kind 0x100 moves code 129 to 153, while 133 with kind 2 stays as it is on QMT; J5 turns that
    // same pair into 146.
    EXPECT_EQ(QmtWindowCode(129, 0x100), 153);
    EXPECT_EQ(QmtWindowCode(133, 2), 133);
    // Resubmit picks its window from the state: 133 for a job in state 7, 134 for one in state 3.
    EXPECT_EQ(ResubmitWindowCode(7), 133);
    EXPECT_EQ(ResubmitWindowCode(3), 134);
    // Kind 2 adds 13 to most codes, for example 129 to 142 and 136 to 149, but 153 and 154 go up
    // by only 2. The bits 0x400 and 0x80 change code 129 and leave the other codes of the table
    // alone. Kind 1 changes nothing.
    const int codes[][5] = {
        // code, kind 2, bit 0x400, bit 0x80, kind 1
        {129, 142, 153, 155, 129}, {133, 146, 133, 133, 133}, {134, 147, 134, 134, 134},
        {135, 148, 135, 135, 135}, {154, 156, 154, 154, 154}, {130, 143, 130, 130, 130},
        {131, 144, 131, 131, 131}, {136, 149, 136, 136, 136}, {153, 155, 153, 153, 153},
    };
    for (const auto& row : codes) {
        EXPECT_EQ(J5WindowCode(row[0], 2), row[1]) << row[0];
        EXPECT_EQ(J5WindowCode(row[0], 0x400), row[2]) << row[0];
        EXPECT_EQ(J5WindowCode(row[0], 0x80), row[3]) << row[0];
        EXPECT_EQ(J5WindowCode(row[0], 1), row[4]) << row[0];
    }
}

TEST(JobCommandRules, ConfirmationsAndParameters) {
    EXPECT_EQ(ConfirmationTitle("Abort"), "Abort Confirmation");
    // The job number appears only for a single job; with three selected the count replaces it and
    // the passed number is ignored.
    EXPECT_EQ(ConfirmationQuestion("Delete", kControlDelete, 1, "12"), "Delete job [12]?");
    EXPECT_EQ(ConfirmationQuestion("Delete", kControlDelete, 3, "12"), "Delete 3 selected jobs?");
    // For this group the question says "Reinitialize" whatever verb is passed, so title and
    // question use different words.
    EXPECT_EQ(ConfirmationQuestion("Full Synchronization", kControlFullSynchronization, 1, "9"),
              "Reinitialize job [9]?");
    EXPECT_EQ(DefaultAbortReason(true), "J5-E-Aborted by user command");
    EXPECT_EQ(DefaultAbortReason(false), "QMT-E-Aborted by user command");
    // A hold without a time is sent as "0", while a demand submission without a time is sent as an
    // empty text. The two must not be mixed up when the parameter is built.
    EXPECT_EQ(ControlParameterText(kControlHold, 0, "", false), "0");
    EXPECT_EQ(ControlParameterText(kControlHold, 1700000000, "", true), "1700000000");
    EXPECT_EQ(ControlParameterText(kControlAbort, 0, "late", true), "late");
    EXPECT_EQ(ControlParameterText(kControlDemandSubmission, 0, "", true), "");
    EXPECT_EQ(ControlParameterText(kControlDemandSubmission, 1700000000, "", true), "1700000000");
    // The last argument selects the edition: with false the time is dropped for a demand
    // submission, though the same call with true sends it.
    EXPECT_EQ(ControlParameterText(kControlDemandSubmission, 1700000000, "", false), "");
    // Delete takes no parameter, so both the time and the reason are ignored.
    EXPECT_EQ(ControlParameterText(kControlDelete, 5, "x", true), "");
    EXPECT_EQ(ControlGroupOf(ID_JOB_REINITIALIZE, true), kControlFullSynchronization);
    // Without a value there is no control group to send: QMT has none for this command, J5 uses
    // full synchronization.
    EXPECT_EQ(ControlGroupOf(ID_JOB_REINITIALIZE, false), std::nullopt);
    EXPECT_EQ(ControlGroupOf(ID_JOB_SUBMIT_AND_HOLD_UNTIL, false), std::nullopt);
}

TEST(JobCommandRules, J5SplitsDistributionsFirst) {
    const std::vector<ControlJob> jobs = {
        {"1", 2, 0, 0},     // distribution
        {"2", 1, 0, 0},     // single target
        {"3", 2, 2, 0},     // distribution every N minutes: single-target request
        {"4", 0x80, 1, 0},  // distribution rollback
        {"5", 16, 0, 1},    // continuous: single
    };
    // The last argument turns on the J5 split. Jobs 1 and 4 go to the distributions; 2, 3 and 5 go
    // to the singles in their original order, which puts job 3 at index 1.
    ControlRequests split = BuildControlRequests(jobs, kControlHold, "0", true);
    ASSERT_EQ(split.distributions.size(), 2u);
    EXPECT_EQ(split.distributions[0].jobId, "1");
    EXPECT_EQ(split.distributions[1].jobId, "4");
    ASSERT_EQ(split.singles.size(), 3u);
    EXPECT_EQ(split.singles[1].jobId, "3");
    EXPECT_EQ(split.singles[0].parameter, "0");
    EXPECT_EQ(split.singles[0].group, kControlHold);
    // Without the split the same jobs all become single requests, whatever their kind.
    ControlRequests qmt = BuildControlRequests(jobs, kControlDelete, "", false);
    EXPECT_TRUE(qmt.distributions.empty());
    EXPECT_EQ(qmt.singles.size(), 5u);
}

TEST(JobCommandRules, ActionErrorRowsPerEdition) {
    // One failure between two successes, used for both editions: QMT lists only the failure, J5
    // lists all three jobs.
    const std::vector<ControlOutcome> three = {
        {"1", true, ""}, {"2", false, "Access denied"}, {"3", true, ""}};
    ActionErrorReport qmt = QmtActionErrors("Hold", three);
    ASSERT_EQ(qmt.rows.size(), 1u);
    EXPECT_EQ(qmt.rows[0].jobId, "2");
    EXPECT_TRUE(qmt.showList);
    // No failure leaves nothing to list, so the window stays closed.
    EXPECT_FALSE(QmtActionErrors("Hold", {{"1", true, ""}, {"2", true, ""}}).showList);
    // One job: its text in a box; without a text, the list with its row.
    ActionErrorReport single = QmtActionErrors("Abort", {{"7", false, "Job is gone"}});
    EXPECT_EQ(single.singleErrorText, "Job is gone");
    EXPECT_FALSE(single.showList);
    ActionErrorReport silent = QmtActionErrors("Abort", {{"7", false, ""}});
    // Without a text there is nothing to put in a box, so the failed job must still be reported
    // through the list.
    ASSERT_EQ(silent.rows.size(), 1u);
    EXPECT_TRUE(silent.showList);
    EXPECT_EQ(silent.rows[0].verb, "Abort");

    ActionErrorReport j5 = J5ActionErrors("Hold", three);
    ASSERT_EQ(j5.rows.size(), 3u);
    // A successful job gets a fixed text in place of its empty one, so its row is not blank.
    EXPECT_EQ(j5.rows[0].text, kOperationSucceeded);
    EXPECT_EQ(j5.rows[1].text, "Access denied");
    EXPECT_TRUE(j5.showList);
    // The single J5 job succeeded, and no list opens for it.
    EXPECT_FALSE(J5ActionErrors("Hold", {{"1", true, ""}}).showList);
}

TEST(JobCommandRules, ContextMenuStates) {
    using Jobs = std::vector<std::optional<JobRuleFields>>;
    // An empty selection enables nothing, which callers can use as the sign that there is no menu
    // to show.
    EXPECT_TRUE(ContextMenuState(Jobs{}, false, kNewCenter).enabled.empty());
    // One held job: continue, hold, abort; reports built.
    ActionsMenuState held = ContextMenuState(Jobs{Job(8)}, false, kNewCenter);
    EXPECT_TRUE(held.reports);
    EXPECT_TRUE(held.holdMenu);
    // Comparing whole vectors also fixes the order of the commands and proves that no further one,
    // such as Delete, is enabled for a held job.
    EXPECT_EQ(held.enabled,
              (std::vector<int>{ID_JOB_PROPERTIES, ID_JOB_DETAILS, ID_JOB_ABORT, ID_JOB_HOLD_UNTIL,
                                ID_JOB_HOLD_INDEFINITELY, ID_JOB_CONTINUE}));
    // J5 on-demand job: the Submit sub-menu.
    ActionsMenuState demand = ContextMenuState(Jobs{Job(7, 0, 0, 10)}, true, kNewCenter);
    EXPECT_TRUE(demand.submitMenu);
    // Looks for the one command that needs the J5 edition and an open gate; the rest of the list
    // is left unchecked here.
    EXPECT_NE(std::find(demand.enabled.begin(), demand.enabled.end(), ID_JOB_SUBMIT_AND_HOLD_UNTIL),
              demand.enabled.end());
    // Several: only the selection rule's commands, no reports.
    ActionsMenuState several = ContextMenuState(Jobs{Job(5), Job(3)}, false, kNewCenter);
    EXPECT_FALSE(several.reports);
    // States 5 and 3 both fit the selection rule for Delete. Properties, which is enabled for the
    // single held job above, is missing because it is not a command for several jobs.
    EXPECT_EQ(several.enabled, (std::vector<int>{ID_JOB_DELETE}));
    // A single item without a record: no menu.
    EXPECT_TRUE(ContextMenuState(Jobs{std::nullopt}, true, kNewCenter).enabled.empty());
}

}  // namespace
