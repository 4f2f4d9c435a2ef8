#include "organizer/email_config_test.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/utils.h>

#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "core/organizer/host_tools_rules.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_tools.h"
#include "organizer/tree_node.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/local_files.h"
#include "ui/run_blocking.h"

#define GUI_ASSERT_CAPTION "Email Tab"
#include "shell/replicationutil.h"

namespace {

constexpr unsigned kErrorBox = MB_OK | MB_ICONSTOP;
constexpr unsigned kInfoBox = MB_OK | MB_ICONINFORMATION;
constexpr unsigned kSaveQuestion = MB_YESNOCANCEL | MB_ICONQUESTION;
constexpr const char* kUnknownReason = "By unknown reason.";
constexpr const char* kTestFailed = "Error in testing email configuration.\n%s\n";
constexpr const char* kShowLogText = "Error in testing email configuration\n";

enum MailKey : int32_t { kSmtpHost = 2, kSmtpSender = 3, kFrom = 4, kTo = 5, kSubject = 6 };
constexpr int32_t kExitCode = 2;

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

CString StackText() {
    return CString::FromUTF8(err_get_error_msg());
}

// Into a file the test reserved (0600), never a new one.
bool WriteExisting(const CString& path, const std::string& text) {
    int fd = open(Utf8(path).c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

bool HasText(const CString& path) {
    CString text;
    return GuiFileExist(path) && StreamToString(path, text) && !text.empty();
}

// The local files of one test, reserved in the console's private directory
// and deleted when the test ends.
struct LocalFiles {
    CString configuration, command, senderLog, exitInfo;
    ~LocalFiles() {
        for (const CString* path : {&configuration, &command, &senderLog, &exitInfo})
            GuiDeletePlainFile(*path);
    }
    bool Reserve(const CString& extension) {
        return GuiUniqueName(configuration, "__em_email_config_test_mail.cf", TRUE) &&
               GuiUniqueName(command, "__em_email_config_local_setenv_bat" + extension, TRUE) &&
               GuiUniqueName(senderLog, "__em_email_config_mail_stack.log", TRUE) &&
               GuiUniqueName(exitInfo, "__em_email_config_exit.cf", TRUE);
    }
};

class MailTest {
  public:
    explicit MailTest(const MailTestRequest& request)
        : m_request(request), m_session(NodeSession(request.node)), m_runDir(request.node) {}
    ~MailTest() {
        if (m_test != nullptr) conf_free_handle(&m_test);
    }

    void Run();

  private:
    void Report(const CString& text, bool withStack = true) {
        CheckError(m_request.parent, text, kEmailTestCaption, withStack ? TRUE : FALSE, kErrorBox,
                   FALSE);
    }
    bool MakeTestHandle();
    bool RunOnHost();
    int ReadExitCode(bool& failed);
    void ShowSenderLog() {
        CheckErrorStreamToMessageBox(m_request.parent, kShowLogText, kEmailTestCaption,
                                     m_local.senderLog, kErrorBox);
    }
    void ReportSuccess();

    const MailTestRequest& m_request;
    nodelink_session* m_session;
    HostRunDirectory m_runDir;
    LocalFiles m_local;
    conf_handle* m_test = nullptr;
    bool m_unix = false;
    CString m_hostCommand, m_hostConfiguration, m_hostLog, m_hostExitInfo, m_program;
};

bool MailTest::MakeTestHandle() {
    if (conf_allocate_handle(&m_test) != 1 ||
        conf_set_table(m_test, get_MailConfigTable(), get_Num_MailConfigTable()) != 1 ||
        conf_copy_handle_by_table(m_request.pageHandle, m_test, get_MailConfigTable(),
                                  get_Num_MailConfigTable()) != 1)
        return false;
    CString recipients = m_request.to;
    recipients.Replace(",", "\n");
    recipients.Replace(";", "\n");
    std::vector<std::string> lines;
    for (const wxString& line : wxSplit(recipients, '\n', '\0')) {
        CString trimmed = line;
        trimmed.Trim(true).Trim(false);
        if (!trimmed.empty()) lines.push_back(Utf8(trimmed));
    }
    std::vector<char*> list;
    for (std::string& line : lines) list.push_back(line.data());
    list.push_back(nullptr);
    return conf_set_ml_string_field_by_const(m_test, kTo, list.data(), nullptr) == 1 &&
           conf_set_string_field_by_const(
               m_test, kSubject,
               "Vantorix tests email configuration for job <$job_id> status $status") == 1 &&
           conf_set_string_field_by_const(m_test, kSmtpHost, Utf8(m_request.smtpHost).c_str()) ==
               1 &&
           conf_set_string_field_by_const(m_test, kFrom, Utf8(m_request.sender).c_str()) == 1;
}

bool MailTest::RunOnHost() {
    std::string remoteLog = Utf8(m_hostLog);
    std::string localLog = Utf8(m_local.senderLog);
    GuiDeletePlainFile(m_local.senderLog);
    // The command file runs as a shell script's parameter, quoted as the
    // host splits parameters; another host runs the batch file itself.
    std::string image = m_unix ? "/bin/sh" : Utf8(m_hostCommand);
    std::string parameters;
    if (m_unix) {
        // The host splits parameters at blanks outside double quotes; the
        // run directory's path holds no double quote of its own.
        std::string path = Utf8(m_hostCommand);
        if (path.find('"') != std::string::npos) return false;
        parameters = "\"" + path + "\"";
    }
    return ui::RunBlocking([&] {
               return nodelink_execute(m_session, image.c_str(),
                                       parameters.empty() ? nullptr : parameters.c_str(), 1,
                                       remoteLog.c_str(), localLog.c_str());
           }) == 1;
}

// Exit Code from the sender's exit information; -1 when it left none.
int MailTest::ReadExitCode(bool& failed) {
    failed = false;
    int exists = 0;
    std::string host = Utf8(m_hostExitInfo);
    if (nodelink_file_exist(m_session, host.c_str(), &exists) != 1) {
        Report("Error in checking test results.");
        failed = true;
        return 0;
    }
    if (!exists) return -1;
    if (nodelink_get_file(m_session, host.c_str(), Utf8(m_local.exitInfo).c_str(), 0) != 1) {
        Report("Error in receiving test results.");
        failed = true;
        return 0;
    }
    conf_handle* exit = nullptr;
    int32_t code = 0;
    bool read = conf_allocate_handle(&exit) == 1 &&
                conf_set_table(exit, keytables_get_exit_info_table(),
                               keytables_get_exit_info_keys_number()) == 1 &&
                conf_read_file_to_handle(exit, Utf8(m_local.exitInfo).c_str()) == 1 &&
                conf_get_int_field_by_const(exit, kExitCode, &code) == 1;
    if (exit != nullptr) conf_free_handle(&exit);
    if (!read) {
        Report("Error in receiving test results.\nConfiguration module error");
        failed = true;
    }
    return code;
}

void MailTest::ReportSuccess() {
    CString text =
        "Email configuration test was successfully executed.\nPlease check your recipient's "
        "inbox.\n";
    if (!m_request.pageModified) {
        DisplayString(m_request.parent, text, kEmailTestCaption, kInfoBox);
        return;
    }
    text += "\nWould you like to save your email configuration settings?\n";
    if (DisplayString(m_request.parent, text, kEmailTestCaption, kSaveQuestion) == IDYES &&
        m_request.save)
        m_request.save();
}

void MailTest::Run() {
    if (m_request.node == nullptr || m_request.pageHandle == nullptr || m_session == nullptr)
        return;
    m_unix = nodelink_is_controller_unix(m_session) == 1;
    if (!MakeTestHandle()) return Report(GuiFormat(0));
    int at = m_request.sender.Find('@');
    if (at == wxNOT_FOUND) {
        Report(
            "Error in SMTP sender format (\"@\" is missing).\nA correct format is:  "
            "name@example.com\n",
            false);
        if (m_request.focusSender) m_request.focusSender();
        return;
    }
    if (conf_set_string_field_by_const(m_test, kSmtpSender,
                                       Utf8(m_request.sender.Mid(at + 1)).c_str()) != 1)
        return Report(GuiFormat(0));
    if (!m_local.Reserve(GetScriptExtension(m_unix ? TRUE : FALSE)))
        return Report("Error in retrieving unique local file name");
    if (conf_set_owner_only(m_test) != 1 ||
        conf_write(m_test, Utf8(m_local.configuration).c_str()) != 1)
        return Report(GuiFormat(0));
    conf_free_handle(&m_test);

    // The test's own directory on the host (0700): a fixed exit_info there
    // is this test's, and nobody else reads the configuration.
    if (!m_runDir.Make()) return Report("Error in retrieving remote working directory");
    m_hostConfiguration = m_runDir.File("__em_email_config_test_mail.cf");
    if (!GetControllerKeytablesFunction(m_session,
                                        CString::FromUTF8(keytables_get_email_application_name()),
                                        m_program, m_request.node->m_rootDir, 0))
        return Report("Error in retrieving test configuration file");
    m_hostLog = m_runDir.File("__em_email_config_mail_stack_remote.log");
    m_hostExitInfo = m_runDir.File("exit_info");
    m_hostCommand = m_runDir.File("__em_email_config_remote_setenv_bat" +
                                  GetScriptExtension(m_unix ? TRUE : FALSE));

    std::string script = BuildMailTestScript(
        m_unix, {Utf8(m_runDir.Path()), Utf8(m_program), Utf8(m_hostConfiguration)});
    if (script.empty() || !WriteExisting(m_local.command, script))
        return Report(CString::Format("Failed to open file <%s>\n", m_local.command));
    if (nodelink_put_file(m_session, Utf8(m_local.command).c_str(), Utf8(m_hostCommand).c_str(),
                          0) != 1)
        return Report("Failed to put email configuration file on server\n");
    GuiDeletePlainFile(m_local.command);
    if (nodelink_put_file(m_session, Utf8(m_local.configuration).c_str(),
                          Utf8(m_hostConfiguration).c_str(), 0) != 1)
        return Report("Failed to put test email configuration file on server\n");

    bool ran = RunOnHost();
    if (!ran) {
        CString failure = StackText();
        int exists = 0;
        std::string host = Utf8(m_hostLog);
        if (nodelink_file_exist(m_session, host.c_str(), &exists) != 1)
            return Report(
                CString::Format("Error in checking execution log.\nExecution error: %s", failure));
        if (exists &&
            nodelink_get_file(m_session, host.c_str(), Utf8(m_local.senderLog).c_str(), 0) != 1)
            return Report(
                CString::Format("Error in receiving execution log.\nExecution error: %s", failure));
        if (GuiFileExist(m_local.senderLog)) return ShowSenderLog();
        return Report(
            CString::Format(kTestFailed, failure.empty() ? CString(kUnknownReason) : failure));
    }
    bool failed = false;
    int exitCode = ReadExitCode(failed);
    if (failed) return;
    switch (ReadMailTestOutcome(exitCode, HasText(m_local.senderLog))) {
        case MailTestOutcome::kSent:
            return ReportSuccess();
        case MailTestOutcome::kShowSenderLog:
            return ShowSenderLog();
        case MailTestOutcome::kUnknownFailure:
            return Report(CString::Format(kTestFailed, kUnknownReason));
    }
}

}  // namespace

void RunMailConfigTest(const MailTestRequest& request) {
    wxBusyCursor wait;
    MailTest test(request);
    test.Run();
}
