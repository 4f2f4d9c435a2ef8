/*
 * Turns the values GetDetailData has read into a CDetailDistributionDoc into captions, field
 * texts, bar values and list rows. The functions keep no state and leave the document as it is, so
 * they can be called in whatever order the window needs. Transfer mode and engine text both go
 * through HasComplement, which keeps the two fields in agreement. A freshly constructed document
 * counts as multicast with no files, so it gives an engine text but no bars.
 */
#include "core/distributions/detail_distribution_texts.h"

#include "core/joblists/job_display_texts.h"
#include "core/shell/display_formats.h"

namespace {

constexpr int kMulticast = 0;
constexpr int kUnicast = 1;

bool HasComplement(const CDetailDistributionDoc& doc) {
    return doc.m_edgeLevelComplement || doc.m_fileLevelComplement;
}

// The total comes first and the done part second, the reverse of the order in the bar texts.
int Percent(int64_t total, int64_t done) {
    return static_cast<int>(ComputePercent(total, done));
}

}  // namespace

CString DistributionDetailsCaption(const CString& name, const CString& jobId,
                                   const CString& description) {
    // The dash depends on the description alone: an empty name, id J1 and description Nightly give
    // "Details of Distribution: J1 - Nightly".
    const bool described = !description.empty();
    return CString::Format("Details of Distribution: %s %s %s", name.empty() ? jobId : name,
                           described ? CString("-") : CString(), description);
}

CString DistributionTypeText(const CDetailDistributionDoc& doc) {
    return GetTransferModeString(doc.m_distributionType, HasComplement(doc) ? TRUE : FALSE);
}

CString DistributionEngineText(const CDetailDistributionDoc& doc) {
    if (doc.m_distributionType == kMulticast) {
        if (HasComplement(doc)) {
            return CString::Format("MC: %s      UC: %s", doc.m_multicastEngine,
                                   CString("Per Edge"));
        }
        return CString::Format("MC: %s", doc.m_multicastEngine);
    }
    if (doc.m_distributionType == kUnicast) return "UC: Per Edge";
    return "N.A.";
}

std::optional<MulticastBars> ComputeMulticastBars(const CDetailDistributionDoc& doc) {
    if (doc.m_filesInMulticast <= 0) return std::nullopt;
    // The document holds byte counts as text, so they are converted to 64-bit numbers before any
    // arithmetic.
    const int64_t done = CStringToInt64(doc.m_multicastBytesProgress);
    const int64_t total = CStringToInt64(doc.m_totalMulticastBytes);
    MulticastBars bars;
    bars.bytes.text = CString::Format("MC Bytes: Total %s out of %s", FormatByteSize(done),
                                      FormatByteSize(total));
    bars.bytes.percent = Percent(total, done);
    bars.files.text = CString::Format("MC Files: Total %d files out of %d",
                                      doc.m_multicastFilesProgress, doc.m_filesInMulticast);
    bars.files.percent = Percent(doc.m_filesInMulticast, doc.m_multicastFilesProgress);
    bars.packing.text = CString::Format("MC Packing: Total %d files out of %d",
                                        doc.m_packedFilesProgress, doc.m_packedFiles);
    bars.packing.percent = Percent(doc.m_packedFiles, doc.m_packedFilesProgress);
    return bars;
}

// The order of the table is the order of the rows. A bit without a table entry gives no row.
std::vector<ReportRow> DistributionReportRows(int existingReports) {
    static const struct {
        uint32_t bit;
        const char* text;
    } kOrder[] = {
        {REPORT_KIND_GENERAL, "General"},
        {REPORT_KIND_TRANSFER, "Transfer"},
        {REPORT_KIND_LOCAL_PRE, "Local Pre Command"},
        {REPORT_KIND_LOCAL_POST, "Local Post Command"},
        {REPORT_KIND_REMOTE_PRE, "Remote Pre Command"},
        {REPORT_KIND_REMOTE_POST, "Remote Post Command"},
        {REPORT_KIND_DELETED_FILES, "Deleted Files"},
        {REPORT_KIND_EXCLUDED_FILES, "Excluded Files"},
        {REPORT_KIND_ROLLBACK_RECORDER, "Rollback Recorder"},
    };
    std::vector<ReportRow> rows;
    for (const auto& kind : kOrder) {
        if ((static_cast<uint32_t>(existingReports) & kind.bit) != 0) {
            rows.push_back({kind.bit, CString::FromUTF8(kind.text)});
        }
    }
    return rows;
}

CString ScheduleTypeTooltip(const CString& scheduleType) {
    CString text = scheduleType;
    // Neither inserted text contains a comma or "on:", so the replacements do not disturb each
    // other: "on:Mon,Tue" becomes "on:", "Mon" and "Tue" on three lines.
    text.Replace(",", "<br><t = 1>");
    text.Replace("on:", "on:<br><t = 1>");
    return text;
}

int DistributionRefreshPeriodMs(int refreshRate) {
    return refreshRate == 0 ? 3000 : refreshRate * 1000;
}

// Each axis is decided by itself, and a move is cancelled only when both size and margin are at or
// below their first values. With a first width of 600 and margin of 10, a width of 600 and margin
// of 10 turn dx -40 into 0, while a width of 640 lets it through.
ListMove ComputeListMove(const ListLayout& initial, int width, int height, int rightMargin,
                         int bottomMargin, int dx, int dy) {
    ListMove move{dx, dy};
    if (width <= initial.initialWidth && rightMargin <= initial.initialRightMargin) move.dx = 0;
    if (height <= initial.initialHeight && bottomMargin <= initial.initialBottomMargin) move.dy = 0;
    return move;
}
