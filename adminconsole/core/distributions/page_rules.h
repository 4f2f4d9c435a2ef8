// What the distribution sheet's own pages (General, Edge General,
// Execution, Trace) read from and write to the distribution document's
// configurations, and the rules that enable their controls, as plain
// functions: the pages only move these values between the handles and
// their controls, and the tests check them without a display.
#pragma once

#include <vector>

#include "baselib/conf.h"
#include "core/jobdef/job_page_keys.h"
#include "core/jobdef/transfer_page_keys.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CCommunication;

// Keys of the distribution's own file.
enum DistributionFileKey : int32_t {
    kSprdDebug = 102,
    kSprdDebugMask = 103,
    kSprdType = 107,
    kSprdStopBeforePre = 108,
    kSprdStopAfterPre = 109,
    kSprdStopBeforePost = 110,
    kSprdAllEdgesRequired = 114,
    kSprdMinimumNodes = 115,
    kSprdContinueOnEmpty = 119,
    kSprdPerformPdDownload = 123,
    kSprdPdDownloadsList = 124,
    kSprdCrossPlatform = 128,
    kSprdMinimumNodesOptimization = 129,
    kSprdSnapshotConfirmation = 282,
    kSprdExternalSubset = 287,
    kSprdStopBeforeComplete = 288,
    kSprdPreLocalCommand = 451,
    kSprdPreLocalParameter = 452,
    kSprdPostRemoteCommand = 501,
    kSprdPostRemoteParameter = 502,
    kSprdStopBeforeStage = 701,
    kSprdDistributionList = 104,
    kSprdAllMulticastParticipants = 105,
    kSprdMulticastParticipants = 106,
    kSprdEdgeComplement = 125,
    kSprdFileComplement = 126,
    kSprdConfirmMulticast = 127,
    kSprdMinimalQuorum = 201,
    kSprdGatherWait = 202,
    kSprdMaximizeWait = 203,
    kSprdFileQuorum = 204,
    kSprdServerTimeout = 205,
    kSprdMinimumFileSize = 206,
    kSprdMaximumFileSize = 207,
    kSprdMulticastEngine = 208,
    kSprdMulticastGroup = 210,
    kSprdMulticastPort = 211,
    kSprdTimeToLive = 212,
    kSprdSendFactor = 213,
    kSprdMulticastBufferSize = 214,
    kSprdMaximumPackSize = 215,
    kSprdPackFiles = 216,
    kSprdPackedBufferSize = 217,
    kSprdRateStyle = 218,
    kSprdRateUnits = 219,
    kSprdRate = 220,
    kSprdPackEncrypt = 221,
    kSprdPackCompress = 222,
};

// 2.027 or newer, or offline: the center decides the cross-platform
// indication itself, so the General page hides its combo. Traced.
ADMINCONSOLE_API BOOL IsCrossPlatformNoCheckVersion(const CCommunication* communication);
// The same threshold for skipping missing files, traced under its own name.
ADMINCONSOLE_API BOOL SkipMissingFilesGate(const CCommunication* communication);

// ---- General page (the distribution's own settings) --------------------

enum DistributionKindRadio : int { kDistributionUnicast = 0, kDistributionMulticast = 1 };

struct DistributionGeneralValues {
    int kind = -1;  // DistributionKindRadio, -1 none
    int allEdgesRequired = 0;
    int minimumEdges = 0;
    int abortOnFailedEdges = 0;
    int stopBeforePre = 0;
    int stopAfterPre = 0;
    int stopBeforePost = 0;
    int stopBeforeComplete = 0;
    int maxRetries = 0;
    int retryFactor = 0;
    int baseInterval = 0;
    int maxInterval = 0;
    int abortOnEmptySource = 0;
    int confirmSnapshot = 0;
    CString subsetFile;
    int usePreDownloads = 0;
    int crossPlatform = -1;  // the combo's index
};

// FALSE at the first key that cannot be read (the reason on the stack);
// the values read before it are kept.
ADMINCONSOLE_API BOOL ReadDistributionGeneral(conf_handle* distribution,
                                              DistributionGeneralValues& values);
// Writes the distribution's keys, then the core's inverted empty-source
// rule; "Perform PD Download" is FALSE when there are no downloads, and the
// download list key is always emptied (the downloads travel as their own
// files). Stops at the first failure; what was written stays.
ADMINCONSOLE_API BOOL WriteDistributionGeneral(conf_handle* distribution, conf_handle* core,
                                               const DistributionGeneralValues& values,
                                               BOOL noPreDownloads);

