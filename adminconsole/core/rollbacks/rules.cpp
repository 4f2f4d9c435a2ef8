/*
 * Turns the rollback windows' values into stored text and configuration keys, and back again.
 * BuildRollbackTime and ParseRollbackTime are a pair and must agree on every text form. The
 * execution functions take their key set from RollbackExecutionKeysFor, so one read and one write
 * serve both rollback tables. The General page's functions work on two handles and stop at the
 * first group that fails. No state is kept between calls: all of it travels in the arguments.
 */
#include "core/rollbacks/rules.h"

#include <cstdio>
#include <string>

#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "plantables.h"

namespace {

// Keys of the two rollback tables' command sections. The same constant
// names different fields in the two tables.
enum : int32_t {
    kLocalPreCommand = 441,
    kLocalPreParameters = 442,
    kEdgeRemotePreCommand = 443,
    kEdgeRemotePreParameters = 444,
    kEdgePreTimeout = 445,
    kLocalPostCommand = 471,
    kLocalPostParameters = 472,
    kEdgeRemotePostCommand = 473,
    kEdgeRemotePostParameters = 474,
    kEdgePostTimeout = 475,
    // These two repeat the numbers of kEdgeRemotePreCommand and kEdgeRemotePostCommand: a command
    // text in one table is a timeout number in the other. A key set must therefore go with a
    // handle bound to its own table.
    kCenterPreTimeout = 443,
    kCenterPostTimeout = 473,
};
// The scheduler field of the recovery retries.
constexpr int32_t kNumberOfRetries = 10601;

// A century year counts only when 400 divides it: 2000 is a leap year, 2100 is not.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsRealTime(const RollbackPointFields& f) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it indexes kDays.
    if (f.year < 1970 || f.year > 9999 || f.month < 1 || f.month > 12) return false;
    // For February 2024 this gives 29, for February 2023 it gives 28, so 29 February passes only
    // in the first.
    int last = kDays[f.month - 1] + (f.month == 2 && IsLeapYear(f.year) ? 1 : 0);
    return f.day >= 1 && f.day <= last && f.hour >= 0 && f.hour <= 23 && f.minute >= 0 &&
           f.minute <= 59;
}

}  // namespace

// The fields are taken as they are, with no check for a real date. 5 March 2024 14:07 gives
// "05032024140700"; 3 days, 4 hours and 5 minutes give "-03 days 04 hours 05 minutes".
CString BuildRollbackTime(int kind, const RollbackPointFields& f) {
    char text[64] = {};
    switch (kind) {
        case kRollbackAbsolute:
            // The parser splits this text by column, so the day, month, hour and minute have to
            // fit two digits and the year four.
            std::snprintf(text, sizeof text, "%02d%02d%04d%02d%02d%02d", f.day, f.month, f.year,
                          f.hour, f.minute, 0);
            return CString(text);
        case kRollbackRelative:
            std::snprintf(text, sizeof text, "-%02d days %02d hours %02d minutes", f.days, f.hours,
                          f.minutes);
            return CString(text);
        case kRollbackAllRecorded:
            return CString(kRollbackAllRecordedText);
        default:
            return CString();
    }
}

RollbackPointParse ParseRollbackTime(const CString& text, int defaultKind,
                                     RollbackPointFields& fields) {
    RollbackPointParse result;
    result.kind = defaultKind;
    const std::string utf8 = CStringToUTF8(text).c_str();
    if (utf8.empty()) return result;
    // This text also scans as midnight on 1 January 2000, so it has to be tested before the
    // absolute form.
    if (utf8 == kRollbackAllRecordedText) {
        result.kind = kRollbackAllRecorded;
        return result;
    }
    // Starting from the caller's fields keeps the parts the text lacks: "-3 days" matches one
    // number and changes only the days.
    int relative[3] = {fields.days, fields.hours, fields.minutes};
    int matched = std::sscanf(utf8.c_str(), "-%d days %d hours %d minutes", &relative[0],
                              &relative[1], &relative[2]);
    // The form needs its leading minus, so a text of digits alone matches nothing here and goes on
    // to the absolute form.
    if (matched >= 1) {
        fields.days = relative[0];
        fields.hours = relative[1];
        fields.minutes = relative[2];
        result.kind = kRollbackRelative;
        result.relativeFields = matched;
        return result;
    }
    // Scanned into a copy, so that a partial or impossible time leaves the caller's fields as they
    // were.
    RollbackPointFields absolute = fields;
    int seconds = 0;
    matched = std::sscanf(utf8.c_str(), "%2d%2d%4d%2d%2d%2d", &absolute.day, &absolute.month,
                          &absolute.year, &absolute.hour, &absolute.minute, &seconds);
    if (matched >= 1) {
        result.kind = kRollbackAbsolute;
        // "31042024101500" yields six numbers but names 31 April: the kind becomes absolute while
        // absoluteComplete stays false. The seconds must be present to make six, and their value
        // is then dropped.
        if (matched == 6 && IsRealTime(absolute)) {
            fields = absolute;
            result.absoluteComplete = true;
        }
    }
    return result;
}

