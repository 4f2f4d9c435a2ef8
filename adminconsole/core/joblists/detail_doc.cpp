#include "core/joblists/detail_doc.h"

#include <algorithm>
#include <new>

#include "baselib.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/edition_words.h"
#include "core/shell/ml_lists.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "plantables.h"
#include "shell/console_titles.h"

namespace {

constexpr int kOutOfMemory = 4097;  // "out of memory (%s at %s-%d)"

void TraceReport(const CString& text, const char* caption) {
    new_dbg_str(kConsoleTraceMask, "%s: %s\n%s\n", caption, text.utf8_str().data(),
                err_get_error_msg());
}

DetailDocReporter g_reporter = TraceReport;

void Report(const CString& text, const char* caption) {
    g_reporter(text, caption);
}

// The fields read, by their constants in the two key tables.
enum DetailKey : int32_t {
    kIsUpload = 51,
    kRemoteNode = 54,
    kTargetDir = 55,
    kLogic = 60,
    kUseExpressTransfer = 107,
    kUnicastEngine = 108,
    kPreLocalCommand = 201,
    kPostLocalCommand = 251,
    kRemoteOs = 362,
    kStreamStates = 365,
    kFilesPerStream = 367,
    kCopiedFilesPerStream = 368,
    kFailedFilesPerStream = 369,
    kTransferredFiles = 371,
    kFailedFiles = 375,
    kStage = 402,
    kTransferSubStage = 403,
    kName = 502,
    kDescription = 503,
    kSourceFilesToReplicate = 552,
    kTargetFilesToReplicate = 555,
    kSourceFiles = 652,
    kBytesTransferred = 704,
    kExistingReports = 801,
    kTransferReports = 802,
    kActualStreams = 1063,
    kAccumulatedDeleted = 1064,
    kBytesToTransfer = 1065,
    kRecordStatus = 1161,
    kRecordMessage = 1162,
    kRecordStartTime = 1163,
    kRecordEndTime = 1164,
    kRecordFileIndex = 1165,
    kRecordFileTotal = 1166,
    kSchedulerState = 10103,
    kNextSchedule = 10503,
    kRetries = 10504,
    kExitMessage = 10706,
    kApplicationType = 10708,
};

constexpr int kTransferStage = 6;
constexpr int kHoldState = 8;

BOOL ReadInt(conf_handle* handle, int32_t key, int& value) {
    int32_t read = 0;
    if (!conf_get_int_field_by_const(handle, key, &read)) return FALSE;
    value = read;
    return TRUE;
}

BOOL ReadBool(conf_handle* handle, int32_t key, BOOL& value) {
    int32_t read = 0;
    if (!conf_get_bool_field_by_const(handle, key, &read)) return FALSE;
    value = read != 0 ? TRUE : FALSE;
    return TRUE;
}

BOOL ReadString(conf_handle* handle, int32_t key, CString& value) {
    char* read = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &read)) return FALSE;
    value = CString::FromUTF8(read != nullptr ? read : "");
    return TRUE;
}

BOOL ReadStrings(conf_handle* handle, int32_t key, CStringArray& values) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) return FALSE;
    Copy_ml_to_CStringArray(list, values);
    return TRUE;
}

BOOL ReadLargeCount(conf_handle* handle, int32_t key, cvbn* count, CString& value) {
    if (!conf_get_big_int_field_by_const(handle, key, &count)) return FALSE;
    char text[CVBN_TEXT_SIZE] = {};
    if (!cvbn_toasc(count, text)) return FALSE;
    value = CString::FromUTF8(text);
    return TRUE;
}

BOOL ReadCommands(conf_handle* handle, int32_t first, CommandStrings& commands) {
    return ReadString(handle, first, commands.localCommand) &&
           ReadString(handle, first + 1, commands.localParameter) &&
           ReadString(handle, first + 2, commands.remoteCommand) &&
           ReadString(handle, first + 3, commands.remoteParameter);
}

}  // namespace

DetailDocReporter SetDetailDocReporter(DetailDocReporter reporter) {
    DetailDocReporter previous = g_reporter;
    g_reporter = reporter != nullptr ? reporter : TraceReport;
    return previous;
}

CDetailDoc::CDetailDoc() {
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle) ||
        !conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()) ||
        !conf_set_table(handle, get_query_fields_table(), get_Num_QueryFields())) {
        if (handle != nullptr) conf_free_handle(&handle);
        Report("Configuration Error.", "");
        return;
    }
    m_handle = handle;
}

CDetailDoc::~CDetailDoc() {
    if (m_handle != nullptr) conf_free_handle(&m_handle);
}

int CDetailDoc::GetStreamCount() const {
    size_t streams = static_cast<size_t>(std::max(m_actualStreams, 0));
    for (const std::vector<int>* values :
         {&m_filesPerStream, &m_copiedFilesPerStream, &m_failedFilesPerStream, &m_streamStates}) {
        streams = std::min(streams, values->size());
    }
    return static_cast<int>(streams);
}

