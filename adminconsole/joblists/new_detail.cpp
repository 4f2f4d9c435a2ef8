#include "joblists/new_detail.h"

#include <wx/toplevel.h>

#include <array>
#include <atomic>
#include <exception>

#include "baselib.h"
#include "core/joblists/job_window_modes.h"
#include "core/joblists/query_doc.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "joblists/detail_dialog.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"
#include "ui/threads.h"

namespace {

const char* const kCaption = "Details";
constexpr int kOutOfMemory = 4097;

// Set by the first window that reports the lost center; a race that shows
// it twice does no harm.
std::atomic<int> g_centerNotConnectedShown{0};

std::array<DetailsDialogFactory, 4>& Factories() {
    static std::array<DetailsDialogFactory, 4> factories;
    return factories;
}

DetailsDialog* MakeReplicationDialog(const CString& jobId,
                                     const std::shared_ptr<CThreadInfo>& record, int kindBits) {
    auto* dialog = new CDetailDialog;
    dialog->SetJobId(jobId);
    dialog->SetThreadInfo(record);
    dialog->SetApplicationType(kindBits);
    return dialog;
}

void Trace(const char* format, const char* text = "") {
    new_dbg_str(kConsoleTraceMask, format, text);
}

}  // namespace

DetailsDialogFactory SetDetailsDialogFactory(int dialogType, DetailsDialogFactory factory) {
    if (dialogType < 0 || dialogType >= static_cast<int>(Factories().size())) return {};
    return std::exchange(Factories()[dialogType], std::move(factory));
}

DetailKind ChooseDetailKind(int runType, int kindBits) {
    if (runType == 1) return {kDetailDialogRealTime, "CONTINUOUS UPDATE"};
    if (runType != 0) return {kDetailDialogUnknown, "UNKNOWN DETAIL"};
    switch (kindBits) {
        case 1:
            return {kDetailDialogReplication, "QMT Core"};
        case 2:
            return {kDetailDialogDistribution, "Distribution"};
        case 4:
            return {kDetailDialogReplication, "J-5 Core"};
        case 8:
            return {kDetailDialogReplication, "J-5-QMT Core"};
        case 16:
            return {kDetailDialogDistribution, "Distribution CU"};
        case 32:
            return {kDetailDialogReplication, "QMT Core CU"};
        case 64:
            return {kDetailDialogReplication, "J-5 Core CU"};
        case 128:
            return {kDetailDialogRollback, "J-5 Distribution RB"};
        // The rollback of one job: no edges, its own row.
        case 256:
            return {kDetailDialogRollback, "QMT Core RB"};
        case 512:
            return {kDetailDialogRollback, "J-5 Edge RB"};
        case 1024:
            return {kDetailDialogRollback, "J-5-QMT Core RB"};
        default:
            return {kDetailDialogUnknown, "UNKNOWN DETAIL"};
    }
}

BOOL IsCenterNotConnectedShown() {
    return g_centerNotConnectedShown.load() != 0;
}

void ShowCenterNotConnectedOnce(const CString& caption) {
    if (g_centerNotConnectedShown.exchange(1) != 0) return;
    CCommunication* communication = GetCommunication();
    CheckError(nullptr, IDS_CENTER_NOT_CONNECTED, caption, FALSE, MB_OK | MB_ICONERROR, FALSE, -1,
               communication != nullptr ? communication->m_server : CString());
}

void ResetCenterNotConnectedNotice() {
    g_centerNotConnectedShown = 0;
}

CNewDetail::~CNewDetail() {
    if (m_summaryNodeEnd) m_summaryNodeEnd();
}

void CNewDetail::SetJobInfo(const CString& jobId, int secondValue, int kindBits, int runType,
                            const ui::WindowRef& owner) {
    m_jobId = jobId;
    m_secondValue = secondValue;
    m_kindBits = kindBits;
    m_runType = runType;
    m_owner = owner;
}

CString CNewDetail::GetDetailTypeString() const {
    return ChooseDetailKind(m_runType, m_kindBits).kindText;
}

CNewDetail* CNewDetail::Current() {
    return dynamic_cast<CNewDetail*>(ui::CurrentWindowThread());
}

void CNewDetail::StopDialogWorkers() {
    if (m_dialog != nullptr) m_dialog->StopWorkers();
}

void CNewDetail::EndWithoutReply() {
    m_endAtOnce = true;
    StopDialogWorkers();
    SetOwner(ui::WindowRef(), 0, 0);
}

void CNewDetail::EndAtOnce() {
    EndWithoutReply();
    ui::EndThisThread(0);
}

BOOL CNewDetail::CheckConnection() {
    CCommunication* communication = GetCommunication();
    if (communication == nullptr || communication->IsConnected()) return FALSE;
    Trace("CNewDetail:: the connection to the center is lost\n");
    ShowCenterNotConnectedOnce(kCaption);
    EndAtOnce();
}

