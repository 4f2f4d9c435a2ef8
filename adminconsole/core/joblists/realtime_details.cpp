#include "core/joblists/realtime_details.h"

#include <algorithm>
#include <new>

#include "core/joblists/columns.h"
#include "core/joblists/job_display_texts.h"
#include "core/joblists/query_doc.h"
#include "keytables.h"

namespace {

namespace field = sons_field;

const char* const kNotAvailable = "N.A.";
const char* const kModuleName = "detail_realtime_dlg";
constexpr int kTransferBar = 5;

CString Decimal(int value) {
    return CString::Format("%d", value);
}

bool IsDistributionRow(const CQueryDoc& job) {
    return job.m_applicationType == CVS_SPRD_CONTINUOUS_UPDATE;
}

DataValue DateOf(int controllerTime) {
    if (controllerTime == 0) return std::monostate{};
    return wxDateTime(static_cast<time_t>(controllerTime));
}

bool IsTimeField(const CString& name) {
    return name == field::kSubmitTime || name == field::kEndTime;
}

bool IsFilesField(const CString& name) {
    return name == field::kCopiedFiles || name == field::kDeletedFiles ||
           name == field::kMulticastFiles || name == field::kUnicastFiles;
}

bool StateIn(int state, std::initializer_list<int> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

bool SingleRowAllows(int command, const CQueryDoc& job) {
    const int state = job.m_state;
    switch (command) {
        case ID_JOB_PROPERTIES:
            return true;
        case ID_JOB_DETAILS:
            if (state == kJobScheduled) return job.m_runType != 0;
            return job.m_runOption == 0 || job.m_runOption == 1 || job.m_runType != 0;
        case ID_JOB_DELETE:
            return StateIn(state, {kJobCompleted, kJobFail, kJobAbort});
        case ID_JOB_ABORT:
            return StateIn(state, {0, 1, 2, 7, 8, 9, 10});
        case ID_JOB_CONTINUE:
            return state == kJobHold && job.m_holdMode == 0;
        case ID_JOB_HOLD_UNTIL:
        case ID_JOB_HOLD_INDEFINITELY:
            return StateIn(state, {0, 1, 2, 7, 9}) || (state == kJobHold && job.m_holdMode == 0);
        default:
            return false;
    }
}

int GroupOfCommand(int command) {
    switch (command) {
        case ID_JOB_ABORT:
            return kControlAbort;
        case ID_JOB_HOLD_UNTIL:
        case ID_JOB_HOLD_INDEFINITELY:
            return kControlHold;
        case ID_JOB_CONTINUE:
            return kControlContinue;
        case ID_JOB_DELETE:
            return kControlDelete;
        default:
            return -1;
    }
}

// Ends the data set's update however the merge leaves.
class UpdateBracket {
  public:
    explicit UpdateBracket(DataSet& data) : m_data(data) { m_data.BeginUpdate(); }
    ~UpdateBracket() {
        if (m_open) m_data.EndUpdate();
    }
    void End(int line) {
        m_open = false;
        try {
            m_data.EndUpdate();
        } catch (const DataSetError& failure) {
            throw GridStepError("Error in enabling data set.", failure.what(), line);
        }
    }

  private:
    DataSet& m_data;
    bool m_open = true;
};

}  // namespace

void AddSonsFields(DataSet& data) {
    data.AddField(field::kUniqueId, DataFieldType::kInteger);
    for (const char* name : {field::kName, field::kState, field::kDescription, field::kType,
                             field::kEdge, field::kStage, field::kEngine}) {
        data.AddField(name, DataFieldType::kText);
    }
    data.AddField(field::kSubmitTime, DataFieldType::kDate);
    data.AddField(field::kEndTime, DataFieldType::kDate);
    for (const char* name :
         {field::kMulticastFiles, field::kUnicastFiles, field::kCopiedFiles, field::kDeletedFiles,
          field::kCompletionMessage, field::kScheduledTime}) {
        data.AddField(name, DataFieldType::kText);
    }
    data.AddField(field::kPriority, DataFieldType::kInteger);
    data.SetKeyField(field::kUniqueId);
}

void WriteSonRow(DataSet& data, const CQueryDoc& job) {
    data.SetValue(field::kUniqueId, static_cast<int32_t>(JobNumberFromText(job.m_jobId)));
    data.SetValue(field::kName, job.m_name);
    data.SetValue(field::kState, CString::FromUTF8(enum_to_state(job.m_state, job.m_runType)));
    data.SetValue(field::kDescription, job.m_description);
    data.SetValue(field::kType, job.GetJobTypeString());
    data.SetValue(field::kEdge, job.m_remote);
    data.SetValue(field::kStage, job.m_stageText);
    data.SetValue(field::kEngine, RealTimeEngineText(job, IsDistributionRow(job)));
    data.SetValue(field::kSubmitTime, DateOf(job.m_submitTime));
    data.SetValue(field::kEndTime, DateOf(job.m_endTime));
    data.SetValue(field::kMulticastFiles, SonsMulticastFilesText(job));
    data.SetValue(field::kUnicastFiles, SonsUnicastFilesText(job));
    data.SetValue(field::kCopiedFiles, SonsCopiedFilesText(job));
    data.SetValue(field::kDeletedFiles, SonsDeletedFilesText(job));
    data.SetValue(field::kCompletionMessage, job.m_exitMessage);
    data.SetValue(field::kScheduledTime, GetNextScheduleStr(job));
    data.SetValue(field::kPriority, static_cast<int32_t>(job.m_priority));
}

std::vector<CString> SonsUsualTexts(const CString& name, bool j5) {
    if (name == field::kState) {
        std::vector<CString> states;
        for (int state = 0; state <= 10; ++state)
            states.push_back(CString::FromUTF8(enum_to_state(state, 0)));
        states.push_back(CString::FromUTF8(enum_to_state(7, 1)));
        return states;
    }
    if (name == field::kType) return JobKindWords(j5);
    if (name == field::kStage) {
        return j5 ? JobStageWords(JobListEdition::J5) : ReplicationStageWords(false);
    }
    if (name == field::kEngine) return TransportEngineWords();
    return {};
}

CString RealTimeEngineText(const CQueryDoc& job, bool distribution) {
    if (!distribution) {
        return "UC: " + (job.m_unicastEngine != 0 ? GetTransferEngineTypeName(job.m_unicastEngine)
                                                  : GetTransferEngineName(job.m_expressTransfer));
    }
    switch (job.m_distributionType) {
        case 0: {
            const CString multicast = GetMulticastEngineName(job.m_multicastEngine);
            if (job.m_edgeLevelComplement || job.m_fileLevelComplement)
                return CString::Format("MC: %s UC: %s", multicast, "Per Edge");
            return CString::Format("MC: %s", multicast);
        }
        case 1:
            return "UC: Per Edge";
        default:
            return kNotAvailable;
    }
}

CString SonsMulticastFilesText(const CQueryDoc& job) {
    if (IsDistributionRow(job) && job.m_multicastFiles > 0) return Decimal(job.m_multicastFiles);
    return kNotAvailable;
}

CString SonsUnicastFilesText(const CQueryDoc& job) {
    if (!IsDistributionRow(job) && job.m_jobStage >= 8) return Decimal(job.m_filesToReplicate);
    return kNotAvailable;
}

CString SonsCopiedFilesText(const CQueryDoc& job) {
    if (IsDistributionRow(job)) {
        if (job.m_jobStage < 13) return kNotAvailable;
        if (job.m_multicastFiles <= 0) return CString::Format("UC :%d%%", job.m_unicastProgress);
        const int percent =
            static_cast<int>(ComputePercent(job.m_multicastFiles, job.m_multicastFilesDone));
        return CString::Format("MC :%d files(%d%%), UC :%d%%", job.m_multicastFilesDone, percent,
                               job.m_unicastProgress);
    }
    if (job.m_jobStage >= 9) return Decimal(job.m_transferredFiles);
    return kNotAvailable;
}

CString SonsDeletedFilesText(const CQueryDoc& job) {
    if (!IsDistributionRow(job) && job.m_jobStage >= 10) return Decimal(job.m_deletedFiles);
    return kNotAvailable;
}

CString RealTimePriorityText(int priority) {
    return priority < 0 ? CString(kNotAvailable) : Decimal(priority);
}

CString RealTimeTitle(const CString& name, const CString& jobId, const CString& description) {
    return CString::Format("Continuous Update Job: %s %s %s", name.empty() ? jobId : name,
                           description.empty() ? "" : "-", description);
}

CString SonsCellText(const CString& name, const DataValue& value, const CString& text) {
    if (!IsTimeField(name)) return text;
    const auto* date = std::get_if<wxDateTime>(&value);
    return date == nullptr || !date->IsValid() ? CString(kNotAvailable) : text;
}

CString SonsFooterText(const CString& name, int64_t value, const CString& text) {
    if (value != 0) return text;
    if (IsTimeField(name)) return kNotAvailable;
    if (name == field::kUniqueId) return "No Jobs";
    if (IsFilesField(name)) return "Total: 0 Files";
    return text;
}

CString CountDownText(int nextSchedule, int centerTime) {
    if (nextSchedule == 0) return kNotAvailable;
    const int64_t left = std::max<int64_t>(0, int64_t{nextSchedule} - centerTime);
    return CString::Format("%d:%02d:%02d:%02d", static_cast<int>(left / 86400),
                           static_cast<int>(left / 3600 % 24), static_cast<int>(left / 60 % 60),
                           static_cast<int>(left % 60));
}

const std::array<const char*, 10>& StageBarCaptions() {
    static const std::array<const char*, 10> captions = {
        "Init",     "Pre-Command",    "E-Connect",    "E-Pre-Command", "Planning",
        "Transfer", "E-Post-Command", "E-Completion", "Post-Command",  "Cleanup"};
    return captions;
}

std::vector<CString> StageBarUsualTexts(int bar) {
    if (bar < 0 || bar >= static_cast<int>(StageBarCaptions().size())) return {};
    std::vector<CString> texts{StageBarCaptions()[static_cast<size_t>(bar)]};
    if (bar == kTransferBar) {
        for (const CString& text : WidestTransferStageTexts()) texts.push_back(text);
    }
    return texts;
}

StageBarValues ComputeStageBarValues(const CQueryDoc* selected) {
    StageBarValues bars;
    for (size_t i = 0; i < bars.size(); ++i) bars[i].caption = StageBarCaptions()[i];
    if (selected == nullptr) return bars;
    const int stage = std::clamp(selected->m_displayStage, 0, 11);
    if (stage == 0) return bars;
    for (int bar = 0; bar < 10; ++bar) {
        if (bar < stage - 1) bars[bar].position = 100;
        if (bar == stage - 1) bars[bar].position = 50;
    }
    if (stage >= 6) {
        CString progress, detail;
        bars[kTransferBar].position = GetProgressString(*selected, progress, detail, FALSE, TRUE);
        bars[kTransferBar].caption = progress;
    }
    return bars;
}

GridStepError::GridStepError(const CString& stepText, const CString& descriptionText, int atLine)
    : std::runtime_error(stepText.utf8_string()),
      step(stepText),
      description(descriptionText),
      line(atLine) {}

CString GridStepErrorText(const GridStepError& error) {
    return CString::Format("%s\n%s\nFile: %s\nLine: %d\n", error.step, error.description,
                           kModuleName, error.line);
}

CRealTimeSons::CRealTimeSons(DataSet& data, RecordFactory makeRecord)
    : m_data(data), m_makeRecord(std::move(makeRecord)) {}

CRealTimeSons::~CRealTimeSons() = default;

CQueryDoc* CRealTimeSons::RecordAt(int row) const {
    return static_cast<CQueryDoc*>(m_data.RowDataAt(row));
}

std::vector<CQueryDoc*> CRealTimeSons::SelectedRecords() const {
    std::vector<CQueryDoc*> records;
    try {
        for (int i = 0; i < m_data.SelectedCount(); ++i)
            records.push_back(RecordAt(m_data.SelectedRow(i)));
    } catch (const DataSetError& failure) {
        throw GridStepError("Error in retrieving selected records data", failure.what(), __LINE__);
    }
    return records;
}

void CRealTimeSons::RemoveListItems() {
    try {
        for (int row = 0; row < m_data.RecordCount(); ++row) {
            m_records.erase(RecordAt(row));
            m_data.MoveTo(row);
            m_data.SetRowData(nullptr);
        }
        m_records.clear();
    } catch (const DataSetError& failure) {
        throw GridStepError("Error in removing list records", failure.what(), __LINE__);
    }
}

int CRealTimeSons::KeyOfRow(int row) const {
    const CQueryDoc* record = RecordAt(row);
    return record != nullptr ? JobNumberFromText(record->m_jobId) : -1;
}

CRealTimeSons::View CRealTimeSons::SaveView() const {
    View view;
    if (m_data.RecordCount() == 0) return view;
    try {
        view.had = true;
        view.top = m_data.TopRow();
        const int focused = m_data.FocusedRow();
        if (focused >= 0) {
            view.focusedKey = KeyOfRow(focused);
            view.distance = focused - view.top;
        }
        for (int i = 0; i < m_data.SelectedCount(); ++i)
            view.selectedKeys.push_back(KeyOfRow(m_data.SelectedRow(i)));
    } catch (const DataSetError& failure) {
        throw GridStepError("Error in keeping list appearance while refresh.", failure.what(),
                            __LINE__);
    }
    return view;
}

void CRealTimeSons::RestoreView(const View& view, int rowsBefore, bool dataShown) {
    try {
        std::unordered_map<int, int> rowOfKey;
        for (int row = 0; row < m_data.RecordCount(); ++row) rowOfKey.emplace(KeyOfRow(row), row);
        auto found = view.focusedKey >= 0 ? rowOfKey.find(view.focusedKey) : rowOfKey.end();
        m_data.ClearSelection();
        const bool firstRows = rowsBefore == 0 && m_data.RecordCount() > 0 && !dataShown;
        if (found != rowOfKey.end()) {
            m_data.SetFocusedRow(found->second);
            m_data.SetTopRow(std::max(0, found->second - view.distance));
        } else if (firstRows) {
            m_data.First();
            m_data.SetSelected(0, true);
        } else if (m_data.RecordCount() > 0) {
            m_data.First();
            m_data.SetTopRow(std::min(view.top, m_data.RecordCount() - 1));
        }
        for (int key : view.selectedKeys) {
            auto selected = rowOfKey.find(key);
            if (selected != rowOfKey.end()) m_data.SetSelected(selected->second, true);
        }
    } catch (const DataSetError& failure) {
        throw GridStepError("Error in keeping list appearance while refresh.", failure.what(),
                            __LINE__);
    }
}

void CRealTimeSons::WriteRow(CQueryDoc& record, int row) {
    try {
        if (row < 0) {
            m_data.Append();
        } else {
            m_data.MoveTo(row);
            m_data.Edit();
        }
        WriteSonRow(m_data, record);
        m_data.SetRowData(&record);
        m_data.Post();
        ++m_rowsWritten;
    } catch (const DataSetError& failure) {
        throw GridStepError(CString::Format("Error in retrieving job [%s] data\n", record.m_jobId),
                            failure.what(), __LINE__);
    }
}

int CRealTimeSons::DeleteUnseen() {
    int deleted = 0;
    try {
        for (int row = m_data.RecordCount() - 1; row >= 0; --row) {
            CQueryDoc* record = RecordAt(row);
            if (record != nullptr && record->m_seen) continue;
            m_data.MoveTo(row);
            m_data.Delete();
            if (record != nullptr) m_records.erase(record);
            ++deleted;
        }
    } catch (const DataSetError& failure) {
        throw GridStepError("Error in iterating list for deletion", failure.what(), __LINE__);
    }
    return deleted;
}

CRealTimeSons::MergeEnd CRealTimeSons::Merge(SonsAnswer& answer, bool dataShown,
                                             const std::function<bool()>& stopped) {
    m_rowsWritten = 0;
    UpdateBracket update(m_data);
    const int rowsBefore = m_data.RecordCount();
    const View view = SaveView();

    std::unordered_map<int, int> rowOfKey;
    try {
        for (int row = 0; row < rowsBefore; ++row) {
            CQueryDoc* record = RecordAt(row);
            if (record == nullptr) return MergeEnd::kRowWithoutRecord;
            record->m_seen = 0;
            rowOfKey.emplace(JobNumberFromText(record->m_jobId), row);
        }
    } catch (const DataSetError& failure) {
        throw GridStepError("Error in iterating list records", failure.what(), __LINE__);
    }

    SonsJob job;
    while ((!stopped || !stopped()) && answer.NextJob(job)) {
        const int id = JobNumberFromText(job.jobId);
        auto found = rowOfKey.find(id);
        CQueryDoc* record = found != rowOfKey.end() ? RecordAt(found->second) : nullptr;
        if (record != nullptr) {
            record->m_seen = 1;
            if (job.changed && job.jobBuffer != nullptr && job.schedulerBuffer != nullptr &&
                record->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer)) {
                WriteRow(*record, found->second);
            }
            continue;
        }
        if (job.jobBuffer == nullptr || job.schedulerBuffer == nullptr) continue;
        std::unique_ptr<CQueryDoc> made;
        try {
            made = m_makeRecord();
        } catch (const std::bad_alloc&) {
        }
        if (!made) return MergeEnd::kRecordNotMade;
        if (!made->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer)) continue;
        made->m_seen = 1;
        CQueryDoc* added = made.get();
        m_records.emplace(added, std::move(made));
        WriteRow(*added, -1);
        rowOfKey.emplace(id, m_data.RecordCount() - 1);
    }
    if (stopped && stopped()) return MergeEnd::kStopped;
    DeleteUnseen();
    update.End(__LINE__);
    RestoreView(view, rowsBefore, dataShown);
    return MergeEnd::kMerged;
}

bool RealTimeCommandEnabled(int command, const std::vector<const CQueryDoc*>& selected) {
    if (selected.size() <= 1) {
        return !selected.empty() && selected.front() != nullptr &&
               SingleRowAllows(command, *selected.front());
    }
    const int group = GroupOfCommand(command);
    if (group < 0) return false;
    for (const CQueryDoc* job : selected) {
        if (job != nullptr && ValidateJobForCommand(group, job->m_state)) return false;
    }
    return true;
}

RealTimeControlTables BuildRealTimeControlTables(const std::vector<RealTimeControlJob>& jobs,
                                                 int group, const CString& parameter) {
    RealTimeControlTables tables;
    for (const RealTimeControlJob& job : jobs) {
        if (job.jobId.utf8_string().size() >= kControlJobIdSize) {
            tables.refused.push_back(job.jobId);
            continue;
        }
        ControlEntry entry{job.jobId, group, parameter};
        if (job.applicationType == CVS_SPRD && job.runType != 1) {
            tables.distributions.push_back(entry);
        } else {
            tables.jobs.push_back(entry);
        }
    }
    return tables;
}
