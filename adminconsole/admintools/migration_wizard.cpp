/*
 * Runs a two-page wizard that migrates a center and reports the result. The welcome page lets an
 * administrator go on; activating the report page writes "0" to the trigger on the host, starts a
 * timer and hands a filled record to a worker thread. The worker sends its text back to the report
 * box and stores its status atomically, and the timer polls that status to move the bar. Once a
 * tick reports the end, the wizard reconnects to the center, and Finish opens after the reconnect
 * request is answered. Closing sets the abort flag, joins the worker and then clears the report
 * files, in that order, because the worker uses the wizard's own members.
 */
#include "admintools/migration_wizard.h"

#include <wx/thread.h>
#include <wx/utils.h>

#include <chrono>
#include <string>

#include "admintools/ids.h"
#include "admintools/run_worker.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "baselib/path_names.h"
#include "controls/resource_loader.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/console_globals.h"
#include "core/shell/display_formats.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/local_files.h"
#include "shell/main_frame.h"
#include "shell/menu_text_helpers.h"
#include "ui/data_exchange.h"
#include "ui/run_blocking.h"
#include "ui/thread_messages.h"
#include "ui/worker_thread.h"

#define GUI_ASSERT_CAPTION "QMT To J-5 Migration Wizard"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
constexpr const char* kReportCaption = "QMT To J-5 Migration Wizard - Report";
// The report text's own message: append the text the lParam points at.
constexpr unsigned kReportAppend = 0xA130;
// Start value for both the bar's interval and the timer; after the first tick the intervals come
// from NextMigrationTick.
constexpr int kBarStartMs = 20;

// Returns an owned copy, because the buffer behind utf8_str() is a temporary. Remote calls are
// given c_str() pointers, so callers keep the returned string in a local until the call is over.
std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Reads the client library's error stack and gives empty text when the stack is empty or has no
// message. It has to be called before the next err_clear_error_stack(), which drops the reason.
CString StackText() {
    const char* text = err_get_stack_depth() > 0 ? err_get_error_msg() : nullptr;
    return text != nullptr ? CString(CStringU(text)) : CString();
}

// The format may hold at most one %s. The text is passed in every case, as an empty string when
// the caller gives none.
void Trace(const char* format, const CString& text = CString()) {
    new_dbg_str(kConsoleTraceMask, format, Utf8(text).c_str());
}

// A remote call from the wizard's window runs beside the GUI; the worker
// calls directly.
template <typename Call>
int Remote(Call&& call) {
    // Callers capture their locals by reference, so on both paths the call must be over before
    // this returns. The thread check lets GetMigrationRegistry serve the window and the worker
    // with the same code.
    return wxIsMainThread() ? ui::RunBlocking(std::forward<Call>(call)) : call();
}

}  // namespace

// ---- Welcome page ----

void CVxAdminToolsMigrationWelcome::OnSetActive() {
    // The base class goes first so that the administrator rule below has the last word on the Next
    // button. Without a node or a connection the button is disabled too.
    CVxAdminToolsWizardWelcome::OnSetActive();
    auto* wizard = dynamic_cast<CVxAdminToolsMigrationWizard*>(GetWizard());
    GUI_ASSERT_QUIT(wizard != nullptr);
    CCommunication* connection =
        wizard->m_node != nullptr ? wizard->m_node->GetConnection() : nullptr;
    // Restarting the center's scheduler is remote execution.
    wizard->EnableNext(connection != nullptr && connection->m_administrator ? TRUE : FALSE);
}

// ---- Wizard ----

CVxAdminToolsMigrationWizard::CVxAdminToolsMigrationWizard(wxWindow* parent)
    : CNewWizDialog(IDD_MIGRATION_WIZARD, parent) {
    SetHelpID(kMigrationHelpId);
    // Takes the answer to the request that RestablishConnection posts. Other console messages are
    // skipped so that further handlers still see them.
    Bind(ui::EVT_CONSOLE_MESSAGE, [this](ui::MessageEvent& event) {
        if (event.GetMessageNumber() != WM_RESTART_COMMUNICATION_REPLY) {
            event.Skip();
            return;
        }
        OnRestartCommunicationAnswer();
        event.SetResult(1);
    });
}

