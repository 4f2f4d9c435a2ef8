#include "shell/communication.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "core/shell/stringu.h"
#include "joblists/new_detail.h"
#include "keytables.h"
#include "nodelink.h"
#include "shell/center_paths.h"
#include "shell/check_error.h"
#include "shell/connecting_thread.h"
#include "shell/connection_defaults.h"
#include "shell/controller_list.h"
#include "shell/dialog_groups.h"
#include "shell/local_files.h"
#include "shell/replicationutil.h"
#include "shell/server_dialog.h"
#include "shell/window_text.h"
#include "ui/stacking.h"
#include "ui/threads.h"

namespace {

// The kinds of client the connection server knows the console by: the
// console's own connections log on as its edition (the server then tells
// an administrator so, and makes the scheduler session of the account's
// rights), and the administration console's to the hosts of its tree (for
// which the server sets the administrator's rights and refuses anyone
// else). Without an edition the console logs on as NVO's.
constexpr int kConsoleApplicationId = kEditionNVO;
constexpr int kOrganizerApplicationId = 16384;
constexpr int kFallbackPort = 2837;
constexpr int kConnectTimeoutSeconds = 15;
constexpr int kContinuousRestartTries = 30;
constexpr const char* kSaveSettingsValue = "SaveSettings";
constexpr const char* kPrevSettingsVariable = "VX_PREV_SETTINGS_FILE";

std::mutex g_runnerLock;
CCommunication::ConnectRunner g_runner;

class Trace {
  public:
    explicit Trace(const char* operation) : operation_(operation) {
        new_dbg_str(kConsoleTraceMask, "->CCommunication::%s\n", operation_);
    }
    ~Trace() { new_dbg_str(kConsoleTraceMask, "<-CCommunication::%s\n", operation_); }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

