// What the transfer progress panel of a job's details window shows for one
// detail record: the byte and file totals with their bars and percentages,
// the stream count and one row per stream. Plain values, so the panel only
// puts them on the screen and the tests check them without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CDetailDoc;

// done * 100 / total in floating point, 0 for a total of 0 or less, at
// most 100.
ADMINCONSOLE_API double ProgressPercent(double done, double total);
// "Idle", "Working", "Completed", "Failed", else "Unknown".
ADMINCONSOLE_API CString StreamStateWord(int state);
// Every word above, for the room the streams' State column is given.
ADMINCONSOLE_API std::vector<CString> StreamStateWords();

// A progress bar's range and position for a byte count: a total that does
// not fit the bar's int range is counted in units of the smallest power of
// ten that brings it below 2^31 (10,000 and up).
struct ByteBar {
    int range = 0;
    int position = 0;
    int64_t unit = 1;
};
ADMINCONSOLE_API ByteBar ByteBarFor(int64_t done, int64_t total);

struct TransferStreamRow {
    CString number;
    CString state;
    CString files;
    CString currentFile;
    CString copied;
    CString failed;
    CString percent;
};

struct TransferProgress {
    CString bytesLine;
    ByteBar bytesBar;
    CString bytesPercent;
    CString filesLine;
    int filesPosition = 0;  // of a range of 100
    CString filesPercent;
    CString titleLine;
    std::vector<TransferStreamRow> rows;
};

// One row per stream the record reports; a per-stream value the record
// lacks shows as an empty file name or 0.
ADMINCONSOLE_API TransferProgress TransferProgressOf(const CDetailDoc& record);
