// The job-state filter: the commands' bits, toggling, the modified flag,
// the case-blind satellite filter, Copy and the unknown-id report.
#include "core/joblists/rep_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "core/shell/stringu.h"

namespace {

// Copies the UTF-8 text into a string of its own, so comparisons go by content and a failure
// prints readable text.
std::string U8(const CString& text) {
    return std::string(CStringToUTF8(text).c_str());
}

// Filled by CountReport. The count runs on over the life of the process, so a test has to zero it
// before it counts.
int g_reports = 0;
std::string g_reportText;

void CountReport(const char*, int, const char* text) {
    ++g_reports;
    g_reportText = text;
}

TEST(RepMask, EachCommandStandsForItsBits) {
    const std::pair<int, int> rows[] = {
        {ID_FILTER_SUBMITTED, 0x003}, {ID_FILTER_RUNNING, 0x004},      {ID_FILTER_COMPLETED, 0x008},
        {ID_FILTER_FAILED, 0x010},    {ID_FILTER_USER_ABORTED, 0x040}, {ID_FILTER_SCHEDULED, 0x080},
        {ID_FILTER_HOLD, 0x100},      {ID_FILTER_RECOVERING, 0x200},   {ID_FILTER_PREVIEW, 0x400},
    };
    CRepMask fresh;
    // 0x20 is the one bit below 0x400 that no row holds, which is why every command reads as unset
    // on a fresh mask.
    EXPECT_EQ(fresh.GetMask(), 0x20);
    for (const auto& [command, bits] : rows) {
        // The initial mask (Interrupted) has no command.
        EXPECT_FALSE(fresh.IsStateSet(command)) << command;
        CRepMask mask(bits);
        EXPECT_FALSE(mask.IsModified());
        EXPECT_TRUE(mask.IsStateSet(command)) << command;
        mask.ToggleState(command);
        EXPECT_EQ(mask.GetMask(), 0) << command;
        // Toggling changed the mask, for Running from 0x004 to 0, yet the modified flag stays
        // down. SetMask does raise it.
        EXPECT_FALSE(mask.IsModified());
    }
    CRepMask all(kMaskAllButInterrupted);
    for (const auto& row : rows) EXPECT_TRUE(all.IsStateSet(row.first));
}

TEST(RepMask, SubmittedTogglesBothOfItsBits) {
    // One of the two bits is enough to count as set. The toggle then works on the pair as a whole:
    // 0x001 goes to 0 and then to 0x003, where flipping each bit would have given 0x002.
    CRepMask mask(0x001);
    EXPECT_TRUE(mask.IsStateSet(ID_FILTER_SUBMITTED));
    mask.ToggleState(ID_FILTER_SUBMITTED);
    EXPECT_EQ(mask.GetMask(), 0);
    mask.ToggleState(ID_FILTER_SUBMITTED);
    EXPECT_EQ(mask.GetMask(), 0x003);
}

TEST(RepMask, ModifiedOnlyByRealChanges) {
    CRepMask mask;
    mask.SetMask(0x20);
    EXPECT_FALSE(mask.IsModified());
    mask.SetMask(0x24);
    EXPECT_TRUE(mask.IsModified());
    mask.ClearModified();

    mask.SetSatelliteFilter("edge1");
    EXPECT_TRUE(mask.IsModified());
    mask.ClearModified();
    // A name that differs only in case is no change: the flag stays down and the old spelling is
    // kept.
    mask.SetSatelliteFilter("EDGE1");
    EXPECT_FALSE(mask.IsModified());
    EXPECT_EQ(U8(mask.GetSatelliteFilter()), "edge1");
    mask.SetSatelliteFilter("");
    EXPECT_TRUE(mask.IsModified());
}

TEST(RepMask, CopyComparesTheFilterWithoutCase) {
    CRepMask mask(0x24);
    mask.SetSatelliteFilter("edge1");
    mask.ClearModified();
    CRepMask other(0x24);
    other.SetSatelliteFilter("Edge1");
    // Unlike SetSatelliteFilter, Copy takes over the new spelling even when only the case differs,
    // still without raising the flag.
    mask.Copy(&other);
    EXPECT_FALSE(mask.IsModified());
    EXPECT_EQ(U8(mask.GetSatelliteFilter()), "Edge1");
    other.SetMask(0x4);
    mask.Copy(&other);
    EXPECT_TRUE(mask.IsModified());
    EXPECT_EQ(mask.GetMask(), 0x4);
    mask.Copy(nullptr);
    EXPECT_EQ(mask.GetMask(), 0x4);

    // The copy constructor starts from the initial filter.
    CRepMask same{CRepMask()};
    EXPECT_FALSE(same.IsModified());
    CRepMask copied(mask);
    EXPECT_TRUE(copied.IsModified());
    EXPECT_EQ(copied.GetMask(), 0x4);
    EXPECT_EQ(U8(copied.GetSatelliteFilter()), "Edge1");
}

TEST(RepMask, UnknownCommandIsReportedAndTakesTheFirstRow) {
    // The reporter is shared by the whole process, so the previous one goes back at the end. The
    // checks between are EXPECTs, which let a failing test reach that line.
    UnknownJobStateReporter previous = SetUnknownJobStateReporter(CountReport);
    g_reports = 0;
    // The fallback row is Submitted with 0x003. 0x002 overlaps it, so the state reads as set, and
    // the toggle clears both bits. Each of the two calls reports once.
    CRepMask mask(0x002);
    EXPECT_TRUE(mask.IsStateSet(4242));
    mask.ToggleState(4242);
    EXPECT_EQ(mask.GetMask(), 0);
    EXPECT_EQ(g_reports, 2);
    EXPECT_EQ(g_reportText, "Unknown job state");
    SetUnknownJobStateReporter(previous);
}

}  // namespace
