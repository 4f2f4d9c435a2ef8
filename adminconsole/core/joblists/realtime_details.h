// The continuous update details window's logic apart from its widgets: the
// sons grid's fields and their texts, the merge of a sons answer into the
// grid's data set (rows kept and edited in place, the view kept by "Unique
// ID"), the count down, the ten stage bars, the commands' enabling and the
// control request tables.
//
// Each row's record is a job record owned by CRealTimeSons and reached
// through the row's pointer slot, never through a field.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/controls/data_set.h"
#include "core/joblists/command_rules.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CQueryDoc;

// The sons grid's field names.
namespace sons_field {
inline constexpr const char* kUniqueId = "Unique ID";
inline constexpr const char* kName = "Name";
inline constexpr const char* kState = "State";
inline constexpr const char* kDescription = "Description";
inline constexpr const char* kType = "Type";
inline constexpr const char* kEdge = "Edge";
inline constexpr const char* kStage = "Stage";
inline constexpr const char* kEngine = "Transport Engine";
inline constexpr const char* kSubmitTime = "Submit Time";
inline constexpr const char* kEndTime = "End Time";
inline constexpr const char* kMulticastFiles = "Multicast Files";
inline constexpr const char* kUnicastFiles = "Unicast Files";
inline constexpr const char* kCopiedFiles = "Copied Files";
inline constexpr const char* kDeletedFiles = "Deleted Files";
inline constexpr const char* kCompletionMessage = "Completion Message";
inline constexpr const char* kScheduledTime = "Scheduled Time";
inline constexpr const char* kPriority = "Priority";
}  // namespace sons_field

inline constexpr const char* kSonsDateFormat = "hh:mm:ss dd/mm/yy";
inline constexpr const char* kRealTimeCaption = "Continuous Update Job Details";

// The fields of the sons grid in column order, keyed by "Unique ID".
ADMINCONSOLE_API void AddSonsFields(DataSet& data);
// Every field of the current row (in edit or insert) from the record.
ADMINCONSOLE_API void WriteSonRow(DataSet& data, const CQueryDoc& job);

// The texts of the system's own a sons column shows (every job state, the
// edition's job kinds, its sons' stages, the engines'), which the column
// is given room for; none for the columns of the operator's texts.
ADMINCONSOLE_API std::vector<CString> SonsUsualTexts(const CString& field, bool j5);

// The transport engine text; `distribution` picks the distribution rule
// (a row of application type 16, the window's own job of type 2).
ADMINCONSOLE_API CString RealTimeEngineText(const CQueryDoc& job, bool distribution);
ADMINCONSOLE_API CString SonsMulticastFilesText(const CQueryDoc& job);
ADMINCONSOLE_API CString SonsUnicastFilesText(const CQueryDoc& job);
ADMINCONSOLE_API CString SonsCopiedFilesText(const CQueryDoc& job);
ADMINCONSOLE_API CString SonsDeletedFilesText(const CQueryDoc& job);
// "%d", "N.A." for a negative priority.
ADMINCONSOLE_API CString RealTimePriorityText(int priority);
// "Continuous Update Job: %s %s %s".
ADMINCONSOLE_API CString RealTimeTitle(const CString& name, const CString& jobId,
                                       const CString& description);

// A cell's shown text: an empty date reads "N.A." under the two times.
ADMINCONSOLE_API CString SonsCellText(const CString& field, const DataValue& value,
                                      const CString& text);
// A footer's shown text for its value (0: the column's own words).
ADMINCONSOLE_API CString SonsFooterText(const CString& field, int64_t value, const CString& text);

// The time left to the next synchronisation as "%D:%H:%M:%S"; "N.A."
// without a next time (0), all parts 0 once it has passed.
ADMINCONSOLE_API CString CountDownText(int nextSchedule, int centerTime);

// The ten stage bars, left to right.
struct StageBarValue {
    int position = 0;
    CString caption;
};
using StageBarValues = std::array<StageBarValue, 10>;
ADMINCONSOLE_API const std::array<const char*, 10>& StageBarCaptions();
// The texts a bar shows in turn (its caption; the transfer bar's shares
// besides), which it is given room for.
ADMINCONSOLE_API std::vector<CString> StageBarUsualTexts(int bar);
// The bars for the one selected row's record; null (no row, or several
// rows) gives every bar 0.
ADMINCONSOLE_API StageBarValues ComputeStageBarValues(const CQueryDoc* selected);

