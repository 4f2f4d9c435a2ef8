/*
 * Moves the settings of a distribution's property pages between configuration handles and plain
 * value structs, and works out which controls a page may show or enable. Each read function chains
 * its keys through one KeyReader and each write function through one KeyWriter; the first key that
 * fails ends the transfer and makes the result FALSE. Values stored in another form than the page
 * shows, such as inverted flags, radio indexes and rate texts, are converted here in both
 * directions, so a change to one side needs its counterpart changed too. The enabling and click
 * rules touch no handle and work on the value structs or plain arguments alone. Nothing is kept
 * between calls, so what a page has not written back exists in its struct only.
 */
#include "core/distributions/page_rules.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "baselib/debug.h"
#include "core/jobdef/job_option_pages.h"
#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/key_io.h"
#include "keytables.h"
#include "shell/communication.h"

namespace {

// The threshold both version gates share. It is compared in thousandths, as 2027, so changing it
// moves the cross-platform rule and the missing-files rule together.
constexpr double kNoCrossPlatformCheck = 2.027;

// Decides and traces a version gate. A null connection counts as offline with version 0.0, and
// offline passes whatever the version is, so the trace can say NEWER beside a version of 0.000000.
BOOL TraceGate(const CCommunication* communication, const char* gate, const char* threshold) {
    const bool offline = communication == nullptr || communication->m_offline;
    const double version = communication != nullptr ? communication->m_remoteVersion : 0.0;
    // Both sides are rounded to whole thousandths because 2.027 has no exact binary form. A
    // version that arrives as 2.0269999 becomes 2027 and passes, where a direct comparison of the
    // doubles would refuse it; 2.026 becomes 2026 and fails.
    const BOOL newer =
        offline || std::lround(version * 1000) >= std::lround(kNoCrossPlatformCheck * 1000);
    new_dbg_str(kConsoleTraceMask, "%s - remote version [%f] is [%s] server then [%s]:[%f]\n", gate,
                version, newer ? "NEWER" : "OLDER", threshold, kNoCrossPlatformCheck);
    return newer;
}

// The radio's index from "Distribution type": 0 is multicast.
int KindRadioOf(int storedType) {
    // The stored numbers run opposite to the radio's: stored 0 is radio 1, and any other stored
    // value is radio 0. A stored 2 therefore shows as unicast and is saved back as 1.
    return storedType == 0 ? kDistributionMulticast : kDistributionUnicast;
}
// Reverses KindRadioOf. Anything but the multicast radio gives 1, so a kind of -1, with no radio
// chosen, is stored as unicast.
int StoredTypeOf(int radio) {
    return radio == kDistributionMulticast ? 0 : 1;
}

}  // namespace

BOOL IsCrossPlatformNoCheckVersion(const CCommunication* communication) {
    return TraceGate(communication, "IsCrossPlatformNoCheckVersion",
                     "VER_GUI_NO_CROSS_PLATFORM_INDICATION");
}

BOOL SkipMissingFilesGate(const CCommunication* communication) {
    return TraceGate(communication, "IsSkipMissingFilesVersion",
                     "VER_SKIP_MISSING_FILES_ON_TRANSFER");
}

// ---- General page ----

