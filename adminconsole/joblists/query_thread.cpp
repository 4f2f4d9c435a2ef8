/*
 * Keeps a job list in step with the server's answer from a background thread. A request message
 * reaches OnInitQuery, which stores the filter, builds the definition, connects a query session of
 * its own, opens the query and hands over to GetQueryData. That marks the listed records, merges
 * the answer in batches and removes the rows left unmarked. Whatever touches the list or the main
 * connection goes through InList, which runs the step on the list's thread while this one waits.
 * Other threads only set flags or post messages; the pass acts on them at its checks, ShouldLeave
 * between slow steps and ExitCheck inside list steps.
 */
#include "joblists/query_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/joblists/query_doc.h"
#include "core/joblists/rep_mask.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/installation.h"
#include "ui/thread_messages.h"

namespace {

// The query definition's items.
constexpr const char* kQuerySection = "Query Section";
constexpr int kStateItem = 10103;
constexpr int kApplicationTypeItem = 10708;
constexpr int kSatelliteItem = 11801;
// 2 + 8 + 128 + 1024 (distributions, J5 jobs, their rollbacks) and 1 + 256.
constexpr int kJ5ApplicationTypes = 1162;
constexpr int kQmtApplicationTypes = 257;
constexpr int kQueryInformationLevel = 0;

void Trace(const char* text) {
    new_dbg_str(kConsoleTraceMask, "%s\n", text);
}

// "%D:%H:%M:%S" of a duration.
std::string DurationText(std::chrono::steady_clock::duration duration) {
    // Fractions of a second are dropped. For example 93784 seconds gives 1 day, 26 % 24 = 2 hours,
    // 1563 % 60 = 3 minutes and 4 seconds, so "1:02:03:04".
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld:%02lld", seconds / 86400,
                  seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

// A satellite name as the definition carries it: CR, LF and NUL would
// end the item's line and let the name add items of its own.
CString DefinitionSafe(const CString& text) {
    CString safe;
    for (wxUniChar c : text) {
        if (c != '\r' && c != '\n' && c != '\0') safe += c;
    }
    return safe;
}

// Carries a step to the window's thread as a message whose lParam is the address of the caller's
// function object. Nothing is copied, so the send must not return before the handler has run; a
// posted message would leave the address dangling.
class WindowStepRunner : public ListStepRunner {
  public:
    explicit WindowStepRunner(wxEvtHandler* window) : window_(window) {
        // The handler captures nothing, so it does not depend on the runner still existing when a
        // message arrives.
        window->Bind(ui::EVT_CONSOLE_MESSAGE, [](ui::MessageEvent& event) {
            // Other console messages are skipped so that the window's remaining handlers still get
            // them.
            if (event.GetMessageNumber() != ID_QUERY_LIST_STEP) {
                event.Skip();
                return;
            }
            (*reinterpret_cast<const std::function<void()>*>(event.GetLParam()))();
            // Run takes 1 to mean that the step was carried out; another result counts as not run.
            event.SetResult(1);
        });
    }
    bool Run(const std::function<void()>& step) override {
        return ui::SendToWindow(window_,
                                {ID_QUERY_LIST_STEP, 0, reinterpret_cast<intptr_t>(&step)}) == 1;
    }

  private:
    ui::WindowRef window_;
};

}  // namespace

std::shared_ptr<ListStepRunner> MakeWindowStepRunner(wxEvtHandler* window) {
    if (window == nullptr) return nullptr;
    return std::make_shared<WindowStepRunner>(window);
}

// ---- The console's thread ---------------------------------------------------

namespace {
// Guards the pointer below, which is read and replaced from the two functions that follow.
std::mutex g_consoleThreadLock;
std::shared_ptr<CQueryThread> g_consoleThread;
}  // namespace

// The lock is held over both the check and the start, so two callers at once cannot start two
// threads. A thread that is no longer active is replaced, and a failed start stores null, which
// GetConsoleQueryThread then returns as well.
std::shared_ptr<CQueryThread> StartConsoleQueryThread() {
    std::lock_guard lock(g_consoleThreadLock);
    if (g_consoleThread != nullptr && g_consoleThread->GetState() == ui::Waitable::State::kActive) {
        return g_consoleThread;
    }
    auto thread = std::make_shared<CQueryThread>();
    g_consoleThread = thread->Start() ? thread : nullptr;
    return g_consoleThread;
}

// Returns what the last start stored. That thread may have ended since, so a caller that needs a
// running one should use StartConsoleQueryThread.
std::shared_ptr<CQueryThread> GetConsoleQueryThread() {
    std::lock_guard lock(g_consoleThreadLock);
    return g_consoleThread;
}

// ---- The console's own source ----------------------------------------------

NodelinkQuerySource::NodelinkQuerySource(CCommunication* main)
    : main_(main), query_(std::make_unique<CCommunication>()) {
    query_->SetConnectionType(kConnectionQuery);
    query_->SetShowConnectionProgress(FALSE);
}

// Runs from the inside out: the query was opened on this session with this definition, so it is
// closed first and the session goes last.
NodelinkQuerySource::~NodelinkQuerySource() {
    m_WTS.Close(true, true);
    query_->Disconnect();
}

// Each handle is set to null once released, so a repeated call does nothing. With both flags set
// the query goes before the definition it was opened with.
void NodelinkQuerySource::WorkingThreadStruct::Close(bool closeQuery, bool closeDefinition) {
    if (closeQuery && _qc != nullptr) {
        nodelink_close_query(_qc);
        _qc = nullptr;
    }
    if (closeDefinition && _qd != nullptr) {
        nodelink_free_qd(_qd);
        _qd = nullptr;
    }
}

// Without a main connection object the answer is "not connected", which makes a pass leave early.
bool NodelinkQuerySource::IsMainConnected() {
    return main_ != nullptr && main_->IsConnected();
}
void NodelinkQuerySource::DisconnectMain() {
    if (main_ != nullptr) main_->Disconnect();
}
void NodelinkQuerySource::CopyCredentialsFromMain() {
    if (main_ != nullptr) query_->CopyCredentials(*main_);
}
void NodelinkQuerySource::SetQueryFailed(bool failed) {
    if (main_ != nullptr) main_->m_queryFailed = failed ? TRUE : FALSE;
}
void NodelinkQuerySource::SetSchedulerRunning() {
    if (main_ != nullptr) main_->m_schedulerConnected = TRUE;
}
void NodelinkQuerySource::CheckSchedulerConnected() {
    if (main_ != nullptr) main_->CheckSchedulerConnected();
}
void NodelinkQuerySource::StoreControllerClock(int time, int minutesFromGmt, int dst) {
    if (main_ == nullptr) return;
    main_->m_controllerTime = time;
    main_->m_minutesFromGmt = minutesFromGmt;
    main_->m_dst = dst;
}
// Without a main connection object these are the fallback values; 781 is also what OnInitQuery and
// GetQueryData start from.
void NodelinkQuerySource::GetControllerClock(int* time, int* minutesFromGmt, int* dst) {
    *time = main_ != nullptr ? main_->GetControllerTime() : 0;
    *minutesFromGmt = main_ != nullptr ? main_->GetControllerMinutesFromGmt() : 781;
    *dst = main_ != nullptr ? main_->GetControllerDst() : 0;
}
CString NodelinkQuerySource::GetServerName() {
    return main_ != nullptr ? main_->m_server : CString();
}

bool NodelinkQuerySource::IsQueryConnected() {
    return query_->IsConnected();
}
bool NodelinkQuerySource::StartQuerySession() {
    // The copied settings as they are: the console's own start would take
    // the user's default connection instead.
    return query_->RestartCommunication(FALSE) != FALSE;
}
// Does nothing without a session, so exit paths may call it whether or not one was ever opened.
void NodelinkQuerySource::DisconnectQuery() {
    if (query_->m_session != nullptr) query_->Disconnect();
}
// Overwrites the stored handle without freeing it, so FreeDefinition must come first, as in
// BuildDefinition.
bool NodelinkQuerySource::InitDefinition() {
    m_WTS._qd = nodelink_init_qd();
    return m_WTS._qd != nullptr;
}
bool NodelinkQuerySource::AddSection(const char* name) {
    return nodelink_add_section_to_qd(m_WTS._qd, name) != 0;
}
bool NodelinkQuerySource::AddItem(int code, const char* value) {
    return nodelink_add_item_to_qd(m_WTS._qd, code, value) != 0;
}
// Needs a connected query session and a finished definition. It overwrites the stored query
// handle, so an earlier query must be closed before the call; on failure the handle is null.
bool NodelinkQuerySource::OpenQuery(int* time, int* minutesFromGmt, int* dst) {
    m_WTS._qc = nodelink_init_query(query_->m_session, kQueryInformationLevel, m_WTS._qd, time,
                                    minutesFromGmt, dst);
    return m_WTS._qc != nullptr;
}
// Hands out pointers into the open query rather than copies, so the job must not be used after
// CloseQuery. False means that there is no open query or that no further job was delivered.
bool NodelinkQuerySource::NextJob(QueryAnswerJob* job) {
    if (m_WTS._qc == nullptr) return false;
    char* jobBuffer = nullptr;
    char* schedulerBuffer = nullptr;
    int jobSize = 0;
    int schedulerSize = 0;
    int changed = 0;
    // The extra zeroed byte keeps the id terminated even when it fills all NODELINK_JOB_ID_SIZE
    // characters.
    char id[NODELINK_JOB_ID_SIZE + 1] = {};
    if (!nodelink_query_next_job(m_WTS._qc, &jobBuffer, &jobSize, &schedulerBuffer, &schedulerSize,
                                 &changed, id)) {
        return false;
    }
    job->id = CStringU(id);
    // An empty buffer becomes null, which is what ParseJobs tests before it creates a record for a
    // new job.
    job->jobBuffer = jobSize > 0 ? jobBuffer : nullptr;
    job->schedulerBuffer = schedulerSize > 0 ? schedulerBuffer : nullptr;
    job->changed = changed != 0;
    return true;
}

// ---- The thread ----------------------------------------------------------------

CQueryThread::CQueryThread(std::unique_ptr<JobQuerySource> source) : source_(std::move(source)) {
    if (source_ == nullptr) source_ = std::make_unique<NodelinkQuerySource>(GetCommunication());
}

// Repeats the cleanup of ExitInstance for a thread object that is destroyed without having run.
CQueryThread::~CQueryThread() {
    if (source_ != nullptr) {
        source_->CloseQuery();
        source_->FreeDefinition();
        source_->DisconnectQuery();
    }
}

// The runner is fetched before the lock is taken, so no call into the view happens under
// viewLock_. View and runner change together; with a null view InList has no runner and refuses
// further steps.
void CQueryThread::SetListView(JobListSink* view) {
    std::shared_ptr<ListStepRunner> runner = view != nullptr ? view->GetStepRunner() : nullptr;
    std::lock_guard lock(viewLock_);
    m_pListView = view;
    runner_ = std::move(runner);
}

// Only sets a flag. The pass sees it at its next check, and Leave or ExitCheck clears it again so
// that a later request can run.
void CQueryThread::ExitQuery() {
    new_dbg_str(kConsoleTraceMask, "CQueryThread::ExitQuery at %lld\n",
                static_cast<long long>(std::time(nullptr)));
    m_bDoExit = true;
}

// Leaves the disconnect to the pass, which applies it between its own calls, so the session is not
// closed under a call that is using it.
void CQueryThread::DisconnectSession() {
    m_disconnectRequested = true;
}

BOOL CQueryThread::InitInstance() {
    // The key tables' alternative roots and the default registry key are
    // per thread: set before the first call.
    SetAlternateRootDirectories();
    m_debug.reset(new (std::nothrow) CDebugClass());
    if (m_debug == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "InitInstance", __FILE__, __LINE__);
        CheckError(nullptr, CString(), "Query", TRUE, MB_OK | MB_ICONERROR, FALSE);
        return FALSE;
    }
    m_debug->Open("MainQueryThread", "w");
    return TRUE;
}

