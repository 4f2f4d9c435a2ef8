#include "core/distributions/detail_distribution_doc.h"

#include "baselib.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "plantables.h"

namespace {

constexpr const char* kCaption = "Distribution Detail";

void TraceReport(const CString& text, const char* caption) {
    new_dbg_str(kConsoleTraceMask, "%s: %s\n%s\n", caption, text.utf8_str().data(),
                err_get_error_msg());
}

DistributionDocReporter g_reporter = TraceReport;

// The distribution job file's keys read.
enum JobKey : int32_t {
    kMessage = 52,
    kStage = 53,
    kSourceDirectory = 101,
    kEdgesList = 104,
    kDistributionType = 107,
    kEdgeLevelComplement = 125,
    kFileLevelComplement = 126,
    kMulticastEngine = 208,
    kTargetDirsList = 260,
    kPreCommand = 451,
    kPreCommandParam = 452,
    kPostCommand = 501,
    kPostCommandParam = 502,
    kUniqueId = 601,
    kName = 602,
    kDescription = 603,
    kTotalEdges = 651,
    kRunningEdges = 652,
    kCompletedEdges = 653,
    kFailedEdges = 654,
    kAbortedEdges = 655,
    kUnicastEdges = 656,
    kMulticastEdges = 657,
    kFilesInMulticast = 658,
    kMulticastFilesProgress = 659,
    kTotalMulticastBytes = 660,
    kMulticastBytesProgress = 661,
    kPackedFiles = 662,
    kUnicastTransferProgress = 663,
    kPackedFilesProgress = 664,
    kExistingReports = 721,
};

// The scheduler's query fields read.
enum SchedulerKey : int32_t {
    kState = 10103,
    kPriority = 10202,
    kRunOption = 10401,
    kEveryMinutes = 10403,
    kDailyHour = 10404,
    kDailyMinute = 10405,
    kWeekly = 10406,
    kTriggerFile = 10409,
    kRunType = 10411,
    kMultipleDaily = 10417,
    kSubmitTime = 10501,
    kNextSchedule = 10503,
    kRetries = 10504,
    kEndTime = 10507,
    kExitMessage = 10706,
};

// From this stage on the distribution has reached its transfer and the
// multicast progress counters mean something.
constexpr int kTransferStage = 13;
constexpr int kHoldState = 8;

void TraceReadFailure(const char* kind, int32_t key) {
    new_dbg_str(kConsoleTraceMask,
                "DetailDistributionDoc:: Error conf_get_%s_field_by_const %d\n%s\n", kind, key,
                err_get_error_msg());
}

BOOL ReadInt(conf_handle* handle, int32_t key, int& value) {
    int32_t read = 0;
    if (!conf_get_int_field_by_const(handle, key, &read)) {
        TraceReadFailure("int", key);
        return FALSE;
    }
    value = read;
    return TRUE;
}

BOOL ReadBool(conf_handle* handle, int32_t key, BOOL& value) {
    int32_t read = 0;
    if (!conf_get_bool_field_by_const(handle, key, &read)) {
        TraceReadFailure("bool", key);
        return FALSE;
    }
    value = read != 0 ? TRUE : FALSE;
    return TRUE;
}

BOOL ReadString(conf_handle* handle, int32_t key, CString& value) {
    char* read = nullptr;
    if (!conf_get_string_field_by_const(handle, key, &read)) {
        TraceReadFailure("string", key);
        return FALSE;
    }
    value = CString::FromUTF8(read != nullptr ? read : "");
    return TRUE;
}

// Refills `values` only when the list has an entry: an empty answer keeps
// what was shown.
BOOL ReadNonEmptyList(conf_handle* handle, int32_t key, CStringArray& values) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) {
        TraceReadFailure("ml_string", key);
        return FALSE;
    }
    if (list != nullptr && list[0] != nullptr) Copy_ml_to_CStringArray(list, values);
    return TRUE;
}

BOOL ReadLargeCount(conf_handle* handle, int32_t key, CString& value) {
    cvbn* count = nullptr;
    char text[CVBN_TEXT_SIZE] = {};
    const bool read = conf_get_big_int_field_by_const(handle, key, &count) && count != nullptr &&
                      cvbn_toasc(count, text);
    if (count != nullptr) cvbn_free_handle(count);
    if (!read) {
        TraceReadFailure("big_int", key);
        return FALSE;
    }
    value = CString::FromUTF8(text);
    return TRUE;
}

