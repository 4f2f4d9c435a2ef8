// A job's reports: the "Reports" pop-up of the job lists and details
// windows, the choice of a report file from a command or a name (reusing or
// replacing a window that shows it), and the fetch and show of a report in
// a viewer program, a window of the console's own or the executive summary
// window.
//
// Every viewer or window opened gets a thread record; it comes back to the
// caller, which lists it. A record's fetched copy is deleted with the
// record. Viewers are started by argument vector, never through a shell.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/joblists/report_menu.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "shell/thread_info.h"
#include "ui/vocabulary.h"
#include "ui/waitable.h"

class CQueryDoc;
class wxMenu;
struct nodelink_session;

// The client library calls and the process start the reports use; tests
// put stand-ins in place. A member left null keeps the real one.
struct JobReportCalls {
    // Fetches the report into a local file; its name into fileName
    // (NODELINK_FILE_NAME_SIZE bytes).
    std::function<int(nodelink_session*, const char* jobId, const char* report, char* fileName)>
        getJobReport;
    std::function<int(nodelink_session*, const char* jobId, char* dirName)> getJobDirname;
    // The directory's tree, files and directories; FALSE when it cannot be
    // listed.
    std::function<BOOL(nodelink_session*, const CString& directory,
                       std::vector<JobDirectoryEntry>& entries)>
        listDirectory;
    // Whether job files are listed at all: the edition's trace switch, the
    // client library offering the directory call, a center newer than 2.015.
    std::function<BOOL()> jobFilesOffered;
    // Starts a program by argument vector; null (errno set) when it cannot.
    std::function<std::shared_ptr<ui::Waitable>(const std::vector<std::string>& argv)> spawn;
    // Shows the fetched file (local file, window title) in the console's
    // own report window over the asking window; null (errno set) when it
    // cannot.
    std::function<std::shared_ptr<ui::Waitable>(const CString& localFile, const CString& title,
                                                const ui::WindowRef& near)>
        showInWindow;
};
ADMINCONSOLE_API JobReportCalls SetJobReportCalls(JobReportCalls calls);
ADMINCONSOLE_API const JobReportCalls& ReportCalls();

// Starts the executive summary window thread of a job (kind 140): fills
// the record and starts the thread; FALSE when it cannot be made. The
// summary window installs it.
using ReportWindowStarter = std::function<BOOL(const CString& jobId, const ui::WindowRef& parent,
                                               const std::shared_ptr<CThreadInfo>& record)>;
ADMINCONSOLE_API ReportWindowStarter SetReportWindowStarter(ReportWindowStarter starter);

// Appends "&Reports" to the parent menu when the job has any report item;
// fills the record's job-file list (m_listTexts) when job files are read.
ADMINCONSOLE_API void CreateReportMenu(CQueryDoc* record, wxMenu* parent);

// Opens the report of the command id (or, when no id fits, the report
// name): 1 when a viewer or window was opened or an open executive summary
// of the job was raised, 0 otherwise. recordOut gets the new record.
ADMINCONSOLE_API int ReportSwitch(const CString& reportName, const CString& jobId,
                                  const CStringArray* transferReports,
                                  std::shared_ptr<CThreadInfo>& recordOut, ThreadList* list,
                                  const ui::WindowRef& parent, int commandId, int firstStreamId);

// Fetches the report and shows it in the viewer program the preferences
// name, else (or when that will not start) in the console's own report
// window; or starts the executive summary window for
// kExecutiveSummaryConfigReport: 1 when something was started, 0 otherwise
// (nothing is left behind then).
ADMINCONSOLE_API int RequestReplicationReport(const CString& reportFile, const CString& jobId,
                                              std::shared_ptr<CThreadInfo>& recordOut,
                                              const ui::WindowRef& parent);
