/*
 * Moves the values of the transfer, trace, rollback trace and performance pages between page
 * records and a configuration handle, and works out what the pages show and enable. Readers chain
 * their calls on a KeyReader and derive further values once its ok flag has held; writers chain on
 * a KeyWriter and return its ok flag. Some check box states have no key of their own and are
 * inferred from whether a text is empty, so the read and write halves of a page must change
 * together. The layout, engine, view and enabling functions need no handle.
 */
#include "core/jobdef/transfer_page_keys.h"

#include <cstdlib>

#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/key_io.h"
#include "core/shell/stringu.h"
#include "keytables.h"

namespace {

// A stored number; 0 for a text that is none or does not fit an int.
int NumberOf(const CString& text) {
    long value = 0;
    CString trimmed = text;
    // Trim changes the string in place, hence the copy. The limits matter where long is wider than
    // int: " 512 " gives 512, while "12x" and "3000000000" give 0.
    if (!trimmed.Trim(true).Trim(false).ToLong(&value) || value < INT_MIN || value > INT_MAX)
        return 0;
    return static_cast<int>(value);
}

}  // namespace

const wchar_t kDefaultDoNotCompress[] =
    L".Z, .zip, .arj, .rar, .lzh, .arc, .tgz, .gz, .taz, .gif, .tif, .sit, .mpg, .mpeg, .jpg";

// ---- Transfer page ----

int32_t TempDirectoryKey(BOOL download) {
    return download ? kKeyControllerTempDir : kKeySatelliteTempDir;
}

CString TempDirectoryLabel(BOOL download) {
    return download ? "Center Temporary Directory:" : "Edge Temporary Directory:";
}

BOOL ReadTransferPage(conf_handle* handle, BOOL download, TransferPageValues& values) {
    // Both directories are read, but the page has one field, so the transfer direction picks which
    // one it shows. If a read fails, tempDirectory keeps its former value.
    CString controllerDir, satelliteDir;
    KeyReader read{handle};
    read.Bool(kKeyOverrideAfterCompletion, values.overwriteAfterCompletion)
        .Bool(kKeyDeleteBeforeTransfer, values.purgeBeforeTransfer)
        .Text(kKeyControllerTempDir, controllerDir)
        .Text(kKeySatelliteTempDir, satelliteDir)
        .Text(kKeyRenameHookParameter, values.renameParameter)
        .Text(kKeyRenameHook, values.renameProcedure)
        .Bool(kKeyTempFilePermission, values.preservePermission)
        .Bool(kKeyTempFileOwnership, values.preserveOwnership);
    if (!read.ok) return FALSE;
    values.tempDirectory = download ? controllerDir : satelliteDir;
    return TRUE;
}

BOOL WriteTransferPage(conf_handle* handle, BOOL download, const TransferPageValues& values) {
    KeyWriter write{handle};
    // The directory key of the other side is written as empty text instead of being skipped;
    // skipping it would leave a directory stored earlier for the opposite direction in place.
    write.Bool(kKeyOverrideAfterCompletion, values.overwriteAfterCompletion)
        .Bool(kKeyDeleteBeforeTransfer, values.purgeBeforeTransfer)
        .Text(kKeyControllerTempDir, download ? values.tempDirectory : CString())
        .Text(kKeySatelliteTempDir, download ? CString() : values.tempDirectory)
        .Text(kKeyRenameHookParameter, values.renameParameter)
        .Text(kKeyRenameHook, values.renameProcedure)
        .Bool(kKeyTempFilePermission, values.preservePermission)
        .Bool(kKeyTempFileOwnership, values.preserveOwnership);
    return write.ok;
}

TransferPageLayout TransferPageLayoutFor(const TransferPageOwnerFacts& facts) {
    TransferPageLayout layout;
    // A distribution's core page stands for every edge: no one satellite
    // to browse.
    layout.browse = !facts.distribution || facts.edgeMode;
    // A distribution depends on the controller's platform alone, while other jobs need the Unix to
    // Unix fact.
    layout.unixBoxes = facts.distribution ? facts.controllerUnix != 0 : facts.unixToUnix != 0;
    return layout;
}

// ---- Trace pages ----

BOOL ReadTracePage(conf_handle* handle, TracePageValues& values) {
    KeyReader read{handle};
    read.Text(kKeyQualifiersTransfer, values.transferQualifiers)
        .Text(kKeyQualifiersReplication, values.replicationQualifiers)
        .Bool(kKeyPreserveIntermediateFiles, values.preserveLogs)
        .Text(kKeyTrace, values.localText)
        .Text(kKeyRemoteTrace, values.remoteText)
        .Bool(kKeyDebug, values.coreTrace)
        .Bool(kKeySnapshotterDebug, values.snapshotterTrace)
        .Bool(kKeyCstDebug, values.cstTrace)
        .Text(kKeyInternalDebugMask, values.internalMask)
        .Bool(kKeyInternalDebug, values.internalTrace);
    if (!read.ok) return FALSE;
    // These three boxes have no key of their own: a text that is not empty means the box is on.
    // One qualifiers box covers two texts, so either of them turns it on.
    values.localTrace = !values.localText.empty();
    values.remoteTrace = !values.remoteText.empty();
    values.qualifiers = !values.transferQualifiers.empty() || !values.replicationQualifiers.empty();
    return TRUE;
}

