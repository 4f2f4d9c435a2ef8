#include "admintools/psw_util_pages.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <wx/checkbox.h>

#include <algorithm>

#include "admintools/ids.h"
#include "admintools/local_host_forms.h"
#include "admintools/password_util_run.h"
#include "admintools/password_util_wizard.h"
#include "baselib/debug.h"
#include "core/controls/list_edit_rules.h"
#include "core/shell/edition_words.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/list_helpers.h"
#include "ui/data_exchange.h"

#define GUI_ASSERT_CAPTION "Change Password Wizard - Progress Report"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kExclamation = MB_OK | MB_ICONEXCLAMATION;
constexpr const char* kHostsCaption = "Change Password Wizard - Hosts";
constexpr const char* kCredentialsCaption = "Change Password Wizard - Credentials";
constexpr const char* kReportCaption = "Change Password Wizard - Progress Report";
// The timer's first period; the indicator's own interval then grows.
constexpr int kProgressPeriodMs = 200;

void SetTitleFont(CNewWizPage* page) {
    if (wxWindow* title = page->GetDlgItem(IDC_WIZ_TITLE)) {
        title->SetFont(page->GetTitleFont());
        title->Refresh();
    }
}

}  // namespace

// ---- Hosts ----

CVxAdminToolsWizardPswUtilMachines::CVxAdminToolsWizardPswUtilMachines()
    : CNewWizPage(IDD_PSW_UTIL_MACHINES) {}

void CVxAdminToolsWizardPswUtilMachines::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_PSW_HOSTS_ADD, m_add);
    DDX_Control(&dx, IDC_PSW_HOSTS_REMOVE, m_remove);
    DDX_Control(&dx, IDC_PSW_HOSTS_LIST, m_list);
}

BOOL CVxAdminToolsWizardPswUtilMachines::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    SetTitleFont(this);
    if (wxWindow* text = GetDlgItem(IDC_PSW_HOSTS_TEXT)) text->SetLabel(HostsText());
    if (m_list.GetColumnCount() == 0) {
        const wchar_t* const columns[] = {L"Host"};
        m_list.InsertColumns(columns, 1);
        m_list.AttachButton(&m_add, kSortListAdd, "Host");
        m_list.AttachButton(&m_remove, kSortListRemove, "Host");
        m_list.SetListStyle(seLabelEdit | seToolTips);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.Add(CString()); }, IDC_PSW_HOSTS_ADD);
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { m_list.RemoveSelected(); },
            IDC_PSW_HOSTS_REMOVE);
    }
    m_list.DeleteAllItems();
    CStringArray_to_CListCtrl(m_strings_array, &m_list);
    if (m_list.GetItemCount() != static_cast<int>(m_strings_array.size())) {
        new_dbg_str(kConsoleTraceMask, "%s: the host list could not be filled\n", kHostsCaption);
        return FALSE;
    }
    return TRUE;
}

// The run widens an identity of its own host to all of that host's
// identities; other hosts need each of theirs listed.
CString CVxAdminToolsWizardPswUtilMachines::HostsText() const {
    CString text =
        "Add the identities (i.e. names, IP addresses and/or aliases) of the hosts on which you "
        "want to change the user's password. Several identities may have been specified for the "
        "same host. For example, the user may have submitted one job using the host IP address "
        "and another using the host name. If this is the case, add all of the host identities "
        "to the list below.";
    auto* wizard = dynamic_cast<CVxAdminToolsPasswordUtilWizard*>(GetWizard());
    if (wizard == nullptr || wizard->m_node == nullptr) return text;
    return text + CString::Format(
                      " For <%s> itself one identity is enough: the run adds all of "
                      "its others.",
                      wizard->m_node->m_name);
}

void CVxAdminToolsWizardPswUtilMachines::OnSetActive() {
    if (CNewWizDialog* wizard = GetWizard()) wizard->SetTitle(kHostsCaption);
}

int CVxAdminToolsWizardPswUtilMachines::OnWizardNext() {
    if (!UpdateData(TRUE)) return -1;
    if (m_list.GetItemCount() > 0) return 0;
    DisplayString(this, GuiFormat(42, CString("An host list")), kHostsCaption, kExclamation);
    return -1;
}

