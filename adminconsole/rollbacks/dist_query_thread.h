// The query threads of a distribution rollback's details window: the father
// thread asks the center for the rollback job itself, the sons thread for
// its edge rollbacks (jobs of type 512 whose job group is the rollback's
// id).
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

#include <memory>

#include "core/shell/console_api.h"
#include "distributions/query_thread.h"
#include "ui/thread_messages.h"

// The edge rollbacks' application type, the sons query's whatever the
// father's is.
inline constexpr int kEdgeRollbackAppType = 512;

class ADMINCONSOLE_API CRollbackDistQueryThread : public CDetailsQueryThread {
  public:
    explicit CRollbackDistQueryThread(std::unique_ptr<DistributionQuerySource> source);

    // The father's type for the father query, 512 for the sons; 1.
    int GetAppType(int* appType) const;

    // Set by the creator before Start; read only while a request runs.
    int m_is_father = 0;
    int m_father_app_type = 0;

  protected:
    BOOL InitInstance() override;
    void OnThreadMessage(const ui::ThreadMessage& message) override;

  private:
    int OnInitQuery(int states);
};
