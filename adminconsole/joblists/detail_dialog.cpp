#include "joblists/detail_dialog.h"

#include <wx/combobox.h>
#include <wx/statbox.h>

#include "baselib.h"
#include "controls/resource_loader.h"
#include "core/joblists/job_tooltip_text.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "joblists/job_reports.h"
#include "joblists/new_detail.h"
#include "joblists/shared_dialogs.h"
#include "nodelink.h"
#include "resources/console_resource_ids.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/help.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "shell/thread_list.h"
#include "shell/window_text.h"
#include "ui/run_blocking.h"
#include "ui/threads.h"

namespace {

#include "console_images.inc"

using ui::ControlKind;

const char* const kCaption = "Job Details";
constexpr int kOutOfMemory = 4097;
constexpr unsigned kReadOnly = ui::kControlReadOnly;

constexpr ui::ControlSpec kDetailControls[] = {
    {IDC_DETAIL_FRAME, ControlKind::GroupBox, "", true, 0, {7, 4, 337, 98}},
    {IDC_DETAIL_LABEL_1, ControlKind::Static, "Replication ID:", true, 1, {14, 16, 84, 9}},
    {IDC_DETAIL_JOB_ID, ControlKind::Static, "", true, 2, {100, 16, 195, 9}},
    {IDC_DETAIL_LABEL_2, ControlKind::Static, "Edge:", true, 3, {14, 28, 84, 9}},
    {IDC_DETAIL_REMOTE_HOST, ControlKind::Static, "", true, 4, {100, 28, 195, 9}},
    {IDC_DETAIL_LABEL_3, ControlKind::Static, "Logic:", true, 5, {14, 40, 84, 9}},
    {IDC_DETAIL_LOGIC, ControlKind::Static, "", true, 6, {100, 40, 195, 9}},
    {IDC_DETAIL_LABEL_4, ControlKind::Static, "Target Directory:", true, 7, {14, 52, 84, 9}},
    {IDC_DETAIL_TARGET_DIR, ControlKind::Static, "", true, 8, {100, 52, 235, 9}},
    {IDC_DETAIL_LABEL_5, ControlKind::Static, "Recovery Attempts:", true, 9, {14, 64, 84, 9}},
    {IDC_DETAIL_RECOVERY, ControlKind::Static, "", true, 10, {100, 64, 195, 9}},
    {IDC_DETAIL_LABEL_STAGE, ControlKind::Static, "Stage:", true, 11, {14, 76, 84, 9}},
    {IDC_DETAIL_STAGE, ControlKind::Static, "", true, 12, {100, 76, 235, 9}},
    {IDC_DETAIL_LABEL_ENGINE, ControlKind::Static, "Engine:", true, 13, {14, 88, 84, 9}},
    {IDC_DETAIL_ENGINE, ControlKind::Static, "", true, 14, {100, 88, 235, 9}},
    {IDC_DETAIL_REPORTS_GROUP, ControlKind::GroupBox, "&Reports", true, 15, {7, 208, 128, 82}},
    {IDC_DETAIL_REPORTS, ControlKind::ComboBox, "", true, 16, {13, 222, 116, 120}},
    {IDC_DETAIL_VIEW, ControlKind::PushButton, "&View", true, 17, {79, 242, 50, 14}},
    {IDC_DETAIL_MESSAGE_GROUP,
     ControlKind::GroupBox,
     "&System Message",
     true,
     18,
     {140, 208, 204, 82}},
    {IDC_DETAIL_SYSTEM_MESSAGE,
     ControlKind::Edit,
     "",
     true,
     19,
     {146, 220, 192, 64},
     kReadOnly | ui::kControlMultiline},
    {IDCANCEL, ControlKind::PushButton, "&Close", true, 20, {294, 295, 50, 14}},
};
constexpr ui::DialogTemplate kDetailTemplate{IDD_JOB_DETAILS, "Replication Details", 351, 314,
                                             kDetailControls};

constexpr ui::ImageData kUploadIcon[] = {{16, 16, kImage_job_upload_16},
                                         {32, 32, kImage_job_upload_32}};
constexpr ui::ImageData kDownloadIcon[] = {{16, 16, kImage_job_download_16},
                                           {32, 32, kImage_job_download_32}};
constexpr ui::IconResource kDetailIcons[] = {{IDI_UPLOAD_JOB, kUploadIcon},
                                             {IDI_DOWNLOAD_JOB, kDownloadIcon}};

void ShowDocumentError(const CString& text, const char* caption) {
    CheckError(nullptr, text, caption, TRUE, MB_OK | MB_ICONERROR, FALSE);
}

const bool g_registered = [] {
    static int anchor;
    SetDetailDocReporter(ShowDocumentError);
    ui::Resources::Register(ui::ModuleOf(&anchor), ui::ResourceTable{.icons = kDetailIcons});
    return RegisterSharedDialog(kDetailTemplate);
}();

DetailReportOpener& ReportOpener() {
    static DetailReportOpener opener;
    return opener;
}

void Trace(const char* text) {
    new_dbg_str(kConsoleTraceMask, "%s", text);
}

// The window cannot go on: its thread ends at once, without a reply.
[[noreturn]] void EndWindowThread() {
    if (CNewDetail* thread = CNewDetail::Current()) thread->EndAtOnce();
    ui::EndThisThread(0);
}

}  // namespace

