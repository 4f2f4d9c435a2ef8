// Printing a job's information at each level, plain and tagged, and of a
// rollback job.
#include <gmock/gmock.h>

#include "jobctl_print.h"
#include "plantables.h"
#include "query_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace jctest {
namespace {

// Holds the two records a printout is made from, the job's own fields and the scheduler's fields
// for it, both empty until a test fills in what it needs. Fields left out are part of several
// checks.
class PrintJob : public JobctlTest {
  protected:
    CfText job_{keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
    CfText sched_{get_query_fields_table(), get_Num_QueryFields()};
    PlainOutput plain_;
    OutputCapture out_;

    std::string print(int level) {
        jobctl_print_job(job_.handle(), sched_.handle(), level, 781);
        return out_.text();
    }
};

// Levels 5 and 0 both give the basic record. The plain form is checked line by line; the tagged
// one is compared whole, which also fixes the order of the tags and rules out extra ones.
TEST_F(PrintJob, BasicLinesPlainAndTagged) {
    job_.text(502, "nightly").flag(51, true).number(60, 1).number(402, 12).text(52, "/src");
    job_.text(55, "/dst").text(54, "edge9");
    sched_.text(10203, "77").number(10103, 8).number(10109, 2);
    std::string plain = print(5);
    EXPECT_THAT(plain, HasSubstr("Replication : 77\n-----------\n"));
    EXPECT_THAT(plain, HasSubstr("Type                       : Upload\n"));
    EXPECT_THAT(plain, HasSubstr("Logic                      : Backup\n"));
    EXPECT_THAT(plain, HasSubstr("State                      : Hold [Priority]\n"));
    EXPECT_THAT(plain, HasSubstr("Stage                      : Transfer\n"));
    EXPECT_THAT(plain, HasSubstr("Target dir                 : /dst\n"));
    EXPECT_THAT(plain, HasSubstr("Satellite                  : edge9\n"));

    // The output form is a setting that outlasts the call, not an argument of the printer, so it
    // has to be switched before printing. A capture of its own keeps the tagged text apart from
    // the plain text above.
    jobctl_print_set_tagged_output(1);
    OutputCapture tagged;
    jobctl_print_job(job_.handle(), sched_.handle(), 0, 781);
    EXPECT_EQ(tagged.text(),
              "<job_basic_info>\n<id>77</id>\n<name>nightly</name>\n<direction>Upload</direction>\n"
              "<logic>Backup</logic>\n<state>Hold [Priority]</state>\n<stage>Transfer</stage>\n"
              "<source_dir>/src</source_dir>\n<destination_dir>/dst</destination_dir>\n"
              "<satellite>edge9</satellite>\n</job_basic_info>\n");
}

// The totals add up all entries: 2+4+0 files copied out of 5+4+9, hence 6 out of 18. Only two
// streams are in use, so the third entry counts in the sum but gets no line of its own. Stream 2
// has copied 4 of 4 and is therefore shown as completed, while stream 1 shows its current file.
TEST_F(PrintJob, DetailedCountsStreamsAndSchedules) {
    job_.numbers(367, {5, 4, 9}).numbers(368, {2, 4, 0}).numbers(365, {1, 2, 5});
    job_.lines(652, {"/src/big.iso"}).number(366, 2).big(704, "123456");
    // The hour 7 and the minute 5 are stored as plain numbers; the schedule line pads both to two
    // digits, giving 07:05.
    sched_.text(10203, "78").number(10103, 8).number(10401, 3).number(10404, 7).number(10405, 5);
    std::string plain = print(1);
    EXPECT_THAT(plain, HasSubstr("Files copied               : 6 out of 18, using 2 concurrent "
                                 "stream(s)\n\n"));
    EXPECT_THAT(plain, HasSubstr("Bytes transferred          : 123456\n"));
    EXPECT_THAT(plain, HasSubstr("Transfer Stream #1 copied 2 files out of 5. Current file - "
                                 "/src/big.iso\n"));
    EXPECT_THAT(plain, HasSubstr("Transfer Stream #2 completed. Copied 4 files out of 4.\n"));
    EXPECT_THAT(plain, Not(HasSubstr("Transfer Stream #3")));
    EXPECT_THAT(plain, HasSubstr("Scheduled                  : Indefinitely\n"));
    EXPECT_THAT(plain, HasSubstr("Schedule type              : Daily at 07:05\n"));
}

// No file counts are set, so the two prints differ only in field 402. At 8 the total is not yet
// known and shows as N.A.; from 9 on, the same missing counts mean that there was nothing to copy
// and show as 0.
TEST_F(PrintJob, NothingToCopyShowsNotAvailableUntilTheJobIsPastHold) {
    job_.number(402, 8);
    EXPECT_THAT(print(1), HasSubstr("Files copied               : N.A.\n"));
    job_.number(402, 9);
    EXPECT_THAT(print(1), HasSubstr("Files copied               : 0\n"));
}

// The filter's directory is relative to the source, so "logs" under "/data" is described as
// "/data/logs".
TEST_F(PrintJob, FiltersAreDescribedInSentences) {
    job_.number(175, 1).text(76, "Unix").text(52, "/data");
    job_.lines(173, {"logs"}).lines(174, {"*.tmp"});
    std::string plain = print(1);
    EXPECT_THAT(plain, HasSubstr("Excludes                   :\n"));
    EXPECT_THAT(plain, HasSubstr(" matching \"*.tmp\" in \"/data/logs\" and its subdirectories.\n"))
        << plain;
}

// A job built on the basic query table lacks fields the detailed record wants. Level 2 prints the
// detailed record and the full one, and each must still get its closing tag, or the tagged text
// could not be parsed. Only the part that cannot be read is left out.
TEST_F(PrintJob, AnUnreadableFilterStillClosesTheDetailedRecord) {
    CfText basic_job(keytables_basic_query_job_cf_table(), keytables_basic_query_keys_number());
    jobctl_print_set_tagged_output(1);
    jobctl_print_job(basic_job.handle(), sched_.handle(), 2, 781);
    std::string text = out_.text();
    EXPECT_THAT(text, HasSubstr("</job_detailed_info>\n"));
    EXPECT_THAT(text, Not(HasSubstr("recovery_attempts")));
    EXPECT_THAT(text, HasSubstr("<satellite_user>"));
    EXPECT_THAT(text, HasSubstr("</job_full_info>\n"));
}

// The scheduler's exit message is the only reason a job whose record was
// found damaged keeps: the detailed and full records print it, plain and
// tagged, even when the job's own file could not be read.
TEST_F(PrintJob, TheDetailedRecordGivesTheSchedulersExitMessage) {
    sched_.text(10203, "79").number(10103, 1001);
    // The message is stored as two lines and printed on one, joined with "; ", in the plain and
    // the tagged form alike.
    sched_.lines(10706, {"scheduler record could not be read", "kept as scheduler_record.damaged"});
    for (int level : {1, 2}) {
        // A new capture for each level, so the text printed at level 1 cannot satisfy the check
        // for level 2.
        OutputCapture plain;
        jobctl_print_job(job_.handle(), sched_.handle(), level, 781);
        EXPECT_THAT(plain.text(), HasSubstr(": scheduler record could not be read; kept as "
                                            "scheduler_record.damaged\n"))
            << level;
    }
    CfText basic_job(keytables_basic_query_job_cf_table(), keytables_basic_query_keys_number());
    jobctl_print_set_tagged_output(1);
    OutputCapture tagged;
    jobctl_print_job(basic_job.handle(), sched_.handle(), 1, 781);
    EXPECT_THAT(tagged.text(), HasSubstr("<exit_message>scheduler record could not be read; kept "
                                         "as scheduler_record.damaged</exit_message>"));
    EXPECT_THAT(print(0), Not(HasSubstr("could not be read")));
}

// Field 65 is printed under the opposite meaning: stored false, it shows as "Purge only files:
// TRUE". Field 108 decides which transport line appears: at 2 the unicast engine is named and the
// LAN line is absent, at 0 the LAN line is printed.
TEST_F(PrintJob, FullLinesChooseByEngineAndShowPurgeFoldersTheOtherWayRound) {
    job_.number(108, 2).flag(65, false).text(607, "COMPARE");
    std::string plain = print(2);
    EXPECT_THAT(plain, HasSubstr("Unicast engine             : Vantorix - LAN Transfer Engine\n"));
    EXPECT_THAT(plain, Not(HasSubstr("Use lan transport")));
    EXPECT_THAT(plain, HasSubstr("Purge only files           : TRUE\n"));
    EXPECT_THAT(plain, HasSubstr("Compare files after transfer: TRUE\n"));
    job_.number(108, 0);
    EXPECT_THAT(print(2), HasSubstr("Use lan transport          : TRUE\n"));
}

// A continuous-update pass never stops at an item it cannot list, whatever
// the job sets: the full record shows the value in force, and the plain
// one says why and what the job holds.
TEST_F(PrintJob, AbortSnapshotterOnErrorShowsWhatRuns) {
    // The value in force is TRUE only when the job sets it and the pass is not continuous. In the
    // one case where the two disagree, the plain form adds the explanation, while the tagged form
    // keeps a bare FALSE for programs that read it.
    const struct {
        bool set, continuous;
        const char *plain, *tagged;
    } cases[] = {
        {true, false, "TRUE", "TRUE"},
        {false, false, "FALSE", "FALSE"},
        {false, true, "FALSE", "FALSE"},
        {true, true,
         "FALSE in continuous update (set: TRUE): an item that cannot be listed is left out "
         "and reported",
         "FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        job_.flag(102, c.set).flag(1051, c.continuous);
        // Needed in every pass, since the previous one ends with tagged output switched on.
        jobctl_print_set_tagged_output(0);
        OutputCapture plain;
        jobctl_print_job(job_.handle(), sched_.handle(), 2, 781);
        EXPECT_THAT(plain.text(),
                    HasSubstr(std::string("Abort snapshotter on error : ") + c.plain + "\n"));
        jobctl_print_set_tagged_output(1);
        OutputCapture tagged;
        jobctl_print_job(job_.handle(), sched_.handle(), 2, 781);
        EXPECT_THAT(tagged.text(), HasSubstr(std::string("<abort_snapshotter_on_error>") +
                                             c.tagged + "</abort_snapshotter_on_error>\n"));
        // Starts at -1, which matches neither expected value, so the check can pass only if the
        // field was really read.
        int32_t stored = -1;
        ASSERT_TRUE(conf_get_bool_field_by_const(job_.handle(), 102, &stored));
        EXPECT_EQ(stored, c.set ? 1 : 0);  // shown, never changed
    }
}

// The last argument selects the side: with 0x100 the node is labelled Satellite, with 0x200 Edge.
// The same rollback record serves both prints, so the labels differ though the stored name, edge3,
// does not.
TEST_F(PrintJob, RollbackJobsNameTheirSideAndPrintEachTimeOnce) {
    CfText rollback(GetEdgeRolbckTable(), GetEdgeRolbckNum());
    rollback.text(2, "undo").text(551, "42").text(601, "edge3");
    sched_.text(10203, "90").number(10503, 0);
    jobctl_print_rollback_detailed(rollback.handle(), sched_.handle(), 781, 0x100);
    std::string text = out_.text();
    EXPECT_THAT(text, HasSubstr("Rollback ID : 90\n"));
    EXPECT_THAT(text, HasSubstr("Satellite                  : edge3\n"));
    EXPECT_THAT(text, Not(HasSubstr("Rollback of Job ID")));
    // The first and the last position of a label are equal when it does not occur twice, which is
    // how a repeated line would be noticed.
    EXPECT_EQ(text.find("End Time"), text.rfind("End Time"));
    EXPECT_EQ(text.find("Scheduled Time"), text.rfind("Scheduled Time"));
    EXPECT_THAT(text, HasSubstr("Scheduled Time             : Not Scheduled\n"));

    OutputCapture edge;
    jobctl_print_rollback_basic(rollback.handle(), sched_.handle(), 0x200);
    EXPECT_THAT(edge.text(), HasSubstr("Rollback of Job ID         : 42\n"));
    EXPECT_THAT(edge.text(), HasSubstr("Edge                       : edge3\n"));
}

}  // namespace
}  // namespace jctest

namespace jctest {
namespace {

// The wording follows from which parts are filled in. With a directory and a pattern, the pattern
// is looked for below that directory. With an empty directory, the search covers the whole source.
// With an empty pattern, the first part is itself matched in the source directory only. The two
// numbers choose files and directories.
TEST(FilterSentences, EachShapeOfEntry) {
    PlainOutput plain;
    OutputCapture out;
    char a[] = "logs";
    char b[] = "*.tmp";
    // The wildcard changes the sentence: "dir?" may stand for several directories, so the text
    // says "in directories matching" and "their", where "logs" gives a single path and "its".
    char c[] = "dir?";
    char empty[] = "";
    const struct {
        api_filter_spec spec;
        const char* expected;
    } cases[] = {
        {{a, b, 1, 1},
         "Files and Directories matching \"*.tmp\" in \"/data/logs\" and its subdirectories."},
        {{c, b, 1, 0},
         "Files matching \"*.tmp\" in directories matching \"/data/dir?\" and their "
         "subdirectories."},
        {{empty, a, 0, 1}, "Directories named \"logs\" in \"/data\" and its subdirectories."},
        {{b, empty, 1, 0}, "Files matching \"*.tmp\" in \"/data\" only."},
    };
    for (const auto& c : cases) {
        add_new_filter_description(&c.spec, "/data", '/', nullptr);
        EXPECT_THAT(out.text(), HasSubstr(std::string("- ") + c.expected + "\n"));
    }
    // With no source directory known, a placeholder in brackets stands in its place, so the
    // sentence still reads as a whole.
    add_new_filter_description(&cases[3].spec, "", '/', nullptr);
    EXPECT_THAT(out.text(), HasSubstr("in \"[Source Directory]\" only."));
}

}  // namespace
}  // namespace jctest
