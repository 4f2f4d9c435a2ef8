/*
 * Builds the Reports submenu of a job and opens the report picked from it. A command is first
 * turned into a report file name, then matched against the windows already open, and only then
 * requested. The executive summary goes to an installed window starter; other reports are fetched
 * from the center into a local copy and shown by the configured viewer or, failing that, the
 * console's own window. Each opened window is described by a CThreadInfo record, which the caller
 * receives and which later requests search for in the thread list. Center and process calls go
 * through one replaceable table of functions.
 */
#include "joblists/job_reports.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "baselib.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "jobdef/job_session_calls.h"
#include "joblists/job_window_threads.h"
#include "joblists/report_window.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/installation.h"
#include "shell/local_files.h"
#include "shell/preferences_doc.h"
#include "shell/report_copies.h"
#include "shell/thread_list.h"

namespace {

const char* const kCaption = "Replication Routines";
const char* const kReportWindowName = "the console's report window";

void Trace(const char* format, const CString& first = CString(),
           const CString& second = CString()) {
    new_dbg_str(kConsoleTraceMask, format, first.utf8_str().data(), second.utf8_str().data());
}

// Appends to entries without clearing them. Names are copied into CStrings before the library's
// tree is freed, and entries without a name are skipped.
BOOL ListWithLibrary(nodelink_session* session, const CString& directory,
                     std::vector<JobDirectoryEntry>& entries) {
    nodelink_tree_entry* tree = nullptr;
    int count = 0;
    if (nodelink_get_controller_tree(session, directory.utf8_str(), 3, 1, 0, 0, &tree, &count) !=
        1) {
        return FALSE;
    }
    for (int n = 0; n < count; ++n) {
        if (tree[n].name == nullptr) continue;
        entries.push_back({tree[n].kind, CString::FromUTF8(tree[n].name)});
    }
    nodelink_free_controller_tree(&tree, count);
    return TRUE;
}

// The checks run from local to remote: the edition switch, the presence of the library function,
// then the version at the other end of the connection. No connection counts as not offered.
BOOL LibraryOffersJobFiles() {
    if (!IsEditionTraceEnabled()) return FALSE;
    if (!GuiCheckFunction(reinterpret_cast<const void*>(&nodelink_get_job_dirname),
                          "nodelink_get_job_dirname", "nodelink", FALSE)) {
        return FALSE;
    }
    CCommunication* communication = GetCommunication();
    if (communication == nullptr) return FALSE;
    // Rounding to whole thousandths keeps floating-point noise out of the comparison: 2.015
    // becomes 2015 and is refused, 2.016 becomes 2016 and passes.
    return std::lround(communication->m_remoteVersion * 1000) > 2015 ? TRUE : FALSE;
}

// Fills only the empty members, so a caller may replace a single call and leave the rest at their
// defaults. After this no member is empty, which is why the callers invoke them without a test.
JobReportCalls WithDefaults(JobReportCalls calls) {
    if (!calls.getJobReport) calls.getJobReport = nodelink_get_job_report;
    if (!calls.getJobDirname) calls.getJobDirname = nodelink_get_job_dirname;
    if (!calls.listDirectory) calls.listDirectory = ListWithLibrary;
    if (!calls.jobFilesOffered) calls.jobFilesOffered = LibraryOffersJobFiles;
    if (!calls.spawn) {
        calls.spawn = [](const std::vector<std::string>& argv) -> std::shared_ptr<ui::Waitable> {
            return ui::ChildProcess::Spawn(argv);
        };
    }
    if (!calls.showInWindow) calls.showInWindow = ShowReportInWindow;
    return calls;
}

// Built on first use, so it does not depend on the order in which static objects are initialized.
JobReportCalls& Calls() {
    static JobReportCalls calls = WithDefaults({});
    return calls;
}

// Empty until SetReportWindowStarter installs one; until then StartSummaryWindow returns 0.
ReportWindowStarter& WindowStarter() {
    static ReportWindowStarter starter;
    return starter;
}

// An item that is no separator and has id 0 is a submenu heading, and its children are added by
// recursion. The menu takes ownership of the submenu appended to it.
void AppendItems(wxMenu& menu, const std::vector<ReportMenuItem>& items) {
    for (const ReportMenuItem& item : items) {
        if (item.separator) {
            menu.AppendSeparator();
        } else if (item.id == 0) {
            auto* submenu = new wxMenu;
            AppendItems(*submenu, item.submenu);
            menu.AppendSubMenu(submenu, item.text);
        } else {
            menu.Append(item.id, item.text);
        }
    }
}

// The job files of the record's job, read from the center; the record's
// list is emptied first.
CStringArray ReadJobFiles(CQueryDoc& record) {
    CStringArray files;
    if (!ReportCalls().jobFilesOffered()) return files;
    char directory[NODELINK_FILE_NAME_SIZE] = {};
    if (ReportCalls().getJobDirname(CenterSession(), record.m_jobId.utf8_str(), directory) != 1) {
        CheckError(nullptr, "Error in retrieving job reports", kCaption, TRUE, MB_OK | MB_ICONERROR,
                   FALSE);
        return files;
    }
    record.m_listTexts.clear();
    const CString root = CString::FromUTF8(directory);
    std::vector<JobDirectoryEntry> entries;
    if (!ReportCalls().listDirectory(CenterSession(), root, entries)) {
        Trace("CreateReportMenu:: the job directory [%s] cannot be listed\n", root);
        return files;
    }
    // The names are kept in the record as well as returned, so the record holds the same list from
    // which the menu is built.
    files = JobFileNames(root, entries);
    record.m_listTexts = files;
    return files;
}

// Jobs are compared by number and report names without regard to case.
bool SameJobAndReport(const CThreadInfo& record, int jobNumber, const CString& reportFile) {
    return record.jobId == jobNumber && record.reportName.CmpNoCase(reportFile) == 0;
}

// Ends the viewers of the same report, forgets ended records; TRUE (with
// the focus request posted) when the job's executive summary is open.
BOOL ReuseOpenWindows(ThreadList& list, int jobNumber, const CString& reportFile,
                      const CString& jobId) {
    // The walk goes over a copy because drop erases from the real list. The copy also keeps each
    // record alive after it has been dropped, so it can still be used in the rest of the pass.
    ThreadList walk = list;
    for (const std::shared_ptr<CThreadInfo>& record : walk) {
        auto drop = [&] { std::erase(list, record); };
        if (record == nullptr || !IsValidObject(record.get()) || record->finished) {
            drop();
            continue;
        }
        // Another call is already ending this one; it stays in the list untouched.
        if (record->terminating) continue;
        if (record->kind == kThreadKindProcess &&
            SameJobAndReport(*record, jobNumber, reportFile)) {
            // Marked before the terminate call, so that a pass over the list in the meantime skips
            // this record.
            record->terminating = 1;
            TerminateProcessGui(record->handle, __FILE__, __LINE__, record->fileToDelete);
            // The file name was handed to the terminate call, so the record gives it up here.
            record->fileToDelete.clear();
            record->finished = 1;
            // Only viewers are ended; the walk then goes on, since several records may match. An
            // open summary instead stops the walk, and viewers ended before it was reached stay
            // ended.
            drop();
        } else if (record->kind == kThreadKindReport && record->jobId == jobNumber) {
            Trace("replicationroutines:: Only set focus for job [%s]\n", jobId);
            ui::PostThreadMessage(record->threadId, {ID_THREAD_SET_FOCUS_REQUEST, 0, 0});
            return TRUE;
        }
    }
    return FALSE;
}

// Returns 1 and sets recordOut only when the starter accepts. The record is filled in beforehand
// because the starter receives it, and its kind and job number are what ReuseOpenWindows later
// looks for.
int StartSummaryWindow(const CString& jobId, std::shared_ptr<CThreadInfo>& recordOut,
                       const ui::WindowRef& parent) {
    if (parent.IsEmpty()) {
        Trace("replicationroutines:: hwnd is NULL\n");
        return 0;
    }
    std::shared_ptr<CThreadInfo> record;
    if (!InitThreadInfo(record)) return 0;
    record->jobId = JobNumberFromText(jobId);
    record->reportName = kExecutiveSummaryConfigReport;
    record->parentWindow = parent;
    record->kind = kThreadKindReport;
    const ReportWindowStarter& starter = WindowStarter();
    if (!starter || !starter(jobId, parent, record)) {
        Trace("replicationroutines:: the executive summary of job [%s] cannot be opened\n", jobId);
        return 0;
    }
    recordOut = record;
    return 1;
}

// For a viewer, threadId holds a process id, whereas for a summary window it is the thread to
// which messages are posted; kind tells the two apart. The console's own report window gets the
// process kind too, so ReuseOpenWindows ends it the same way.
void FillViewerRecord(CThreadInfo& record, const std::shared_ptr<ui::Waitable>& handle,
                      ui::DWORD processId, const CString& jobId, const CString& reportFile,
                      const CString& localFile) {
    record.handle = handle;
    record.threadId = processId;
    record.jobId = JobNumberFromText(jobId);
    record.reportName = reportFile;
    record.fileToDelete = localFile;
    record.kind = kThreadKindProcess;
}

// Gives 0 for a null handle and for a waitable that is not a child process.
ui::DWORD ProcessIdOf(const std::shared_ptr<ui::Waitable>& handle) {
    auto* child = dynamic_cast<ui::ChildProcess*>(handle.get());
    return child != nullptr ? static_cast<ui::DWORD>(child->GetPid()) : 0;
}

void ShowStartFailure(const CString& reportFile, const CString& program, int error) {
    CheckError(nullptr,
               CString::Format("Failed to open report [%s] with [%s]\n", reportFile, program),
               kCaption, FALSE, MB_OK | MB_ICONERROR, TRUE, error);
}

}  // namespace