struct DistributionGeneralEnabling {
    bool minimumEdgesWritable = true;  // 1465
    bool preDownloadsButton = false;   // 1515
    bool crossPlatformShown = true;    // 28055 and 1566
    bool others = true;                // every other control but 1515 and 28052
};
ADMINCONSOLE_API DistributionGeneralEnabling DistributionGeneralEnablingFor(
    const DistributionGeneralValues& values, BOOL viewOnly, BOOL crossPlatformGate);

// ---- Edge General page (the core's or an edge's job) -------------------

// The page's values are the job General page's; only the synchronisation,
// error, retry and report fields are read and written.
ADMINCONSOLE_API BOOL ReadEdgeGeneral(conf_handle* job, GeneralPageValues& values);
// No transfer radio selected writes "Abort Transfer on Error" FALSE.
ADMINCONSOLE_API BOOL WriteEdgeGeneral(conf_handle* job, const GeneralPageValues& values);

// ---- Execution page ----------------------------------------------------

struct DistributionExecutionValues {
    CString distributionPreCommand;     // 1038
    CString distributionPreParameter;   // 1039
    CString distributionPostCommand;    // 1017
    CString distributionPostParameter;  // 1018
    CString edgePreCommand;             // 1036
    CString edgePreParameter;           // 1012
    CString edgePostCommand;            // 1015
    CString edgePostParameter;          // 1016
    CString centerPreCommand;           // 1035
    CString centerPreParameter;         // 1037
    CString centerPostCommand;          // 1013
    CString centerPostParameter;        // 1014
    int preTimeout = 0;
    int postTimeout = 0;
    int preTimeoutEnabled = 0;
    int postTimeoutEnabled = 0;
};
ADMINCONSOLE_API BOOL ReadDistributionCommands(conf_handle* distribution,
                                               DistributionExecutionValues& values);
// A timeout's box is set exactly when the timeout is positive.
ADMINCONSOLE_API BOOL ReadJobCommands(conf_handle* job, DistributionExecutionValues& values);
ADMINCONSOLE_API BOOL WriteDistributionCommands(conf_handle* distribution,
                                                const DistributionExecutionValues& values);
// A cleared box stores its timeout as 0, whatever the edit held.
ADMINCONSOLE_API BOOL WriteJobCommands(conf_handle* job, const DistributionExecutionValues& values);

// ---- Trace page --------------------------------------------------------

struct DistributionTraceValues {
    int sprdTrace = 0;
    CString sprdMask;
    int stopBeforeStage = 0;
    int coreTrace = 0;
    int internalTrace = 0;
    CString internalMask;
    int snapshotTrace = 0;
    int cstTrace = 0;
    int preserveLogs = 0;
    CString localTrace;
    CString remoteTrace;
    CString transferQualifiers;
    CString replicationQualifiers;
};
ADMINCONSOLE_API BOOL ReadSprdTrace(conf_handle* distribution, DistributionTraceValues& values);
ADMINCONSOLE_API BOOL ReadJobTrace(conf_handle* job, DistributionTraceValues& values);
ADMINCONSOLE_API BOOL WriteSprdTrace(conf_handle* distribution,
                                     const DistributionTraceValues& values);
ADMINCONSOLE_API BOOL WriteJobTrace(conf_handle* job, const DistributionTraceValues& values);

// The highest stage the coordinator can be stopped before.
inline constexpr int kLastStopStage = 18;

// ---- Unicast page (the core's or an edge's job) --------------------------

// The number a text begins with, as C's atoi reads it (0 when none),
// clamped to the int range.
ADMINCONSOLE_API int LeadingNumber(const CString& text);

// The page's values are the job Performance page's: engineIndex is the
// list's selection (kEngineWideArea, kEngineExpress), bandwidthUnit the
// units list's text.
ADMINCONSOLE_API BOOL ReadDistributionUnicast(conf_handle* job, PerformanceValues& values);
// "Unicast Engine" is the selection + 1; an empty bandwidth stores style 0;
// a cleared Don't Compress File Types stores an empty list.
ADMINCONSOLE_API BOOL WriteDistributionUnicast(conf_handle* job, const PerformanceValues& values);

