/*
 * Merges a sons answer into the edge list and supplies the list's cell texts, its sort order and
 * the stage bars. MergeEdgeAnswer works by mark and sweep: it clears m_seen on the listed records,
 * sets it on those the answer names, appends new jobs and then deletes the rows still unmarked.
 * Row numbers in its map hold only while rows are neither deleted nor sorted, so both steps come
 * after the answer has been read. CompareEdges and EdgeCellText take the same column numbers and
 * must be kept in step.
 */
#include "core/distributions/edge_list_model.h"

#include <algorithm>
#include <new>
#include <vector>

#include "baselib.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"

namespace {

// The bias value that stands for no shift of the shown time.
constexpr int kNoBias = 781;
// Below these job stages the file counters mean nothing yet.
constexpr int kFilesToTransferStage = 8;
constexpr int kFilesCopiedStage = 9;

// These values index EdgeStageBars::percent, so their order must stay that of the bars and their
// number must match the array's size.
enum StageBar : int { kInit, kPreCommand, kPlanning, kTransfer, kPostCommand, kCleanup };

CString NotAvailableOr(int value, bool available) {
    return available ? CString::Format("%d", value) : CString("N.A.");
}

// Compares instead of subtracting, so that distant values cannot overflow or be cut when narrowed
// to int.
int Difference(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareTexts(const CString& a, const CString& b) {
    return a.CmpNoCase(b);
}

// Deletes the rows whose job did not come back, from the last so that the
// indices of the rows before stay valid.
int RemoveUnseenRows(EdgeListRows& rows, std::unordered_map<int, int>& map) {
    int removed = 0;
    for (int row = rows.GetRowCount() - 1; row >= 0; --row) {
        CQueryDoc* record = rows.GetRecord(row);
        if (record == nullptr || record->m_seen != 0) continue;
        // The job number is read before DeleteRow, which deletes the record along with the row.
        map.erase(record->m_jobNumber);
        rows.DeleteRow(row);
        ++removed;
    }
    return removed;
}

// The transfer bar's text of a selected edge.
constexpr const char* kEdgeTransferText = "UC Transferred files: %d%% ( %s out of %s )";

}  // namespace

EdgeMergeResult MergeEdgeAnswer(EdgeListRows& rows, const EdgeAnswer& answer, bool columnsChanged,
                                CCommunication* session) {
    EdgeMergeResult result;
    std::unordered_map<int, int> map;
    const int count = rows.GetRowCount();
    map.reserve(static_cast<size_t>(count) * 2 + 16);
    for (int row = 0; row < count; ++row) {
        CQueryDoc* record = rows.GetRecord(row);
        // Gives up before a row is changed or deleted, as a row without a record cannot be matched
        // to a job.
        if (record == nullptr) {
            result.completed = false;
            return result;
        }
        record->m_seen = 0;
        // If two rows carry the same job number the later one wins; the earlier is never marked
        // and is swept out at the end.
        map[record->m_jobNumber] = row;
    }
    bool needsSort = false;
    EdgeAnswerJob job;
    // An empty function skips the loop, so no record is marked and the sweep empties the list.
    while (answer && answer(&job)) {
        const int number = JobNumberFromText(job.id);
        auto found = map.find(number);
        if (found != map.end()) {
            CQueryDoc* record = rows.GetRecord(found->second);
            if (record != nullptr && record->m_jobNumber == number) {
                // Marked before the buffers are read, so a listed edge keeps its row even when its
                // new data cannot be read.
                record->m_seen = 1;
                bool rewrite = columnsChanged;
                // For a changed job the outcome of the read alone decides on the rewrite, in place
                // of columnsChanged.
                if (job.changed) {
                    rewrite =
                        record->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer) != FALSE;
                }
                if (rewrite && rows.ChangeRow(found->second)) ++result.changed;
                continue;
            }
        }
        // A new job cannot be shown without both buffers; it is left out without ending the merge.
        if (job.jobBuffer == nullptr || job.schedulerBuffer == nullptr) continue;
        CQueryDoc* record = new (std::nothrow) CQueryDoc(session);
        if (record == nullptr) {
            err_add_error(4097, "MergeEdgeAnswer", __FILE__, __LINE__);
            // Returning here skips the sweep, which would otherwise delete rows whose jobs had not
            // been reached yet.
            result.completed = false;
            return result;
        }
        if (!record->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer)) {
            // The list has not taken the record over yet, so it is deleted here.
            delete record;
            continue;
        }
        record->m_seen = 1;
        const int row = rows.AppendRow(record);
        // No delete here: AppendRow takes the record over even when it fails.
        if (row < 0) continue;
        // Entered at once, so that a job named twice in one answer updates its new row instead of
        // adding another.
        map[record->m_jobNumber] = row;
        ++result.added;
        needsSort = true;
    }
    result.removed = RemoveUnseenRows(rows, map);
    // Only appended rows cause a sort; rows that were merely rewritten keep their place.
    if (needsSort) {
        rows.Sort();
        result.sorted = true;
    }
    return result;
}

