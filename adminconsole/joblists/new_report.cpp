/*
 * Runs a job's executive summary window on a thread of its own and has the window cleaned up no
 * more than once. StartNewReport fills the thread record, ties it to the thread and resumes it;
 * InitInstance then checks the center connection, has the installed factory make the window and
 * opens it. Later requests come in through OnThreadMessage, and a terminate request and a plain
 * window close both lead to CleanUpSummary. Ends that must stay silent call EndWithoutReply first.
 * The factory and the lost-center notice are replaceable functions shared by the process.
 */
#include "joblists/new_report.h"

#include <wx/toplevel.h>

#include <new>
#include <utility>

#include "baselib.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "joblists/job_reports.h"
#include "shell/check_error.h"
#include "shell/communication.h"

namespace {

const char* const kCaption = "New Report";
constexpr int kOutOfMemory = 4097;

// Empty until a factory is installed; InitInstance then ends the thread without a window or a
// reply.
ExecutiveSummaryFactory& Factory() {
    static ExecutiveSummaryFactory factory;
    return factory;
}

// Also runs when there is no communication object at all, so the server name falls back to an
// empty string.
void ShowCenterLost(const CString& caption) {
    CCommunication* communication = GetCommunication();
    CheckError(nullptr, IDS_CENTER_NOT_CONNECTED, caption, FALSE, MB_OK | MB_ICONERROR, FALSE, -1,
               communication != nullptr ? communication->m_server : CString());
}

CenterLostNotice& Notice() {
    static CenterLostNotice notice = ShowCenterLost;
    return notice;
}

void Trace(const char* format, const CString& text = CString()) {
    new_dbg_str(kConsoleTraceMask, format, text.utf8_str().data());
}

// The report window's starter of the report menu.
const bool g_installed = [] {
    // Runs during static initialisation, so the report menu has its starter without a call from
    // anywhere else.
    SetReportWindowStarter(StartNewReport);
    return true;
}();

}  // namespace

ExecutiveSummaryFactory SetExecutiveSummaryFactory(ExecutiveSummaryFactory factory) {
    (void)g_installed;
    return std::exchange(Factory(), std::move(factory));
}

CenterLostNotice SetReportCenterLostNotice(CenterLostNotice notice) {
    if (!notice) notice = ShowCenterLost;
    return std::exchange(Notice(), std::move(notice));
}

CNewReport::~CNewReport() = default;

void CNewReport::SetJobInfo(const CString& jobId, const ui::WindowRef& owner) {
    m_jobId = jobId;
    m_owner = owner;
}

// Gives the base thread an empty owner to report to and leaves m_owner alone. It has to run before
// the thread ends, because the base's ExitInstance comes last.
void CNewReport::EndWithoutReply() {
    SetOwner(ui::WindowRef(), 0, 0);
}

BOOL CNewReport::InitInstance() {
    try {
        m_trace = std::make_unique<CDebugClass>();
    } catch (const std::bad_alloc&) {
        err_set_error(kOutOfMemory, "InitInstance", __FILE__, __LINE__);
        CheckError(nullptr, CString(), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        EndWithoutReply();
        return FALSE;
    }
    m_trace->Open("ExecuteSummaryReport_of_JobId_" + m_jobId, "w");
    Trace("->%s\n", "CNewReport::InitInstance");
    CCommunication* communication = GetCommunication();
    if (communication == nullptr || !communication->IsConnected()) {
        Trace("CNewReport::InitInstance():: the connection to the center is lost\n");
        Notice()(kCaption);
        EndWithoutReply();
        return FALSE;
    }
    const ExecutiveSummaryFactory& factory = Factory();
    // The record is held weakly, so the factory may be handed null when it has gone. A missing
    // factory and one that returns null take the same way out.
    m_summary = factory ? factory(m_jobId, m_threadInfo.lock()) : nullptr;
    if (m_summary == nullptr) {
        Trace("CNewReport::InitInstance():: no summary window for job [%s]\n", m_jobId);
        EndWithoutReply();
        return FALSE;
    }
    // A weak reference beside the raw m_summary: it turns null when the window is destroyed, which
    // is how GetSummaryWindow knows that the raw pointer must no longer be used.
    m_summaryWindow = m_summary->GetWindow();
    if (auto* window = dynamic_cast<wxTopLevelWindow*>(m_summary->GetWindow())) {
        SetMainWindow(window);
    }
    if (!m_summary->OpenWindow()) {
        EndWithoutReply();
        return FALSE;
    }
    Trace("<-%s\n", "CNewReport::InitInstance");
    return TRUE;
}

int CNewReport::ExitInstance() {
    // A window closed without a terminate request (destroyed with the
    // console) is cleaned up here and still tells its owner.
    if (!m_terminating) CleanUpSummary();
    return ui::WindowThread::ExitInstance();
}

void CNewReport::OnThreadMessage(const ui::ThreadMessage& message) {
    if (message.message == ID_THREAD_TERMINATE_REQUEST) {
        OnTerminate(message.wParam);
    } else if (message.message == ID_THREAD_SET_FOCUS_REQUEST) {
        OnSetFocus();
    }
}

void CNewReport::OnTerminate(uintptr_t wParam) {
    if (m_terminating) return;
    // Set before the clean-up, so a second request that arrives meanwhile returns at once and
    // ExitInstance leaves the clean-up out.
    m_terminating = 1;
    CleanUpSummary();
    // wParam 1: the thread list ends this thread and forgets its record.
    if (wParam != 0) EndWithoutReply();
    EndThread(0);
}

void CNewReport::OnSetFocus() {
    auto* main = dynamic_cast<wxTopLevelWindow*>(GetMainWindow());
    if (main == nullptr) return;
    if (main->IsIconized()) main->Iconize(false);
    main->Show();
    main->Raise();
    main->SetFocus();
}

ExecutiveSummaryWindow* CNewReport::GetSummaryWindow() const {
    return m_summaryWindow != nullptr ? m_summary : nullptr;
}

void CNewReport::CleanUpSummary() {
    if (GetSummaryWindow() == nullptr || m_cleanUps > 0) return;
    // Counted before the call, so a nested call made while CleanUp runs finds 1 and returns.
    ++m_cleanUps;
    m_summary->CleanUp();
}

BOOL StartNewReport(const CString& jobId, const ui::WindowRef& owner,
                    const std::shared_ptr<CThreadInfo>& record) {
    if (record == nullptr) return FALSE;
    auto thread = std::make_shared<CNewReport>();
    thread->SetJobInfo(jobId, owner);
    // The record is filled and attached before Resume, since the new thread may look at it at
    // once. The thread refers back to it only weakly and does not keep it alive.
    record->jobId = JobNumberFromText(jobId);
    record->kind = kThreadKindReport;
    record->parentWindow = owner;
    record->AttachWindowThread(thread);
    thread->SetThreadInfo(record);
    return thread->Resume() ? TRUE : FALSE;
}