BOOL ReadDistributionGeneral(conf_handle* distribution, DistributionGeneralValues& values) {
    // These locals hold the two keys whose stored form differs from the page's. They are converted
    // as soon as they are read, between the parts of the chain.
    int storedType = 1, continueOnEmpty = 0;
    KeyReader read{distribution};
    read.Int(kSprdType, storedType);
    // The conversion depends on the read having worked. Without the test a failed read would turn
    // the initial 1 into a unicast choice, while now kind keeps what the caller passed in, -1 in a
    // fresh struct.
    if (read.ok) values.kind = KindRadioOf(storedType);
    read.Bool(kSprdAllEdgesRequired, values.allEdgesRequired)
        .Int(kSprdMinimumNodes, values.minimumEdges)
        .Bool(kSprdMinimumNodesOptimization, values.abortOnFailedEdges)
        .Bool(kSprdStopBeforePre, values.stopBeforePre)
        .Bool(kSprdStopAfterPre, values.stopAfterPre)
        .Bool(kSprdStopBeforePost, values.stopBeforePost)
        .Bool(kSprdStopBeforeComplete, values.stopBeforeComplete)
        .Int(kKeyNumberOfRetries, values.maxRetries)
        .Int(kKeyRetryFactor, values.retryFactor)
        .Int(kKeyBaseInterval, values.baseInterval)
        .Int(kKeyMaxInterval, values.maxInterval)
        .Bool(kSprdContinueOnEmpty, continueOnEmpty);
    // The file stores "continue" and the page shows "abort", so the value is inverted. After a
    // failure in this or an earlier key, continueOnEmpty may still be its initial 0, which would
    // set the abort box without any stored value behind it; the test prevents that.
    if (read.ok) values.abortOnEmptySource = !continueOnEmpty;
    read.Bool(kSprdSnapshotConfirmation, values.confirmSnapshot)
        .Text(kSprdExternalSubset, values.subsetFile)
        .Bool(kSprdPerformPdDownload, values.usePreDownloads)
        .Int(kSprdCrossPlatform, values.crossPlatform);
    return read.ok ? TRUE : FALSE;
}

// Takes two handles because the empty-source rule is kept in both configurations. The other
// settings go to the distribution alone.
BOOL WriteDistributionGeneral(conf_handle* distribution, conf_handle* core,
                              const DistributionGeneralValues& values, BOOL noPreDownloads) {
    // Having no downloads outranks the check box: with noPreDownloads set, a checked box still
    // stores 0.
    const int performDownloads = noPreDownloads ? 0 : (values.usePreDownloads ? 1 : 0);
    // Computed once and used for both handles, so that they agree: abortOnEmptySource 1 stores 0
    // in the distribution and 0 in the core.
    const int continueOnEmpty = values.abortOnEmptySource ? 0 : 1;
    KeyWriter write{distribution};
    write.Int(kSprdType, StoredTypeOf(values.kind))
        .Bool(kSprdAllEdgesRequired, values.allEdgesRequired)
        .Bool(kSprdMinimumNodesOptimization, values.abortOnFailedEdges)
        .Int(kSprdMinimumNodes, values.minimumEdges)
        .Int(kSprdCrossPlatform, values.crossPlatform)
        .Bool(kSprdStopBeforePre, values.stopBeforePre)
        .Bool(kSprdStopBeforePost, values.stopBeforePost)
        .Bool(kSprdStopAfterPre, values.stopAfterPre)
        .Bool(kSprdStopBeforeComplete, values.stopBeforeComplete)
        .Bool(kSprdPerformPdDownload, performDownloads)
        .Text(kSprdExternalSubset, values.subsetFile)
        .Strings(kSprdPdDownloadsList, CStringArray())
        .Int(kKeyRetryFactor, values.retryFactor)
        .Int(kKeyNumberOfRetries, values.maxRetries)
        .Int(kKeyBaseInterval, values.baseInterval)
        .Int(kKeyMaxInterval, values.maxInterval)
        .Bool(kSprdContinueOnEmpty, continueOnEmpty)
        .Bool(kSprdSnapshotConfirmation, values.confirmSnapshot);
    // The core is written last and only after every distribution key succeeded. If the core write
    // then fails, the distribution already holds the new rule while the core may keep the old one,
    // so FALSE does not mean that nothing changed.
    if (!write.ok) return FALSE;
    KeyWriter writeCore{core};
    writeCore.Bool(kKeyReplicateOnEmpty, continueOnEmpty);
    return writeCore.ok ? TRUE : FALSE;
}

// Combines the current check boxes with the view mode, so the result is out of date once
// allEdgesRequired or usePreDownloads changes and has to be asked for again.
DistributionGeneralEnabling DistributionGeneralEnablingFor(const DistributionGeneralValues& values,
                                                           BOOL viewOnly, BOOL crossPlatformGate) {
    DistributionGeneralEnabling enabling;
    // A minimum has no meaning while every edge is required, so the field is locked then even
    // outside a view.
    enabling.minimumEdgesWritable = !viewOnly && !values.allEdgesRequired;
    // The downloads dialog opens read-only in a view, so the button keeps
    // following its check there.
    enabling.preDownloadsButton = values.usePreDownloads != 0;
    // The gate is inverted here: TRUE, from a newer or offline center, hides the combo. View mode
    // plays no part in whether it is shown.
    enabling.crossPlatformShown = !crossPlatformGate;
    enabling.others = !viewOnly;
    return enabling;
}