void CNewDetail::ShowFailure(const CString& secondLine, int line) {
    CString text = CString::Format("%s\n%s\nFile: %s\nLine: %d\n", GuiFormat(18, m_jobId),
                                   secondLine, CString::FromUTF8(__FILE__), line);
    CheckError(nullptr, text, kCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
}

BOOL CNewDetail::InitInstance() {
    try {
        m_trace = std::make_unique<CDebugClass>();
    } catch (const std::bad_alloc&) {
        err_set_error(kOutOfMemory, "InitInstance", __FILE__, __LINE__);
        CheckError(nullptr, CString(), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        EndWithoutReply();
        return FALSE;
    }
    m_trace->Open(CString::Format("Details %s JobId_%s", GetDetailTypeString(), m_jobId), "w");
    Trace("->%s\n", "CNewDetail::InitInstance");
    CCommunication* communication = GetCommunication();
    if (communication == nullptr || !communication->IsConnected()) {
        Trace("CNewDetail::InitInstance():: the connection to the center is lost\n");
        ShowCenterNotConnectedOnce(kCaption);
        EndWithoutReply();
        return FALSE;
    }
    DetailKind kind = ChooseDetailKind(m_runType, m_kindBits);
    if (kind.dialogType == kDetailDialogUnknown) {
        CString text = m_runType != 0
                           ? CString::Format("Unknown run type [%d]\n", m_runType)
                           : CString::Format("Unknown replication type [%d]\n", m_kindBits);
        new_dbg_str(kConsoleTraceMask, "CNewDetail::InitInstance():: %s\n", text.utf8_str().data());
        CheckError(nullptr, text, kCaption, FALSE, MB_OK | MB_ICONERROR, FALSE);
        EndWithoutReply();
        return FALSE;
    }
    int line = __LINE__ + 2;
    try {
        DetailsDialogFactory factory = Factories()[kind.dialogType];
        std::shared_ptr<CThreadInfo> record = m_threadInfo.lock();
        m_dialog = factory ? factory(m_jobId, record, m_kindBits)
                   : kind.dialogType == kDetailDialogReplication
                       ? MakeReplicationDialog(m_jobId, record, m_kindBits)
                       : nullptr;
        if (m_dialog == nullptr) throw std::runtime_error("no details dialog of this kind");
        m_dialogType = kind.dialogType;
        if (auto* window = dynamic_cast<wxTopLevelWindow*>(m_dialog->GetWindow())) {
            SetMainWindow(window);
        }
        if (!m_dialog->OpenWindow()) {
            Trace("<-%s\n", "CNewDetail::InitInstance");
            EndWithoutReply();
            return FALSE;
        }
    } catch (const ui::WindowThreadEndRequest&) {
        throw;  // the dialog ended the thread
    } catch (const std::exception& failure) {
        EndWithoutReply();
        ShowFailure(CString::FromUTF8(std::string(failure.what()).substr(0, 255)), line);
        return FALSE;
    } catch (...) {
        EndWithoutReply();
        ShowFailure(CString::FromUTF8(err_get_error_msg()), line);
        return FALSE;
    }
    Trace("<-%s\n", "CNewDetail::InitInstance");
    return TRUE;
}

int CNewDetail::ExitInstance() {
    if (!m_terminating && !m_endAtOnce) {
        DialogsCleanUp();
        // A window of the executive summary gets no reply.
        if (m_summaryNodeEnd) SetOwner(ui::WindowRef(), 0, 0);
    }
    return ui::WindowThread::ExitInstance();
}

void CNewDetail::OnThreadMessage(const ui::ThreadMessage& message) {
    CheckConnection();
    if (message.message == ID_THREAD_TERMINATE_REQUEST) {
        OnTerminate(message.wParam, message.lParam);
    } else if (message.message == ID_THREAD_SET_FOCUS_REQUEST) {
        OnSetFocus();
    }
}

void CNewDetail::OnTerminate(uintptr_t wParam, intptr_t lParam) {
    if (m_terminating) return;
    if (m_summaryNodeEnd) {
        EndWithoutReply();
        EndThread(0);
        return;
    }
    m_terminating = 1;
    if (wParam != 0) {
        DialogsCleanUp();
    } else {
        StopDialogWorkers();
    }
    // lParam: the window to tell, an event handler of the GUI thread.
    ui::WindowRef notify =
        lParam != 0 ? ui::WindowRef(reinterpret_cast<wxEvtHandler*>(lParam)) : ui::WindowRef();
    std::shared_ptr<CThreadInfo> record = m_threadInfo.lock();
    SetOwner(notify, record ? record->kind : JOB_DETAIL,
             record ? record->jobId : JobNumberFromText(m_jobId));
    EndThread(0);
}

void CNewDetail::OnSetFocus() {
    auto* main = dynamic_cast<wxTopLevelWindow*>(GetMainWindow());
    if (main == nullptr) return;
    if (main->IsIconized()) main->Iconize(false);
    main->Show();
    main->Raise();
    main->SetFocus();
}

void CNewDetail::DialogsCleanUp() {
    if (m_dialog == nullptr) {
        Trace("CNewDetail::DialogsCleanUp():: no dialog\n");
        return;
    }
    new_dbg_str(kConsoleTraceMask, "CNewDetail::DialogsCleanUp():: dialog type %d\n", m_dialogType);
    ++m_cleanUps;
    m_dialog->CleanUp();
    // The window goes with the thread, once no code of the thread is left
    // on the stack (a fetch may still be under way).
    m_dialog = nullptr;
}

void StartNewDetail(const CString& jobId, int secondValue, int kindBits, int runType,
                    const ui::WindowRef& owner, ThreadList* list) {
    ui::DWORD running = 0;
    if (IsThreadRunning(list, jobId, JOB_DETAIL, &running)) {
        ui::PostThreadMessage(running, {ID_THREAD_SET_FOCUS_REQUEST, 0, 0});
        return;
    }
    auto thread = std::make_shared<CNewDetail>();
    thread->SetJobInfo(jobId, secondValue, kindBits, runType, owner);
    auto record = std::make_shared<CThreadInfo>();
    record->jobId = JobNumberFromText(jobId);
    record->kind = JOB_DETAIL;
    record->parentWindow = owner;
    record->AttachWindowThread(thread);
    thread->SetThreadInfo(record);
    if (list != nullptr) {
        RemoveAllUnTerminatedThreadsAndProcesses(list);
        list->push_back(record);
    }
    thread->Resume();
}