  private:
    const char* operation_;
};

std::string Utf8(const CString& text) {
    return std::string(text.utf8_str().data());
}

void FreeSession(nodelink_session* session) {
    nodelink_disconnect(session);
    nodelink_free_session(session);
    nodelink_free_session_handle(session);
}

// The connect on the connecting worker, the progress window shown unless
// not wanted. A connect given up by the wait leaves the session to the
// worker, which frees it when the connect returns (*abandoned set).
int RunConnect(const CString& server, BOOL showProgress, wxWindow* owner, nodelink_session* session,
               bool* abandoned) {
    *abandoned = false;
    auto connect = [session] { return nodelink_connect(session); };
    CCommunication::ConnectRunner runner;
    {
        std::lock_guard lock(g_runnerLock);
        runner = g_runner;
    }
    if (runner) return runner(connect);
    return CConnectingThread::RunConnect(
        server, kConnectingToCenter, showProgress, owner, connect,
        [session] { FreeSession(session); }, abandoned);
}

// The client library's refusal of a password over a plain connection
// names the setting; the operator's way out is the dialog's SSL box.
CString ExplainFailure(const CString& error) {
    CString text = error;
    if (text.Find("AllowPlainLogon") != wxNOT_FOUND) {
        text +=
            "\nSwitch on \"Use SSL\" (Options >>) in the connection dialog to connect over SSL.";
    }
    return text;
}

// The hand-off file: a regular file of this user's, 0600, in a directory of
// this user's that nobody else may write.
int OpenHandOffFile(const std::string& path, int* directory, std::string* name) {
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (folder.empty()) folder = "/";
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    *directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat facts {};
    if (*directory < 0 || fstat(*directory, &facts) != 0) {
        err_set_error(kGuiTextMessage, "the settings file's directory cannot be opened");
        return -1;
    }
    if (facts.st_uid != geteuid() || (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        err_set_error(kGuiTextMessage,
                      "the settings file's directory is not the user's own or others may write it");
        return -1;
    }
    int fd = openat(*directory, name->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err_set_error(kGuiTextMessage, "the settings file cannot be opened (or it is a link)");
        return -1;
    }
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_uid != geteuid() ||
        (facts.st_mode & 07777) != 0600) {
        close(fd);
        err_set_error(kGuiTextMessage,
                      "the settings file is not a regular file of the user's with mode 0600");
        return -1;
    }
    return fd;
}

// The application's top window; none in a process without windows.
wxWindow* TopWindow() {
    wxWindow* top = wxTheApp != nullptr && wxTheApp->IsGUI() ? wxTheApp->GetTopWindow() : nullptr;
    // The help window (the first window there is, when no console window
    // is set yet) is no window a connection is asked from.
    return ui::IsWindowApart(top) ? nullptr : top;
}

// A dialog of the connection given no window to be shown over stands
// alone: the toolkit would otherwise put a modal dialog without a parent
// over whichever window is active then (the help viewer the operator
// opened from the connection dialog, say).
template <typename DialogType>
class OverOpener : public DialogType {
  public:
    using DialogType::DialogType;
    BOOL OnInitDialog() override {
        if (this->GetParent() == nullptr) {
            this->SetWindowStyleFlag(this->GetWindowStyleFlag() | wxDIALOG_NO_PARENT);
        }
        return DialogType::OnInitDialog();
    }
};

// The same entry, the default port written either way; the passwords are
// compared where they are, never copied or shown.
bool SameEntry(const CControllerObject& one, const CControllerObject& other) {
    auto port = [](int value) { return value > 0 ? value : CCommunication::DefaultPort(); };
    return one.m_center == other.m_center && one.m_user == other.m_user &&
           one.m_password == other.m_password && one.m_domain == other.m_domain &&
           (one.m_useSsl != 0) == (other.m_useSsl != 0) &&
           (one.m_useAlternatePort != 0) == (other.m_useAlternatePort != 0) &&
           port(one.m_port) == port(other.m_port);
}

class ConnectionErrorDialog : public ui::Dialog {
  public:
    ConnectionErrorDialog(wxWindow* parent, const CString& text)
        : ui::Dialog(IDD_CONNECTION_ERROR, parent), text_(text) {
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(kErrorRestart); }, kErrorRestart);
    }
    BOOL OnInitDialog() override {
        ui::Dialog::OnInitDialog();
        if (auto* label = dynamic_cast<wxStaticText*>(GetDlgItem(IDC_CONNECTION_ERROR_TEXT))) {
            // An error stack's closing line break is no line of the text.
            CString shown = ReplaceTextJ5ToQMT(text_);
            label->SetLabel(shown.Trim(true));
            label->Wrap(label->GetSize().x);
            FitTextHeight(label);
        }
        ReplaceWindowTextJ5ToQMT(this);
        return TRUE;
    }

  private:
    // The template's text box holds several lines: a short error would
    // leave an empty band above the buttons, a long one would be cut. The
    // box takes the wrapped text's height and the buttons and the dialog
    // follow it.
    void FitTextHeight(wxStaticText* label) {
        // The toolkit's best size of a sized label is its size: the
        // wrapped lines are measured.
        wxClientDC dc(label);
        dc.SetFont(label->GetFont());
        const int wanted = dc.GetMultiLineTextExtent(label->GetLabelText()).y;
        const int change = wanted - label->GetSize().y;
        if (change == 0) return;
        label->SetSize(label->GetSize().x, wanted);
        MoveWindows(0, change, {IDOK, kErrorRestart, IDCANCEL}, this);
        wxSize client = GetClientSize();
        SetClientSize(client.x, client.y + change);
    }

    CString text_;
};

}  // namespace

int ShowConnectionErrorDialog(wxWindow* parent, const CString& text) {
    OverOpener<ConnectionErrorDialog> dialog(parent, text);
    switch (dialog.DoModal()) {
        case IDOK:
            return kErrorConnect;
        case kErrorRestart:
            return kErrorRestart;
        default:
            return kErrorGiveUp;
    }
}

CCommunication::ConnectRunner CCommunication::SetConnectRunner(ConnectRunner runner) {
    std::lock_guard lock(g_runnerLock);
    std::swap(g_runner, runner);
    return runner;
}

// The outermost connect of a connection takes the window its dialogs are
// shown over; the connects it runs inside (the dialog again after an error,
// a restart's fallback to the dialog) keep it.
class CCommunication::ConnectScope {
  public:
    explicit ConnectScope(CCommunication& communication) : communication_(communication) {
        if (communication_.m_connectDepth++ > 0) return;
        communication_.m_saveAnswer = 0;  // a new connect is asked anew
        // A query thread's connection shows no window.
        if (!ui::IsMainThread()) return;
        communication_.m_opener = TopWindow();
        communication_.m_openerTaken = TRUE;
        // The boxes raised meanwhile without a window (a list that cannot
        // be saved, a password that cannot be enciphered) go over it too.
        boxes_.emplace(communication_.Opener());
    }
    ~ConnectScope() { --communication_.m_connectDepth; }
    ConnectScope(const ConnectScope&) = delete;
    ConnectScope& operator=(const ConnectScope&) = delete;

