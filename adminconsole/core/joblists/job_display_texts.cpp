#include "core/joblists/job_display_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "baselib/cli.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "plantables.h"
#include "shell/communication.h"

namespace {

constexpr const char* kNotAvailable = "N.A.";
constexpr const char* kTransferShare = "Transfer %d%%";
constexpr const char* kMulticastShares = "MC:%d%% UC:%d%%";
constexpr const char* kQueryTableError = "Error in rerieving query table.";

struct StageTexts {
    const char* j5;
    const char* other;
};

constexpr StageTexts kStageTexts[] = {
    {"N.A.", "N.A."},
    {"Init", "Init"},
    {"Init", "Pre-Replication"},
    {"Init", "End"},
    {"Pre-Command", "End"},
    {"Planning", "Planning"},
    {"Transfer", "Transfer"},
    {"Post-Command", "End"},
    {"Cleanup", "End"},
    {"Cleanup", "Post-Replication"},
    {"Cleanup", "Cleanup"},
};

// Display stages of the rollback files' stages 10, 20, ... 120.
constexpr int kRollbackStages[] = {1, 1, 1, 1, 1, 2, 6, 9, 10, 10, 11, 0};
constexpr int kDistributionRollbackStages[] = {1, 1, 2, 3, 4, 6, 7, 8, 9, 10, 10, 11};

template <size_t N>
int RollbackStage(const int (&table)[N], int started, int stage) {
    if (!started || stage <= 0 || stage % 10 != 0 || stage / 10 > static_cast<int>(N)) return 0;
    return table[stage / 10 - 1];
}

struct ModeName {
    int mode;
    const char* name;
};

constexpr ModeName kModeNames[] = {
    {129, "JOB_VIEW"},
    {130, "JOB_CONTAINER"},
    {131, "JOB_TEMPLATE"},
    {133, "JOB_RESUBMIT"},
    {134, "JOB_RESUBMIT_REGULAR"},
    {135, "JOB_SUBMIT_INSTANCE"},
    {136, "JOB_REGULAR"},
    {137, "JOB_WIZARD"},
    {138, "JOB_DETAIL"},
    {139, "JOB_REPORT"},
    {140, "JOB_REPORT_EXECUTIVE_SUMMARY"},
    {141, "JOB_DISTRIBUTION_PROP"},
    {142, "DISTRIBUTION_VIEW"},
    {143, "DISTRIBUTION_CONTAINER"},
    {144, "DISTRIBUTION_TEMPLATE"},
    {146, "DISTRIBUTION_RESUBMIT"},
    {147, "DISTRIBUTION_RESUBMIT_REGULAR"},
    {148, "DISTRIBUTION_SUBMIT_INSTANCE"},
    {149, "DISTRIBUTION_REGULAR"},
    {150, "DISTRIBUTION_DEFAULT"},
    {151, "DISTRIBUTION_DETAIL"},
    {153, "ROLLBACK_JOB_VIEW"},
    {154, "ROLLBACK_JOB_SUBMIT"},
    {155, "ROLLBACK_DISTRIBUTION_VIEW"},
    {156, "ROLLBACK_DISTRIBUTION_SUBMIT"},
};

// A daily entry "0930" as "09:30"; one that has ':' stays; a shorter one
// than two characters gets ':' at its end.
CString DailyEntry(const char* entry) {
    CString text = CStringU(entry);
    if (text.Find(':') != wxNOT_FOUND) return text;
    if (text.length() < 2) return text + ":";
    return text.Left(2) + ":" + text.Mid(2);
}

CString Utf8OrEmpty(const char* text) {
    return text != nullptr ? CString(CStringU(text)) : CString();
}

// Whether the connected center is newer than 2.012 (a console working
// offline passes, as with every version gate).
bool CenterAbove2012() {
    const CCommunication* communication = GetCommunication();
    if (communication == nullptr) return false;
    if (communication->m_offline) return true;
    return std::lround(communication->m_remoteVersion * 1000) > 2012;
}

int CenterMinutesFromGmt() {
    const CCommunication* communication = GetCommunication();
    return communication != nullptr ? communication->GetControllerMinutesFromGmt() : 781;
}

bool IsDistribution(int type) {
    return type == CVS_SPRD || type == CVS_SPRD_CONTINUOUS_UPDATE;
}

// The rollback share: the recorder's message as the text; 0 before the
// reload, its files' ratio while it runs (50 without a total), 100 after.
int RollbackProgress(const CQueryDoc& job, CString& progress, CString& detail, BOOL wantDetail) {
    progress = job.m_recorderMessage.empty() ? CString("Reloading") : job.m_recorderMessage;
    int percent = 0;
    if (job.m_displayStage == 6) {
        // 64-bit: the index times 100 passes 32 bits past 21 million files.
        percent = job.m_recorderFileTotal == 0 ? 50
                                               : static_cast<int>(int64_t{job.m_recorderFileIndex} *
                                                                  100 / job.m_recorderFileTotal);
    } else if (job.m_displayStage >= 7) {
        percent = 100;
        progress = "Reloaded";
    }
    if (wantDetail) detail = progress;
    return percent;
}

// The replication share by files or by bytes; `emptyBytesDone` is the
// percentage of a job with nothing to transfer.
int ReplicationProgress(const CQueryDoc& job, CString& progress, CString& detail, BOOL wantDetail,
                        BOOL byFiles, int emptyBytesDone) {
    int percent = 0;
    if (byFiles) {
        percent =
            job.m_filesToReplicate == 0
                ? 0
                : static_cast<int>(ComputePercent(job.m_filesToReplicate, job.m_transferredFiles));
    } else {
        percent = CStringToInt64(job.m_bytesToTransfer) == 0
                      ? emptyBytesDone
                      : static_cast<int>(
                            ComputePercentFromText(job.m_bytesToTransfer, job.m_transferredBytes));
    }
    progress = CString::Format(kTransferShare, percent);
    if (wantDetail) {
        // A file that grew after the job counted its total makes the bytes
        // sent pass that total; the text never has more done than the total.
        const CString& totalBytes =
            CStringToInt64(job.m_transferredBytes) > CStringToInt64(job.m_bytesToTransfer)
                ? job.m_transferredBytes
                : job.m_bytesToTransfer;
        detail = byFiles ? CString::Format(
                               "Total %d files out of %d (%d%%)", job.m_transferredFiles,
                               std::max(job.m_filesToReplicate, job.m_transferredFiles), percent)
                         : CString::Format("Total %s out of %s (%d%%)",
                                           FormatSizeOrRate(job.m_transferredBytes),
                                           FormatSizeOrRate(totalBytes), percent);
    }
    return percent;
}

int DistributionProgress(const CQueryDoc& job, CString& progress, CString& detail,
                         BOOL wantDetail) {
    int unicast =
        job.m_unicastProgress >= 0 && job.m_unicastProgress <= 100 ? job.m_unicastProgress : 0;
    int percent = unicast;
    if (job.m_multicastFiles < 1) {
        progress = CString::Format(kTransferShare, unicast);
    } else {
        int multicast =
            static_cast<int>(ComputePercent(job.m_multicastFiles, job.m_multicastFilesDone));
        progress = CString::Format(kMulticastShares, multicast, unicast);
        percent = (multicast + unicast) / 2;
    }
    if (wantDetail) detail = progress;
    return percent;
}

}  // namespace

