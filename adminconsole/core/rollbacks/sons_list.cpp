/*
 * Keeps a data set of a rollback's jobs in step with the center's answers and derives from its
 * rows what the window may show and do. Merge drives the work: it notes focus and selection,
 * clears the seen marks, lets MergeJob update or append a row for each job, deletes the rows left
 * unmarked, sorts, and restores the appearance. A row's data pointer owns its job record, so
 * whoever drops the row or clears the pointer deletes the record. The free functions at the end
 * turn a job's stage, state and report bits into bars, permitted commands, control tables and
 * report rows.
 */
#include "core/rollbacks/sons_list.h"

#include <new>

#include "baselib.h"
#include "core/joblists/job_display_texts.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "keytables.h"

namespace fields = sons_fields;

namespace {

constexpr int kOutOfMemory = 4097;

// A time of 0 or less gives an empty value, which FormatSonDate shows as "N.A.".
DataValue DateOf(int centerTime, int minutesFromGmt) {
    if (centerTime <= 0) return DataValue();
    return wxDateTime(controller_to_console_time(centerTime, minutesFromGmt));
}

// Writing a text longer than its field would throw: the cell keeps what
// fits, as the grid shows it.
CString Fit(const DataSet& data, const char* field, const CString& text) {
    // An unknown field or one without a size leaves the text whole. A 120-character name keeps its
    // first 100, the size of the name field.
    const int index = data.FieldIndex(field);
    const int size = index >= 0 ? data.Fields()[static_cast<size_t>(index)].size : 0;
    if (size <= 0 || static_cast<int>(text.length()) <= size) return text;
    return text.Left(static_cast<size_t>(size));
}

}  // namespace

// The text sizes given here are the limits Fit cuts to. The job number is an integer and the key:
// Merge reads it back as int32_t to find rows again, so its type cannot change here alone.
void DefineRollbackSonsFields(DataSet& data) {
    data.AddField(fields::kUniqueId, DataFieldType::kInteger);
    data.AddField(fields::kState, DataFieldType::kText, 40);
    data.AddField(fields::kStage, DataFieldType::kText, 40);
    data.AddField(fields::kName, DataFieldType::kText, 100);
    data.AddField(fields::kDescription, DataFieldType::kText, 200);
    data.AddField(fields::kType, DataFieldType::kText, 30);
    data.AddField(fields::kEdge, DataFieldType::kText, 100);
    data.AddField(fields::kSubmitTime, DataFieldType::kDate);
    data.AddField(fields::kEndTime, DataFieldType::kDate);
    data.AddField(fields::kScheduledTime, DataFieldType::kDate);
    data.AddField(fields::kPriority, DataFieldType::kInteger);
    data.AddField(fields::kCompletionMessage, DataFieldType::kText, 300);
    data.SetKeyField(fields::kUniqueId);
}

// Matches the whole stored text exactly, so "Fail" is shown as "Failed" with image 4. Changing a
// spelling in the first column would send that state to the fallback.
SonStateCell MapSonState(const CString& stored) {
    static const struct {
        const char* stored;
        const char* shown;
        int image;
    } kStates[] = {
        {"Submit", "Submitted", 0},
        {"Initializing", "Initializing", 1},
        {"Hold", "Hold", 1},
        {"Running", "Running", 13},
        {"Completed", "Completed", 3},
        {"Fail", "Failed", 4},
        {"N.A.", "N.A.", 4},
        {"Interuptted", "Interuptted", 5},
        {"Abort", "Aborted", 14},
        {"Scheduled", "Scheduled", 7},
        {"Continuous Update", "Continuous Update", 7},
        {"Hold Recovering", "Hold Recovering", 8},
        {"Waiting For Confirm", "Waiting For Confirm", 9},
    };
    for (const auto& state : kStates) {
        if (stored == state.stored) return {state.shown, state.image};
    }
    // An unknown state is shown as stored, with image 10.
    return {stored, 10};
}

