/*
 * Runs the queries behind a details window on a worker thread and hands the open query context
 * back to that window. A posted request first passes PreTranslateMessage, which drops it while the
 * thread is busy or the session is down; OnInitQuery then rebuilds the descriptor if the state
 * mask changed, opens the query and replies. CloseQuery and CloseQD clear their pointers, so they
 * can be called repeatedly. The source's connection check must come before its OpenQuery, because
 * the check stores the session that OpenQuery uses.
 */
#include "distributions/query_thread.h"

#include <new>
#include <string>
#include <thread>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/joblists/sink.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "joblists/query_thread.h"
#include "nodelink.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/installation.h"

namespace {

constexpr const char* kCaption = "Distribution Query";
constexpr const char* kQuerySection = "Query Section";
constexpr int kStateField = 10103;            // "State"
constexpr int kApplicationTypeField = 10708;  // QF_APPLICATION_TYPE
constexpr int kJobIdField = 10203;            // QF_JOB_UNIQUE_ID
constexpr int kJobGroupField = 10206;         // QF_JOB_GROUP
constexpr int kFatherInfoLevel = 2;
constexpr int kSonsInfoLevel = 0;
// The type bits of a distribution's edges: 64 as the console names them,
// and 4, the type the distribution coordinator gives every edge's job. The
// center matches a job whose type has any of the bits asked.
constexpr int kDistributionEdgeTypes = 64 | 4;
// How often a disconnect request looks again for a request under way.
constexpr int kDisconnectYields = 10000;
constexpr int kOutOfMemory = 4097;

// Reading the connection object and showing boxes are passed to gui_, which runs them on the
// window's thread; the library calls run on the caller's thread with the session pointer read
// earlier.
class ConsoleSource : public DistributionQuerySource {
  public:
    explicit ConsoleSource(wxEvtHandler* window) : gui_(MakeWindowStepRunner(window)) {}

    bool IsConnected() override {
        bool connected = false;
        nodelink_session* session = nullptr;
        // The step writes to locals, and session_ takes the value after Run has returned true. If
        // the console is not connected the local stays null, so a later OpenQuery returns null
        // instead of using an earlier session.
        if (gui_ == nullptr || !gui_->Run([&] {
                CCommunication* communication = GetCommunication();
                connected = communication != nullptr && communication->IsConnected();
                if (connected) session = communication->m_session;
            })) {
            return false;
        }
        session_ = session;
        return connected;
    }
    query_definition* InitDefinition() override { return nodelink_init_qd(); }
    bool AddSection(query_definition* qd, const char* section) override {
        return nodelink_add_section_to_qd(qd, section) != 0;
    }
    bool AddItem(query_definition* qd, int fieldId, const char* value) override {
        return nodelink_add_item_to_qd(qd, fieldId, value) != 0;
    }
    void FreeDefinition(query_definition* qd) override { nodelink_free_qd(qd); }
    query_context* OpenQuery(int infoLevel, query_definition* qd, int* serverTime,
                             int* minutesFromGmt, int* daylight) override {
        // The session read when the request passed the connection check;
        // the session serialises its exchanges under its own lock.
        if (session_ == nullptr) return nullptr;
        return nodelink_init_query(session_, infoLevel, qd, serverTime, minutesFromGmt, daylight);
    }
    void CloseQuery(query_context* context) override { nodelink_close_query(context); }
    void ShowError(const CString& text, const CString& caption) override {
        if (gui_ == nullptr) return;
        gui_->Run([&] { CheckError(nullptr, text, caption, FALSE, MB_OK | MB_ICONERROR, FALSE); });
    }

  private:
    std::shared_ptr<ListStepRunner> gui_;
    nodelink_session* session_ = nullptr;
};

}  // namespace

std::unique_ptr<DistributionQuerySource> MakeConsoleDistributionQuerySource(wxEvtHandler* window) {
    return std::make_unique<ConsoleSource>(window);
}

CDetailsQueryThread::CDetailsQueryThread(std::unique_ptr<DistributionQuerySource> source,
                                         const char* name, const char* caption)
    : m_source(std::move(source)), m_name(name), m_caption(caption) {}

CDetailsQueryThread::~CDetailsQueryThread() {
    CloseQuery();
    CloseQD();
}