// A panel goes with its window, or as an object when it never had one.
template <typename Panel>
void DestroyPanel(Panel*& panel) {
    if (panel == nullptr) return;
    if (panel->GetParent() != nullptr) {
        panel->Destroy();
    } else {
        delete panel;
    }
    panel = nullptr;
}

DetailReportOpener SetDetailReportOpener(DetailReportOpener opener) {
    return std::exchange(ReportOpener(), std::move(opener));
}

CDetailDialog::CDetailDialog() : ui::Dialog(IDD_JOB_DETAILS), m_timer(this, IDT_DETAIL_REFRESH) {
    (void)g_registered;
    try {
        m_viewers = std::make_unique<ThreadList>();
        m_document = std::make_unique<CDetailDoc>();
        m_recordPanel = new CRecordDlg;
        m_transferPanel = MakeTransferPanel();
        m_endPanel = new CEndDialog;
        m_commandPanel = new CExecDialog;
    } catch (const std::bad_alloc&) {
        err_set_error(kOutOfMemory, "CDetailDialog", __FILE__, __LINE__);
        CheckError(nullptr, CString(), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        EndWindowThread();
    }
    Bind(wxEVT_TIMER, &CDetailDialog::OnTimer, this, IDT_DETAIL_REFRESH);
    Bind(wxEVT_COMBOBOX_DROPDOWN, &CDetailDialog::OnDropDown, this, IDC_DETAIL_REPORTS);
    Bind(wxEVT_COMBOBOX_CLOSEUP, &CDetailDialog::OnCloseUp, this, IDC_DETAIL_REPORTS);
    Bind(wxEVT_BUTTON, &CDetailDialog::OnView, this, IDC_DETAIL_VIEW);
    Bind(wxEVT_DESTROY, &CDetailDialog::OnDestroyWindow, this);
}

CDetailDialog::~CDetailDialog() {
    m_timer.Stop();
    if (!m_cleanedUp) CleanUp();
}

BOOL CDetailDialog::Open() {
    if (!CreateFromTemplate()) return FALSE;
    if (!m_timer.IsRunning()) return FALSE;
    Show();
    return TRUE;
}

BOOL CDetailDialog::IsConsoleConnected() const {
    CCommunication* communication = GetCommunication();
    return communication != nullptr && communication->IsConnected();
}

void CDetailDialog::CreatePanels() {
    wxRect client = GetClientRect();
    wxWindow* frame = GetDlgItem(IDC_DETAIL_FRAME);
    wxWindow* message = GetDlgItem(IDC_DETAIL_MESSAGE_GROUP);
    int top = frame != nullptr ? frame->GetRect().GetBottom() + 1 + 3 : 0;
    int bottom = message != nullptr ? message->GetRect().GetTop() - 3 : client.GetBottom();
    wxRect area(client.GetLeft() + 2, top, client.GetWidth() - 4, std::max(bottom - top, 0));
    for (CDetailPanel* panel :
         {static_cast<CDetailPanel*>(m_recordPanel), m_transferPanel,
          static_cast<CDetailPanel*>(m_endPanel), static_cast<CDetailPanel*>(m_commandPanel)}) {
        if (panel == nullptr || !panel->CreatePage(this)) continue;
        panel->SetSize(area);
        panel->Hide();
    }
}

void CDetailDialog::CreateStateIcon() {
    wxWindow* frame = GetDlgItem(IDC_DETAIL_FRAME);
    if (frame == nullptr) return;
    wxRect bounds = frame->GetRect();
    m_stateIcon = new CIconWnd;
    m_stateIcon->Create(this, IDC_DETAIL_STATE_ICON,
                        wxPoint(bounds.GetRight() + 1 - 2 - 32, bounds.GetTop() + 8),
                        wxSize(32, 32));
    m_stateIcon->LoadBitmap(IDB_JOB_STATES);
}

BOOL CDetailDialog::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    Bind(wxEVT_CHAR_HOOK, &CDetailDialog::OnKey, this);
    if (auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DETAIL_REPORTS))) {
        reports->SetEditable(false);
    }
    if (m_applicationType == 4) SetShownText(GetDlgItem(IDC_DETAIL_LABEL_1), "Edge Job ID:");
    CreatePanels();
    CreateStateIcon();
    if (!GetCFData()) {
        if (IsConsoleConnected()) {
            CheckError(this, CString::Format("Error in retrieving job [%s] details.\n", m_jobId),
                       kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
            EndWindowThread();
        }
        Trace("replicationutil.h::CONNECTION_IS_OFF connection is off\n");
        return FALSE;
    }
    SetTitle(DetailCaption(m_document->m_name, m_document->m_description, m_jobId));
    CResourceLoader loader;
    SetIcon(loader.LoadIcon(m_document->m_isUpload ? IDI_UPLOAD_JOB : IDI_DOWNLOAD_JOB, 32, 32, 0));
    ShowTexts();
    MakeBold(*this, {IDC_DETAIL_LABEL_1, IDC_DETAIL_LABEL_2, IDC_DETAIL_LABEL_3, IDC_DETAIL_LABEL_4,
                     IDC_DETAIL_LABEL_5, IDC_DETAIL_LABEL_STAGE, IDC_DETAIL_LABEL_ENGINE,
                     IDC_DETAIL_REPORTS_GROUP, IDC_DETAIL_MESSAGE_GROUP});
    ReplaceWindowTextJ5ToQMT(IDC_DETAIL_LABEL_2, this);
    CPreferencesDoc* preferences = GetPreferencesDoc();
    m_timer.Start(
        DetailRefreshMilliseconds(preferences != nullptr ? preferences->m_RefreshRate : 0));
    return TRUE;
}

