// A job's "Reports" pop-up as a model (which items, in which order, with
// which command ids), the report file a chosen command or report name
// stands for, and how a fetched report is shown in a viewer program.
//
// Command ids come in fixed ranges: one per stream from 1638, one per job
// file from 1741. A job with more streams or files than its range holds
// gets the first ones only (the rest would reach other commands' ids).
#pragma once

#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

enum ReportCommandId : int {
    ID_REPORT_SEND_TO_SUPPORT = 1624,
    ID_REPORT_ROLLBACK_RECORDER = 1626,
    ID_REPORT_ROLLBACK_RELOADER = 1627,
    ID_REPORT_EXCLUDED_FILES = 1628,
    ID_REPORT_MONITOR = 1629,
    ID_REPORT_EXECUTIVE_SUMMARY = 1630,
    ID_REPORT_DELETED_FILES = 1631,
    ID_REPORT_TRANSFER = 1632,
    ID_REPORT_LOCAL_POST = 1633,
    ID_REPORT_REMOTE_POST = 1634,
    ID_REPORT_LOCAL_PRE = 1635,
    ID_REPORT_REMOTE_PRE = 1636,
    ID_REPORT_GENERAL = 1637,
    ID_REPORT_FIRST_STREAM = 1638,
    ID_REPORT_LAST_STREAM = 1737,
    ID_REPORT_FIRST_JOB_FILE = 1741,
    ID_REPORT_LAST_JOB_FILE = 1941,
};

// The report file of the Monitor command: it opens the executive summary
// window instead of a viewer.
inline constexpr const char* kExecutiveSummaryConfigReport = "executive_summary_config.log";
inline constexpr const char* kExecutiveSummaryTextReport = "executive_summary_report.log";

// One item of the pop-up: a command (id and text), a submenu (id 0, its
// items), or a separator.
struct ReportMenuItem {
    int id = 0;
    CString text;
    std::vector<ReportMenuItem> submenu;
    bool separator = false;
};

// Whether the pre- and post-command items read as the rollback's: the
// application types 128, 256 and 1024 exactly.
ADMINCONSOLE_API bool IsRollbackReportJob(int applicationType);

// What the pop-up is built from.
struct ReportMenuInput {
    int existingReports = 0;  // report-kind bits
    CStringArray transferReports;
    int applicationType = 0;
    int runType = 0;
    // The job files to list under "&Job Files" (already read from the
    // center); empty for none.
    CStringArray jobFiles;
};

// The pop-up's items; empty when it would have none (then no "&Reports"
// item is added at all).
ADMINCONSOLE_API std::vector<ReportMenuItem> BuildReportMenuItems(const ReportMenuInput& input);

// A file or directory below a job's directory, as the center lists it.
struct JobDirectoryEntry {
    int kind = 0;  // 1 is a file
    CString path;  // the center's full path
};
// The job files of a directory listing: the files' paths relative to the
// directory, without the ".lock" files (any case).
ADMINCONSOLE_API CStringArray JobFileNames(const CString& directory,
                                           const std::vector<JobDirectoryEntry>& entries);
// A file name as a menu label: '&' doubled so it never makes a mnemonic,
// tabs made blanks so nothing reads as an accelerator.
ADMINCONSOLE_API CString MenuLabelOfName(const CString& name);

// The report file of a command id or report name (ids first, then names,
// then a stream number at the name's end); FALSE, with a trace, when none
// fits.
ADMINCONSOLE_API BOOL ReportFileFor(int commandId, const CString& reportName,
                                    const CStringArray& transferReports, int firstStreamId,
                                    CString& reportFile);

// The viewer program a fetched report is started in: the one the
// preferences name, when it exists, by argument vector, never through a
// shell. Without one (configured false, no argument vector) the console's
// own window shows the report.
struct ReportViewerCommand {
    std::vector<std::string> argv;
    // The program named in "Failed to open report [%s] with [%s]".
    CString programName;
    // The command as traced (each part quoted).
    CString traceText;
    bool configured = false;
};
ADMINCONSOLE_API ReportViewerCommand MakeReportViewerCommand(const CString& configuredViewer,
                                                             bool viewerExists,
                                                             const CString& localFile);