  private:
    CCommunication& communication_;
    std::optional<ui::OwnerScope> boxes_;
};

wxWindow* CCommunication::Opener() const {
    if (!ui::IsMainThread()) return nullptr;
    if (!m_openerTaken) return TopWindow();
    // A window that went meanwhile, or is no longer shown, is no window to
    // be shown over.
    return ui::StillShown(m_opener);
}

CCommunication::CCommunication() {
    m_port = DefaultPort();
}

CCommunication::~CCommunication() {
    Disconnect();
    WipeText(m_password);
}

int CCommunication::DefaultPort() {
    uint16_t port = 0;
    ErrorStackKeeper keep;
    return keytables_get_connhub_port_number(&port) && port != 0 ? port : kFallbackPort;
}

int CCommunication::ConnectionPort() const {
    return PortReached(m_useAlternatePort, m_port);
}

int CCommunication::PortReached(int useAlternatePort, int port) {
    return useAlternatePort && port > 0 && port <= 65535 ? port : DefaultPort();
}

BOOL CCommunication::IsConnected() {
    if (m_session == nullptr) return FALSE;
    if (nodelink_session_connected(m_session)) return TRUE;
    // The center went away under an open session: the console reconnects.
    m_userNeedsToReconnect = TRUE;
    return FALSE;
}

CControllerDoc* CCommunication::LoadControllerDoc() {
    if (!m_pControllerDoc) {
        m_pControllerDoc = std::make_unique<CControllerDoc>();
        if (!m_pControllerDoc->LoadControllerList()) {
            CheckError(nullptr, "Error in reading the connection list.", "Communication", TRUE,
                       MB_OK | MB_ICONSTOP, FALSE);
        }
    }
    return m_pControllerDoc.get();
}

int CCommunication::ApplicationId() const {
    if (m_connectionType == kConnectionNode || m_logsOnAsOrganizer) return kOrganizerApplicationId;
    const int edition = GetAppType();
    return edition == kEditionQMT || edition == kEditionJ5 || edition == kEditionNVO
               ? edition
               : kConsoleApplicationId;
}

BOOL CCommunication::OpenSession() {
    Disconnect();
    m_session = nodelink_allocate_session(ApplicationId());
    if (m_session == nullptr) return FALSE;
    std::string host = Utf8(m_server);
    std::string user = Utf8(m_user);
    std::string password = Utf8(m_password);
    std::string domain = Utf8(m_domain);
    // No password at all lets a trusted local account log on without one.
    BOOL ready = nodelink_set_session_connect_info(m_session, host.c_str(), ConnectionPort()) &&
                 nodelink_set_session_credentials(m_session, user.c_str(),
                                                  password.empty() ? nullptr : password.c_str(),
                                                  domain.empty() ? nullptr : domain.c_str()) &&
                 nodelink_set_session_connect_timeout(m_session, kConnectTimeoutSeconds);
    WipeText(password);
    if (ready) {
        ready = m_useSsl ? nodelink_set_session_ssl(m_session, 1, 0, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr)
                         : nodelink_set_session_use_ssl(m_session, 0);
    }
    CString workDirectory;
    if (ready && GetConsoleWorkDirectory(workDirectory)) {
        nodelink_set_session_temp_dir(m_session, Utf8(workDirectory).c_str());
    }
    return ready;
}

BOOL CCommunication::ConnectSession() {
    Trace trace("ConnectSession");
    err_clear_error_stack();
    BOOL connected = OpenSession();
    if (connected) {
        bool abandoned = false;
        connected =
            RunConnect(m_server, m_showConnectionProgress && m_connectionType != kConnectionQuery,
                       Opener(), m_session, &abandoned);
        if (abandoned) m_session = nullptr;  // the worker frees it
    }
    if (!connected) {
        m_lastError = ExplainFailure(CStringU(err_get_error_msg()));
        new_dbg_str(kConsoleTraceMask, "CCommunication : connecting to [%s] failed\n%s\n",
                    Utf8(m_server).c_str(), err_get_error_msg());
        Disconnect();
        return FALSE;
    }
    m_offline = FALSE;
    m_userNeedsToReconnect = FALSE;
    m_lastError.clear();
    if (m_connectionType == kConnectionConsole) {
        // A loss of this connection is told again, once.
        ResetCenterNotConnectedNotice();
        SetLastCenter(m_server);
    }
    ReadCenterFacts();
    return TRUE;
}

