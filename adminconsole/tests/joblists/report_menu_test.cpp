// The job reports' model without a display: the pop-up's items, the report
// file of a command or name, job file names and the viewer's command.
#include "core/joblists/report_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CStringArray Texts(std::initializer_list<const char*> texts) {
    CStringArray array;
    for (const char* text : texts) array.push_back(text);
    return array;
}

// "id:text" per item, submenus as "text[...]", separators as "-".
std::string Describe(const std::vector<ReportMenuItem>& items) {
    std::string out;
    for (const ReportMenuItem& item : items) {
        if (!out.empty()) out += " ";
        if (item.separator) {
            out += "-";
        } else if (item.id == 0) {
            // Id 0 without the separator flag marks the parent of a submenu. Its children go
            // through the same function, which gives text such as "&Job Files[1741:job.cf]".
            out += item.text.utf8_string() + "[" + Describe(item.submenu) + "]";
        } else {
            out += std::to_string(item.id) + ":" + item.text.utf8_string();
        }
    }
    return out;
}

TEST(ReportMenuItems, EveryBitInTheMenusOrderThenSendToSupport) {
    ReportMenuInput input;
    // Ten bits give the ten report items before the separator. Their order is the menu's own and
    // follows neither the ids nor the bits. With no transfer reports listed, Transfer is a plain
    // item with an id instead of a submenu.
    input.existingReports = 0x3FF;
    EXPECT_EQ(Describe(BuildReportMenuItems(input)),
              "1637:&General 1632:&Transfer 1635:&Local Pre Command 1633:L&ocal Post Command "
              "1636:&Remote Pre Command 1634:R&emote Post Command 1631:&Deleted Files "
              "1628:E&xcluded Files 1626:Roll&back Recorder 1627:Rollback Relo&ader - "
              "1624:&Send to Support");
}

TEST(ReportMenuItems, RollbackJobsNameTheCommandsAsTheRollbacks) {
    for (int type : {128, 256, 1024}) {
        ReportMenuInput input;
        // 0x3C is 0x04, 0x08, 0x10 and 0x20, the four pre and post command reports. On a rollback
        // job the local and remote items read the same, so only the id tells 1635 from 1636.
        input.existingReports = 0x3C;
        input.applicationType = type;
        EXPECT_EQ(Describe(BuildReportMenuItems(input)),
                  "1635:Ro&llback Pre Command 1633:R&ollback Post Command "
                  "1636:Ro&llback Pre Command 1634:R&ollback Post Command - 1624:&Send to Support")
            << type;
    }
    ReportMenuInput mixed;
    mixed.existingReports = 0x4;
    mixed.applicationType = 256 | 1;  // not exactly a rollback type
    EXPECT_EQ(Describe(BuildReportMenuItems(mixed)),
              "1635:&Local Pre Command - 1624:&Send to Support");
}

TEST(ReportMenuItems, StreamsSubmenuMonitorAndJobFiles) {
    ReportMenuInput input;
    input.existingReports = 0x2;
    // A list of transfer reports turns Transfer into a submenu. Its entries are numbered by
    // position from 1638 and don't show the file names.
    input.transferReports = Texts({"transfer_001.log", "transfer_002.log"});
    input.runType = 1;
    // In a wxWidgets menu an ampersand marks the shortcut letter and a tab starts the accelerator
    // text. A file name with either has to come out with the ampersand doubled and the tab as a
    // space.
    input.jobFiles = Texts({"job.cf", "a&b\tc"});
    EXPECT_EQ(Describe(BuildReportMenuItems(input)),
              "&Transfer[1638:Stream 1 1639:Stream 2] 1629:&Monitor - 1624:&Send to Support "
              "&Job Files[1741:job.cf 1742:a&&b c]");
}