// Covers a wizard that was built but not run through DoModal; after DoModal this call finds
// m_destroyed set and does nothing.
CVxAdminToolsMigrationWizard::~CVxAdminToolsMigrationWizard() {
    OnDestroy();
}

CCommunication* CVxAdminToolsMigrationWizard::Connection() const {
    return m_node != nullptr ? m_node->GetConnection() : nullptr;
}

// Looked up at each call and not kept, because RestablishConnection disconnects and connects
// again: ClearReports, which runs after it, must use the session the connection holds by then.
nodelink_session* CVxAdminToolsMigrationWizard::Session() const {
    CCommunication* connection = Connection();
    return connection != nullptr ? connection->m_session : nullptr;
}

// The wizard serves as the message's parent only while it has a window; before that the parent is
// null.
void CVxAdminToolsMigrationWizard::Fail(const CString& text) {
    CheckError(GetHandle() != nullptr ? this : nullptr, text, kMigrationCaption, TRUE, kErrorBox,
               FALSE);
}

// m_node must be set before this call, since InitData reads the trigger through the node's
// session. When that fails, no page is added.
BOOL CVxAdminToolsMigrationWizard::AddPages() {
    Trace("->%s\n", "CVxAdminToolsMigrationWizard::AddPages");
    if (!InitData()) {
        new_dbg_str(kConsoleTraceMask,
                    "\nInitData() GUI call failed.\nFile: %s, Line: %d, Description: %s\n\n",
                    __FILE__, __LINE__, Utf8(StackText()).c_str());
        return FALSE;
    }
    AddPage(&m_welcomePage, IDD_ADMIN_TOOLS_WELCOME);
    AddPage(&m_reportPage, IDD_MIGRATION_REPORT);
    return TRUE;
}

// Reads the trigger before it sets any text, so a wizard without a session fails here and leaves
// the welcome page unfilled.
BOOL CVxAdminToolsMigrationWizard::InitData() {
    if (!GetValues()) {
        new_dbg_str(kConsoleTraceMask,
                    "\nGetValues() GUI call failed.\nFile: %s, Line: %d, Description: %s\n\n",
                    __FILE__, __LINE__, Utf8(StackText()).c_str());
        return FALSE;
    }
    m_welcomePage.SetPageCaption("QMT to J-5 Migration Wizard - Welcome");
    m_welcomePage.SetHeading("Welcome to the QMT to J-5 Migration Wizard");
    m_welcomePage.SetBodyText(
        "Use this wizard to migrate the QMT environment, like jobs, templates, containers and "
        "defaults, to the J-5 environment.\nQMT services will be stopped during this process. "
        "Due to that, all Consoles connected to this Center will be disconnected.\nNote that the "
        "services are restarted after the migration process is complete but the Consoles will "
        "need to be re-connected manually.");
    m_welcomePage.LoadWarningIcon();
    m_welcomePage.SetIconAnchor(IDC_WELCOME_BODY);
    m_welcomePage.SetClosingText("To run the migration process, click Run");
    m_welcomePage.SetNextButtonText("&Run >");
    return TRUE;
}

// The value itself is not looked at. A trigger that cannot be read gives -1 and still counts as
// success; failure means that the node, connection or session is absent.
BOOL CVxAdminToolsMigrationWizard::GetValues() {
    int value = -1;
    if (!GetMigrationRegistry(value)) {
        Trace("CVxAdminToolsMigrationWizard::GetValues() - error GetMigrationRegistry - %s\n",
              StackText());
        return FALSE;
    }
    return TRUE;
}

// Called from the window's thread by GetValues and open to the worker through MigrationRunOwner.
// The first call also fills in the key path and value name, which SetMigrationConfOnServer
// requires.
BOOL CVxAdminToolsMigrationWizard::GetMigrationRegistry(int& value) {
    GUI_ASSERT_RET(m_node != nullptr, FALSE);
    GUI_ASSERT_RET(Connection() != nullptr, FALSE);
    GUI_ASSERT_RET(Session() != nullptr, FALSE);
    value = -1;
    CString key, name;
    {
        // The lock covers the members and is released before the remote call, so a slow host does
        // not keep the other thread waiting on it. The call works on the local copies of key and
        // name.
        std::lock_guard<std::mutex> hold(m_regLock);
        m_regValue.clear();
        if (m_regKeyPath.empty()) {
            m_regKeyPath = kMigrationTriggerKey;
            m_regValueName = kMigrationTriggerName;
        }
        key = m_regKeyPath;
        name = m_regValueName;
    }
    nodelink_session* session = Session();
    CString text;
    value = Remote([&] { return ReadMigrationTrigger(session, key, name, text); });
    // Taken a second time just to store the text that was read; `value` belongs to the caller and
    // needs no lock.
    std::lock_guard<std::mutex> hold(m_regLock);
    m_regValue = text;
    return TRUE;
}