void CDetailDialog::ShowTexts() {
    SetShownText(GetDlgItem(IDC_DETAIL_JOB_ID), m_jobId);
    SetShownText(GetDlgItem(IDC_DETAIL_TARGET_DIR), m_document->m_targetDir);
    SetShownText(GetDlgItem(IDC_DETAIL_REMOTE_HOST), m_document->m_remoteHost);
    SetShownText(GetDlgItem(IDC_DETAIL_LOGIC), GetLogicString(m_document->m_logic));
    SetShownText(GetDlgItem(IDC_DETAIL_ENGINE), DetailEngineString(*m_document));
}

BOOL CDetailDialog::FailedFetch() {
    new_dbg_str(kConsoleTraceMask, "CDetailDialog::GetCFData():: %s\n", err_get_error_msg());
    m_timer.Stop();
    const int type = m_document->m_applicationType;
    if (type != 1 && type != 8) return TRUE;  // the window goes on, without the refresh
    if (IsConsoleConnected() && !IsCenterNotConnectedShown()) {
        CheckError(this, GuiFormat(40, m_jobId), kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        EndWindowThread();
    }
    return FALSE;
}

BOOL CDetailDialog::FailedParse() {
    if (IsConsoleConnected()) {
        CheckError(this, "Configuration Error.", kCaption, TRUE, MB_OK | MB_ICONERROR, FALSE);
        EndWindowThread();
    }
    return FALSE;
}

BOOL CDetailDialog::GetCFData() {
    if (m_update_data_flag) {
        Trace("CDetailDialog::GetCFData():: m_update_data_flag is TRUE returning....\n");
        return TRUE;
    }
    if (m_cleanedUp || !m_document) return FALSE;
    m_update_data_flag = TRUE;
    struct Clear {
        BOOL& flag;
        ~Clear() { flag = FALSE; }
    } clear{m_update_data_flag};

    CCommunication* communication = GetCommunication();
    nodelink_session* session = communication != nullptr ? communication->m_session : nullptr;
    const std::string jobId(m_jobId.utf8_str().data());
    char* buffer = nullptr;
    int length = 0;
    int fetched = 0;
    ui::RunBlocking(
        [&] { fetched = nodelink_get_job(session, 1, jobId.c_str(), &buffer, &length); },
        ui::WhileBlocked::kLeaveEnabled);
    if (m_cleanedUp) {
        // Closed during the fetch: the window goes once this returns.
        nodelink_free_buffer(buffer);
        return FALSE;
    }
    BOOL result = fetched ? TRUE : FALSE;
    if (!fetched) {
        if (!FailedFetch()) return FALSE;
    } else {
        BOOL parsed = m_document->GetDetailData(buffer);
        nodelink_free_buffer(buffer);
        if (!parsed) return FailedParse();
        const CDetailDoc& record = *m_document;
        if (m_stateIcon != nullptr) {
            m_stateIcon->SetIcon(GetJobStateImageIndex(record.m_schedulerState, 0, 0, 0), TRUE);
        }
        SetShownText(GetDlgItem(IDC_DETAIL_RECOVERY),
                     CString::Format("%d", record.m_recoveryAttempts));
        SetShownText(GetDlgItem(IDC_DETAIL_SYSTEM_MESSAGE), record.m_systemMessage);
        SetShownText(GetDlgItem(IDC_DETAIL_STAGE),
                     DetailStageText(record, communication != nullptr
                                                 ? communication->GetControllerMinutesFromGmt()
                                                 : 781));
        if (m_refillReports) FillReports();
        ShowPanel();
    }
    auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DETAIL_REPORTS));
    if (wxWindow* view = GetDlgItem(IDC_DETAIL_VIEW)) {
        view->Enable(reports != nullptr && reports->GetCount() > 0);
    }
    new_dbg_str(kConsoleTraceMask, "<- GetCFData nResponse = %d\n", result);
    return result;
}

