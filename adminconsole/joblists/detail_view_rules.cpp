/*
 * Turns a job's detail record into the texts and choices the details window shows. The functions
 * keep no state between calls: each reads its arguments, and StageDisplayText also asks which
 * edition is running. DetailStageText and ChooseDetailPanel look at the same stage fields
 * separately, so a change of stage numbers touches both. ComputeRecordPanel is the one with a
 * chain behind it: it may go through EstimatedRecordEnd, and formats its times with CTimeText.
 */
#include "joblists/detail_view_rules.h"

#include <algorithm>

#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"

namespace {

// Bits of one mask, so a run can have several at once; 5 means general and local pre-command
// reports. The order here is not the order of the list shown.
enum ReportBit : int {
    kReportGeneral = 1,
    kReportTransfer = 2,
    kReportLocalPre = 4,
    kReportRemotePre = 8,
    kReportLocalPost = 16,
    kReportRemotePost = 32,
    kReportDeleted = 64,
    kReportExcluded = 128,
    kReportRecorder = 256,
};

enum DisplayStage : int {
    kStagePreCommands = 4,
    kStageRecording = 5,
    kStageTransfer = 6,
    kStagePostCommands = 7,
    kStageEnd = 11,
};

// Compared with m_stage, while the DisplayStage values above are compared with m_displayStage; the
// two fields are numbered separately.
constexpr int kStageContinuousIdle = 14;
constexpr int kStateRunning = 2;
constexpr int kStateFail = 4;
constexpr int kStateAbort = 6;
constexpr int kStateHold = 8;
constexpr int64_t kLastShownTime = 253402300799;  // 9999-12-31 23:59:59 UTC

// A stage the table does not know may come back as null and is shown as an empty text.
CString StageDisplayText(int stage) {
    const char* text = IsJ5Console() ? enum_to_core_j5_stage(stage) : enum_to_core_stage(stage);
    return CString::FromUTF8(text != nullptr ? text : "");
}

}  // namespace

CString DetailCaption(const CString& name, const CString& description, const CString& jobId) {
    return CString::Format("Job Details %s %s %s %s", name.empty() ? "" : "of",
                           name.empty() ? jobId : name, description.empty() ? "" : "-",
                           description);
}

std::vector<CString> DetailReportItems(int existingReports, const CStringArray& transferReports) {
    int mask = existingReports;
    // Transfer report names are enough to list the transfer, even when its bit is not set in
    // existingReports.
    if (!transferReports.empty()) mask |= kReportTransfer;
    std::vector<CString> items;
    if (mask & kReportGeneral) items.emplace_back("General");
    if (mask & kReportTransfer) {
        if (transferReports.empty()) {
            items.emplace_back("Transfer");
        } else {
            // Streams count from 1 and the names themselves are not shown: three names give
            // "Transfer Stream 1" to "Transfer Stream 3".
            for (size_t stream = 1; stream <= transferReports.size(); ++stream) {
                items.push_back(CString::Format("Transfer Stream %zu", stream));
            }
        }
    }
    // The order of this table is the order in the list: both local reports come before the remote
    // ones, unlike the bit values.
    const struct {
        int bit;
        const char* text;
    } rest[] = {
        {kReportLocalPre, "Local Pre Command"},   {kReportLocalPost, "Local Post Command"},
        {kReportRemotePre, "Remote Pre Command"}, {kReportRemotePost, "Remote Post Command"},
        {kReportDeleted, "Deleted Files"},        {kReportExcluded, "Excluded Files"},
        {kReportRecorder, "Rollback Recorder"}};
    for (const auto& report : rest) {
        if (mask & report.bit) items.emplace_back(report.text);
    }
    return items;
}

CString DetailLogicString(int logic) {
    switch (logic) {
        case 0:
            return "Mirror source to target";
        case 1:
            return "Backup source";
        case 2:
            return "Purge target";
        default:
            return "Unknown";
    }
}

CString DetailEngineString(const CDetailDoc& record) {
    if (record.m_unicastEngine != 0) return GetTransferEngineTypeName(record.m_unicastEngine);
    return GetTransferEngineName(record.m_useExpressTransfer ? 1 : 0);
}

