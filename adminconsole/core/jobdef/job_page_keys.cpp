/*
 * Moves job settings between a configuration handle and plain value structs, and works out from
 * the connection's version and platform which forms and controls apply. Each read function chains
 * its keys through a KeyReader, gives up if ok is clear, and only then turns stored values into
 * what the windows show; the matching write function reverses this through a KeyWriter. The
 * enabling rules and the filter writers touch no connection: they take gate results as plain flags
 * such as newForm. No state is kept here between calls, so everything lives in the handle and the
 * caller's structs.
 */
#include "core/jobdef/job_page_keys.h"

#include <cmath>

#include "baselib/debug.h"
#include "core/jobdef/schedutil.h"
#include "core/shell/edition_words.h"
#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "shell/communication.h"
#include "shell/console_titles.h"

namespace {

// Rounds to whole thousandths because a version such as 2.027 has no exact binary form: cutting
// off the product could give 2026 and fail a comparison with 2027.
long Thousandths(const CCommunication& communication) {
    return std::lround(communication.m_remoteVersion * 1000);
}

// Null counts as offline, which lets callers write Offline(communication) ||
// Thousandths(*communication): the pointer is dereferenced only when it is set.
bool Offline(const CCommunication* communication) {
    return communication == nullptr || communication->m_offline;
}

// The page values carry no seconds, so the result is a multiple of 60: 1 hour 30 minutes gives
// 5400.
int HoursMinutesToSeconds(int hours, int minutes) {
    return hours * 3600 + minutes * 60;
}

}  // namespace

BOOL IsSkipMissingFilesVersion(const CCommunication* communication) {
    return Offline(communication) || Thousandths(*communication) >= 2027;
}

BOOL IsFileSpecNoCheckVersion(const CCommunication* communication) {
    BOOL newer = Offline(communication) || Thousandths(*communication) >= 2027;
    // The result is computed first so that both outcomes are traced; a null connection is logged
    // as version 0.0 although it counts as newer.
    new_dbg_str(kConsoleTraceMask, "%s - remote version [%f] is [%s] server then [%s]:[%f]\n",
                "IsFileSpecNoCheckVersion",
                communication != nullptr ? communication->m_remoteVersion : 0.0,
                newer ? "NEWER" : "OLDER", "VER_GUI_FILE_SPEC_NO_CHECK", 2.027);
    return newer;
}

BOOL IsBackupDiffSourceVersion(const CCommunication* communication) {
    // Offline answers FALSE here, the opposite of the other version gates, so the null test must
    // come before the version is read.
    return communication != nullptr && !communication->m_offline &&
           Thousandths(*communication) >= 2023;
}

BOOL UsesNewFilterForm(const CCommunication* communication) {
    // The bound is exclusive: 2.014 becomes 2014 and keeps the old form, while 2.015 becomes 2015
    // and gets the new one.
    return Offline(communication) || Thousandths(*communication) > 2014;
}

BOOL ControllerCountsAsUnix(const CCommunication* communication, int documentControllerPlatform) {
    // The job's own platform decides only offline; once connected, the parameter is ignored and
    // the live center is asked.
    if (Offline(communication)) return documentControllerPlatform == kPlatformUnix;
    return communication->IsUnixCenter() && !communication->IsLinuxCenter();
}

wchar_t FileSpecSeparator(const CCommunication* communication, int documentControllerPlatform) {
    if (Offline(communication)) return documentControllerPlatform == kPlatformUnix ? L'/' : L'\\';
    // A separator reported by the connection wins over the platform guess; the empty test also
    // guards the access to its first character.
    if (!communication->m_dirSeparator.empty()) return communication->m_dirSeparator[0];
    return communication->IsUnixCenter() ? L'/' : L'\\';
}

BOOL ReadGeneralPage(conf_handle* handle, GeneralPageValues& values) {
    // These keys are stored in another form than the page shows, as seconds or with the opposite
    // sense, so they are read into locals and converted once all reads have succeeded.
    int snapshot = 0, preCommands = 0, replicateOnEmpty = 0, abortTransfer = 0, abortMissing = 0;
    KeyReader read{handle};
    read.Int(kKeyLogic, values.logic)
        .Int(kKeyRetryFactor, values.retryFactor)
        .Int(kKeyNumberOfRetries, values.maxRetries)
        .Int(kKeyBaseInterval, values.baseInterval)
        .Int(kKeyMaxInterval, values.maxInterval)
        .Int(kKeyReplicationTolerance, snapshot)
        .Int(kKeyPreCommandsTolerance, preCommands)
        .Bool(kKeyReplicateOnEmpty, replicateOnEmpty)
        .Bool(kKeyConfirm, values.confirm)
        .Int(kKeyReportStyle, values.reportStyle)
        .Bool(kKeyAbortSnapshotter, values.abortSnapshot)
        .Bool(kKeyAbortDelete, values.abortDelete)
        .Bool(kKeyAbortTransfer, abortTransfer)
        .Bool(kKeyAbortMissingFiles, abortMissing)
        .Bool(kKeyRetryNackLists, values.retryNackLists);
    // On failure the derived fields (hours, minutes, the transfer choice and the two inverted
    // checks) keep what the caller passed in, while fields bound directly to keys may already have
    // changed.
    if (!read.ok) return FALSE;
    int seconds = 0;
    ConvertSecondsToHMS(snapshot, values.snapshotHours, values.snapshotMinutes, seconds);
    ConvertSecondsToHMS(preCommands, values.preCommandsHours, values.preCommandsMinutes, seconds);
    // The stored flag says "replicate on empty" and the check says "abort on empty": a stored 1
    // shows as 0. The missing-files flag is inverted likewise, and a set abort-transfer flag
    // becomes choice 0.
    values.abortOnEmptySource = !replicateOnEmpty;
    values.transferErrorChoice = abortTransfer ? 0 : 1;
    values.ignoreMissing = !abortMissing;
    return TRUE;
}

