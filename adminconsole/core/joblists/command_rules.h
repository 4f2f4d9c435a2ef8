// The job lists' commands as rules over job records, without widgets:
// which command a job or a selection allows (each edition has its own
// table), the control group a command sends, the job window it opens, the
// confirmation it asks, and the control requests it builds.
//
// The QMT list enables a command for several jobs only when every selected
// job allows it; the J5 list when at least one does. Both look only at the
// states for a selection (state 5 allows abort, hold and delete there).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class CQueryDoc;

enum JobCommandId : int {
    ID_JOB_DETAILS = 32781,
    ID_JOB_DELETE = 32782,
    ID_JOB_ABORT = 32783,
    ID_JOB_CONTINUE = 32784,
    ID_JOB_RESUBMIT = 32785,
    ID_JOB_HOLD_UNTIL = 32786,
    ID_JOB_NEW_DOWNLOAD = 32788,
    ID_JOB_NEW_UPLOAD = 32789,
    ID_MANAGE_CONTROLLER = 32790,
    ID_JOB_REINITIALIZE = 32803,
    ID_JOB_PREVIEW = 32837,
    ID_JOB_CONTAINER = 32838,
    ID_JOB_PROPERTIES = 32865,
    ID_JOB_TEMPLATE = 32869,
    ID_JOB_WIZARD = 32870,
    ID_JOB_IMMEDIATE_INSTANCE = 32877,
    ID_JOB_SELECT_ALL = 32884,
    ID_JOB_NEW_DISTRIBUTION = 32889,
    ID_JOB_SUBMIT_NOW = 32905,
    ID_JOB_ROLLBACK = 33000,
    ID_J5_CONSOLE_SSL_SETTINGS = 33005,
    ID_JOB_SUBMIT_AND_HOLD_UNTIL = 33006,
    ID_QMT_CONSOLE_SSL_SETTINGS = 37006,
    ID_FILTER_BY_SATELLITE = 37007,
    ID_JOB_HOLD_INDEFINITELY = 37009,
};

// Control groups: what a control command sends as each job's control type.
enum ControlGroup : int {
    kControlAbort = 0,
    kControlHold = 1,
    kControlContinue = 2,
    kControlDelete = 3,
    kControlFullSynchronization = 4,
    kControlDemandSubmission = 5,
};

// What the rules read of a job record.
struct JobRuleFields {
    int state = 0;
    int holdMode = 0;
    int runType = 0;
    int runOption = 0;
    int kind = 0;  // the application type
    bool rollbackAvailable = false;
    bool hasFather = false;
};
ADMINCONSOLE_API JobRuleFields RuleFieldsOf(const CQueryDoc& record);

// The center's version gates the J5 Submit commands read (true offline).
struct DemandGates {
    bool known = false;  // the record has a connection to ask
    bool demandAllScheduling = false;
    bool demandDelay = false;
};

// The single-job rules.
ADMINCONSOLE_API bool IsQmtCommandEnabled(int command, const JobRuleFields& job);
ADMINCONSOLE_API bool IsJ5CommandEnabled(int command, const JobRuleFields& job,
                                         const DemandGates& gates);

// The group a command controls with; nullopt for the other commands. The
// QMT list has no Reinitialize and no Submit And Hold Until.
ADMINCONSOLE_API std::optional<int> ControlGroupOf(int command, bool j5);
// TRUE when the state forbids the group.
ADMINCONSOLE_API BOOL ValidateJobForCommand(int group, int state);
// The selection rules over the selected jobs' states in order (nullopt: an
// item without a record, which ends the J5 walk as not enabled).
ADMINCONSOLE_API bool QmtSelectionAllows(int command,
                                         const std::vector<std::optional<int>>& states);
ADMINCONSOLE_API bool J5SelectionAllows(int command, const std::vector<std::optional<int>>& states);

// Job window codes.
ADMINCONSOLE_API int ResubmitWindowCode(int state);
// QMT: Properties of a job with bit 0x100 opens 153; nothing else moves.
ADMINCONSOLE_API int QmtWindowCode(int code, int kind);
// J5: the codes of distributions (kind 2), bit 0x400 and bit 0x80 jobs.
ADMINCONSOLE_API int J5WindowCode(int code, int kind);

// The confirmation's title ("Abort Confirmation") and question ("Abort job
// [12]?", "Delete 3 selected jobs?", "Reinitialize job [12]?").
ADMINCONSOLE_API CString ConfirmationTitle(const CString& verb);
ADMINCONSOLE_API CString ConfirmationQuestion(const CString& verb, int group, size_t count,
                                              const CString& singleJobId);
// The abort reason the abort dialog starts with.
ADMINCONSOLE_API CString DefaultAbortReason(bool j5);
// The parameter text a control sends (empty: none). Abort sends the
// reason, Hold the time in decimal ("0" indefinitely); QMT Submit Now
// sends nothing, J5 Demand Submission the time unless it is 0.
ADMINCONSOLE_API CString ControlParameterText(int group, int parameter, const CString& reason,
                                              bool j5);

// One control request entry before it is handed to the client library.
struct ControlEntry {
    CString jobId;
    int group = 0;
    CString parameter;  // empty: none
};
struct ControlJob {
    CString jobId;
    int kind = 0;
    int runOption = 0;
    int runType = 0;
};
// J5: distributions (bit 0x02 or 0x80, run option 0 or 1, run type not 1)
// go in their own request, sent first.
ADMINCONSOLE_API bool IsDistributionControl(int kind, int runOption, int runType);
struct ControlRequests {
    std::vector<ControlEntry> distributions;
    std::vector<ControlEntry> singles;
};
ADMINCONSOLE_API ControlRequests BuildControlRequests(const std::vector<ControlJob>& jobs,
                                                      int group, const CString& parameter,
                                                      bool splitByKind);

// A control's outcome per job, as the library left it.
struct ControlOutcome {
    CString jobId;
    bool succeeded = false;
    CString errorText;
};
// The "Action Error" rows of a command. J5 lists every job ("Operation
// succeeded" for the good ones) and shows the list when one failed; QMT
// lists the failed jobs only.
inline constexpr const char* kOperationSucceeded = "Operation succeeded";
struct ActionErrorRow {
    CString verb;
    CString jobId;
    CString text;
};
struct ActionErrorReport {
    std::vector<ActionErrorRow> rows;
    bool showList = false;
    // QMT, one job whose control failed with a text: the text in an error
    // box instead of the list.
    CString singleErrorText;
};
ADMINCONSOLE_API ActionErrorReport QmtActionErrors(const CString& verb,
                                                   const std::vector<ControlOutcome>& outcomes);
ADMINCONSOLE_API ActionErrorReport J5ActionErrors(const CString& verb,
                                                  const std::vector<ControlOutcome>& outcomes);

// The Actions menu as the context menu and the click leave it: the job
// commands enabled (every other item of the menu disabled), and whether
// the "&Hold" and (J5) "&Submit" sub-menus are enabled. `jobs` are the
// selected items' rule fields in order (nullopt: an item without a
// record); empty: no menu.
struct ActionsMenuState {
    std::vector<int> enabled;
    bool holdMenu = false;
    bool submitMenu = false;
    // One job selected: its "&Reports" pop-up is built.
    bool reports = false;
};
ADMINCONSOLE_API ActionsMenuState ContextMenuState(
    const std::vector<std::optional<JobRuleFields>>& jobs, bool j5, const DemandGates& gates);
