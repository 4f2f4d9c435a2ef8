#define GUI_ASSERT_CAPTION "On Exit Tab"

#include "jobdef/exit_prop.h"

#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "controls/remote_dir_dialog.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/function_trace.h"
#include "jobdef/job_page_support.h"
#include "jobdef/replication_doc.h"
#include "shell/cb_index.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/ddx.h"
#include "shell/dialog_children.h"
#include "shell/dialog_groups.h"
#include "shell/replicationutil.h"
#include "ui/data_exchange.h"

namespace {

using ui::ControlKind;

constexpr const char* kCaption = "On Exit Tab";
constexpr const char* kFileListCaption = "On Exit File List";
// Where the panels sit on the page, in dialog units.
constexpr int kPanelX = 7;
constexpr int kPanelY = 104;

constexpr ui::ControlSpec kCustomControls[] = {
    {-1, ControlKind::GroupBox, "Custom Properties", true, 0, {0, 0, 286, 52}},
    {-1, ControlKind::Static, "&Custom Procedure:", true, 1, {7, 15, 80, 8}},
    {IDC_CUSTOM_COMMAND, ControlKind::Edit, "", false, 2, {90, 13, 190, 12}},
    {-1, ControlKind::Static, "&Parameters:", true, 3, {7, 33, 80, 8}},
    {IDC_CUSTOM_PARAMETERS, ControlKind::Edit, "", false, 4, {90, 31, 190, 12}},
};
constexpr ui::DialogTemplate kCustomTemplate{IDD_EXIT_CUSTOM, "", 286, 120, kCustomControls};

constexpr ui::ControlSpec kEmailControls[] = {
    {-1, ControlKind::GroupBox, "Email Properties", true, 0, {0, 0, 286, 120}},
    {-1, ControlKind::Static, "Rec&ipients:", true, 1, {7, 15, 50, 8}},
    {IDC_EMAIL_RECIPIENTS, ControlKind::Edit, "", false, 2, {60, 13, 220, 12}},
    {-1, ControlKind::Static, "Attach &Reports:", true, 3, {7, 31, 100, 8}},
    {IDC_EMAIL_REPORTS, ControlKind::List, "", false, 4, {7, 41, 130, 74}},
    {-1, ControlKind::Static, "Attach &Files:", true, 5, {143, 31, 100, 8}},
    {IDC_EMAIL_ATTACHMENTS, ControlKind::List, "", false, 6, {143, 41, 117, 74}},
    {IDC_EMAIL_BROWSE, ControlKind::PushButton, "Browse", true, 7, {264, 41, 16, 14}},
    {IDC_EMAIL_ADD, ControlKind::PushButton, "Add", false, 8, {264, 59, 16, 14}},
    {IDC_EMAIL_REMOVE, ControlKind::PushButton, "Remove", false, 9, {264, 77, 16, 14}},
};
constexpr ui::DialogTemplate kEmailTemplate{IDD_EXIT_EMAIL, "", 286, 120, kEmailControls};

constexpr ui::ControlSpec kFileListControls[] = {
    {-1, ControlKind::GroupBox, "File List Properties", true, 0, {0, 0, 286, 100}},
    {IDC_FILE_LIST_NONE, ControlKind::AutoRadioButton, "&None", true, 1, {7, 13, 60, 10}},
    {IDC_FILE_LIST_MAIL, ControlKind::AutoRadioButton, "&Mail File", false, 2, {70, 13, 60, 10}},
    {IDC_FILE_LIST_EXECUTE,
     ControlKind::AutoRadioButton,
     "&Execute File",
     false,
     3,
     {133, 13, 70, 10}},
    {-1, ControlKind::Static, "Template &File:", true, 4, {7, 31, 70, 8}},
    {IDC_FILE_LIST_TEMPLATE, ControlKind::Edit, "", false, 5, {80, 29, 172, 12}},
    {IDC_FILE_LIST_TEMPLATE_BROWSE, ControlKind::PushButton, "&...", false, 6, {256, 28, 24, 14}},
    {-1, ControlKind::Static, "Target &Directory:", true, 7, {7, 48, 70, 8}},
    {IDC_FILE_LIST_DIRECTORY, ControlKind::Edit, "", false, 8, {80, 46, 172, 12}},
    {IDC_FILE_LIST_DIRECTORY_BROWSE, ControlKind::PushButton, "&...", false, 9, {256, 45, 24, 14}},
    {IDC_FILE_LIST_RECIPIENTS_GROUP, ControlKind::GroupBox, "", true, 10, {7, 62, 273, 30}},
    {IDC_FILE_LIST_RECIPIENTS_LABEL,
     ControlKind::Static,
     "&Recipients:",
     false,
     11,
     {14, 75, 50, 8}},
    {IDC_FILE_LIST_RECIPIENTS, ControlKind::Edit, "", false, 12, {66, 73, 208, 12}},
};
constexpr ui::DialogTemplate kFileListTemplate{IDD_EXIT_FILE_LIST, "", 286, 120, kFileListControls};

constexpr ui::ControlSpec kExitControls[] = {
    {IDC_EXIT_GROUP, ControlKind::GroupBox, "Exit Type", true, 0, {7, 7, 286, 92}},
    {-1, ControlKind::Static, "Co&mpletion Exit Settings For:", true, 1, {14, 21, 110, 8}},
    {IDC_EXIT_STATUS, ControlKind::ComboBox, "", false, 2, {126, 19, 80, 60}},
    {IDC_EXIT_PROPAGATE, ControlKind::PushButton, "&Propagate All", true, 3, {214, 18, 72, 14}},
    {-1, ControlKind::GroupBox, "Exit Procedure", true, 4, {14, 37, 272, 26}},
    {IDC_EXIT_NONE, ControlKind::AutoRadioButton, "&None", true, 5, {22, 48, 50, 10}},
    {IDC_EXIT_EMAIL, ControlKind::AutoRadioButton, "&E-Mail", false, 6, {82, 48, 50, 10}},
    {IDC_EXIT_CUSTOM, ControlKind::AutoRadioButton, "&Custom", false, 7, {142, 48, 50, 10}},
    {IDC_EXIT_FILE_LIST, ControlKind::AutoRadioButton, "&File List", false, 8, {202, 48, 60, 10}},
    {-1, ControlKind::GroupBox, "Exit Report", true, 9, {14, 67, 272, 26}},
    {IDC_EXIT_REPORT_EVENT,
     ControlKind::CheckBox,
     "&Write to Event Viewer/System Log",
     true,
     10,
     {22, 78, 250, 10}},
};
constexpr ui::DialogTemplate kExitTemplates[] = {
    {IDD_EXIT_PROP, "     On Exit     ", 300, 230, kExitControls},
    {IDD_EXIT_PROP, "Center Exit", 300, 230, kExitControls},
    {IDD_EXIT_PROP, "Edge Exit", 300, 230, kExitControls},
};

constexpr const wchar_t* kStatusNames[] = {L"Success", L"Error", L"Abort"};
constexpr const wchar_t* kAttachmentColumns[] = {L"Attachment Files"};

BOOL MainSessionConnected() {
    CCommunication* communication = GetCommunication();
    return communication != nullptr && communication->IsConnected();
}

// Every controller of this system runs Linux; a connected Windows one
// reports to its event viewer.
BOOL ControllerReportsToSysLog() {
    CCommunication* communication = GetCommunication();
    if (communication == nullptr || !communication->IsConnected()) return TRUE;
    return communication->IsUnixCenter() || communication->IsLinuxCenter();
}

// The field a warning is about: focused with its whole text selected.
void FocusField(wxWindow* panel, int id) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindDialogItem(panel, id))) {
        edit->SetFocus();
        edit->SelectAll();
    }
}

}  // namespace

