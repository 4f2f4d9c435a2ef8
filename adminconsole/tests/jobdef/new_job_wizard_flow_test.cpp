// The new-job wizard as functions: the walk of each job type both ways, the
// buttons each page offers, the edges page's rules, the run time and the
// results the sheet hands on.
#include "core/jobdef/new_job_wizard_flow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<WizardPage> WalkForward(int jobType, bool runLater) {
    std::vector<WizardPage> pages = {kWizWelcome};
    while (pages.size() < 20) {
        WizardPage next = WizardNextPage(pages.back(), jobType, runLater);
        if (next == kWizNoPage) break;
        pages.push_back(next);
    }
    return pages;
}

std::vector<WizardPage> WalkBack(int jobType, bool runLater) {
    std::vector<WizardPage> pages = {kWizJobname};
    while (pages.size() < 20) {
        WizardPage back = WizardBackPage(pages.back(), jobType, runLater);
        if (back == kWizNoPage) break;
        pages.push_back(back);
    }
    return pages;
}

TEST(NewJobWizardFlow, EachJobTypeWalksItsPagesAndBackTheSameWay) {
    struct Case {
        int jobType;
        bool runLater;
        std::vector<WizardPage> pages;
    };
    const Case cases[] = {
        {kWizUpload,
         false,
         {kWizWelcome, kWizUpDown, kWizSource, kWizTarget, kWizTargetA, kWizLogic, kWizSchedr,
          kWizJobname}},
        {kWizUpload,
         true,
         {kWizWelcome, kWizUpDown, kWizSource, kWizTarget, kWizTargetA, kWizLogic, kWizSchedr,
          kWizSchedAdd, kWizJobname}},
        {kWizDistribution,
         false,
         {kWizWelcome, kWizUpDown, kWizSource, kWizTarget, kWizDistributionEdges, kWizTargetA,
          kWizLogic, kWizSchedr, kWizJobname}},
        {kWizDownload,
         false,
         {kWizWelcome, kWizUpDown, kWizDownSource, kWizDownAdd, kWizDownTarget, kWizLogic,
          kWizSchedr, kWizJobname}},
        {kWizDownload,
         true,
         {kWizWelcome, kWizUpDown, kWizDownSource, kWizDownAdd, kWizDownTarget, kWizLogic,
          kWizSchedr, kWizSchedAdd, kWizJobname}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobType << " later " << c.runLater);
        EXPECT_EQ(WalkForward(c.jobType, c.runLater), c.pages);
        std::vector<WizardPage> back(c.pages.rbegin(), c.pages.rend());
        EXPECT_EQ(WalkBack(c.jobType, c.runLater), back);
    }
    EXPECT_EQ(WizardPageOrder().size(), 13u);
}