// "0830" reads "08:30"; an entry with a ":" or shorter than two
// characters stays as it is.
CString DailyEntry(const char* entry) {
    CString text = CString::FromUTF8(entry);
    if (text.Find(':') != wxNOT_FOUND || text.length() < 2) return text;
    return text.Left(2) + ":" + text.Mid(2);
}

}  // namespace

DistributionDocReporter SetDetailDistributionDocReporter(DistributionDocReporter reporter) {
    DistributionDocReporter previous = g_reporter;
    g_reporter = reporter != nullptr ? reporter : TraceReport;
    return previous;
}

CDetailDistributionDoc::CDetailDistributionDoc() {
    conf_handle* job = nullptr;
    conf_handle* scheduler = nullptr;
    const bool bound =
        conf_allocate_handle(&job) &&
        conf_set_table(job, keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()) &&
        conf_allocate_handle(&scheduler) &&
        conf_set_table(scheduler, get_query_fields_table(), get_Num_QueryFields());
    if (!bound) {
        if (job != nullptr) conf_free_handle(&job);
        if (scheduler != nullptr) conf_free_handle(&scheduler);
        g_reporter("Configuration Error.", kCaption);
        return;
    }
    m_jobHandle = job;
    m_schedulerHandle = scheduler;
}

CDetailDistributionDoc::~CDetailDistributionDoc() {
    if (m_jobHandle != nullptr) conf_free_handle(&m_jobHandle);
    if (m_schedulerHandle != nullptr) conf_free_handle(&m_schedulerHandle);
}

BOOL CDetailDistributionDoc::GetDetailData(const char* jobBuffer, const char* schedulerBuffer,
                                           int minutesFromGmt) {
    if (!IsBound() || jobBuffer == nullptr || schedulerBuffer == nullptr) {
        new_dbg_str(kConsoleTraceMask, "Error in querying distribution detail data.\n%s\n",
                    err_get_error_msg());
        return FALSE;
    }
    if (!conf_read_buffer_to_handle(m_jobHandle, jobBuffer) ||
        !conf_read_buffer_to_handle(m_schedulerHandle, schedulerBuffer)) {
        g_reporter("Configuration Error.", kCaption);
        return FALSE;
    }
    return ReadSchedulerFields(minutesFromGmt) && ReadScheduleType() && ReadJobFields();
}

BOOL CDetailDistributionDoc::ReadSchedulerFields(int minutesFromGmt) {
    conf_handle* handle = m_schedulerHandle;
    char* message = nullptr;
    if (!conf_get_ml_string_field_by_const_as_string(handle, kExitMessage, &message)) {
        TraceReadFailure("ml_string", kExitMessage);
        return FALSE;
    }
    m_exitMessage = CString::FromUTF8(message != nullptr ? message : "");
    cv_free(&message);
    NormalizeNewLines(m_exitMessage);
    if (!ReadInt(handle, kRunType, m_runType) || !ReadInt(handle, kState, m_state)) return FALSE;
    m_stateText = CString::FromUTF8(enum_to_state(m_state, m_runType));
    int submit = 0;
    int end = 0;
    int next = 0;
    if (!ReadInt(handle, kPriority, m_priority) || !ReadInt(handle, kRetries, m_retries) ||
        !ReadInt(handle, kSubmitTime, submit) || !ReadInt(handle, kEndTime, end) ||
        !ReadInt(handle, kNextSchedule, next)) {
        return FALSE;
    }
    m_submitTime = TimeToCString(submit, minutesFromGmt, TRUE);
    m_endTime = TimeToCString(end, minutesFromGmt, TRUE);
    if (next != 0) {
        m_nextSchedule = TimeToCString(next, minutesFromGmt, TRUE);
    } else {
        m_nextSchedule = m_state == kHoldState ? "Indefinitely" : "Not Scheduled";
    }
    return TRUE;
}