void CDetailDialog::FillReports() {
    auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DETAIL_REPORTS));
    if (reports == nullptr) return;
    int selected = reports->GetSelection();
    reports->Clear();
    for (const CString& item :
         DetailReportItems(m_document->m_existingReports, m_document->m_transferReports)) {
        reports->Append(item);
    }
    if (reports->GetCount() == 0) return;
    if (selected < 0 || selected >= static_cast<int>(reports->GetCount())) selected = 0;
    reports->SetSelection(selected);
}

void CDetailDialog::ShowPanel() {
    if (m_currentPanel != nullptr) m_currentPanel->Hide();
    DetailPanelChoice choice = ChooseDetailPanel(*m_document);
    if (choice.panel) {
        switch (*choice.panel) {
            case DetailPanel::kNone:
                m_currentPanel = nullptr;
                break;
            case DetailPanel::kRecord:
                m_currentPanel = m_recordPanel;
                break;
            case DetailPanel::kTransfer:
                m_currentPanel = m_transferPanel;
                break;
            case DetailPanel::kEnd:
                m_currentPanel = m_endPanel;
                break;
            case DetailPanel::kCommand:
                if (choice.preCommands) m_document->m_postCommands = m_document->m_preCommands;
                m_currentPanel = m_commandPanel;
                break;
        }
        if (m_currentPanel != nullptr) m_currentPanel->Update(*m_document);
    }
    if (m_currentPanel != nullptr) m_currentPanel->Show();
}