// An empty cell holds no wxDateTime and ends as "N.A." like an invalid date; 3 March 2024 at
// 14:05:09 reads "14:05:09 03/03/24".
CString FormatSonDate(const DataValue& value) {
    const auto* date = std::get_if<wxDateTime>(&value);
    if (date == nullptr || !date->IsValid()) return "N.A.";
    return date->Format("%H:%M:%S %d/%m/%y");
}

// Suspends the data set's notifications (and so the grid's painting) for
// the length of a merge, whichever way the merge leaves.
class RollbackSonsList::UpdateGuard {
  public:
    explicit UpdateGuard(DataSet& data) : data_(data) { data_.BeginUpdate(); }
    ~UpdateGuard() { data_.EndUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

  private:
    DataSet& data_;
};

RollbackSonsList::RollbackSonsList(DataSet& data, CCommunication* session, Reporter report)
    : m_data(data), m_session(session), m_report(std::move(report)) {}

// Callers hand in RecNo, SelectedRow and RowOfNumber results unchecked, so a row of -1 or one past
// the end has to give null here.
CQueryDoc* RollbackSonsList::RecordAt(int row) const {
    if (row < 0 || row >= m_data.RecordCount()) return nullptr;
    return static_cast<CQueryDoc*>(m_data.RowDataAt(row));
}

CQueryDoc* RollbackSonsList::GetCurrentSonRecord() {
    return RecordAt(m_data.RecNo());
}

// A successful search moves the data set's cursor to the son, and the record is then read from the
// current row. Callers that need the cursor elsewhere must move it back.
CQueryDoc* RollbackSonsList::FindSonRecord(const CString& jobId) {
    if (jobId.empty()) return nullptr;
    if (!m_data.Locate(fields::kUniqueId, JobNumberFromText(jobId))) return nullptr;
    return GetCurrentSonRecord();
}

int RollbackSonsList::GetSelectedCount() const {
    return m_data.SelectedCount();
}

// With nothing selected there is no focused son, even though the cursor may stand on a row.
CQueryDoc* RollbackSonsList::GetFocusedSonRecord() {
    if (m_data.SelectedCount() < 1) return nullptr;
    return GetCurrentSonRecord();
}

CQueryDoc* RollbackSonsList::GetSelectedSonRecord(int index) {
    return RecordAt(m_data.SelectedRow(index));
}

// Mode 0 appends a row and mode 1 edits the current one, so for mode 1 the cursor must already
// stand on the son's row. The job number written comes from the record, not from jobId. The row
// takes the pointer over, so the caller must not delete the record afterwards.
BOOL RollbackSonsList::ChangeListItem(const CString& jobId, CQueryDoc* son, int mode) {
    if (son == nullptr) return FALSE;
    (void)jobId;
    if (mode == 0) {
        // The row holds its record from the start: a write that fails
        // leaves it there, to go with the row.
        m_data.Append();
        m_data.SetRowData(m_data.RecNo(), son);
    }
    if (mode == 1) m_data.Edit();
    const auto text = [&](const char* field, const CString& value) {
        m_data.SetValue(field, Fit(m_data, field, value));
    };
    m_data.SetValue(fields::kUniqueId, static_cast<int32_t>(son->m_jobNumber));
    text(fields::kName, son->m_name);
    text(fields::kState, CString::FromUTF8(enum_to_state(son->m_state, son->m_runType)));
    text(fields::kDescription, son->m_description);
    text(fields::kType, son->GetJobTypeString());
    text(fields::kEdge, son->m_remote);
    text(fields::kStage, son->m_stageText);
    m_data.SetValue(fields::kSubmitTime, DateOf(son->m_submitTime, m_minutesFromGmt));
    m_data.SetValue(fields::kEndTime, DateOf(son->m_endTime, m_minutesFromGmt));
    text(fields::kCompletionMessage, son->m_exitMessage);
    m_data.SetValue(fields::kScheduledTime, DataValue());
    m_data.SetValue(fields::kPriority, static_cast<int32_t>(son->m_priority));
    m_data.SetRowData(m_data.RecNo(), son);
    m_data.Post();
    return TRUE;
}

int RollbackSonsList::AddListItem(const CString& jobId, CQueryDoc* son) {
    return ChangeListItem(jobId, son, 0) ? 1 : -1;
}

// Frees the records but keeps the rows. The pointer is set to null at once so that no later lookup
// reaches a deleted record; a Merge over rows left like this ends as kAbandoned.
void RollbackSonsList::RemoveListItems() {
    try {
        for (int row = 0; row < m_data.RecordCount(); ++row) {
            delete RecordAt(row);
            m_data.SetRowData(row, nullptr);
        }
    } catch (const std::exception& error) {
        ReportGridError("Error in removing list records", error, __LINE__);
    }
}

// The line is passed in because __LINE__ used here would name this function instead of the place
// that caught the error.
void RollbackSonsList::ReportGridError(const CString& operation, const std::exception& error,
                                       int line) {
    if (!m_report) return;
    m_report(CString::Format("%s\n%s\nFile: %s\nLine: %d\n", operation,
                             CString::FromUTF8(error.what()), CString::FromUTF8(__FILE__), line),
             false);
}

// False when a row has no record: the answer is abandoned.
bool RollbackSonsList::ClearSeenMarks() {
    for (int row = 0; row < m_data.RecordCount(); ++row) {
        CQueryDoc* son = RecordAt(row);
        if (son == nullptr) {
            if (m_report) m_report("Error in implementing list data", false);
            return false;
        }
        // MergeJob sets the mark again for each listed job it finds in the answer; DeleteUnseen
        // removes the rows where it is still 0.
        son->m_seen = 0;
    }
    return true;
}

// The -1 for an unknown number makes RecordAt answer null, which MergeJob treats as a new job.
int RollbackSonsList::RowOfNumber(int number) const {
    const auto found = m_rowOfNumber.find(number);
    return found != m_rowOfNumber.end() ? found->second : -1;
}

// One job of the answer; false (with *abandoned) when a new record cannot
// be made.
bool RollbackSonsList::MergeJob(const EdgeAnswerJob& job, bool* abandoned) {
    const int number = JobNumberFromText(job.id);
    const int row = job.id.empty() ? -1 : RowOfNumber(number);
    CQueryDoc* son = RecordAt(row);
    // The record must confirm the number the map gave; otherwise the job is handled as one without
    // a row.
    if (son != nullptr && son->m_jobNumber != number) son = nullptr;
    // ChangeListItem edits the current row, so the cursor has to be here before it is called.
    if (son != nullptr) m_data.MoveTo(row);
    bool changed = job.changed;
    bool read = true;
    if (son != nullptr) {
        if (changed)
            read = son->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer) != FALSE;
        // Marked even when nothing changed or the read failed, so the row survives DeleteUnseen
        // with its old cells.
        son->m_seen = 1;
        if (changed && read) ChangeListItem(job.id, son, 1);
        return true;
    }
    // Without both buffers there is nothing to build a record from; the job is passed over and the
    // merge goes on.
    if (job.jobBuffer == nullptr || job.schedulerBuffer == nullptr) return true;
    auto* fresh = new (std::nothrow) CQueryDoc(m_session);
    if (fresh == nullptr) {
        err_set_error(kOutOfMemory, "OnDisplayList", __FILE__, __LINE__);
        if (m_report) m_report(CString(), true);
        *abandoned = true;
        return false;
    }
    // Until AddListItem hands it to a row, the new record belongs to this function, hence the
    // delete on failure.
    if (!fresh->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer)) {
        // No row: the next answer tries it again.
        delete fresh;
        return true;
    }
    // Without the mark DeleteUnseen would remove the new row at the end of this same merge.
    fresh->m_seen = 1;
    AddListItem(job.id, fresh);
    // The new row is the last one. Noting it lets a second entry with the same id in this answer
    // update the row instead of adding another.
    m_rowOfNumber[number] = m_data.RecordCount() - 1;
    return true;
}

