// The job lists' cell texts and sort keys.
#include "core/joblists/columns.h"

#include <algorithm>

#include "core/joblists/job_display_texts.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/joblists/layout.h"
#include "core/joblists/query_doc.h"
#include "core/shell/display_formats.h"
#include "keytables.h"

namespace {

constexpr int kUnknownBias = 781;
// The J5 list's progress of a distribution, with multicast files and
// without.
constexpr const char* kMulticastProgress = "MC :%d files(%d%%), UC :%d%%";
// These formats serve both the cell text and the sample texts in UsualJobColumnTexts, so a change
// in wording reaches both. The doubled percent sign prints as one.
constexpr const char* kUnicastProgress = "UC :%d%%";
// The count of multicast files the Files copied column has room for.
constexpr int kUsualMulticastFiles = 99999;
constexpr int kLastDisplayStage = 10;
// The rollback of a QMT replication job counts no files.
constexpr int kNoFileCountKind = CVS_QMT_CORE_ROLLBACK;

CString NotAvailable() {
    return "N.A.";
}

CString Number(int value) {
    return wxString::Format("%d", value);
}

// These kinds show plain unicast figures in the J5 view. The functions that use this test treat
// CVS_SPRD separately where it has a value of its own, and any other kind reads "N.A.".
bool IsSingleTargetKind(int kind) {
    return kind == CVS_QMT_CORE || kind == 4 || kind == CVS_SPRD_QMT_CORE;
}

CString PriorityText(int priority) {
    // Zero is a real priority and is shown as "0"; only a negative value reads as not available.
    return priority >= 0 ? Number(priority) : NotAvailable();
}

// The columns both views have, by what they show.
enum class Column {
    State,
    Name,
    Description,
    Type,
    Host,
    Source,
    Target,
    Stage,
    TransportEngine,
    SubmitTime,
    MulticastFiles,
    UnicastFiles,
    FilesToTransfer,
    FilesCopied,
    Error,
    ScheduledTime,
    RepId,
    Priority,
    // Stands for a column number outside the view: its text is empty and its rows compare as
    // equal.
    None,
};

// The place in the array is the column number the callers pass in. The same number can mean
// different things in the two views: 8 is the submit time here and the transport engine in the J5
// table. If the column count grows without a new entry, the leftover places silently become State,
// the enumerator with value 0.
constexpr Column kQMTColumns[kQMTJobColumns] = {
    Column::State,         Column::Name,
    Column::Description,   Column::Type,
    Column::Host,          Column::Source,
    Column::Target,        Column::Stage,
    Column::SubmitTime,    Column::FilesToTransfer,
    Column::FilesCopied,   Column::Error,
    Column::ScheduledTime, Column::RepId,
    Column::Priority,
};

constexpr Column kJ5Columns[kJ5JobColumns] = {
    Column::State,       Column::Name,           Column::Description,
    Column::Type,        Column::Host,           Column::Source,
    Column::Target,      Column::Stage,          Column::TransportEngine,
    Column::SubmitTime,  Column::MulticastFiles, Column::UnicastFiles,
    Column::FilesCopied, Column::Error,          Column::ScheduledTime,
    Column::RepId,       Column::Priority,
};

Column ColumnOf(JobListEdition edition, int column) {
    // The range is checked against the edition's own count before either table is indexed, so a J5
    // column number used with the QMT view gives None instead of a read past the end.
    if (column < 0 || column >= JobColumnCount(edition)) return Column::None;
    return edition == JobListEdition::QMT ? kQMTColumns[column] : kJ5Columns[column];
}

// A replication job waiting in its continuous-update cycle reads as that
// stage, as its details window has it, not as the transfer stage it falls
// in; every other stage by its display stage.
constexpr int kContinuousUpdateIdle = 14;
// A mask, not a single kind: a job with any of these three bits set is left out of the idle-wait
// case below.
constexpr int kRollbackKinds = 0x700;

CString QMTStageText(const CQueryDoc& job) {
    // With display stage 3, job stage 14 and none of the mask's bits set, the job's own stage text
    // is shown. With bit 0x100 set, or at any other job stage, the text is that of display stage
    // 3.
    if (job.m_displayStage != 0 && job.m_jobStage == kContinuousUpdateIdle &&
        (job.m_applicationType & kRollbackKinds) == 0)
        return job.m_stageText;
    return GetStageString(job.m_displayStage);
}

CString QMTFilesToTransfer(const CQueryDoc& job) {
    // Before stage 8 the cell reads "N.A." instead of a number that could pass for a real count;
    // from stage 8 on, even a count of 0 is shown. The copied count follows the same rule one
    // stage later.
    if (job.m_jobStage >= 8 && job.m_applicationType != kNoFileCountKind)
        return Number(job.m_filesToReplicate);
    return NotAvailable();
}

CString QMTFilesCopied(const CQueryDoc& job) {
    if (job.m_jobStage >= 9 && job.m_applicationType != kNoFileCountKind)
        return Number(job.m_transferredFiles);
    return NotAvailable();
}

CString J5MulticastFiles(const CQueryDoc& job) {
    // A distribution without multicast files reads "N.A." and not "0".
    if (job.m_applicationType == CVS_SPRD && job.m_multicastFiles > 0)
        return Number(job.m_multicastFiles);
    return NotAvailable();
}

CString J5UnicastFiles(const CQueryDoc& job) {
    if (IsSingleTargetKind(job.m_applicationType) && job.m_jobStage >= 8)
        return Number(job.m_filesToReplicate);
    return NotAvailable();
}

// The next schedule's sort key: its time text, the bias unknown.
CString ScheduledSortText(const CQueryDoc& job) {
    // Both rows are formatted with the same fixed bias, so their texts can be compared with each
    // other. The cell itself shows a different text, from GetNextScheduleStr.
    return TimeToCString(job.m_nextSchedule, kUnknownBias, TRUE);
}

}  // namespace

