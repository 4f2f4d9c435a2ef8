#include "rollbacks/dist_query_thread.h"

#include <new>
#include <string>
#include <thread>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "shell/debug_class.h"
#include "shell/installation.h"

namespace {

constexpr const char* kCaption = "Distribution Rollback Query";
constexpr const char* kQuerySection = "Query Section";
constexpr int kStateField = 10103;            // "State"
constexpr int kApplicationTypeField = 10708;  // "Application Type"
constexpr int kJobIdField = 10203;            // "Job Id"
constexpr int kJobGroupField = 10206;         // "Job Group"
constexpr int kFatherInfoLevel = 2;
constexpr int kSonsInfoLevel = 0;
constexpr int kOutOfMemory = 4097;
// How often a disconnect request looks again for a request under way.
constexpr int kDisconnectYields = 10000;

void Trace(const char* text) {
    new_dbg_str(kConsoleTraceMask, "CRollbackDistQueryThread:: %s\n", text);
}

std::string Item(const char* value) {
    return std::string("(x|") + value + ")";
}

}  // namespace

CRollbackDistQueryThread::CRollbackDistQueryThread(std::unique_ptr<DistributionQuerySource> source)
    : m_source(std::move(source)) {}

CRollbackDistQueryThread::~CRollbackDistQueryThread() {
    CloseQuery();
    CloseQD();
}

BOOL CRollbackDistQueryThread::InitInstance() {
    SetAlternateRootDirectories();
    m_debug.reset(new (std::nothrow) CDebugClass());
    if (m_debug == nullptr) {
        err_add_error(kOutOfMemory, "InitInstance", __FILE__, __LINE__);
        m_source->ShowError(CString::FromUTF8(err_get_error_msg()), kCaption);
        return FALSE;
    }
    m_debug->Open("RollbackDistDetailQueryThread", "w");
    return TRUE;
}

int CRollbackDistQueryThread::ExitInstance() {
    m_query_flag = 1;
    CloseQuery();
    CloseQD();
    m_query_flag = 0;
    new_dbg_str(kConsoleTraceMask, "CRollbackDistQueryThread: %d queries opened, %d closed\n",
                m_query_times.load(), m_close_query_times.load());
    m_debug.reset();
    return 0;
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
    *appType = m_is_father || m_single_job ? m_father_app_type : kEdgeRollbackAppType;
    return 1;
}

BOOL CRollbackDistQueryThread::BuildDescriptor(int states) {
    int appType = 0;
    GetAppType(&appType);
    CloseQD();
    m_qd = m_source->InitDefinition();
    if (m_qd == nullptr || !m_source->AddSection(m_qd, kQuerySection)) return FALSE;
    m_last_states = states;
    const CStringToUTF8 jobId(m_job_id);
    const std::string state = Item(std::to_string(states).c_str());
    const std::string type = Item(std::to_string(appType).c_str());
    const std::string job = Item(jobId.c_str() != nullptr ? jobId.c_str() : "");
    return m_source->AddItem(m_qd, kStateField, state.c_str()) &&
           m_source->AddItem(m_qd, kApplicationTypeField, type.c_str()) &&
           m_source->AddItem(m_qd, m_is_father || m_single_job ? kJobIdField : kJobGroupField,
                             job.c_str());
}

int CRollbackDistQueryThread::OnInitQuery(int states) {
    m_query_flag = 1;
    if (states != m_last_states && !BuildDescriptor(states)) {
        new_dbg_str(kConsoleTraceMask, "CRollbackDistQueryThread:: no query descriptor\n%s\n",
                    err_get_error_msg());
        m_query_flag = 0;
        return 0;
    }
    if (m_qd != nullptr) {
        CloseQuery();
        int minutes = 781;
        int daylight = 0;
        // The console's session is read when the request is asked; without
        // one the window gets an answer without context and asks again.
        if (m_source->IsConnected()) {
            m_query_context = m_source->OpenQuery(m_is_father ? kFatherInfoLevel : kSonsInfoLevel,
                                                  m_qd, &m_job_count, &minutes, &daylight);
            if (m_query_context != nullptr) m_minutes_from_gmt = minutes;
        } else {
            Trace("not connected, no query");
        }
        ++m_query_times;
    } else {
        Trace("no query descriptor, no query");
    }
    const unsigned reply = m_is_father ? ID_THREAD_FATHER_QUERY_REPLY : ID_THREAD_QUERY_REPLY;
    ui::SendToWindow(m_reply_window,
                     {reply, reinterpret_cast<uintptr_t>(m_query_context), m_job_count});
    m_query_flag = 0;
    return 1;
}

int CRollbackDistQueryThread::OnConnect() {
    for (int look = 0; m_query_flag && look < kDisconnectYields; ++look) {
        std::this_thread::yield();
    }
    if (m_query_flag) {
        Trace("OnConnect: a query is still in use");
        return 0;
    }
    m_query_flag = 1;
    CloseQuery();
    CloseQD();
    m_last_states = 0;
    m_query_flag = 0;
    return 1;
}

int CRollbackDistQueryThread::OnCloseQuery() {
    m_query_flag = 1;
    CloseQuery();
    m_query_flag = 0;
    return 1;
}

int CRollbackDistQueryThread::OnTerminate() {
    if (m_terminating) return 1;
    m_terminating = 1;
    CloseQuery();
    CloseQD();
    RequestStop();
    return 1;
}

void CRollbackDistQueryThread::CloseQuery() {
    if (m_query_context == nullptr) return;
    m_source->CloseQuery(m_query_context);
    m_query_context = nullptr;
    ++m_close_query_times;
}

void CRollbackDistQueryThread::CloseQD() {
    if (m_qd == nullptr) return;
    m_source->FreeDefinition(m_qd);
    m_qd = nullptr;
}