bool CVxAdminToolsMigrationWizard::IsUnixCenter() const {
    return m_node != nullptr && m_node->m_unix != 0;
}

// Needs an earlier GetMigrationRegistry, because an empty key path is refused. On failure
// m_saveError holds the library's text, which the report page shows.
BOOL CVxAdminToolsMigrationWizard::SetMigrationConfOnServer(const CString& value) {
    GUI_ASSERT_RET(!value.empty(), FALSE);
    GUI_ASSERT_RET(Connection() != nullptr, FALSE);
    GUI_ASSERT_RET(Session() != nullptr, FALSE);
    GUI_ASSERT_RET(!m_regKeyPath.empty(), FALSE);
    m_regValue = value;
    nodelink_session* session = Session();
    const std::string key = Utf8(m_regKeyPath), name = Utf8(m_regValueName), text = Utf8(value);
    // Emptied first so that a failure text read afterwards comes from this write and not from an
    // earlier call.
    err_clear_error_stack();
    int written = Remote([&] {
        return MigrationRemote().setRegValue(session, key.c_str(), name.c_str(), text.c_str());
    });
    // Only 1 counts as written; 0 and negative results are failures alike.
    if (written != 1) {
        m_saveError = StackText();
        Trace(
            "CVxAdminToolsMigrationWizard::SetMigrationConfOnServer()::failed to "
            "nodelink_set_reg_key_value\n%s\n",
            m_saveError);
        Fail("Failed to set migration trigger.\n");
        return FALSE;
    }
    return TRUE;
}

// TRUE writes "0", the value the worker waits to see replaced, so it has to be written before the
// worker starts. FALSE writes "1", which is already past that wait.
BOOL CVxAdminToolsMigrationWizard::Save(BOOL yes) {
    if (!SetMigrationConfOnServer(yes ? "0" : "1")) {
        Trace("\nSetMigrationConfOnServer() GUI call failed.\n%s\n", m_saveError);
        return FALSE;
    }
    return TRUE;
}

void CVxAdminToolsMigrationWizard::SetReportCtrl(wxTextCtrl* control) {
    GUI_ASSERT_QUIT(control != nullptr);
    // Binds once for a given control, so that activating the page again does not pile up handlers
    // on the same box.
    if (control != m_reportEdit) {
        control->Bind(ui::EVT_CONSOLE_MESSAGE, [control](ui::MessageEvent& event) {
            if (event.GetMessageNumber() != kReportAppend) {
                event.Skip();
                return;
            }
            EditAppendString(control, *reinterpret_cast<const CString*>(event.GetLParam()), FALSE);
        });
        m_reportEdit = control;
    }
}

// Asks the center for its own name of a console folder and appends `name`. It is called on the
// window's thread, as it uses RunBlocking directly; `mapped` is left untouched on failure.
BOOL CVxAdminToolsMigrationWizard::MapToHost(const CString& localDir, const CString& name,
                                             CString& mapped, const CString& failure) {
    CString directory;
    nodelink_session* session = Session();
    CString& root = m_node->m_rootDir;
    BOOL done = ui::RunBlocking(
        [&] { return GetControllerKeytablesFunction(session, localDir, directory, root, 0); });
    if (!done) {
        Trace(
            "CVxAdminToolsMigrationWizard::RunServices:Failed to retrieve remote log location.\n%s "
            "\n",
            StackText());
        Fail(failure);
        return FALSE;
    }
    // In the center's own form: on a Unix center a last "\" is a byte of
    // the folder's name.
    const vx::names::Form form = IsUnixCenter() ? vx::names::Form::kUnix : vx::names::Form::kNT;
    // Adds a separator unless the folder already ends in one. "/tmp" gets one on either kind of
    // center, while "C:\temp\" is taken as it is on a Windows center.
    if (!directory.EndsWith("/") && !(form == vx::names::Form::kNT && directory.EndsWith("\\")))
        directory += vx::names::separator(form);
    mapped = directory + name;
    return TRUE;
}