int CQueryThread::ExitInstance() {
    // Requests left in the queue carry masks the thread owns.
    ui::ThreadMessage queued;
    // Peek has to take the message off the queue, or this loop would not end.
    while (Peek(&queued)) {
        if (queued.message == ID_THREAD_INIT_QUERY_REQUEST) {
            delete reinterpret_cast<CRepMask*>(queued.wParam);
        }
    }
    TerminateProgressThread();
    source_->CloseQuery();
    source_->FreeDefinition();
    source_->DisconnectQuery();
    m_debug.reset();
    return 0;
}

// Handlers run one after another on this thread. Note that the disconnect request is served by
// OnConnect, which resets the state for the next connection.
void CQueryThread::OnThreadMessage(const ui::ThreadMessage& message) {
    switch (message.message) {
        case ID_THREAD_INIT_QUERY_REQUEST:
            OnInitQuery(message.wParam, message.lParam);
            break;
        case ID_THREAD_DISCONNECT_REQUEST:
            OnConnect(message.wParam, message.lParam);
            break;
        case ID_THREAD_TERMINATE_REQUEST:
            OnTerminate(message.wParam, message.lParam);
            break;
        default:
            break;
    }
}

// The runner is copied under the lock but run without it: if the lock were held while waiting for
// the list's thread, a SetListView call made there would deadlock. False means the step did not
// run, because there is no view, a stop was requested or the send failed, so callers give their
// result variables a failing value beforehand.
bool CQueryThread::InList(const std::function<void()>& step) {
    std::shared_ptr<ListStepRunner> runner;
    {
        std::lock_guard lock(viewLock_);
        runner = runner_;
    }
    if (runner == nullptr || IsStopRequested()) return false;
    return runner->Run(step);
}

