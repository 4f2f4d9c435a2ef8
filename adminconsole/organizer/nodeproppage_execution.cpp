#include "organizer/nodeproppage_execution.h"

#include <wx/textctrl.h>

#include "admintools/remote_dir_browser.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/organizer/host_tools_rules.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "core/shell/text_helpers.h"
#include "nodelink.h"
#include "organizer/host_tools.h"
#include "organizer/tree_node.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/help.h"
#include "shell/local_files.h"
#include "shell/menu_text_helpers.h"
#include "ui/data_exchange.h"
#include "ui/run_blocking.h"

namespace {

using ui::ControlKind;
using ui::ControlSpec;

// clang-format off
constexpr ControlSpec kExecutionControls[] = {
    {IDC_EXECUTION_COMMAND_GROUP, ControlKind::GroupBox, "&Command", true, 0, {7, 7, 366, 62}},
    {IDC_EXECUTION_COMMAND, ControlKind::RichEdit, "", true, 1, {14, 19, 290, 44}},
    {IDC_EXECUTION_RUN, ControlKind::DefPushButton, "&Run", true, 2, {310, 19, 56, 14}},
    {IDC_EXECUTION_UNDO, ControlKind::PushButton, "&Undo", false, 3, {310, 35, 56, 14}, ui::kControlHidden},
    {IDC_EXECUTION_LOAD, ControlKind::PushButton, "&Load...", false, 4, {310, 51, 56, 14}},
    {IDC_EXECUTION_REPORT_GROUP, ControlKind::GroupBox, "&Report", true, 5, {7, 74, 366, 150}},
    {IDC_EXECUTION_REPORT, ControlKind::Edit, "", true, 6, {14, 86, 290, 132},
     ui::kControlReadOnly | ui::kControlMultiline},
    {IDC_EXECUTION_CLEAR, ControlKind::PushButton, "&Clear", true, 7, {310, 86, 56, 14}},
    {IDCANCEL, ControlKind::PushButton, "&Cancel", true, 8, {254, 232, 56, 14}},
    {IDC_EXECUTION_HELP, ControlKind::PushButton, "&Help", false, 9, {317, 232, 56, 14}},
};
// clang-format on

constexpr ui::DialogTemplate kExecutionTemplate{IDD_NODE_EXECUTION, "Run Command Utility", 380, 253,
                                                kExecutionControls};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

CString StackText() {
    return CString::FromUTF8(err_get_error_msg());
}

}  // namespace

CAdminNodeDialog_Execution::CAdminNodeDialog_Execution(wxWindow* parent)
    : ui::Dialog(kExecutionTemplate, parent) {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonExecutionExecute(); }, IDC_EXECUTION_RUN);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonExecutionLoad(); }, IDC_EXECUTION_LOAD);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonExecutionClear(); }, IDC_EXECUTION_CLEAR);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonExecutionUndo(); }, IDC_EXECUTION_UNDO);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(kExecutionHelpTopic, this); },
        IDC_EXECUTION_HELP);
    Bind(wxEVT_HELP, [this](wxHelpEvent&) { ShowHelpTopic(kExecutionHelpTopic, this); });
    Bind(wxEVT_UPDATE_UI, &CAdminNodeDialog_Execution::OnUpdateButtons, this, IDC_EXECUTION_RUN);
    Bind(wxEVT_UPDATE_UI, &CAdminNodeDialog_Execution::OnUpdateButtons, this, IDC_EXECUTION_UNDO);
    Bind(wxEVT_UPDATE_UI, &CAdminNodeDialog_Execution::OnUpdateButtons, this, IDC_EXECUTION_CLEAR);
    Bind(wxEVT_CHAR_HOOK, &CAdminNodeDialog_Execution::OnCharHook, this);
}

CAdminNodeDialog_Execution::~CAdminNodeDialog_Execution() {
    DeleteLocalFiles();
}

void CAdminNodeDialog_Execution::DeleteLocalFiles() {
    GuiDeletePlainFile(m_local_filename_command);
    GuiDeletePlainFile(m_local_filename_log);
}

void CAdminNodeDialog_Execution::DoDataExchange(ui::DataExchange& dx) {
    DDX_Control(&dx, IDC_EXECUTION_COMMAND, m_richedit_command);
    m_edit_log = dynamic_cast<wxTextCtrl*>(FindWindow(IDC_EXECUTION_REPORT));
}

BOOL CAdminNodeDialog_Execution::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    CreateLocalFileNames();
    // The host runs whatever a connected user asks, with that user's
    // rights; the console offers it to administrators only (the flag the
    // connection server reported at logon).
    CCommunication* connection = m_node != nullptr ? m_node->GetConnection() : nullptr;
    m_administrator = connection != nullptr && connection->m_administrator;
    SetFocus();
    return FALSE;
}

void CAdminNodeDialog_Execution::CreateLocalFileNames() {
    CString name = m_node != nullptr ? m_node->m_name : CString();
    if (!GuiUniqueName(m_local_filename_command,
                       CString::Format("__em_node_execution_command_%s.cf", name), TRUE))
        return;
    GuiUniqueName(m_local_filename_log, CString::Format("__em_node_execution_log_%s.cf", name),
                  TRUE);
}

CString CAdminNodeDialog_Execution::CommandText() const {
    CString text;
    m_richedit_command.GetUnicodeText(text);
    return text;
}

CString CAdminNodeDialog_Execution::ReportText() const {
    return m_edit_log != nullptr ? m_edit_log->GetValue() : CString();
}