// Makes the trace object even when traceFile is null, and then leaves it closed. The nothrow form
// turns lack of memory into a null pointer, so the failure can be shown; the empty text makes the
// box show the error stack alone.
BOOL CDetailsQueryThread::StartTrace(const char* traceFile) {
    SetAlternateRootDirectories();
    m_debug.reset(new (std::nothrow) CDebugClass());
    if (m_debug == nullptr) {
        err_add_error(kOutOfMemory, "InitInstance", __FILE__, __LINE__);
        ShowError(CString());
        return FALSE;
    }
    if (traceFile != nullptr) m_debug->Open(traceFile, "w");
    return TRUE;
}

int CDetailsQueryThread::ExitInstance() {
    m_query_flag = true;
    CloseQuery();
    CloseQD();
    m_query_flag = false;
    new_dbg_str(kConsoleTraceMask, "%s: %d queries opened, %d closed\n", m_name,
                m_query_times.load(), m_close_query_times.load());
    m_debug.reset();
    return 0;
}

// For a father with states 6 and type 2, the items are "(x|6)", "(x|2)" and the job id in the same
// form; for sons the third item goes to the job group field instead. A null UTF-8 conversion is
// replaced with an empty text, because a null pointer may not be appended to a std::string.
BOOL CDetailsQueryThread::BuildDescriptor(int states, int appType, bool father) {
    CloseQD();
    m_qd = m_source->InitDefinition();
    if (m_qd == nullptr || !m_source->AddSection(m_qd, kQuerySection)) return FALSE;
    m_states = states;
    const CStringToUTF8 jobId(m_job_id);
    const std::string state = "(x|" + std::to_string(states) + ")";
    const std::string type = "(x|" + std::to_string(appType) + ")";
    const std::string job = std::string("(x|") + (jobId.c_str() ? jobId.c_str() : "") + ")";
    return m_source->AddItem(m_qd, kStateField, state.c_str()) &&
           m_source->AddItem(m_qd, kApplicationTypeField, type.c_str()) &&
           m_source->AddItem(m_qd, father ? kJobIdField : kJobGroupField, job.c_str());
}

// Closes the previous context first, so the thread holds one at most. The zone starts at 781
// minutes, the mark for none: with zoneOfFailure a failed query publishes 781 if the library wrote
// nothing, and without it the last good zone stays. Failed tries are counted too, so the traced
// opens can exceed the closes.
query_context* CDetailsQueryThread::OpenQuery(bool father, bool zoneOfFailure) {
    CloseQuery();
    int serverTime = 0;
    int minutes = 781;
    int daylight = 0;
    m_query_context = m_source->OpenQuery(father ? kFatherInfoLevel : kSonsInfoLevel, m_qd,
                                          &serverTime, &minutes, &daylight);
    m_server_time = serverTime;
    if (m_query_context != nullptr || zoneOfFailure) {
        m_minutes_from_gmt = minutes;
        m_daylight = daylight;
    }
    CountQuery();
    return m_query_context;
}

void CDetailsQueryThread::SendReply(bool father, query_context* context, intptr_t lParam) {
    const unsigned reply = father ? ID_THREAD_FATHER_QUERY_REPLY : ID_THREAD_QUERY_REPLY;
    ui::SendToWindow(m_reply_window, {reply, reinterpret_cast<uintptr_t>(context), lParam});
}

// Handles the disconnect request. It yields up to 10000 times while the flag is set, and leaves
// everything open if the flag is still set after that. Otherwise it drops context and descriptor
// and sets m_states to 0, so that the next request with a nonzero mask builds a new descriptor.
void CDetailsQueryThread::OnConnect() {
    for (int look = 0; m_query_flag && look < kDisconnectYields; ++look) {
        std::this_thread::yield();
    }
    if (m_query_flag) {
        Trace("OnConnect: a query is still in use");
        return;
    }
    m_query_flag = true;
    CloseQuery();
    CloseQD();
    m_states = 0;
    m_query_flag = false;
}

// Keeps the descriptor, so a later request with the same mask can open its query without
// rebuilding it.
void CDetailsQueryThread::OnCloseQuery() {
    m_query_flag = true;
    CloseQuery();
    m_query_flag = false;
}

void CDetailsQueryThread::OnTerminate() {
    if (m_terminated) return;
    m_terminated = TRUE;
    CloseQuery();
    CloseQD();
    RequestStop();
}