void CCommunication::ReadCenterFacts() {
    ErrorStackKeeper keep;  // what the center does not tell is not an error
    m_remoteVersion = 0;
    nodelink_get_remote_version(m_session, &m_remoteVersion);
    const char* os = nodelink_get_os_version_string(m_session);
    m_osVersion = CStringU(os != nullptr ? os : "");
    m_unixCenter = nodelink_is_controller_unix(m_session) ? TRUE : FALSE;
    m_linuxCenter = ::IsLinuxCenter(m_session) ? TRUE : FALSE;
    m_dirSeparator = m_unixCenter ? "/" : "\\";
    m_administrator = nodelink_is_administrator(m_session) ? TRUE : FALSE;
    nodelink_version_record record{};
    if (nodelink_get_controller_version(m_session, &record)) {
        m_serverVersionText = CStringU(record.version_text);
    }
    m_metabaseAsked = 0;
    SetControllerTime();
    CheckSchedulerConnected();
}

void CCommunication::Disconnect() {
    if (m_session != nullptr) {
        FreeSession(m_session);
        m_session = nullptr;
    }
    m_controllerTime = 0;
    m_minutesFromGmt = 781;
    m_dst = 0;
    m_metabaseAsked = 0;
}

int CCommunication::ShowConnectionDialog() {
    OverOpener<CServerDialog> dialog(Opener());
    dialog.m_pCommunication = this;
    dialog.m_hostMode = m_connectionType == kConnectionNode ? 1 : 0;
    dialog.m_center = m_server;
    dialog.m_user = m_user;
    dialog.m_password = m_password;
    dialog.m_domain = m_domain;
    dialog.m_useSsl = m_useSsl;
    dialog.m_useAlternatePort = m_useAlternatePort;
    dialog.m_port = m_port > 0 ? m_port : DefaultPort();
    int result = dialog.DoModal();
    if (result == IDOK) {
        m_server = dialog.m_center;
        m_user = dialog.m_user;
        m_password = dialog.m_password;
        m_domain = dialog.m_domain;
        m_useSsl = dialog.m_useSsl;
        m_useAlternatePort = dialog.m_useAlternatePort;
        m_port = dialog.m_port;
    }
    WipeText(dialog.m_password);
    return result;
}

int CCommunication::Connect() {
    Trace trace("Connect");
    ConnectScope scope(*this);
    for (;;) {
        int result = ShowConnectionDialog();
        if (result == IDCANCEL) return kConnectCancelled;
        if (result == IDOFFLINE) {
            m_offline = TRUE;
            return kConnectFailed;
        }
        if (result != IDOK) return kConnectFailed;
        for (;;) {
            if (ConnectSession()) {
                ApplySaveChoice();
                return kConnectDone;
            }
            int answer = DisplayError(m_lastError);
            if (answer == kErrorRestart) continue;
            if (answer == kErrorConnect) break;
            return kConnectFailed;
        }
    }
}

BOOL CCommunication::TakeDefaultConnection() {
    std::string center;
    if (ReadUserValue(CenterValueName(), center, TRUE) && !center.empty()) {
        if (CControllerDoc* list = LoadControllerDoc()) {
            for (const CControllerObject& entry : list->GetList()) {
                if (entry.m_center.CmpNoCase(CStringU(center.c_str())) != 0) continue;
                m_server = entry.m_center;
                m_user = entry.m_user;
                m_password = entry.m_password;
                m_domain = entry.m_domain;
                m_useSsl = entry.m_useSsl;
                m_useAlternatePort = entry.m_useAlternatePort;
                m_port = entry.m_port > 0 ? entry.m_port : DefaultPort();
                return TRUE;
            }
        }
    }
    BOOL useSsl = m_useSsl;
    BOOL useAlternatePort = m_useAlternatePort;
    ErrorStackKeeper keep;  // no default connection yet is the ordinary case
    if (!GetRegistryConnectionDefaults(m_server, m_user, m_password, m_domain, useSsl,
                                       useAlternatePort, m_port)) {
        return FALSE;
    }
    m_useSsl = useSsl;
    m_useAlternatePort = useAlternatePort;
    if (m_port <= 0) m_port = DefaultPort();
    return TRUE;
}

