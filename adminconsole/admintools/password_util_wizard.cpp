#include "admintools/password_util_wizard.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <string>

#include "admintools/ids.h"
#include "admintools/password_util_conf.h"
#include "admintools/run_worker.h"
#include "baselib/conf.h"
#include "baselib/debug.h"
#include "controls/resource_loader.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "keytables.h"
#include "organizer/host_calls.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/installation.h"
#include "shell/local_files.h"
#include "shell/menu_text_helpers.h"
#include "ui/run_blocking.h"
#include "ui/thread_messages.h"
#include "ui/worker_thread.h"

#define GUI_ASSERT_CAPTION "Change Password Wizard"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;
// The first host version whose connection server runs the utility as its
// internal program.
constexpr double kVerPasswordUtil = 2.027;

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// The report box's messages, handled on the box itself.
enum : unsigned {
    kBoxSetText = 0xA120,
    kBoxAppendText = 0xA121,
    kBoxLength = 0xA122,
    kBoxEmptied = 0xA123,
};

struct BoxText {
    const CString* text;
    bool mark;
};

// The box as the run writes it: every change is a send to the window, so
// the worker never touches it, and a send to a box that has gone does
// nothing. The length is that of the texts the box was given, which the
// handler keeps on the GUI thread.
class ReportBoxLink : public PasswordUtilReportBox {
  public:
    explicit ReportBoxLink(wxTextCtrl* box) : box_(box) {}

    bool Exists() override { return box_.IsAlive(); }
    void SetText(const CString& text, bool mark) override { Send(kBoxSetText, text, mark); }
    void AppendText(const CString& text, bool mark) override { Send(kBoxAppendText, text, mark); }
    size_t TextLength() override {
        intptr_t length = ui::SendToWindow(box_, ui::ThreadMessage{kBoxLength, 0, 0});
        return static_cast<size_t>(length);
    }

  private:
    void Send(unsigned message, const CString& text, bool mark) {
        BoxText payload{&text, mark};
        ui::SendToWindow(box_, ui::ThreadMessage{message, 0, reinterpret_cast<intptr_t>(&payload)});
    }

    ui::WindowRef box_;
};

// Keeps what the box was given and writes it, on the GUI thread.
void HandleBoxMessage(wxTextCtrl* box, const std::shared_ptr<CString>& shown,
                      ui::MessageEvent& event) {
    const auto* payload = reinterpret_cast<const BoxText*>(event.GetLParam());
    switch (event.GetMessageNumber()) {
        case kBoxSetText:
            *shown = (payload->mark ? "--> " : "") + *payload->text;
            EditSetString(box, *payload->text, payload->mark ? TRUE : FALSE);
            break;
        case kBoxAppendText:
            *shown += (payload->mark ? "--> " : "") + *payload->text;
            EditAppendString(box, *payload->text, payload->mark ? TRUE : FALSE);
            break;
        case kBoxLength:
            event.SetResult(static_cast<intptr_t>(shown->length()));
            break;
        case kBoxEmptied:
            shown->clear();
            break;
        default:
            event.Skip();
    }
}

}  // namespace

CVxAdminToolsPasswordUtilWizard::CVxAdminToolsPasswordUtilWizard(wxWindow* parent)
    : CNewWizDialog(IDD_PASSWORD_UTIL_WIZARD, parent) {
    SetHelpID(kPasswordUtilHelpId);
    if (!GuiCheckFunction(reinterpret_cast<const void*>(&GetVxUpdatePasswdTable),
                          "GetVxUpdatePasswdTable", "libkeytables.so", FALSE) ||
        !GuiCheckFunction(reinterpret_cast<const void*>(&GetVxUpdatePasswdNum),
                          "GetVxUpdatePasswdNum", "libkeytables.so", FALSE)) {
        new_dbg_str(kConsoleTraceMask, "%s: the change-password key table is missing\n",
                    kPasswordUtilCaption);
        return;
    }
    m_run_conf = NewPasswordUtilConf();
    if (m_run_conf == nullptr) Fail(GuiFormat(0));
}