// The cursor stays on the row that follows a deleted one, so only a kept
// row moves the walk on.
void RollbackSonsList::DeleteUnseen() {
    int row = 0;
    while (row < m_data.RecordCount()) {
        // The pointer is fetched while the row still exists, and the record is deleted only after
        // the row has gone, so the data set never holds a dead pointer. With rows A, B, C and only
        // B unseen, deleting row 1 brings C to row 1, which is looked at next. A row without a
        // record goes too.
        CQueryDoc* son = RecordAt(row);
        if (son != nullptr && son->m_seen) {
            ++row;
            continue;
        }
        m_data.MoveTo(row);
        m_data.Delete();
        delete son;
    }
}

// Restores the view by job number, since deletions and sorting move the rows. If the focused job
// is gone, focus and scrolling are left alone. A list that was empty gets its first row selected
// unless sonsArrived is set; one that had rows but no focus gets the first row focused and its old
// top row, limited to the last row.
void RollbackSonsList::KeepAppearance(bool hadRecords, int focusedKey, int focusOffset, int topRow,
                                      const std::vector<int>& selectedKeys, bool sonsArrived) {
    const bool hasRecords = m_data.RecordCount() > 0;
    if (focusedKey >= 0) {
        if (m_data.Locate(fields::kUniqueId, focusedKey)) {
            // Keeps the focused job at the same height in the window: focus on row 12 under top
            // row 10 is an offset of 2, so a job now on row 7 puts the top at 5. On row 1 the
            // result would be -1 and is raised to 0.
            m_data.SetTopRow(std::max(0, m_data.RecNo() - focusOffset));
        }
    } else if (!hadRecords) {
        if (hasRecords && !sonsArrived) {
            m_data.SetFocusedRow(0);
            m_data.SetSelected(0, true);
        }
    } else if (hasRecords) {
        m_data.SetFocusedRow(0);
        m_data.SetTopRow(std::min(topRow, m_data.RecordCount() - 1));
    }
    const int key = m_data.FieldIndex(fields::kUniqueId);
    std::vector<int> keep;
    for (int row = 0; row < m_data.RecordCount(); ++row) {
        const DataValue value = m_data.ValueAt(row, key);
        const auto* number = std::get_if<int32_t>(&value);
        if (number == nullptr) continue;
        for (int selected : selectedKeys) {
            if (selected == *number) keep.push_back(row);
        }
    }
    // Selected jobs that left the list simply have no row here and drop out of the selection.
    for (int row : keep) m_data.SetSelected(row, true);
}

