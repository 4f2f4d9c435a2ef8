// The distribution details window's texts and numbers from its detail
// data, without a display.
#include "core/distributions/detail_distribution_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(DistributionDetailsTexts, CaptionWithAndWithoutDescription) {
    EXPECT_EQ(DistributionDetailsCaption("nightly", "42", "web roots"),
              "Details of Distribution: nightly - web roots");
    // An empty name is replaced by the job ID, and with no description either the caption ends in
    // two blanks, which count in the comparison.
    EXPECT_EQ(DistributionDetailsCaption("", "42", ""), "Details of Distribution: 42  ");
}

TEST(DistributionDetailsTexts, TypeAndEngineByDistributionType) {
    CDetailDistributionDoc doc;
    doc.m_multicastEngine = "Engine A";
    doc.m_distributionType = 0;
    EXPECT_EQ(DistributionTypeText(doc), "Multicast");
    EXPECT_EQ(DistributionEngineText(doc), "MC: Engine A");
    doc.m_fileLevelComplement = TRUE;
    EXPECT_EQ(DistributionTypeText(doc), "Multicast with Unicast complement");
    EXPECT_EQ(DistributionEngineText(doc), "MC: Engine A      UC: Per Edge");
    // The complement flag is still set from the multicast case; type 1 ignores it, so both texts
    // name unicast alone.
    doc.m_distributionType = 1;
    EXPECT_EQ(DistributionTypeText(doc), "Unicast");
    EXPECT_EQ(DistributionEngineText(doc), "UC: Per Edge");
    // Type 5 gives N.A. although an engine name is still filled in.
    doc.m_distributionType = 5;
    EXPECT_EQ(DistributionEngineText(doc), "N.A.");
}

TEST(DistributionDetailsTexts, MulticastBarsOnlyWithFilesInTheMulticast) {
    CDetailDistributionDoc doc;
    EXPECT_FALSE(ComputeMulticastBars(doc).has_value()) << "the bars keep their first texts";
    doc.m_filesInMulticast = 4;
    doc.m_multicastFilesProgress = 1;
    doc.m_multicastBytesProgress = "500";
    doc.m_totalMulticastBytes = "2000";
    doc.m_packedFiles = 10;
    doc.m_packedFilesProgress = 10;
    // Each bar has its own ratio: 500 of 2000 bytes and 1 of 4 files give 25, 10 of 10 packed
    // files give 100. The byte counts are strings in the document, unlike the file counts.
    auto bars = ComputeMulticastBars(doc);
    ASSERT_TRUE(bars.has_value());
    EXPECT_EQ(bars->bytes.text, "MC Bytes: Total 500 bytes out of 2000 bytes");
    EXPECT_EQ(bars->bytes.percent, 25);
    EXPECT_EQ(bars->files.text, "MC Files: Total 1 files out of 4");
    EXPECT_EQ(bars->files.percent, 25);
    EXPECT_EQ(bars->packing.text, "MC Packing: Total 10 files out of 10");
    EXPECT_EQ(bars->packing.percent, 100);
}

TEST(DistributionDetailsTexts, ReportEntriesInTheWindowsOrder) {
    std::vector<CString> texts;
    // 0x1FF sets the nine lowest bits, one for each report listed below.
    for (const ReportRow& row : DistributionReportRows(0x1FF)) texts.push_back(row.text);
    EXPECT_EQ(texts, (std::vector<CString>{"General", "Transfer", "Local Pre Command",
                                           "Local Post Command", "Remote Pre Command",
                                           "Remote Post Command", "Deleted Files", "Excluded Files",
                                           "Rollback Recorder"}));
    EXPECT_TRUE(DistributionReportRows(0).empty());
}

TEST(DistributionDetailsTexts, ScheduleTooltipRefreshPeriodAndListMoves) {
    // The blank after the colon and the comma is kept, hence the space before Mon and Wed.
    EXPECT_EQ(ScheduleTypeTooltip("Weekly on: Mon, Wed"),
              "Weekly on:<br><t = 1> Mon<br><t = 1> Wed");
    // Zero falls back to 3000 ms, while 5 is taken as seconds.
    EXPECT_EQ(DistributionRefreshPeriodMs(0), 3000);
    EXPECT_EQ(DistributionRefreshPeriodMs(5), 5000);

    // The last two numbers are the first margins: when grown, 60 - 10 = 50 and 70 - 40 = 30.
    const ListLayout initial{400, 200, 10, 40};
    // Grown: the margins widen, the list follows.
    ListMove grown = ComputeListMove(initial, 400, 200, 60, 70, 50, 30);
    EXPECT_EQ(grown.dx, 50);
    EXPECT_EQ(grown.dy, 30);
    // Shrunk below the first size: the list keeps its size.
    ListMove shrunk = ComputeListMove(initial, 400, 200, -20, 20, -30, -20);
    // The list is already at its first 400 by 200, so the move of -30 and -20 is held at zero.
    EXPECT_EQ(shrunk.dx, 0);
    EXPECT_EQ(shrunk.dy, 0);
    // Shrunk after growing: the list shrinks with the window.
    ListMove back = ComputeListMove(initial, 450, 230, -20, 20, -30, -20);
    // 450 - 30 = 420 and 230 - 20 = 210 stay above 400 by 200, so the whole move applies.
    EXPECT_EQ(back.dx, -30);
    EXPECT_EQ(back.dy, -20);
}

}  // namespace