TEST(NewJobWizardFlow, ButtonsFollowEachPagesFields) {
    struct Case {
        WizardPage page;
        WizardPageFields fields;
        unsigned buttons;
    };
    const WizardPageFields none;
    WizardPageFields credentials;
    credentials.edge = "sat1";
    credentials.user = "op";
    credentials.password = "pw";
    WizardPageFields noEdge = credentials;
    noEdge.edge.clear();
    WizardPageFields noPassword = credentials;
    noPassword.password.clear();
    WizardPageFields distribution = noEdge;
    distribution.jobType = kWizDistribution;
    WizardPageFields directory;
    directory.directory = "/data";
    WizardPageFields oneEdge;
    oneEdge.edgeRows = 1;
    const Case cases[] = {
        {kWizWelcome, none, kWizNext},
        {kWizUpDown, none, kWizBack | kWizNext},
        {kWizLogic, none, kWizBack | kWizNext},
        {kWizSchedr, none, kWizBack | kWizNext},
        {kWizSchedAdd, none, kWizBack | kWizNext},
        {kWizJobname, none, kWizBack | kWizFinish},
        {kWizDownSource, credentials, kWizBack | kWizNext},
        {kWizDownSource, noEdge, kWizBack},
        {kWizDownSource, noPassword, kWizBack},
        {kWizTarget, credentials, kWizBack | kWizNext},
        {kWizTarget, noEdge, kWizBack},
        {kWizTarget, distribution, kWizBack | kWizNext},
        {kWizTarget, noPassword, kWizBack},
        {kWizDownAdd, credentials, kWizBack},  // credentials do not fill a directory
        {kWizDownAdd, directory, kWizBack | kWizNext},
        {kWizDownTarget, none, kWizBack},
        {kWizSource, directory, kWizBack | kWizNext},
        {kWizTargetA, none, kWizBack},
        {kWizDistributionEdges, none, kWizBack},
        {kWizDistributionEdges, oneEdge, kWizBack | kWizNext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(WizardPageButtons(c.page, c.fields), c.buttons);
    }
}

TEST(NewJobWizardFlow, EdgesAddAndRenameRefuseDuplicatesAndBlanks) {
    CStringArray rows;
    rows.Add("Sat1");
    rows.Add("sat2");
    EXPECT_EQ(DecideEdgeAdd(rows, ""), EdgeAddResult::Nothing);
    EXPECT_EQ(DecideEdgeAdd(rows, "SAT1"), EdgeAddResult::Duplicate);
    EXPECT_EQ(DecideEdgeAdd(rows, " \t\n"), EdgeAddResult::BlanksOnly);
    EXPECT_EQ(DecideEdgeAdd(rows, " sat3 "), EdgeAddResult::Add);

    EXPECT_EQ(DecideEdgeRename(rows, "sat1", false), EdgeRenameResult::Duplicate);  // itself
    EXPECT_EQ(DecideEdgeRename(rows, "SAT2", false), EdgeRenameResult::Duplicate);
    EXPECT_EQ(DecideEdgeRename(rows, "sat3", true), EdgeRenameResult::Keep);
    EXPECT_EQ(DecideEdgeRename(rows, "", false), EdgeRenameResult::Keep);
    EXPECT_EQ(DecideEdgeRename(rows, "   ", false), EdgeRenameResult::Rename);
}

TEST(NewJobWizardFlow, StartTimeAndRunTime) {
    EXPECT_EQ(WizardProposedStartTime(0, 1700000000), 1700000000);
    EXPECT_EQ(WizardProposedStartTime(-5, 1700000000), 1700000000);
    EXPECT_EQ(WizardProposedStartTime(1600000000, 1700000000), 1600000000);

    SYSTEMTIME date;
    date.wYear = 2027;
    date.wMonth = 3;
    date.wDay = 14;
    date.wDayOfWeek = 0;
    date.wHour = 1;
    date.wMinute = 2;
    date.wSecond = 33;
    date.wMilliseconds = 7;
    SYSTEMTIME time;
    time.wYear = 1999;
    time.wMonth = 1;
    time.wDay = 1;
    time.wHour = 18;
    time.wMinute = 45;
    time.wSecond = 59;
    SYSTEMTIME run = WizardRunTime(date, time);
    EXPECT_EQ(run.wYear, 2027);
    EXPECT_EQ(run.wMonth, 3);
    EXPECT_EQ(run.wDay, 14);
    EXPECT_EQ(run.wHour, 18);
    EXPECT_EQ(run.wMinute, 45);
    EXPECT_EQ(run.wSecond, 33);
    EXPECT_EQ(run.wMilliseconds, 7);
}

TEST(NewJobWizardFlow, ResultsComeOnlyFromTheChosenDirectionsPages) {
    WizardPageValues pages;
    pages.runTime = 1800000000;
    pages.downSource = {"down-sat", "down-user", "down-pw", "down-dom"};
    pages.downSourceDirectory = "/on/satellite";
    pages.downTargetDirectory = "/on/controller";
    pages.target = {"up-sat", "up-user", "up-pw", "up-dom"};
    pages.sourceDirectory = "/up/source";
    pages.targetDirectory = "/up/target";

    pages.jobType = kWizDownload;
    WizardResults download = GetWizardResults(pages);
    EXPECT_EQ(download.edge, "down-sat");
    EXPECT_EQ(download.password, "down-pw");
    EXPECT_EQ(download.domain, "down-dom");
    EXPECT_EQ(download.sourceDir, "/on/satellite");
    EXPECT_EQ(download.targetDir, "/on/controller");
    EXPECT_FALSE(download.runLater);
    EXPECT_EQ(download.startTime, 0);

    for (int jobType : {kWizUpload, kWizDistribution}) {
        pages.jobType = jobType;
        pages.runLater = true;
        WizardResults upload = GetWizardResults(pages);
        EXPECT_EQ(upload.jobType, jobType);
        EXPECT_EQ(upload.user, "up-user");
        EXPECT_EQ(upload.sourceDir, "/up/source");
        EXPECT_EQ(upload.targetDir, "/up/target");
        EXPECT_EQ(upload.startTime, 1800000000);
    }

    pages.jobType = 7;
    WizardResults other = GetWizardResults(pages);
    EXPECT_TRUE(other.edge.empty());
    EXPECT_TRUE(other.sourceDir.empty());
}

}  // namespace