// Prepares names and commands, fills the record and starts the worker; TRUE means that the worker
// was started, not that the migration succeeded. The outcome arrives later through
// GetExecutionStatus.
BOOL CVxAdminToolsMigrationWizard::RunServices() {
    Trace("->%s\n", "CVxAdminToolsMigrationWizard::RunServices");
    GUI_ASSERT_RET(m_node != nullptr && Session() != nullptr, FALSE);
    // The record is reused from run to run, so an earlier worker must have ended before its fields
    // are written again.
    JoinWorker();
    const CString host = FileNamePart(m_node->m_name);
    // Both names are made together when either is empty. ClearReports empties m_localReport, so a
    // run after it gets a fresh pair, while a repeated run without it keeps the old names.
    if (m_localReport.empty() || m_remoteExecLog.empty()) {
        CString reserved;
        if (!GuiUniqueName(m_localReport,
                           CString::Format("__em_report_local_filename_migration_%s.log", host),
                           FALSE) ||
            !GuiUniqueName(reserved,
                           CString::Format("__em_execute_remote_log_migration_%s.log", host), TRUE))
            return FALSE;
        // Takes the part after the last slash, because the reserved path is the console's and the
        // folder has to be the host's. "/tmp/a.log" gives "a.log"; a name without a slash is taken
        // whole.
        int slash = reserved.Find('/', true);
        CString name = slash < 0 ? reserved : reserved.Mid(static_cast<size_t>(slash) + 1);
        if (!MapToHost(CStringU(keytables_get_temp_dir()), name, m_remoteExecLog,
                       "Failed to retrieve remote log path.\n"))
            return FALSE;
    }
    // The command and its parameters are worked out together and kept for later runs.
    if (m_command.empty() || m_commandParams.empty())
        MigrationStopCommand(IsUnixCenter(), m_command, m_commandParams);
    if (m_remoteMigrationLog.empty() &&
        !MapToHost(CStringU(keytables_get_logs_dir()), kMigrationLogName, m_remoteMigrationLog,
                   "Failed to retrieve migration remote log path.\n"))
        return FALSE;
    Trace("CVxAdminToolsMigrationWizard::RunServices:m_execution_params <%s> \n", m_commandParams);
    if ((IsQMTConsole() || IsJ5Console()) && GetCommunication() != nullptr)
        GetCommunication()->SetUserNeedsToReconnect(TRUE);
    // Everything up to the worker's Start() is plain assignment without a lock, which holds only
    // because no worker is running. From Start() on, just the status and the abort flag may be
    // written here.
    m_data.session = Session();
    m_data.status = kMigrationRunning;
    // A flag left over from an earlier close would end the new run's wait at its first round.
    m_data.abort = false;
    m_data.command = m_command;
    m_data.params = m_commandParams;
    m_data.remoteExecLog = m_remoteExecLog;
    m_data.localReport = m_localReport;
    m_data.remoteMigrationLog = m_remoteMigrationLog;
    m_data.triggerTimeout = MigrationTriggerTimeout();
    m_data.wizard = this;
    CCommunication* connection = Connection();
    // True for a Unix center with a logon other than "root". A Windows center gives false whatever
    // the logon.
    m_data.restartThroughServer =
        IsUnixCenter() && connection != nullptr && connection->m_user != "root";
    // Emptied first, so that a run without a report box does not go on using the sender of an
    // earlier one.
    m_data.reportEdit = nullptr;
    if (m_reportEdit != nullptr) {
        ui::WindowRef box(m_reportEdit);
        // The message carries the address of the worker's own text, so it must be sent and not
        // posted: the text has to live until the box has appended it.
        m_data.reportEdit = [box](const CString& text) {
            ui::SendToWindow(
                box, ui::ThreadMessage{kReportAppend, 0, reinterpret_cast<intptr_t>(&text)});
        };
    }
    new_dbg_str(kConsoleTraceMask, "executing <%s> with <%s> \n", Utf8(m_command).c_str(),
                Utf8(m_commandParams).c_str());
    // The routine gets a pointer into this wizard, so the wizard must not go away while the worker
    // runs; OnDestroy sees to that by joining it.
    auto worker = std::make_shared<CToolsRunWorker>(
        "MigrationityExecutionDebug", [data = &m_data] { return RunMigrationWorker(data); });
    // On failure m_worker stays null, as JoinWorker reset it above, so nothing is left to join
    // later.
    if (!worker->Start()) {
        err_add_system_error(0);
        Trace(
            "CVxAdminToolsMigrationWizard::RunServices - Error in creating a working thread [%s]\n",
            StackText());
        Fail("Migration failure.");
        return FALSE;
    }
    m_worker = worker;
    return TRUE;
}