// Asks on the list's thread. If the step cannot run, the main connection counts as lost, so a
// thread without a view leaves its request early. Must not be called from inside a list step;
// ExitCheck asks the source directly.
bool CQueryThread::IsMainConnected() {
    bool connected = false;
    if (!InList([&] { connected = source_->IsMainConnected(); })) return false;
    return connected;
}

void CQueryThread::ApplyDisconnectRequest() {
    // Reading and clearing in one operation applies a request once and does not lose one that
    // arrives at the same moment.
    if (m_disconnectRequested.exchange(false)) source_->DisconnectQuery();
}

// The check between slow steps on this thread. A pending disconnect is applied first, and the
// flags are tested before the connection because that test costs a round trip to the list's
// thread.
bool CQueryThread::ShouldLeave() {
    ApplyDisconnectRequest();
    return IsStopRequested() || m_bDoExit.load() || !IsMainConnected();
}

// Ends a request before the list was touched: the rows stay, unlike in ExitCheck. Freeing the
// definition makes the next request build a new one.
void CQueryThread::Leave() {
    TerminateProgressThread();
    source_->CloseQuery();
    source_->FreeDefinition();
    source_->DisconnectQuery();
    m_inQuery = false;
    m_bDoExit = false;
}

void CQueryThread::CloseQD() {
    source_->FreeDefinition();
}