CString GetStageString(int displayStage) {
    if (displayStage < 0 || displayStage >= static_cast<int>(std::size(kStageTexts))) return "End";
    const StageTexts& texts = kStageTexts[displayStage];
    return IsJ5Console() ? texts.j5 : texts.other;
}

CString GetTransferSubStateString(int subState) {
    switch (subState) {
        case 0:
        case 1:
            return "Transfer - Skeleton";
        case 2:
        case 3:
            return "Transfer";
        case 4:
            return "Transfer - Permissions";
        case 5:
            return "Transfer - Shares";
        case 7:
            return "Transfer - End";
        default:
            return kNotAvailable;
    }
}

CString GetTransferModeString(int engine, BOOL complement) {
    if (engine == 0) return complement ? "Multicast with Unicast complement" : "Multicast";
    if (engine == 1) return "Unicast";
    return kNotAvailable;
}

int GetDisplayStage(int started, int stage) {
    if (!started) return 0;
    if (stage < 4) return 1;
    if (stage == 4) return 2;
    if (stage <= 6) return 3;
    if (stage <= 8) return 4;
    if (stage <= 12) return 5;
    if (stage <= 15) return 6;
    if (stage <= 19) return stage - 9;  // 16 .. 19 give 7 .. 10
    return 11;
}