BOOL WriteGeneralPage(conf_handle* handle, const GeneralPageValues& values) {
    KeyWriter write{handle};
    // Reverses the conversions of ReadGeneralPage, so a change to one must be made in both. Only
    // transfer choice 0 stores the abort flag; the unset default of -1 is stored like choice 1,
    // continue.
    write.Int(kKeyLogic, values.logic)
        .Int(kKeyRetryFactor, values.retryFactor)
        .Int(kKeyNumberOfRetries, values.maxRetries)
        .Int(kKeyBaseInterval, values.baseInterval)
        .Int(kKeyMaxInterval, values.maxInterval)
        .Int(kKeyReplicationTolerance,
             HoursMinutesToSeconds(values.snapshotHours, values.snapshotMinutes))
        .Int(kKeyPreCommandsTolerance,
             HoursMinutesToSeconds(values.preCommandsHours, values.preCommandsMinutes))
        .Bool(kKeyReplicateOnEmpty, !values.abortOnEmptySource)
        .Bool(kKeyConfirm, values.confirm)
        .Int(kKeyReportStyle, values.reportStyle)
        .Bool(kKeyAbortSnapshotter, values.abortSnapshot)
        .Bool(kKeyAbortDelete, values.abortDelete)
        .Bool(kKeyAbortTransfer, values.transferErrorChoice == 0)
        .Bool(kKeyAbortMissingFiles, !values.ignoreMissing)
        .Bool(kKeyRetryNackLists, values.retryNackLists);
    return write.ok ? TRUE : FALSE;
}

GeneralPageEnabling GeneralPageEnablingFor(const GeneralPageValues& values,
                                           const GeneralPageFacts& facts) {
    GeneralPageEnabling enabling;
    // View-only returns the default struct, in which everything is disabled.
    if (facts.viewOnly) return enabling;
    enabling.others = true;
    // The two checks belong to opposite transfer choices, so at most one is enabled: choice 1 can
    // offer the retry, choice 0 ignoring missing files, and -1 neither. Only the retry also
    // depends on the controller's platform.
    enabling.retryNackLists =
        values.transferErrorChoice == 1 && facts.skipMissingGate && !facts.controllerUnix;
    enabling.ignoreMissing = values.transferErrorChoice == 0 && facts.skipMissingGate;
    return enabling;
}

BOOL ReadSynchOptions(conf_handle* handle, SynchOptionsValues& values) {
    int transferAge = 0, purgeFolders = 0, seconds = 0;
    KeyReader read{handle};
    read.Int(kKeyZephlaneTolerance, values.toleranceSeconds)
        .Int(kKeyMinimalPurgeAge, values.purgeAgeSeconds)
        .Int(kKeyBackupReplaceRule, values.replaceRule)
        .Int(kKeyTransferRecentAge, transferAge)
        .Bool(kKeyUseTransferRecent, values.transferRecent)
        .Bool(kKeyPurgeFolders, purgeFolders);
    if (!read.ok) return FALSE;
    // The job stores no separate flag for these two checks; a value above 0 means set. This is why
    // WriteSynchOptions stores 0 for a clear check.
    values.tolerance = values.toleranceSeconds > 0;
    values.purgeOlder = values.purgeAgeSeconds > 0;
    ConvertSecondsToDHMS(values.purgeAgeSeconds, values.purgeDays, values.purgeHours,
                         values.purgeMinutes, seconds);
    ConvertSecondsToDHMS(transferAge, values.transferDays, values.transferHours,
                         values.transferMinutes, seconds);
    // The leftover seconds of both conversions are dropped, and the stored purge-folders flag is
    // the opposite of the check.
    values.purgeFilesOnly = !purgeFolders;
    return TRUE;
}