CString DetailStageText(const CDetailDoc& record, int controllerMinutesFromGmt) {
    // Tested first, so a held job shows its hold whatever stage it had reached. A next schedule of
    // 0 means no end is set.
    if (record.m_schedulerState == kStateHold) {
        CString until = record.m_nextSchedule == 0
                            ? CString("Indefinitely")
                            : TimeToCString(record.m_nextSchedule, controllerMinutesFromGmt, TRUE);
        return CString::Format("Hold Until: %s", until);
    }
    if (record.m_displayStage == kStageTransfer && record.m_stage != kStageContinuousIdle) {
        return GetTransferSubStateString(record.m_transferSubStage);
    }
    return StageDisplayText(record.m_stage);
}

DetailPanelChoice ChooseDetailPanel(const CDetailDoc& record) {
    int stage = record.m_displayStage;
    // A failed run at display stage 6 or 7 is treated as 11 and gets the end panel; one that
    // failed at 4 or 5 keeps the panel of that stage.
    if ((record.m_schedulerState == kStateFail || record.m_schedulerState == kStateAbort) &&
        stage >= kStageTransfer) {
        stage = kStageEnd;
    }
    switch (stage) {
        case kStagePreCommands:
            return {DetailPanel::kCommand, true};
        case kStageRecording:
            if (record.m_recordStartTime <= 0) return {std::nullopt, false};
            return {DetailPanel::kRecord, false};
        case kStageTransfer:
            return {DetailPanel::kTransfer, false};
        case kStagePostCommands:
            return {DetailPanel::kCommand, false};
        case kStageEnd:
            return {DetailPanel::kEnd, false};
        default:
            return {DetailPanel::kNone, false};
    }
}

int64_t EstimatedRecordEnd(int64_t now, int64_t start, int64_t total, int64_t index) {
    // The product is taken before the division so the whole-number result loses less. An index of
    // 0 or below divides by 1. With now 1000, start 400, total 100 and index 50: 600 * 100 / 50 is
    // 1200, half of it 600, so the result is 1600.
    return now + ((now - start) * total / std::max<int64_t>(index, 1)) / 2;
}

CString CTimeText(int64_t time) {
    // The range is checked before the conversion, as a year of five digits would not fit the fixed
    // ctime form.
    if (time < 0 || time > kLastShownTime) return CString();
    time_t value = static_cast<time_t>(time);
    char text[64] = {};
    if (ctime_r(&value, text) == nullptr) return CString();
    CString shown = CString::FromUTF8(text);
    // ctime ends its text with a line feed, which would show up in the label.
    shown.Trim();
    return shown;
}

RecordPanelValues ComputeRecordPanel(const CDetailDoc& record, time_t now) {
    RecordPanelValues values;
    values.startLabel = "Started At:";
    values.startText = CTimeText(record.m_recordStartTime);
    values.endLabel = "Ended At:";
    // A recorded end time wins over the estimate. A run that has neither an end time nor the
    // running state keeps "Ended At:" with an empty text.
    if (record.m_recordEndTime > 0) {
        values.endText = CTimeText(record.m_recordEndTime);
    } else if (record.m_schedulerState == kStateRunning) {
        values.endText = CTimeText(EstimatedRecordEnd(
            now, record.m_recordStartTime, record.m_recordFileTotal, record.m_recordFileIndex));
        values.endLabel = "Estimated End Time:";
    }
    const int64_t index = record.m_recordFileIndex;
    const int64_t total = record.m_recordFileTotal;
    // The index counts from 0, so index 4 of 10 gives 5 * 100 / 10 = 50 percent. The last item,
    // index 9 of 10, already fails this test and takes the 100 percent branch, as does an empty
    // total with index 0.
    if (index >= 0 && index < total - 1) {
        int64_t percent = (index + 1) * 100 / std::max<int64_t>(total, 1);
        values.barShown = true;
        values.itemsText = CString::Format("Handling %d of %d items", record.m_recordFileIndex,
                                           record.m_recordFileTotal);
        values.percentText = CString::Format("%d%%", static_cast<int>(percent));
        values.barPosition = static_cast<int>(percent);
    } else if (index < 0) {
        values.itemsText = CString("N.A.");
        values.barShown = false;
    } else {
        // itemsText and barShown stay unset here, so the panel keeps the count and the visibility
        // it had.
        values.percentText = "100%";
        values.barPosition = 100;
    }
    values.message = record.m_recordMessage;
    NormalizeNewLines(values.message);
    return values;
}

int DetailRefreshMilliseconds(int refreshRateSeconds) {
    return refreshRateSeconds == 0 ? 3000 : refreshRateSeconds * 1000;
}