// ---- Edge General page ----

BOOL ReadEdgeGeneral(conf_handle* job, GeneralPageValues& values) {
    // Fills the listed fields and leaves the rest of GeneralPageValues as the caller had them. The
    // two abort flags go through locals because the page holds them in another form.
    int abortTransfer = 0, abortMissing = 0;
    KeyReader read{job};
    read.Int(kKeyLogic, values.logic)
        .Int(kKeyRetryFactor, values.retryFactor)
        .Int(kKeyNumberOfRetries, values.maxRetries)
        .Int(kKeyBaseInterval, values.baseInterval)
        .Int(kKeyMaxInterval, values.maxInterval)
        .Int(kKeyReportStyle, values.reportStyle)
        .Bool(kKeyAbortSnapshotter, values.abortSnapshot)
        .Bool(kKeyAbortDelete, values.abortDelete)
        .Bool(kKeyAbortTransfer, abortTransfer);
    // The stored flag becomes a radio index: abort 1 selects radio 0, abort 0 selects radio 1.
    // After a failed read the former choice stays, instead of the initial 0 selecting radio 1.
    if (read.ok) values.transferErrorChoice = abortTransfer ? 0 : 1;
    read.Bool(kKeyAbortMissingFiles, abortMissing);
    if (read.ok) values.ignoreMissing = !abortMissing;
    read.Bool(kKeyRetryNackLists, values.retryNackLists);
    return read.ok ? TRUE : FALSE;
}

// Undoes the conversions of ReadEdgeGeneral. Only choice 0 stores the abort flag as 1, and
// ignoreMissing is inverted back, so ignoring missing files stores 0 under the abort key.
BOOL WriteEdgeGeneral(conf_handle* job, const GeneralPageValues& values) {
    KeyWriter write{job};
    write.Int(kKeyLogic, values.logic)
        .Int(kKeyRetryFactor, values.retryFactor)
        .Int(kKeyNumberOfRetries, values.maxRetries)
        .Int(kKeyBaseInterval, values.baseInterval)
        .Int(kKeyMaxInterval, values.maxInterval)
        .Int(kKeyReportStyle, values.reportStyle)
        .Bool(kKeyAbortSnapshotter, values.abortSnapshot)
        .Bool(kKeyAbortDelete, values.abortDelete)
        .Bool(kKeyAbortTransfer, values.transferErrorChoice == 0 ? 1 : 0)
        .Bool(kKeyAbortMissingFiles, values.ignoreMissing ? 0 : 1)
        .Bool(kKeyRetryNackLists, values.retryNackLists);
    return write.ok ? TRUE : FALSE;
}

// ---- Execution page ----

BOOL ReadDistributionCommands(conf_handle* distribution, DistributionExecutionValues& values) {
    // Fills the four distribution commands and leaves the center and edge ones alone; those come
    // from a job handle through ReadJobCommands. The two readers share one struct but no field, so
    // either may run first.
    KeyReader read{distribution};
    read.Text(kSprdPreLocalCommand, values.distributionPreCommand)
        .Text(kSprdPreLocalParameter, values.distributionPreParameter)
        .Text(kSprdPostRemoteCommand, values.distributionPostCommand)
        .Text(kSprdPostRemoteParameter, values.distributionPostParameter);
    return read.ok ? TRUE : FALSE;
}