// ---- Custom panel ----

CExitCustomDialog::CExitCustomDialog() : CTabPageES(kCustomTemplate) {}

BOOL CExitCustomDialog::OnInitDialog() {
    CTabPageES::OnInitDialog();
    if (m_bViewOnly) SetItemsWritable(this, {IDC_CUSTOM_COMMAND, IDC_CUSTOM_PARAMETERS}, false);
    return TRUE;
}

void CExitCustomDialog::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_CUSTOM_COMMAND, m_command);
    DDX_Text(&dx, IDC_CUSTOM_PARAMETERS, m_parameters);
}

// ---- E-mail panel ----

CExitEmailDialog::CExitEmailDialog() : CTabPageES(kEmailTemplate) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_attachments.Add(CString()); }, IDC_EMAIL_ADD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_attachments.RemoveSelected(); },
        IDC_EMAIL_REMOVE);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            m_attachments.Browse(CString(), "Select Attachment Files", -1, -1, 0);
        },
        IDC_EMAIL_BROWSE);
}

BOOL CExitEmailDialog::OnInitDialog() {
    CTabPageES::OnInitDialog();
    {
        ui::DataExchange dx(this, FALSE);
        DDX_Control(&dx, IDC_EMAIL_REPORTS, m_reports);
        DDX_Control(&dx, IDC_EMAIL_ATTACHMENTS, m_attachments);
        DDX_Control(&dx, IDC_EMAIL_BROWSE, m_browse);
        DDX_Control(&dx, IDC_EMAIL_ADD, m_add);
        DDX_Control(&dx, IDC_EMAIL_REMOVE, m_remove);
    }
    m_attachments.SetListStyle(seLabelEdit);
    m_attachments.InsertColumns(kAttachmentColumns, 1);
    m_attachments.SetColumnWidth(0, m_attachments.GetClientSize().x);
    m_attachments.AttachButton(&m_add, kSortListAdd, "an attachment file");
    // A distribution's edge pages have no one controller path to browse.
    if (m_hide_browse)
        m_browse.Hide();
    else
        m_attachments.AttachButton(&m_browse, kSortListBrowse, "an attachment file");
    m_attachments.AttachButton(&m_remove, kSortListRemove, "an attachment file");
    m_reports.InitReportList(ExitReportMaskFor(m_variant));
    if (m_bViewOnly) {
        m_reports.SetReadOnly();
        m_attachments.SetReadOnly();
        std::vector<wxWindow*> lists{&m_reports, &m_attachments};
        EnableWindowChildren(this, FALSE, nullptr, &lists);
    }
    return TRUE;
}