int CCommunication::StartCommunication() {
    Trace trace("StartCommunication");
    ConnectScope scope(*this);
    m_offline = FALSE;
    CheckSaveFlags();
    if (m_connectionType == kConnectionConsole) LoadControllerDoc();
    BOOL showDialog = FALSE;
    if (m_connectionType == kConnectionNode) {
        showDialog = m_server.empty() || m_user.empty() || m_password.empty() || m_prompt;
    } else if (m_prevSettingsTaken) {
        m_prevSettingsTaken = FALSE;
        showDialog = m_server.empty() || m_user.empty();
    } else {
        TakeDefaultConnection();
        GetRegistryShowFlag(m_showSettings);
        showDialog = m_showSettings || m_server.empty() || m_user.empty();
    }
    int result = kConnectFailed;
    if (showDialog) {
        result = Connect();
    } else {
        for (;;) {
            if (ConnectSession()) {
                ApplySaveChoice();
                result = kConnectDone;
                break;
            }
            int answer = DisplayError(m_lastError);
            if (answer == kErrorRestart) continue;
            if (answer == kErrorConnect) result = Connect();
            break;
        }
    }
    if (result == kConnectCancelled) return -1;
    // A connected session goes on when its settings could not be saved:
    // the operator was told, and loses only what was not saved.
    if (result == kConnectDone) return 1;
    return m_offline ? 1 : 0;
}

BOOL CCommunication::RestartCommunication(BOOL continuous) {
    Trace trace("RestartCommunication");
    ConnectScope scope(*this);
    int tries = continuous || m_continuousRestart ? kContinuousRestartTries : 1;
    for (;;) {
        for (int attempt = 0; attempt < tries; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(m_restartIntervalMs));
            }
            if (ConnectSession()) return TRUE;
        }
        int answer = DisplayError(m_lastError);
        if (answer == kErrorRestart) continue;
        if (answer == kErrorConnect) return Connect() == kConnectDone ? TRUE : FALSE;
        return FALSE;
    }
}

void CCommunication::SetNodeConnection(const CString& host, const CString& user,
                                       const CString& password, const CString& domain, BOOL useSsl,
                                       BOOL useAlternatePort, int port, BOOL prompt, int saveFlags,
                                       BOOL showProgress) {
    m_connectionType = kConnectionNode;
    m_server = host;
    m_user = user;
    m_password = password;
    m_domain = domain;
    m_useSsl = useSsl;
    m_useAlternatePort = useAlternatePort;
    m_port = port > 0 ? port : DefaultPort();
    m_prompt = prompt;
    m_saveFlags = saveFlags;
    m_showConnectionProgress = showProgress;
}

void CCommunication::CopyCredentials(const CCommunication& other) {
    m_server = other.m_server;
    m_user = other.m_user;
    m_password = other.m_password;
    m_domain = other.m_domain;
    m_useSsl = other.m_useSsl;
    m_useAlternatePort = other.m_useAlternatePort;
    m_port = other.m_port;
}

BOOL CCommunication::CheckPrevSettings() {
    Trace trace("CheckPrevSettings");
    const char* variable = std::getenv(kPrevSettingsVariable);
    if (variable == nullptr || *variable == '\0') return FALSE;
    std::string path = variable;
    // Read once: a console started later from this one must not take it.
    unsetenv(kPrevSettingsVariable);
    int directory = -1;
    std::string name;
    int fd = OpenHandOffFile(path, &directory, &name);
    BOOL taken = FALSE;
    CControllerObject first;
    if (fd >= 0) {
        std::string view = "/proc/self/fd/" + std::to_string(fd);
        taken = LoadControllerDoc()->AddNewControllerFromFile(view.c_str(), &first);
        close(fd);
        unlinkat(directory, name.c_str(), 0);
    }
    if (directory >= 0) close(directory);
    if (!taken) {
        CheckError(nullptr, "Error in retrieving connection last settings.", "Communication", TRUE,
                   MB_OK | MB_ICONSTOP, FALSE);
        return FALSE;
    }
    m_server = first.m_center;
    m_user = first.m_user;
    m_password = first.m_password;
    m_domain = first.m_domain;
    m_useSsl = first.m_useSsl;
    m_useAlternatePort = first.m_useAlternatePort;
    m_port = first.m_port > 0 ? first.m_port : DefaultPort();
    m_prevSettingsTaken = TRUE;
    return TRUE;
}

