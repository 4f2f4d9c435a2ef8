// The distribution details window's texts and numbers made from its detail
// data, apart from the widgets: caption, transfer mode and engines, the
// multicast bars, the Reports entries, the schedule tooltip, the refresh
// period and how the edge list follows a size change.
#pragma once

#include <optional>
#include <vector>

#include "core/distributions/detail_distribution_doc.h"
#include "core/joblists/report_kinds.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// "Details of Distribution: %s %s %s": the name (the job id when it is
// empty), "-" and the description when there is one.
ADMINCONSOLE_API CString DistributionDetailsCaption(const CString& name, const CString& jobId,
                                                    const CString& description);
// The Type field: the transfer mode with the unicast complement when either
// complement indication is set.
ADMINCONSOLE_API CString DistributionTypeText(const CDetailDistributionDoc& doc);
// The Transport Engine field.
ADMINCONSOLE_API CString DistributionEngineText(const CDetailDistributionDoc& doc);

// One text bar: its text and its percentage.
struct TextBarValue {
    CString text;
    int percent = 0;
};
struct MulticastBars {
    TextBarValue bytes;
    TextBarValue files;
    TextBarValue packing;
};
// The three multicast bars; none while no file is in the multicast (the
// bars then keep what they show).
ADMINCONSOLE_API std::optional<MulticastBars> ComputeMulticastBars(
    const CDetailDistributionDoc& doc);

// The Reports entries for the "Existing Reports" bits, in the window's
// order.
ADMINCONSOLE_API std::vector<ReportRow> DistributionReportRows(int existingReports);

// The schedule type as its tooltip shows it: every entry on a line of its
// own.
ADMINCONSOLE_API CString ScheduleTypeTooltip(const CString& scheduleType);

// The refresh timer's period for the "Refresh rate" preference (seconds):
// 3000 ms for 0.
ADMINCONSOLE_API int DistributionRefreshPeriodMs(int refreshRate);

// How far the edge list's right and bottom edges move after the client
// area changed by (dx, dy): the list grows with the window and never
// shrinks below its first size.
struct ListLayout {
    int initialWidth = 0;
    int initialHeight = 0;
    int initialRightMargin = 0;
    int initialBottomMargin = 0;
};
struct ListMove {
    int dx = 0;
    int dy = 0;
};
ADMINCONSOLE_API ListMove ComputeListMove(const ListLayout& initial, int width, int height,
                                          int rightMargin, int bottomMargin, int dx, int dy);
