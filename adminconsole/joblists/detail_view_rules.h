// What the job details window shows, as functions of its detail record:
// the caption, the report list, the stage text, the engine, which stage
// panel follows the run, and the record panel's values. The window and the
// tests share them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "core/joblists/detail_doc.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// "Job Details %s %s %s %s": "of" and the name (or, without a name, an
// empty text and the job id), "-" and the description (or two empty
// texts); the blanks of the empty parts stay.
ADMINCONSOLE_API CString DetailCaption(const CString& name, const CString& description,
                                       const CString& jobId);

// The report list's entries for the reports a run has written, in the
// list's order; the transfer report becomes one "Transfer Stream n" per
// transfer report name when there are any.
ADMINCONSOLE_API std::vector<CString> DetailReportItems(int existingReports,
                                                        const CStringArray& transferReports);

// "Mirror source to target", "Backup source", "Purge target", "Unknown".
ADMINCONSOLE_API CString DetailLogicString(int logic);
// The transfer engine: by the unicast engine type when one is set, else by
// the express flag.
ADMINCONSOLE_API CString DetailEngineString(const CDetailDoc& record);
// The stage: the transfer's sub-state during the transfer (the stage's own
// text when it idles between continuous updates), the stage's text in the
// edition's table otherwise; "Hold Until: <time>" (or "Indefinitely") for a
// held job.
ADMINCONSOLE_API CString DetailStageText(const CDetailDoc& record, int controllerMinutesFromGmt);

// The stage panels.
enum class DetailPanel { kNone, kRecord, kTransfer, kEnd, kCommand };
struct DetailPanelChoice {
    // Empty: the panel shown so far stays (the recorder has not started).
    std::optional<DetailPanel> panel;
    // The pre-commands go over the post-commands before the command panel
    // shows them.
    bool preCommands = false;
};
// By display stage; a failed or aborted run from the transfer on shows the
// end panel.
ADMINCONSOLE_API DetailPanelChoice ChooseDetailPanel(const CDetailDoc& record);

// The record panel's texts. items and the bar's visibility are empty where
// the panel keeps what it had.
struct RecordPanelValues {
    CString startLabel;
    CString startText;
    CString endLabel;
    CString endText;
    std::optional<CString> itemsText;
    CString percentText;
    std::optional<bool> barShown;
    int barPosition = 0;
    CString message;
};
ADMINCONSOLE_API RecordPanelValues ComputeRecordPanel(const CDetailDoc& record, time_t now);
// now + ((now - start) * total / max(index, 1)) / 2, in 64 bits.
ADMINCONSOLE_API int64_t EstimatedRecordEnd(int64_t now, int64_t start, int64_t total,
                                            int64_t index);
// A time in the C library's ctime form without its line end; empty for a
// time it cannot show (before 1970 or past the year 9999).
ADMINCONSOLE_API CString CTimeText(int64_t time);

// The refresh period of the details window: the preference in seconds, 3
// seconds when it is 0.
ADMINCONSOLE_API int DetailRefreshMilliseconds(int refreshRateSeconds);
