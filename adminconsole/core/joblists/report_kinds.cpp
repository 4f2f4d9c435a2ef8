/*
 * Turns a mask of report kinds into list rows by walking one table in display order, with the
 * rollback bit choosing the wording for all of them.
 */
#include "core/joblists/report_kinds.h"

namespace {

struct ReportKindRow {
    uint32_t bit;
    // Null only for REPORT_KIND_ROLLBACK. That row passes the mask test only when the bit is set,
    // and then rollbackText is the one read.
    const char* text;
    const char* rollbackText;  // the text when the mask has REPORT_KIND_ROLLBACK
};

// The row order of the list.
constexpr ReportKindRow kRows[] = {
    {REPORT_KIND_GENERAL, "General", "General"},
    {REPORT_KIND_LOCAL_PRE, "Local Pre Command", "Rollback Pre Command"},
    {REPORT_KIND_LOCAL_POST, "Local Post Command", "Rollback Post Command"},
    {REPORT_KIND_TRANSFER, "Transfer", "Transfer"},
    {REPORT_KIND_REMOTE_PRE, "Remote Pre Command", "Rollback Pre Command"},
    {REPORT_KIND_REMOTE_POST, "Remote Post Command", "Rollback Post Command"},
    {REPORT_KIND_DELETED_FILES, "Deleted Files", "Deleted Files"},
    {REPORT_KIND_EXCLUDED_FILES, "Excluded Files", "Excluded Files"},
    {REPORT_KIND_ROLLBACK_RECORDER, "Rollback Recorder", "Rollback Recorder"},
    {REPORT_KIND_ROLLBACK, nullptr, "Rollback Reloader"},
    {REPORT_KIND_EDGES_GENERAL, "Edges General Reports", "Edges General Reports"},
};

}  // namespace

std::vector<ReportRow> ReportRowsForMask(uint32_t mask) {
    // Decided once for the whole mask: 0x204 gives "Rollback Pre Command" and then "Rollback
    // Reloader", while 0x004 alone gives "Local Pre Command".
    const bool rollback = (mask & REPORT_KIND_ROLLBACK) != 0;
    std::vector<ReportRow> rows;
    for (const ReportKindRow& row : kRows) {
        if ((mask & row.bit) == 0) continue;
        rows.push_back({row.bit, CString::FromUTF8(rollback ? row.rollbackText : row.text)});
    }
    return rows;
}