void CDetailDialog::OnTimer(wxTimerEvent& event) {
    if (CNewDetail* thread = CNewDetail::Current()) thread->CheckConnection();
    if (m_viewers && m_document) GetCFData();
}

void CDetailDialog::OnDropDown(wxCommandEvent&) {
    m_refillReports = FALSE;
}

void CDetailDialog::OnCloseUp(wxCommandEvent&) {
    m_refillReports = TRUE;
    if (wxWindow* view = GetDlgItem(IDC_DETAIL_VIEW)) view->SetFocus();
}

void CDetailDialog::OnView(wxCommandEvent&) {
    auto* reports = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_DETAIL_REPORTS));
    if (reports == nullptr || reports->GetSelection() < 0 || !m_document) return;
    m_selectedReport = reports->GetString(reports->GetSelection());
    std::shared_ptr<CThreadInfo> viewer;
    if (ReportOpener()) {
        viewer = ReportOpener()(m_selectedReport, m_jobId, m_document->m_transferReports,
                                m_viewers.get());
    } else {
        // Chosen by name; what it opens goes over this window.
        ReportSwitch(m_selectedReport, m_jobId, &m_document->m_transferReports, viewer,
                     m_viewers.get(), ui::WindowRef(this), -1, ID_REPORT_FIRST_STREAM);
    }
    if (viewer && m_viewers) m_viewers->push_back(viewer);
}

void CDetailDialog::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers()) {
        ShowHelpTopic(kDetailsHelpTopic, this);
        return;
    }
    event.Skip();
}

void CDetailDialog::OnCancel() {
    Hide();
    CleanUp();
    if (std::shared_ptr<CThreadInfo> record = m_threadInfo.lock()) {
        ui::PostThreadMessage(record->threadId, {ID_THREAD_TERMINATE_REQUEST, 1, 0});
    } else {
        Destroy();  // no thread to end it
    }
}

void CDetailDialog::OnDestroyWindow(wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == this && m_viewers) CleanUp();
    event.Skip();
}

void CDetailDialog::CleanUp() {
    new_dbg_str(kConsoleTraceMask, "->%s\n", "CDetailDialog::CleanUp");
    if (m_cleanedUp) {
        Trace("CDetailDialog::CleanUp was already done\n");
        return;
    }
    m_cleanedUp = TRUE;
    ++m_cleanUps;
    m_timer.Stop();
    m_currentPanel = nullptr;
    DestroyPanel(m_recordPanel);
    DestroyPanel(m_transferPanel);
    DestroyPanel(m_endPanel);
    DestroyPanel(m_commandPanel);
    m_document.reset();
    if (m_viewers) {
        // The reports opened from here stay open until the person closes them.
        LeaveViewersOpen(m_viewers.get());
        m_viewers.reset();
    }
    new_dbg_str(kConsoleTraceMask, "<-%s\n", "CDetailDialog::CleanUp");
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kDetailTemplate};
}  // namespace
