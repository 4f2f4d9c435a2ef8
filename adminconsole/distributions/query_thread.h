// The query threads of a distribution's details window: a father thread
// asks the center for the watched job itself, a sons thread for the jobs of
// its group (the edge jobs, which carry the job's id as their job group).
//
// The window posts ID_THREAD_INIT_QUERY_REQUEST with a job-state mask in
// wParam (bit n for job state n) and handles one request at a time; the
// thread answers with ui::SendToWindow of ID_THREAD_FATHER_QUERY_REPLY or
// ID_THREAD_QUERY_REPLY (wParam the open query context or 0, lParam the
// center's time), and waits while the window reads the answer. The context
// stays the thread's: it is closed before the next query, on the close,
// disconnect and terminate requests and at the thread's end.
//
// The center's minutes from GMT and daylight flag of the last query are
// kept as atomics; the window's reply handler, on the GUI thread, copies
// them into the console's connection object.
#pragma once

#include <atomic>
#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"
#include "ui/worker_thread.h"

class CCommunication;
class CDebugClass;
class wxEvtHandler;
struct query_context;
struct query_definition;

// What the thread asks of the client library and of the console. The
// console's own goes through the console's session; tests script it.
class ADMINCONSOLE_API DistributionQuerySource {
  public:
    virtual ~DistributionQuerySource() = default;
    // Whether the console has a session object and it is connected.
    virtual bool IsConnected() = 0;
    virtual query_definition* InitDefinition() = 0;
    virtual bool AddSection(query_definition* qd, const char* section) = 0;
    virtual bool AddItem(query_definition* qd, int fieldId, const char* value) = 0;
    virtual void FreeDefinition(query_definition* qd) = 0;
    // Null when the query failed.
    virtual query_context* OpenQuery(int infoLevel, query_definition* qd, int* serverTime,
                                     int* minutesFromGmt, int* daylight) = 0;
    virtual void CloseQuery(query_context* context) = 0;
    // An error box; the text already carries the thread's error stack.
    virtual void ShowError(const CString& text, const CString& caption) = 0;
};

// The console's source for a thread whose replies go to `window`: the
// session is the console's connection object; its connection state is read
// and the error boxes are shown on the window's thread. Made on the GUI
// thread.
ADMINCONSOLE_API std::unique_ptr<DistributionQuerySource> MakeConsoleDistributionQuerySource(
    wxEvtHandler* window);

// What the query threads of the details windows with father and sons share
// (a distribution's, a continuous update job's and a distribution
// rollback's): the descriptor of one query, the open context and its
// close, the disconnect, close and terminate requests, the reply and the
// counts traced at the end. Each thread decides itself what it asks and
// when a request is dropped.
class ADMINCONSOLE_API CDetailsQueryThread : public ui::WorkerThread {
  public:
    ~CDetailsQueryThread() override;

    // The center's zone of the last query (781 minutes: none); read by the
    // window on the GUI thread.
    int GetCenterMinutesFromGmt() const { return m_minutes_from_gmt.load(); }
    int GetCenterDaylight() const { return m_daylight.load(); }
    // Traced at the thread's end; read by tests once it has ended.
    int GetQueryTimes() const { return m_query_times.load(); }
    int GetCloseQueryTimes() const { return m_close_query_times.load(); }

    // Set by the owner before Start.
    CString m_job_id;
    ui::WindowRef m_reply_window;

  protected:
    // `name` is the class's in the trace, `caption` the error boxes'.
    CDetailsQueryThread(std::unique_ptr<DistributionQuerySource> source, const char* name,
                        const char* caption);

    // The trace log, opened under `traceFile` (none: left closed); FALSE,
    // after the error box, when it cannot be made.
    BOOL StartTrace(const char* traceFile);
    int ExitInstance() override;

    // The descriptor of the father's query (the job itself) or the sons'
    // (the jobs of its group) for the states of `states` and `appType`.
    BOOL BuildDescriptor(int states, int appType, bool father);
    // The states the descriptor is built for (0: none yet, or dropped by a
    // disconnect).
    int DescriptorStates() const { return m_states; }
    // The answer before is closed and the next one opened with the
    // descriptor (null: the query failed). The center's zone the library
    // told is kept for an answer, and with `zoneOfFailure` for a failure
    // too.
    query_context* OpenQuery(bool father, bool zoneOfFailure);
    // A query asked for and not opened (no session) counts as asked.
    void CountQuery() { ++m_query_times; }
    // The answer to the window, which reads `context` while this thread
    // waits.
    void SendReply(bool father, query_context* context, intptr_t lParam);
    void OnConnect();
    void OnCloseQuery();
    void OnTerminate();
    void CloseQuery();
    void CloseQD();
    // An error box with the thread's error stack under `text`.
    void ShowError(const CString& text);
    void Trace(const char* text) const;

    DistributionQuerySource& Source() { return *m_source; }
    query_definition* Descriptor() const { return m_qd; }
    query_context* Context() const { return m_query_context; }
    // Set while a request runs, so a disconnect waits for it.
    std::atomic<bool> m_query_flag{false};
    // What the library tells beside the answer: the center's clock.
    int m_server_time = 0;

  private:
    std::unique_ptr<DistributionQuerySource> m_source;
    const char* m_name;
    const char* m_caption;
    query_definition* m_qd = nullptr;
    int m_states = 0;
    query_context* m_query_context = nullptr;
    std::atomic<int> m_query_times{0};
    std::atomic<int> m_close_query_times{0};
    std::atomic<int> m_minutes_from_gmt{781};
    std::atomic<int> m_daylight{0};
    std::unique_ptr<CDebugClass> m_debug;
    BOOL m_terminated = FALSE;
};

class ADMINCONSOLE_API CDistributionQueryThread : public CDetailsQueryThread {
  public:
    explicit CDistributionQueryThread(std::unique_ptr<DistributionQuerySource> source);

    // The sons' application type bits for the father's type (a distribution's
    // edges: 64 and the coordinator's 4); FALSE, after
    // "Improper Job type [%d]", for a type without sons.
    BOOL GetAppType(int* appType);

    // Set by the owner before Start.
    BOOL m_father = FALSE;
    BOOL m_real_time = FALSE;
    int m_app_type = 0;

  protected:
    BOOL InitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;

  private:
    // TRUE when the request is dropped without being handled.
    BOOL PreTranslateMessage(const ui::ThreadMessage& message);
    void OnInitQuery(const ui::ThreadMessage& message);
};