SonsMergeEnd RollbackSonsList::Merge(const EdgeAnswer& answer, bool sonsArrived) {
    // Declared first so that each return below, early ones included, resumes the notifications.
    UpdateGuard suspended(m_data);
    const bool hadRecords = m_data.RecordCount() > 0;
    int topRow = 0;
    // Stays -1 when no row had the focus, which KeepAppearance takes as its sign to fall back.
    int focusedKey = -1;
    int focusOffset = 0;
    std::vector<int> selectedKeys;
    const int key = m_data.FieldIndex(fields::kUniqueId);
    try {
        if (hadRecords) {
            topRow = m_data.TopRow();
            const int focused = m_data.FocusedRow();
            if (focused >= 0 && key >= 0) {
                const DataValue value = m_data.ValueAt(focused, key);
                if (const auto* number = std::get_if<int32_t>(&value)) focusedKey = *number;
                focusOffset = focused - topRow;
            }
            for (int i = 0; i < m_data.SelectedCount(); ++i) {
                const DataValue value = m_data.ValueAt(m_data.SelectedRow(i), key);
                if (const auto* number = std::get_if<int32_t>(&value)) {
                    selectedKeys.push_back(*number);
                }
            }
            // Has to run before any job is merged, or marks left from the previous answer would
            // keep vanished jobs listed.
            if (!ClearSeenMarks()) return SonsMergeEnd::kAbandoned;
        }
    } catch (const std::exception& error) {
        ReportGridError("Error in iterating list records", error, __LINE__);
        return SonsMergeEnd::kGridError;
    }
    m_rowOfNumber.clear();
    try {
        const int keyField = m_data.FieldIndex(fields::kUniqueId);
        for (int row = 0; keyField >= 0 && row < m_data.RecordCount(); ++row) {
            const DataValue value = m_data.ValueAt(row, keyField);
            if (const auto* number = std::get_if<int32_t>(&value)) {
                // If a number occurs in two rows, emplace keeps the first. The map stays valid
                // through the loop below because MergeJob only appends rows.
                m_rowOfNumber.emplace(*number, row);
            }
        }
    } catch (const std::exception& error) {
        ReportGridError("Error in iterating list records", error, __LINE__);
        return SonsMergeEnd::kGridError;
    }
    EdgeAnswerJob job;
    // An empty answer function counts as an answer without jobs, so every row is deleted
    // afterwards.
    while (answer && answer(&job)) {
        try {
            bool abandoned = false;
            if (!MergeJob(job, &abandoned) && abandoned) return SonsMergeEnd::kAbandoned;
        } catch (const std::exception& error) {
            ReportGridError(CString::Format("Error in retrieving job [%s] data", job.id), error,
                            __LINE__);
            // Leaves before DeleteUnseen: jobs the loop has not reached are still unmarked and
            // would lose their rows.
            return SonsMergeEnd::kGridError;
        }
        // Reset so that no buffer or flag of this job carries over into the next one.
        job = EdgeAnswerJob();
    }
    // Dropped here because the deletions and the sort below make its row numbers stale.
    m_rowOfNumber.clear();
    try {
        DeleteUnseen();
        // The list reads in Job ID order, new sons in their place.
        m_data.SortBy(fields::kUniqueId);
    } catch (const std::exception& error) {
        ReportGridError("Error in iterating list for deletion", error, __LINE__);
        return SonsMergeEnd::kGridError;
    }
    try {
        KeepAppearance(hadRecords, focusedKey, focusOffset, topRow, selectedKeys, sonsArrived);
    } catch (const std::exception& error) {
        ReportGridError("Error in keeping list appearance while refresh.", error, __LINE__);
        return SonsMergeEnd::kGridError;
    }
    return SonsMergeEnd::kMerged;
}

