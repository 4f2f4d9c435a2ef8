// What a job's Transfer, Trace and Performance pages (and the rollback
// sheets' Trace page) read from and write to a configuration handle, and
// the rules that lay out and enable their controls, as plain functions:
// the pages only move these values between the handle and their controls.
//
// The rename procedure, its parameter and the trace qualifiers are stored
// as typed: only the job engines use them, and they split them by the
// system's quoting rules and never hand them to a shell.
#pragma once

#include <vector>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CCommunication;

enum TransferPageKey : int32_t {
    kKeyTransferStreams = 106,
    kKeyUseExpressTransfer = 107,
    kKeyUnicastEngine = 108,
    kKeyRenameHook = 119,
    kKeyRenameHookParameter = 120,
    kKeyTempFilePermission = 121,
    kKeyTempFileOwnership = 122,
    kKeyUseSsl = 127,
    kKeyDeleteBeforeTransfer = 137,
    kKeyDebug = 141,
    kKeySnapshotterDebug = 142,
    kKeyCstDebug = 143,
    kKeyInternalDebug = 144,
    kKeyInternalDebugMask = 145,
    kKeyPreserveIntermediateFiles = 152,
    kKeyTrace = 605,
    kKeyRemoteTrace = 606,
    kKeyVerification = 607,
    kKeyOverrideAfterCompletion = 608,
    kKeyCompression = 609,
    kKeyDoNotCompress = 610,
    kKeyBandwidthStyle = 611,
    kKeyBandwidth = 612,
    kKeyBandwidthUnit = 613,
    kKeyDifferentialTransfer = 614,
    kKeyDifferentialMinSize = 615,
    kKeyQualifiersTransfer = 616,
    kKeyQualifiersReplication = 617,
    kKeyControllerTempDir = 618,
    kKeySatelliteTempDir = 619,
    kKeyMaintainPriorSecurity = 1251,
    // The rollback tables' trace switch and mask (both tables).
    kKeyRollbackTrace = 501,
    kKeyRollbackTraceMask = 502,
};

// ---- Transfer page ---------------------------------------------------

struct TransferPageValues {
    int overwriteAfterCompletion = 0;
    int purgeBeforeTransfer = 0;
    int preservePermission = 0;
    int preserveOwnership = 0;
    CString renameProcedure;
    CString renameParameter;
    CString tempDirectory;  // the target side's
};

// The temporary directory is the target's: the controller's for a
// download, the satellite's otherwise (an upload, a distribution).
ADMINCONSOLE_API int32_t TempDirectoryKey(BOOL download);
ADMINCONSOLE_API CString TempDirectoryLabel(BOOL download);
ADMINCONSOLE_API BOOL ReadTransferPage(conf_handle* handle, BOOL download,
                                       TransferPageValues& values);
// The other side's temporary directory is written empty.
ADMINCONSOLE_API BOOL WriteTransferPage(conf_handle* handle, BOOL download,
                                        const TransferPageValues& values);

struct TransferPageOwnerFacts {
    BOOL distribution = FALSE;
    BOOL edgeMode = FALSE;        // a distribution's page for one edge
    BOOL unixToUnix = FALSE;      // a job between two Unix hosts
    BOOL controllerUnix = FALSE;  // a distribution's controller runs Unix
};
struct TransferPageLayout {
    bool browse = true;     // 20512
    bool unixBoxes = true;  // 30019, 30020; hidden, the purge group moves up
};
ADMINCONSOLE_API TransferPageLayout TransferPageLayoutFor(const TransferPageOwnerFacts& facts);

// ---- Trace pages -----------------------------------------------------

struct TracePageValues {
    int coreTrace = 0;
    int preserveLogs = 0;
    int snapshotterTrace = 0;
    int cstTrace = 0;
    int internalTrace = 0;
    CString internalMask;
    int localTrace = 0;
    CString localText;
    int remoteTrace = 0;
    CString remoteText;
    int qualifiers = 0;
    CString transferQualifiers;
    CString replicationQualifiers;
};
// The Local, Remote and qualifier boxes are set by their texts.
ADMINCONSOLE_API BOOL ReadTracePage(conf_handle* handle, TracePageValues& values);
// Nothing is written (and TRUE) while the host's tracing is off; a cleared
// box writes its texts empty.
ADMINCONSOLE_API BOOL WriteTracePage(conf_handle* handle, const TracePageValues& values,
                                     BOOL hostTraceEnabled);
// The console host's trace switch for this console's edition.
ADMINCONSOLE_API BOOL HostTraceEnabled();

struct RollbackTraceValues {
    int enabled = 0;
    CString mask;
};
ADMINCONSOLE_API BOOL ReadRollbackTrace(conf_handle* handle, RollbackTraceValues& values);
ADMINCONSOLE_API BOOL WriteRollbackTrace(conf_handle* handle, const RollbackTraceValues& values);

// ---- Performance page ------------------------------------------------

enum BandwidthStyle : int {
    kBandwidthNone = 0,
    kBandwidthAbsolute = 1,
    kBandwidthRelative = 2,
    kBandwidthExpression = 3,
};
enum TransferEngineIndex : int { kEngineWideArea = 0, kEngineExpress = 1 };

// What the do-not-compress list holds when the operator turns it on empty.
ADMINCONSOLE_API extern const wchar_t kDefaultDoNotCompress[];

struct PerformanceValues {
    int streams = 1;
    int engineIndex = kEngineWideArea;
    int unicastEngine = 0;
    int compression = 0;
    int doNotCompressFlag = 0;
    CString doNotCompress;
    int bandwidthStyle = kBandwidthNone;
    int absoluteBandwidth = 0;
    CString bandwidthUnit = "MBytes";  // display text
    int relativeBandwidth = 0;
    CString bandwidthExpression;
    int differential = 0;
    int differentialMinSize = 0;
    int ssl = 0;
    int compare = 0;
    int maintainPriorSecurity = 1;
};
ADMINCONSOLE_API BOOL ReadPerformancePage(conf_handle* handle, PerformanceValues& values);
// Style None writes neither bandwidth key; Relative writes the unit "%";
// Expression leaves the unit as it was.
ADMINCONSOLE_API BOOL WritePerformancePage(conf_handle* handle, const PerformanceValues& values);

// The engine list's two entries and the selected one, by edition.
struct EngineChoices {
    std::vector<CString> names;
    int selection = 0;
};
ADMINCONSOLE_API EngineChoices EngineChoicesFor(BOOL j5, const PerformanceValues& values);
// The selected entry into the values, by edition, as OK stores it.
ADMINCONSOLE_API void StoreEngineSelection(BOOL j5, int selection, PerformanceValues& values);

struct PerformanceView {
    bool sections = false;      // the wide-area section groups
    bool ssl = false;           // the SSL section: both engines run under TLS
    bool unixSecurity = false;  // "Unix File Security"
    bool absolute = false;      // 1010 and 1096
    bool relative = false;      // 1011 and 1085
    bool expression = false;    // 1012
};
// An unknown engine index counts as the wide-area engine.
ADMINCONSOLE_API PerformanceView PerformanceViewFor(int engineIndex, int bandwidthStyle,
                                                    BOOL targetUnix);

struct PerformanceEnabling {
    bool wideAreaOptions = false;  // compression, differential, units, radios, compare
    bool ssl = false;              // "Use SSL", for either engine
    bool doNotCompressBox = false;
    bool doNotCompressWritable = false;
    bool minSizeWritable = false;
    bool bandwidthWritable = false;
};
ADMINCONSOLE_API PerformanceEnabling PerformanceEnablingFor(const PerformanceValues& values,
                                                            int selectedEngine);
