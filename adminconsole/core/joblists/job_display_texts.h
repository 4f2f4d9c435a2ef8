// The short texts the job lists and job windows show for a job: stage,
// sub-state, transfer mode, run option, next run and progress, the display
// stage (the index of the lists' stage columns) and the names of the job
// window modes and transfer engines. Stateless: each text is a function of
// its arguments, the running edition and the connected center's version.
// Numbers are written in the C locale.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/conf.h"
#include "core/jobdef/schedule_record.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CQueryDoc;

// Texts by display stage; the J5 edition has its own column.
ADMINCONSOLE_API CString GetStageString(int displayStage);
// The job file's Transfer 2 Target Sub State.
ADMINCONSOLE_API CString GetTransferSubStateString(int subState);
// Multicast (with or without the unicast complement), Unicast, "N.A.".
ADMINCONSOLE_API CString GetTransferModeString(int engine, BOOL complement);

// Display stages 0 to 11 of a job stage by job kind; 0 for a job that has
// not started (started 0, the scheduler's Submit state).
ADMINCONSOLE_API int GetDisplayStage(int started, int stage);
ADMINCONSOLE_API int GetReplicationDisplayStage(int started, int stage);
ADMINCONSOLE_API int GetRollbackDisplayStage(int started, int stage);
ADMINCONSOLE_API int GetDistributionRollbackDisplayStage(int started, int stage);

// "Immediate", "Once", "Every %d minutes", "Daily at...", "Weekly on: ...",
// the trigger-file forms, "On Demand"; empty for 6 and unknown options.
ADMINCONSOLE_API CString GetRunOptionAsString(const ScheduleStruct& schedule);
// "Indefinitely" or the hold time of a held job, "Continuous Update", the
// schedule text (centers above 2.012), else "N.A.".
ADMINCONSOLE_API CString GetNextScheduleStr(const CQueryDoc& job);

// The transfer's percentage (fractions cut off) with its short text and,
// when asked, its detail text; by files or by bytes.
ADMINCONSOLE_API int GetProgressString(const CQueryDoc& job, CString& progress, CString& detail,
                                       BOOL wantDetail, BOOL byFiles);
// The QMT list's form: rollbacks only for 256 and 1024, plain percentages
// for every other kind.
ADMINCONSOLE_API int GetProgressStringQMT(const CQueryDoc& job, CString& progress, CString& detail,
                                          BOOL wantDetail, BOOL byFiles);
// "Transfer", or for rollbacks the recorder's message ("Reloading").
ADMINCONSOLE_API CString GetTransferColumnString(const CQueryDoc& job);
// The stage bars' forms of the two above.
ADMINCONSOLE_API int GetTransferStageProgress(const CQueryDoc& job, CString& label, CString& text,
                                              BOOL wantText, BOOL byFiles);
ADMINCONSOLE_API CString GetTransferStageLabel(const CQueryDoc& job);
// The widest of the texts above a transfer stage bar shows (its caption,
// its shares at 100%, a rollback's reload before and after), for the room
// such a bar is given. A recorder's own message may be wider.
ADMINCONSOLE_API std::vector<CString> WidestTransferStageTexts();

// done / total x 100, at most 100; 0 for a total of 0 or less.
ADMINCONSOLE_API double ComputePercent(int64_t total, int64_t done);
ADMINCONSOLE_API double ComputePercentFromText(const CString& total, const CString& done);

// The name of a job window mode ("JOB_VIEW" ...); empty for other values.
ADMINCONSOLE_API CString GetModeString(int mode);

// The scheduler's API file table (apiFile) or its query-field table, with
// its row count. FALSE with "Error in rerieving query table." on the error
// stack when the table cannot be had.
ADMINCONSOLE_API BOOL GetSchedTable(const cf_key_def** table, int* count, BOOL apiFile);

// A decimal count as a size in FormatByteSize's units, or as a rate (the
// same units per second) when asked.
ADMINCONSOLE_API CString FormatSizeOrRate(const CString& number, BOOL rate = FALSE);
// Engines by index (0 wide-area, 1 local-network express), by unicast
// engine type (1 wide-area, 2 local-network) and by multicast engine type;
// "N.A." for none or an unknown value.
ADMINCONSOLE_API CString GetTransferEngineName(int index);
ADMINCONSOLE_API CString GetTransferEngineTypeName(int type);
ADMINCONSOLE_API CString GetMulticastEngineName(int type);
