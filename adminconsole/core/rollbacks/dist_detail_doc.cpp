#include "core/rollbacks/dist_detail_doc.h"

#include "baselib.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/key_io.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "plantables.h"

namespace {

constexpr const char* kCaption = "Distribution Rollback Details";
constexpr TracedKeys kKeys{"RollbackDistDetailDoc"};
constexpr int kHoldState = 8;

void TraceReport(const CString& text, const char* caption) {
    new_dbg_str(kConsoleTraceMask, "%s: %s\n%s\n", caption, text.utf8_str().data(),
                err_get_error_msg());
}

RollbackDistDocReporter g_reporter = TraceReport;

// The rollback job file's keys (below 10000) and the scheduler's query
// fields (10100 and up), one handle for both.
enum Key : int32_t {
    kName = 1,
    kUniqueId = 3,
    kCompletedEdges = 211,
    kRunningEdges = 212,
    kFailedEdges = 213,
    kAbortedEdges = 214,
    kRollbackStage = 217,
    kStateMessage = 218,
    kPreCommand = 441,
    kPreParameter = 442,
    kPostCommand = 471,
    kPostParameter = 472,
    kOriginalJob = 601,
    kExistingReports = 651,
    kState = 10103,
    kPriority = 10202,
    kRunType = 10411,
    kSubmitTime = 10501,
    kNextSchedule = 10503,
    kRetries = 10504,
    kEndTime = 10507,
    kExitMessage = 10706,
};

bool ReadLines(conf_handle* handle, int32_t key, CString& value) {
    char* read = nullptr;
    if (!conf_get_ml_string_field_by_const_as_string(handle, key, &read)) {
        kKeys.Failed("ml_string", key);
        return false;
    }
    value = CString::FromUTF8(read != nullptr ? read : "");
    conf_free_buffer(&read);
    return true;
}

bool ReadTime(conf_handle* handle, int32_t key, int minutesFromGmt, CString& text) {
    int time = 0;
    if (!kKeys.Int(handle, key, time)) return false;
    text = TimeToCString(time, minutesFromGmt, TRUE);
    return true;
}

}  // namespace

RollbackDistDocReporter SetRollbackDistDetailDocReporter(RollbackDistDocReporter reporter) {
    RollbackDistDocReporter previous = g_reporter;
    g_reporter = reporter != nullptr ? reporter : TraceReport;
    return previous;
}

CRollbackDistDetailDoc::CRollbackDistDetailDoc() {
    conf_handle* handle = nullptr;
    const bool bound = conf_allocate_handle(&handle) &&
                       conf_set_table(handle, GetDstrbRolbckTable(), GetDstrbRolbckNum()) &&
                       conf_set_table(handle, get_query_fields_table(), get_Num_QueryFields());
    if (!bound) {
        if (handle != nullptr) conf_free_handle(&handle);
        g_reporter("Configuration Error.", kCaption);
        return;
    }
    m_handle = handle;
}

CRollbackDistDetailDoc::~CRollbackDistDetailDoc() {
    if (m_handle != nullptr) conf_free_handle(&m_handle);
}

BOOL CRollbackDistDetailDoc::GetDetailData(const char* jobBuffer, const char* schedulerBuffer,
                                           int minutesFromGmt) {
    if (!IsBound() || jobBuffer == nullptr || schedulerBuffer == nullptr ||
        !conf_read_buffer_to_handle(m_handle, jobBuffer) ||
        !conf_read_buffer_to_handle(m_handle, schedulerBuffer)) {
        g_reporter("Configuration Error.", kCaption);
        return FALSE;
    }
    return ReadFields(minutesFromGmt) ? TRUE : FALSE;
}

BOOL CRollbackDistDetailDoc::ReadFields(int minutesFromGmt) {
    conf_handle* h = m_handle;
    if (!kKeys.Text(h, kName, m_name) || !kKeys.Int(h, kPriority, m_priority) ||
        !kKeys.Text(h, kUniqueId, m_uniqueId) ||
        !kKeys.Text(h, kOriginalJob, m_distributionJobId) || !kKeys.Int(h, kRunType, m_runType) ||
        !kKeys.Int(h, kState, m_state)) {
        return FALSE;
    }
    m_stateText = CString::FromUTF8(enum_to_state(m_state, m_runType));
    if (!kKeys.Text(h, kStateMessage, m_stateMessage) ||
        !ReadTime(h, kSubmitTime, minutesFromGmt, m_submitTime) ||
        !ReadTime(h, kEndTime, minutesFromGmt, m_endTime) ||
        !kKeys.Int(h, kRollbackStage, m_stage)) {
        return FALSE;
    }
    m_stageText = CString::FromUTF8(enum_to_rollback_sprd_stage(m_stage));
    int next = 0;
    if (!kKeys.Int(h, kExistingReports, m_existingReports) ||
        !kKeys.Int(h, kCompletedEdges, m_completedEdges) ||
        !kKeys.Int(h, kRunningEdges, m_runningEdges) ||
        !kKeys.Int(h, kFailedEdges, m_failedEdges) ||
        !kKeys.Int(h, kAbortedEdges, m_abortedEdges)) {
        return FALSE;
    }
    m_totalEdges = m_completedEdges + m_failedEdges + m_abortedEdges + m_runningEdges;
    if (!kKeys.Int(h, kNextSchedule, next)) return FALSE;
    if (next != 0) {
        m_scheduledText = TimeToCString(next, minutesFromGmt, TRUE);
    } else {
        m_scheduledText = m_state == kHoldState ? "Indefinitely" : "Not Scheduled";
    }
    if (!kKeys.Text(h, kPreCommand, m_centerPreCommand) ||
        !kKeys.Text(h, kPreParameter, m_centerPreParameter) ||
        !kKeys.Text(h, kPostCommand, m_centerPostCommand) ||
        !kKeys.Text(h, kPostParameter, m_centerPostParameter) ||
        !kKeys.Int(h, kRetries, m_attemptNumber) || !ReadLines(h, kExitMessage, m_systemMessage)) {
        return FALSE;
    }
    NormalizeNewLines(m_systemMessage);
    return TRUE;
}
