#include "core/jobdef/job_option_pages.h"

#include <cmath>

#include "core/jobdef/schedutil.h"
#include "core/shell/key_io.h"
#include "keytables.h"
#include "shell/communication.h"

namespace {

constexpr int kFallbackPort = 2837;

bool IsListMethod(int method) {
    return method == kMethodUserList || method == kMethodPreSorted;
}

// The purge fields in the order they are read and written.
constexpr struct {
    int32_t key;
    int group;
} kPurgeFields[] = {
    {kKeyPurgeSuccess, kPurgeGroupSuccess},
    {kKeyPurgeError, kPurgeGroupError},
    {kKeyPurgeAbort, kPurgeGroupAbort},
};

}  // namespace

// ---- Snapshot ----

BOOL ReadSnapshotKeys(conf_handle* handle, SnapshotKeys& keys) {
    KeyReader read{handle};
    read.Int(kKeyListSource, keys.listSource)
        .Int(kKeyUdlStyle, keys.udlStyle)
        .Bool(kKeyUseUdlOnTarget, keys.useUdlOnTarget)
        .Bool(kKeyAbortOnMissingListFile, keys.abortOnMissing)
        .Text(kKeyListName, keys.listName)
        .Bool(kKeySnapshotCompression, keys.compression)
        .Text(kKeySnapshotBandwidth, keys.bandwidth)
        .Int(kKeyCenterSnapshotCpu, keys.centerCpu)
        .Int(kKeyEdgeSnapshotCpu, keys.edgeCpu)
        .Bool(kKeySkipSnapshot, keys.skipSnapshot);
    return read.ok ? TRUE : FALSE;
}

BOOL WriteSnapshotKeys(conf_handle* handle, const SnapshotKeys& keys) {
    KeyWriter write{handle};
    write.Int(kKeyListSource, keys.listSource)
        .Int(kKeyUdlStyle, keys.udlStyle)
        .Bool(kKeyUseUdlOnTarget, keys.useUdlOnTarget)
        .Bool(kKeyAbortOnMissingListFile, keys.abortOnMissing)
        .Text(kKeyListName, keys.listName)
        .Bool(kKeySnapshotCompression, keys.compression)
        .Text(kKeySnapshotBandwidth, keys.bandwidth)
        .Int(kKeyCenterSnapshotCpu, keys.centerCpu)
        .Int(kKeyEdgeSnapshotCpu, keys.edgeCpu)
        .Bool(kKeySkipSnapshot, keys.skipSnapshot);
    return write.ok ? TRUE : FALSE;
}

SnapshotChoice SnapshotChoiceFromKeys(int listSource, int udlStyle, BOOL sortedListGate) {
    SnapshotChoice choice;
    if (listSource == 0) return choice;
    choice.method = udlStyle == 1 && sortedListGate ? kMethodPreSorted : kMethodUserList;
    choice.origin = listSource - 1;
    return choice;
}

void SnapshotKeysFromChoice(const SnapshotChoice& choice, int& listSource, int& udlStyle) {
    listSource = choice.method == kMethodFileSystem ? 0 : choice.origin + 1;
    udlStyle = choice.method == kMethodPreSorted ? 1 : 0;
}

SnapshotEnabling SnapshotEnablingFor(int method, const SnapshotFacts& facts) {
    const bool list = IsListMethod(method);
    SnapshotEnabling enabling;
    enabling.listNameWritable = list;
    enabling.origins = list;
    enabling.edgeOrigin = list && facts.download;
    enabling.preSortedChecks = method == kMethodPreSorted;
    enabling.preSortedMethod = facts.sortedListGate != 0;
    enabling.skipSnapshot = facts.skipSnapshotGate != 0;
    return enabling;
}

int SnapshotBrowseEnabled(bool wanted, int origin, BOOL connected) {
    if (origin == kOriginConsole) return wanted ? 1 : 0;
    if (origin >= kOriginCenterSubmit && origin <= kOriginEdgeRuntime)
        return wanted && connected ? 1 : 0;
    return -1;
}

// ---- Rollback ----