int GetReplicationDisplayStage(int started, int stage) {
    if (!started) return 0;
    const bool j5 = IsJ5Console();
    if (stage < 2) return 1;
    if (stage < 5) return j5 ? 3 : 1;
    if (stage == 5) return j5 ? 4 : 2;
    if (stage < 9) return 5;
    if (stage < 15) return 6;
    if (stage == 15) return j5 ? 7 : 9;
    if (stage < 18) return 10;
    return 11;
}

int GetRollbackDisplayStage(int started, int stage) {
    return RollbackStage(kRollbackStages, started, stage);
}

int GetDistributionRollbackDisplayStage(int started, int stage) {
    return RollbackStage(kDistributionRollbackStages, started, stage);
}

CString GetRunOptionAsString(const ScheduleStruct& schedule) {
    CString text;
    switch (schedule.run_option) {
        case kRunImmediately:
            text = "Immediate";
            break;
        case kRunOnce:
            text = "Once";
            break;
        case kRunEveryMinutes:
            text = CString::Format("Every %d minutes", schedule.every_minutes);
            break;
        case kRunDaily:
            if (schedule.daily_list != nullptr && schedule.daily_list[0] != nullptr) {
                text = "Daily at: ";
                for (char** entry = schedule.daily_list; *entry != nullptr; ++entry) {
                    if (entry != schedule.daily_list) text += ", ";
                    text += DailyEntry(*entry);
                }
            } else {
                text = CString::Format("Daily at %02d:%02d", schedule.daily.hour,
                                       schedule.daily.minute);
            }
            break;
        case kRunWeekly:
            text = "Weekly on: " +
                   Utf8OrEmpty(parse_weekly(schedule.weekly != nullptr ? schedule.weekly : ""));
            break;
        case kRunByTriggerFile:
            text = "By Trigger file - " + Utf8OrEmpty(schedule.trigger_file);
            break;
        case kRunByRemoteTriggerFile:
            text = "By remote trigger file - " + Utf8OrEmpty(schedule.sattelite_trigger_file);
            break;
        case kRunByTriggerFileOr:
        case kRunByTriggerFileAnd:
            text = CString::Format(
                schedule.run_option == kRunByTriggerFileOr
                    ? "By trigger file - controller file [%s] or remote file [%s]"
                    : "By trigger file - controller file [%s] and remote file [%s]",
                Utf8OrEmpty(schedule.trigger_file), Utf8OrEmpty(schedule.sattelite_trigger_file));
            break;
        case kRunOnDemand:
            text = "On Demand";
            break;
        default:
            break;
    }
    new_dbg_str(kConsoleTraceMask, "<-GetRunOptionAsString() schedule_type is [%s]\n",
                CStringToUTF8(text).c_str() ? CStringToUTF8(text).c_str() : "");
    return text;
}

CString GetNextScheduleStr(const CQueryDoc& job) {
    CString text;
    if (job.m_state == kJobHold) {
        int time = job.m_runOption == kRunImmediately || job.m_runOption == kRunOnce
                       ? job.m_nextSchedule
                       : job.m_holdUntil;
        text =
            time == 0 ? CString("Indefinitely") : TimeToCString(time, CenterMinutesFromGmt(), TRUE);
    }
    if (job.m_runType == 1) {
        text = text.empty() ? CString("Continuous Update") : text + " (Continuous Update)";
    } else if (CenterAbove2012() && !job.m_scheduleText.empty()) {
        text = text.empty() ? job.m_scheduleText : text + " (" + job.m_scheduleText + ")";
    }
    if (text.empty()) text = kNotAvailable;
    return text;
}