bool CVxAdminToolsMigrationWizard::IsWorkerRunning() const {
    return m_worker != nullptr && m_worker->GetState() != ui::Waitable::State::kEnded;
}

// Waits in turns of one second with no overall bound. OnCancel and OnDestroy set the abort flag
// first to shorten the wait; RunServices does not, and so lets an earlier run go to its end.
void CVxAdminToolsMigrationWizard::JoinWorker() {
    if (m_worker == nullptr) return;
    // The loop body is empty because WaitForEnd does the waiting; a false result means another
    // turn.
    while (!m_worker->WaitForEnd(std::chrono::seconds(1))) {
    }
    m_worker.reset();
}

int CVxAdminToolsMigrationWizard::GetExecutionStatus() const {
    int status = m_data.status.load();
    new_dbg_str(kConsoleTraceMask,
                "CVxAdminToolsMigrationWizard::GetExecutionStatus - status is <%d>\n", status);
    return status;
}

// Called before the timer starts, so that the first tick does not take the final status of an
// earlier run for the end of this one.
void CVxAdminToolsMigrationWizard::ResetExecutionStatus() {
    m_data.status = kMigrationRunning;
}

// Must follow RunServices, which fills in the migration log's path. The time keeps runs apart: a
// time of 10:20:30 ends up in the name as 10-20-30. Without a connection "N.A." is passed, and the
// console's time is used instead.
CString CVxAdminToolsMigrationWizard::GetUniqueReportName() {
    CCommunication* connection = Connection();
    CString centerTime = connection != nullptr ? connection->GetControllerTimeString() : "N.A.";
    m_keptReportName =
        KeptMigrationReportName(m_remoteMigrationLog, centerTime, GetCurrentTimeString());
    Trace("<-CVxAdminToolsMigrationWizard::GetUniqueReportName - %s\n", m_keptReportName);
    return m_keptReportName;
}

void CVxAdminToolsMigrationWizard::SetKeepReport(BOOL keep) {
    m_keepReport = keep ? 1 : 0;
    new_dbg_str(kConsoleTraceMask, "CVxAdminToolsMigrationWizard::SetKeepReport - %s\n",
                keep ? "TRUE" : "FALSE");
}

// Does nothing for an empty path or without a session. The result is ignored, so a file that
// cannot be deleted does not hold up closing.
void CVxAdminToolsMigrationWizard::DeleteOnHost(const CString& path) {
    nodelink_session* session = Session();
    if (path.empty() || session == nullptr) return;
    std::string remote = Utf8(path);
    Remote([&] { return MigrationRemote().deleteFile(session, remote.c_str()); });
}

// Saves the local report on the host if asked, then deletes the local file. It runs on Finish and
// again from OnDestroy; emptying m_localReport keeps the second call from uploading or deleting
// again.
void CVxAdminToolsMigrationWizard::ClearReports() {
    if (!m_localReport.empty()) {
        nodelink_session* session = Session();
        // Means that the local file may go. It stays true when no upload was asked for and turns
        // false only when an upload fails, so that the sole copy named in the message remains on
        // the console.
        bool kept = true;
        if (session != nullptr && m_keepReport && !m_keptReportName.empty() &&
            GuiFileExist(m_localReport)) {
            std::string local = Utf8(m_localReport), remote = Utf8(m_keptReportName);
            err_clear_error_stack();
            if (Remote([&] {
                    return MigrationRemote().putFile(session, local.c_str(), remote.c_str());
                }) != 1) {
                kept = false;
                CheckError(GetHandle() != nullptr ? this : nullptr,
                           CString::Format("Error in saving report as <%s>.\n%s\n(Report will be "
                                           "kept as <%s>)",
                                           m_keptReportName, StackText(), m_localReport),
                           kMigrationCaption, FALSE, kErrorBox, FALSE);
            }
        }
        if (kept) GuiDeletePlainFile(m_localReport);
        m_localReport.clear();
    }
    DeleteOnHost(m_remoteExecLog);
}