// A failed grid step: the step's text and the grid's description, and
// the line that caught it, for the window's error box.
class ADMINCONSOLE_API GridStepError : public std::runtime_error {
  public:
    GridStepError(const CString& step, const CString& description, int line);
    CString step;
    CString description;
    int line;
};
// "%s\n%s\nFile: %s\nLine: %d\n" with the window's module name.
ADMINCONSOLE_API CString GridStepErrorText(const GridStepError& error);

// One job of a sons answer, as the client library hands it out.
struct SonsJob {
    CString jobId;
    const char* jobBuffer = nullptr;
    const char* schedulerBuffer = nullptr;
    bool changed = false;
};
class ADMINCONSOLE_API SonsAnswer {
  public:
    virtual ~SonsAnswer() = default;
    // FALSE when the answer holds no more jobs.
    virtual bool NextJob(SonsJob& job) = 0;
};

class ADMINCONSOLE_API CRealTimeSons {
  public:
    using RecordFactory = std::function<std::unique_ptr<CQueryDoc>()>;
    CRealTimeSons(DataSet& data, RecordFactory makeRecord);
    ~CRealTimeSons();
    CRealTimeSons(const CRealTimeSons&) = delete;
    CRealTimeSons& operator=(const CRealTimeSons&) = delete;

    enum class MergeEnd {
        kMerged,
        kRowWithoutRecord,  // "Error in inserting jobs list details"
        kRecordNotMade,
        kStopped,  // the window was cleaned up meanwhile: no row was removed
    };
    // Brings the rows in step with the answer inside one update: rows kept
    // and changed ones rewritten, new jobs appended, jobs gone removed with
    // their records; then the focus (same distance from the top row) and
    // the selection come back by "Unique ID". The first answer with rows
    // (`dataShown` false) focuses and selects row 0. `stopped` ends the
    // walk of the answer. A failed grid step throws GridStepError; the
    // update is ended either way.
    MergeEnd Merge(SonsAnswer& answer, bool dataShown, const std::function<bool()>& stopped);

    // The record of a row; null for none.
    CQueryDoc* RecordAt(int row) const;
    // The selected rows' records in row order (null for a row without one).
    std::vector<CQueryDoc*> SelectedRecords() const;
    // Deletes every row's record (the rows stay, without records).
    void RemoveListItems();
    // Rows written by the last merge.
    int RowsWritten() const { return m_rowsWritten; }

  private:
    struct View {
        bool had = false;
        int top = 0;
        int focusedKey = -1;
        int distance = 0;
        std::vector<int> selectedKeys;
    };
    View SaveView() const;
    void RestoreView(const View& view, int rowsBefore, bool dataShown);
    int KeyOfRow(int row) const;
    void WriteRow(CQueryDoc& record, int row);
    int DeleteUnseen();

    DataSet& m_data;
    RecordFactory m_makeRecord;
    std::unordered_map<CQueryDoc*, std::unique_ptr<CQueryDoc>> m_records;
    int m_rowsWritten = 0;
};

// Enabling of the Actions commands for the selected rows' records (null:
// a row without one).
ADMINCONSOLE_API bool RealTimeCommandEnabled(int command,
                                             const std::vector<const CQueryDoc*>& selected);

// The control requests of one command: jobs of application type 2 that do
// not run continuously go to the distribution table, the rest to the job
// table. A job id that would not fit the request's 52-byte field is
// refused: it gets no entry, only an "Action Error" line.
inline constexpr size_t kControlJobIdSize = 52;
inline constexpr const char* kJobIdTooLong = "The job id is too long for a control request";
struct RealTimeControlJob {
    CString jobId;
    int applicationType = 0;
    int runType = 0;
};
struct RealTimeControlTables {
    std::vector<ControlEntry> distributions;
    std::vector<ControlEntry> jobs;
    std::vector<CString> refused;
};
ADMINCONSOLE_API RealTimeControlTables BuildRealTimeControlTables(
    const std::vector<RealTimeControlJob>& jobs, int group, const CString& parameter);