BOOL WriteTracePage(conf_handle* handle, const TracePageValues& values, BOOL hostTraceEnabled) {
    // With host tracing off nothing is written and the call still succeeds, so the trace keys
    // already stored keep their values.
    if (!hostTraceEnabled) return TRUE;
    // A cleared box stores empty text, which ReadTracePage turns back into a cleared box. A ticked
    // box with no text therefore also reads back as cleared.
    auto when = [](int on, const CString& text) { return on ? text : CString(); };
    KeyWriter write{handle};
    write.Text(kKeyQualifiersTransfer, when(values.qualifiers, values.transferQualifiers))
        .Text(kKeyQualifiersReplication, when(values.qualifiers, values.replicationQualifiers))
        .Bool(kKeyPreserveIntermediateFiles, values.preserveLogs)
        .Text(kKeyTrace, when(values.localTrace, values.localText))
        .Text(kKeyRemoteTrace, when(values.remoteTrace, values.remoteText))
        .Bool(kKeyDebug, values.coreTrace)
        .Bool(kKeyCstDebug, values.cstTrace)
        .Bool(kKeySnapshotterDebug, values.snapshotterTrace)
        .Text(kKeyInternalDebugMask, values.internalMask)
        .Bool(kKeyInternalDebug, values.internalTrace);
    return write.ok;
}

BOOL HostTraceEnabled() {
    // Each edition has its own trace switch in the key tables, and the console's edition decides
    // which one is asked.
    return (IsJ5Console() ? keytables_j5_trace_enabled() : keytables_trace_enabled()) != 0;
}

BOOL ReadRollbackTrace(conf_handle* handle, RollbackTraceValues& values) {
    KeyReader read{handle};
    read.Bool(kKeyRollbackTrace, values.enabled).Text(kKeyRollbackTraceMask, values.mask);
    return read.ok;
}

BOOL WriteRollbackTrace(conf_handle* handle, const RollbackTraceValues& values) {
    KeyWriter write{handle};
    // The mask is written even when the trace is off, so turning the trace on again finds the
    // earlier mask.
    write.Bool(kKeyRollbackTrace, values.enabled).Text(kKeyRollbackTraceMask, values.mask);
    return write.ok;
}

// ---- Performance page ----

BOOL ReadPerformancePage(conf_handle* handle, PerformanceValues& values) {
    CString bandwidth, unit, compression, verification;
    KeyReader read{handle};
    // The bandwidth is one text key whose meaning depends on the style, so both are read and
    // checked before the text is interpreted.
    read.Bool(kKeyUseExpressTransfer, values.engineIndex)
        .Int(kKeyUnicastEngine, values.unicastEngine)
        .Int(kKeyBandwidthStyle, values.bandwidthStyle)
        .Text(kKeyBandwidth, bandwidth);
    if (!read.ok) return FALSE;
    // All three fields are cleared first, so at most the one matching the style carries a value.
    // Text "50" with the relative style gives relativeBandwidth 50, absoluteBandwidth 0 and an
    // empty expression; an unknown style leaves all three cleared.
    values.absoluteBandwidth = 0;
    values.relativeBandwidth = 0;
    values.bandwidthExpression.clear();
    switch (values.bandwidthStyle) {
        case kBandwidthAbsolute:
            values.absoluteBandwidth = NumberOf(bandwidth);
            break;
        case kBandwidthRelative:
            values.relativeBandwidth = NumberOf(bandwidth);
            break;
        case kBandwidthExpression:
            values.bandwidthExpression = bandwidth;
            break;
        default:
            break;
    }
    read.Text(kKeyBandwidthUnit, unit)
        .Text(kKeyDoNotCompress, values.doNotCompress)
        .Text(kKeyCompression, compression)
        .Bool(kKeyDifferentialTransfer, values.differential)
        .Int(kKeyDifferentialMinSize, values.differentialMinSize)
        .Bool(kKeyUseSsl, values.ssl)
        .Text(kKeyVerification, verification)
        .Int(kKeyTransferStreams, values.streams)
        .Bool(kKeyMaintainPriorSecurity, values.maintainPriorSecurity);
    // A failure here returns after the bandwidth fields were already replaced, so the record must
    // not be taken as unchanged when the result is FALSE.
    if (!read.ok) return FALSE;
    values.bandwidthUnit = UnitCodeToText(unit);
    // An empty text and "none" in any letter case mean off, and any other text means on.
    // WritePerformancePage stores "none" or "ap", which this test reads back as off and on.
    values.compression = !compression.empty() && compression.CmpNoCase("None") != 0;
    values.doNotCompressFlag = !values.doNotCompress.empty();
    // Unlike the compression test, this comparison is case-sensitive.
    values.compare = verification == "compare";
    return TRUE;
}

