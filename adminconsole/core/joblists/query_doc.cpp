#include "core/joblists/query_doc.h"

#include <cwctype>
#include <limits>

#include "baselib/conf.h"
#include "baselib/debug.h"
#include "baselib/des.h"
#include "baselib/errors.h"
#include "core/jobdef/schedule_record.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/ml_lists.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "shell/communication.h"
#include "shell/console_titles.h"

namespace {

// Scheduler query fields.
enum : int32_t {
    kSchedState = 10103,
    kSchedHoldMode = 10109,
    kSchedPriority = 10202,
    kSchedJobId = 10203,
    kSchedFatherId = 10204,
    kSchedRunOption = 10401,
    kSchedHoldUntil = 10402,
    kSchedEveryMinutes = 10403,
    kSchedDailyHour = 10404,
    kSchedDailyMinute = 10405,
    kSchedWeekly = 10406,
    kSchedFilename = 10409,
    kSchedSatelliteFilename = 10410,
    kSchedRunType = 10411,
    kSchedContinuousUpdateColor = 10412,
    kSchedMultipleDaily = 10417,
    kSchedSubmitTime = 10501,
    kSchedNextSchedule = 10503,
    kSchedRetries = 10504,
    kSchedEndTime = 10507,
    kSchedExitMessage = 10706,
    kSchedApplicationType = 10708,
};

// job.cf.
enum : int32_t {
    kJobIsUpload = 51,
    kJobSourceDir = 52,
    kJobRemoteNode = 54,
    kJobTargetDir = 55,
    kJobControllerPlatform = 76,
    kJobExpressTransfer = 107,
    kJobUnicastEngine = 108,
    kJobPreLocalCommand = 201,
    kJobPreLocalParameter = 202,
    kJobPreRemoteCommand = 203,
    kJobPreRemoteParameter = 204,
    kJobPostLocalCommand = 251,
    kJobPostLocalParameter = 252,
    kJobPostRemoteCommand = 253,
    kJobPostRemoteParameter = 254,
    kJobRemoteOs = 362,
    kJobTransferredFiles = 371,
    kJobState = 402,
    kJobName = 502,
    kJobDescription = 503,
    kJobVersion = 504,
    kJobFilesToReplicate = 552,
    kJobTransferredBytes = 704,
    kJobExistingReports = 801,
    kJobTransferReports = 802,
    kJobDeletedFiles = 1064,
    kJobBytesToTransfer = 1065,
    kJobRollbackEnabled = 1151,
    kJobRecorderStatus = 1161,
};

// The distribution file.
enum : int32_t {
    kSprdStage = 53,
    kSprdSourceDirectory = 101,
    kSprdDistributionList = 104,
    kSprdDistributionType = 107,
    kSprdEdgeLevelComplement = 125,
    kSprdFileLevelComplement = 126,
    kSprdMulticastEngine = 208,
    kSprdMulticastList = 257,
    kSprdTargetsDirectoryList = 260,
    kSprdJobIdList = 262,
    kSprdPreviewType = 285,
    kSprdPreLocalCommand = 451,
    kSprdPreLocalParameter = 452,
    kSprdPostRemoteCommand = 501,
    kSprdPostRemoteParameter = 502,
    kSprdName = 602,
    kSprdDescription = 603,
    kSprdTotalEdges = 651,
    kSprdUnicastEdges = 656,
    kSprdMulticastEdges = 657,
    kSprdMulticastFiles = 658,
    kSprdMulticastFilesDone = 659,
    kSprdMulticastBytesTotal = 660,
    kSprdMulticastBytesDone = 661,
    kSprdUnicastProgress = 663,
    kSprdExistingReports = 721,
    kSprdRollbackEnabled = 801,
};

// The edge rollback file.
enum : int32_t {
    kEdgeRbName = 2,
    kEdgeRbDescription = 3,
    kEdgeRbState = 201,
    kEdgeRbRemoteOsType = 204,
    kEdgeRbSatellite = 601,
    kEdgeRbRecordingDir = 608,
    kEdgeRbTargetDir = 611,
    kEdgeRbWasUpload = 612,
    kEdgeRbProcessStatus = 618,
    kEdgeRbProcessMessage = 619,
    kEdgeRbProcessStartTime = 620,
    kEdgeRbProcessEndTime = 621,
    kEdgeRbProcessFileIndex = 622,
    kEdgeRbProcessFileTotal = 623,
    kEdgeRbExistingReports = 751,
};

// The distribution rollback file.
enum : int32_t {
    kDstrbRbName = 1,
    kDstrbRbDescription = 2,
    kDstrbRbState = 217,
    kDstrbRbExistingReports = 651,
};

// The multicast counters exist from this distribution stage on.
constexpr int kMulticastStage = 13;

// A handle bound to one key table with one text read into it; every read
// names the field it could not read in the trace.
class Reader {
  public:
    Reader(const char* what, bool traceStack) : what_(what), traceStack_(traceStack) {}
    ~Reader() { Free(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool Open(const cf_key_def* table, int count, const char* text) {
        return conf_allocate_handle(&handle_) && conf_set_table(handle_, table, count) &&
               conf_read_buffer_to_handle(handle_, text);
    }
    bool Free() {
        if (handle_ == nullptr) return true;
        return conf_free_handle(&handle_) != 0;
    }

    bool Int(int32_t constant, int& value) {
        int32_t number = 0;
        if (!Check(conf_get_int_field_by_const(handle_, constant, &number), constant)) return false;
        value = number;
        return true;
    }
    bool Bool(int32_t constant, BOOL& value) {
        int32_t flag = 0;
        if (!Check(conf_get_bool_field_by_const(handle_, constant, &flag), constant)) return false;
        value = flag ? TRUE : FALSE;
        return true;
    }
    bool Text(int32_t constant, CString& value) {
        char* text = nullptr;
        if (!Check(conf_get_string_field_by_const(handle_, constant, &text), constant))
            return false;
        value = text != nullptr ? CString(CStringU(text)) : CString();
        return true;
    }
    bool Lines(int32_t constant, CStringArray& value) {
        char** lines = nullptr;
        if (!Check(conf_get_ml_string_field_by_const(handle_, constant, &lines), constant)) {
            return false;
        }
        Copy_ml_to_CStringArray(lines, value);
        return true;
    }
    bool Joined(int32_t constant, const char* separator, CString& value) {
        char* text = nullptr;
        if (!Check(conf_get_ml_string_field_by_const_as_string_with_sep(handle_, constant, &text,
                                                                        separator),
                   constant)) {
            return false;
        }
        value = text != nullptr ? CString(CStringU(text)) : CString();
        cv_free(&text);
        return true;
    }
    // A 64-bit count as its decimal text.
    bool Count(int32_t constant, CString& value) {
        cvbn* count = nullptr;
        bool read = Check(conf_get_big_int_field_by_const(handle_, constant, &count), constant);
        char digits[CVBN_TEXT_SIZE] = {};
        if (read) read = cvbn_toasc(count, digits) != 0;
        cvbn_free_handle(count);
        if (read) value = CStringU(digits);
        return read;
    }
    // A read whose failure does not fail the parse.
    template <typename T>
    void Optional(bool (Reader::*read)(int32_t, T&), int32_t constant, T& value) {
        (this->*read)(constant, value);
    }

    conf_handle* handle() const { return handle_; }

  private:
    bool Check(int ok, int32_t constant) {
        if (ok) return true;
        new_dbg_str(kConsoleTraceMask, "CQueryDoc::GetQueryDataFromBuffer - %s field %d not read\n",
                    what_, constant);
        if (traceStack_) new_dbg_str(kConsoleTraceMask, "%s\n", err_get_error_msg());
        return false;
    }

    const char* what_;
    bool traceStack_;
    conf_handle* handle_ = nullptr;
};

bool IsDistributionType(int type) {
    return type == CVS_SPRD || type == CVS_SPRD_CONTINUOUS_UPDATE;
}
bool IsEdgeRollbackType(int type) {
    return type == CVS_QMT_CORE_ROLLBACK || type == CVS_EDGE_ROLLBACK ||
           type == CVS_J5_EDGE_ROLLBACK;
}

struct JobTable {
    const cf_key_def* rows;
    int count;
};

// The job file's key table by the exact application type.
JobTable TableOf(int type) {
    if (IsDistributionType(type)) {
        return {keytables_get_sprd_cf_table(), keytables_get_sprd_cf_keys_number()};
    }
    if (type == CVS_SPRD_ROLLBACK) return {GetDstrbRolbckTable(), GetDstrbRolbckNum()};
    if (IsEdgeRollbackType(type)) return {GetEdgeRolbckTable(), GetEdgeRolbckNum()};
    return {keytables_get_job_cf_table(), keytables_get_job_cf_keys_number()};
}

CString StageText(const char* text) {
    return text != nullptr ? CString(CStringU(text)) : CString();
}

bool ReadSchedule(Reader& in, QueryDocFields& job) {
    ScheduleStruct schedule;
    CStringArray daily;
    CString weekly;
    CString trigger;
    CString satelliteTrigger;
    schedule.run_option = job.m_runOption;
    bool read = in.Int(kSchedEveryMinutes, schedule.every_minutes) &&
                in.Int(kSchedDailyHour, schedule.daily.hour) &&
                in.Int(kSchedDailyMinute, schedule.daily.minute) &&
                in.Lines(kSchedMultipleDaily, daily) && in.Text(kSchedWeekly, weekly) &&
                in.Text(kSchedFilename, trigger) &&
                in.Text(kSchedSatelliteFilename, satelliteTrigger);
    if (!read) return false;
    // The record's texts are its own copies, as the documents keep them.
    if (!StringsArrayTo_Ml(daily, &schedule.daily_list)) return false;
    schedule.weekly = strdup(CStringToUTF8(weekly).c_str() ? CStringToUTF8(weekly).c_str() : "");
    schedule.trigger_file =
        strdup(CStringToUTF8(trigger).c_str() ? CStringToUTF8(trigger).c_str() : "");
    schedule.sattelite_trigger_file = strdup(
        CStringToUTF8(satelliteTrigger).c_str() ? CStringToUTF8(satelliteTrigger).c_str() : "");
    job.m_scheduleText = GetRunOptionAsString(schedule);
    FreeScheduleStruct(&schedule);
    return true;
}

bool ReadScheduler(const char* buffer, QueryDocFields& job) {
    const cf_key_def* table = nullptr;
    int count = 0;
    if (!GetSchedTable(&table, &count, FALSE)) return false;
    Reader in("scheduler", false);
    if (!in.Open(table, count, buffer)) return false;
    bool read = in.Text(kSchedJobId, job.m_jobId);
    if (read) job.m_jobNumber = JobNumberFromText(job.m_jobId);
    read = read && in.Text(kSchedFatherId, job.m_fatherId) &&
           in.Int(kSchedApplicationType, job.m_applicationType) &&
           in.Int(kSchedRunType, job.m_runType) &&
           in.Joined(kSchedExitMessage, "\n", job.m_exitMessage);
    if (read) NormalizeNewLines(job.m_exitMessage);
    read = read && in.Int(kSchedSubmitTime, job.m_submitTime) &&
           in.Int(kSchedEndTime, job.m_endTime) && in.Int(kSchedPriority, job.m_priority) &&
           in.Int(kSchedNextSchedule, job.m_nextSchedule) &&
           in.Int(kSchedHoldUntil, job.m_holdUntil) &&
           in.Int(kSchedContinuousUpdateColor, job.m_continuousUpdateColor) &&
           in.Int(kSchedState, job.m_state) && in.Int(kSchedHoldMode, job.m_holdMode) &&
           in.Int(kSchedRetries, job.m_retries) && in.Int(kSchedRunOption, job.m_runOption) &&
           ReadSchedule(in, job);
    return in.Free() && read;
}

bool ReadDistribution(Reader& in, QueryDocFields& job) {
    bool read = in.Text(kSprdDescription, job.m_description) && in.Text(kSprdName, job.m_name) &&
                in.Int(kSprdStage, job.m_jobStage);
    if (!read) return false;
    job.m_stageText = StageText(enum_to_sprd_stage(job.m_jobStage));
    read = in.Text(kSprdSourceDirectory, job.m_source) &&
           in.Int(kSprdMulticastEngine, job.m_multicastEngine) &&
           in.Int(kSprdPreviewType, job.m_previewType) &&
           in.Bool(kSprdEdgeLevelComplement, job.m_edgeLevelComplement) &&
           in.Bool(kSprdFileLevelComplement, job.m_fileLevelComplement) &&
           in.Int(kSprdTotalEdges, job.m_totalEdges) &&
           in.Int(kSprdMulticastEdges, job.m_multicastEdges) &&
           in.Int(kSprdUnicastEdges, job.m_unicastEdges) &&
           in.Int(kSprdDistributionType, job.m_distributionType) &&
           in.Int(kSprdExistingReports, job.m_existingReports) &&
           in.Joined(kSprdDistributionList, ", ", job.m_remote) &&
           in.Lines(kSprdDistributionList, job.m_edges) &&
           in.Lines(kSprdJobIdList, job.m_edgeJobIds) &&
           in.Lines(kSprdMulticastList, job.m_multicastEdgesList) &&
           in.Lines(kSprdTargetsDirectoryList, job.m_targetDirectories) &&
           in.Joined(kSprdTargetsDirectoryList, ", ", job.m_target);
    if (!read) return false;
    // Before the multicast stage the file's counters are not the job's.
    job.m_multicastFiles = 0;
    job.m_multicastFilesDone = 0;
    if (job.m_jobStage >= kMulticastStage) {
        read = in.Int(kSprdMulticastFiles, job.m_multicastFiles) &&
               in.Int(kSprdMulticastFilesDone, job.m_multicastFilesDone) &&
               in.Count(kSprdMulticastBytesDone, job.m_multicastBytesDone) &&
               in.Count(kSprdMulticastBytesTotal, job.m_multicastBytesTotal);
        if (!read) return false;
    }
    read = in.Int(kSprdUnicastProgress, job.m_unicastProgress) &&
           in.Text(kSprdPreLocalCommand, job.m_preLocalCommand) &&
           in.Text(kSprdPreLocalParameter, job.m_preLocalParameter) &&
           in.Text(kSprdPostRemoteCommand, job.m_postLocalCommand) &&
           in.Text(kSprdPostRemoteParameter, job.m_postLocalParameter) &&
           in.Bool(kSprdRollbackEnabled, job.m_rollbackEnabled);
    if (read && job.m_rollbackEnabled) job.m_rollbackRealTime = TRUE;
    new_dbg_str(kConsoleTraceMask, "CQueryDoc - distribution %s stage %d\n",
                static_cast<const char*>(job.m_jobId.utf8_str()), job.m_jobStage);
    return read;
}

bool ReadEdgeRollback(Reader& in, QueryDocFields& job) {
    bool read =
        in.Int(kEdgeRbExistingReports, job.m_existingReports) && in.Text(kEdgeRbName, job.m_name) &&
        in.Text(kEdgeRbDescription, job.m_description) && in.Bool(kEdgeRbWasUpload, job.m_upload) &&
        in.Int(kEdgeRbRemoteOsType, job.m_controllerPlatform) &&
        in.Text(kEdgeRbTargetDir, job.m_target) && in.Text(kEdgeRbRecordingDir, job.m_source) &&
        in.Text(kEdgeRbSatellite, job.m_remote) && in.Int(kEdgeRbState, job.m_jobStage);
    if (!read) return false;
    job.m_stageText = StageText(enum_to_rollback_stage(job.m_jobStage));
    in.Optional(&Reader::Int, kEdgeRbProcessStatus, job.m_recorderStatus);
    in.Optional(&Reader::Int, kEdgeRbProcessFileIndex, job.m_recorderFileIndex);
    in.Optional(&Reader::Int, kEdgeRbProcessFileTotal, job.m_recorderFileTotal);
    in.Optional(&Reader::Int, kEdgeRbProcessStartTime, job.m_recorderStartTime);
    in.Optional(&Reader::Int, kEdgeRbProcessEndTime, job.m_recorderEndTime);
    if (!in.Text(kEdgeRbProcessMessage, job.m_recorderMessage)) job.m_recorderMessage.clear();
    return true;
}

bool ReadDistributionRollback(Reader& in, QueryDocFields& job) {
    bool read = in.Int(kDstrbRbExistingReports, job.m_existingReports) &&
                in.Text(kDstrbRbName, job.m_name) &&
                in.Text(kDstrbRbDescription, job.m_description) &&
                in.Int(kDstrbRbState, job.m_jobStage);
    if (read) job.m_stageText = StageText(enum_to_rollback_sprd_stage(job.m_jobStage));
    return read;
}

bool ReadReplication(Reader& in, QueryDocFields& job, CCommunication* session) {
    CString remoteOs;
    CString controllerPlatform;
    bool read = in.Text(kJobName, job.m_name) && in.Text(kJobDescription, job.m_description) &&
                in.Text(kJobVersion, job.m_version) &&
                in.Bool(kJobExpressTransfer, job.m_expressTransfer) &&
                in.Int(kJobUnicastEngine, job.m_unicastEngine) &&
                in.Bool(kJobIsUpload, job.m_upload) && in.Text(kJobRemoteOs, remoteOs);
    if (!read) return false;
    job.m_remotePlatform = IsUnixPlatform(remoteOs) ? 1 : 0;
    read = in.Text(kJobTargetDir, job.m_target) && in.Text(kJobSourceDir, job.m_source) &&
           in.Text(kJobRemoteNode, job.m_remote) &&
           in.Text(kJobControllerPlatform, controllerPlatform);
    if (!read) return false;
    job.m_controllerPlatform = IsUnixPlatform(controllerPlatform) ? 1 : 0;
    read = in.Int(kJobFilesToReplicate, job.m_filesToReplicate) &&
           in.Int(kJobDeletedFiles, job.m_deletedFiles) &&
           in.Int(kJobTransferredFiles, job.m_transferredFiles) &&
           in.Count(kJobTransferredBytes, job.m_transferredBytes) &&
           in.Count(kJobBytesToTransfer, job.m_bytesToTransfer) &&
           in.Int(kJobExistingReports, job.m_existingReports) &&
           in.Lines(kJobTransferReports, job.m_transferReports);
    if (!read) return false;
    if (!job.m_transferReports.empty()) job.m_existingReports += 2;
    if (!in.Int(kJobState, job.m_jobStage)) return false;
    job.m_stageText = StageText(IsJ5Console() ? enum_to_core_j5_stage(job.m_jobStage)
                                              : enum_to_core_stage(job.m_jobStage));
    if (!in.Bool(kJobRollbackEnabled, job.m_rollbackEnabled)) return false;
    if (job.m_rollbackEnabled) {
        int status = 0;
        if (!in.Int(kJobRecorderStatus, status)) return false;
        // Centers before the real-time indication always record in real time.
        job.m_rollbackRealTime =
            session == nullptr || !session->IsRollbackRTVersion() || status == 1 ? TRUE : FALSE;
    }
    if (job.m_queryLevel == kQueryLevelDetailed) {
        read = in.Text(kJobPreLocalCommand, job.m_preLocalCommand) &&
               in.Text(kJobPreLocalParameter, job.m_preLocalParameter) &&
               in.Text(kJobPreRemoteCommand, job.m_preRemoteCommand) &&
               in.Text(kJobPreRemoteParameter, job.m_preRemoteParameter) &&
               in.Text(kJobPostLocalCommand, job.m_postLocalCommand) &&
               in.Text(kJobPostLocalParameter, job.m_postLocalParameter) &&
               in.Text(kJobPostRemoteCommand, job.m_postRemoteCommand) &&
               in.Text(kJobPostRemoteParameter, job.m_postRemoteParameter);
    }
    new_dbg_str(kConsoleTraceMask, "CQueryDoc - job %s stage %d files %d of %d\n",
                static_cast<const char*>(job.m_jobId.utf8_str()), job.m_jobStage,
                job.m_transferredFiles, job.m_filesToReplicate);
    return read;
}

bool ReadJob(const char* buffer, QueryDocFields& job, CCommunication* session) {
    const int type = job.m_applicationType;
    const JobTable table = TableOf(type);
    Reader in("job", true);
    if (!in.Open(table.rows, table.count, buffer)) {
        new_dbg_str(kConsoleTraceMask, "%s\n", err_get_error_msg());
        return false;
    }
    bool read = false;
    if (IsDistributionType(type)) {
        read = ReadDistribution(in, job);
    } else if (IsEdgeRollbackType(type)) {
        read = ReadEdgeRollback(in, job);
    } else if (type == CVS_SPRD_ROLLBACK) {
        read = ReadDistributionRollback(in, job);
    } else {
        read = ReadReplication(in, job, session);
    }
    return in.Free() && read;
}

int DisplayStageOf(const QueryDocFields& job) {
    const int type = job.m_applicationType;
    if (type & kDistributionBits) return GetDisplayStage(job.m_state, job.m_jobStage);
    if (type & kRollbackBits) return GetRollbackDisplayStage(job.m_state, job.m_jobStage);
    if (type & CVS_SPRD_ROLLBACK) {
        return GetDistributionRollbackDisplayStage(job.m_state, job.m_jobStage);
    }
    return GetReplicationDisplayStage(job.m_state, job.m_jobStage);
}

}  // namespace

// With the records that read the platform words, so that the core needs
// none of the shell's code.
BOOL IsUnixPlatform(const CString& platformWord) {
    return platformWord.CmpNoCase("Unix") == 0 ? TRUE : FALSE;
}

int JobNumberFromText(const CString& text) {
    size_t at = 0;
    while (at < text.length() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
    bool negative = false;
    if (at < text.length() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int64_t value = 0;
    bool digits = false;
    for (; at < text.length() && text[at] >= '0' && text[at] <= '9'; ++at) {
        digits = true;
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<int32_t>::max() + int64_t{1}) return 0;
    }
    if (!digits) return 0;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min()) {
        return 0;
    }
    return static_cast<int>(value);
}

BOOL CQueryDoc::GetQueryDataFromBuffer(const char* jobBuffer, const char* schedulerBuffer) {
    new_dbg_str(kConsoleTraceMask, "->CQueryDoc::GetQueryDataFromBuffer\n");
    bool parsed = schedulerBuffer != nullptr && ReadScheduler(schedulerBuffer, *this) &&
                  (jobBuffer == nullptr || ReadJob(jobBuffer, *this, m_pCommunication));
    if (parsed) m_displayStage = DisplayStageOf(*this);
    new_dbg_str(kConsoleTraceMask, "<-CQueryDoc::GetQueryDataFromBuffer %s\n",
                parsed ? "TRUE" : "FALSE");
    return parsed ? TRUE : FALSE;
}

BOOL CQueryDoc::InitDoc() {
    static_cast<QueryDocFields&>(*this) = QueryDocFields{};
    return TRUE;
}

void CQueryDoc::Copy(const CQueryDoc* other) {
    if (other == nullptr) {
        new_dbg_str(kConsoleTraceMask, "CQueryDoc::Copy() - no record to copy from\n");
        return;
    }
    if (other == this) return;
    // The recorder's members are the record's own: only the parse of its
    // own job fills them.
    const int fileIndex = m_recorderFileIndex;
    const int fileTotal = m_recorderFileTotal;
    const int status = m_recorderStatus;
    const CString message = m_recorderMessage;
    const int startTime = m_recorderStartTime;
    const int endTime = m_recorderEndTime;
    static_cast<QueryDocFields&>(*this) = static_cast<const QueryDocFields&>(*other);
    m_recorderFileIndex = fileIndex;
    m_recorderFileTotal = fileTotal;
    m_recorderStatus = status;
    m_recorderMessage = message;
    m_recorderStartTime = startTime;
    m_recorderEndTime = endTime;
}

CString CQueryDoc::GetJobTypeString() const {
    if (m_applicationType & kDistributionBits) return "Distribution";
    if (m_applicationType & kRollbackBits) return "Rollback";
    if (m_applicationType & CVS_SPRD_ROLLBACK) return "Distribution Rollback";
    return m_upload ? "Upload" : "Download";
}