// Returns the previous table, so a caller can put it back later. Passing an empty table restores
// the defaults.
JobReportCalls SetJobReportCalls(JobReportCalls calls) {
    return std::exchange(Calls(), WithDefaults(std::move(calls)));
}

const JobReportCalls& ReportCalls() {
    return Calls();
}

ReportWindowStarter SetReportWindowStarter(ReportWindowStarter starter) {
    return std::exchange(WindowStarter(), std::move(starter));
}

// Reads the job's files from the center while the menu is being built, so opening the menu can
// involve remote calls and an error box. The submenu is added only if there is something to show.
void CreateReportMenu(CQueryDoc* record, wxMenu* parent) {
    if (record == nullptr || parent == nullptr) {
        Trace("CreateReportMenu:: param is NULL\n");
        return;
    }
    ReportMenuInput input;
    input.existingReports = record->m_existingReports;
    input.transferReports = record->m_transferReports;
    input.applicationType = record->m_applicationType;
    input.runType = record->m_runType;
    // This also updates the record's m_listTexts when the directory can be listed.
    input.jobFiles = ReadJobFiles(*record);
    std::vector<ReportMenuItem> items = BuildReportMenuItems(input);
    if (items.empty()) return;
    auto* reports = new wxMenu;
    AppendItems(*reports, items);
    parent->AppendSubMenu(reports, "&Reports");
}

