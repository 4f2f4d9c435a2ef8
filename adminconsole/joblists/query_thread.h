// The job-list query thread: one per console, started with the main frame.
// It owns a session of its own to the main session's connection server,
// the query definition of the list's filter and the open query, and on
// every request runs one pass that merges the center's answer into the
// list's rows, one CQueryDoc per row.
//
// It is a worker with its own queue. The view asks through posted
// messages (ID_THREAD_INIT_QUERY_REQUEST with a heap CRepMask or null,
// ID_THREAD_DISCONNECT_REQUEST, ID_THREAD_TERMINATE_REQUEST) and through
// the few calls below, which only set flags: the view never waits for the
// thread, and the thread never frees its session under a running call.
// Every step that touches the list, a listed record or the main session
// runs on the list's thread through the sink's step runner; new records are
// parsed on the query thread before they are listed.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>
#include <mutex>
#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "core/joblists/sink.h"
#include "ui/vocabulary.h"
#include "ui/worker_thread.h"

class CCommunication;
class CDebugClass;
class CQueryDoc;
class CRepMask;
class wxEvtHandler;
struct query_context;
struct query_definition;

// One job of an answer as the client library hands it out; the buffers
// belong to the definition's cache until the next job is asked for.
struct QueryAnswerJob {
    CString id;
    const char* jobBuffer = nullptr;
    const char* schedulerBuffer = nullptr;
    bool changed = false;
};

// What the query thread asks of the center and of the console's main
// session. The console's own goes through the client library; tests script
// it. The main session's operations are called on the list's thread only.
class ADMINCONSOLE_API JobQuerySource {
  public:
    virtual ~JobQuerySource() = default;

    // The main session (list's thread).
    virtual bool IsMainConnected() = 0;
    virtual void DisconnectMain() = 0;
    virtual void CopyCredentialsFromMain() = 0;
    virtual void SetQueryFailed(bool failed) = 0;
    virtual void SetSchedulerRunning() = 0;
    virtual void CheckSchedulerConnected() = 0;
    virtual void StoreControllerClock(int time, int minutesFromGmt, int dst) = 0;
    virtual void GetControllerClock(int* time, int* minutesFromGmt, int* dst) = 0;
    virtual CString GetServerName() = 0;

    // The query session and the query (query thread).
    virtual bool IsQueryConnected() = 0;
    // One connect attempt with the copied settings: TRUE when connected.
    virtual bool StartQuerySession() = 0;
    virtual void DisconnectQuery() = 0;
    virtual bool InitDefinition() = 0;
    virtual bool AddSection(const char* name) = 0;
    virtual bool AddItem(int code, const char* value) = 0;
    virtual bool HasDefinition() = 0;
    virtual void FreeDefinition() = 0;
    // Opens the query with the definition; the center's clock comes back.
    virtual bool OpenQuery(int* time, int* minutesFromGmt, int* dst) = 0;
    virtual bool HasQuery() = 0;
    virtual void CloseQuery() = 0;
    // The next job of the open query; false after the last (or without
    // one). Its buffers stay valid until the query is closed.
    virtual bool NextJob(QueryAnswerJob* job) = 0;
    // The connection new records are bound to (their version gates).
    virtual CCommunication* GetQuerySession() { return nullptr; }
};

// The console's own source: the main connection object and the thread's
// own query session, through the client library.
class ADMINCONSOLE_API NodelinkQuerySource : public JobQuerySource {
  public:
    // `main` is the console's connection (not owned); the query session is
    // made here (connection type 2, no progress window).
    explicit NodelinkQuerySource(CCommunication* main);
    ~NodelinkQuerySource() override;

    bool IsMainConnected() override;
    void DisconnectMain() override;
    void CopyCredentialsFromMain() override;
    void SetQueryFailed(bool failed) override;
    void SetSchedulerRunning() override;
    void CheckSchedulerConnected() override;
    void StoreControllerClock(int time, int minutesFromGmt, int dst) override;
    void GetControllerClock(int* time, int* minutesFromGmt, int* dst) override;
    CString GetServerName() override;

    bool IsQueryConnected() override;
    bool StartQuerySession() override;
    void DisconnectQuery() override;
    bool InitDefinition() override;
    bool AddSection(const char* name) override;
    bool AddItem(int code, const char* value) override;
    bool HasDefinition() override { return m_WTS._qd != nullptr; }
    void FreeDefinition() override { m_WTS.Close(false, true); }
    bool OpenQuery(int* time, int* minutesFromGmt, int* dst) override;
    bool HasQuery() override { return m_WTS._qc != nullptr; }
    void CloseQuery() override { m_WTS.Close(true, false); }
    bool NextJob(QueryAnswerJob* job) override;
    CCommunication* GetQuerySession() override { return query_.get(); }