TEST(ReportMenuItems, NoBitsNoItemsUnlessMonitorOrJobFiles) {
    ReportMenuInput input;
    // Send to Support and its separator come with the report bits. Monitor or Job Files alone
    // bring neither.
    EXPECT_TRUE(BuildReportMenuItems(input).empty());
    input.runType = 1;
    EXPECT_EQ(Describe(BuildReportMenuItems(input)), "1629:&Monitor");
    input.runType = 0;
    input.jobFiles = Texts({"job.cf"});
    EXPECT_EQ(Describe(BuildReportMenuItems(input)), "&Job Files[1741:job.cf]");
}

TEST(ReportMenuItems, ItemsPastTheirIdRangesAreLeftOut) {
    ReportMenuInput input;
    input.existingReports = 0x2;
    // More entries than there are ids: 150 streams for 100 ids and 250 job files for 201.
    for (int n = 0; n < 150; ++n) input.transferReports.push_back(CString::Format("s%d", n));
    for (int n = 0; n < 250; ++n) input.jobFiles.push_back(CString::Format("f%d", n));
    std::vector<ReportMenuItem> items = BuildReportMenuItems(input);
    // Transfer, separator, Send to Support and Job Files, so the job files are at index 3. The
    // size checks are ASSERTs because the lines after them index into the vectors.
    ASSERT_EQ(items.size(), 4u);
    ASSERT_EQ(items[0].submenu.size(), 100u);
    // The first stream is 1638, so the hundredth has 1638 + 99 = 1737. The job files likewise end
    // at 1741 + 200 = 1941. An entry beyond that would take an id that belongs to something else
    // or to nothing.
    EXPECT_EQ(items[0].submenu.back().id, ID_REPORT_LAST_STREAM);
    ASSERT_EQ(items[3].submenu.size(), 201u);
    EXPECT_EQ(items[3].submenu.back().id, ID_REPORT_LAST_JOB_FILE);
}

TEST(JobFileNames, RelativeFilesWithoutLocks) {
    // Only entries of type 1 are kept, so "sub" (0) and "link" (3) drop out while the file below
    // "sub" stays, with its path relative to the job directory. The lock ending is matched without
    // case and only at the end of the name: "job.LOCK" goes, "x.lock.txt" stays.
    std::vector<JobDirectoryEntry> entries = {
        {1, "/var/jobs/1042/job.cf"},     {0, "/var/jobs/1042/sub"},
        {1, "/var/jobs/1042/sub/a.log"},  {1, "/var/jobs/1042/job.LOCK"},
        {1, "/var/jobs/1042/x.lock.txt"}, {3, "/var/jobs/1042/link"},
    };
    CStringArray names = JobFileNames("/var/jobs/1042", entries);
    EXPECT_EQ(names, Texts({"job.cf", "sub/a.log", "x.lock.txt"}));
}

// One lookup and its expected outcome. A commandId of 0 means the report is looked up by name;
// when found is false, file is empty.
struct ReportFileCase {
    int commandId;
    const char* name;
    bool found;
    const char* file;
};

