// The console's connection to a center: one for the process (the
// console's own, g_consoleGlobals.pCommunication), one per host node of the
// administration console, one per query thread. It holds the settings of
// the connection (host, credentials, SSL, port), the client session while
// connected and what the center said of itself at connect (version,
// operating system, Unix or Linux, administrator, time), and runs the
// connect loops with the connection dialog and the "Connection Error"
// dialog.
//
// Password-saving flags (the user's SaveSettings value for the console's
// own connection): 1 confirm before saving a password, 2 always save it, 4
// never save it, 8 save the settings after a successful connection.
#pragma once

#include <functional>
#include <memory>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct nodelink_session;
class CControllerDoc;
class CControllerObject;
class wxWindow;

enum SaveFlag : int {
    kSaveConfirm = 1,
    kSaveAlways = 2,
    kSaveNever = 4,
    kSaveAutomatic = 8,
};

// The kinds of connection (SetConnectionType).
enum ConnectionType : int {
    kConnectionConsole = 0,  // the console's own: its flags from the registry
    kConnectionNode = 1,     // a host of the administration console's tree
    kConnectionQuery = 2,    // a query thread's own session: errors not shown
};

// Answers of the "Connection Error" dialog.
enum ConnectionErrorAnswer : int {
    kErrorGiveUp = 0,
    kErrorConnect = 1,  // show the connection dialog again
    kErrorRestart = 3,  // try again with the same settings
};

// Results of Connect.
enum ConnectResult : int {
    kConnectFailed = 0,
    kConnectDone = 1,
    kConnectCancelled = 2,
};

// The template of the "Connection Error" dialog: the error text, Connect
// (1), Restart (3), Cancel (2).
inline constexpr int IDD_CONNECTION_ERROR = 3950;
inline constexpr int IDC_CONNECTION_ERROR_TEXT = 3951;

class ADMINCONSOLE_API CCommunication {
  public:
    CCommunication();
    ~CCommunication();
    CCommunication(const CCommunication&) = delete;
    CCommunication& operator=(const CCommunication&) = delete;

    // TRUE while the session reports a connection; a session that lost its
    // center marks the connection as needing a reconnect.
    BOOL IsConnected();
    // The interactive loop: the connection dialog, the connect, again until
    // connected or given up, then the password-saving choice.
    int Connect();
    // Connects to the default, remembered or handed-over center, with the
    // dialog when needed: -1 when the operator cancelled, 0 when no
    // connection was made or the automatic save after it failed, another
    // value when the console may go on (connected or working offline).
    int StartCommunication();
    // Reconnects with the current settings; with continuous restart set a
    // failure is retried 30 times, m_restartIntervalMs apart, before the
    // operator is asked. TRUE when connected again.
    BOOL RestartCommunication(BOOL continuous = FALSE);
    // Ends and frees the session; the settings stay.
    void Disconnect();

    void SetNodeConnection(const CString& host, const CString& user, const CString& password,
                           const CString& domain, BOOL useSsl, BOOL useAlternatePort, int port,
                           BOOL prompt, int saveFlags, BOOL showProgress);
    void SetConnectionType(int type) { m_connectionType = type; }
    int GetConnectionType() const { return m_connectionType; }
    // The kind of client the connection server sees: a host of the
    // administration console's tree, and the administration console's own
    // session to its organizer once its window is open, connect as the
    // organizer (16384), which only administrators may, which carries their
    // rights and which needs no running scheduler on the host; every other
    // connection as the console's edition (1 QMT, 4096 J-5, 128 NVO and
    // without an edition), which tells an administrator so.
    int ApplicationId() const;
    // From now on this connection logs on as the organizer.
    void LogOnAsOrganizer() { m_logsOnAsOrganizer = TRUE; }
    // The connection settings and credentials of another connection.
    void CopyCredentials(const CCommunication& other);

    // Takes the host handed over by the console that started this one
    // (VX_PREV_SETTINGS_FILE) for the next StartCommunication.
    BOOL CheckPrevSettings();
    int CheckSaveFlags();
    BOOL SetSaveRegistry(int flags);
    int GetConnectFlags() const { return m_saveFlags; }
    // Asks in the password prompt whether the settings may be saved: 0 no,
    // 1 with the password, 2 without it.
    int ConfirmSaving();
    // The same for a store that holds `stored` for this connection now
    // (null: nothing), asked only when that is not the entry a save would
    // write: 1 without asking when it is (the password compared where it
    // is). The prompt is asked once for a connect: after the save of this
    // connect asked, its answer.
    int ConfirmSavingUnlessStored(const CControllerObject* stored);

    // The window this connection's dialogs, prompts and boxes are shown
    // over: the one the connection dialog is shown over, taken when the
    // outermost connect of this object began and kept for the prompts that
    // follow it; null when that window is gone or there was none (they
    // stand alone, over no other window). Before any connect, the
    // application's top window.
    wxWindow* Opener() const;
    // The operator's answer in the "Connection Error" dialog.
    int DisplayError(const CString& text);

    BOOL CheckSchedulerConnected();
    int SetControllerTime();
    CString GetControllerTimeString();
    CString GetControllerInformation();
    CString GetConsoleInformation() const;