void CExitEmailDialog::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_EMAIL_RECIPIENTS, m_recipients);
    DDV_EmailAddresses(&dx, IDC_EMAIL_RECIPIENTS, m_recipients);
}

// ---- File-list panel ----

CExitFileListDlg::CExitFileListDlg() : CTabPageES(kFileListTemplate) {
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { RefreshAction(); }, IDC_FILE_LIST_NONE,
        IDC_FILE_LIST_EXECUTE);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateData(TRUE); }, IDC_FILE_LIST_TEMPLATE);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateData(TRUE); }, IDC_FILE_LIST_DIRECTORY);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateData(TRUE); }, IDC_FILE_LIST_RECIPIENTS);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(true); }, IDC_FILE_LIST_DIRECTORY_BROWSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(false); }, IDC_FILE_LIST_TEMPLATE_BROWSE);
}

BOOL CExitFileListDlg::OnInitDialog() {
    CTabPageES::OnInitDialog();
    UpdateData(FALSE);
    RefreshAction();
    if (m_bViewOnly) {
        EnableItems(this,
                    {IDC_FILE_LIST_TEMPLATE_BROWSE, IDC_FILE_LIST_DIRECTORY_BROWSE,
                     IDC_FILE_LIST_NONE, IDC_FILE_LIST_MAIL, IDC_FILE_LIST_EXECUTE},
                    false);
        SetItemsWritable(
            this, {IDC_FILE_LIST_TEMPLATE, IDC_FILE_LIST_DIRECTORY, IDC_FILE_LIST_RECIPIENTS},
            false);
    }
    return TRUE;
}

void CExitFileListDlg::RefreshAction() {
    UpdateData(TRUE);
    const bool browse = MainSessionConnected() && !m_bViewOnly;
    EnableItems(this, {IDC_FILE_LIST_TEMPLATE_BROWSE, IDC_FILE_LIST_DIRECTORY_BROWSE}, browse);
    ShowItems(
        this,
        {IDC_FILE_LIST_RECIPIENTS_GROUP, IDC_FILE_LIST_RECIPIENTS_LABEL, IDC_FILE_LIST_RECIPIENTS},
        m_action == 1);
}