std::vector<CString> JobKindWords(bool distributions) {
    // As CQueryDoc::GetJobTypeString names them.
    std::vector<CString> words{"Upload", "Download", "Rollback"};
    if (distributions) {
        words.push_back("Distribution");
        words.push_back("Distribution Rollback");
    }
    return words;
}

CString WidestHostAddress() {
    // Fifteen characters, the longest form a dotted IPv4 address can take.
    return "255.255.255.255";
}

namespace {

// The stage numbers the job files use: replications' and distributions'
// count on from 0, rollbacks' go in tens.
constexpr int kLastStageNumber = 40;
constexpr int kLastRollbackStageNumber = 200;

void AddWord(std::vector<CString>& words, const char* text) {
    // A stage number without a name gives null and is skipped, so callers can run through a whole
    // range of numbers without knowing the gaps.
    if (text == nullptr) return;
    const CString word = CString::FromUTF8(text);
    // A name shared by several stages is kept once, at the place where it first came up.
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
}

void AddStages(std::vector<CString>& words, const char* (*name)(int), int last, int step) {
    // The last number is included: 200 in steps of 10 asks for 21 names. The step must be above
    // zero or the loop would not end.
    for (int stage = 0; stage <= last; stage += step) AddWord(words, name(stage));
}

}  // namespace

std::vector<CString> TransportEngineWords() {
    // The prefixes and "Per Edge" are spelled as in TransportEngineText; a change of wording there
    // has to be repeated here for the samples to stay true.
    return {"UC: " + GetTransferEngineName(0), "UC: " + GetTransferEngineName(1),
            "MC: " + GetMulticastEngineName(1) + " UC: Per Edge"};
}

std::vector<CString> ReplicationStageWords(bool j5) {
    std::vector<CString> words;
    AddStages(words, j5 ? enum_to_core_j5_stage : enum_to_core_stage, kLastStageNumber, 1);
    return words;
}

std::vector<CString> JobStageWords(JobListEdition edition) {
    std::vector<CString> words;
    // The UTF-8 buffer made from each stage text is a temporary that lasts until AddWord returns,
    // which is enough because AddWord stores its own copy.
    if (edition == JobListEdition::QMT) {
        // By display stage, and a continuous update job's idle wait by its
        // own stage text.
        for (int stage = 0; stage <= kLastDisplayStage; ++stage)
            AddWord(words, GetStageString(stage).utf8_str());
        AddWord(words, enum_to_core_stage(kContinuousUpdateIdle));
        return words;
    }
    // The J-5 view shows each job's own stage text: replications' (edges'),
    // distributions', edge rollbacks' and distribution rollbacks'.
    words = ReplicationStageWords(true);
    AddStages(words, enum_to_sprd_stage, kLastStageNumber, 1);
    AddStages(words, enum_to_rollback_stage, kLastRollbackStageNumber, 10);
    AddStages(words, enum_to_rollback_sprd_stage, kLastRollbackStageNumber, 10);
    return words;
}