int CCommunication::CheckSaveFlags() {
    if (m_connectionType == kConnectionNode) return m_saveFlags;
    if (m_connectionType == kConnectionQuery) return m_saveFlags = kSaveNever;
    std::string text;
    if (!ReadUserValue(kSaveSettingsValue, text, TRUE)) {
        WriteUserValue(kSaveSettingsValue, "+confirm");
        return m_saveFlags = kSaveConfirm | kSaveAutomatic;
    }
    int flags = 0;
    std::string_view word = text;
    if (!word.empty() && word.front() == '+') {
        flags |= kSaveAutomatic;
        word.remove_prefix(1);
    }
    if (word == "always") {
        flags |= kSaveAlways;
    } else if (word == "never") {
        flags |= kSaveNever;
    } else {
        flags |= kSaveConfirm;
    }
    return m_saveFlags = flags;
}

BOOL CCommunication::SetSaveRegistry(int flags) {
    m_saveFlags = flags;
    std::string text = (flags & kSaveAutomatic) ? "+" : "";
    text += (flags & kSaveAlways) ? "always" : (flags & kSaveNever) ? "never" : "confirm";
    return WriteUserValue(kSaveSettingsValue, text);
}

int CCommunication::ConfirmSaving() {
    OverOpener<CSaveMessage> prompt(Opener());
    prompt.m_mode = 2;
    switch (prompt.DoModal()) {
        case IDOK:
            return 1;
        case IDNOSAVE:
            return 2;
        default:
            return 0;
    }
}

int CCommunication::ConfirmSavingUnlessStored(const CControllerObject* stored) {
    if (m_saveAnswer != 0) return m_saveAnswer == 3 ? 0 : m_saveAnswer;
    // Nothing changed since the operator last saved this entry with its
    // password: nothing to ask.
    CControllerObject entry = SaveEntry();
    if (stored != nullptr && SameEntry(*stored, entry)) return 1;
    int choice = ConfirmSaving();
    m_saveAnswer = choice == 0 ? 3 : choice;
    return choice;
}

CControllerObject CCommunication::SaveEntry() const {
    CControllerObject entry;
    entry.m_center = m_server;
    entry.m_user = m_user;
    entry.m_password = m_password;
    entry.m_domain = m_domain;
    entry.m_useSsl = m_useSsl;
    entry.m_useAlternatePort = m_useAlternatePort;
    entry.m_port = m_port > 0 ? m_port : DefaultPort();
    return entry;
}

BOOL CCommunication::RepeatsOwnersConnection(const CCommunication& owner) const {
    if (&owner == this || m_connectionType != kConnectionNode) return FALSE;
    CControllerObject mine = SaveEntry();
    CControllerObject owners = owner.SaveEntry();
    return SameEntry(mine, owners) ? TRUE : FALSE;
}

BOOL CCommunication::ApplySaveChoice() {
    m_saveFailed = FALSE;
    m_saveAnswer = 0;
    if (m_connectionType == kConnectionQuery) return TRUE;
    int flags = CheckSaveFlags();
    if (!(flags & kSaveAutomatic)) return TRUE;
    // A host of the hosts tree is remembered in the console's own list.
    CCommunication* owner = this;
    if (m_connectionType == kConnectionNode && g_consoleGlobals.pCommunication != nullptr) {
        owner = g_consoleGlobals.pCommunication;
    }
    // The console's own settings again: the operator chose for them when
    // the console connected with them.
    if (RepeatsOwnersConnection(*owner)) return TRUE;
    CControllerDoc* list = owner->LoadControllerDoc();
    CControllerObject entry = SaveEntry();
    BOOL withPassword = FALSE;
    if (!m_password.empty()) {
        if (flags & kSaveConfirm) {
            // Asked of the list as it is stored (the list held in memory
            // also has what the connection dialog was opened with); a list
            // that cannot be read remembers nothing.
            ErrorStackKeeper keep;
            CControllerDoc stored;
            const CControllerObject* remembered =
                stored.LoadControllerList() ? stored.Find(entry.m_center) : nullptr;
            int choice = ConfirmSavingUnlessStored(remembered);
            if (choice == 0) return TRUE;
            withPassword = choice == 1;
        } else {
            withPassword = (flags & kSaveAlways) != 0;
        }
    }
    if (!withPassword) WipeText(entry.m_password);
    if (list->SetControllerList(entry)) return TRUE;
    CheckError(Opener(), "Settings were not saved", "Communication", TRUE, MB_OK | MB_ICONWARNING,
               FALSE);
    m_saveFailed = TRUE;
    return FALSE;
}