BOOL ReadRollbackKeys(conf_handle* handle, RollbackValues& values) {
    int retention = 0;
    KeyReader read{handle};
    read.Bool(kKeyRollbackCompress, values.compression)
        .Bool(kKeyRollbackEnabled, values.enabled)
        .Text(kKeyRollbackDirectory, values.directory)
        .Int(kKeyRollbackPurgeAfter, retention);
    if (!read.ok) return FALSE;
    if (retention != 0 && retention != -1)
        ConvertMinutesToDHM(retention, values.days, values.hours, values.minutes);
    return TRUE;
}

BOOL WriteRollbackKeys(conf_handle* handle, const RollbackValues& values) {
    KeyWriter write{handle};
    write.Bool(kKeyRollbackEnabled, values.enabled)
        .Bool(kKeyRollbackCompress, values.compression)
        .Text(kKeyRollbackDirectory, values.directory)
        .Int(kKeyRollbackPurgeAfter,
             ConvertDHMToMinutes(values.days, values.hours, values.minutes));
    return write.ok ? TRUE : FALSE;
}

// ---- Advanced ----

int DefaultAlternatePort() {
    uint16_t port = 0;
    if (!keytables_get_connhub_port_number(&port)) return kFallbackPort;
    return port;
}

BOOL ReadAdvancedKeys(conf_handle* handle, AdvancedValues& values) {
    KeyReader read{handle};
    read.Int(kKeyWanConnectTimeout, values.wanConnect)
        .Int(kKeyWanRecvTimeout, values.wanRecv)
        .Int(kKeyWanSendTimeout, values.wanSend)
        .Int(kKeyLanConnectTimeout, values.lanConnect)
        .Int(kKeyLanRecvTimeout, values.lanRecv)
        .Int(kKeyLanSendTimeout, values.lanSend)
        .Int(kKeyGeneralConnectTimeout, values.generalConnect)
        .Int(kKeyGeneralRecvTimeout, values.generalRecv)
        .Int(kKeyGeneralSendTimeout, values.generalSend)
        .Int(kKeySatelliteInfoPort, values.infoPort)
        .Int(kKeySatelliteDataPort, values.dataPort)
        .Bool(kKeyUseAlternatePorts, values.useAlternatePorts);
    return read.ok ? TRUE : FALSE;
}

BOOL WriteAdvancedKeys(conf_handle* handle, const AdvancedValues& values) {
    KeyWriter write{handle};
    write.Int(kKeyWanConnectTimeout, values.wanConnect)
        .Int(kKeyWanRecvTimeout, values.wanRecv)
        .Int(kKeyWanSendTimeout, values.wanSend)
        .Int(kKeyLanConnectTimeout, values.lanConnect)
        .Int(kKeyLanRecvTimeout, values.lanRecv)
        .Int(kKeyLanSendTimeout, values.lanSend)
        .Int(kKeyGeneralConnectTimeout, values.generalConnect)
        .Int(kKeyGeneralRecvTimeout, values.generalRecv)
        .Int(kKeyGeneralSendTimeout, values.generalSend)
        .Int(kKeySatelliteInfoPort, values.infoPort)
        .Int(kKeySatelliteDataPort, values.dataPort)
        .Bool(kKeyUseAlternatePorts, values.useAlternatePorts);
    return write.ok ? TRUE : FALSE;
}

BOOL IsAlternatePortsVersion(const CCommunication* communication) {
    if (communication == nullptr || communication->m_offline) return TRUE;
    return std::lround(communication->m_remoteVersion * 1000) >= 2016 ? TRUE : FALSE;
}

// ---- Execution ----

BOOL ReadExecutionKeys(conf_handle* handle, ExecutionValues& values) {
    KeyReader read{handle};
    read.Text(kKeyPreLocalCommand, values.preLocalCommand)
        .Text(kKeyPreLocalParameter, values.preLocalParameter)
        .Text(kKeyPreRemoteCommand, values.preRemoteCommand)
        .Text(kKeyPreRemoteParameter, values.preRemoteParameter)
        .Text(kKeyPostLocalCommand, values.postLocalCommand)
        .Text(kKeyPostLocalParameter, values.postLocalParameter)
        .Text(kKeyPostRemoteCommand, values.postRemoteCommand)
        .Text(kKeyPostRemoteParameter, values.postRemoteParameter)
        .Int(kKeyPostCommandsTimeout, values.postTimeout)
        .Int(kKeyPreCommandsTimeout, values.preTimeout);
    if (!read.ok) return FALSE;
    values.usePostTimeout = values.postTimeout > 0 ? 1 : 0;
    values.usePreTimeout = values.preTimeout > 0 ? 1 : 0;
    return TRUE;
}