BOOL ReadJobCommands(conf_handle* job, DistributionExecutionValues& values) {
    KeyReader read{job};
    read.Int(kKeyPostCommandsTimeout, values.postTimeout)
        .Int(kKeyPreCommandsTimeout, values.preTimeout)
        .Text(kKeyPreLocalCommand, values.centerPreCommand)
        .Text(kKeyPreLocalParameter, values.centerPreParameter)
        .Text(kKeyPreRemoteCommand, values.edgePreCommand)
        .Text(kKeyPreRemoteParameter, values.edgePreParameter)
        .Text(kKeyPostLocalCommand, values.centerPostCommand)
        .Text(kKeyPostLocalParameter, values.centerPostParameter)
        .Text(kKeyPostRemoteCommand, values.edgePostCommand)
        .Text(kKeyPostRemoteParameter, values.edgePostParameter);
    // The boxes have no key of their own and are derived from the timeouts. A stored 30 sets the
    // box, while 0 or a negative number clears it. Both lines also run after a failed read, using
    // whatever timeouts the struct then holds.
    values.postTimeoutEnabled = values.postTimeout > 0;
    values.preTimeoutEnabled = values.preTimeout > 0;
    return read.ok ? TRUE : FALSE;
}

BOOL WriteDistributionCommands(conf_handle* distribution,
                               const DistributionExecutionValues& values) {
    KeyWriter write{distribution};
    write.Text(kSprdPreLocalCommand, values.distributionPreCommand)
        .Text(kSprdPreLocalParameter, values.distributionPreParameter)
        .Text(kSprdPostRemoteCommand, values.distributionPostCommand)
        .Text(kSprdPostRemoteParameter, values.distributionPostParameter);
    return write.ok ? TRUE : FALSE;
}

BOOL WriteJobCommands(conf_handle* job, const DistributionExecutionValues& values) {
    KeyWriter write{job};
    // The zero is how a cleared box is stored, so the number in the edit is lost on saving: 30
    // with the box cleared is written as 0 and reads back as 0, box clear. A set box over a
    // timeout of 0 also reads back clear.
    write.Int(kKeyPostCommandsTimeout, values.postTimeoutEnabled ? values.postTimeout : 0)
        .Int(kKeyPreCommandsTimeout, values.preTimeoutEnabled ? values.preTimeout : 0)
        .Text(kKeyPreLocalCommand, values.centerPreCommand)
        .Text(kKeyPreLocalParameter, values.centerPreParameter)
        .Text(kKeyPreRemoteCommand, values.edgePreCommand)
        .Text(kKeyPreRemoteParameter, values.edgePreParameter)
        .Text(kKeyPostLocalCommand, values.centerPostCommand)
        .Text(kKeyPostLocalParameter, values.centerPostParameter)
        .Text(kKeyPostRemoteCommand, values.edgePostCommand)
        .Text(kKeyPostRemoteParameter, values.edgePostParameter);
    return write.ok ? TRUE : FALSE;
}

// ---- Trace page ----

BOOL ReadSprdTrace(conf_handle* distribution, DistributionTraceValues& values) {
    // Reads the part of the trace page that belongs to the distribution. ReadJobTrace fills the
    // remaining fields of the same struct from a job, and neither overwrites the other's.
    KeyReader read{distribution};
    read.Bool(kSprdDebug, values.sprdTrace)
        .Text(kSprdDebugMask, values.sprdMask)
        .Int(kSprdStopBeforeStage, values.stopBeforeStage);
    return read.ok ? TRUE : FALSE;
}

BOOL ReadJobTrace(conf_handle* job, DistributionTraceValues& values) {
    // If a key fails, the fields of the keys after it keep the caller's values, so the struct can
    // hold a mixture when this returns FALSE.
    KeyReader read{job};
    read.Bool(kKeyDebug, values.coreTrace)
        .Bool(kKeySnapshotterDebug, values.snapshotTrace)
        .Bool(kKeyCstDebug, values.cstTrace)
        .Bool(kKeyInternalDebug, values.internalTrace)
        .Text(kKeyInternalDebugMask, values.internalMask)
        .Bool(kKeyPreserveIntermediateFiles, values.preserveLogs)
        .Text(kKeyQualifiersTransfer, values.transferQualifiers)
        .Text(kKeyQualifiersReplication, values.replicationQualifiers)
        .Text(kKeyTrace, values.localTrace)
        .Text(kKeyRemoteTrace, values.remoteTrace);
    return read.ok ? TRUE : FALSE;
}

BOOL WriteSprdTrace(conf_handle* distribution, const DistributionTraceValues& values) {
    KeyWriter write{distribution};
    write.Bool(kSprdDebug, values.sprdTrace)
        .Text(kSprdDebugMask, values.sprdMask)
        .Int(kSprdStopBeforeStage, values.stopBeforeStage);
    return write.ok ? TRUE : FALSE;
}

