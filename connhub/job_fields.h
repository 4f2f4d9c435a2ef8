// Constants of the job file (job.cf) fields the server reads and writes.
#pragma once

#include <cstdint>

namespace connhub::job {

enum JobField : int32_t {
    kIsUpload = 51,
    kRemoteNode = 54,
    kTargetDir = 55,
    kListSource = 79,
    kListName = 80,
    kJobSourceList = 81,
    kUseSsl = 127,
    kUdlStyle = 138,
    kIncludeNonRecursive = 171,
    kIncludeRecursive = 172,
    kExcludeNonRecursive = 173,
    kExcludeRecursive = 174,
    kMultiStreamingState = 365,
    kMultiStreamsActualNumber = 366,
    kFilesPerStream = 367,
    kCopiedFilesPerStream = 368,
    kFailedFilesPerStream = 369,
    kTotalTransferedFiles = 371,
    kTotalTransferedFailedFiles = 375,
    kReplicationMsg = 401,
    kState = 402,
    kSubmitTime = 457,
    kReplicationName = 502,
    kCoreApplicationType = 505,
    kSourceFilesToReplicate = 552,
    kTargetFilesToDeleteBefore = 554,
    kTargetFilesToReplicate = 555,
    kTargetFilesToDeleteAfter = 556,
    kUserName = 602,
    kPassword = 603,
    kDomain = 604,
    kSatelliteInfoPort = 622,
    kUseAlternatePorts = 623,
    kTotalBytesTransferred = 704,
    kLastMsg = 706,
    kExistingReports = 801,
    kTransferReports = 802,
    kSuccessExitName = 851,
    kSuccessExitParams = 852,
    kErrorExitName = 853,
    kErrorExitParams = 854,
    kAbortExitName = 855,
    kAbortExitParams = 856,
    kRealTimeEnabled = 1051,
    kSendTimeout = 1101,
    kRecvTimeout = 1102,
    kConnectTimeout = 1103,
    kRbEnabled = 1151,
    kRbRecordingDir = 1152,
    kRbEncryptData = 1153,
    kRbCompressData = 1154,
    kRbSchedType = 1155,
    kRbSavedJobId = 1159,
};

// The client section of the SSL configuration.
inline constexpr int32_t kClientUseAltCertKey = 31;

}  // namespace connhub::job