BOOL CDetailDistributionDoc::ReadScheduleType() {
    conf_handle* handle = m_schedulerHandle;
    if (!ReadInt(handle, kRunOption, m_runOption)) return FALSE;
    m_scheduleType.clear();
    switch (m_runOption) {
        case 0:
            m_scheduleType = "Immediate";
            break;
        case 1:
            m_scheduleType = "Once";
            break;
        case 2:
            if (!ReadInt(handle, kEveryMinutes, m_everyMinutes)) return FALSE;
            m_scheduleType = CString::Format("Every %d minutes", m_everyMinutes);
            break;
        case 3: {
            char** entries = nullptr;
            if (!conf_get_ml_string_field_by_const(handle, kMultipleDaily, &entries)) {
                TraceReadFailure("ml_string", kMultipleDaily);
                return FALSE;
            }
            if (entries != nullptr && entries[0] != nullptr) {
                m_scheduleType = "Daily at: ";
                for (char** entry = entries; *entry != nullptr; ++entry) {
                    if (entry != entries) m_scheduleType += ", ";
                    m_scheduleType += DailyEntry(*entry);
                }
                break;
            }
            if (!ReadInt(handle, kDailyHour, m_dailyHour) ||
                !ReadInt(handle, kDailyMinute, m_dailyMinute)) {
                return FALSE;
            }
            m_scheduleType = CString::Format("Daily at %02d:%02d", m_dailyHour, m_dailyMinute);
            break;
        }
        case 4: {
            if (!ReadString(handle, kWeekly, m_weekly)) return FALSE;
            // parse_weekly answers in a buffer of this thread: copied at once.
            const CStringToUTF8 weekly(m_weekly);
            const char* days = parse_weekly(weekly.c_str() != nullptr ? weekly.c_str() : "");
            m_scheduleType = "Weekly on: " + CString::FromUTF8(days != nullptr ? days : "");
            break;
        }
        case 5:
            if (!ReadString(handle, kTriggerFile, m_triggerFile)) return FALSE;
            m_scheduleType = "By Trigger file - " + m_triggerFile;
            break;
        case 10:
            m_scheduleType = "On Demand";
            break;
        default:
            break;
    }
    return TRUE;
}

BOOL CDetailDistributionDoc::ReadJobFields() {
    conf_handle* handle = m_jobHandle;
    int engine = 0;
    if (!ReadString(handle, kUniqueId, m_uniqueId) || !ReadString(handle, kName, m_name) ||
        !ReadInt(handle, kStage, m_stage)) {
        return FALSE;
    }
    m_stageText = CString::FromUTF8(enum_to_sprd_stage(m_stage));
    if (!ReadString(handle, kSourceDirectory, m_sourceDirectory) ||
        !ReadInt(handle, kMulticastEngine, engine)) {
        return FALSE;
    }
    m_multicastEngine = GetMulticastEngineName(engine);
    if (!ReadBool(handle, kEdgeLevelComplement, m_edgeLevelComplement) ||
        !ReadBool(handle, kFileLevelComplement, m_fileLevelComplement) ||
        !ReadInt(handle, kTotalEdges, m_totalEdges) ||
        !ReadInt(handle, kRunningEdges, m_runningEdges) ||
        !ReadInt(handle, kCompletedEdges, m_completedEdges) ||
        !ReadInt(handle, kAbortedEdges, m_abortedEdges) ||
        !ReadInt(handle, kFailedEdges, m_failedEdges) ||
        !ReadInt(handle, kMulticastEdges, m_multicastEdges)) {
        return FALSE;
    }
    if (m_stage >= kTransferStage) {
        if (!ReadInt(handle, kFilesInMulticast, m_filesInMulticast)) return FALSE;
        if (m_filesInMulticast >= 1 &&
            (!ReadInt(handle, kMulticastFilesProgress, m_multicastFilesProgress) ||
             !ReadLargeCount(handle, kMulticastBytesProgress, m_multicastBytesProgress) ||
             !ReadLargeCount(handle, kTotalMulticastBytes, m_totalMulticastBytes))) {
            return FALSE;
        }
        if (!ReadInt(handle, kPackedFiles, m_packedFiles) ||
            !ReadInt(handle, kPackedFilesProgress, m_packedFilesProgress)) {
            return FALSE;
        }
    }
    return ReadInt(handle, kUnicastEdges, m_unicastEdges) &&
           ReadInt(handle, kUnicastTransferProgress, m_unicastTransferProgress) &&
           ReadString(handle, kDescription, m_description) &&
           ReadNonEmptyList(handle, kEdgesList, m_edgesList) &&
           ReadNonEmptyList(handle, kTargetDirsList, m_targetDirsList) &&
           ReadString(handle, kMessage, m_message) &&
           ReadString(handle, kPreCommand, m_preCommand) &&
           ReadString(handle, kPreCommandParam, m_preCommandParam) &&
           ReadString(handle, kPostCommand, m_postCommand) &&
           ReadString(handle, kPostCommandParam, m_postCommandParam) &&
           ReadInt(handle, kDistributionType, m_distributionType) &&
           ReadInt(handle, kExistingReports, m_existingReports);
}