int GetProgressString(const CQueryDoc& job, CString& progress, CString& detail, BOOL wantDetail,
                      BOOL byFiles) {
    const int type = job.m_applicationType;
    if (IsDistribution(type)) return DistributionProgress(job, progress, detail, wantDetail);
    if (type == CVS_SPRD_ROLLBACK || type == CVS_QMT_CORE_ROLLBACK ||
        type == CVS_J5_EDGE_ROLLBACK) {
        return RollbackProgress(job, progress, detail, wantDetail);
    }
    return ReplicationProgress(job, progress, detail, wantDetail, byFiles, 100);
}

int GetProgressStringQMT(const CQueryDoc& job, CString& progress, CString& detail, BOOL wantDetail,
                         BOOL byFiles) {
    const int type = job.m_applicationType;
    if (type == CVS_QMT_CORE_ROLLBACK || type == CVS_J5_EDGE_ROLLBACK) {
        return RollbackProgress(job, progress, detail, wantDetail);
    }
    return ReplicationProgress(job, progress, detail, wantDetail, byFiles, 0);
}

CString GetTransferColumnString(const CQueryDoc& job) {
    const int type = job.m_applicationType;
    if (type != CVS_SPRD_ROLLBACK && type != CVS_QMT_CORE_ROLLBACK &&
        type != CVS_J5_EDGE_ROLLBACK) {
        return "Transfer";
    }
    return job.m_recorderMessage.empty() ? CString("Reloading") : job.m_recorderMessage;
}

int GetTransferStageProgress(const CQueryDoc& job, CString& label, CString& text, BOOL wantText,
                             BOOL byFiles) {
    return GetProgressStringQMT(job, label, text, wantText, byFiles);
}

CString GetTransferStageLabel(const CQueryDoc& job) {
    return GetTransferColumnString(job);
}

std::vector<CString> WidestTransferStageTexts() {
    return {"Transfer", CString::Format(kTransferShare, 100),
            CString::Format(kMulticastShares, 100, 100), "Reloading", "Reloaded"};
}

double ComputePercent(int64_t total, int64_t done) {
    if (total <= 0) return 0;
    double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    return percent > 100.0 ? 100.0 : percent;
}

double ComputePercentFromText(const CString& total, const CString& done) {
    return ComputePercent(CStringToInt64(total), CStringToInt64(done));
}

CString GetModeString(int mode) {
    CString name;
    for (const ModeName& entry : kModeNames) {
        if (entry.mode == mode) name = entry.name;
    }
    new_dbg_str(kConsoleTraceMask, "replicationroutines::GetModeString() - is [%s]\n",
                static_cast<const char*>(name.utf8_str()));
    return name;
}

BOOL GetSchedTable(const cf_key_def** table, int* count, BOOL apiFile) {
    if (table == nullptr || count == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "GetSchedTable", table == nullptr ? "table" : "count");
        err_add_error(ERR_GEN_GENERAL, kQueryTableError);
        return FALSE;
    }
    *table = apiFile ? get_plantables_file_table() : get_query_fields_table();
    *count = apiFile ? get_Num_PlantablesFile() : get_Num_QueryFields();
    if (*table == nullptr || *count == 0) {
        err_add_error(ERR_GEN_GENERAL, kQueryTableError);
        return FALSE;
    }
    return TRUE;
}

CString FormatSizeOrRate(const CString& number, BOOL rate) {
    CString size = FormatByteSize(CStringToInt64(number));
    return rate ? size + "/sec" : size;
}

CString GetTransferEngineName(int index) {
    if (index == 0) return "Wide Area Transfer Engine";
    if (index == 1) return "Express LAN Transfer Engine";
    return kNotAvailable;
}

CString GetTransferEngineTypeName(int type) {
    if (type == 1) return GetTransferEngineName(0);
    if (type == 2) return GetTransferEngineName(1);
    return kNotAvailable;
}

CString GetMulticastEngineName(int type) {
    if (type == 1) return "Multicast File Engine";
    return kNotAvailable;
}