    // The open query and the definition, both owned.
    struct WorkingThreadStruct {
        query_context* _qc = nullptr;
        query_definition* _qd = nullptr;
        void Close(bool closeQuery, bool closeDefinition);
    };

  private:
    CCommunication* main_;
    std::unique_ptr<CCommunication> query_;
    WorkingThreadStruct m_WTS;
    std::string jobId_;
};

// The message the query thread's steps reach the list's window with.
inline constexpr unsigned ID_QUERY_LIST_STEP = 0x8210;

// Runs the steps on the GUI thread in the window's handler of
// ID_QUERY_LIST_STEP (ui::SendToWindow); once the window has gone they run
// no more. Made on the GUI thread.
ADMINCONSOLE_API std::shared_ptr<ListStepRunner> MakeWindowStepRunner(wxEvtHandler* window);

class ADMINCONSOLE_API CQueryThread : public ui::WorkerThread {
  public:
    // The source defaults to the console's own (NodelinkQuerySource over
    // the console's connection).
    explicit CQueryThread(std::unique_ptr<JobQuerySource> source = nullptr);
    ~CQueryThread() override;

    // The answer's jobs one step on the list's thread takes at most.
    static constexpr size_t kJobsPerStep = 256;

    // The view registers itself (on its thread); null unregisters.
    void SetListView(JobListSink* view);

    // Called from the view's thread.
    BOOL IsDoingQuery() const { return m_inQuery.load(); }
    BOOL IsFirstLoad() const { return m_first_load.load(); }
    // Makes the running pass stop at its next check.
    void ExitQuery();
    // Asks for the query session to be disconnected; the thread does it at
    // its next check or request, never under a running call.
    void DisconnectSession();

    // Connect attempts of the query session per request.
    static constexpr int kConnectAttempts = 100;

  protected:
    // How long a pass waits for the progress window to report running.
    std::chrono::milliseconds m_progressStartWait{10000};

    BOOL InitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;
    int ExitInstance() override;

    void OnInitQuery(uintptr_t wParam, intptr_t lParam);
    void OnConnect(uintptr_t wParam, intptr_t lParam);
    void OnTerminate(uintptr_t wParam, intptr_t lParam);

    void ReleaseQuery() { m_bDoExit = false; }
    void CloseQD();
    void CloseQuery();
    void TerminateProgressThread();
    BOOL ConnectQuerySession();
    BOOL GetQueryData();

  private:
    // Runs a step on the list's thread; false when there is no list or it
    // has gone (nothing ran).
    bool InList(const std::function<void()>& step);
    // The pass's exit check, on the list's thread: true when the pass must
    // end (an exit was asked for or a session dropped), once the query is
    // closed and the list's rows removed.
    bool ExitCheck();
    // Stop, exit request or main session down (asked on the list's thread).
    bool ShouldLeave();
    void Leave();
    bool IsMainConnected();
    void ApplyDisconnectRequest();
    bool BuildDefinition();
    bool StartProgressWindow();
    void DrainInitRequests();
    // A batch of the answer's jobs; false ends the pass with FALSE.
    bool MergeJobs(const std::vector<QueryAnswerJob>& batch);
    struct ParsedJob;
    bool ParseJobs(std::vector<ParsedJob>& jobs);
    bool RemoveGoneRows(bool* removed);

    std::unique_ptr<JobQuerySource> source_;
    std::mutex viewLock_;  // runner_ and m_pListView are set on the view's thread
    std::shared_ptr<ListStepRunner> runner_;
    JobListSink* m_pListView = nullptr;  // dereferenced inside steps only
    std::unique_ptr<CDebugClass> m_debug;

    int m_stateMask = 0;
    CString m_satelliteFilter;
    std::atomic<bool> m_inQuery{false};
    std::atomic<bool> m_bDoExit{false};
    std::atomic<bool> m_first_load{true};
    std::atomic<bool> m_disconnectRequested{false};
    bool m_noProgress = false;
    bool m_terminating = false;
    bool m_progressShown = false;
};

// The console's one query thread, kept in the application's globals for
// the whole run: the main frame starts it (a second call gives the running
// one), the list views register with it. Null when it could not start.
ADMINCONSOLE_API std::shared_ptr<CQueryThread> StartConsoleQueryThread();
ADMINCONSOLE_API std::shared_ptr<CQueryThread> GetConsoleQueryThread();
