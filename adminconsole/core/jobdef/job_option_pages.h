// What the job's Snapshot, Rollback, Advanced, Execution, Purge Policy and
// Links pages read from and write to a job's configuration handle, and the
// rules that enable their controls, as plain functions: the pages only move
// these values between the handle and their controls, and the tests check
// them without a display. Reads and writes go in the pages' key order and
// stop at the first key that fails (the reason on the error stack); the
// keys before it keep what was read or written.
#pragma once

#include <array>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CCommunication;

enum JobOptionKey : int32_t {
    // Snapshot
    kKeyAbortOnMissingListFile = 73,
    kKeyCenterSnapshotCpu = 74,
    kKeyEdgeSnapshotCpu = 75,
    kKeyListSource = 79,
    kKeyListName = 80,
    kKeyUseUdlOnTarget = 113,
    kKeySnapshotCompression = 129,
    kKeySnapshotBandwidth = 130,
    kKeyUdlStyle = 138,
    kKeySkipSnapshot = 1069,
    // Links
    kKeyLinksToFiles = 82,
    kKeyLinksToDirectories = 83,
    kKeyFollowDirectoryLinks = 84,
    // Execution
    kKeyPreLocalCommand = 201,
    kKeyPreLocalParameter = 202,
    kKeyPreRemoteCommand = 203,
    kKeyPreRemoteParameter = 204,
    kKeyPostLocalCommand = 251,
    kKeyPostLocalParameter = 252,
    kKeyPostRemoteCommand = 253,
    kKeyPostRemoteParameter = 254,
    kKeyPostCommandsTimeout = 255,
    kKeyPreCommandsTimeout = 256,
    // Advanced
    kKeySatelliteDataPort = 621,
    kKeySatelliteInfoPort = 622,
    kKeyUseAlternatePorts = 623,
    kKeyGeneralSendTimeout = 1101,
    kKeyGeneralRecvTimeout = 1102,
    kKeyGeneralConnectTimeout = 1103,
    kKeyWanSendTimeout = 1104,
    kKeyWanRecvTimeout = 1105,
    kKeyWanConnectTimeout = 1106,
    kKeyLanSendTimeout = 1107,
    kKeyLanRecvTimeout = 1108,
    kKeyLanConnectTimeout = 1109,
    // Rollback
    kKeyRollbackEnabled = 1151,
    kKeyRollbackDirectory = 1152,
    kKeyRollbackCompress = 1154,
    kKeyRollbackPurgeAfter = 1156,
    kKeyDistributionRollbackEnabled = 801,  // of the distribution file
    // Purge (scheduler fields)
    kKeyPurgeAbort = 11401,
    kKeyPurgeError = 11402,
    kKeyPurgeSuccess = 11404,
};

// ---- Snapshot ----------------------------------------------------------

enum SnapshotMethod : int { kMethodFileSystem = 0, kMethodUserList = 1, kMethodPreSorted = 2 };
enum SnapshotOrigin : int {
    kOriginConsole = 0,
    kOriginCenterSubmit = 1,
    kOriginCenterRuntime = 2,
    kOriginEdgeRuntime = 3,
};

struct SnapshotKeys {
    int listSource = 0;
    int udlStyle = 0;
    int useUdlOnTarget = 0;
    int abortOnMissing = 0;
    CString listName;
    int compression = 0;
    CString bandwidth;
    int centerCpu = 0;
    int edgeCpu = 0;
    int skipSnapshot = 0;
};
// Reads every key it can; FALSE at the first failure, the keys after it
// keep what `keys` held.
ADMINCONSOLE_API BOOL ReadSnapshotKeys(conf_handle* handle, SnapshotKeys& keys);
ADMINCONSOLE_API BOOL WriteSnapshotKeys(conf_handle* handle, const SnapshotKeys& keys);

struct SnapshotChoice {
    int method = kMethodFileSystem;
    int origin = kOriginConsole;
};
// The method and origin the page shows for List Source and UDL Style; a
// pre-sorted list shows as a plain list below the sorted-list version.
ADMINCONSOLE_API SnapshotChoice SnapshotChoiceFromKeys(int listSource, int udlStyle,
                                                       BOOL sortedListGate);
// List Source and UDL Style back from the method and origin.
ADMINCONSOLE_API void SnapshotKeysFromChoice(const SnapshotChoice& choice, int& listSource,
                                             int& udlStyle);