CVxAdminToolsPasswordUtilWizard::~CVxAdminToolsPasswordUtilWizard() {
    OnDestroy();
}

nodelink_session* CVxAdminToolsPasswordUtilWizard::Session() const {
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    return connection != nullptr ? connection->m_session : nullptr;
}

void CVxAdminToolsPasswordUtilWizard::Fail(const CString& text, BOOL appendStack) {
    CheckError(GetHandle() != nullptr ? this : nullptr, text, kPasswordUtilCaption, appendStack,
               kErrorBox, FALSE);
}

BOOL CVxAdminToolsPasswordUtilWizard::AddPages() {
    GUI_ASSERT_RET(m_node != nullptr, FALSE);
    if (!InitData()) {
        new_dbg_str(kConsoleTraceMask, "%s: InitData failed\n", kPasswordUtilCaption);
        return FALSE;
    }
    AddPage(&m_PageWelcome, IDD_ADMIN_TOOLS_WELCOME);
    AddPage(&m_PageMachines, IDD_PSW_UTIL_MACHINES);
    AddPage(&m_PageCredentials, IDD_PSW_UTIL_CREDENTIALS);
    AddPage(&m_PageReport, IDD_PSW_UTIL_REPORT);
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::InitData() {
    if (!GetValues()) {
        new_dbg_str(kConsoleTraceMask, "%s: GetValues failed\n", kPasswordUtilCaption);
        return FALSE;
    }
    m_PageWelcome.SetPageCaption("Change Password Wizard - Welcome");
    m_PageWelcome.SetHeading("Welcome to the Change Password Wizard");
    m_PageWelcome.SetBodyText(
        "The Change Password Wizard enables you to globally change a user's password on "
        "specified Vantorix hosts. The password will be changed in scheduled jobs, job "
        "templates and any other Vantorix component requiring the user's password. Jobs that "
        "are currently running will enter a state of holding until the password has been "
        "changed.");
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::GetValues() {
    if (!GetPasswordUtilConfFile()) {
        new_dbg_str(kConsoleTraceMask, "%s: GetPasswordUtilConfFile failed\n",
                    kPasswordUtilCaption);
        return FALSE;
    }
    if (!ReadPasswordUtilDefaults(m_defaults_conf, m_PageMachines.m_strings_array,
                                  m_PageCredentials.m_user, m_PageCredentials.m_domain)) {
        Fail(GuiFormat(0));
        return FALSE;
    }
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::MapToHost(const CString& local, CString& mapped,
                                                const CString& failure) {
    if (m_node == nullptr ||
        !GetControllerKeytablesFunction(Session(), local, mapped, m_node->m_rootDir, 0)) {
        Fail(failure);
        return FALSE;
    }
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::GetPasswordUtilConfFile() {
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    if (m_remote_defaults_file.empty() &&
        !MapToHost(
            CStringU(keytables_get_password_util_defaults_file_name()), m_remote_defaults_file,
            CString::Format("Failed to retrieve %s settings file location.", kPasswordUtilCaption)))
        return FALSE;
    int exists = 0;
    nodelink_session* session = Session();
    std::string remote = Utf8(m_remote_defaults_file);
    if (ui::RunBlocking([&] { return calls.fileExist(session, remote.c_str(), &exists); }) != 1) {
        Fail(CString::Format("Error in retrieving %s defaults.\n", kPasswordUtilCaption));
        return FALSE;
    }
    if (!exists)
        new_dbg_str(kConsoleTraceMask, "%s: no defaults file [%s] on the host\n",
                    kPasswordUtilCaption, remote.c_str());
    if (m_local_defaults_file.empty() &&
        !GuiUniqueName(m_local_defaults_file,
                       CString::Format("__em_node_passwordutil_%s.cf", NamePart()), TRUE))
        return FALSE;
    std::string local = Utf8(m_local_defaults_file);
    if (exists && ui::RunBlocking(
                      [&] { return calls.getFile(session, remote.c_str(), local.c_str()); }) != 1) {
        new_dbg_str(kConsoleTraceMask, "%s: the defaults file could not be fetched\n",
                    kPasswordUtilCaption);
        exists = 0;
    }
    if (m_defaults_conf != nullptr) conf_free_handle(&m_defaults_conf);
    m_defaults_conf = NewPasswordUtilConf();
    if (m_defaults_conf == nullptr) {
        Fail("Error in allocating configuration memory");
        GuiDeletePlainFile(m_local_defaults_file);
        return FALSE;
    }
    if (exists && conf_read_file_to_handle(m_defaults_conf, local.c_str()) != 1) {
        Fail(GuiFormat(0));
        GuiDeletePlainFile(m_local_defaults_file);
        return FALSE;
    }
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::OnInitDialog() {
    wxBusyCursor wait;
    SetPlaceholderID(IDC_WIZARD_PLACEHOLDER);
    if (!LoadBMP(IDB_ADMIN_TOOLS_SIDE)) {
        new_dbg_str(kConsoleTraceMask, "%s: the side picture is missing\n", kPasswordUtilCaption);
        return FALSE;
    }
    if (wxWindow* placeholder = GetDlgItem(IDC_WIZARD_PLACEHOLDER)) {
        wxRect area = placeholder->GetRect();
        FitBmpSize(TRUE, 0, 0, area.x, area.GetBottom());
    }
    CNewWizDialog::OnInitDialog();
    CResourceLoader loader;
    wxIcon icon = loader.LoadIcon(IDI_PASSWORD_UTIL_WIZARD, 32, 32, 0);
    if (icon.IsOk()) SetIcon(icon);
    m_new_execution_version =
        IsPasswordUtilVersion(m_node != nullptr ? m_node->GetConnection() : nullptr);
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::IsPasswordUtilVersion(CCommunication* connection) {
    double version = connection != nullptr ? connection->m_remoteVersion : 0;
    bool offline = connection == nullptr || connection->m_offline;
    // Compared in thousandths, as the versions are written.
    bool newer = offline || static_cast<long>(version * 1000 + 0.5) >= 2027;
    new_dbg_str(kConsoleTraceMask, "%s - remote version [%f] is [%s] server then [%s]:[%f]\n",
                "IsPasswordUtilVersion", version, newer ? "NEWER" : "OLDER", "VER_PASSWORD_UTIL",
                kVerPasswordUtil);
    return newer ? TRUE : FALSE;
}

CString CVxAdminToolsPasswordUtilWizard::NamePart() const {
    return m_node != nullptr ? FileNamePart(m_node->m_name) : CString();
}

BOOL CVxAdminToolsPasswordUtilWizard::MakeRunDirectory() {
    if (m_run_dir.IsMade()) return TRUE;
    if (m_host == nullptr) m_host = PasswordUtilRemote().hostCalls(Session());
    HostCalls& host = *m_host;
    bool unixHost = m_node->m_unix != 0;
    BOOL made = ui::RunBlocking([&] {
        return m_run_dir.ComputeName(host, m_node->m_name, m_node->m_rootDir, unixHost) &&
                       m_run_dir.Make(host)
                   ? TRUE
                   : FALSE;
    });
    if (!made) Fail("Failed to adjust remote parameter file path.\n");
    return made;
}

CString CVxAdminToolsPasswordUtilWizard::InRunDirectory(const CString& reserved) const {
    const CString separator = m_node->m_unix != 0 ? "/" : "\\";
    int slash = reserved.Find('/', true);
    return m_run_dir.Path() + separator +
           (slash < 0 ? reserved : reserved.Mid(static_cast<size_t>(slash) + 1));
}

BOOL CVxAdminToolsPasswordUtilWizard::PrepareNames() {
    const CString name = NamePart();
    // The run's own files lie in its private directory rather than in the
    // host's shared temporary directory.
    if (!MakeRunDirectory()) return FALSE;
    if (m_local_report_file.empty() || m_remote_report_file.empty()) {
        CString reserved, mappedLogs;
        if (!GuiUniqueName(m_local_report_file,
                           CString::Format("__em_report_local_filename_passwordutil_%s.log", name),
                           TRUE) ||
            !GuiUniqueName(reserved,
                           CString::Format("__em_change_password_utility_report__%s.log", name),
                           FALSE))
            return FALSE;
        // The host writes the report with the rights of the account the
        // node logs on as: only root may write the host's logs directory.
        CCommunication* connection = m_node->GetConnection();
        m_report_in_run_dir = connection == nullptr || connection->m_user != "root";
        if (m_report_in_run_dir) {
            m_remote_report_file = InRunDirectory(reserved);
        } else {
            if (!MapToHost(CStringU(keytables_get_logs_dir()), mappedLogs,
                           "Failed to retrieve remote log path.\n"))
                return FALSE;
            m_remote_report_file = PasswordUtilReportPath(mappedLogs, reserved);
        }
    }
    if (m_remote_exit_file.empty()) {
        CString reserved;
        if (!GuiUniqueName(reserved, CString::Format("__em_passwordutil_exit_file_%s.cf", name),
                           FALSE) ||
            !GuiUniqueName(m_local_user_exit_file,
                           CString::Format("__em_passwordutil_user_exit_file_%s", name), TRUE))
            return FALSE;
        m_remote_exit_file = InRunDirectory(reserved);
        m_remote_user_exit_file = InRunDirectory(m_local_user_exit_file + ".cf");
    }
    if (m_local_params_file.empty() || m_remote_params_file.empty()) {
        CString reserved;
        if (!GuiUniqueName(m_local_params_file,
                           CString::Format("__em_local_filename_passwordutil_%s.cf", name), TRUE) ||
            !GuiUniqueName(reserved,
                           CString::Format("__em_remote_filename_passwordutil_%s.cf", name), FALSE))
            return FALSE;
        m_remote_params_file = InRunDirectory(reserved);
    }
    if (m_remote_exe.empty() &&
        !MapToHost(CStringU(keytables_get_password_util_exe_file_name()), m_remote_exe,
                   CString::Format("Failed to retrieve %s remote executable path.\n",
                                   kPasswordUtilCaption)))
        return FALSE;
    if (m_execution_params.empty()) {
        if (!PasswordUtilCommandLine(m_remote_params_file, m_remote_report_file, m_remote_exit_file,
                                     m_remote_user_exit_file, m_node->m_unix != 0,
                                     IsEditionTraceEnabled(), m_execution_params))
            return FALSE;
        new_dbg_str(kConsoleTraceMask, "%s: command line [%s]\n", kPasswordUtilCaption,
                    Utf8(m_execution_params).c_str());
    }
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::Run() {
    GUI_ASSERT_RET(m_node != nullptr && m_run_conf != nullptr, FALSE);
    JoinWorker();
    if (!PrepareNames()) return FALSE;
    if (!SetPasswordUtilConfOnServer(FALSE)) {
        new_dbg_str(kConsoleTraceMask, "%s: the parameters could not be sent\n",
                    kPasswordUtilCaption);
        return FALSE;
    }
    m_data._session = Session();
    m_data._status = es_in_progress;
    m_data._exe = m_remote_exe;
    m_data._params = m_execution_params;
    m_data._report_remote_filename = m_remote_report_file;
    m_data._exit_filename = m_remote_exit_file;
    m_data._user_exit_filename = m_remote_user_exit_file;
    m_data._report_local_filename = m_local_report_file;
    m_data._params_remote_filename = m_remote_params_file;
    m_data._bNewExecutionVersion = m_new_execution_version;
    m_data._report_ctrl = m_report_box;
    new_dbg_str(kConsoleTraceMask, "executing <%s> with <%s> \n", Utf8(m_remote_exe).c_str(),
                Utf8(m_execution_params).c_str());
    auto worker = std::make_shared<CToolsRunWorker>(
        "PasswordUtilityExecutionDebug", [data = &m_data] { return RunPasswordUtilWorker(data); });
    if (!worker->Start()) {
        CheckError(this, "Changing password failure.", kPasswordUtilCaption, TRUE, kErrorBox, TRUE);
        return FALSE;
    }
    m_worker = worker;
    return TRUE;
}

bool CVxAdminToolsPasswordUtilWizard::IsWorkerRunning() const {
    return m_worker != nullptr && m_worker->GetState() != ui::Waitable::State::kEnded;
}

void CVxAdminToolsPasswordUtilWizard::JoinWorker() {
    if (m_worker == nullptr) return;
    while (!m_worker->WaitForEnd(std::chrono::seconds(1))) {
    }
    m_worker.reset();
}

void CVxAdminToolsPasswordUtilWizard::SetRunAbort(BOOL abort) {
    SetAbort(abort);
    m_data._abort = abort != FALSE;
}

void CVxAdminToolsPasswordUtilWizard::ResetExecutionState() {
    JoinWorker();
    m_data.Reset();
    ClearReports();
}

void CVxAdminToolsPasswordUtilWizard::DeleteOnHost(const CString& path) {
    nodelink_session* session = Session();
    if (path.empty() || session == nullptr) return;
    std::string remote = Utf8(path);
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    ui::RunBlocking([&] { return calls.deleteFile(session, remote.c_str()); });
}

void CVxAdminToolsPasswordUtilWizard::ClearReports() {
    GuiDeletePlainFile(m_local_report_file);
    m_local_report_file.clear();
    m_execution_params.clear();
    GUI_ASSERT(Session() != nullptr);
    if (m_keep_report == 0) DeleteOnHost(m_remote_report_file);
    m_remote_report_file.clear();
    DeleteOnHost(m_remote_exit_file);
    DeleteOnHost(m_remote_user_exit_file);
}

void CVxAdminToolsPasswordUtilWizard::SetReportCtrl(wxTextCtrl* control) {
    GUI_ASSERT_QUIT(control != nullptr);
    if (control != m_report_ctrl) {
        auto shown = std::make_shared<CString>();
        control->Bind(ui::EVT_CONSOLE_MESSAGE, [control, shown](ui::MessageEvent& event) {
            HandleBoxMessage(control, shown, event);
        });
        m_report_ctrl = control;
    }
    // The page emptied the box: what it was given starts anew.
    ui::SendToWindow(ui::WindowRef(control), ui::ThreadMessage{kBoxEmptied, 0, 0});
    m_report_box = std::make_shared<ReportBoxLink>(control);
}

BOOL CVxAdminToolsPasswordUtilWizard::KillProcess() {
    if (m_worker == nullptr) return TRUE;
    CString local = m_local_user_exit_file;
    CString remote = m_remote_user_exit_file;
    wxBusyCursor wait;
    const bool running = m_data._status.load() == es_in_progress;
    ui::RunBlocking([&] { KillPasswordUtilRun(&m_data, local, remote); });
    // The box says what the stop did, after the report it last fetched.
    if (m_report_box != nullptr && m_report_box->Exists()) {
        m_report_box->AppendText(
            running ? "\n--> Stopped at your request: the change password utility was told to "
                      "end; the report above shows what it did before it ended.\n"
                    : "\n--> Stopped at your request: the run had already ended.\n",
            false);
    }
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::SetValuesInConf(BOOL bInDefaults) {
    conf_handle* handle = bInDefaults ? m_defaults_conf : m_run_conf;
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    CStringArray hosts = m_PageMachines.GetHostNames();
    const CVxAdminToolsWizardPswUtilCredentials& page = m_PageCredentials;
    BOOL filled = bInDefaults ? FillPasswordUtilConf(handle, hosts, page.m_user, page.m_domain,
                                                     nullptr, nullptr)
                              : FillPasswordUtilConf(handle, hosts, page.m_user, page.m_domain,
                                                     &page.m_old_password, &page.m_new_password);
    if (!filled) {
        Fail(GuiFormat(0));
        return FALSE;
    }
    return TRUE;
}

BOOL CVxAdminToolsPasswordUtilWizard::SetPasswordUtilConfOnServer(BOOL bInDefaults) {
    conf_handle* handle = bInDefaults ? m_defaults_conf : m_run_conf;
    const CString& local = bInDefaults ? m_local_defaults_file : m_local_params_file;
    const CString& remote = bInDefaults ? m_remote_defaults_file : m_remote_params_file;
    GUI_ASSERT_RET(handle != nullptr, FALSE);
    if (!SetValuesInConf(bInDefaults)) {
        new_dbg_str(kConsoleTraceMask, "%s: SetValuesInConf failed\n", kPasswordUtilCaption);
        return FALSE;
    }
    int written = conf_write(handle, Utf8(local).c_str());
    // The run's handle keeps no password once its file is written.
    if (!bInDefaults) DropPasswordUtilSecrets(handle);
    if (written != 1) {
        Fail(GuiFormat(0));
        if (!bInDefaults) GuiDeletePlainFile(local);
        return FALSE;
    }
    GUI_ASSERT_RET(!remote.empty(), FALSE);
    nodelink_session* session = Session();
    std::string localPath = Utf8(local), remotePath = Utf8(remote);
    const PasswordUtilCalls& calls = PasswordUtilRemote();
    int sent = ui::RunBlocking(
        [&] { return calls.putFile(session, localPath.c_str(), remotePath.c_str()); });
    // The parameters hold the passwords: no copy stays here.
    if (!bInDefaults) GuiDeletePlainFile(local);
    if (sent != 1) {
        new_dbg_str(kConsoleTraceMask, "%s: put of [%s] failed\n", kPasswordUtilCaption,
                    remotePath.c_str());
        return FALSE;
    }
    return TRUE;
}

void CVxAdminToolsPasswordUtilWizard::OnSavePrompt() {
    if (!SetPasswordUtilConfOnServer(TRUE))
        new_dbg_str(kConsoleTraceMask, "%s: the defaults could not be stored\n",
                    kPasswordUtilCaption);
}

int CVxAdminToolsPasswordUtilWizard::DoModal() {
    int result = CNewWizDialog::DoModal();
    OnDestroy();
    return result;
}

void CVxAdminToolsPasswordUtilWizard::OnCancel() {
    // A run still going ends at its worker's next look at the flag.
    m_data._abort = true;
    CNewWizDialog::OnCancel();
}

void CVxAdminToolsPasswordUtilWizard::OnDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    m_data._abort = true;
    JoinWorker();
    m_data._report_ctrl.reset();
    m_report_box.reset();
    if (m_run_conf != nullptr) conf_free_handle(&m_run_conf);
    if (m_defaults_conf != nullptr) conf_free_handle(&m_defaults_conf);
    for (const CString* local : {&m_local_defaults_file, &m_local_report_file, &m_local_params_file,
                                 &m_local_user_exit_file}) {
        if (!local->empty()) GuiDeletePlainFile(*local);
    }
    DeleteOnHost(m_remote_params_file);
    if (m_keep_report == 0) DeleteOnHost(m_remote_report_file);
    DeleteOnHost(m_remote_exit_file);
    DeleteOnHost(m_remote_user_exit_file);
    // A report kept in the run's directory keeps the directory too.
    if (m_host != nullptr && m_run_dir.IsMade() && !(m_keep_report != 0 && m_report_in_run_dir)) {
        HostCalls& host = *m_host;
        ui::RunBlocking([&] { m_run_dir.Remove(host); });
    }
}

int RunPasswordUtilWizard(CTreeNode* node, wxWindow* parent) {
    GUI_ASSERT_RET(node != nullptr, IDCANCEL);
    CVxAdminToolsPasswordUtilWizard wizard(parent);
    wizard.m_node = node;
    // Without its pages the wizard would open empty.
    if (!wizard.AddPages()) return IDCANCEL;
    return wizard.DoModal();
}
