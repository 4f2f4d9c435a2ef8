/*
 * Runs the common part of a tab that watches one internal job on a host. A timer event goes to
 * GetData, which asks the host for the job and lets GetDetailData fill the state, text and message
 * members; PutMembers then sends these to the controls. The report takes two steps:
 * GetGeneralReport fetches a local copy and ShowReport loads it into the box, so the fetch has to
 * come first. Leaving the page and Escape both go through OnSavePrompt, which calls the derived
 * tab's save. Construction does not start the timer; StartPolling does.
 */
#include "organizer/internal_job_tab.h"

#include <wx/settings.h>
#include <wx/textctrl.h>

#include <string>

#include "baselib/errors.h"
#include "controls/text_progress_ctrl.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/edit_files.h"
#include "shell/local_files.h"
#include "shell/menu_text_helpers.h"

#define GUI_ASSERT_CAPTION "Internal Processes"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr int kJobStateStrip = 185;
constexpr COLORREF kHoverLift = 0x1E1E1E;

// Both intervals are shared by the tabs of the process. StartPolling reads the first when it
// starts the timer, so a timer already running keeps its old interval.
int g_pollMs = kInternalJobPollMs;
int g_afterApplyMs = 5000;

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

CString ErrorStackText() {
    if (err_get_stack_depth() <= 0) return CString();
    const char* joined = err_get_error_msg();
    return joined != nullptr ? CString(CStringU(joined)) : CString();
}

}  // namespace

void CInternalJobTab::SetTimerIntervals(int pollMs, int afterApplyMs) {
    g_pollMs = pollMs;
    g_afterApplyMs = afterApplyMs;
}
int CInternalJobTab::PollInterval() {
    return g_pollMs;
}
int CInternalJobTab::AfterApplyInterval() {
    return g_afterApplyMs;
}

CInternalJobTab::CInternalJobTab(const ui::DialogTemplate& dialogTemplate,
                                 const RemoteSettingsKind& kind, const InternalJobTexts& texts,
                                 const InternalJobControls& controls, int pollTimerId)
    : CTabPageES(dialogTemplate),
      m_file(kind),
      m_pollTimer(this, pollTimerId),
      m_texts(texts),
      m_controls(controls) {
    // Every answer is read into a handle of its own; one that cannot be
    // made now will not be made later either.
    conf_handle* details = NewJobDetailsHandle();
    // The handle is made just as a test and freed again. A failure is reported, but the tab is
    // still built.
    if (details == nullptr) {
        CheckError(nullptr, texts.handleError, kind.caption, TRUE, kErrorBox, FALSE);
    } else {
        conf_free_handle(&details);
    }
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnPollTimer(); }, pollTimerId);
}

CInternalJobTab::~CInternalJobTab() {
    m_pollTimer.Stop();
    if (!m_localReportPath.empty()) GuiDeletePlainFile(m_localReportPath);
}

CCommunication* CInternalJobTab::Connection() const {
    return m_node != nullptr ? m_node->GetConnection() : nullptr;
}

nodelink_session* CInternalJobTab::Session() const {
    CCommunication* connection = Connection();
    return connection != nullptr ? connection->m_session : nullptr;
}

void CInternalJobTab::ShowError(const CString& text) {
    CheckError(this, text, Caption(), TRUE, kErrorBox, FALSE);
}

// The template's frame only marks the place: the icon window takes its position and size, then the
// frame is hidden. Without a frame m_stateIcon stays null, which GetDetailData allows for. State
// -1 is also the initial value of m_state.
void CInternalJobTab::CreateStateIcon() {
    wxWindow* frame = GetDlgItem(m_controls.stateFrame);
    if (frame == nullptr) return;
    m_stateIcon = new CIconWnd;
    m_stateIcon->Create(this, IDC_INTERNAL_JOB_STATE_ICON, frame->GetPosition(), frame->GetSize());
    m_stateIcon->LoadBitmap(kJobStateStrip);
    m_stateIcon->SetIcon(GetJobStateImageIndex(-1, 0, 0, 0), TRUE);
    frame->Hide();
}