TEST(ReportFileFor, IdsThenNamesThenStreamNumbers) {
    const CStringArray streams = Texts({"t_001.log", "t_002.log", "t_002_b.log"});
    // A nonzero id wins over the name: the second row passes "General" and still gets the excluded
    // files' report. Names match without case, as "rollback reloader" shows. A number too large
    // for an integer has to fail like any other stream that isn't there.
    const ReportFileCase cases[] = {
        {ID_REPORT_GENERAL, "", true, "report.log"},
        {ID_REPORT_EXCLUDED_FILES, "General", true, "ignore_files_report.log"},
        {ID_REPORT_MONITOR, "", true, kExecutiveSummaryConfigReport},
        {0, "rollback reloader", true, "reloader_report.log"},
        {0, "executive_summary_report.log", true, kExecutiveSummaryTextReport},
        {0, "Local Post Command", true, "post_local_commands.log"},
        {ID_REPORT_FIRST_STREAM + 1, "", true, "t_002.log"},
        // The last entry holding "002".
        {0, "Transfer 2", true, "t_002_b.log"},
        {0, "Stream 1", true, "t_001.log"},
        {0, "Transfer 4", false, ""},
        {0, "Nothing", false, ""},
        {ID_REPORT_FIRST_STREAM + 3, "", false, ""},
        {0, "Transfer 99999999999999999999", false, ""},
        // Send to Support and the job files are the menu owner's.
        {ID_REPORT_SEND_TO_SUPPORT, "", false, ""},
        {ID_REPORT_FIRST_JOB_FILE, "", false, ""},
    };
    for (const ReportFileCase& c : cases) {
        // Starts out filled, so the check below proves that a failed lookup empties the result and
        // doesn't leave the old name in it.
        CString file = "stale";
        EXPECT_EQ(ReportFileFor(c.commandId, c.name, streams, ID_REPORT_FIRST_STREAM, file) != 0,
                  c.found)
            << c.commandId << " " << c.name;
        EXPECT_EQ(file, c.found ? CString(c.file) : CString()) << c.commandId << " " << c.name;
    }
}

TEST(ReportFileFor, JobFilesHaveTheirOwnRange) {
    CStringArray files;
    // 201 names, f0 to f200, fill the job file range exactly: the last id is 200 above the first
    // and picks "f200".
    for (int n = 0; n < 201; ++n) files.push_back(CString::Format("f%d", n));
    CString file;
    ASSERT_TRUE(ReportFileFor(ID_REPORT_LAST_JOB_FILE, "", files, ID_REPORT_FIRST_JOB_FILE, file));
    EXPECT_EQ(file, "f200");
    // The list does have an entry at index 100, but the stream range ends at offset 99. The id is
    // refused by its range, not by the length of the list.
    EXPECT_FALSE(
        ReportFileFor(ID_REPORT_FIRST_STREAM + 100, "", files, ID_REPORT_FIRST_STREAM, file));
}

TEST(ReportFileFor, StreamsNeedAList) {
    CString file;
    // With an empty list both ways of asking for the first stream fail, by id and by name.
    EXPECT_FALSE(
        ReportFileFor(ID_REPORT_FIRST_STREAM, "", CStringArray(), ID_REPORT_FIRST_STREAM, file));
    EXPECT_FALSE(ReportFileFor(0, "Transfer 1", CStringArray(), ID_REPORT_FIRST_STREAM, file));
    // The third stream of two.
    EXPECT_FALSE(ReportFileFor(1640, "", Texts({"a", "b"}), ID_REPORT_FIRST_STREAM, file));
}

TEST(ReportViewerCommand, ArgvNeverAShell) {
    ReportViewerCommand viewer =
        MakeReportViewerCommand("/opt/view er", true, "/tmp/r; rm -rf x.log");
    EXPECT_TRUE(viewer.configured);
    // The viewer's path and the report file are one argument each. The spaces and the semicolon
    // stay plain characters because nothing splits or interprets them.
    EXPECT_EQ(viewer.argv, (std::vector<std::string>{"/opt/view er", "/tmp/r; rm -rf x.log"}));
    // The quotes belong to the trace text alone; argv has none.
    EXPECT_EQ(viewer.traceText, "\"/opt/view er\" \"/tmp/r; rm -rf x.log\"");
    EXPECT_EQ(viewer.programName, "/opt/view er");

    // No viewer, or one that is not there: no program at all (the
    // console's own window shows the report).
    for (bool exists : {false, true}) {
        // The first pass has a path but no such file. The second says the file exists but gives an
        // empty path, so an empty path is enough to mean no viewer.
        ReportViewerCommand none =
            MakeReportViewerCommand(exists ? "" : "/missing", exists, "/tmp/r.log");
        EXPECT_FALSE(none.configured);
        EXPECT_TRUE(none.argv.empty());
    }
}

}  // namespace