BOOL WriteExecutionKeys(conf_handle* handle, const ExecutionValues& values) {
    KeyWriter write{handle};
    write.Text(kKeyPreLocalCommand, values.preLocalCommand)
        .Text(kKeyPreLocalParameter, values.preLocalParameter)
        .Text(kKeyPreRemoteCommand, values.preRemoteCommand)
        .Text(kKeyPreRemoteParameter, values.preRemoteParameter)
        .Text(kKeyPostLocalCommand, values.postLocalCommand)
        .Text(kKeyPostLocalParameter, values.postLocalParameter)
        .Text(kKeyPostRemoteCommand, values.postRemoteCommand)
        .Text(kKeyPostRemoteParameter, values.postRemoteParameter)
        .Int(kKeyPostCommandsTimeout, values.usePostTimeout ? values.postTimeout : 0)
        .Int(kKeyPreCommandsTimeout, values.usePreTimeout ? values.preTimeout : 0);
    return write.ok ? TRUE : FALSE;
}

// ---- Purge ----

PurgePolicy PurgePolicyFromMinutes(int minutes) {
    PurgePolicy policy;
    if (minutes == -1) {
        policy.choice = kPurgeNever;
    } else if (minutes != 0) {
        policy.choice = kPurgeAfter;
        ConvertMinutesToDHM(minutes, policy.days, policy.hours, policy.minutes);
    }
    return policy;
}

int PurgeMinutesOf(const PurgePolicy& policy) {
    switch (policy.choice) {
        case kPurgeAfter:
            return ConvertDHMToMinutes(policy.days, policy.hours, policy.minutes);
        case kPurgeNever:
            return -1;
        default:
            return 0;
    }
}

BOOL ReadPurgeKeys(conf_handle* handle, PurgeValues& values) {
    for (const auto& field : kPurgeFields) {
        int32_t minutes = 0;
        if (!conf_get_int_field_by_const(handle, field.key, &minutes)) return FALSE;
        values[field.group] = PurgePolicyFromMinutes(minutes);
    }
    return TRUE;
}

BOOL WritePurgeKeys(conf_handle* handle, const PurgeValues& values) {
    KeyWriter write{handle};
    for (const auto& field : kPurgeFields)
        write.Int(field.key, PurgeMinutesOf(values[field.group]));
    return write.ok ? TRUE : FALSE;
}

int FirstZeroPurgeGroup(const PurgeValues& values) {
    for (int group : {kPurgeGroupAbort, kPurgeGroupError, kPurgeGroupSuccess}) {
        const PurgePolicy& policy = values[group];
        if (policy.choice == kPurgeAfter && policy.days == 0 && policy.hours == 0 &&
            policy.minutes == 0)
            return group;
    }
    return -1;
}

CString ZeroPurgeMessage(int group) {
    static const char* const kNames[] = {"Abort", "Error", "Success"};
    if (group < 0 || group > 2) return CString();
    return CString::Format("'%s Purge Policy' cannot be 0", kNames[group]);
}

// ---- Links ----

BOOL ReadLinksKeys(conf_handle* handle, BOOL mixedPlatforms, LinksValues& values) {
    KeyReader read{handle};
    read.Int(kKeyLinksToFiles, values.files)
        .Int(kKeyLinksToDirectories, values.directories)
        .Bool(kKeyFollowDirectoryLinks, values.followDirectories);
    if (!read.ok) return FALSE;
    for (int* choice : {&values.files, &values.directories}) {
        if (*choice == kLinkCreate && mixedPlatforms) *choice = kLinkCopy;
    }
    return TRUE;
}

BOOL WriteLinksKeys(conf_handle* handle, const LinksValues& values) {
    KeyWriter write{handle};
    write.Int(kKeyLinksToFiles, values.files)
        .Int(kKeyLinksToDirectories, values.directories)
        .Bool(kKeyFollowDirectoryLinks, values.followDirectories);
    return write.ok ? TRUE : FALSE;
}