void CInternalJobTab::SetUpIconButton(CButtonST& button, int icon, const char* tooltip) {
    button.SetIcon(icon);
    COLORREF face = ColorRefOf(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    button.SetColor(CButtonST::BTNST_COLOR_BK_IN, face + kHoverLift);
    button.SetTooltipText(tooltip);
}

void CInternalJobTab::PutMembers() {
    m_loading = true;
    UpdateData(FALSE);
    m_loading = false;
}

void CInternalJobTab::StartPolling() {
    m_pollTimer.Start(g_pollMs);
}

// Replaces the message alone; the state, its text and its icon keep the last answer that could be
// read. The gate is also told whether the connection still stands.
void CInternalJobTab::FailDetails() {
    m_message = CString::Format(m_texts.detailsError, ErrorStackText());
    NormalizeNewLines(m_message);
    CCommunication* connection = Connection();
    m_gate.End(false, connection != nullptr && connection->IsConnected());
}

int CInternalJobTab::GetData() {
    // Past this line each way out ends the gate, here or in FailDetails. A new return path has to
    // do the same, or the poll would stay marked as running.
    if (!m_gate.Begin()) return 1;
    nodelink_session* session = Session();
    char* answer = nullptr;
    int length = 0;
    const CString id = ActiveJobId(m_texts.jobName);
    m_job_ok =
        session != nullptr && nodelink_get_job(session, 1, Utf8(id).c_str(), &answer, &length) == 1;
    if (!m_job_ok) {
        FailDetails();
        return 0;
    }
    int read = GetDetailData(answer);
    // Freed before the result is looked at, so an answer that cannot be read is released too.
    nodelink_free_buffer(answer);
    if (!read) {
        FailDetails();
        return 0;
    }
    m_gate.End(true, true);
    return m_job_ok;
}

int CInternalJobTab::GetDetailData(const char* answer) {
    InternalJobDetail detail;
    // The answer is read into a local first, so a bad one leaves the members as they were.
    if (!ReadInternalJobDetail(answer, detail)) return 0;
    m_state = detail.state;
    m_stateText = detail.stateText;
    m_message = detail.message;
    if (m_stateIcon != nullptr) m_stateIcon->SetIcon(GetJobStateImageIndex(m_state, 0, 0, 0), TRUE);
    return 1;
}

int CInternalJobTab::GetGeneralReport() {
    nodelink_session* session = Session();
    // Gives 0 when the path or the fetch failed, with the reason written into the report box, and
    // 1 otherwise. That includes a host without a report file, where an earlier local copy stays
    // in use. The host path is worked out once and kept in m_hostReportPath.
    GUI_ASSERT_RET(session != nullptr, 0);
    auto* reportBox = dynamic_cast<wxTextCtrl*>(GetDlgItem(m_controls.report));
    const CString id = ActiveJobId(m_texts.jobName);
    if (m_hostReportPath.empty()) {
        const char* root = keytables_get_scheduler_root();
        // With root "/kt" and job id "7" this gives "/kt/active/7/report.log", which is then
        // turned into the host's own path.
        CString local =
            CString::FromUTF8(root != nullptr ? root : "") + "/active/" + id + "/report.log";
        CString host;
        if (root == nullptr ||
            !GetControllerKeytablesFunction(session, local, host, m_node->m_rootDir, 0)) {
            if (reportBox != nullptr)
                reportBox->ChangeValue(CString::Format(m_texts.reportPathError, ErrorStackText()));
            return 0;
        }
        m_hostReportPath = host;
    }
    int exists = 0;
    if (nodelink_file_exist(session, Utf8(m_hostReportPath).c_str(), &exists) != 1 || !exists)
        return 1;
    // The library writes the report into a new local file and names it in
    // a buffer of its own size.
    char localName[NODELINK_FILE_NAME_SIZE] = {};
    if (nodelink_get_job_report(session, Utf8(id).c_str(), "report.log", localName) != 1) {
        if (reportBox != nullptr)
            reportBox->ChangeValue(CString::Format(m_texts.reportError, ErrorStackText()));
        return 0;
    }
    // The old copy goes only once the new one has arrived: a failed fetch leaves ShowReport
    // something to load, and no more than one copy is kept.
    if (!m_localReportPath.empty()) GuiDeletePlainFile(m_localReportPath);
    m_localReportPath = CString::FromUTF8(localName);
    return 1;
}

void CInternalJobTab::ShowReport() {
    auto* reportBox = dynamic_cast<wxTextCtrl*>(GetDlgItem(m_controls.report));
    if (reportBox == nullptr || m_localReportPath.empty() || !GuiFileExist(m_localReportPath))
        return;
    BOOL loaded = StreamToEdit(m_localReportPath, *reportBox);
    PutMembers();
    if (loaded) EditScrollEnd(reportBox);
}

void CInternalJobTab::OnPollTimer() {
    GetData();
    PutMembers();
}

int CInternalJobTab::OnSavePrompt(unsigned style) {
    if (!m_modified) return IDOK;
    int answer = DisplayString(this, SavePromptText(), Caption(), style);
    if (answer == IDYES) {
        // A failed save answers as Cancel, so nothing the operator typed is
        // dropped.
        if (!SaveSettings()) return IDCANCEL;
    } else if (answer == IDNO) {
        // No gives the changes up: with the flag down, the next prompt returns IDOK without
        // asking.
        m_modified = FALSE;
    }
    return answer;
}

BOOL CInternalJobTab::ValidatePage() {
    if (OnSavePrompt(MB_YESNOCANCEL | MB_ICONQUESTION) == IDCANCEL) return FALSE;
    return CTabPageES::ValidatePage();
}

void CInternalJobTab::OnCancel() {
    OnSavePrompt(MB_YESNO | MB_ICONQUESTION);
}

void CInternalJobTab::BindEscape() {
    Bind(wxEVT_CHAR_HOOK, &CInternalJobTab::OnCharHook, this);
}

void CInternalJobTab::OnCharHook(wxKeyEvent& event) {
    // Plain Escape ends here, without Skip, so no other handler acts on it; Escape with a modifier
    // passes on.
    if (!event.HasAnyModifiers() && event.GetKeyCode() == WXK_ESCAPE) {
        OnCancel();
        return;
    }
    event.Skip();
}