void CDetailsQueryThread::CloseQuery() {
    if (m_query_context == nullptr) return;
    m_source->CloseQuery(m_query_context);
    m_query_context = nullptr;
    ++m_close_query_times;
}

void CDetailsQueryThread::CloseQD() {
    if (m_qd == nullptr) return;
    m_source->FreeDefinition(m_qd);
    m_qd = nullptr;
}

void CDetailsQueryThread::ShowError(const CString& text) {
    CString shown = text;
    const char* stack = err_get_error_msg();
    if (stack != nullptr && *stack != '\0') {
        if (!shown.empty()) shown += "\n";
        shown += CString::FromUTF8(stack);
    }
    m_source->ShowError(shown, m_caption);
}

void CDetailsQueryThread::Trace(const char* text) const {
    new_dbg_str(kConsoleTraceMask, "%s: %s\n", m_name, text);
}

CDistributionQueryThread::CDistributionQueryThread(std::unique_ptr<DistributionQuerySource> source)
    : CDetailsQueryThread(std::move(source), "CDistributionQueryThread", kCaption) {}

BOOL CDistributionQueryThread::InitInstance() {
    // The continuous update window's threads leave their trace closed.
    return StartTrace(m_real_time ? nullptr : "DistributionQueryThread");
}

void CDistributionQueryThread::OnThreadMessage(const ui::ThreadMessage& message) {
    if (PreTranslateMessage(message)) return;
    switch (message.message) {
        case ID_THREAD_INIT_QUERY_REQUEST:
            OnInitQuery(message);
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

// Filters the two requests that need an idle thread and a session; disconnect and terminate pass
// straight on, so they also work without a connection. A request met while m_query_flag is set is
// dropped with no reply.
BOOL CDistributionQueryThread::PreTranslateMessage(const ui::ThreadMessage& message) {
    if (message.message != ID_THREAD_INIT_QUERY_REQUEST &&
        message.message != ID_THREAD_CLOSE_QUERY_REQUEST) {
        return FALSE;
    }
    if (m_query_flag) return TRUE;
    if (Source().IsConnected()) return FALSE;
    new_dbg_str(kConsoleTraceMask, "CDistributionQueryThread: request %#x dropped, not connected\n",
                message.message);
    // An unanswered request would stop the window's refresh for good: the
    // reply without context lets it ask again after a reconnection.
    if (message.message == ID_THREAD_INIT_QUERY_REQUEST) {
        SendReply(m_father != FALSE, nullptr, m_server_time);
    }
    return TRUE;
}

// Maps the father's type to the type bits its sons are searched by. Types 2 and 16 give 64 | 4 =
// 68, so BuildDescriptor writes "(x|68)"; types 4 and 8 give 16 in real time and 4 otherwise. On
// FALSE the output is left unchanged.
BOOL CDistributionQueryThread::GetAppType(int* appType) {
    if (m_father) {
        *appType = m_app_type;
        return TRUE;
    }
    switch (m_app_type) {
        case 1:
            *appType = 32;
            return TRUE;
        case 2:
        case 16:
            *appType = kDistributionEdgeTypes;
            return TRUE;
        case 4:
        case 8:
            *appType = m_real_time ? 16 : 4;
            return TRUE;
        default:
            ShowError(CString::Format("Improper Job type [%d]", m_app_type));
            return FALSE;
    }
}

// Rebuilds the descriptor when the mask differs from the one in use: a first request with mask 6
// meets 0 and builds, a second with 6 reuses the result. The query itself is opened again in both
// cases.
void CDistributionQueryThread::OnInitQuery(const ui::ThreadMessage& message) {
    m_query_flag = true;
    const int mask = static_cast<int>(message.wParam);
    if (mask != DescriptorStates()) {
        int appType = 0;
        const BOOL known = GetAppType(&appType);
        if (!known) ShowError("Unknown job type");
        if (!known || !BuildDescriptor(mask, appType, m_father != FALSE)) {
            new_dbg_str(kConsoleTraceMask, "CDistributionQueryThread: no query descriptor\n%s\n",
                        err_get_error_msg());
            m_query_flag = false;
            return;
        }
    }
    // With mask 0 after a disconnect there is neither descriptor nor context, and the window gets
    // a null context.
    if (Descriptor() != nullptr) OpenQuery(m_father != FALSE, true);
    SendReply(m_father != FALSE, Context(), m_server_time);
    m_query_flag = false;
}