BOOL WritePerformancePage(conf_handle* handle, const PerformanceValues& values) {
    KeyWriter write{handle};
    write.Bool(kKeyUseExpressTransfer, values.engineIndex)
        .Int(kKeyUnicastEngine, values.unicastEngine)
        .Text(kKeyCompression, values.compression ? "ap" : "none")
        .Text(kKeyDoNotCompress, values.doNotCompress)
        .Bool(kKeyDifferentialTransfer, values.differential)
        .Int(kKeyDifferentialMinSize, values.differentialMinSize)
        .Int(kKeyBandwidthStyle, values.bandwidthStyle)
        .Text(kKeyVerification, values.compare ? "compare" : "")
        .Bool(kKeyUseSsl, values.ssl);
    // The style decides which field supplies the bandwidth text and whether the unit key is
    // written. The relative style stores "%" as its unit, the expression style leaves the unit key
    // untouched, and an unknown style writes neither key.
    switch (values.bandwidthStyle) {
        case kBandwidthAbsolute:
            write.Text(kKeyBandwidthUnit, UnitTextToCode(values.bandwidthUnit))
                .Text(kKeyBandwidth, CString::Format("%d", values.absoluteBandwidth));
            break;
        case kBandwidthRelative:
            write.Text(kKeyBandwidthUnit, "%")
                .Text(kKeyBandwidth, CString::Format("%d", values.relativeBandwidth));
            break;
        case kBandwidthExpression:
            write.Text(kKeyBandwidth, values.bandwidthExpression);
            break;
        default:
            break;
    }
    write.Int(kKeyTransferStreams, values.streams)
        .Bool(kKeyMaintainPriorSecurity, values.maintainPriorSecurity);
    return write.ok;
}

EngineChoices EngineChoicesFor(BOOL j5, const PerformanceValues& values) {
    EngineChoices choices;
    if (j5) {
        choices.names = {GetTransferEngineTypeName(1), GetTransferEngineTypeName(2)};
        // unicastEngine counts from 1, with 0 meaning no choice was stored: 2 selects entry 1,
        // while 0 falls back to engineIndex.
        choices.selection =
            values.unicastEngine != 0 ? values.unicastEngine - 1 : values.engineIndex;
    } else {
        choices.names = {GetTransferEngineName(0), GetTransferEngineName(1)};
        choices.selection = values.engineIndex;
    }
    // There are two names, so a stored value that points elsewhere selects the first:
    // unicastEngine 5 would give 4 and becomes 0.
    if (choices.selection < 0 || choices.selection > 1) choices.selection = 0;
    return choices;
}

// The inverse of the selection made in EngineChoicesFor: selection 1 is stored as unicastEngine 2.
// In the j5 case engineIndex keeps its value, and unicastEngine, being nonzero for either entry,
// takes precedence on the next read.
void StoreEngineSelection(BOOL j5, int selection, PerformanceValues& values) {
    if (!j5) values.engineIndex = selection;
    values.unicastEngine = selection + 1;
}

PerformanceView PerformanceViewFor(int engineIndex, int bandwidthStyle, BOOL targetUnix) {
    PerformanceView view;
    // Either engine's sessions to the satellite run under TLS when the job
    // asks: the SSL section is the one both show.
    view.ssl = true;
    // An index outside 0 to 2 is treated like the wide area engine, so the page still shows its
    // sections. At most one of the three bandwidth fields is shown, chosen by the style.
    if (engineIndex == kEngineWideArea || engineIndex < 0 || engineIndex > 2) {
        view.sections = true;
        view.absolute = bandwidthStyle == kBandwidthAbsolute;
        view.relative = bandwidthStyle == kBandwidthRelative;
        view.expression = bandwidthStyle == kBandwidthExpression;
        return view;
    }
    // Reached just for the remaining engines, whose view depends on the target platform and not on
    // the bandwidth style.
    view.unixSecurity = targetUnix != 0;
    return view;
}

PerformanceEnabling PerformanceEnablingFor(const PerformanceValues& values, int selectedEngine) {
    PerformanceEnabling enabling;
    const bool wide = selectedEngine == kEngineWideArea;
    enabling.wideAreaOptions = wide;
    enabling.ssl = true;
    // The conditions nest: the box needs the wide area engine and compression, and its text also
    // needs the box ticked. With compression on and the box cleared, the box can be used but the
    // text cannot be edited.
    enabling.doNotCompressBox = wide && values.compression;
    enabling.doNotCompressWritable = wide && values.compression && values.doNotCompressFlag;
    enabling.minSizeWritable = wide && values.differential;
    enabling.bandwidthWritable = wide;
    return enabling;
}
