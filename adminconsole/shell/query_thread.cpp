#include "shell/query_thread.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/console_globals.h"
#include "core/edition_words.h"
#include "core/query_doc.h"
#include "core/rep_mask.h"
#include "core/stringu.h"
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

class WindowStepRunner : public ListStepRunner {
  public:
    explicit WindowStepRunner(wxEvtHandler* window) : window_(window) {
        window->Bind(ui::EVT_CONSOLE_MESSAGE, [](ui::MessageEvent& event) {
            if (event.GetMessageNumber() != ID_QUERY_LIST_STEP) {
                event.Skip();
                return;
            }
            (*reinterpret_cast<const std::function<void()>*>(event.GetLParam()))();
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
std::mutex g_consoleThreadLock;
std::shared_ptr<CQueryThread> g_consoleThread;
}  // namespace

std::shared_ptr<CQueryThread> StartConsoleQueryThread() {
    std::lock_guard lock(g_consoleThreadLock);
    if (g_consoleThread != nullptr && g_consoleThread->GetState() == ui::Waitable::State::kActive) {
        return g_consoleThread;
    }
    auto thread = std::make_shared<CQueryThread>();
    g_consoleThread = thread->Start() ? thread : nullptr;
    return g_consoleThread;
}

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

NodelinkQuerySource::~NodelinkQuerySource() {
    m_WTS.Close(true, true);
    query_->Disconnect();
}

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
void NodelinkQuerySource::DisconnectQuery() {
    if (query_->m_session != nullptr) query_->Disconnect();
}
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
bool NodelinkQuerySource::OpenQuery(int* time, int* minutesFromGmt, int* dst) {
    m_WTS._qc = nodelink_init_query(query_->m_session, kQueryInformationLevel, m_WTS._qd, time,
                                    minutesFromGmt, dst);
    return m_WTS._qc != nullptr;
}
bool NodelinkQuerySource::NextJob(QueryAnswerJob* job) {
    if (m_WTS._qc == nullptr) return false;
    char* jobBuffer = nullptr;
    char* schedulerBuffer = nullptr;
    int jobSize = 0;
    int schedulerSize = 0;
    int changed = 0;
    char id[NODELINK_JOB_ID_SIZE + 1] = {};
    if (!nodelink_query_next_job(m_WTS._qc, &jobBuffer, &jobSize, &schedulerBuffer, &schedulerSize,
                                 &changed, id)) {
        return false;
    }
    job->id = CStringU(id);
    job->jobBuffer = jobSize > 0 ? jobBuffer : nullptr;
    job->schedulerBuffer = schedulerSize > 0 ? schedulerBuffer : nullptr;
    job->changed = changed != 0;
    return true;
}

// ---- The thread ----------------------------------------------------------------

CQueryThread::CQueryThread(std::unique_ptr<JobQuerySource> source) : source_(std::move(source)) {
    if (source_ == nullptr) source_ = std::make_unique<NodelinkQuerySource>(GetCommunication());
}

CQueryThread::~CQueryThread() {
    if (source_ != nullptr) {
        source_->CloseQuery();
        source_->FreeDefinition();
        source_->DisconnectQuery();
    }
}

void CQueryThread::SetListView(JobListSink* view) {
    std::shared_ptr<ListStepRunner> runner = view != nullptr ? view->GetStepRunner() : nullptr;
    std::lock_guard lock(viewLock_);
    m_pListView = view;
    runner_ = std::move(runner);
}

void CQueryThread::ExitQuery() {
    new_dbg_str(kConsoleTraceMask, "CQueryThread::ExitQuery at %lld\n",
                static_cast<long long>(std::time(nullptr)));
    m_bDoExit = true;
}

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

bool CQueryThread::InList(const std::function<void()>& step) {
    std::shared_ptr<ListStepRunner> runner;
    {
        std::lock_guard lock(viewLock_);
        runner = runner_;
    }
    if (runner == nullptr || IsStopRequested()) return false;
    return runner->Run(step);
}

bool CQueryThread::IsMainConnected() {
    bool connected = false;
    if (!InList([&] { connected = source_->IsMainConnected(); })) return false;
    return connected;
}

void CQueryThread::ApplyDisconnectRequest() {
    if (m_disconnectRequested.exchange(false)) source_->DisconnectQuery();
}

bool CQueryThread::ShouldLeave() {
    ApplyDisconnectRequest();
    return IsStopRequested() || m_bDoExit.load() || !IsMainConnected();
}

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

void CQueryThread::TerminateProgressThread() {
    if (!m_progressShown) return;
    m_progressShown = false;
    InList([&] {
        if (m_pListView != nullptr) m_pListView->EndRetrievalProgress();
    });
}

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
        built = satellite.c_str() != nullptr && source_->AddItem(kSatelliteItem, satellite);
    }
    if (!built) {
        new_dbg_str(kConsoleTraceMask, "CQueryThread - the query definition failed: %s\n",
                    err_get_error_msg());
    }
    return built;
}

bool CQueryThread::StartProgressWindow() {
    bool started = false;
    InList([&] {
        if (m_pListView != nullptr) {
            started = m_pListView->StartRetrievalProgress(source_->GetServerName());
        }
    });
    if (!started) return false;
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
    std::vector<ui::ThreadMessage> others;
    ui::ThreadMessage queued;
    while (Peek(&queued)) {
        if (queued.message == ID_THREAD_INIT_QUERY_REQUEST) {
            delete reinterpret_cast<CRepMask*>(queued.wParam);
        } else {
            others.push_back(queued);
        }
    }
    for (const ui::ThreadMessage& message : others) Post(message);
}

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
    InList([&] { source_->SetQueryFailed(!connected); });
    return connected ? TRUE : FALSE;
}

