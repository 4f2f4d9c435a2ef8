// What the job's Files, General and synchronisation options windows read
// from and write to a job's configuration handle, and the rules that enable
// their controls, as plain functions: the windows only move these values
// between the handle and their controls, and the tests check them without
// a display.
#pragma once

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "core/shell/ml_lists.h"
#include "ui/vocabulary.h"

class CCommunication;

// Job file keys of these windows.
enum JobPageKey : int32_t {
    kKeyFileSpecs = 53,
    kKeyRecursive = 56,
    kKeyConfirm = 59,
    kKeyLogic = 60,
    kKeyExclude = 62,
    kKeyRecursiveExclude = 63,
    kKeyIgnoreWindowsInvalid = 64,
    kKeyPurgeFolders = 65,
    kKeyMinimalPurgeAge = 68,
    kKeyAllFiles = 58,
    kKeyIgnoreUnixHidden = 88,
    kKeyAbortSnapshotter = 102,
    kKeyAbortDelete = 103,
    kKeyReplicateOnEmpty = 104,
    kKeyDuplicateNames = 105,
    kKeyReportStyle = 151,
    kKeyIncludeNonRecursive = 171,
    kKeyIncludeRecursive = 172,
    kKeyExcludeNonRecursive = 173,
    kKeyExcludeRecursive = 174,
    kKeyReplicationTolerance = 301,
    kKeyPreCommandsTolerance = 302,
    kKeyZephlaneTolerance = 601,
    kKeyAbortTransfer = 620,
    kKeyRetryNackLists = 1070,
    kKeyTransferRecentAge = 1401,
    kKeyUseTransferRecent = 1402,
    kKeyBackupReplaceRule = 1403,
    kKeyAbortMissingFiles = 1405,
    kKeyNumberOfRetries = 10601,
    kKeyBaseInterval = 10602,
    kKeyRetryFactor = 10603,
    kKeyMaxInterval = 10604,
};

// Synchronisation types (the General page's radio index, the Logic key).
enum SynchType : int { kSynchMirror = 0, kSynchBackup = 1, kSynchPurgeOnly = 2 };

// ---- Version gates and the controller's platform -----------------------

// 2.027 or newer, or offline (no connection counts as offline).
ADMINCONSOLE_API BOOL IsSkipMissingFilesVersion(const CCommunication* communication);
ADMINCONSOLE_API BOOL IsFileSpecNoCheckVersion(const CCommunication* communication);
// 2.023 or newer while connected; never passed offline.
ADMINCONSOLE_API BOOL IsBackupDiffSourceVersion(const CCommunication* communication);
// The new file-specification form: newer than 2.014, or offline.
ADMINCONSOLE_API BOOL UsesNewFilterForm(const CCommunication* communication);
// Whether the controller counts as a Unix host for continuous-update
// options: a Linux controller of this system runs continuous update, so it
// does not. Offline: the job's controller platform.
ADMINCONSOLE_API BOOL ControllerCountsAsUnix(const CCommunication* communication,
                                             int documentControllerPlatform);
// The folder separator of the file specifications: the connection's, or
// offline the job's controller platform's.
ADMINCONSOLE_API wchar_t FileSpecSeparator(const CCommunication* communication,
                                           int documentControllerPlatform);

// ---- General page ----------------------------------------------------

struct GeneralPageValues {
    int logic = -1;
    int transferErrorChoice = -1;  // 0 abort, 1 continue
    int abortSnapshot = 0;
    int abortDelete = 0;
    int ignoreMissing = 0;
    int retryNackLists = 0;
    int maxRetries = 0;
    int retryFactor = 0;
    int baseInterval = 0;
    int maxInterval = 0;
    int snapshotHours = 0;
    int snapshotMinutes = 0;
    int preCommandsHours = 0;
    int preCommandsMinutes = 0;
    int abortOnEmptySource = 0;
    int confirm = 0;
    int reportStyle = -1;
};

// FALSE at the first key that cannot be read (the reason on the stack).
ADMINCONSOLE_API BOOL ReadGeneralPage(conf_handle* handle, GeneralPageValues& values);
// FALSE at the first key that cannot be written; the keys before it keep
// their new values.
ADMINCONSOLE_API BOOL WriteGeneralPage(conf_handle* handle, const GeneralPageValues& values);

struct GeneralPageFacts {
    BOOL viewOnly = FALSE;
    BOOL skipMissingGate = FALSE;  // IsSkipMissingFilesVersion
    BOOL controllerUnix = FALSE;   // ControllerCountsAsUnix
};
struct GeneralPageEnabling {
    bool retryNackLists = false;  // 1118
    bool ignoreMissing = false;   // 1117
    bool others = false;          // every other control but the two options buttons
};
ADMINCONSOLE_API GeneralPageEnabling GeneralPageEnablingFor(const GeneralPageValues& values,
                                                            const GeneralPageFacts& facts);

// ---- Synchronisation options -----------------------------------------

struct SynchOptionsValues {
    int purgeOlder = 0;
    int purgeFilesOnly = 0;
    int tolerance = 0;
    int purgeDays = 0;
    int purgeHours = 0;
    int purgeMinutes = 0;
    int toleranceSeconds = 0;
    int replaceRule = -1;
    int transferRecent = 0;
    int transferDays = 0;
    int transferHours = 0;
    int transferMinutes = 0;
    int purgeAgeSeconds = 0;
};
ADMINCONSOLE_API BOOL ReadSynchOptions(conf_handle* handle, SynchOptionsValues& values);
ADMINCONSOLE_API BOOL WriteSynchOptions(conf_handle* handle, const SynchOptionsValues& values);

struct SynchOptionsEnabling {
    bool transferRecentControls = true;  // 1157, 1159..1161 and their labels
    bool transferGroup = true;           // 1533
    bool purgeGroup = true;              // 28042
    bool replaceGroup = true;            // 28043
};
ADMINCONSOLE_API SynchOptionsEnabling SynchOptionsEnablingFor(int synchType, BOOL backupDiffGate);

// ---- Files page and its tabs -----------------------------------------

struct FilesPageOptions {
    int duplicateNames = -1;
    int ignoreUnixHidden = 0;
    int ignoreWindowsInvalid = 0;
};
ADMINCONSOLE_API BOOL ReadFilesPageOptions(conf_handle* handle, FilesPageOptions& options);
ADMINCONSOLE_API BOOL WriteFilesPageOptions(conf_handle* handle, const FilesPageOptions& options);

// The include tab's keys; the lists point into the handle.
struct IncludeKeys {
    int allFiles = 0;
    int recursive = 0;
    CString specifications;  // the old form, joined by ","
    char** nonRecursive = nullptr;
    char** recursiveParts = nullptr;
};
ADMINCONSOLE_API BOOL ReadIncludeKeys(conf_handle* handle, IncludeKeys& keys);
// The form not in use is written empty.
ADMINCONSOLE_API BOOL WriteIncludeKeys(conf_handle* handle, BOOL newForm, int allFiles,
                                       int recursive, const CString& specifications,
                                       char* const* nonRecursive, char* const* recursiveParts);

struct ExcludeKeys {
    char** exclude = nullptr;
    char** recursiveExclude = nullptr;
    char** nonRecursive = nullptr;
    char** recursiveParts = nullptr;
};
ADMINCONSOLE_API BOOL ReadExcludeKeys(conf_handle* handle, ExcludeKeys& keys);
ADMINCONSOLE_API BOOL WriteExcludeKeys(conf_handle* handle, BOOL newForm, char* const* exclude,
                                       char* const* recursiveExclude, char* const* nonRecursive,
                                       char* const* recursiveParts);