BOOL CDetailDoc::ReadStreamFields() {
    new_dbg_str(kConsoleTraceMask, "->CDetailDoc::Stream fields \n");
    if (!ReadInt(m_handle, kActualStreams, m_actualStreams)) return FALSE;
    const struct {
        int32_t key;
        std::vector<int>* values;
    } arrays[] = {{kFilesPerStream, &m_filesPerStream},
                  {kCopiedFilesPerStream, &m_copiedFilesPerStream},
                  {kFailedFilesPerStream, &m_failedFilesPerStream},
                  {kStreamStates, &m_streamStates}};
    for (const auto& array : arrays) {
        int32_t* values = nullptr;
        int32_t count = 0;
        if (!conf_get_ml_int_field_by_const(m_handle, array.key, &values, &count)) return FALSE;
        try {
            array.values->assign(values, values + std::max(count, 0));
        } catch (const std::bad_alloc&) {
            array.values->clear();
            err_set_error(kOutOfMemory, "GetDetailData", __FILE__, __LINE__);
            Report(CString(), "E8F8B765");
            return FALSE;
        }
    }
    return ReadStrings(m_handle, kSourceFiles, m_sourceFileNames);
}

BOOL CDetailDoc::GetDetailData(const char* buffer) {
    if (buffer == nullptr) {
        new_dbg_str(kConsoleTraceMask, "GetDetailData::buffer is NULL \n");
        return FALSE;
    }
    if (m_handle == nullptr || !conf_read_buffer_to_handle(m_handle, buffer)) return FALSE;
    CString remoteOs;
    if (!ReadBool(m_handle, kIsUpload, m_isUpload) || !ReadInt(m_handle, kLogic, m_logic) ||
        !ReadString(m_handle, kName, m_name) ||
        !ReadString(m_handle, kDescription, m_description) ||
        !ReadString(m_handle, kRemoteNode, m_remoteHost) ||
        !ReadString(m_handle, kRemoteOs, remoteOs)) {
        return FALSE;
    }
    m_remoteIsUnix = IsUnixPlatform(remoteOs);
    if (!ReadString(m_handle, kTargetDir, m_targetDir) ||
        !ReadInt(m_handle, kRetries, m_recoveryAttempts)) {
        return FALSE;
    }
    char* message = nullptr;
    if (!conf_get_ml_string_field_by_const_as_string(m_handle, kExitMessage, &message)) {
        return FALSE;
    }
    m_systemMessage = CString::FromUTF8(message != nullptr ? message : "");
    cv_free(&message);
    NormalizeNewLines(m_systemMessage);
    if (!ReadInt(m_handle, kExistingReports, m_existingReports) ||
        !ReadStrings(m_handle, kTransferReports, m_transferReports) ||
        !ReadInt(m_handle, kSourceFilesToReplicate, m_sourceFilesToReplicate) ||
        !ReadInt(m_handle, kTargetFilesToReplicate, m_targetFilesToReplicate) ||
        !ReadInt(m_handle, kAccumulatedDeleted, m_accumulatedDeleted) ||
        !ReadInt(m_handle, kTransferredFiles, m_transferredFiles) ||
        !ReadInt(m_handle, kFailedFiles, m_failedFiles)) {
        return FALSE;
    }
    cvbn* count = cvbn_allocate_handle();
    if (count == nullptr) return FALSE;
    BOOL counted = ReadLargeCount(m_handle, kBytesTransferred, count, m_bytesTransferred) &&
                   ReadLargeCount(m_handle, kBytesToTransfer, count, m_bytesToTransfer);
    cvbn_free_handle(count);
    if (!counted || !ReadInt(m_handle, kStage, m_stage) ||
        !ReadInt(m_handle, kTransferSubStage, m_transferSubStage) ||
        !ReadInt(m_handle, kApplicationType, m_applicationType) ||
        !ReadInt(m_handle, kSchedulerState, m_schedulerState)) {
        return FALSE;
    }
    m_displayStage = GetReplicationDisplayStage(m_schedulerState, m_stage);
    if (!ReadBool(m_handle, kUseExpressTransfer, m_useExpressTransfer) ||
        !ReadInt(m_handle, kUnicastEngine, m_unicastEngine)) {
        return FALSE;
    }
    if (m_displayStage == kTransferStage && !ReadStreamFields()) return FALSE;
    if (!ReadCommands(m_handle, kPreLocalCommand, m_preCommands) ||
        !ReadCommands(m_handle, kPostLocalCommand, m_postCommands)) {
        return FALSE;
    }
    if (m_schedulerState == kHoldState && !ReadInt(m_handle, kNextSchedule, m_nextSchedule)) {
        return FALSE;
    }
    return ReadInt(m_handle, kRecordStatus, m_recordStatus) &&
           ReadString(m_handle, kRecordMessage, m_recordMessage) &&
           ReadInt(m_handle, kRecordStartTime, m_recordStartTime) &&
           ReadInt(m_handle, kRecordEndTime, m_recordEndTime) &&
           ReadInt(m_handle, kRecordFileIndex, m_recordFileIndex) &&
           ReadInt(m_handle, kRecordFileTotal, m_recordFileTotal);
}