// The bits are tested in order, so the edge bit wins over the others: type 5 (4 and 1) gives
// kRollbackOfEdge.
int RollbackKindOfOriginal(int originalApplicationType) {
    if ((originalApplicationType & 4) != 0) return kRollbackOfEdge;
    if ((originalApplicationType & (8 | 64)) != 0) return kRollbackOfUpload;
    if ((originalApplicationType & (1 | 32)) != 0) return kRollbackOfReplication;
    return 0;
}

std::vector<RollbackPageEntry> RollbackSheetPages(RollbackSheetMode mode, bool traceEnabled,
                                                  bool metabaseAllowed) {
    using P = RollbackPage;
    std::vector<RollbackPageEntry> pages;
    switch (mode) {
        case RollbackSheetMode::Replication:
            pages.push_back({P::General, 121, "General"});
            if (traceEnabled) pages.push_back({P::Trace, 0, nullptr});
            pages.push_back({P::CenterExecution, 122, "Execution"});
            pages.push_back({P::CenterExit, 123, nullptr});
            pages.push_back({P::Purge, 126, nullptr});
            break;
        case RollbackSheetMode::Distribution:
            pages.push_back({P::General, 131, "General"});
            if (traceEnabled) pages.push_back({P::Trace, 0, nullptr});
            pages.push_back({P::CenterExecution, 133, "Center Execution"});
            pages.push_back({P::EdgeExecution, 133, "Edge Execution"});
            pages.push_back({P::CenterExit, 123, "Center Exit"});
            pages.push_back({P::EdgeExit, 123, "Edge Exit"});
            pages.push_back({P::Purge, 126, nullptr});
            break;
        // An override has no trace page, whatever traceEnabled says, and no center or purge pages.
        case RollbackSheetMode::Override:
            pages.push_back({P::EdgeInfo, 135, nullptr});
            pages.push_back({P::EdgeExecution, 122, "Edge Execution"});
            pages.push_back({P::EdgeExit, 123, "Edge Exit"});
            break;
    }
    // Added after the switch, so the metabase page comes last in every mode.
    if (metabaseAllowed) pages.push_back({P::Metabase, 127, nullptr});
    return pages;
}

// wasUpload matters for the replication case only; an override and a distribution's edge settings
// use the remote commands regardless. The braces fill the struct by position, post timeout before
// pre timeout, so a swapped pair would still compile.
RollbackExecutionKeys RollbackExecutionKeysFor(RollbackExecutionCase which, bool wasUpload) {
    if (which == RollbackExecutionCase::DistributionCenter)
        return {kCenterPostTimeout,  kCenterPreTimeout, kLocalPreCommand,
                kLocalPreParameters, kLocalPostCommand, kLocalPostParameters};
    const bool remote = which != RollbackExecutionCase::Replication || wasUpload;
    if (remote)
        return {kEdgePostTimeout,         kEdgePreTimeout,        kEdgeRemotePreCommand,
                kEdgeRemotePreParameters, kEdgeRemotePostCommand, kEdgeRemotePostParameters};
    return {kEdgePostTimeout,    kEdgePreTimeout,   kLocalPreCommand,
            kLocalPreParameters, kLocalPostCommand, kLocalPostParameters};
}

BOOL ReadRollbackExecution(conf_handle* handle, const RollbackExecutionKeys& keys,
                           RollbackExecutionValues& values) {
    if (handle == nullptr) return FALSE;
    KeyReader read{handle};
    read.Int(keys.postTimeout, values.postTimeout)
        .Int(keys.preTimeout, values.preTimeout)
        .Text(keys.preParameters, values.preParameters)
        .Text(keys.postParameters, values.postParameters)
        .Text(keys.postCommand, values.postCommand)
        .Text(keys.preCommand, values.preCommand);
    // Both flags are set before the result is looked at, so after FALSE they still agree with the
    // timeouts left in values.
    values.postTimeoutOn = values.postTimeout > 0 ? 1 : 0;
    values.preTimeoutOn = values.preTimeout > 0 ? 1 : 0;
    return read.ok ? TRUE : FALSE;
}