CStringArray CVxAdminToolsWizardPswUtilMachines::GetHostNames() const {
    if (m_list.GetHandle() == nullptr) return m_strings_array;
    CStringArray names;
    for (int row = 0; row < m_list.GetItemCount(); ++row) names.Add(m_list.GetItemText(row));
    return names;
}

// ---- Credentials ----

CVxAdminToolsWizardPswUtilCredentials::CVxAdminToolsWizardPswUtilCredentials()
    : CNewWizPage(IDD_PSW_UTIL_CREDENTIALS) {}

void CVxAdminToolsWizardPswUtilCredentials::DoDataExchange(ui::DataExchange& dx) {
    DDX_Text(&dx, IDC_PSW_USER, m_user);
    DDX_Text(&dx, IDC_PSW_DOMAIN, m_domain);
    DDX_Text(&dx, IDC_PSW_OLD, m_old_password);
    DDX_Text(&dx, IDC_PSW_NEW, m_new_password);
    DDX_Text(&dx, IDC_PSW_CONFIRM, m_confirm_password);
}

BOOL CVxAdminToolsWizardPswUtilCredentials::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    SetTitleFont(this);
    for (int id : {IDC_PSW_USER, IDC_PSW_DOMAIN, IDC_PSW_OLD, IDC_PSW_NEW, IDC_PSW_CONFIRM}) {
        Bind(
            wxEVT_TEXT, [this](wxCommandEvent&) { UpdateData(TRUE); }, id);
    }
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            if (IsActive()) UpdateNextButton();
            event.Enable(true);
        },
        IDC_PSW_USER);
    return TRUE;
}

void CVxAdminToolsWizardPswUtilCredentials::OnSetActive() {
    CNewWizDialog* wizard = GetWizard();
    if (wizard == nullptr) return;
    wizard->SetTitle(kCredentialsCaption);
    wizard->SetNextText("&Run >");
    UpdateNextButton();
}

void CVxAdminToolsWizardPswUtilCredentials::UpdateNextButton() {
    CNewWizDialog* wizard = GetWizard();
    if (wizard == nullptr) return;
    bool complete = !m_user.empty() && !m_old_password.empty() && !m_new_password.empty() &&
                    !m_confirm_password.empty();
    wizard->EnableNext(complete ? TRUE : FALSE);
}

BOOL CVxAdminToolsWizardPswUtilCredentials::OnKillActive() {
    if (CNewWizDialog* wizard = GetWizard()) wizard->SetNextText("&Next >");
    return TRUE;
}

int CVxAdminToolsWizardPswUtilCredentials::Refuse(const CString& text, int controlId) {
    DisplayString(this, text, kCredentialsCaption, kExclamation);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(GetDlgItem(controlId))) {
        edit->SetFocus();
        edit->SelectAll();
    }
    return -1;
}

int CVxAdminToolsWizardPswUtilCredentials::OnWizardNext() {
    if (!UpdateData(TRUE)) return -1;
    const std::pair<const CString*, std::pair<const char*, int>> required[] = {
        {&m_user, {"A user name", IDC_PSW_USER}},
        {&m_old_password, {"An old password", IDC_PSW_OLD}},
        {&m_new_password, {"A new password", IDC_PSW_NEW}},
        {&m_confirm_password, {"A confirmed new password", IDC_PSW_CONFIRM}},
    };
    for (const auto& [value, check] : required) {
        if (value->empty()) return Refuse(GuiFormat(41, CString(check.first)), check.second);
    }
    if (m_new_password != m_confirm_password)
        return Refuse(
            "The passwords you typed do not match.\nType the same password in both text boxes.",
            IDC_PSW_CONFIRM);
    // The host decides who may change passwords: the utility runs with the
    // connected user's rights and only an administrator's reach root's files.
    return ConfirmRun() ? 0 : -1;
}