void CQueryThread::OnInitQuery(uintptr_t wParam, intptr_t /*lParam*/) {
    Trace("->CQueryThread::OnInitQuery");
    bool filterChanged = false;
    if (auto* mask = reinterpret_cast<CRepMask*>(wParam)) {
        if (mask->GetMask() != m_stateMask) {
            m_stateMask = mask->GetMask();
            filterChanged = true;
        }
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
        const bool showProgress = m_first_load.load() && !m_noProgress;
        if (showProgress) StartProgressWindow();
        if (ShouldLeave()) return Leave();
        if (!ConnectQuerySession()) {
            source_->CloseQuery();
            source_->FreeDefinition();
            m_inQuery = false;
            InList([&] { source_->DisconnectMain(); });
            TerminateProgressThread();
            return;
        }
        if (source_->HasQuery()) source_->CloseQuery();
        const auto started = std::chrono::steady_clock::now();
        int time = 0;
        int minutesFromGmt = 781;
        int dst = -1;
        if (source_->OpenQuery(&time, &minutesFromGmt, &dst)) {
            InList([&] { source_->StoreControllerClock(time, minutesFromGmt, dst); });
        }
        new_dbg_str(kConsoleTraceMask, "CQueryThread - the query took %s\n",
                    DurationText(std::chrono::steady_clock::now() - started).c_str());
        if (showProgress) {
            m_first_load = false;
            TerminateProgressThread();
        }
    }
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
    TerminateProgressThread();
    RequestStop();
}

bool CQueryThread::MergeJob(const QueryAnswerJob& job) {
    const int number = JobNumberFromText(job.id);
    enum class Outcome { kDone, kEnd, kNew } outcome = Outcome::kEnd;
    bool ran = InList([&] {
        if (ExitCheck()) return;
        JobListSink& view = *m_pListView;
        auto found = view.m_jobRows.find(number);
        CQueryDoc* record = nullptr;
        if (found != view.m_jobRows.end()) {
            record = view.GetItemRecord(found->second);
            if (record == nullptr) return;  // a row without a record ends the pass
        }
        if (record == nullptr || record->m_jobNumber != number) {
            outcome = Outcome::kNew;
            return;
        }
        bool changed = false;
        bool parsed = true;
        if (job.changed) {
            changed = true;
            parsed = record->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer) != FALSE;
        } else if (view.IsDisplayChanged()) {
            changed = true;
        }
        record->m_bInList = TRUE;
        if (changed && parsed) view.SetJobItem(found->second, record);
        outcome = Outcome::kDone;
    });
    if (!ran || outcome == Outcome::kEnd) return false;
    if (outcome == Outcome::kDone) return true;

    // A new job: parsed here before it is listed there.
    if (job.jobBuffer == nullptr || job.schedulerBuffer == nullptr) return true;
    std::unique_ptr<CQueryDoc> record(new (std::nothrow) CQueryDoc(source_->GetQuerySession()));
    if (record == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "CQueryThread::GetQueryData", __FILE__, __LINE__);
        InList([] { CheckError(nullptr, CString(), "Query", TRUE, MB_OK | MB_ICONERROR, FALSE); });
        return false;
    }
    if (!record->GetQueryDataFromBuffer(job.jobBuffer, job.schedulerBuffer)) return true;
    record->m_bInList = TRUE;
    InList([&] {
        JobListSink& view = *m_pListView;
        const int row = view.AddJobItem(view.GetItemCount(), record.get());
        if (row == -1) return;  // refused: the record is deleted here
        view.m_jobRows[number] = row;
        view.m_needsSort = true;
        record.release();
    });
    return true;
}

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
        --row;
        --count;
        *removed = true;
    }
    return true;
}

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
        // Step 7: every job of the answer.
        QueryAnswerJob job;
        while (go && source_->NextJob(&job)) go = MergeJob(job);
        // Steps 8 to 14: remove, sort, scroll.
        if (go) {
            InList([&] {
                if (ExitCheck()) return;
                bool removed = false;
                RemoveGoneRows(&removed);
                if (ExitCheck()) return;
                JobListSink& view = *m_pListView;
                if (view.m_needsSort) {
                    view.SortItems();
                    view.m_needsSort = false;
                }
                if (removed) {
                    const int selected = view.GetFirstSelected();
                    if (selected != -1) view.EnsureVisible(selected);
                }
                view.ClearDisplayChanged();
                result = ExitCheck() ? FALSE : TRUE;
            });
        }
    } catch (...) {
        new_dbg_str(kConsoleTraceMask, "CQueryThread::GetQueryData - exception at %lld\n",
                    static_cast<long long>(std::time(nullptr)));
        result = FALSE;
    }
    Trace(result ? "<-CQueryThread::GetQueryData TRUE" : "<-CQueryThread::GetQueryData FALSE");
    return result;
}