void CQueryThread::CloseQuery() {
    source_->CloseQuery();
}

// The flag is cleared first, so a second call does nothing. The view is tested again inside the
// step because it may have been taken away since the window was opened.
void CQueryThread::TerminateProgressThread() {
    if (!m_progressShown) return;
    m_progressShown = false;
    InList([&] {
        if (m_pListView != nullptr) m_pListView->EndRetrievalProgress();
    });
}

// The check inside list steps, so it runs on the list's thread and calls the source directly. An
// exit request, a lost query session and a lost main connection are tested in that order; a lost
// query session also disconnects the main one. On true the list has been emptied and the query
// closed, so the caller must return at once and not use rows, records or answer buffers again.
bool CQueryThread::ExitCheck() {
    ApplyDisconnectRequest();
    bool clean = false;
    if (m_bDoExit.load()) {
        source_->DisconnectQuery();
        m_bDoExit = false;
        clean = true;
    } else if (!source_->IsQueryConnected()) {
        if (m_pListView != nullptr) m_pListView->DoSessionDisconnectCleanUp();
        source_->DisconnectMain();
        clean = true;
    } else if (!source_->IsMainConnected()) {
        source_->DisconnectQuery();
        clean = true;
    }
    if (!clean) return false;
    Trace("CQueryThread - the pass ends: all jobs cleaned");
    source_->CloseQuery();
    source_->FreeDefinition();
    if (m_pListView != nullptr) m_pListView->RemoveListItems();
    return true;
}

// Starts from nothing each time: the open query is closed before the definition it used is freed.
// A state mask of 5, for example, is added as "(x|5)". The chain stops at the first call that
// fails, and an empty satellite filter adds no item.
bool CQueryThread::BuildDefinition() {
    if (source_->HasQuery()) source_->CloseQuery();
    source_->FreeDefinition();
    const CString mask = CString::Format("(x|%d)", m_stateMask);
    const CString types =
        CString::Format("(x|%d)", IsJ5Console() ? kJ5ApplicationTypes : kQmtApplicationTypes);
    bool built = source_->InitDefinition() && source_->AddSection(kQuerySection) &&
                 source_->AddItem(kStateItem, CStringToUTF8(mask)) &&
                 source_->AddItem(kApplicationTypeItem, CStringToUTF8(types));
    if (built && !m_satelliteFilter.empty()) {
        CStringToUTF8 satellite(CString::Format("(x|%s)", m_satelliteFilter));
        // A filter that cannot be converted to UTF-8 fails the definition; leaving the item out
        // would silently widen the query.
        built = satellite.c_str() != nullptr && source_->AddItem(kSatelliteItem, satellite);
    }
    if (!built) {
        new_dbg_str(kConsoleTraceMask, "CQueryThread - the query definition failed: %s\n",
                    err_get_error_msg());
    }
    return built;
}