void CExitFileListDlg::DoDataExchange(ui::DataExchange& dx) {
    DDX_Radio(&dx, IDC_FILE_LIST_NONE, m_action);
    DDX_Text(&dx, IDC_FILE_LIST_TEMPLATE, m_template);
    DDX_Text(&dx, IDC_FILE_LIST_DIRECTORY, m_directory);
    DDX_Text(&dx, IDC_FILE_LIST_RECIPIENTS, m_recipients);
}

void CExitFileListDlg::OnBrowse(bool directory) {
    if (!MainSessionConnected()) {
        CCommunication* communication = GetCommunication();
        CheckError(this, IDS_CENTER_NOT_CONNECTED, kFileListCaption, FALSE, MB_OK | MB_ICONERROR,
                   FALSE, -1, communication != nullptr ? communication->m_server : CString());
        return;
    }
    UpdateData(TRUE);
    std::unique_ptr<CRemoteDirDialog> browser = NewRemoteDirDialog();
    if (browser == nullptr) return;
    browser->m_title = directory ? "Select a Target Directory" : "Select a Template File";
    browser->m_rootDirectory = directory ? m_directory : m_template;
    if (browser->DoModal() != IDOK) return;
    CStringArray paths;
    std::vector<int> kinds;
    browser->GetSelectedItems(paths, kinds);
    if (paths.empty()) return;
    (directory ? m_directory : m_template) = paths[0];
    UpdateData(FALSE);
    RefreshAction();
}

// ---- The page ----

CExitProp::CExitProp(ExitPageCaption caption)
    : CJobPage(kExitTemplates[static_cast<int>(caption)]) {
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnExitType(); }, IDC_EXIT_NONE,
        IDC_EXIT_CUSTOM);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnExitType(); }, IDC_EXIT_FILE_LIST);
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnStatusChanged(); }, IDC_EXIT_STATUS);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEventCheck(); }, IDC_EXIT_REPORT_EVENT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPropagateAll(); }, IDC_EXIT_PROPAGATE);
}

BOOL CExitProp::DeriveContext() {
    if (m_owner != nullptr) return m_owner->GetExitPageContext(m_edge_page, m_context);
    m_context = ExitPageContext();
    m_context.handle = JobHandleOf(m_document);
    m_context.viewOnly = m_document != nullptr && m_document->m_view_only;
    return m_context.handle != nullptr;
}

BOOL CExitProp::OnInitDialog() {
    FunctionTrace trace("CExitProp::OnInitDialog()");
    CJobPage::OnInitDialog();
    GUI_ASSERT_RET(DeriveContext() && m_context.handle != nullptr, FALSE);
    m_view_only = m_context.viewOnly;
    if (!GetExitProperties(m_context.handle, m_settings, m_context.keySet)) {
        new_dbg_str(kConsoleTraceMask, "CExitProp::OnInitDialog:: %s\n", err_get_error_msg());
        ReportPageFailure(this, "Error in retrieving job properties\n", kCaption);
        return FALSE;
    }
    if (wxWindow* report = GetDlgItem(IDC_EXIT_REPORT_EVENT)) {
        report->SetLabel(ControllerReportsToSysLog() ? "&Report to SysLog"
                                                     : "&Report to Event Viewer");
    }
    if (auto* status = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_EXIT_STATUS))) {
        for (const wchar_t* name : kStatusNames) status->Append(name);
        // The arrow keys step through the statuses as in a drop-down list.
        status->Bind(wxEVT_KEY_DOWN, [this, status](wxKeyEvent& event) {
            const int key = event.GetKeyCode();
            const int step = key == WXK_DOWN ? 1 : key == WXK_UP ? -1 : 0;
            const int next = status->GetSelection() + step;
            if (step == 0 || next < 0 || next >= kExitStatusCount) {
                event.Skip(step == 0);
                return;
            }
            status->SetSelection(next);
            OnStatusChanged();
        });
    }
    if (!m_context.groupCaption.empty()) {
        if (wxWindow* group = GetDlgItem(IDC_EXIT_GROUP)) group->SetLabel(m_context.groupCaption);
    }
    if (m_context.hideFileList) ShowItems(this, {IDC_EXIT_FILE_LIST}, false);
    CreatePanels();
    m_status = kExitSuccess;
    m_choice = m_settings[m_status].type;
    m_event = m_settings[m_status].reportEvent;
    FillPanel(m_choice, m_status);
    ShowPanel(m_choice);
    if (m_view_only) {
        std::vector<int> except{IDC_EXIT_STATUS};
        std::vector<wxWindow*> panels{&m_email, &m_custom, &m_file_list};
        EnableWindowChildren(this, FALSE, &except, &panels);
    }
    if (auto* propagate = dynamic_cast<wxButton*>(GetDlgItem(IDC_EXIT_PROPAGATE)))
        propagate->SetDefault();
    UpdateData(FALSE);
    return TRUE;
}