namespace {

// The IPv4 addresses the host's name stands for here, in the dotted form the
// utility lists; none for a name that is not a host name or does not resolve.
CStringArray AddressesOfHost(const CString& name) {
    CStringArray addresses;
    if (name.empty() || name.find_first_of("/\\ ") != CString::npos) return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.utf8_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
        CString dotted(text);
        if (std::find(addresses.begin(), addresses.end(), dotted) == addresses.end())
            addresses.Add(dotted);
    }
    freeaddrinfo(found);
    return addresses;
}

}  // namespace

bool CVxAdminToolsWizardPswUtilCredentials::ConfirmRun() {
    auto* wizard = dynamic_cast<CVxAdminToolsPasswordUtilWizard*>(GetWizard());
    if (wizard == nullptr || wizard->m_node == nullptr) return true;
    const CString& host = wizard->m_node->m_name;
    CStringArray addresses = AddressesOfHost(host);
    CString ownName;
    const LocalHostForms local = ThisMachineForms();
    const bool thisMachine =
        NamesThisMachine(host, local) ||
        std::any_of(addresses.begin(), addresses.end(),
                    [&](const CString& address) { return NamesThisMachine(address, local); });
    // The host is this machine: its own name and every address are known.
    if (thisMachine) {
        ownName = local.name;
        for (const CString& address : local.addresses) {
            if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
                addresses.Add(address);
        }
    }
    CString question = PasswordUtilRunQuestion(wizard->m_PageMachines.GetHostNames(), m_user,
                                               m_domain, host, addresses, ownName);
    return DisplayString(this, question, kCredentialsCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---- Progress report ----

CVxAdminToolsWizardPswUtilReport::CVxAdminToolsWizardPswUtilReport()
    : CNewWizPage(IDD_PSW_UTIL_REPORT), m_progress(10, 0) {
    m_timer.SetOwner(this, kPasswordUtilProgressTimer);
}

CVxAdminToolsWizardPswUtilReport::~CVxAdminToolsWizardPswUtilReport() {
    m_timer.Stop();
}

CVxAdminToolsPasswordUtilWizard* CVxAdminToolsWizardPswUtilReport::Wizard() const {
    return dynamic_cast<CVxAdminToolsPasswordUtilWizard*>(GetWizard());
}

void CVxAdminToolsWizardPswUtilReport::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_PSW_PROGRESS, m_progress);
    DDX_Check(&dx, IDC_PSW_KEEP_REPORT, m_keep_report);
    DDX_Text(&dx, IDC_PSW_REPORT_PATH, m_report_path);
}

BOOL CVxAdminToolsWizardPswUtilReport::OnInitDialog() {
    CNewWizPage::OnInitDialog();
    SetTitleFont(this);
    m_progress.SetBusyMode(2);
    COLORREF progress = m_progress.GetProgressColor();
    m_progress.SetProgressColor(m_progress.GetBlockColor());
    m_progress.SetBlockColor(progress);
    m_progress.SetBlockSize(1);
    m_progress.SetInterval(400);
    m_progress.SetRange(0, 100);
    Unbind(wxEVT_TIMER, &CVxAdminToolsWizardPswUtilReport::OnTimer, this);
    Bind(wxEVT_TIMER, &CVxAdminToolsWizardPswUtilReport::OnTimer, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonAbortPsw(); }, IDC_PSW_STOP);
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent&) {
            if (IsActive()) UpdateButtons();
        },
        IDC_PSW_STOP);
    return TRUE;
}

void CVxAdminToolsWizardPswUtilReport::OnSetActive() {
    CVxAdminToolsPasswordUtilWizard* wizard = Wizard();
    GUI_ASSERT_QUIT(wizard != nullptr);
    wizard->SetTitle(kReportCaption);
    wizard->SetRunAbort(FALSE);
    m_stopped = 0;
    wizard->SetNextText("&Finish");
    if (wxWindow* title = GetDlgItem(IDC_WIZ_TITLE))
        title->SetLabel("Changing the user's password...");
    wizard->UpdateActivePageData();
    auto* box = dynamic_cast<wxTextCtrl*>(GetDlgItem(IDC_PSW_REPORT_BOX));
    if (box != nullptr) box->Clear();
    wizard->ResetExecutionState();
    m_progress.SetPos(0);
    RepaintProgress();
    UpdateData(FALSE);
    UpdateButtons();
    if (GetHandle() != nullptr) m_timer.Start(kProgressPeriodMs);
    if (box != nullptr) wizard->SetReportCtrl(box);
    wizard->Run();
    m_report_path = wizard->GetRemoteReportName();
    UpdateData(FALSE);
}