BOOL WriteJobTrace(conf_handle* job, const DistributionTraceValues& values) {
    // The keys are written in another order than ReadJobTrace reads them. That matters only on a
    // failure, when the order decides which settings have already been changed.
    KeyWriter write{job};
    write.Bool(kKeyDebug, values.coreTrace)
        .Bool(kKeySnapshotterDebug, values.snapshotTrace)
        .Bool(kKeyCstDebug, values.cstTrace)
        .Text(kKeyQualifiersTransfer, values.transferQualifiers)
        .Text(kKeyQualifiersReplication, values.replicationQualifiers)
        .Bool(kKeyInternalDebug, values.internalTrace)
        .Text(kKeyInternalDebugMask, values.internalMask)
        .Bool(kKeyPreserveIntermediateFiles, values.preserveLogs)
        .Text(kKeyTrace, values.localTrace)
        .Text(kKeyRemoteTrace, values.remoteTrace);
    return write.ok ? TRUE : FALSE;
}

// ---- Unicast page ----

int LeadingNumber(const CString& text) {
    // Parsing stops at the first character that does not belong to the number, so "12abc" gives 12
    // and "abc" gives 0. A caller cannot tell a stored 0 from text without a number.
    const std::string narrow = text.ToStdString();
    const long value = std::strtol(narrow.c_str(), nullptr, 10);
    // Where long is wider than int, a plain cast could change the number. The limits make
    // 5000000000 come out as INT_MAX there; where both have the same size, strtol has already
    // stopped at its own limits.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// Turns the stored engine number into the list's selection. 0 means no engine was stored by
// number, and the express flag decides instead; any other number is the selection plus 1. A number
// that matches no known engine falls back to wide area.
int UnicastEngineIndex(int unicastEngine, int useExpress) {
    if (unicastEngine == 0) return useExpress ? kEngineExpress : kEngineWideArea;
    const int index = unicastEngine - 1;
    return index == kEngineExpress ? kEngineExpress : kEngineWideArea;
}

}  // namespace

BOOL ReadDistributionUnicast(conf_handle* job, PerformanceValues& values) {
    // These locals hold stored texts and the express flag, which the lines after the chain
    // translate into page values.
    int useExpress = 0;
    CString compression, bandwidth, unit, verification;
    KeyReader read{job};
    read.Bool(kKeyMaintainPriorSecurity, values.maintainPriorSecurity)
        .Int(kKeyTransferStreams, values.streams)
        .Bool(kKeyUseExpressTransfer, useExpress)
        .Int(kKeyUnicastEngine, values.unicastEngine)
        .Text(kKeyCompression, compression)
        .Text(kKeyDoNotCompress, values.doNotCompress)
        .Int(kKeyBandwidthStyle, values.bandwidthStyle)
        .Text(kKeyBandwidth, bandwidth)
        .Text(kKeyBandwidthUnit, unit)
        .Bool(kKeyDifferentialTransfer, values.differential)
        .Int(kKeyDifferentialMinSize, values.differentialMinSize)
        .Text(kKeyVerification, verification)
        .Bool(kKeyUseSsl, values.ssl);
    // From here on the derived fields are set even when the read failed, from whatever was read up
    // to then, so they mean something only when the function returns TRUE.
    values.engineIndex = UnicastEngineIndex(values.unicastEngine, useExpress);
    // Compression is a yes or no on the page: an empty text or "none" in any case is off, and any
    // other text is on. The particular text is not kept, and saving writes "ap" for on.
    values.compression = !compression.empty() && compression.CmpNoCase(L"None") != 0;
    values.doNotCompressFlag = !values.doNotCompress.empty();
    // One stored text serves three fields, so all three are emptied first and then the one
    // matching the style is filled. Without this a struct used for a second job would still show
    // the first job's numbers.
    values.absoluteBandwidth = 0;
    values.relativeBandwidth = 0;
    values.bandwidthExpression.clear();
    if (values.bandwidthStyle == kBandwidthAbsolute)
        values.absoluteBandwidth = LeadingNumber(bandwidth);
    if (values.bandwidthStyle == kBandwidthRelative)
        values.relativeBandwidth = LeadingNumber(bandwidth);
    if (values.bandwidthStyle == kBandwidthExpression) values.bandwidthExpression = bandwidth;
    values.bandwidthUnit = UnitCodeToText(unit);
    values.compare = verification.CmpNoCase(L"compare") == 0;
    return read.ok ? TRUE : FALSE;
}