    // Gates on the center's version; TRUE also while working offline.
    BOOL IsRemoteQMT2_2_J53_2_20_OCT_2003() const;  // 2.008 or newer
    BOOL IsRemoteQMT2_4_J53_4_NVO1_4() const;       // 2.015 or newer
    BOOL IsExecWindowVersion() const;               // newer than 2.017
    BOOL IsSortedUdlVersion() const;                // 2.019 or newer
    BOOL IsSkipSnapshotVersion() const;             // 2.022 or newer
    BOOL IsDailyConvertVersion() const;             // 2.027 or newer
    BOOL IsRollbackRTVersion() const;               // 2.027 or newer
    BOOL IsNewFilterVersion() const;                // newer than 2.014
    BOOL IsMetabaseVersion();
    void GetMetabaseErrorText(CString& text) const { text = m_metabaseErrorText; }

    // A center of this system on Linux (set at connect).
    BOOL IsLinuxCenter() const { return m_linuxCenter; }
    BOOL IsUnixCenter() const { return m_unixCenter; }

    BOOL GetUserNeedsToReconnect() const { return m_userNeedsToReconnect; }
    void SetUserNeedsToReconnect(BOOL flag) { m_userNeedsToReconnect = flag; }
    void SetUserNeedsToContinuousRestart(BOOL flag) { m_continuousRestart = flag; }
    BOOL GetShowConnectionProgress() const { return m_showConnectionProgress; }
    void SetShowConnectionProgress(BOOL flag) { m_showConnectionProgress = flag; }
    int GetControllerTime() const { return m_controllerTime; }
    int GetControllerMinutesFromGmt() const { return m_minutesFromGmt; }
    int GetControllerDst() const { return m_dst; }
    // The center's minutes from GMT (781: unknown) and daylight flag as a
    // query answer told them; on the GUI thread.
    void SetControllerTimeZone(int minutesFromGmt, int dst) {
        m_minutesFromGmt = minutesFromGmt;
        m_dst = dst;
    }

    CControllerDoc* GetControllerDoc() { return m_pControllerDoc.get(); }
    // Reads the user's connection list when none is held.
    CControllerDoc* LoadControllerDoc();
    // The port the connection uses: the alternate port when set, else the
    // installation's.
    int ConnectionPort() const;
    // The same of any host's settings.
    static int PortReached(int useAlternatePort, int port);
    static int DefaultPort();

    // How the connect itself runs: by default on the connecting worker
    // (CConnectingThread) with the progress window, so the console's windows
    // keep painting; tests put one in place that counts.
    using ConnectRunner = std::function<int(const std::function<int()>& connect)>;
    static ConnectRunner SetConnectRunner(ConnectRunner runner);

    // The connection settings (after a connect: those used).
    CString m_server;
    CString m_user;
    CString m_password;
    CString m_domain;
    int m_useSsl = 0;
    int m_useAlternatePort = 0;
    int m_port = 0;

    nodelink_session* m_session = nullptr;
    int m_connectionType = kConnectionConsole;
    BOOL m_logsOnAsOrganizer = FALSE;
    int m_saveFlags = kSaveConfirm;
    BOOL m_prompt = FALSE;  // a node connection shows the dialog first
    BOOL m_prevSettingsTaken = FALSE;
    BOOL m_saveFailed = FALSE;  // the automatic save after the last connect failed

    // What the center said at connect.
    double m_remoteVersion = 0;
    CString m_serverVersionText;
    CString m_serverBuildDate;
    CString m_osVersion;
    BOOL m_unixCenter = FALSE;
    BOOL m_linuxCenter = FALSE;
    CString m_dirSeparator;
    BOOL m_administrator = FALSE;
    BOOL m_schedulerConnected = FALSE;
    int m_controllerTime = 0;
    int m_minutesFromGmt = 781;  // 781: unknown
    int m_dst = 0;

    BOOL m_offline = FALSE;
    BOOL m_queryFailed = FALSE;
    BOOL m_userNeedsToReconnect = FALSE;
    BOOL m_continuousRestart = FALSE;
    BOOL m_showConnectionProgress = TRUE;
    BOOL m_showSettings = TRUE;
    CString m_lastError;
    int m_restartIntervalMs = 500;

  private:
    // One attempt with the current settings; the reason on the error stack
    // and in m_lastError on failure.
    BOOL ConnectSession();
    BOOL OpenSession();
    void ReadCenterFacts();
    // The connection dialog; its result (IDOK, IDCANCEL, 1242).
    int ShowConnectionDialog();
    // The save choice after a connection; FALSE when an automatic save
    // failed.
    BOOL ApplySaveChoice();
    BOOL VersionAtLeast(int thousandths, const char* gate) const;
    BOOL VersionAbove(int thousandths, const char* gate) const;
    BOOL TakeDefaultConnection();
    // The entry a save after this connection would write, with its
    // password.
    CControllerObject SaveEntry() const;
    // A connection of a host with the settings of the console's own
    // connection (the sheet of Manage > Controller) connects nothing anew.
    BOOL RepeatsOwnersConnection(const CCommunication& owner) const;

    class ConnectScope;
    wxWindow* m_opener = nullptr;
    BOOL m_openerTaken = FALSE;
    int m_connectDepth = 0;
    // The prompt's answer at the save of the last connect: 0 not asked, 1
    // with the password, 2 without it, 3 cancelled.
    int m_saveAnswer = 0;

    std::unique_ptr<CControllerDoc> m_pControllerDoc;
    int m_metabaseAsked = 0;
    int m_metabaseAllowed = 0;
    CString m_metabaseErrorText;
};

// The dialog of a failed connection: Connect, Restart or Cancel.
ADMINCONSOLE_API int ShowConnectionErrorDialog(wxWindow* parent, const CString& text);