// Opens the window and polls every 10 ms until it reports running, the wait runs out or a step is
// refused. The result tells whether it was opened, not whether it was seen running.
bool CQueryThread::StartProgressWindow() {
    bool started = false;
    InList([&] {
        if (m_pListView != nullptr) {
            started = m_pListView->StartRetrievalProgress(source_->GetServerName());
        }
    });
    if (!started) return false;
    // Set before the wait, so that TerminateProgressThread closes the window even if it never
    // reported running.
    m_progressShown = true;
    // A progress window that never reports running must not stop the list.
    const auto giveUp = std::chrono::steady_clock::now() + m_progressStartWait;
    for (;;) {
        bool running = false;
        if (!InList([&] {
                running = m_pListView != nullptr && m_pListView->IsRetrievalProgressRunning();
            })) {
            break;
        }
        if (running) break;
        if (std::chrono::steady_clock::now() >= giveUp) {
            Trace("CQueryThread - the progress window did not start; going on without it");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void CQueryThread::DrainInitRequests() {
    // Other messages are collected and posted back only after the queue is empty. Posting them
    // inside the loop would make Peek return them again without end.
    std::vector<ui::ThreadMessage> others;
    ui::ThreadMessage queued;
    while (Peek(&queued)) {
        if (queued.message == ID_THREAD_INIT_QUERY_REQUEST) {
            // The mask belongs to the message's receiver, so a dropped request must free it here.
            delete reinterpret_cast<CRepMask*>(queued.wParam);
        } else {
            others.push_back(queued);
        }
    }
    for (const ui::ThreadMessage& message : others) Post(message);
}

// Reuses a query session that is still up; otherwise copies the main connection's credentials and
// tries up to kConnectAttempts times. The main connection is tested before each attempt and once
// more at the end, since a query session must not outlive it.
BOOL CQueryThread::ConnectQuerySession() {
    if (!IsMainConnected()) {
        source_->DisconnectQuery();
        return FALSE;
    }
    if (source_->IsQueryConnected()) return TRUE;
    InList([&] { source_->CopyCredentialsFromMain(); });
    for (int attempt = 0; attempt < kConnectAttempts && !IsStopRequested(); ++attempt) {
        if (!IsMainConnected() || source_->IsQueryConnected()) break;
        if (source_->StartQuerySession()) break;
        new_dbg_str(kConsoleTraceMask, "CQueryThread - query session: %s\n", err_get_error_msg());
    }
    if (!IsMainConnected()) {
        source_->DisconnectQuery();
        return FALSE;
    }
    const bool connected = source_->IsQueryConnected();
    // Recorded on success too, which clears the mark of an earlier failure.
    InList([&] { source_->SetQueryFailed(!connected); });
    return connected ? TRUE : FALSE;
}

// Takes ownership of the mask in wParam and deletes it; zero means a refresh with the filter
// already stored. The definition is kept between requests and rebuilt only when the filter changed
// or an exit path freed it. The tests between the steps let a stop or a lost connection end the
// request before the next slow call.
void CQueryThread::OnInitQuery(uintptr_t wParam, intptr_t /*lParam*/) {
    Trace("->CQueryThread::OnInitQuery");
    bool filterChanged = false;
    if (auto* mask = reinterpret_cast<CRepMask*>(wParam)) {
        if (mask->GetMask() != m_stateMask) {
            m_stateMask = mask->GetMask();
            filterChanged = true;
        }
        // Compared without regard to case, so a filter that differs only in case does not cause a
        // rebuild.
        if (mask->GetSatelliteFilter().CmpNoCase(m_satelliteFilter) != 0) {
            m_satelliteFilter = DefinitionSafe(mask->GetSatelliteFilter());
            filterChanged = true;
        }
        delete mask;
    }
    if (m_inQuery.load()) {
        m_inQuery = false;
        return;
    }
    if (ShouldLeave()) return Leave();
    m_inQuery = true;
    if (filterChanged || !source_->HasDefinition()) {
        if (!BuildDefinition()) {
            m_inQuery = false;
            return;
        }
    }
    if (ShouldLeave()) return Leave();
    if (source_->HasDefinition()) {
        // The progress window belongs to the first load after a connect, unless that connect asked
        // for none.
        const bool showProgress = m_first_load.load() && !m_noProgress;
        if (showProgress) StartProgressWindow();
        if (ShouldLeave()) return Leave();
        if (!ConnectQuerySession()) {
            // Without a session nothing is kept: freeing the definition makes the next request
            // start over, and the main connection is ended as well.
            source_->CloseQuery();
            source_->FreeDefinition();
            m_inQuery = false;
            InList([&] { source_->DisconnectMain(); });
            TerminateProgressThread();
            return;
        }
        // Releases the previous answer, because OpenQuery overwrites the handle.
        if (source_->HasQuery()) source_->CloseQuery();
        const auto started = std::chrono::steady_clock::now();
        int time = 0;
        int minutesFromGmt = 781;
        int dst = -1;
        if (source_->OpenQuery(&time, &minutesFromGmt, &dst)) {
            // Stored only after a successful open, so the starting values above do not replace a
            // clock read earlier.
            InList([&] { source_->StoreControllerClock(time, minutesFromGmt, dst); });
        }
        new_dbg_str(kConsoleTraceMask, "CQueryThread - the query took %s\n",
                    DurationText(std::chrono::steady_clock::now() - started).c_str());
        if (showProgress) {
            m_first_load = false;
            TerminateProgressThread();
        }
    }
    // Read on this thread before the step, which then needs only the result.
    const bool opened = source_->HasQuery();
    InList([&] {
        if (opened) {
            source_->SetSchedulerRunning();
        } else {
            source_->CheckSchedulerConnected();
        }
    });
    if (ShouldLeave()) return Leave();
    DrainInitRequests();
    GetQueryData();
    m_inQuery = false;
    Trace("<-CQueryThread::OnInitQuery");
}

// Brings the thread back to its state before the first load: query and definition gone, session
// closed, mask zero, first load pending. A nonzero wParam suppresses the progress window. Pending
// disconnect and exit requests are dropped, since this call has already done their work.
void CQueryThread::OnConnect(uintptr_t wParam, intptr_t /*lParam*/) {
    m_noProgress = wParam != 0;
    source_->CloseQuery();
    source_->FreeDefinition();
    m_disconnectRequested = false;
    source_->DisconnectQuery();
    m_bDoExit = false;
    m_stateMask = 0;
    m_first_load = true;
}

void CQueryThread::OnTerminate(uintptr_t /*wParam*/, intptr_t /*lParam*/) {
    if (m_terminating) return;
    m_terminating = true;
    // Must come before RequestStop: once a stop is requested InList refuses steps, and the
    // progress window would stay open.
    TerminateProgressThread();
    RequestStop();
}

// A job of the answer that needs a parse: a listed record whose job
// changed (parsed into a copy of it) or a job the list does not have yet.
struct CQueryThread::ParsedJob {
    // Points into the batch given to MergeJobs, which must stay unchanged until the last step is
    // done.
    const QueryAnswerJob* job = nullptr;
    int number = 0;
    CQueryDoc* listed = nullptr;  // the record it was read from; null for a new job
    // Owned here until the list accepts it as a new row. Null after ParseJobs means that the job
    // could not be parsed and is skipped.
    std::unique_ptr<CQueryDoc> parsed;
};

namespace {

// The row of a listed record of this number, or -1 (gone, or another
// record in its place since the answer was read).
int RowOf(JobListSink& view, int number, const CQueryDoc* record) {
    // The expected record is only compared by address, not followed, because it may have been
    // deleted since. A null one accepts whichever record of this number is in the row.
    auto found = view.m_jobRows.find(number);
    if (found == view.m_jobRows.end()) return -1;
    CQueryDoc* now = view.GetItemRecord(found->second);
    if (now == nullptr || now->m_jobNumber != number) return -1;
    return record == nullptr || now == record ? found->second : -1;
}

}  // namespace

// Three steps for a batch of jobs instead of two round trips per job: the
// known jobs are marked on the list's thread, the changed and new ones are
// parsed here, and the results go into the list in one more step.
bool CQueryThread::MergeJobs(const std::vector<QueryAnswerJob>& batch) {
    std::vector<ParsedJob> toParse;
    bool go = true;
    bool ran = InList([&] {
        JobListSink& view = *m_pListView;
        for (const QueryAnswerJob& job : batch) {
            // Stop between jobs, as the pass always did.
            if (ExitCheck()) return void(go = false);
            const int number = JobNumberFromText(job.id);
            auto found = view.m_jobRows.find(number);
            CQueryDoc* record = nullptr;
            if (found != view.m_jobRows.end()) {
                record = view.GetItemRecord(found->second);
                // A row without a record ends the pass.
                if (record == nullptr) return void(go = false);
            }
            // A job without a row, or whose row now holds a record of another number, is handled
            // as new.
            if (record == nullptr || record->m_jobNumber != number) {
                toParse.push_back({&job, number, nullptr, nullptr});
                continue;
            }
            // Set before parsing, so the row survives RemoveGoneRows even if the new data does not
            // parse.
            record->m_bInList = TRUE;
            if (job.changed) {
                // Parsed into a whole copy: fields the answer leaves out
                // keep their values, as in the record itself.
                auto copy = std::make_unique<CQueryDoc>(record->m_pCommunication);
                // Assigns only the QueryDocFields part of the record; the rest of the copy stays
                // as its constructor left it.
                static_cast<QueryDocFields&>(*copy) = *record;
                toParse.push_back({&job, number, record, std::move(copy)});
            } else if (view.IsDisplayChanged()) {
                view.SetJobItem(found->second, record);
            }
        }
    });
    if (!ran) return false;
    if (!ParseJobs(toParse)) return false;
    // Saves a round trip to the list's thread when the batch brought nothing new.
    if (toParse.empty()) return go;
    ran = InList([&] {
        JobListSink& view = *m_pListView;
        for (ParsedJob& entry : toParse) {
            if (ExitCheck()) return void(go = false);
            if (entry.parsed == nullptr) continue;  // it did not parse
            // Looked up again because the list may have changed while the jobs were being parsed.
            const int listed = RowOf(view, entry.number, entry.listed);
            if (listed != -1) {
                // A changed job, or a job the answer names twice.
                CQueryDoc* record = view.GetItemRecord(listed);
                // If new job 57 comes twice in a batch, the first entry adds its row and the
                // second finds it here. The second then refills that row only if it is flagged as
                // changed.
                if (entry.listed == nullptr && !entry.job->changed) continue;
                static_cast<QueryDocFields&>(*record) = *entry.parsed;
                record->m_bInList = TRUE;
                view.SetJobItem(listed, record);
                continue;
            }
            if (entry.listed != nullptr) continue;  // the record went meanwhile
            const int row = view.AddJobItem(view.GetItemCount(), entry.parsed.get());
            if (row == -1) continue;  // refused: the record is deleted here
            // Lets a later entry of the same number find the row. The new row stands at the end
            // for now; the sort at the end of the pass puts it in place.
            view.m_jobRows[entry.number] = row;
            view.m_needsSort = true;
            // From here the list owns the record. Releasing it earlier would leak a record that
            // AddJobItem refused.
            entry.parsed.release();
        }
    });
    return ran && go;
}

// Off the list's thread: the changed jobs into their copies, the new ones
// into new records. A job that does not parse is left out. A large batch
// is parsed by several threads, each on entries of its own: the parse
// reads only its buffers and the constant key tables.
bool CQueryThread::ParseJobs(std::vector<ParsedJob>& jobs) {
    // Shared by the parsers: when one runs out of memory, the others stop before their next entry.
    std::atomic<bool> outOfMemory{false};
    CCommunication* session = source_->GetQuerySession();
    // Handles the entries from first up to but not including last, so the shares do not overlap
    // and the entries need no lock.
    auto parse = [&](size_t first, size_t last) {
        for (size_t n = first; n < last && !outOfMemory; ++n) {
            ParsedJob& entry = jobs[n];
            const QueryAnswerJob& job = *entry.job;
            if (entry.listed == nullptr) {
                // Both buffers are needed to fill a new record; without them the entry stays
                // unparsed.
                if (job.jobBuffer == nullptr || job.schedulerBuffer == nullptr) continue;
                entry.parsed.reset(new (std::nothrow) CQueryDoc(session));
                if (entry.parsed == nullptr) {
                    outOfMemory = true;
                    return;
                }
            }
            if (!entry.parsed->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer)) {
                // Drops a copy that may be half filled, so a listed record keeps its old fields.
                entry.parsed.reset();
                continue;
            }
            entry.parsed->m_bInList = TRUE;
        }
    };
    constexpr size_t kJobsPerParser = 32;
    // With 100 jobs and 8 hardware threads the limit is 4, and 100 / 32 gives 3 parsers with a
    // share of 34: this thread takes 0 to 33, the helpers 34 to 67 and 68 to 99. Fewer than 64
    // jobs are parsed here alone. The inner max keeps the upper bound at 1 or more, as clamp
    // requires, even when the thread count is reported as 0.
    const size_t parsers = std::clamp<size_t>(
        jobs.size() / kJobsPerParser, 1, std::max(1u, std::thread::hardware_concurrency() / 2));
    const size_t share = (jobs.size() + parsers - 1) / parsers;
    {
        // The end of this block joins the helpers, so the flag and the parsed entries are read
        // only after they have finished.
        std::vector<std::jthread> helpers;
        for (size_t first = share; first < jobs.size(); first += share)
            helpers.emplace_back(parse, first, std::min(jobs.size(), first + share));
        parse(0, std::min(jobs.size(), share));
    }
    if (!outOfMemory) return true;
    err_add_error(ERR_GEN_MEMORY, "CQueryThread::GetQueryData", __FILE__, __LINE__);
    // The message is shown on the list's thread, and this one waits until it returns.
    InList([] { CheckError(nullptr, CString(), "Query", TRUE, MB_OK | MB_ICONERROR, FALSE); });
    return false;
}

// Deletes the rows whose record the answer did not name, and must run in a list step after the
// last batch. The record is still used after DeleteItem and is deleted here, so DeleteItem must
// not free it.
bool CQueryThread::RemoveGoneRows(bool* removed) {
    JobListSink& view = *m_pListView;
    int count = view.GetItemCount();
    for (int row = 0; row < count; ++row) {
        CQueryDoc* record = view.GetItemRecord(row);
        if (record == nullptr || record->m_bInList) continue;
        view.EnsureVisible(row);
        view.DeleteItem(row);
        view.m_jobRows.erase(record->m_jobNumber);
        delete record;
        // The rows below move up by one. If row 1 of 3 goes, the old row 2 becomes row 1, so the
        // index steps back and the loop looks at row 1 again with a count of 2.
        --row;
        --count;
        *removed = true;
    }
    return true;
}

// Returns TRUE only if the pass reached its end. An early return inside a step leaves go or result
// at its failing value, which skips what follows.
BOOL CQueryThread::GetQueryData() {
    Trace("->CQueryThread::GetQueryData");
    BOOL result = FALSE;
    try {
        // Steps 1 to 6: the view, its columns, the clock, the mark.
        bool go = false;
        InList([&] {
            JobListSink* view = m_pListView;
            if (view == nullptr || !view->HasWindow()) return;
            if (view->IsDisplayChanged() && !view->InitializeListHeaders()) return;
            if (ExitCheck()) return;
            int time = 0;
            int minutesFromGmt = 781;
            int dst = 0;
            source_->GetControllerClock(&time, &minutesFromGmt, &dst);
            view->SetControllerClock(time, minutesFromGmt, dst);
            // Rebuilt from the list for each pass, because sorting and deleting change the row
            // numbers. Each record is unmarked on the way, and MergeJobs marks those that the
            // answer names.
            view->m_jobRows.clear();
            const int count = view->GetItemCount();
            for (int row = 0; row < count; ++row) {
                CQueryDoc* record = view->GetItemRecord(row);
                if (record == nullptr) return;
                record->m_bInList = FALSE;
                view->m_jobRows[record->m_jobNumber] = row;
            }
            go = !ExitCheck();
        });
        // Step 7: every job of the answer, a batch at a time (the answer's
        // buffers stay valid until the query is closed).
        std::vector<QueryAnswerJob> batch;
        batch.reserve(kJobsPerStep);
        while (go) {
            batch.clear();
            QueryAnswerJob job;
            while (batch.size() < kJobsPerStep && source_->NextJob(&job)) batch.push_back(job);
            // A partly filled batch is still merged; the next round then reads nothing and ends
            // the loop.
            if (batch.empty()) break;
            go = MergeJobs(batch);
        }
        // Steps 8 to 14: remove, sort, scroll.
        if (go) {
            InList([&] {
                // Tested again because time has passed since the last batch, and removing rows
                // after a lost session would work on a list that should be emptied.
                if (ExitCheck()) return;
                bool removed = false;
                RemoveGoneRows(&removed);
                if (ExitCheck()) return;
                JobListSink& view = *m_pListView;
                if (view.m_needsSort) {
                    view.SortItems();
                    view.m_needsSort = false;
                }
                // RemoveGoneRows scrolls to each row it deletes, so the selected row is brought
                // back into view.
                if (removed) {
                    const int selected = view.GetFirstSelected();
                    if (selected != -1) view.EnsureVisible(selected);
                }
                // Reached only when the earlier checks passed. A pass that ended sooner keeps the
                // flag, so the next one draws the unchanged rows again.
                view.ClearDisplayChanged();
                result = ExitCheck() ? FALSE : TRUE;
            });
        }
    } catch (...) {
        // An exception ends only this pass; the thread goes on and can serve the next request.
        new_dbg_str(kConsoleTraceMask, "CQueryThread::GetQueryData - exception at %lld\n",
                    static_cast<long long>(std::time(nullptr)));
        result = FALSE;
    }
    Trace(result ? "<-CQueryThread::GetQueryData TRUE" : "<-CQueryThread::GetQueryData FALSE");
    return result;
}