struct UnicastView {
    bool wideAreaGroups = true;  // compression, bandwidth, differential, SSL, integrity
    bool unixSecurity = false;   // "Unix File Security"
    bool absolute = false;       // 1010 and 1096
    bool relative = false;       // 1011 and 1085
    bool expression = false;     // 1012
    bool doNotCompressBox = false;
    bool doNotCompressWritable = false;
    bool minSizeEnabled = false;
};
ADMINCONSOLE_API UnicastView UnicastViewFor(const PerformanceValues& values);
// Turning Don't Compress File Types on over an empty list fills the
// default extensions.
ADMINCONSOLE_API void FillDefaultDoNotCompress(PerformanceValues& values);

// ---- Multicast page and engine panel -------------------------------------

// The maker's engine, the only entry of the engine list.
inline constexpr const char* kMulticastEngineText = "Vantorix - J-5 MC Engine";
// Said on the Multicast page: the coordinator sends every edge by unicast.
inline constexpr const char* kUnicastNoteText =
    "On this system a distribution reaches every edge by unicast: the multicast "
    "settings are kept with the job but change nothing.";
// The engine panel's rate units, in the list's order.
inline constexpr const wchar_t* kRateUnitTexts[] = {L"MByte/Sec", L"KByte/Sec", L"Mbit/Sec",
                                                    L"Kbit/Sec"};
enum MulticastRateStyle : int { kRateNone = 0, kRateAbsolute = 1, kRateExpression = 2 };

// What the engine panel edits; the page reads and writes it for the panel.
struct MulticastEngineValues {
    int bufferSize = 0;
    int serverTimeout = 0;
    int unitsIndex = 0;
    int rateStyle = kRateNone;
    int absoluteRate = 0;
    CString rateExpression;
    int packetRetries = 0;
    CString group;
    int port = 0;
};
// The connection server's port, else 2837.
ADMINCONSOLE_API int DefaultMulticastPort();

struct MulticastValues {
    int allEdges = 0;
    int edgeComplement = 0;
    int fileComplement = 0;
    int confirm = 0;
    CStringArray participants;
    CStringArray distributionList;
    int engine = -1;
    int minimalQuorum = 0;
    int gatherWait = 0;
    int maximizeWait = 0;
    int fileQuorum = 0;
    int minimumFileSize = 0;
    int maximumFileSize = 0;
    int packSize = 0;
    int packBufferSize = 0;
    int pack = 0;
    int packEncrypt = 0;
    int packCompress = 0;
    int timeToLive = 0;
    MulticastEngineValues panel;
};

// The units index of a stored code, compared exactly ("MBSec", "KBSec",
// "MbSec", "KbSec"); anything else is the first.
ADMINCONSOLE_API int RateUnitsIndexOf(const CString& code);
ADMINCONSOLE_API BOOL ReadMulticast(conf_handle* distribution, MulticastValues& values);
// The participants written are `checkedNames` (the list's checked lines).
ADMINCONSOLE_API BOOL WriteMulticast(conf_handle* distribution, const MulticastValues& values,
                                     const CStringArray& checkedNames);
// Per line of "Distribution list": whether it starts checked (All Edges, or
// named among the participants without case).
ADMINCONSOLE_API std::vector<bool> ParticipantChecks(const MulticastValues& values);

// All Edges clicked: set checks every line; clear turns Edge Level
// Complement on, so that one of the two stays on. Returns whether every
// line is to be checked.
ADMINCONSOLE_API bool AllEdgesClicked(MulticastValues& values);
// Edge Level Complement clicked: clear sets All Edges, which, as clicking
// All Edges does, checks every line. Returns whether every line is to be
// checked.
ADMINCONSOLE_API bool EdgeComplementClicked(MulticastValues& values);

// ---- Edge Information page (the current edge's job) --------------------

enum EdgeInfoKey : int32_t {
    kKeyEdgeTargetDir = 55,
    kKeyEdgeUserName = 602,
    kKeyEdgePassword = 603,
    kKeyEdgeDomain = 604,
};

// The password stays in memory only: no trace or message shows it.
struct EdgeInfoValues {
    CString user;
    CString password;
    CString domain;
    CString targetDirectory;
};
ADMINCONSOLE_API BOOL ReadEdgeInfo(conf_handle* edge, EdgeInfoValues& values);
ADMINCONSOLE_API BOOL WriteEdgeInfo(conf_handle* edge, const EdgeInfoValues& values);
// Browsing the edge needs a connected center of 2.025 or newer, outside a
// view.
ADMINCONSOLE_API bool EdgeBrowseAllowed(BOOL connected, BOOL viewOnly, double centerVersion);