struct SnapshotFacts {
    BOOL sortedListGate = TRUE;    // 2.019 or offline
    BOOL skipSnapshotGate = TRUE;  // 2.022 or offline
    BOOL download = FALSE;         // a replication document of a download job
    BOOL connected = FALSE;
};
struct SnapshotEnabling {
    bool listNameWritable = false;  // 1288
    bool origins = false;           // 1283, 1284, 1285
    bool edgeOrigin = false;        // 1287
    bool preSortedChecks = false;   // 28002, 28003
    bool preSortedMethod = false;   // 1292
    bool skipSnapshot = false;      // 20503
};
ADMINCONSOLE_API SnapshotEnabling SnapshotEnablingFor(int method, const SnapshotFacts& facts);
// The browse button's state for the wanted state and origin; none for an
// origin out of range (the button stays as it is).
ADMINCONSOLE_API int SnapshotBrowseEnabled(bool wanted, int origin, BOOL connected);

// ---- Rollback ----------------------------------------------------------

struct RollbackValues {
    int enabled = 0;
    int compression = 0;
    CString directory;
    int days = 0;
    int hours = 0;
    int minutes = 0;
};
// A retention of 0 or -1 leaves the three fields as they are.
ADMINCONSOLE_API BOOL ReadRollbackKeys(conf_handle* handle, RollbackValues& values);
ADMINCONSOLE_API BOOL WriteRollbackKeys(conf_handle* handle, const RollbackValues& values);

// ---- Advanced ----------------------------------------------------------

struct AdvancedValues {
    int generalConnect = 0;
    int generalRecv = 0;
    int generalSend = 0;
    int lanConnect = 0;
    int lanRecv = 0;
    int lanSend = 0;
    int wanConnect = 0;
    int wanRecv = 0;
    int wanSend = 0;
    int infoPort = 0;
    int dataPort = 0;
    int useAlternatePorts = 0;
};
// The ports a page starts with: the connection server's, or 2837.
ADMINCONSOLE_API int DefaultAlternatePort();
ADMINCONSOLE_API BOOL ReadAdvancedKeys(conf_handle* handle, AdvancedValues& values);
ADMINCONSOLE_API BOOL WriteAdvancedKeys(conf_handle* handle, const AdvancedValues& values);
// Alternate ports exist from 2.016 on, and offline.
ADMINCONSOLE_API BOOL IsAlternatePortsVersion(const CCommunication* communication);

// ---- Execution ---------------------------------------------------------

struct ExecutionValues {
    CString preLocalCommand;
    CString preLocalParameter;
    CString preRemoteCommand;
    CString preRemoteParameter;
    CString postLocalCommand;
    CString postLocalParameter;
    CString postRemoteCommand;
    CString postRemoteParameter;
    int postTimeout = 0;
    int preTimeout = 0;
    int usePostTimeout = 0;
    int usePreTimeout = 0;
};
// The checks are set for time-outs above 0.
ADMINCONSOLE_API BOOL ReadExecutionKeys(conf_handle* handle, ExecutionValues& values);
// A time-out whose check is clear is written 0.
ADMINCONSOLE_API BOOL WriteExecutionKeys(conf_handle* handle, const ExecutionValues& values);

// ---- Purge -------------------------------------------------------------

enum PurgeChoice : int { kPurgeServerDefault = 0, kPurgeAfter = 1, kPurgeNever = 2 };
enum PurgeGroup : int { kPurgeGroupAbort = 0, kPurgeGroupError = 1, kPurgeGroupSuccess = 2 };

struct PurgePolicy {
    int choice = kPurgeServerDefault;
    int days = 0;
    int hours = 0;
    int minutes = 0;
};
ADMINCONSOLE_API PurgePolicy PurgePolicyFromMinutes(int minutes);
// The minutes a policy stores: 0 server default, -1 never.
ADMINCONSOLE_API int PurgeMinutesOf(const PurgePolicy& policy);

// Abort, error, success (PurgeGroup).
using PurgeValues = std::array<PurgePolicy, 3>;
ADMINCONSOLE_API BOOL ReadPurgeKeys(conf_handle* handle, PurgeValues& values);
ADMINCONSOLE_API BOOL WritePurgeKeys(conf_handle* handle, const PurgeValues& values);
// The first group, in the order abort, error, success, that purges after
// no time at all; -1 when none does.
ADMINCONSOLE_API int FirstZeroPurgeGroup(const PurgeValues& values);
// "'Abort Purge Policy' cannot be 0" and the others.
ADMINCONSOLE_API CString ZeroPurgeMessage(int group);

// ---- Links -------------------------------------------------------------

enum LinkChoice : int { kLinkIgnore = 0, kLinkCreate = 1, kLinkCopy = 2 };

struct LinksValues {
    int files = kLinkIgnore;
    int directories = kLinkIgnore;
    int followDirectories = 0;
};
// A link kept as a link cannot cross platforms: with mixed platforms it
// shows as a copy.
ADMINCONSOLE_API BOOL ReadLinksKeys(conf_handle* handle, BOOL mixedPlatforms, LinksValues& values);
ADMINCONSOLE_API BOOL WriteLinksKeys(conf_handle* handle, const LinksValues& values);