BOOL WriteDistributionUnicast(conf_handle* job, const PerformanceValues& values) {
    // A copy, because the style may have to be changed below while the caller's values are const.
    int style = values.bandwidthStyle;
    CString bandwidth, unit;
    switch (style) {
        case kBandwidthAbsolute:
            unit = UnitTextToCode(values.bandwidthUnit);
            bandwidth = CString::Format("%d", values.absoluteBandwidth);
            break;
        case kBandwidthRelative:
            unit = "%";
            bandwidth = CString::Format("%d", values.relativeBandwidth);
            break;
        case kBandwidthExpression:
            bandwidth = values.bandwidthExpression;
            break;
        default:
            break;
    }
    // Reached by style none, by a style not listed above and by an empty expression; all are
    // stored as no limit, without a unit. A numeric 0 does not count as empty, since it is
    // formatted as "0", so an absolute bandwidth of 0 keeps its style and unit.
    if (bandwidth.empty()) {
        style = kBandwidthNone;
        unit.clear();
    }
    KeyWriter write{job};
    // The express flag is not written. For any selection from 0 up the engine number stored is at
    // least 1, so UnicastEngineIndex does not consult the flag on the next read.
    write.Bool(kKeyMaintainPriorSecurity, values.maintainPriorSecurity)
        .Int(kKeyTransferStreams, values.streams)
        .Int(kKeyUnicastEngine, values.engineIndex + 1)
        .Bool(kKeyUseSsl, values.ssl)
        .Text(kKeyCompression, values.compression ? CString("ap") : CString("none"))
        .Text(kKeyDoNotCompress, values.doNotCompressFlag ? values.doNotCompress : CString())
        .Int(kKeyBandwidthStyle, style)
        .Text(kKeyBandwidth, bandwidth)
        .Text(kKeyBandwidthUnit, unit)
        .Bool(kKeyDifferentialTransfer, values.differential)
        .Int(kKeyDifferentialMinSize, values.differentialMinSize)
        .Text(kKeyVerification, values.compare ? CString("compare") : CString());
    return write.ok ? TRUE : FALSE;
}

// Derives the view from the values alone. The express engine turns the wide area groups off and
// the Unix security box on, never both, and at most one bandwidth field is active; with any other
// style none is.
UnicastView UnicastViewFor(const PerformanceValues& values) {
    UnicastView view;
    const bool wideArea = values.engineIndex != kEngineExpress;
    view.wideAreaGroups = wideArea;
    view.unixSecurity = !wideArea;
    view.absolute = values.bandwidthStyle == kBandwidthAbsolute;
    view.relative = values.bandwidthStyle == kBandwidthRelative;
    view.expression = values.bandwidthStyle == kBandwidthExpression;
    view.doNotCompressBox = values.compression != 0;
    // Two conditions: with compression off the list is locked even if its own box is still set.
    view.doNotCompressWritable = values.compression && values.doNotCompressFlag;
    view.minSizeEnabled = values.differential != 0;
    return view;
}

// Expects doNotCompressFlag to hold the new state of the box already. A list with text in it is
// left as it is, so the operator's own extensions survive switching the box off and on before
// saving.
void FillDefaultDoNotCompress(PerformanceValues& values) {
    if (values.doNotCompressFlag && values.doNotCompress.empty())
        values.doNotCompress = kDefaultDoNotCompress;
}

// ---- Multicast page ----

int DefaultMulticastPort() {
    constexpr int kFallbackPort = 2837;
    uint16_t port = 0;
    // The port is used only when the lookup reports success; otherwise the fallback applies.
    return keytables_get_connhub_port_number(&port) ? port : kFallbackPort;
}

