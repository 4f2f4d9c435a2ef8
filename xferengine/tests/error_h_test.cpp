// The error policy row by row, the exit statuses, and the end of a run.
#include "core/error_h.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib.h"
#include "core/cli_acc.h"
#include "core/m_type.h"
#include "xferengine.h"

namespace {

using zl::PolicyDecision;

class PolicyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xferengine_startup();
        init_error_handler(-1);
        m_set_mode(zl::kModeMaster);
        parse("");
    }
    void TearDown() override { zl::err_leave_run(); }
    void parse(const std::string& qualifiers) {
        cli_acc_set_command_table(1);
        ASSERT_EQ(cli_dcl_parse(("zlane /a/b \\\\n\\c " + qualifiers).c_str()), 1)
            << err_get_error_msg();
        err_clear_error_stack();
    }
};

TEST_F(PolicyTest, RowsOfThePolicy) {
    struct Row {
        const char* name;
        int mode;
        const char* qualifiers;
        int category, status, command;
        int message;  // 0: none added
        bool fatal, report, partner, no_logic;
        int no_recover;
    } rows[] = {
        {"context", 1, "", 1, 2, 3, 0, true, true, false, true, 1},
        {"abort", 1, "", 2, 0, 0, 0, true, false, false, true, 1},
        {"warning", 1, "", 4, 0, 0, 0, false, false, false, false, -1},
        {"source spec", 1, "", 5, 0, 2, zl::kZlParSource, true, true, false, false, 0},
        {"target spec", 1, "", 5, 0, 3, zl::kZlParDest, true, true, true, false, 0},
        {"parse", 1, "", 6, 2, 4363, zl::kZlParse, true, true, false, false, 1},
        {"login refused", 1, "", 7, 17, 3, 0, true, false, true, false, 0},
        {"connect", 1, "", 7, 2, 5, 0, true, false, false, true, 0},
        {"illegal message", 1, "", 8, -1, 1, zl::kZlIllMsg, true, true, false, false, -1},
        {"illegal message, slave", 2, "", 8, -1, 1, zl::kZlIllMsg, false, false, false, false, -1},
        {"compression mismatch", 1, "", 8, 0, 11, zl::kZlCompMis, false, false, false, false, -1},
        {"unknown method", 1, "-noerror_abort", 8, 0, 12, zl::kZlCompUnkWarn, false, false, false,
         false, -1},
        {"unknown method, error_abort", 1, "-error_abort", 8, 0, 12, zl::kZlCompUnk, true, true,
         false, false, -1},
        {"block checksum", 1, "", 8, 2, 14, zl::kZlUncompCrc, true, true, false, false, -1},
        {"mac", 1, "", 8, -1, 23, zl::kZlMacAbort, true, true, false, false, -1},
        {"post command", 1, "", 8, 2, 28, zl::kZlPostCommFail, true, true, false, false, -1},
        {"unexpected", 1, "", 14, 0, 0, zl::kZlUnexp, true, true, false, false, 1},
        {"unexpected, slave", 2, "", 14, 0, 0, zl::kZlUnexp, false, false, false, false, 1},
        {"init of the partner", 1, "", 15, 0, 2, zl::kZlInit, true, false, true, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parse(row.qualifiers);
        m_set_mode(row.mode);
        PolicyDecision d = zl::err_policy_decision(row.category, row.status, row.command);
        EXPECT_EQ(d.fatal, row.fatal);
        EXPECT_EQ(d.report, row.report);
        EXPECT_EQ(d.partner, row.partner);
        EXPECT_EQ(d.no_logic, row.no_logic);
        EXPECT_EQ(d.no_recover, row.no_recover);
        if (row.message == 0) {
            EXPECT_EQ(err_get_stack_depth(), 0) << err_get_error_msg();
        } else {
            ASSERT_GT(err_get_stack_depth(), 0);
            EXPECT_EQ(err_get_error_code(0), row.message) << err_get_error_msg();
        }
    }
}

TEST_F(PolicyTest, ExitStatuses) {
    // Nothing went wrong: only bits 28 and 0, and message code 1.
    err_compute_exit_status();
    EXPECT_EQ(err_get_full_exit_status(), 0x10000009);
    EXPECT_EQ(err_get_short_exit_status(), 1);
    // A connection that failed for good: the network event's handler adds
    // the message.
    check_error(zl::kEventControl, 1, zl::kEventNetwork);
    EXPECT_THROW(check_error(zl::kNetworkError, 2, 5), zl::RunEnded);
    err_compute_exit_status();
    EXPECT_EQ(err_get_error_code(0), zl::kZlConnect);
    EXPECT_EQ(err_get_short_exit_status(), 60);
    EXPECT_EQ(err_get_full_exit_status(), 0x10000000 | (7 << 19) | (12586 << 3) | 4);
}

TEST_F(PolicyTest, EventsUnwindNewestFirst) {
    // A pushed event is popped once; popping to an older one pops the newer.
    check_error(zl::kEventControl, 1, zl::kEventFiles);
    check_error(zl::kEventControl, 1, zl::kEventFiles);
    check_error(zl::kEventControl, 1, zl::kEventOpenFile);
    EXPECT_EQ(check_error(zl::kEventControl, 0, zl::kEventFiles), 1);
    EXPECT_THROW(check_error(zl::kEventControl, 0, 0), zl::RunEnded);
}

}  // namespace