void CExitProp::CreatePanels() {
    m_email.m_variant = m_context.reports;
    m_email.m_hide_browse = m_context.hideAttachmentBrowse;
    m_file_list.SetActionType(m_settings[kExitSuccess].fileListAction);
    const wxPoint at = ConvertDialogToPixels(wxPoint(kPanelX, kPanelY));
    for (CTabPageES* panel :
         std::initializer_list<CTabPageES*>{&m_email, &m_file_list, &m_custom}) {
        panel->SetViewOnly(m_view_only);
        panel->CreatePage(this);
        panel->Move(at);
        panel->Hide();
    }
}

void CExitProp::ShowPanel(int type) {
    m_email.Show(type == kExitEmail);
    m_custom.Show(type == kExitCustom);
    m_file_list.Show(type == kExitFileList);
    m_shown = type;
}

void CExitProp::FillPanel(int type, int status) {
    const ExitStatusSettings& s = m_settings[status];
    switch (type) {
        case kExitEmail:
            m_email.m_reports.SetCheckedMask(static_cast<uint32_t>(s.reports));
            m_email.m_recipients = JoinRecipients(s.recipients);
            m_email.m_attachments.DeleteAllItems();
            for (const CString& file : s.attachments)
                m_email.m_attachments.InsertItem(m_email.m_attachments.GetItemCount(), file);
            m_email.UpdateData(FALSE);
            break;
        case kExitCustom:
            m_custom.m_command = s.command;
            m_custom.m_parameters = s.parameters;
            m_custom.UpdateData(FALSE);
            break;
        case kExitFileList:
            m_file_list.m_recipients = JoinRecipients(s.fileListRecipients);
            m_file_list.SetActionType(s.fileListAction);
            m_file_list.m_directory = s.fileListDirectory;
            m_file_list.m_template = s.fileListTemplate;
            m_file_list.UpdateData(FALSE);
            m_file_list.RefreshAction();
            break;
        default:
            break;
    }
}

BOOL CExitProp::StorePanel(int status) {
    ExitStatusSettings& s = m_settings[status];
    switch (m_shown) {
        case kExitEmail: {
            if (!m_email.UpdateData(TRUE)) return FALSE;
            s.recipients = SplitRecipients(m_email.m_recipients);
            s.reports = static_cast<int>(m_email.m_reports.GetCheckedMask());
            s.attachments.clear();
            for (long row = 0; row < m_email.m_attachments.GetItemCount(); ++row) {
                const CString file = m_email.m_attachments.GetItemText(row, 0);
                if (!file.empty()) s.attachments.push_back(file);
            }
            break;
        }
        case kExitCustom:
            if (!m_custom.UpdateData(TRUE)) return FALSE;
            s.command = m_custom.m_command;
            s.parameters = m_custom.m_parameters;
            break;
        case kExitFileList:
            if (!m_file_list.UpdateData(TRUE)) return FALSE;
            s.fileListRecipients = SplitRecipients(m_file_list.m_recipients);
            s.fileListAction = m_file_list.GetActionType();
            s.fileListDirectory = m_file_list.m_directory;
            s.fileListTemplate = m_file_list.m_template;
            break;
        default:
            break;
    }
    s.reportEvent = m_event;
    return TRUE;
}