std::vector<CString> UsualJobColumnTexts(JobListEdition edition, int column) {
    // An empty list means that the column has no typical texts to offer, either because its
    // content is free text or because no sample is given for it.
    switch (ColumnOf(edition, column)) {
        case Column::Type:
            return JobKindWords(edition != JobListEdition::QMT);
        case Column::Host:
            return {WidestHostAddress()};
        case Column::Stage:
            return JobStageWords(edition);
        case Column::TransportEngine:
            return TransportEngineWords();
        case Column::FilesCopied:
            // A distribution's progress (the QMT view's counts only numbers).
            if (edition == JobListEdition::QMT) return {};
            // The samples come out as "UC :100%" and "MC :99999 files(100%), UC :100%".
            return {wxString::Format(kUnicastProgress, 100),
                    wxString::Format(kMulticastProgress, kUsualMulticastFiles, 100, 100)};
        default:
            return {};
    }
}

int JobColumnCount(JobListEdition edition) {
    return edition == JobListEdition::QMT ? kQMTJobColumns : kJ5JobColumns;
}

CString TransportEngineText(const CQueryDoc& job) {
    if (IsSingleTargetKind(job.m_applicationType)) {
        // A nonzero unicast engine decides the name; the express flag counts only when that engine
        // is zero.
        CString engine = job.m_unicastEngine != 0 ? GetTransferEngineTypeName(job.m_unicastEngine)
                                                  : GetTransferEngineName(job.m_expressTransfer);
        return "UC: " + engine;
    }
    if (job.m_applicationType != CVS_SPRD) return NotAvailable();
    // A distribution of type 0 goes by multicast, and either complement flag adds the unicast part
    // for the edges. Type 1 is unicast alone, and other types read "N.A.".
    if (job.m_distributionType == 0) {
        CString multicast = GetMulticastEngineName(job.m_multicastEngine);
        if (job.m_edgeLevelComplement || job.m_fileLevelComplement)
            return "MC: " + multicast + " UC: Per Edge";
        return "MC: " + multicast;
    }
    if (job.m_distributionType == 1) return "UC: Per Edge";
    return NotAvailable();
}

CString J5FilesCopiedText(const CQueryDoc& job) {
    if (IsSingleTargetKind(job.m_applicationType) && job.m_jobStage >= 9)
        return Number(job.m_transferredFiles);
    if (job.m_applicationType == CVS_SPRD && job.m_jobStage >= 13) {
        // The test for more than zero also guards the division below. 50 of 200 files with unicast
        // at 40 gives "MC :50 files(25%), UC :40%".
        if (job.m_multicastFiles > 0) {
            // Done over total in 64 bits, held to 0..100.
            int64_t percent = int64_t{job.m_multicastFilesDone} * 100 / job.m_multicastFiles;
            // A done count above the total, such as 210 of 200, would give 105 and is held to 100.
            // Only the multicast figure is limited; the unicast progress is printed as stored.
            percent = std::clamp<int64_t>(percent, 0, 100);
            return wxString::Format(kMulticastProgress, job.m_multicastFilesDone,
                                    static_cast<int>(percent), job.m_unicastProgress);
        }
        return wxString::Format(kUnicastProgress, job.m_unicastProgress);
    }
    return NotAvailable();
}