// Returns 1 when a report was opened or an open summary was asked to take the focus. In the second
// case recordOut stays empty, so a caller must test the record and not just the result. A null
// list skips the search for open windows.
int ReportSwitch(const CString& reportName, const CString& jobId,
                 const CStringArray* transferReports, std::shared_ptr<CThreadInfo>& recordOut,
                 ThreadList* list, const ui::WindowRef& parent, int commandId, int firstStreamId) {
    Trace("->ReportSwitch:: for job [%s], report[%s]\n", jobId, reportName);
    recordOut.reset();
    CString reportFile;
    const CStringArray none;
    if (!ReportFileFor(commandId, reportName, transferReports != nullptr ? *transferReports : none,
                       firstStreamId, reportFile)) {
        return 0;
    }
    if (list != nullptr && ReuseOpenWindows(*list, JobNumberFromText(jobId), reportFile, jobId)) {
        return 1;
    }
    return RequestReplicationReport(reportFile, jobId, recordOut, parent);
}

// Returns 1 with recordOut set, or 0 with recordOut left as it was. The summary branch comes first
// because that report has its own window and needs no file from the center.
int RequestReplicationReport(const CString& reportFile, const CString& jobId,
                             std::shared_ptr<CThreadInfo>& recordOut, const ui::WindowRef& parent) {
    Trace("-> ID = %s kind = %s\n", jobId, reportFile);
    if (reportFile.CmpNoCase(kExecutiveSummaryConfigReport) == 0) {
        return StartSummaryWindow(jobId, recordOut, parent);
    }
    char received[NODELINK_FILE_NAME_SIZE] = {};
    if (ReportCalls().getJobReport(CenterSession(), jobId.utf8_str(), reportFile.utf8_str(),
                                   received) != 1) {
        CheckError(nullptr,
                   CString::Format("Error in showing report [%s] of job [%s]", reportFile, jobId),
                   kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        return 0;
    }
    // The console's own from here on: its exit removes it, and so does
    // the next start after a crash.
    const CString localFile = KeepReportCopy(CString::FromUTF8(received));
    std::shared_ptr<CThreadInfo> record;
    if (!InitThreadInfo(record)) {
        // No record exists yet to carry the copy, so it is deleted here directly.
        GuiDeletePlainFile(localFile);
        return 0;
    }
    CPreferencesDoc* preferences = GetPreferencesDoc();
    // Without preferences the path is empty, and the command is made from that empty path.
    const CString viewer = preferences != nullptr ? preferences->m_ReportViewerPath : CString();
    const ReportViewerCommand command =
        MakeReportViewerCommand(viewer, GuiFileExist(viewer) != FALSE, localFile);
    std::shared_ptr<ui::Waitable> process;
    // A command that is not configured leaves process null, which leads straight to the console's
    // own window without an error box.
    if (command.configured) {
        Trace("command line string is <%s>\n", command.traceText);
        process = ReportCalls().spawn(command.argv);
        if (process == nullptr) {
            ShowStartFailure(reportFile, command.programName, errno);
            // The same command is tried once more after the failure has been reported; the
            // fallback below is used only if this attempt gives nothing either.
            process = ReportCalls().spawn(command.argv);
        }
    }
    // Read before the fallback, so the id belongs to the external viewer and is 0 when the
    // console's own window shows the report.
    ui::DWORD processId = ProcessIdOf(process);
    if (process == nullptr) {
        // No viewer is set, or the one set will not start: the console's
        // own window shows the report.
        process = ReportCalls().showInWindow(
            localFile, CString::Format("%s of job %s", reportFile, jobId), parent);
        if (process == nullptr) ShowStartFailure(reportFile, kReportWindowName, errno);
    }
    if (process == nullptr) {
        // Nothing shows the copy: it goes with the record.
        record->fileToDelete = localFile;
        return 0;
    }
    // Filled only once something shows the file; from here the record names the copy as the file
    // to delete, and ReuseOpenWindows can find it by job and report.
    FillViewerRecord(*record, process, processId, jobId, reportFile, localFile);
    recordOut = record;
    return 1;
}
