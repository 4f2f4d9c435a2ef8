// The query threads of a rollback's details window: the father thread asks
// the center for the rollback job itself, the sons thread for its edge
// rollbacks (jobs of type 512 whose job group is the rollback's id), or,
// for the rollback of one job, for that rollback job again: its own row.
//
// The window posts ID_THREAD_INIT_QUERY_REQUEST with a job-state mask in
// wParam; the descriptor is built again only when the mask differs from the
// last one (or after a disconnect request). Each answer goes to the window
// by ui::SendToWindow (ID_THREAD_FATHER_QUERY_REPLY or ID_THREAD_QUERY_REPLY,
// wParam the open query context or 0), and the window reads the context
// while this thread waits. The context stays the thread's: it is closed
// before the next query opens, on the close, disconnect and terminate
// requests and at the thread's end.
//
// It asks the client library through a DistributionQuerySource, the one of
// the distribution details window's threads: the console's own, or a
// scripted one in tests.
#pragma once

#include <atomic>
#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "distributions/query_thread.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"
#include "ui/worker_thread.h"

class CDebugClass;
struct query_context;
struct query_definition;

// The edge rollbacks' application type, the sons query's whatever the
// father's is.
inline constexpr int kEdgeRollbackAppType = 512;

class ADMINCONSOLE_API CRollbackDistQueryThread : public ui::WorkerThread {
  public:
    explicit CRollbackDistQueryThread(std::unique_ptr<DistributionQuerySource> source);
    ~CRollbackDistQueryThread() override;

    // The father's type for the father query, 512 for the sons; 1.
    int GetAppType(int* appType) const;

    // The center's minutes from GMT of the last query (781: none); read by
    // the window on the GUI thread.
    int GetCenterMinutesFromGmt() const { return m_minutes_from_gmt.load(); }
    // Traced at the thread's end; read by tests once it has ended.
    int GetQueryTimes() const { return m_query_times.load(); }
    int GetCloseQueryTimes() const { return m_close_query_times.load(); }

    // Set by the creator before Start; read only while a request runs.
    CString m_job_id;
    int m_is_father = 0;
    int m_father_app_type = 0;
    int m_single_job = 0;  // the sons thread of the rollback of one job
    ui::WindowRef m_reply_window;

  protected:
    BOOL InitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;
    int ExitInstance() override;

  private:
    int OnInitQuery(int states);
    BOOL BuildDescriptor(int states);
    int OnConnect();
    int OnCloseQuery();
    int OnTerminate();
    void CloseQuery();
    void CloseQD();

    std::unique_ptr<DistributionQuerySource> m_source;
    std::unique_ptr<CDebugClass> m_debug;
    int m_terminating = 0;
    query_context* m_query_context = nullptr;
    std::atomic<int> m_query_flag{0};
    int m_last_states = 0;
    query_definition* m_qd = nullptr;
    // What the library reports beside the answer in its first count (the
    // center's clock); passed on in lParam, which the window does not use.
    int m_job_count = 0;
    std::atomic<int> m_minutes_from_gmt{781};
    std::atomic<int> m_query_times{0};
    std::atomic<int> m_close_query_times{0};
};
