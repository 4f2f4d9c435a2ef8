// The job report kinds an operator picks in a report list, as one 32-bit
// mask, and the rows a mask shows.
#pragma once

#include <cstdint>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

enum ReportKind : uint32_t {
    REPORT_KIND_GENERAL = 0x1,
    REPORT_KIND_TRANSFER = 0x2,
    REPORT_KIND_LOCAL_PRE = 0x4,
    REPORT_KIND_REMOTE_PRE = 0x8,
    REPORT_KIND_LOCAL_POST = 0x10,
    REPORT_KIND_REMOTE_POST = 0x20,
    REPORT_KIND_DELETED_FILES = 0x40,
    REPORT_KIND_EXCLUDED_FILES = 0x80,
    REPORT_KIND_ROLLBACK_RECORDER = 0x100,
    REPORT_KIND_ROLLBACK = 0x200,
    REPORT_KIND_EDGES_GENERAL = 0x400,
};

struct ReportRow {
    uint32_t bit;
    CString text;
};

// One row per kind in the mask, in the list's order; with
// REPORT_KIND_ROLLBACK the command rows read as the rollback's and a
// "Rollback Reloader" row comes after "Rollback Recorder".
ADMINCONSOLE_API std::vector<ReportRow> ReportRowsForMask(uint32_t mask);
