#include "core/distributions/detail_distribution_doc.h"

#include "baselib.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/key_io.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "plantables.h"

namespace {

constexpr const char* kCaption = "Distribution Detail";
constexpr TracedKeys kKeys{"DetailDistributionDoc"};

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

// Refills `values` only when the list has an entry: an empty answer keeps
// what was shown.
BOOL ReadNonEmptyList(conf_handle* handle, int32_t key, CStringArray& values) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, key, &list)) {
        kKeys.Failed("ml_string", key);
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
        kKeys.Failed("big_int", key);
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
        kKeys.Failed("ml_string", kExitMessage);
        return FALSE;
    }
    m_exitMessage = CString::FromUTF8(message != nullptr ? message : "");
    cv_free(&message);
    NormalizeNewLines(m_exitMessage);
    if (!kKeys.Int(handle, kRunType, m_runType) || !kKeys.Int(handle, kState, m_state))
        return FALSE;
    m_stateText = CString::FromUTF8(enum_to_state(m_state, m_runType));
    int submit = 0;
    int end = 0;
    int next = 0;
    if (!kKeys.Int(handle, kPriority, m_priority) || !kKeys.Int(handle, kRetries, m_retries) ||
        !kKeys.Int(handle, kSubmitTime, submit) || !kKeys.Int(handle, kEndTime, end) ||
        !kKeys.Int(handle, kNextSchedule, next)) {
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
    if (!kKeys.Int(handle, kRunOption, m_runOption)) return FALSE;
    m_scheduleType.clear();
    switch (m_runOption) {
        case 0:
            m_scheduleType = "Immediate";
            break;
        case 1:
            m_scheduleType = "Once";
            break;
        case 2:
            if (!kKeys.Int(handle, kEveryMinutes, m_everyMinutes)) return FALSE;
            m_scheduleType = CString::Format("Every %d minutes", m_everyMinutes);
            break;
        case 3: {
            char** entries = nullptr;
            if (!conf_get_ml_string_field_by_const(handle, kMultipleDaily, &entries)) {
                kKeys.Failed("ml_string", kMultipleDaily);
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
            if (!kKeys.Int(handle, kDailyHour, m_dailyHour) ||
                !kKeys.Int(handle, kDailyMinute, m_dailyMinute)) {
                return FALSE;
            }
            m_scheduleType = CString::Format("Daily at %02d:%02d", m_dailyHour, m_dailyMinute);
            break;
        }
        case 4: {
            if (!kKeys.Text(handle, kWeekly, m_weekly)) return FALSE;
            // parse_weekly answers in a buffer of this thread: copied at once.
            const CStringToUTF8 weekly(m_weekly);
            const char* days = parse_weekly(weekly.c_str() != nullptr ? weekly.c_str() : "");
            m_scheduleType = "Weekly on: " + CString::FromUTF8(days != nullptr ? days : "");
            break;
        }
        case 5:
            if (!kKeys.Text(handle, kTriggerFile, m_triggerFile)) return FALSE;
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
    if (!kKeys.Text(handle, kUniqueId, m_uniqueId) || !kKeys.Text(handle, kName, m_name) ||
        !kKeys.Int(handle, kStage, m_stage)) {
        return FALSE;
    }
    m_stageText = CString::FromUTF8(enum_to_sprd_stage(m_stage));
    if (!kKeys.Text(handle, kSourceDirectory, m_sourceDirectory) ||
        !kKeys.Int(handle, kMulticastEngine, engine)) {
        return FALSE;
    }
    m_multicastEngine = GetMulticastEngineName(engine);
    if (!kKeys.Bool(handle, kEdgeLevelComplement, m_edgeLevelComplement) ||
        !kKeys.Bool(handle, kFileLevelComplement, m_fileLevelComplement) ||
        !kKeys.Int(handle, kTotalEdges, m_totalEdges) ||
        !kKeys.Int(handle, kRunningEdges, m_runningEdges) ||
        !kKeys.Int(handle, kCompletedEdges, m_completedEdges) ||
        !kKeys.Int(handle, kAbortedEdges, m_abortedEdges) ||
        !kKeys.Int(handle, kFailedEdges, m_failedEdges) ||
        !kKeys.Int(handle, kMulticastEdges, m_multicastEdges)) {
        return FALSE;
    }
    if (m_stage >= kTransferStage) {
        if (!kKeys.Int(handle, kFilesInMulticast, m_filesInMulticast)) return FALSE;
        if (m_filesInMulticast >= 1 &&
            (!kKeys.Int(handle, kMulticastFilesProgress, m_multicastFilesProgress) ||
             !ReadLargeCount(handle, kMulticastBytesProgress, m_multicastBytesProgress) ||
             !ReadLargeCount(handle, kTotalMulticastBytes, m_totalMulticastBytes))) {
            return FALSE;
        }
        if (!kKeys.Int(handle, kPackedFiles, m_packedFiles) ||
            !kKeys.Int(handle, kPackedFilesProgress, m_packedFilesProgress)) {
            return FALSE;
        }
    }
    return kKeys.Int(handle, kUnicastEdges, m_unicastEdges) &&
           kKeys.Int(handle, kUnicastTransferProgress, m_unicastTransferProgress) &&
           kKeys.Text(handle, kDescription, m_description) &&
           ReadNonEmptyList(handle, kEdgesList, m_edgesList) &&
           ReadNonEmptyList(handle, kTargetDirsList, m_targetDirsList) &&
           kKeys.Text(handle, kMessage, m_message) &&
           kKeys.Text(handle, kPreCommand, m_preCommand) &&
           kKeys.Text(handle, kPreCommandParam, m_preCommandParam) &&
           kKeys.Text(handle, kPostCommand, m_postCommand) &&
           kKeys.Text(handle, kPostCommandParam, m_postCommandParam) &&
           kKeys.Int(handle, kDistributionType, m_distributionType) &&
           kKeys.Int(handle, kExistingReports, m_existingReports);
}