CString JobColumnText(JobListEdition edition, int column, const CQueryDoc& job,
                      int centerMinutesFromGmt) {
    const bool qmt = edition == JobListEdition::QMT;
    switch (ColumnOf(edition, column)) {
        case Column::Name:
            return job.m_name;
        case Column::Description:
            return job.m_description;
        case Column::Type:
            return job.GetJobTypeString();
        case Column::Host:
            return job.m_remote;
        case Column::Source:
            return job.m_source;
        case Column::Target:
            return job.m_target;
        case Column::Stage:
            return qmt ? QMTStageText(job) : job.m_stageText;
        case Column::TransportEngine:
            return TransportEngineText(job);
        case Column::SubmitTime:
            // The submit time is the only cell that uses the caller's offset from GMT.
            return TimeToCString(job.m_submitTime, centerMinutesFromGmt, TRUE);
        case Column::MulticastFiles:
            return J5MulticastFiles(job);
        case Column::UnicastFiles:
            return J5UnicastFiles(job);
        case Column::FilesToTransfer:
            return QMTFilesToTransfer(job);
        case Column::FilesCopied:
            return qmt ? QMTFilesCopied(job) : J5FilesCopiedText(job);
        case Column::Error:
            return job.m_exitMessage;
        case Column::ScheduledTime:
            return GetNextScheduleStr(job);
        case Column::RepId:
            return job.m_jobId;
        case Column::Priority:
            return PriorityText(job.m_priority);
        // State has no text; JobStateImage supplies its picture. The switch has no default label,
        // so a compiler that checks enum switches can point out a newly added column that is not
        // handled.
        case Column::State:
        case Column::None:
            break;
    }
    return {};
}

int CompareJobColumn(JobListEdition edition, int column, const CQueryDoc& a, const CQueryDoc& b) {
    // Columns with numbers compare the stored values, not the cell texts, so 9 sorts before 10.
    // Rows that read "N.A." are therefore still ordered by the number behind them.
    switch (ColumnOf(edition, column)) {
        case Column::State:
            return CompareNumbers(a.m_state, b.m_state);
        case Column::Name:
            return CompareTextsNoCase(a.m_name, b.m_name);
        case Column::Description:
            return CompareTextsNoCase(a.m_description, b.m_description);
        case Column::Type:
            return CompareTextsNoCase(a.GetJobTypeString(), b.GetJobTypeString());
        case Column::Host:
            return CompareTextsNoCase(a.m_remote, b.m_remote);
        case Column::Source:
            return CompareTextsNoCase(a.m_source, b.m_source);
        case Column::Target:
            return CompareTextsNoCase(a.m_target, b.m_target);
        case Column::Stage:
            // Sorting goes by the job stage in both editions, although the QMT cell usually shows
            // the display stage, so rows with the same text can still have an order among
            // themselves.
            return CompareNumbers(a.m_jobStage, b.m_jobStage);
        case Column::TransportEngine:
            return CompareNumbers(a.m_multicastEngine, b.m_multicastEngine);
        case Column::SubmitTime:
            return CompareNumbers(a.m_submitTime, b.m_submitTime);
        case Column::MulticastFiles:
            return CompareNumbers(a.m_multicastEdges, b.m_multicastEdges);
        case Column::UnicastFiles:
            return CompareNumbers(a.m_unicastEdges, b.m_unicastEdges);
        case Column::FilesToTransfer:
            return CompareNumbers(a.m_filesToReplicate, b.m_filesToReplicate);
        case Column::FilesCopied:
            return CompareNumbers(a.m_transferredFiles, b.m_transferredFiles);
        case Column::Error:
            return CompareTextsNoCase(a.m_exitMessage, b.m_exitMessage);
        case Column::ScheduledTime:
            return CompareTextsNoCase(ScheduledSortText(a), ScheduledSortText(b));
        case Column::RepId:
            // The cell shows the job id text, while the order comes from the separate job number.
            return CompareNumbers(a.m_jobNumber, b.m_jobNumber);
        case Column::Priority:
            return CompareNumbers(a.m_priority, b.m_priority);
        case Column::None:
            break;
    }
    return 0;
}

int CompareJobRows(JobListEdition edition, int column, int sortType, const CQueryDoc* a,
                   const CQueryDoc* b) {
    // A missing row compares as equal to any other, which keeps the dereference below from meeting
    // a null pointer.
    if (!a || !b) return 0;
    // CompareJobColumn knows nothing of the direction; the sort type is applied to its result only
    // here.
    return DirectedResult(CompareJobColumn(edition, column, *a, *b), sortType);
}

int JobStateImage(const CQueryDoc& job) {
    return GetJobStateImageIndex(job.m_state, job.m_runType, job.m_applicationType, job.m_holdMode);
}