// Drops the connection and builds it anew after the run, then asks the job list to do its part. It
// returns TRUE even if the reconnect fails: the user is told, and the request below is still made
// so that Finish can open.
BOOL CVxAdminToolsMigrationWizard::RestablishConnection() {
    GUI_ASSERT_RET(m_node != nullptr, FALSE);
    CCommunication* connection = Connection();
    GUI_ASSERT_RET(connection != nullptr, FALSE);
    connection->Disconnect();
    connection->SetShowConnectionProgress(FALSE);
    if (!connection->RestartCommunication(FALSE)) {
        // The connection's own error text is preferred; the library's stack is used when that is
        // empty.
        CString error = connection->m_lastError.empty() ? StackText() : connection->m_lastError;
        CheckError(this,
                   CString::Format("Error in reconnecting to host.\n%s\nPlease close window and "
                                   "re-establish connection.\n",
                                   error),
                   kMigrationCaption, FALSE, kErrorBox, FALSE);
    }
    // Put back after success and failure alike, so that later connects show their progress again.
    connection->SetShowConnectionProgress(TRUE);
    CMainFrame* frame = GetMainFrame();
    wxWindow* main = frame != nullptr ? frame->GetViewWindow() : nullptr;
    bool asked = false;
    if (main != nullptr && (IsQMTConsole() || IsJ5Console())) {
        main->Update();
        // The job list takes over the reference and answers with 1951.
        auto* asking = new ui::WindowRef(this);
        asked = ui::PostToWindow(ui::WindowRef(main),
                                 ui::ThreadMessage{WM_RESTART_COMMUNICATION_REQUEST,
                                                   reinterpret_cast<uintptr_t>(asking), 0});
        // Ownership passes to the receiver only with a posted message; when posting fails, the
        // reference is still this method's to free.
        if (!asked) delete asking;
        SetFocus();
    }
    // No job list was asked (the Organizer has none): no answer will come,
    // and Finish must not wait for one.
    if (!asked) OnRestartCommunicationAnswer();
    return TRUE;
}

BOOL CVxAdminToolsMigrationWizard::OnInitDialog() {
    wxBusyCursor wait;
    SetPlaceholderID(IDC_WIZARD_PLACEHOLDER);
    // Without the side picture the method returns before the base class has set up the dialog.
    if (!LoadBMP(IDB_MIGRATION_SIDE)) {
        new_dbg_str(kConsoleTraceMask,
                    "\nLoadBMP(5041) GUI call failed.\nFile: %s, Line: %d, Description: %s\n\n",
                    __FILE__, __LINE__, Utf8(StackText()).c_str());
        return FALSE;
    }
    if (wxWindow* placeholder = GetDlgItem(IDC_WIZARD_PLACEHOLDER)) {
        wxRect area = placeholder->GetRect();
        // The picture's area comes from the placeholder of the pages: with a left edge of 120 and
        // a bottom of 300, the size arguments are 120 and 300.
        FitBmpSize(TRUE, 0, 0, area.x, area.GetBottom());
    }
    CNewWizDialog::OnInitDialog();
    CResourceLoader loader;
    wxIcon icon = loader.LoadIcon(IDI_MIGRATION_WIZARD, 16, 16, 0);
    if (icon.IsOk()) SetIcon(icon);
    return TRUE;
}

int CVxAdminToolsMigrationWizard::DoModal() {
    int result = CNewWizDialog::DoModal();
    // Cleans up here, while the wizard is still whole, and does not leave it to the destructor.
    // The result is taken first and returned unchanged.
    OnDestroy();
    return result;
}

void CVxAdminToolsMigrationWizard::OnCancel() {
    // A run's wait ends at its next round; the wizard goes only after its
    // worker.
    m_data.abort = true;
    // Joined before the base class closes the dialog, because the worker still calls the wizard
    // and sends text to its report box.
    JoinWorker();
    CNewWizDialog::OnCancel();
}