// Stages already passed stand at 100, the current one at 50 and later ones at 0: stage 9 gives
// 100, 100, 100, 50, 0. Stage 6 shows measured progress instead of 50. No focused son, or a stage
// not listed, leaves the bars at their defaults.
RollbackStageBars ComputeRollbackStageBars(const CQueryDoc* focused) {
    RollbackStageBars bars;
    if (focused == nullptr) return bars;
    auto& p = bars.percent;
    switch (focused->m_displayStage) {
        case 1:
            p = {50, 0, 0, 0, 0};
            break;
        case 2:
        case 5:
            p = {100, 50, 0, 0, 0};
            break;
        case 6: {
            CString detail;
            CString progress;
            const int percent = GetProgressString(*focused, progress, detail, FALSE, TRUE);
            p = {100, 100, percent, 0, 0};
            // The default text stays when there is no progress to show.
            if (!progress.empty()) bars.reloadingText = progress;
            break;
        }
        case 9:
            p = {100, 100, 100, 50, 0};
            break;
        case 10:
            p = {100, 100, 100, 100, 50};
            break;
        case 11:
            p = {100, 100, 100, 100, 100};
            break;
        default:
            break;
    }
    return bars;
}

// No state allows both abort and delete, and state 5 allows neither, nor a hold or continue. State
// 8 is the one where holdMode counts: hold and continue need it to be 0, abort does not.
bool SingleSonAllows(int command, int state, int holdMode) {
    switch (command) {
        case ID_SON_ABORT:
            return state == 0 || state == 1 || state == 2 || state == 7 || state == 8 ||
                   state == 9 || state == 10;
        case ID_SON_DELETE:
            return state == 3 || state == 4 || state == 6;
        case ID_SON_HOLD_UNTIL:
        case ID_SON_HOLD_INDEFINITELY:
            return state == 0 || state == 1 || state == 2 || state == 7 || state == 9 ||
                   (state == 8 && holdMode == 0);
        case ID_SON_CONTINUE:
            return state == 8 && holdMode == 0;
        case ID_SON_PROPERTIES:
            return true;
        default:
            return false;
    }
}