int RateUnitsIndexOf(const CString& code) {
    // The position is the result and also indexes kRateUnitTexts, so both lists must keep one
    // order: "MbSec" gives 2, which is "Mbit/Sec". The codes for megabytes and megabits differ in
    // the case of one letter, so ignoring case would turn 2 into 0.
    const wchar_t* codes[] = {L"MBSec", L"KBSec", L"MbSec", L"KbSec"};
    for (int i = 0; i < 4; ++i) {
        if (code == codes[i]) return i;
    }
    return 0;
}

BOOL ReadMulticast(conf_handle* distribution, MulticastValues& values) {
    // The engine panel's values are read in the same chain as the page's, so one failure covers
    // both.
    MulticastEngineValues& panel = values.panel;
    CString units, rate;
    KeyReader read{distribution};
    read.Bool(kSprdAllMulticastParticipants, values.allEdges)
        .Bool(kSprdEdgeComplement, values.edgeComplement)
        .Bool(kSprdFileComplement, values.fileComplement)
        .Bool(kSprdConfirmMulticast, values.confirm)
        .Strings(kSprdMulticastParticipants, values.participants)
        .Strings(kSprdDistributionList, values.distributionList)
        .Int(kSprdMulticastEngine, values.engine)
        .Int(kSprdMinimalQuorum, values.minimalQuorum)
        .Int(kSprdGatherWait, values.gatherWait)
        .Int(kSprdMaximizeWait, values.maximizeWait)
        .Int(kSprdFileQuorum, values.fileQuorum)
        .Int(kSprdMinimumFileSize, values.minimumFileSize)
        .Int(kSprdMaximumFileSize, values.maximumFileSize)
        .Int(kSprdMaximumPackSize, values.packSize)
        .Int(kSprdPackedBufferSize, values.packBufferSize)
        .Bool(kSprdPackFiles, values.pack)
        .Bool(kSprdPackEncrypt, values.packEncrypt)
        .Bool(kSprdPackCompress, values.packCompress)
        .Int(kSprdTimeToLive, values.timeToLive)
        .Int(kSprdServerTimeout, panel.serverTimeout)
        .Int(kSprdMulticastBufferSize, panel.bufferSize)
        .Int(kSprdSendFactor, panel.packetRetries)
        .Int(kSprdRateStyle, panel.rateStyle)
        .Int(kSprdMulticastPort, panel.port)
        .Text(kSprdMulticastGroup, panel.group)
        .Text(kSprdRateUnits, units)
        .Text(kSprdRate, rate);
    // The stored unit counts only with an absolute rate; with the other styles the index is 0.
    // Unlike the unicast bandwidth, a rate field that does not match the style is not cleared and
    // keeps the caller's value.
    panel.unitsIndex = 0;
    if (panel.rateStyle == kRateAbsolute) {
        panel.unitsIndex = RateUnitsIndexOf(units);
        panel.absoluteRate = LeadingNumber(rate);
    } else if (panel.rateStyle == kRateExpression) {
        panel.rateExpression = rate;
    }
    return read.ok ? TRUE : FALSE;
}

