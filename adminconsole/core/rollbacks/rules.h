// What the rollback windows decide without a display: the rollback point
// text (`RollBack To Time`) built from and parsed into the dialog's
// fields, the pages of the rollback property sheet by mode, and the fields
// its General and Execution pages read and write. The pages only move
// these values between their controls and the configurations.
#pragma once

#include <ctime>
#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// ---- Rollback point ----

enum RollbackKind : int {
    kRollbackAbsolute = 0,
    kRollbackRelative = 1,
    kRollbackAllRecorded = 2,
};
// The text of "all recorded content"; never an absolute time.
inline constexpr const char* kRollbackAllRecordedText = "01012000000000";

struct RollbackPointFields {
    int days = 0, hours = 0, minutes = 0;                       // relative
    int day = 1, month = 1, year = 2000, hour = 0, minute = 0;  // absolute
};

// The text of the kind from the fields: absolute as day, month, four-digit
// year, hour, minute and second 00 run together; relative as
// "-DD days HH hours MM minutes". An unknown kind gives an empty text.
ADMINCONSOLE_API CString BuildRollbackTime(int kind, const RollbackPointFields& fields);

struct RollbackPointParse {
    int kind = kRollbackAllRecorded;
    // Relative: which of days, hours, minutes were read (in that order).
    int relativeFields = 0;
    // Absolute: all six fields read and naming a real time; only then do
    // the absolute fields hold the parsed time.
    bool absoluteComplete = false;
};
// Reads a stored rollback point into the fields it matches; an empty text
// or one that matches neither form keeps the default kind.
ADMINCONSOLE_API RollbackPointParse ParseRollbackTime(const CString& text, int defaultKind,
                                                      RollbackPointFields& fields);

// ---- Rollback kind ----

// The center runs a rollback of the kind its Application Type names, and
// accepts only the kind that rolls back the original job's own type.
enum RollbackJobKind : int {
    kRollbackOfDistribution = 128,
    kRollbackOfReplication = 256,  // a replication job (types 1 and 32)
    kRollbackOfEdge = 512,         // an edge of a distribution (type 4)
    kRollbackOfUpload = 1024,      // types 8 and 64
};
// The kind that rolls back a job of that Application Type; 0 when none does
// (a distribution, a rollback).
ADMINCONSOLE_API int RollbackKindOfOriginal(int originalApplicationType);

// ---- Property sheet ----

enum class RollbackSheetMode : int { Replication, Distribution, Override };

// The sheet's pages, in the order it owns them.
enum class RollbackPage : int {
    General,
    Metabase,
    Trace,
    EdgeTrace,
    CenterExecution,
    EdgeExecution,
    CenterExit,
    EdgeExit,
    Purge,
    EdgeInfo,
};
inline constexpr int kRollbackPageCount = 10;

struct RollbackPageEntry {
    RollbackPage page;
    int helpId;
    const char* title;  // null: the page keeps its own caption
};

// The pages of the mode, in order, with their help ids and tab titles.
ADMINCONSOLE_API std::vector<RollbackPageEntry> RollbackSheetPages(RollbackSheetMode mode,
                                                                   bool traceEnabled,
                                                                   bool metabaseAllowed);

// ---- Execution page ----

// Which configuration an Execution page edits.
enum class RollbackExecutionCase : int {
    Replication,         // the replication rollback's configuration
    Override,            // the edge override being edited
    DistributionEdge,    // a distribution's general edge settings
    DistributionCenter,  // the distribution rollback job itself
};

struct RollbackExecutionKeys {
    int32_t postTimeout, preTimeout;
    int32_t preCommand, preParameters, postCommand, postParameters;
};
// The keys of the case; a replication rollback's commands are the remote
// ones when the job was an upload, else the local ones.
ADMINCONSOLE_API RollbackExecutionKeys RollbackExecutionKeysFor(RollbackExecutionCase which,
                                                                bool wasUpload);

struct RollbackExecutionValues {
    CString preCommand, preParameters, postCommand, postParameters;
    int preTimeoutOn = 0, preTimeout = 0;
    int postTimeoutOn = 0, postTimeout = 0;
};
// Reads in the page's order; each box is checked when its timeout is above
// 0. FALSE at the first key that cannot be read.
ADMINCONSOLE_API BOOL ReadRollbackExecution(conf_handle* handle, const RollbackExecutionKeys& keys,
                                            RollbackExecutionValues& values);
// Writes the timeouts (0 for an unchecked box) and the commands.
ADMINCONSOLE_API BOOL WriteRollbackExecution(conf_handle* handle, const RollbackExecutionKeys& keys,
                                             const RollbackExecutionValues& values);

// ---- General page ----

enum RollbackGeneralKey : int32_t {
    kRbGeneralConnectTimeout = 607,  // edge rollback table
    kDrbSyncBeforePre = 504,
    kDrbSyncBeforeReload = 505,
    kDrbSyncBeforePost = 506,
    kDrbMinimumNodes = 507,
    kDrbMinimumNodesOpt = 508,
    kDrbAllEdgesRequired = 509,
};

struct RollbackGeneralValues {
    int runOnce = 0;       // "Run &Once at:" selected
    time_t holdUntil = 0;  // controller time; 0 with "Run &Immediately"
    int usePriority = 0;
    int priority = 0;
    int maxRetries = 0;
    int timeout = 0;
    int allRequired = 0;
    int abortExceeding = 0;
    int minEdges = 0;
    int syncReload = 0;
    int syncPost = 0;
    int syncPre = 0;
};

// Where the General page reads and writes: the connection timeout in
// `timeouts` (the general edge settings of a distribution), the rest in
// `job`; a distribution adds the success definition and the
// synchronisation points.
struct RollbackGeneralHandles {
    conf_handle* timeouts = nullptr;
    conf_handle* job = nullptr;
    bool distribution = false;
};

ADMINCONSOLE_API BOOL ReadRollbackGeneral(const RollbackGeneralHandles& handles,
                                          RollbackGeneralValues& values);

enum class RollbackGeneralWrite : int {
    Written,
    FieldsFailed,    // timeout, success definition or synchronisation
    RunTimeFailed,   // Hold Until or Run Option
    ScheduleFailed,  // priority or retries
};
// Run once writes Hold Until and Run Option 1; run immediately writes
// neither. An unchecked priority is saved as -1.
ADMINCONSOLE_API RollbackGeneralWrite WriteRollbackGeneral(const RollbackGeneralHandles& handles,
                                                           const RollbackGeneralValues& values);

// Whether a picked run time lies before the center's time (both in the
// console's local time): the page warns and saves it still.
inline bool RunTimeInPast(time_t picked, time_t centerNow) {
    return picked < centerNow;
}