// Both hold commands send the same code, so the difference between them must travel in the
// control's parameter. Commands without a code, such as ID_SON_PROPERTIES, give -1.
int SonCommandCode(int command) {
    switch (command) {
        case ID_SON_ABORT:
            return kControlAbort;
        case ID_SON_DELETE:
            return kControlDelete;
        case ID_SON_HOLD_UNTIL:
        case ID_SON_HOLD_INDEFINITELY:
            return kControlHold;
        case ID_SON_CONTINUE:
            return kControlContinue;
        default:
            return -1;
    }
}

bool SonsListAllows(int command, const std::vector<std::optional<int>>& states) {
    const int code = SonCommandCode(command);
    if (code < 0) return false;
    for (const std::optional<int>& state : states) {
        // A nonzero result is a refusal, and one refusal blocks the command for the whole
        // selection. A son without a state is passed over, so an empty list allows every command
        // that has a code.
        if (state && ValidateJobForCommand(code, *state)) return false;
    }
    return true;
}

// Keeps the snapshot's order. Each lookup that succeeds moves the list's cursor, so this can
// change the current row.
std::vector<SonControl> StillListed(const std::vector<SonControl>& snapshot,
                                    RollbackSonsList& list) {
    std::vector<SonControl> listed;
    for (const SonControl& son : snapshot) {
        if (list.FindSonRecord(son.jobId) != nullptr) listed.push_back(son);
    }
    return listed;
}

SonControlTables SplitSonControls(const std::vector<SonControl>& sons, int code,
                                  const CString& parameter) {
    SonControlTables tables;
    for (const SonControl& son : sons) {
        ControlEntry entry{son.jobId, code, parameter};
        // Only a CVS_SPRD son whose run type is not 1 goes to the per-edge table; the same type
        // with run type 1 is controlled as a job.
        if (son.applicationType == CVS_SPRD && son.runType != 1) {
            tables.perEdge.push_back(entry);
        } else {
            tables.jobs.push_back(entry);
        }
    }
    return tables;
}

std::vector<ReportRow> RollbackReportRows(int existingReports) {
    static const ReportRow kRows[] = {
        {REPORT_KIND_GENERAL, "General"},
        {REPORT_KIND_LOCAL_PRE, "Rollback Pre Command"},
        {REPORT_KIND_LOCAL_POST, "Rollback Post Command"},
        {REPORT_KIND_REMOTE_PRE, "Rollback Pre Command"},
        {REPORT_KIND_REMOTE_POST, "Rollback Post Command"},
        {REPORT_KIND_ROLLBACK, "Rollback Reloader"},
    };
    std::vector<ReportRow> rows;
    for (const ReportRow& row : kRows) {
        // Tests one bit per row, so the rows keep the table's order whatever the mask. Local and
        // remote commands share their titles here; the row's bit tells them apart.
        if ((static_cast<uint32_t>(existingReports) & row.bit) != 0) rows.push_back(row);
    }
    return rows;
}

// Expects exactly one bit: a combined mask matches no case and gives an empty text. Unlike the row
// titles, these names tell local from remote.
CString RollbackReportName(uint32_t bit) {
    switch (bit) {
        case REPORT_KIND_GENERAL:
            return "General";
        case REPORT_KIND_LOCAL_PRE:
            return "Local Pre Command";
        case REPORT_KIND_REMOTE_PRE:
            return "Remote Pre Command";
        case REPORT_KIND_LOCAL_POST:
            return "Local Post Command";
        case REPORT_KIND_REMOTE_POST:
            return "Remote Post Command";
        case REPORT_KIND_ROLLBACK:
            return "Rollback Reloader";
        default:
            return CString();
    }
}