// The participants come from checkedNames, and values.participants is not looked at. The
// distribution list is read by ReadMulticast but not written here.
BOOL WriteMulticast(conf_handle* distribution, const MulticastValues& values,
                    const CStringArray& checkedNames) {
    const MulticastEngineValues& panel = values.panel;
    // The index is checked before it is used on the four unit texts. A list without a selection,
    // -1, is stored as the first unit instead of reading outside the array.
    const int unitsIndex = panel.unitsIndex >= 0 && panel.unitsIndex < 4 ? panel.unitsIndex : 0;
    const CString units = UnitTextToCode(kRateUnitTexts[unitsIndex]);
    // Stays empty for any style but absolute and expression, so a former rate is overwritten with
    // an empty text when the rate is turned off.
    CString rate;
    if (panel.rateStyle == kRateAbsolute) rate = CString::Format("%d", panel.absoluteRate);
    if (panel.rateStyle == kRateExpression) rate = panel.rateExpression;
    KeyWriter write{distribution};
    write.Bool(kSprdAllMulticastParticipants, values.allEdges)
        .Strings(kSprdMulticastParticipants, checkedNames)
        .Bool(kSprdEdgeComplement, values.edgeComplement)
        .Bool(kSprdFileComplement, values.fileComplement)
        .Bool(kSprdConfirmMulticast, values.confirm)
        .Int(kSprdMulticastEngine, values.engine)
        .Int(kSprdMinimalQuorum, values.minimalQuorum)
        .Int(kSprdGatherWait, values.gatherWait)
        .Int(kSprdMaximizeWait, values.maximizeWait)
        .Int(kSprdFileQuorum, values.fileQuorum)
        .Int(kSprdMinimumFileSize, values.minimumFileSize)
        .Int(kSprdMaximumFileSize, values.maximumFileSize)
        .Int(kSprdMaximumPackSize, values.packSize)
        .Int(kSprdPackedBufferSize, values.packBufferSize)
        .Bool(kSprdPackFiles, values.pack)
        .Bool(kSprdPackEncrypt, values.packEncrypt)
        .Bool(kSprdPackCompress, values.packCompress)
        .Int(kSprdTimeToLive, values.timeToLive)
        .Int(kSprdServerTimeout, panel.serverTimeout)
        .Int(kSprdMulticastBufferSize, panel.bufferSize)
        .Int(kSprdSendFactor, panel.packetRetries)
        .Int(kSprdRateStyle, panel.rateStyle)
        .Int(kSprdMulticastPort, panel.port)
        .Text(kSprdMulticastGroup, panel.group)
        .Text(kSprdRateUnits, units)
        .Text(kSprdRate, rate);
    return write.ok ? TRUE : FALSE;
}

// The result has one entry per distribution line, in the same order, so it can be applied by
// position. With All Edges set every entry is true whatever the participants are; a participant
// missing from the distribution list has no effect.
std::vector<bool> ParticipantChecks(const MulticastValues& values) {
    std::vector<bool> checks;
    for (const CString& edge : values.distributionList) {
        bool checked = values.allEdges != 0;
        for (const CString& participant : values.participants)
            checked = checked || edge.CmpNoCase(participant) == 0;
        checks.push_back(checked);
    }
    return checks;
}

// Expects allEdges to hold the state after the click. Clearing it while the complement was already
// on changes nothing further.
bool AllEdgesClicked(MulticastValues& values) {
    if (values.allEdges) return true;
    values.edgeComplement = 1;
    return false;
}

// The counterpart of AllEdgesClicked, also called with the new state. Clearing the complement sets
// allEdges and returns true, so the caller has to check the lines; setting it leaves allEdges as
// it was and returns false.
bool EdgeComplementClicked(MulticastValues& values) {
    if (values.edgeComplement) return false;
    values.allEdges = 1;
    return true;
}

// ---- Edge Information page ----

BOOL ReadEdgeInfo(conf_handle* edge, EdgeInfoValues& values) {
    // The target directory is read last, so if only that key fails, the domain, user and password
    // are already filled in although the result is FALSE.
    KeyReader read{edge};
    read.Text(kKeyEdgeDomain, values.domain)
        .Text(kKeyEdgeUserName, values.user)
        .Text(kKeyEdgePassword, values.password)
        .Text(kKeyEdgeTargetDir, values.targetDirectory);
    return read.ok ? TRUE : FALSE;
}

BOOL WriteEdgeInfo(conf_handle* edge, const EdgeInfoValues& values) {
    // The fields are stored as they stand, so an empty one, for example a cleared password,
    // replaces what the edge held before.
    KeyWriter write{edge};
    write.Text(kKeyEdgeDomain, values.domain)
        .Text(kKeyEdgeUserName, values.user)
        .Text(kKeyEdgePassword, values.password)
        .Text(kKeyEdgeTargetDir, values.targetDirectory);
    return write.ok ? TRUE : FALSE;
}

// Compares in thousandths as TraceGate does, so 2.025 becomes 2025 and is accepted while 2.024 is
// refused. Unlike the version gates, being offline does not pass here: without a connection the
// answer is false.
bool EdgeBrowseAllowed(BOOL connected, BOOL viewOnly, double centerVersion) {
    return connected && !viewOnly && std::lround(centerVersion * 1000) >= 2025;
}
