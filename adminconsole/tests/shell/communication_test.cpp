// The connection object against the client library's scripted server: what
// the center says of itself at connect, the version gates, the restart
// loop, message capture and the start of the console without a display
// (dialogs answered by the hook without being made).
#include "shell/communication.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/stringu.h"
#include "fake_hub.h"
#include "nl_env.h"
#include "platform/registry.h"
#include "shell/connection_defaults.h"
#include "shell/controller_list.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"

namespace {

using nltest::FakeHub;

// A port nothing listens on.
int ClosedPort() {
    // The zeroed address leaves sin_port at 0, so bind lets the system pick a free port. Nothing
    // calls listen before the close, so a later loopback connect to that number is refused at once
    // instead of timing out.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // bind does not write the chosen port back into the address; it has to be asked for while the
    // socket is still open.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class CommunicationTest : public nltest::NodelinkTest {
  protected:
    void SetUp() override {
        NodelinkTest::SetUp();
        g_consoleGlobals.appType = kEditionQMT;
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        // The runner calls connect directly and counts it, so attempts_ holds the number of real
        // connect tries. SetConnectRunner hands back the runner it replaces, kept for TearDown.
        previous_ = CCommunication::SetConnectRunner([this](const std::function<int()>& connect) {
            ++attempts_;
            return connect();
        });
    }
    void TearDown() override {
        // The runner is static state and the installed lambda captures this fixture. It must be
        // put back before the fixture is destroyed, or a connect in a later test would call
        // through a dangling pointer.
        CCommunication::SetConnectRunner(previous_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
        NodelinkTest::TearDown();
    }
    // Fills the connection's fields directly, so a test can call RestartCommunication without
    // stored defaults or a dialog. The alternate port flag goes with the port, because the hub's
    // port is not known before it runs.
    static void AimAt(CCommunication& communication, int port, const char* user = "tester",
                      const char* password = "pw") {
        communication.m_server = "127.0.0.1";
        communication.m_user = user;
        communication.m_password = password;
        communication.m_useAlternatePort = 1;
        communication.m_port = port;
    }
    static FakeHub::Options Server(int minor, const char* os = "Linux test host",
                                   int platform = 0) {
        FakeHub::Options options;
        options.minor = minor;
        options.os_version = os;
        options.platform = platform;
        return options;
    }

    CCommunication::ConnectRunner previous_;
    // Tests set this back to 0 between phases, so each expected count covers a single
    // RestartCommunication call.
    std::atomic<int> attempts_{0};
    // Answers dialogs and message boxes in place of an operator and records them, so a test can
    // also prove that none came up.
    ui::ModalHook hook_;
};

TEST_F(CommunicationTest, VersionGatesFollowTheCentersVersion) {
    struct Case {
        int minor;
        // 2.008, 2.015, >2.017, 2.019, 2.022, 2.027, 2.027, >2.014
        bool gates[8];
    };
    // The rows stand on both sides of each threshold. From 14 to 15 the second and the last gate
    // open together, since "from 2.015" and "after 2.014" meet at the same minor version; from 17
    // to 18 only the third one opens.
    const Case cases[] = {
        {7, {false, false, false, false, false, false, false, false}},
        {8, {true, false, false, false, false, false, false, false}},
        {14, {true, false, false, false, false, false, false, false}},
        {15, {true, true, false, false, false, false, false, true}},
        {17, {true, true, false, false, false, false, false, true}},
        {18, {true, true, true, false, false, false, false, true}},
        {19, {true, true, true, true, false, false, false, true}},
        {22, {true, true, true, true, true, false, false, true}},
        {27, {true, true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        // A new hub and a new connection for each row, so no version is left over from the row
        // before. The hub is declared first and is therefore destroyed last, after the connection
        // that uses it.
        FakeHub hub(Server(c.minor));
        CCommunication communication;
        AimAt(communication, hub.port());
        ASSERT_EQ(communication.RestartCommunication(), TRUE)
            << CStringToUTF8(communication.m_lastError);
        // The order must match the columns of Case::gates, since the loop below compares by index
        // alone.
        const BOOL gates[] = {communication.IsRemoteQMT2_2_J53_2_20_OCT_2003(),
                              communication.IsRemoteQMT2_4_J53_4_NVO1_4(),
                              communication.IsExecWindowVersion(),
                              communication.IsSortedUdlVersion(),
                              communication.IsSkipSnapshotVersion(),
                              communication.IsDailyConvertVersion(),
                              communication.IsRollbackRTVersion(),
                              communication.IsNewFilterVersion()};
        // Comparing with 0 turns the BOOL into a bool, so any nonzero answer counts as true.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(gates[i] != 0, c.gates[i]) << "gate " << i;
    }
    // This object never connects, so there is no version to compare. With m_offline set the gates
    // answer true all the same.
    CCommunication offline;
    offline.m_offline = TRUE;
    EXPECT_TRUE(offline.IsRemoteQMT2_2_J53_2_20_OCT_2003());
    EXPECT_TRUE(offline.IsDailyConvertVersion());
    EXPECT_TRUE(offline.IsNewFilterVersion());
    EXPECT_TRUE(offline.IsMetabaseVersion());
}

TEST_F(CommunicationTest, TheOperatingSystemTextSetsTheUnixAndLinuxFlags) {
    struct Case {
        const char* os;
        int platform;
        bool unixCenter;
        bool linuxCenter;
    };
    // A Linux center counts as Unix too. The SunOS row is Unix without being Linux, which proves
    // that the two flags are decided separately.
    const Case cases[] = {
        {"Linux 6.1.0 x86_64", 0, true, true},
        {"SunOS 5.10 sparc", 0, true, false},
        {"Windows Server 2019", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        FakeHub hub(Server(27, c.os, c.platform));
        CCommunication communication;
        AimAt(communication, hub.port());
        ASSERT_TRUE(communication.RestartCommunication());
        EXPECT_TRUE(communication.IsConnected());
        EXPECT_EQ(communication.IsUnixCenter() != 0, c.unixCenter);
        EXPECT_EQ(communication.IsLinuxCenter() != 0, c.linuxCenter);
        EXPECT_EQ(communication.m_dirSeparator, c.unixCenter ? "/" : "\\");
        EXPECT_EQ(communication.m_osVersion, c.os);
        // The version here is 2.027 in each row, so it is the Unix center and not its age that
        // rules the metabase out. The caller can then get a text that says why.
        if (c.unixCenter) {
            EXPECT_FALSE(communication.IsMetabaseVersion());
            CString why;
            communication.GetMetabaseErrorText(why);
            EXPECT_FALSE(why.empty());
        }
        // After a disconnect the time getters fall back to fixed answers and no longer describe
        // the center that was connected.
        communication.Disconnect();
        EXPECT_FALSE(communication.IsConnected());
        EXPECT_EQ(communication.GetControllerMinutesFromGmt(), 781);
        EXPECT_EQ(communication.GetControllerTimeString(), "N.A.");
    }
}

TEST_F(CommunicationTest, ContinuousRestartTriesThirtyTimesThenReports) {
    // With capture on, the error text goes to lastMessage and no dialog opens. Without it, a
    // failed restart would ask the operator, as the test of the error dialog below shows.
    g_consoleGlobals.captureMessages = 1;
    CCommunication communication;
    AimAt(communication, ClosedPort());
    // One millisecond between tries keeps the thirty failing tries short.
    communication.m_restartIntervalMs = 1;
    EXPECT_FALSE(communication.RestartCommunication());
    EXPECT_EQ(attempts_.load(), 1);
    EXPECT_FALSE(g_consoleGlobals.lastMessage.empty()) << "the error is captured, not shown";

    attempts_ = 0;
    // From here on a failed try is repeated without asking. The flag stays set on this object for
    // the last phase as well.
    communication.SetUserNeedsToContinuousRestart(TRUE);
    EXPECT_FALSE(communication.RestartCommunication());
    EXPECT_EQ(attempts_.load(), 30);
    EXPECT_TRUE(hook_.dialogsShown().empty());

    // The center comes back between two tries.
    FakeHub hub;
    // The continuous flag is still on, but the first success ends the loop: one attempt, not
    // thirty.
    attempts_ = 0;
    communication.m_port = hub.port();
    EXPECT_TRUE(communication.RestartCommunication());
    EXPECT_EQ(attempts_.load(), 1);
}

TEST_F(CommunicationTest, ErrorsOfAQuerySessionAreNotShown) {
    CCommunication query;
    // A query session gives up silently: it opens no dialog and leaves lastMessage empty.
    query.SetConnectionType(kConnectionQuery);
    EXPECT_EQ(query.DisplayError("boom"), kErrorGiveUp);
    EXPECT_TRUE(g_consoleGlobals.lastMessage.empty());
    EXPECT_TRUE(hook_.dialogsShown().empty());

    g_consoleGlobals.captureMessages = 1;
    // A connection whose type was not set does report. With capture on, the text lands in
    // lastMessage and the answer is again to give up.
    CCommunication console;
    EXPECT_EQ(console.DisplayError("refused"), kErrorGiveUp);
    EXPECT_EQ(g_consoleGlobals.lastMessage, "refused");
}

TEST_F(CommunicationTest, AnOperatorsAnswerInTheErrorDialogDecidesWhatFollows) {
    CCommunication communication;
    AimAt(communication, ClosedPort());
    // The answers are used in the order they are queued. The first try fails and Restart leads to
    // a second try; that fails too and Cancel ends the loop, which makes two attempts and two
    // dialogs.
    hook_.AnswerDialog(IDD_CONNECTION_ERROR, kErrorRestart);
    hook_.AnswerDialog(IDD_CONNECTION_ERROR, IDCANCEL);
    EXPECT_FALSE(communication.RestartCommunication());
    EXPECT_EQ(attempts_.load(), 2) << "Restart tried once more";
    EXPECT_EQ(hook_.dialogsShown().size(), 2u);
}

TEST_F(CommunicationTest, StartWithTheDefaultConnectionAndSaveIt) {
    FakeHub hub;
    SetRegistryKeys("127.0.0.1", "tester", "pw", "", FALSE, TRUE, hub.port());
    // With the show flag off, StartCommunication connects from the stored defaults without opening
    // the server dialog.
    ASSERT_TRUE(SetRegistryShowFlag(FALSE));
    // "always" saves the password without a question, so no box interrupts the start.
    ASSERT_TRUE(WriteUserValue("SaveSettings", "+always"));
    CCommunication communication;
    EXPECT_EQ(communication.StartCommunication(), 1);
    EXPECT_TRUE(communication.IsConnected());
    EXPECT_TRUE(hook_.dialogsShown().empty()) << "the dialog is not shown";
    // A separate document reads the list back from the registry, so the entry must really have
    // been written and not just be held by the connection.
    CControllerDoc list;
    ASSERT_TRUE(list.LoadControllerList());
    ASSERT_NE(list.Find("127.0.0.1"), nullptr);
    EXPECT_EQ(list.Find("127.0.0.1")->m_password, "pw") << "always saved with the password";

    // The connection drops and comes back with the same settings.
    communication.Disconnect();
    EXPECT_TRUE(communication.RestartCommunication());
    EXPECT_TRUE(communication.IsConnected());
}

// Settings that cannot be saved after a successful connect are a warning:
// the connected console goes on.
TEST_F(CommunicationTest, AFailedSaveAfterTheConnectWarnsAndTheSessionGoesOn) {
    FakeHub hub;
    SetRegistryKeys("127.0.0.1", "tester", "pw", "", FALSE, TRUE, hub.port());
    ASSERT_TRUE(SetRegistryShowFlag(FALSE));
    ASSERT_TRUE(WriteUserValue("SaveSettings", "+always"));
    // The user's root is still read, but no write can take its lock.
    namespace reg = vx::platform::registry;
    const std::string lock = reg::store_path(reg::Root::kCurrentUser, false) + ".lock";
    // The settings written above may have left a lock file here, and mkdir fails on an existing
    // name. This is also why the lock is blocked only after those writes.
    unlink(lock.c_str());
    // A directory in the lock file's place keeps writers from opening it as a file, while reading
    // the defaults still works.
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    CCommunication communication;
    EXPECT_EQ(communication.StartCommunication(), 1);
    EXPECT_TRUE(communication.IsConnected());
    auto shown = hook_.messagesShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.StartsWith("Settings were not saved")) << shown[0].text;
    EXPECT_EQ(shown[0].caption, "Communication - QMT");
    // The mask 0xF0 keeps the icon bits of the box type and drops the button bits below them.
    EXPECT_EQ(shown[0].type & 0xF0, static_cast<unsigned>(MB_ICONWARNING));
    rmdir(lock.c_str());
}

TEST_F(CommunicationTest, StartAnswersWhatTheOperatorChose) {
    struct Case {
        int dialogResult;
        int started;
        bool offline;
    };
    // Cancel gives -1. Going offline gives 1, the same answer as a successful connect, so a caller
    // needs m_offline to tell them apart. A dialog result of -1 gives 0.
    const Case cases[] = {{IDCANCEL, -1, false}, {IDOFFLINE, 1, true}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogResult);
        // A hook for each row, hiding the fixture's, so the count of dialogs below starts at zero
        // every time.
        ui::ModalHook hook;
        hook.AnswerDialog(IDD_SERVER_DIALOG, c.dialogResult);
        CCommunication communication;
        EXPECT_EQ(communication.StartCommunication(), c.started);
        EXPECT_EQ(communication.m_offline != 0, c.offline);
        EXPECT_FALSE(communication.IsConnected());
        EXPECT_EQ(hook.dialogsShown().size(), 1u);
    }
}

TEST_F(CommunicationTest, InformationTextsAndCredentials) {
    FakeHub hub(Server(27));
    CCommunication communication;
    AimAt(communication, hub.port());
    ASSERT_TRUE(communication.RestartCommunication());
    CString information = communication.GetControllerInformation();
    // The hub was given minor version 27, which appears padded to three digits.
    EXPECT_NE(information.Find("2.027.3"), wxNOT_FOUND) << information;
    EXPECT_NE(information.Find("Linux test host"), wxNOT_FOUND);
    EXPECT_TRUE(
        communication.GetConsoleInformation().StartsWith("Console information: \n\tVersion : QMT"));

    // The credentials are copied but not the session: the copy knows the server, password and
    // port, yet has to connect for itself.
    CCommunication copy;
    copy.CopyCredentials(communication);
    EXPECT_EQ(copy.m_server, "127.0.0.1");
    EXPECT_EQ(copy.m_password, "pw");
    EXPECT_EQ(copy.m_port, hub.port());
    EXPECT_FALSE(copy.IsConnected());
}

}  // namespace
