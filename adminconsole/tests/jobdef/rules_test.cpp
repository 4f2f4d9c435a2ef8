// The upload and download dialogs' mode tables and enabling rules.
#include "core/jobdef/rules.h"

#include <gtest/gtest.h>

#include "core/jobdef/job_sheet_pages.h"

namespace {

DefinitionWindow Window(int mode, bool upload, bool connected = true) {
    DefinitionWindow window;
    window.mode = mode;
    window.upload = upload;
    window.connected = connected;
    window.centerName = "hub1";
    window.centerWord = "Center";
    window.templateCaption = upload ? "Upload Definition" : "Download Definition";
    window.containerName = "Box";
    window.jobId = "00042";
    return window;
}

struct ModeRow {
    int mode;
    bool upload;
    bool connected;
    int containerAction;
    const char* title;  // null: the template's caption stays
    const char* group;
    const char* submit;  // null: hidden
};

class ModeTable : public ::testing::TestWithParam<ModeRow> {};

TEST_P(ModeTable, TitleGroupAndSubmitCaption) {
    const ModeRow& row = GetParam();
    DefinitionWindow window = Window(row.mode, row.upload, row.connected);
    window.containerAction = row.containerAction;
    DefinitionTexts texts = DefinitionTextsFor(window);
    EXPECT_EQ(texts.keepTitle, row.title == nullptr);
    if (row.title != nullptr) {
        EXPECT_EQ(texts.title, row.title);
    }
    EXPECT_EQ(texts.groupCaption, row.group);
    EXPECT_EQ(texts.hideSubmit, row.submit == nullptr);
    if (row.submit != nullptr) {
        EXPECT_EQ(texts.submitCaption, row.submit);
    }
    EXPECT_FALSE(texts.hideSchedule);
}

INSTANTIATE_TEST_SUITE_P(
    UploadAndDownload, ModeTable,
    ::testing::Values(
        ModeRow{129, true, true, 0, "Job [00042]", "Replication source on hub1 (Center)", nullptr},
        ModeRow{130, true, true, 1, "Upload Definition - Container Box", "Replication Source",
                "&Insert"},
        ModeRow{130, true, true, 2, "Upload Definition - Container Box", "Replication Source",
                "&Clone"},
        ModeRow{130, false, true, 3, "Download Definition - Container Box",
                "Download Definition - Container Box", "&Update"},
        ModeRow{131, true, false, 0, nullptr, "Replication source (Offline)", "&Submit"},
        ModeRow{132, true, true, 0, "Upload Definition - Update Template (00042)",
                "Replication source on hub1 (Center)", "&Update"},
        ModeRow{133, true, true, 0, "Job [00042] - Resubmit", "Replication source on hub1 (Center)",
                "&Submit"},
        ModeRow{134, false, true, 0, "Job [00042] - Resubmit",
                "Replication target on hub1 (Center)", "&Resubmit"},
        ModeRow{136, true, true, 0, nullptr, "Replication source on hub1 (Center)", "&Submit"},
        ModeRow{136, false, true, 0, nullptr, "Replication target on hub1 (Center) ", "&Submit"},
        ModeRow{135, false, false, 0, nullptr, "Replication target (Offline)", "&Submit"},
        ModeRow{129, false, true, 0, "Job [00042]", "Replication target on hub1 (Center) ",
                nullptr}));

// A job the center holds is shown in the edition's word for the center,
// as a new job is: the QMT console never says "Center".
TEST(DefinitionRules, ACentersJobNamesTheCenterInTheEditionsWord) {
    const struct {
        int mode;
        bool upload;
        const char* group;
    } rows[] = {
        {129, true, "Replication source on hub1 (Controller)"},
        {133, true, "Replication source on hub1 (Controller)"},
        {134, false, "Replication target on hub1 (Controller)"},
        {136, true, "Replication source on hub1 (Controller)"},
    };
    for (const auto& row : rows) {
        DefinitionWindow window = Window(row.mode, row.upload);
        window.centerWord = "Controller";
        EXPECT_EQ(DefinitionTextsFor(window).groupCaption, row.group) << row.mode;
    }
}

TEST(DefinitionRules, ContainerNewJobWorksAsNewJob) {
    EXPECT_EQ(EffectiveDefinitionMode(130, kContainerNewJob), 136);
    EXPECT_EQ(EffectiveDefinitionMode(130, kContainerInsert), 130);
    EXPECT_EQ(EffectiveDefinitionMode(129, kContainerNewJob), 129);
}

TEST(DefinitionRules, PreDownloadVariant) {
    DefinitionWindow window = Window(136, false);
    window.preDownload = true;
    DefinitionTexts texts = DefinitionTextsFor(window);
    EXPECT_EQ(texts.title, "Pre Distribution Download Definition");
    EXPECT_EQ(texts.submitCaption, "&OK");
    EXPECT_EQ(texts.nameLabel, "Pre Download Name:");
    EXPECT_TRUE(texts.hideSchedule);
}

TEST(DefinitionRules, SubmitNeedsTheSchedulerOrAContainerAndEveryText) {
    FilledTexts all{true, true, true, true, true, false};
    EXPECT_TRUE(SubmitEnabled(136, true, true, all, false));
    EXPECT_FALSE(SubmitEnabled(136, true, false, all, false));  // scheduler down
    EXPECT_FALSE(SubmitEnabled(136, false, true, all, false));  // offline
    EXPECT_TRUE(SubmitEnabled(130, false, false, all, false));  // container, offline
    FilledTexts noPassword = all;
    noPassword.password = false;
    EXPECT_FALSE(SubmitEnabled(136, true, true, noPassword, false));
    for (bool FilledTexts::*field : {&FilledTexts::edge, &FilledTexts::user,
                                     &FilledTexts::targetDir, &FilledTexts::sourceDir}) {
        FilledTexts missing = all;
        missing.*field = false;
        EXPECT_FALSE(SubmitEnabled(130, true, true, missing, false));
    }
    EXPECT_FALSE(SubmitEnabled(136, true, true, all, true));  // pre-download without a name
    FilledTexts named = all;
    named.name = true;
    EXPECT_TRUE(SubmitEnabled(136, true, true, named, true));
}

// Another account's job comes without its password, which the center
// keeps: its resubmit goes without one, nothing else does.
TEST(DefinitionRules, OnlyAResubmitGoesWithThePasswordTheCenterKeeps) {
    FilledTexts kept{true, true, false, true, true, false};
    kept.passwordKeptOnCenter = true;
    for (int mode : {133, 134}) EXPECT_TRUE(SubmitEnabled(mode, true, true, kept, false)) << mode;
    for (int mode : {130, 135, 136})
        EXPECT_FALSE(SubmitEnabled(mode, true, true, kept, false)) << mode;
    FilledTexts missing = kept;
    missing.user = false;
    EXPECT_FALSE(SubmitEnabled(134, true, true, missing, false));
}

TEST(DefinitionRules, BrowseGates) {
    EXPECT_TRUE(CenterBrowseEnabled(true, false));
    EXPECT_FALSE(CenterBrowseEnabled(true, true));
    EXPECT_FALSE(CenterBrowseEnabled(false, false));
    EXPECT_TRUE(SatelliteBrowseEnabled(true, false, 2.025));
    EXPECT_TRUE(SatelliteBrowseEnabled(true, false, 2.027));
    EXPECT_FALSE(SatelliteBrowseEnabled(true, false, 2.024));
    EXPECT_FALSE(SatelliteBrowseEnabled(true, true, 2.027));
    EXPECT_FALSE(SatelliteBrowseEnabled(false, false, 2.027));
}

}  // namespace