int CCommunication::DisplayError(const CString& text) {
    new_dbg_str(kConsoleTraceMask, "CCommunication::DisplayError : %s\n", Utf8(text).c_str());
    if (m_connectionType == kConnectionQuery) return kErrorGiveUp;
    if (g_consoleGlobals.captureMessages) {
        g_consoleGlobals.lastMessage = text;
        return kErrorGiveUp;
    }
    return ShowConnectionErrorDialog(Opener(), text);
}

BOOL CCommunication::CheckSchedulerConnected() {
    if (m_session == nullptr) return FALSE;
    int connected = 0;
    if (!nodelink_scheduler_connected(m_session, &connected)) {
        m_schedulerConnected = FALSE;
        return FALSE;
    }
    m_schedulerConnected = connected ? TRUE : FALSE;
    return TRUE;
}

int CCommunication::SetControllerTime() {
    if (m_session == nullptr) return 0;
    int time = 0;
    int minutes = 781;
    int dst = 0;
    if (!nodelink_get_controller_time(m_session, &time, &minutes, &dst)) return 0;
    m_controllerTime = time;
    m_minutesFromGmt = minutes;
    m_dst = dst;
    return 1;
}

CString CCommunication::GetControllerTimeString() {
    if (!IsConnected() || !SetControllerTime() || m_controllerTime < 1) return "N.A.";
    // The center's local time: its minutes from GMT are west of it.
    time_t local = m_controllerTime;
    if (m_minutesFromGmt < 781 && m_minutesFromGmt > -779) {
        local -= static_cast<time_t>(m_minutesFromGmt) * 60;
    }
    struct tm parts {};
    gmtime_r(&local, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &parts);
    return text;
}

CString CCommunication::GetControllerInformation() {
    if (m_offline) return "Center information: working offline.\n\n";
    if (!IsConnected()) return "Center information: not connected.\n\n";
    nodelink_version_record record{};
    if (nodelink_get_controller_version(m_session, &record)) {
        m_serverVersionText = CStringU(record.version_text);
    }
    return CString::Format(
        "Center information: \n\tName : %s\n\tVersion : %s\n\tOperating System : %s\n\n", m_server,
        m_serverVersionText, m_osVersion);
}

CString CCommunication::GetConsoleInformation() const {
    return CString::Format("Console information: \n\tVersion : %s\n\tBuild Date : %s %s\n\n",
                           GetEditionVersionText(), __DATE__, __TIME__);
}

// The version gates are in core/shell/communication_gates.cpp, beside the job
// records that use them.

BOOL CCommunication::IsMetabaseVersion() {
    if (m_offline) return TRUE;
    if (m_unixCenter) {
        m_metabaseErrorText = "IIS metabase jobs need a Windows center.";
        return FALSE;
    }
    if (!VersionAtLeast(2024, "IsMetabaseVersion")) {
        m_metabaseErrorText = "IIS metabase jobs need a center of version 2.024 or newer.";
        return FALSE;
    }
    if (!m_administrator) {
        m_metabaseErrorText = "IIS metabase jobs need a user who administers the center.";
        return FALSE;
    }
    if (!m_metabaseAsked && m_session != nullptr) {
        int allowed = 0;
        if (nodelink_is_allowing_iis_metabase(m_session, &allowed)) {
            m_metabaseAsked = 1;
            m_metabaseAllowed = allowed ? 1 : 0;
        }
    }
    if (!m_metabaseAllowed) {
        m_metabaseErrorText = "The center does not allow IIS metabase jobs.";
        return FALSE;
    }
    m_metabaseErrorText.clear();
    return TRUE;
}
