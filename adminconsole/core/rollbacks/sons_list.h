// The sons list of a distribution rollback's details window, apart from
// its widgets: the data set's fields, the merge of each sons answer into
// the rows, the son records behind the rows, the five stage bars of the
// focused son, the command rules and the requests a command sends.
//
// Every row keeps its son record (a CQueryDoc the list owns) in the data
// set's row slot and the son's job number in the key field "Unique ID".
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/controls/data_set.h"
#include "core/distributions/edge_list_model.h"
#include "core/joblists/command_rules.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/report_kinds.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CCommunication;

namespace sons_fields {
inline constexpr const char* kUniqueId = "Unique ID";
inline constexpr const char* kState = "State";
inline constexpr const char* kStage = "Stage";
inline constexpr const char* kName = "Name";
inline constexpr const char* kDescription = "Description";
inline constexpr const char* kType = "Type";
inline constexpr const char* kEdge = "Edge";
inline constexpr const char* kSubmitTime = "Submit Time";
inline constexpr const char* kEndTime = "End Time";
inline constexpr const char* kScheduledTime = "Scheduled Time";
inline constexpr const char* kPriority = "Priority";
inline constexpr const char* kCompletionMessage = "Completion Message";
}  // namespace sons_fields

// The fields of the sons' data set, "Unique ID" its key.
ADMINCONSOLE_API void DefineRollbackSonsFields(DataSet& data);

// The "State" column: the shown text and the image of a stored state text.
struct SonStateCell {
    CString shown;
    int image;
};
ADMINCONSOLE_API SonStateCell MapSonState(const CString& stored);

// "hh:mm:ss dd/mm/yy" (minutes after the hours, month after the day) for
// a date cell; "N.A." for a cell without a date.
ADMINCONSOLE_API CString FormatSonDate(const DataValue& value);

// How a merge ended. Merged and Abandoned let the next sons query go and
// count the sons data as arrived; after a GridError neither happens.
enum class SonsMergeEnd { kMerged, kAbandoned, kGridError };

class ADMINCONSOLE_API RollbackSonsList {
  public:
    // Error boxes of the list ("Rollback Details", stop icon); `withStack`
    // appends the thread's error stack.
    using Reporter = std::function<void(const CString& text, bool withStack)>;

    RollbackSonsList(DataSet& data, CCommunication* session, Reporter report);

    // The center's bias for the rows' times (781: none).
    void SetMinutesFromGmt(int minutes) { m_minutesFromGmt = minutes; }

    CQueryDoc* GetCurrentSonRecord();
    // Null for an empty id or an id that no row carries.
    CQueryDoc* FindSonRecord(const CString& jobId);
    int GetSelectedCount() const;
    // The current row's record while a row is selected.
    CQueryDoc* GetFocusedSonRecord();
    CQueryDoc* GetSelectedSonRecord(int index);
    // Mode 0 appends a row, 1 edits the current one; TRUE when written.
    BOOL ChangeListItem(const CString& jobId, CQueryDoc* son, int mode);
    int AddListItem(const CString& jobId, CQueryDoc* son);
    // Deletes every row's record (the rows stay, without records).
    void RemoveListItems();

    // Merges one sons answer (none: no context, the list empties).
    // `sonsArrived` tells whether an answer was merged before.
    SonsMergeEnd Merge(const EdgeAnswer& answer, bool sonsArrived);

  private:
    class UpdateGuard;
    CQueryDoc* RecordAt(int row) const;
    // The row of a job number during a merge (rows are only appended until
    // the deletions), found without a walk; -1 when none.
    int RowOfNumber(int number) const;
    bool ClearSeenMarks();
    bool MergeJob(const EdgeAnswerJob& job, bool* abandoned);
    void DeleteUnseen();
    void KeepAppearance(bool hadRecords, int focusedKey, int focusOffset, int topRow,
                        const std::vector<int>& selectedKeys, bool sonsArrived);
    void ReportGridError(const CString& operation, const std::exception& error, int line);

    DataSet& m_data;
    CCommunication* m_session;
    Reporter m_report;
    int m_minutesFromGmt = 781;
    std::unordered_map<int, int> m_rowOfNumber;
};

// The five stage bars (Init, Pre-Command, Reloading, Post-Command,
// Cleanup) of the focused son; none gives every bar at 0.
struct RollbackStageBars {
    std::array<int, 5> percent{};
    CString reloadingText = "Reloading";
};
ADMINCONSOLE_API RollbackStageBars ComputeRollbackStageBars(const CQueryDoc* focused);

// The sons' commands.
enum RollbackSonCommand : int {
    ID_SON_DELETE = 32782,
    ID_SON_ABORT = 32783,
    ID_SON_CONTINUE = 32784,
    ID_SON_HOLD_UNTIL = 32786,
    ID_SON_PROPERTIES = 32865,
    ID_SON_HOLD_INDEFINITELY = 37009,
};
// One son focused: its state and hold mode decide.
ADMINCONSOLE_API bool SingleSonAllows(int command, int state, int holdMode);
// The control code of a command (0 abort, 1 hold, 2 continue, 3 delete);
// -1 for a command that sends none.
ADMINCONSOLE_API int SonCommandCode(int command);
// Several sons selected (the job lists' ValidateJobForCommand refuses a
// state): every selected son's state (nullopt for a row
// without record, which is skipped) must allow the command.
ADMINCONSOLE_API bool SonsListAllows(int command, const std::vector<std::optional<int>>& states);

// A selected son as a command takes it when it starts.
struct SonControl {
    CString jobId;
    int applicationType = 0;
    int runType = 0;
};
// The sons of the snapshot that a row still carries, in snapshot order.
ADMINCONSOLE_API std::vector<SonControl> StillListed(const std::vector<SonControl>& snapshot,
                                                     RollbackSonsList& list);
// The requests of one control: distributions that are not continuous
// updates go through the per-edge call, every other son through the job
// call.
struct SonControlTables {
    std::vector<ControlEntry> perEdge;
    std::vector<ControlEntry> jobs;
};
ADMINCONSOLE_API SonControlTables SplitSonControls(const std::vector<SonControl>& sons, int code,
                                                   const CString& parameter);

// The Reports combo box's entries for the father's "Existing Reports"
// bits, each with the bit that added it, and the report a bit opens (an
// entry's text is not its report: 0x8 reads "Rollback Pre Command" and
// opens the remote pre-command report).
ADMINCONSOLE_API std::vector<ReportRow> RollbackReportRows(int existingReports);
ADMINCONSOLE_API CString RollbackReportName(uint32_t bit);
