/*
 * Runs the query requests of a rollback details window, one message at a time: OnThreadMessage
 * picks the step, and an init request builds the descriptor if needed, opens the query and sends
 * the answer. m_is_father decides the application type, the kind of query and the kind of reply.
 * The descriptor, the context and the source are reached through the base CDetailsQueryThread.
 */
#include "rollbacks/dist_query_thread.h"

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/edition_words.h"

namespace {

constexpr const char* kCaption = "Distribution Rollback Query";

}  // namespace

CRollbackDistQueryThread::CRollbackDistQueryThread(std::unique_ptr<DistributionQuerySource> source)
    : CDetailsQueryThread(std::move(source), "CRollbackDistQueryThread", kCaption) {}

BOOL CRollbackDistQueryThread::InitInstance() {
    return StartTrace("RollbackDistDetailQueryThread");
}

void CRollbackDistQueryThread::OnThreadMessage(const ui::ThreadMessage& message) {
    switch (message.message) {
        case ID_THREAD_INIT_QUERY_REQUEST:
            OnInitQuery(static_cast<int>(message.wParam));
            break;
        case ID_THREAD_DISCONNECT_REQUEST:
            OnConnect();
            break;
        case ID_THREAD_CLOSE_QUERY_REQUEST:
            OnCloseQuery();
            break;
        case ID_THREAD_TERMINATE_REQUEST:
            OnTerminate();
            break;
        default:
            break;
    }
}

int CRollbackDistQueryThread::GetAppType(int* appType) const {
    *appType = m_is_father ? m_father_app_type : kEdgeRollbackAppType;
    return 1;
}

int CRollbackDistQueryThread::OnInitQuery(int states) {
    // Set while a request is being worked on; each return path has to clear it again.
    m_query_flag = true;
    int appType = 0;
    GetAppType(&appType);
    // A repeated mask skips the build: when DescriptorStates() already equals states, the
    // condition stops before BuildDescriptor and the existing descriptor is used again.
    if (states != DescriptorStates() && !BuildDescriptor(states, appType, m_is_father != 0)) {
        new_dbg_str(kConsoleTraceMask, "CRollbackDistQueryThread:: no query descriptor\n%s\n",
                    err_get_error_msg());
        m_query_flag = false;
        return 0;
    }
    if (Descriptor() != nullptr) {
        // The console's session is read when the request is asked; without
        // one the window gets an answer without context and asks again.
        if (Source().IsConnected()) {
            OpenQuery(m_is_father != 0, false);
        } else {
            // The old query is closed so that the reply below carries no context from an earlier
            // answer.
            CloseQuery();
            CountQuery();
            Trace("not connected, no query");
        }
    } else {
        Trace("no query descriptor, no query");
    }
    // lParam: what the library tells beside the answer (the center's clock),
    // which the window does not use.
    SendReply(m_is_father != 0, Context(), m_server_time);
    m_query_flag = false;
    return 1;
}