namespace {

using P = JobPage;

struct SheetRow {
    const char* name;
    JobSheetFacts facts;
    std::vector<JobPage> pages;
    EmptyPageReason reason;
};

class SheetPages : public ::testing::TestWithParam<SheetRow> {};

TEST_P(SheetPages, PagesInOrderWithTheirHelpTopics) {
    const SheetRow& row = GetParam();
    std::vector<JobPage> pages;
    for (const JobPageEntry& entry : JobSheetPages(row.facts)) pages.push_back(entry.page);
    EXPECT_EQ(pages, row.pages);
    EXPECT_EQ(EmptyPageReasonFor(row.facts), row.reason);
}

// j5, metabase allowed, same platform, target Unix, Unix to Unix, source
// Unix, trace.
INSTANTIATE_TEST_SUITE_P(
    Platforms, SheetPages,
    ::testing::Values(
        SheetRow{"WindowsToWindows",
                 {false, false, true, false, false, false, false},
                 {P::General, P::Files, P::Rollback, P::Performance, P::Snapshot, P::Transfer,
                  P::Permission, P::Execution, P::Exit, P::Purge, P::Advanced},
                 EmptyPageReason::kNotAllowed},
        SheetRow{
            "J5MetabaseAndTrace",
            {true, true, true, false, false, false, true},
            {P::General, P::Files, P::Metabase, P::Rollback, P::Performance, P::Snapshot,
             P::Transfer, P::Permission, P::Execution, P::Exit, P::Purge, P::Advanced, P::Trace},
            EmptyPageReason::kNone},
        SheetRow{"UnixSatelliteDownload",
                 {true, true, false, false, false, true, false},
                 {P::General, P::Files, P::Empty, P::Rollback, P::Performance, P::Snapshot,
                  P::Transfer, P::Links, P::Execution, P::Exit, P::Purge, P::Advanced},
                 EmptyPageReason::kNone},
        SheetRow{"UnixSatelliteUpload",
                 {true, true, false, true, false, false, false},
                 {P::General, P::Files, P::Empty, P::Rollback, P::Performance, P::Snapshot,
                  P::Transfer, P::Permission, P::Execution, P::Exit, P::Purge, P::Advanced},
                 EmptyPageReason::kTargetUnix},
        SheetRow{"UnixToUnix",
                 {false, false, true, true, true, true, false},
                 {P::General, P::Files, P::Rollback, P::Performance, P::Snapshot, P::Transfer,
                  P::PermissionUx, P::Links, P::Execution, P::Exit, P::Purge, P::Advanced},
                 EmptyPageReason::kNotAllowed},
        SheetRow{"J5MetabaseRefused",
                 {true, false, true, false, false, false, false},
                 {P::General, P::Files, P::Empty, P::Rollback, P::Performance, P::Snapshot,
                  P::Transfer, P::Permission, P::Execution, P::Exit, P::Purge, P::Advanced},
                 EmptyPageReason::kNotAllowed}),
    [](const ::testing::TestParamInfo<SheetRow>& info) { return info.param.name; });

TEST(SheetPages, HelpTopicsFollowThePages) {
    JobSheetFacts facts{true, true, true, false, false, true, true};
    std::vector<int> help;
    for (const JobPageEntry& entry : JobSheetPages(facts)) help.push_back(entry.helpId);
    EXPECT_EQ(help, (std::vector<int>{8, 46, 76, 21, 11, 45, 10, 17, 15, 12, 13, 18, 16, 10}));
}

}  // namespace