BOOL WriteRollbackExecution(conf_handle* handle, const RollbackExecutionKeys& keys,
                            const RollbackExecutionValues& values) {
    if (handle == nullptr) return FALSE;
    KeyWriter write{handle};
    // An unchecked box loses its number: 30 with the box off is stored as 0, which
    // ReadRollbackExecution shows as unchecked again.
    write.Int(keys.postTimeout, values.postTimeoutOn ? values.postTimeout : 0)
        .Int(keys.preTimeout, values.preTimeoutOn ? values.preTimeout : 0)
        .Text(keys.preParameters, values.preParameters)
        .Text(keys.postParameters, values.postParameters)
        .Text(keys.postCommand, values.postCommand)
        .Text(keys.preCommand, values.preCommand);
    return write.ok ? TRUE : FALSE;
}

BOOL ReadRollbackGeneral(const RollbackGeneralHandles& handles, RollbackGeneralValues& values) {
    if (handles.timeouts == nullptr || handles.job == nullptr) return FALSE;
    KeyReader timeouts{handles.timeouts};
    timeouts.Int(kRbGeneralConnectTimeout, values.timeout);
    // A failed timeout ends the read before the job's configuration is touched.
    if (!timeouts.ok) return FALSE;
    KeyReader read{handles.job};
    // Without a distribution these six values keep what the caller put in them.
    if (handles.distribution) {
        read.Bool(kDrbAllEdgesRequired, values.allRequired)
            .Bool(kDrbMinimumNodesOpt, values.abortExceeding)
            .Int(kDrbMinimumNodes, values.minEdges)
            .Bool(kDrbSyncBeforePre, values.syncPre)
            .Bool(kDrbSyncBeforePost, values.syncPost)
            .Bool(kDrbSyncBeforeReload, values.syncReload);
    }
    int hold = 0;
    read.Int(kNumberOfRetries, values.maxRetries)
        .Int(PLANTABLES_JOB_PRIORITY, values.priority)
        .Int(PLANTABLES_HOLD_UNTIL, hold);
    if (!read.ok) return FALSE;
    // Set only after every read succeeded, so a failure leaves holdUntil, runOnce and usePriority
    // unchanged. A stored time of 0 means run immediately; priority 0 is a real priority, and a
    // negative one means none.
    values.holdUntil = hold;
    values.runOnce = hold != 0 ? 1 : 0;
    values.usePriority = values.priority >= 0 ? 1 : 0;
    return TRUE;
}

RollbackGeneralWrite WriteRollbackGeneral(const RollbackGeneralHandles& handles,
                                          const RollbackGeneralValues& values) {
    if (handles.timeouts == nullptr || handles.job == nullptr)
        return RollbackGeneralWrite::FieldsFailed;
    KeyWriter fields{handles.timeouts};
    fields.Int(kRbGeneralConnectTimeout, values.timeout);
    if (fields.ok && handles.distribution) {
        // The same writer moves on to the job's handle, so its ok covers both configurations.
        fields.handle = handles.job;
        fields.Bool(kDrbAllEdgesRequired, values.allRequired)
            .Bool(kDrbMinimumNodesOpt, values.abortExceeding)
            .Int(kDrbMinimumNodes, values.minEdges)
            .Bool(kDrbSyncBeforePre, values.syncPre)
            .Bool(kDrbSyncBeforePost, values.syncPost)
            .Bool(kDrbSyncBeforeReload, values.syncReload);
    }
    // Nothing of the schedule is written once a field has failed; what was written before the
    // failure is not taken back here.
    if (!fields.ok) return RollbackGeneralWrite::FieldsFailed;
    KeyWriter schedule{handles.job};
    if (values.runOnce) {
        schedule.Int(PLANTABLES_HOLD_UNTIL, static_cast<int>(values.holdUntil))
            .Int(PLANTABLES_RUN_OPTION, 1);
        // Leaves before the priority and retries are written, so RunTimeFailed also means those
        // two were not saved.
        if (!schedule.ok) return RollbackGeneralWrite::RunTimeFailed;
    }
    schedule.Int(PLANTABLES_JOB_PRIORITY, values.usePriority ? values.priority : -1)
        .Int(kNumberOfRetries, values.maxRetries);
    return schedule.ok ? RollbackGeneralWrite::Written : RollbackGeneralWrite::ScheduleFailed;
}