BOOL WriteSynchOptions(conf_handle* handle, const SynchOptionsValues& values) {
    KeyWriter write{handle};
    // The purge age is rebuilt from days, hours and minutes, so changing purgeAgeSeconds alone has
    // no effect on what is stored. The transfer age is written even when its check is clear, since
    // that check has a key of its own.
    write.Int(kKeyZephlaneTolerance, values.tolerance ? values.toleranceSeconds : 0)
        .Int(kKeyBackupReplaceRule, values.replaceRule)
        .Int(kKeyTransferRecentAge, ConvertDHMToSeconds(values.transferDays, values.transferHours,
                                                        values.transferMinutes, 0))
        .Bool(kKeyUseTransferRecent, values.transferRecent)
        .Int(kKeyMinimalPurgeAge,
             values.purgeOlder
                 ? ConvertDHMToSeconds(values.purgeDays, values.purgeHours, values.purgeMinutes, 0)
                 : 0)
        .Bool(kKeyPurgeFolders, !values.purgeFilesOnly);
    return write.ok ? TRUE : FALSE;
}

SynchOptionsEnabling SynchOptionsEnablingFor(int synchType, BOOL backupDiffGate) {
    SynchOptionsEnabling enabling;
    // Everything starts enabled and the steps below only switch things off, so the gate and the
    // type add up: a backup job without the gate loses the replace group here and the purge group
    // in the switch.
    if (!backupDiffGate) {
        enabling.transferRecentControls = false;
        enabling.replaceGroup = false;
    }
    switch (synchType) {
        case kSynchMirror:
            enabling.replaceGroup = false;
            break;
        case kSynchBackup:
            enabling.purgeGroup = false;
            break;
        case kSynchPurgeOnly:
            enabling.replaceGroup = false;
            enabling.transferGroup = false;
            break;
        // Any other type value gets only the restrictions of the gate.
        default:
            break;
    }
    return enabling;
}

BOOL ReadFilesPageOptions(conf_handle* handle, FilesPageOptions& options) {
    KeyReader read{handle};
    // These three values are stored just as the page holds them, so no conversion follows.
    read.Int(kKeyDuplicateNames, options.duplicateNames)
        .Bool(kKeyIgnoreUnixHidden, options.ignoreUnixHidden)
        .Bool(kKeyIgnoreWindowsInvalid, options.ignoreWindowsInvalid);
    return read.ok ? TRUE : FALSE;
}

BOOL WriteFilesPageOptions(conf_handle* handle, const FilesPageOptions& options) {
    KeyWriter write{handle};
    write.Int(kKeyDuplicateNames, options.duplicateNames)
        .Bool(kKeyIgnoreUnixHidden, options.ignoreUnixHidden)
        .Bool(kKeyIgnoreWindowsInvalid, options.ignoreWindowsInvalid);
    return write.ok ? TRUE : FALSE;
}

BOOL ReadIncludeKeys(conf_handle* handle, IncludeKeys& keys) {
    KeyReader read{handle};
    // Both the old specification text and the new lists are read whatever the version; choosing
    // between them is left to the caller.
    read.Bool(kKeyAllFiles, keys.allFiles)
        .Bool(kKeyRecursive, keys.recursive)
        .Text(kKeyFileSpecs, keys.specifications)
        .List(kKeyIncludeNonRecursive, keys.nonRecursive)
        .List(kKeyIncludeRecursive, keys.recursiveParts);
    return read.ok ? TRUE : FALSE;
}

BOOL WriteIncludeKeys(conf_handle* handle, BOOL newForm, int allFiles, int recursive,
                      const CString& specifications, char* const* nonRecursive,
                      char* const* recursiveParts) {
    KeyWriter write{handle};
    // The two flags are shared by both forms. Blanking the other form's keys keeps a job from
    // holding two sets of filters: with newForm set, the text is stored empty even if
    // specifications has content.
    write.Bool(kKeyAllFiles, allFiles)
        .Bool(kKeyRecursive, recursive)
        .Text(kKeyFileSpecs, newForm ? CString() : specifications)
        .List(kKeyIncludeNonRecursive, newForm ? nonRecursive : nullptr)
        .List(kKeyIncludeRecursive, newForm ? recursiveParts : nullptr);
    return write.ok ? TRUE : FALSE;
}

BOOL ReadExcludeKeys(conf_handle* handle, ExcludeKeys& keys) {
    KeyReader read{handle};
    // The first two lists are the old form and the last two the new one; all four are read, as for
    // the include keys.
    read.List(kKeyExclude, keys.exclude)
        .List(kKeyRecursiveExclude, keys.recursiveExclude)
        .List(kKeyExcludeNonRecursive, keys.nonRecursive)
        .List(kKeyExcludeRecursive, keys.recursiveParts);
    return read.ok ? TRUE : FALSE;
}

BOOL WriteExcludeKeys(conf_handle* handle, BOOL newForm, char* const* exclude,
                      char* const* recursiveExclude, char* const* nonRecursive,
                      char* const* recursiveParts) {
    KeyWriter write{handle};
    // Exactly one pair receives the caller's lists and the other gets null, so switching forms
    // clears what the previous form had stored.
    write.List(kKeyExclude, newForm ? nullptr : exclude)
        .List(kKeyRecursiveExclude, newForm ? nullptr : recursiveExclude)
        .List(kKeyExcludeNonRecursive, newForm ? nonRecursive : nullptr)
        .List(kKeyExcludeRecursive, newForm ? recursiveParts : nullptr);
    return write.ok ? TRUE : FALSE;
}