// Runs its body once, whether DoModal or the destructor comes first.
void CVxAdminToolsMigrationWizard::OnDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    m_data.abort = true;
    JoinWorker();
    // Dropped only after the join, since the worker calls it without a lock. ClearReports comes
    // last for a similar reason: the local report belongs to the run until the worker has ended.
    m_data.reportEdit = nullptr;
    ClearReports();
}

int RunMigrationWizard(CTreeNode* node, wxWindow* parent) {
    GUI_ASSERT_RET(node != nullptr, IDCANCEL);
    CVxAdminToolsMigrationWizard wizard(parent);
    // Set before AddPages, which needs the node to reach the host.
    wizard.m_node = node;
    // Without its pages the wizard still opens, empty, as its opener expects.
    wizard.AddPages();
    return wizard.DoModal();
}

// ---- Report page ----

CVxAdminToolsWizardMigrationReport::CVxAdminToolsWizardMigrationReport()
    : CNewWizPage(IDD_MIGRATION_REPORT), m_progress(10, 0) {
    m_timer.SetOwner(this, kMigrationProgressTimer);
}

CVxAdminToolsWizardMigrationReport::~CVxAdminToolsWizardMigrationReport() {
    // A running timer would go on sending events to a page that is being destroyed.
    m_timer.Stop();
}

CVxAdminToolsMigrationWizard* CVxAdminToolsWizardMigrationReport::Wizard() const {
    return dynamic_cast<CVxAdminToolsMigrationWizard*>(GetWizard());
}

void CVxAdminToolsWizardMigrationReport::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_MIGRATION_PROGRESS, m_progress);
    DDX_Check(&dx, IDC_MIGRATION_KEEP, m_keep);
    DDX_Text(&dx, IDC_MIGRATION_PATH, m_reportPath);
}

BOOL CVxAdminToolsWizardMigrationReport::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    if (wxWindow* title = GetDlgItem(IDC_WIZ_TITLE)) {
        title->SetFont(GetTitleFont());
        title->Refresh();
    }
    m_progress.SetBusyMode(2);
    // Swaps the two colours by way of a local copy: the first one must be read before
    // SetProgressColor overwrites it.
    COLORREF progress = m_progress.GetProgressColor();
    m_progress.SetProgressColor(m_progress.GetBlockColor());
    m_progress.SetBlockColor(progress);
    m_progress.SetBlockSize(1);
    m_progress.SetInterval(kBarStartMs);
    m_progress.SetRange(0, 100);
    // Unbinding first keeps one timer handler when the dialog is initialised again; otherwise the
    // handlers would add up.
    Unbind(wxEVT_TIMER, &CVxAdminToolsWizardMigrationReport::OnTimer, this);
    Bind(wxEVT_TIMER, &CVxAdminToolsWizardMigrationReport::OnTimer, this);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // The bar's update events keep the wizard's buttons current between ticks. The check
            // stops this page from setting them while another page is shown.
            if (IsActive()) OnUpdateProgress();
            event.Enable(true);
        },
        IDC_MIGRATION_PROGRESS);
    return TRUE;
}

// Refresh only marks the bar for painting; Update paints it at once, so the step is seen even if
// the thread is busy next.
void CVxAdminToolsWizardMigrationReport::RepaintProgress() {
    m_progress.Refresh();
    m_progress.Update();
}