void CExitProp::OnExitType() {
    if (!m_switching) {
        // What was typed into the panel shown so far stays with its status,
        // whichever type comes next.
        if (!StorePanel(m_status)) {
            UpdateData(FALSE);  // the choice goes back with the panel
            return;
        }
        UpdateData(TRUE);
    }
    FillPanel(m_choice, m_status);
    ShowPanel(m_choice);
    m_settings[m_status].type = m_choice;
}

void CExitProp::OnStatusChanged() {
    const int previous = m_status;
    if (!StorePanel(previous)) {
        if (auto* status = dynamic_cast<wxComboBox*>(GetDlgItem(IDC_EXIT_STATUS)))
            status->SetSelection(previous);
        return;
    }
    UpdateData(TRUE);
    m_choice = m_settings[m_status].type;
    m_event = m_settings[m_status].reportEvent;
    m_switching = TRUE;
    OnExitType();
    UpdateData(FALSE);
    m_switching = FALSE;
}

void CExitProp::OnEventCheck() {
    UpdateData(TRUE);
    m_settings[m_status].reportEvent = m_event;
}

void CExitProp::OnPropagateAll() {
    if (DisplayString(this,
                      "Are you sure you want to propagate to all exit procedures?\n(by doing so "
                      "you will lose all previous \"exit\" data !)",
                      "Exit Page", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    if (!StorePanel(m_status)) return;
    m_settings[m_status].type = m_choice;
    m_settings[m_status].reportEvent = m_event;
    PropagateExitSettings(m_settings, m_status);
}

BOOL CExitProp::CheckShownPanel() {
    auto warn = [this](wxWindow* panel, const char* text, int id) {
        DisplayString(this, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
        FocusField(panel, id);
        return FALSE;
    };
    switch (m_choice) {
        case kExitEmail:
            if (!m_email.UpdateData(TRUE)) return FALSE;
            if (m_email.m_recipients.empty())
                return warn(&m_email, "Please enter email recipients.", IDC_EMAIL_RECIPIENTS);
            break;
        case kExitCustom:
            if (!m_custom.UpdateData(TRUE)) return FALSE;
            if (m_custom.m_command.empty())
                return warn(&m_custom, "Please enter a custom procedure.", IDC_CUSTOM_COMMAND);
            break;
        case kExitFileList:
            if (!m_file_list.UpdateData(TRUE)) return FALSE;
            if (m_file_list.m_template.empty())
                return warn(&m_file_list, "Please enter file list template file.",
                            IDC_FILE_LIST_TEMPLATE);
            if (m_file_list.m_action == 0 && m_file_list.m_directory.empty())
                return warn(&m_file_list, "Please enter file list target directory.",
                            IDC_FILE_LIST_DIRECTORY);
            if (m_file_list.m_action == 1 && m_file_list.m_recipients.empty())
                return warn(&m_file_list, "Please enter file list email recipients.",
                            IDC_FILE_LIST_RECIPIENTS);
            break;
        default:
            break;
    }
    return TRUE;
}

BOOL CExitProp::OnKillActive() {
    if (!m_view_only && !CheckShownPanel()) return FALSE;
    return CJobPage::OnKillActive();
}

void CExitProp::DoDataExchange(ui::DataExchange& dx) {
    DDX_CBIndex(&dx, IDC_EXIT_STATUS, m_status);
    DDX_Radio(&dx, IDC_EXIT_NONE, m_choice);
    DDX_Check(&dx, IDC_EXIT_REPORT_EVENT, m_event);
}

void CExitProp::OnOK() {
    FunctionTrace trace("CExitProp::OnOK()");
    if (!IsInitialised() || m_view_only) return;
    if (!StorePanel(m_status)) return;
    if (!SetExitProperties(m_context.handle, m_settings, m_context.keySet)) {
        new_dbg_str(kConsoleTraceMask, "CExitProp::OnOK:: %s\n", err_get_error_msg());
        ReportPageFailure(this, GuiFormat(19, "job"), kCaption);
        return;
    }
    CJobPage::OnOK();
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kCustomTemplate, &kEmailTemplate, &kFileListTemplate};
const ui::CataloguedTemplates g_catalogued_exittemplates{kExitTemplates};
}  // namespace