CString EdgeCellText(const CQueryDoc& edge, int column, int minutesFromGmt) {
    switch (column) {
        case kEdgeName:
            return edge.m_name;
        case kEdgeDescription:
            return edge.m_description;
        case kEdgeType:
            return edge.GetJobTypeString();
        case kEdgeHost:
            return edge.m_remote;
        case kEdgeSourceDirectory:
            return edge.m_source;
        case kEdgeTargetDirectory:
            return edge.m_target;
        case kEdgeStage:
            return edge.m_stageText;
        case kEdgeSubmitTime:
            return TimeToCString(edge.m_submitTime, minutesFromGmt, TRUE);
        // The two counters become valid one stage apart: at job stage 8 an edge with 40 files
        // shows "40" here and "N.A." under files copied.
        case kEdgeFilesToTransfer:
            return NotAvailableOr(edge.m_filesToReplicate,
                                  edge.m_jobStage >= kFilesToTransferStage);
        case kEdgeFilesCopied:
            return NotAvailableOr(edge.m_transferredFiles, edge.m_jobStage >= kFilesCopiedStage);
        case kEdgeError:
            return edge.m_exitMessage;
        case kEdgeScheduledTime:
            return GetNextScheduleStr(edge);
        case kEdgeRepId:
            return edge.m_jobId;
        case kEdgePriority:
            return NotAvailableOr(edge.m_priority, edge.m_priority >= 0);
        default:
            return CString();
    }
}

// Descending order swaps the operands rather than negating the result, so equal edges still
// compare as 0.
int CompareEdges(const CQueryDoc& a, const CQueryDoc& b, int column, bool ascending) {
    const CQueryDoc& first = ascending ? a : b;
    const CQueryDoc& second = ascending ? b : a;
    switch (column) {
        case kEdgeState:
            return Difference(first.m_state, second.m_state);
        case kEdgeStage:
            return Difference(first.m_jobStage, second.m_jobStage);
        case kEdgeSubmitTime:
            return Difference(first.m_submitTime, second.m_submitTime);
        // Counters are compared by their raw values, even where the cell shows "N.A.".
        case kEdgeFilesToTransfer:
            return Difference(first.m_filesToReplicate, second.m_filesToReplicate);
        case kEdgeFilesCopied:
            return Difference(first.m_transferredFiles, second.m_transferredFiles);
        case kEdgeScheduledTime:
            return CompareTexts(TimeToCString(first.m_nextSchedule, kNoBias, TRUE),
                                TimeToCString(second.m_nextSchedule, kNoBias, TRUE));
        case kEdgeRepId:
            return Difference(first.m_jobNumber, second.m_jobNumber);
        case kEdgePriority:
            return Difference(first.m_priority, second.m_priority);
        default:
            // The remaining columns sort by their cell text, ignoring case. The bias has no effect
            // here, since submit time is compared as a number above.
            return CompareTexts(EdgeCellText(first, column, kNoBias),
                                EdgeCellText(second, column, kNoBias));
    }
}

CString WidestEdgeTransferText() {
    // The widest size either count is written as: just short of a tebibyte.
    const CString widest = FormatSizeOrRate(CString::Format("%lld", (1LL << 40) - 1));
    // Shares its format with ComputeEdgeStageBars, so a change of wording also changes the room
    // reserved for it.
    return CString::Format(kEdgeTransferText, 100, widest, widest);
}

EdgeStageBars ComputeEdgeStageBars(const CQueryDoc* selected) {
    EdgeStageBars bars;
    if (selected == nullptr) return bars;
    auto& percent = bars.percent;
    // Stages before the current one stand at 100 and the current one at 50, except Transfer, which
    // has a measured percentage. A display stage not listed leaves every bar at 0.
    switch (selected->m_displayStage) {
        case 1:
        case 3:
            percent[kInit] = 50;
            break;
        case 4:
            percent[kInit] = 100;
            percent[kPreCommand] = 50;
            break;
        case 5:
            percent[kInit] = percent[kPreCommand] = 100;
            percent[kPlanning] = 50;
            break;
        case 6:
        case 7:
        case 10:
        case 11: {
            percent[kInit] = percent[kPreCommand] = percent[kPlanning] = 100;
            const int files = static_cast<int>(
                ComputePercent(selected->m_filesToReplicate, selected->m_transferredFiles));
            const int bytes =
                static_cast<int>(ComputePercent(CStringToInt64(selected->m_bytesToTransfer),
                                                CStringToInt64(selected->m_transferredBytes)));
            // The bar takes the larger measure while the text names the files' one: with 25 for
            // files and 90 for bytes, the bar stands at 90 and the text says 25%.
            percent[kTransfer] = std::max(files, bytes);
            // The total is counted when the edge plans its transfer; a file
            // that grows before it is sent makes the bytes sent pass it.
            const int64_t sent = std::max<int64_t>(CStringToInt64(selected->m_transferredBytes), 0);
            // Raising the total to the bytes sent keeps the text consistent: 120 sent of a planned
            // 100 reads as 120 out of 120.
            const int64_t total =
                std::max<int64_t>(CStringToInt64(selected->m_bytesToTransfer), sent);
            bars.transferText = CString::Format(
                kEdgeTransferText, files,
                FormatSizeOrRate(CString::Format("%lld", static_cast<long long>(sent))),
                FormatSizeOrRate(CString::Format("%lld", static_cast<long long>(total))));
            // Stages 7, 10 and 11 come after the transfer but keep its measured numbers, adding
            // only the later bars.
            if (selected->m_displayStage == 7) percent[kPostCommand] = 50;
            if (selected->m_displayStage == 10) {
                percent[kPostCommand] = 100;
                percent[kCleanup] = 50;
            }
            if (selected->m_displayStage == 11) percent[kPostCommand] = percent[kCleanup] = 100;
            break;
        }
        default:
            break;
    }
    return bars;
}