void CVxAdminToolsWizardPswUtilReport::RepaintProgress() {
    m_progress.Refresh();
    m_progress.Update();
}

void CVxAdminToolsWizardPswUtilReport::OnTimer(wxTimerEvent& event) {
    if (event.GetId() != kPasswordUtilProgressTimer) {
        event.Skip();
        return;
    }
    CVxAdminToolsPasswordUtilWizard* wizard = Wizard();
    if (wizard == nullptr) return;
    int lower = 0, upper = 0;
    m_progress.GetRange(lower, upper);
    ProgressTick tick =
        NextProgressTick(m_progress.GetPos(), lower, upper, m_progress.GetInterval(),
                         wizard->GetAbort() != FALSE, wizard->GetExecutionStatus());
    m_progress.SetInterval(tick.interval);
    m_progress.SetPos(tick.position);
    if (tick.repaint) RepaintProgress();
    // The run counts as ended only once its worker has: until then the
    // timer goes on and Back, Finish and Cancel stay disabled.
    if (tick.stopped && !wizard->IsWorkerRunning()) {
        m_timer.Stop();
        OnRunEnded();
        return;
    }
    if (tick.reset) m_timer.Start(tick.interval);
}

void CVxAdminToolsWizardPswUtilReport::UpdateButtons() {
    CNewWizDialog* wizard = GetWizard();
    if (wizard == nullptr) return;
    BOOL stopped = m_stopped ? TRUE : FALSE;
    wizard->EnableNext(stopped);
    wizard->EnableCancel(stopped);
    wizard->EnableBack(stopped);
    if (wxWindow* stop = GetDlgItem(IDC_PSW_STOP)) stop->Enable(!stopped);
}

void CVxAdminToolsWizardPswUtilReport::OnButtonAbortPsw() {
    CVxAdminToolsPasswordUtilWizard* wizard = Wizard();
    GUI_ASSERT_QUIT(wizard != nullptr);
    wizard->SetRunAbort(TRUE);
    wizard->KillProcess();
    // A worker still inside a call ends at its next look at the flag; the
    // timer then sees it gone.
    if (!wizard->IsWorkerRunning()) {
        m_timer.Stop();
        OnRunEnded();
        return;
    }
    UpdateButtons();
}

void CVxAdminToolsWizardPswUtilReport::OnRunEnded() {
    m_stopped = 1;
    UpdateButtons();
    CVxAdminToolsPasswordUtilWizard* wizard = Wizard();
    wxWindow* title = GetDlgItem(IDC_WIZ_TITLE);
    if (wizard == nullptr || title == nullptr) return;
    const int status = wizard->GetExecutionStatus();
    if (wizard->GetAbort()) {
        title->SetLabel("The password change was stopped.");
    } else if (status == es_failure) {
        title->SetLabel("The password change failed.");
    } else {
        title->SetLabel("The password change has ended.");
    }
}

BOOL CVxAdminToolsWizardPswUtilReport::OnKillActive() {
    CNewWizDialog* wizard = GetWizard();
    GUI_ASSERT_RET(wizard != nullptr, FALSE);
    wizard->SetNextText("&Next >");
    return TRUE;
}

void CVxAdminToolsWizardPswUtilReport::OnDestroyPage() {
    m_timer.Stop();
}

int CVxAdminToolsWizardPswUtilReport::OnWizardBack() {
    UpdateData(TRUE);
    if (CVxAdminToolsPasswordUtilWizard* wizard = Wizard()) wizard->SetKeepReport(m_keep_report);
    return 0;
}

int CVxAdminToolsWizardPswUtilReport::OnWizardNext() {
    UpdateData(TRUE);
    CVxAdminToolsPasswordUtilWizard* wizard = Wizard();
    if (wizard == nullptr) return -1;
    wizard->SetKeepReport(m_keep_report);
    wizard->OnSavePrompt();
    wizard->OnWizardFinish();
    return 0;
}