void CAdminNodeDialog_Execution::OnUpdateButtons(wxUpdateUIEvent& event) {
    switch (event.GetId()) {
        case IDC_EXECUTION_UNDO:
            event.Enable(m_richedit_command.CanUndo());
            break;
        case IDC_EXECUTION_RUN:
            event.Enable(m_administrator && !CommandText().empty());
            break;
        case IDC_EXECUTION_CLEAR:
            event.Enable(!ReportText().empty());
            break;
        default:
            break;
    }
}

void CAdminNodeDialog_Execution::OnCharHook(wxKeyEvent& event) {
    bool enter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    if (enter && FindFocus() == &m_richedit_command) {
        // Enter in the command box runs it rather than breaking the line.
        if (m_administrator && !CommandText().empty()) OnButtonExecutionExecute();
        return;
    }
    if (event.GetKeyCode() == WXK_F1) {
        ShowHelpTopic(kExecutionHelpTopic, this);
        return;
    }
    event.Skip();
}

void CAdminNodeDialog_Execution::OnButtonExecutionClear() {
    if (m_edit_log != nullptr) m_edit_log->Clear();
}

void CAdminNodeDialog_Execution::OnButtonExecutionUndo() {
    if (m_richedit_command.CanUndo()) m_richedit_command.Undo();
}

BOOL CAdminNodeDialog_Execution::ChooseExecutable(CString& path) {
    CRemoteDirBrowser browser(this);
    browser.m_session = NodeSession(m_node);
    browser.CRemoteDirDialog::m_title = "Select An Executable File";
    browser.m_flags = kExecutionBrowseFlags;
    browser.m_initial_path = m_last_path;
    if (browser.DoModal() != IDOK) return FALSE;
    CStringArray paths;
    std::vector<int> kinds;
    browser.GetSelectedItems(paths, kinds);
    if (paths.empty()) return FALSE;
    path = paths[0];
    return TRUE;
}

void CAdminNodeDialog_Execution::OnButtonExecutionLoad() {
    CString path;
    if (!ChooseExecutable(path)) return;
    TrimSpaces(path);
    m_last_path = path;
    if (path.Contains(" ")) path = "\"" + path + "\"";
    m_richedit_command.SetUnicodeText(path);
    m_richedit_command.SetFocus();
    m_richedit_command.SetInsertionPointEnd();
}

BOOL CAdminNodeDialog_Execution::GetUniqueLogFile(HostRunDirectory& runDir, CString& hostPath) {
    // The run's own directory: the connected user may not write the host's
    // logs directory, and nobody else may read this one.
    if (!runDir.Make()) {
        CheckError(this, "Failed to retrieve unique log on controller.\n", kExecutionCaption, TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        return FALSE;
    }
    hostPath =
        runDir.File(CString::Format("__em_node_execution_remote_node_%s.log", m_node->m_name));
    return TRUE;
}

void CAdminNodeDialog_Execution::AppendBlock(const CString& report, const CString& block) {
    if (m_edit_log == nullptr) return;
    m_edit_log->SetValue(AppendReportBlock(report, block));
    EditScrollEnd(m_edit_log);
}

void CAdminNodeDialog_Execution::OnButtonExecutionExecute() {
    CString command = CommandText();
    if (command.empty() || !m_administrator) {
        new_dbg_str(kConsoleTraceMask, "CAdminNodeDialog_Execution: nothing to run\n");
        return;
    }
    nodelink_session* session = NodeSession(m_node);
    if (session == nullptr) return;
    CString report = ReportText();
    GuiDeletePlainFile(m_local_filename_log);
    HostRunDirectory runDir(m_node);
    CString hostLog;
    if (!GetUniqueLogFile(runDir, hostLog)) return;
    RemoteCommand split = SplitRemoteCommand(command);
    std::string image = Utf8(split.image);
    std::string parameters = Utf8(split.parameters);
    std::string remote = Utf8(hostLog);
    std::string local = Utf8(m_local_filename_log);
    int ran = ui::RunBlocking([&] {
        return nodelink_execute(session, image.c_str(),
                                parameters.empty() ? nullptr : parameters.c_str(), 1,
                                remote.c_str(), local.c_str());
    });
    CString failure;
    if (ran == 1) {
        nodelink_delete_file(session, remote.c_str());
    } else {
        failure = StackText();
        int exists = 0;
        if (nodelink_file_exist(session, remote.c_str(), &exists) != 1) {
            AppendBlock(report, CString::Format("\nError in checking execution failure reason in "
                                                "log.\n%s\nExecution error: %s\n",
                                                StackText(), failure));
            nodelink_delete_file(session, remote.c_str());
            return;
        }
        if (exists && nodelink_get_file(session, remote.c_str(), local.c_str(), 0) != 1) {
            AppendBlock(report, CString::Format("\nError in receiving execution failure reason "
                                                "log.\n%s\nExecution error: %s\n",
                                                StackText(), failure));
            nodelink_delete_file(session, remote.c_str());
            return;
        }
        nodelink_delete_file(session, remote.c_str());
    }
    CString output;
    bool haveLog =
        GuiFileExist(m_local_filename_log) && StreamToString(m_local_filename_log, output);
    if (ran == 1 && haveLog) {
        AppendBlock(report, output);
        return;
    }
    CString block = CString::Format("\nError in executing command.\n%s\n",
                                    failure.empty() ? CString("By unknown reason.") : failure);
    // After a failure the program's own output tells the most.
    if (haveLog && !output.empty()) block += output;
    AppendBlock(report, block);
}

// The templates above, for the checks that go over every window.
namespace {
const ui::CataloguedTemplates g_catalogued_templates{&kExecutionTemplate};
}  // namespace