// Starts the run as soon as the page is shown. The order matters: old status and text are reset,
// the trigger is set to 0, the report box is registered, and only then is the worker started.
void CVxAdminToolsWizardMigrationReport::OnSetActive() {
    CVxAdminToolsMigrationWizard* wizard = Wizard();
    GUI_ASSERT_QUIT(wizard != nullptr);
    wizard->SetTitle(kReportCaption);
    m_finished = 0;
    wizard->EnableNext(FALSE);
    wizard->EnableBack(FALSE);
    wizard->SetControlText("&Finish", CNewWizDialog::ID_WIZNEXT);
    wizard->SetControlText("&Close", IDCANCEL);
    wizard->UpdateActivePageData();
    auto* box = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_MIGRATION_REPORT));
    if (box != nullptr) box->Clear();
    wizard->ResetExecutionStatus();
    m_progress.SetPos(0);
    RepaintProgress();
    UpdateData(FALSE);
    if (box != nullptr)
        EditAppendString(box, "Running the QMT To J-5 migration process...\n", FALSE);
    // Without the trigger no timer and no worker are started. m_finished stays 0, so Finish
    // remains disabled and the page is left by Close.
    if (!wizard->Save(TRUE)) {
        if (box != nullptr)
            EditAppendString(
                box,
                CString::Format("Error in setting migration trigger.\n%s\n", wizard->m_saveError),
                FALSE);
        return;
    }
    if (GetHandle() != nullptr) m_timer.Start(kBarStartMs);
    if (box != nullptr) {
        EditAppendString(box, "Restarting Vantorix Scheduler service.\n", FALSE);
        // Comes before RunServices, which builds the worker's text sender from the registered box;
        // later it would have no effect on this run.
        wizard->SetReportCtrl(box);
    }
    wizard->RunServices();
    // Asked for after RunServices has set the log's path; the UpdateData that follows puts the
    // name on the page.
    m_reportPath = wizard->GetUniqueReportName();
    UpdateData(FALSE);
}

void CVxAdminToolsWizardMigrationReport::OnTimer(wxTimerEvent& event) {
    if (event.GetId() != kMigrationProgressTimer) {
        event.Skip();
        return;
    }
    CVxAdminToolsMigrationWizard* wizard = Wizard();
    if (wizard == nullptr) return;
    int lower = 0, upper = 0;
    m_progress.GetRange(lower, upper);
    // The decision is made from plain numbers and returned as a record; this handler just applies
    // it. The status is read anew at each tick, so the end of a run is noticed at the next one.
    MigrationTick tick = NextMigrationTick(m_progress.GetPos(), lower, upper,
                                           m_progress.GetInterval(), wizard->GetExecutionStatus());
    m_progress.SetInterval(tick.interval);
    m_progress.SetPos(tick.position);
    if (tick.repaint) RepaintProgress();
    // A stop wins over a restart. It is carried out before RestablishConnection, whose message box
    // could otherwise let further ticks in.
    if (tick.stop) {
        m_timer.Stop();
    } else if (tick.restart) {
        m_timer.Start(tick.interval);
    }
    if (tick.finished) {
        // Set before the reconnect, but not enough for Finish by itself: OnUpdateProgress also
        // waits for m_restartAnswered.
        m_finished = 1;
        wizard->RestablishConnection();
    }
}

void CVxAdminToolsWizardMigrationReport::OnUpdateProgress() {
    CVxAdminToolsMigrationWizard* wizard = Wizard();
    if (wizard == nullptr) return;
    m_restartAnsweredSeen = wizard->m_restartAnswered;
    // Both conditions must hold. With m_finished at 1 and the answer still out, Finish stays
    // disabled, so the wizard is not finished while the job list may still reply to it.
    wizard->EnableNext(m_finished && m_restartAnsweredSeen ? TRUE : FALSE);
    // Close is there in every state: a run that is going ends its wait and
    // the wizard waits for its worker.
    wizard->EnableCancel(TRUE);
    wizard->EnableBack(FALSE);
}

void CVxAdminToolsWizardMigrationReport::OnDestroyPage() {
    m_timer.Stop();
}

int CVxAdminToolsWizardMigrationReport::OnWizardBack() {
    UpdateData(TRUE);
    CVxAdminToolsMigrationWizard* wizard = Wizard();
    if (wizard == nullptr) return -1;
    // Undoes the "&Finish" text that OnSetActive put on the shared button.
    wizard->SetNextText("&Next >");
    wizard->SetKeepReport(m_keep);
    return 0;
}

// The order counts: UpdateData brings the check box into m_keep, SetKeepReport hands it to the
// wizard, and ClearReports then decides by it whether to upload. OnCancel does not read the check
// box itself.
int CVxAdminToolsWizardMigrationReport::OnWizardNext() {
    UpdateData(TRUE);
    CVxAdminToolsMigrationWizard* wizard = Wizard();
    if (wizard == nullptr) return -1;
    wizard->SetKeepReport(m_keep);
    wizard->OnWizardFinish();
    wizard->ClearReports();
    return 0;
}
