// The Organizer's host node against the real connection server on
// loopback: this host is the organizer and the host, with an installation
// and a user of the test's own, one of its administrators. The organizer
// session is root's; the host is reached by its node file's stored
// credentials. Dialogs are answered by
// the hook; boxes are recorded by it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "baselib/conf.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "host_node.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "shell/connection_defaults.h"
#include "shell/server_dialog.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;

namespace {

// A failed read is recorded by EXPECT without ending the test, and a null value comes back as an
// empty string, so callers compare the result directly with a std::string.
std::string Text(conf_handle* handle, int key) {
    char* value = nullptr;
    EXPECT_EQ(conf_get_string_field_by_const(handle, key, &value), 1);
    return value != nullptr ? value : "";
}

// The value starts at -1, which none of the callers expects, so a read that fails and leaves it
// untouched also fails the caller's comparison. Both getters fill an int32_t; the boolean argument
// only picks which one matches the key's type.
int Number(conf_handle* handle, int key, bool boolean = false) {
    int32_t value = -1;
    EXPECT_EQ(boolean ? conf_get_bool_field_by_const(handle, key, &value)
                      : conf_get_int_field_by_const(handle, key, &value),
              1);
    return value;
}

// Members are built in the order declared and destroyed in reverse, so admins_ must stay above
// user_: the user is made with admins_.name(). The session in organizer_ is ended in TearDown,
// before any of the members go.
class OrganizerNodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip returns from SetUp here, but gtest still runs TearDown, which then finds
        // organizer_ null.
        if (!admins_.made() || !user_.made())
            GTEST_SKIP() << "the test user is made only when the test runs as root";
        // The organizer's hosts are the administrators'.
        install_.set_setting("AdminGroup", admins_.name());
        g_consoleGlobals.appType = kEditionQMT;
        // The console's own keys, where a remembered host goes.
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        organizer_ = consoletest::NewOrganizer(server_, install_);
        // A fatal failure in SetUp keeps the test body from running, so the tests use organizer_
        // without checking it again.
        ASSERT_NE(organizer_->m_session, nullptr) << err_get_error_msg();
        master_ = install_.path("EM/master");
        // The server runs on this host, so what the tests write under this directory is what the
        // organizer session later fetches.
        fs::create_directories(master_);
    }
    void TearDown() override {
        // The session is ended before the globals are set up anew and before the registry key
        // chosen in SetUp is given back.
        consoletest::EndOrganizer(organizer_);
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }

    // A node file for this host with the test user's credentials.
    std::string WriteNodeFile(int saveFlags, const std::string& password,
                              const std::string& name = "127.0.0.1") {
        // The file name under the master directory is the node's name, and saveFlags ends up in
        // the field that the tests read back as key 77. Writing the same name again replaces the
        // settings the next fetch will see.
        std::string path = master_ + "/" + name;
        consoletest::WriteHostNodeFile(path, user_.name(), server_.port(), password, saveFlags,
                                       "vxdomain");
        return path;
    }

    std::unique_ptr<CTreeNode> HostNode(const std::string& path,
                                        const std::string& name = "127.0.0.1") {
        // This only ties a name to a path. Each test calls GetNodeFromServer next, because the
        // handle in m_nodeFile, which Text and Number read, comes from that fetch.
        return consoletest::HostNode(name, path);
    }

    // What the hook saw, for a failure's message.
    std::string Seen() const {
        // All boxes come first and all dialogs after them, so the text does not give the order
        // between the two kinds. One box and one dialog read as "box text | dialog 12 | ".
        std::string seen;
        for (const auto& message : hook_.messagesShown()) {
            seen += std::string(message.text.utf8_str().data()) + " | ";
        }
        for (int dialog : hook_.dialogsShown()) seen += "dialog " + std::to_string(dialog) + " | ";
        return seen;
    }

    // Key 74 holds the password in encrypted form, so a test cannot compare the field itself. A
    // text that does not decrypt is recorded as a failure, and the comparison in the caller still
    // runs.
    CString StoredPassword(CTreeNode& node) {
        CString password;
        EXPECT_TRUE(Decrypt(Text(node.m_nodeFile, 74).c_str(), password));
        return password;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    hubtest::TestGroup admins_{"vxorga"};
    hubtest::TestUser user_{"vxorg", admins_.name()};
    ui::ModalHook hook_;
    CCommunication* organizer_ = nullptr;
    std::string master_;
};

// The steps build on each other: the fetch makes the local copy and the handle, the connect fills
// the handle, WriteNode saves it to the local copy and SetNodeOnServer puts it on the organizer.
TEST_F(OrganizerNodeTest, ARememberedConnectWritesTheSettingsItUsed) {
    auto node = HostNode(WriteNodeFile(10, hubtest::TestUser::kPassword));
    ASSERT_TRUE(node->GetNodeFromServer())
        << CStringToUTF8(hook_.messagesShown().empty() ? CString() : hook_.messagesShown()[0].text)
               .c_str();
    // The path is copied now because it is needed after the second fetch, for comparison, and
    // after the node itself is gone, to look for the file.
    CString local = node->m_localNodeFile;
    struct stat info {};
    ASSERT_EQ(stat(CStringToUTF8(local).c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries. What remains, 0600, is read and
    // write for the owner and nothing for the group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(node->ConnectToNode()) << Seen();
    EXPECT_TRUE(node->IsConnected());
    EXPECT_EQ(Text(node->m_nodeFile, 62), "127.0.0.1");
    EXPECT_EQ(Text(node->m_nodeFile, 73), user_.name());
    EXPECT_EQ(Text(node->m_nodeFile, 75), "vxdomain");
    EXPECT_EQ(Number(node->m_nodeFile, 72, true), 1);
    EXPECT_EQ(Number(node->m_nodeFile, 76, true), 1);
    EXPECT_EQ(Number(node->m_nodeFile, 79), server_.port());
    // The save flags come through the connect unchanged. With 10 the password is kept without a
    // question, which is why no dialog answer is set up in this test.
    EXPECT_EQ(Number(node->m_nodeFile, 77), 10);
    EXPECT_EQ(StoredPassword(*node), hubtest::TestUser::kPassword);
    ASSERT_TRUE(node->WriteNode());
    // The mode is read again because a write may create the file anew, and a new file would get
    // its mode from the umask.
    ASSERT_EQ(stat(CStringToUTF8(local).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "written, still the user's alone";
    ASSERT_TRUE(node->SetNodeOnServer());

    // A connected node answers from its connection.
    CString user, password, domain;
    // atLaunch starts at -1 so that the 0 expected below can only come from the call.
    int ssl = 0, alternate = 0, port = 0, atLaunch = -1, flags = 0;
    ASSERT_TRUE(
        node->GetCredentials(user, password, domain, ssl, alternate, port, atLaunch, flags));
    // The node file's key 72 is 1 at this point, yet the answer is 0: the values come from the
    // live connection and not from the handle.
    EXPECT_EQ(atLaunch, 0);
    EXPECT_EQ(user, CStringU(user_.name().c_str()));
    EXPECT_EQ(password, hubtest::TestUser::kPassword);

    // A second fetch keeps the local file and replaces the handle.
    ASSERT_TRUE(node->GetNodeFromServer());
    EXPECT_EQ(node->m_localNodeFile, local);
    EXPECT_EQ(Number(node->m_nodeFile, 72, true), 1) << "the file put back holds the connect";

    node->Disconnect();
    EXPECT_FALSE(node->IsConnected());
    // Destroying the node is what removes the local file; Disconnect alone is not what the next
    // check relies on.
    node.reset();
    EXPECT_FALSE(fs::exists(CStringToUTF8(local).c_str())) << "the local copy goes with the node";
}

// The password-saving prompt is asked once for a connect (its answer
// serves the console's list and the node's file alike), and not at all when
// both hold this very entry already.
TEST_F(OrganizerNodeTest, SaveFlagsDecideWhatIsKept) {
    // One row gives the flags in the node file, the answer waiting for the prompt, and what must
    // be left in the handle after the connect.
    struct Case {
        int flags;
        int answer;  // of the password-saving prompt
        const char* kept;
        bool userKept;
        int asked;
    };
    // The rows share one fixture and depend on their order. The Yes in the second row leaves the
    // entry in the console's list, so the third row, with the same entry, is not asked and keeps
    // the password despite its Cancel. Placed before the second row it would behave like the
    // first.
    const Case cases[] = {
        {9, IDCANCEL, "", true, 1},
        {9, IDOK, hubtest::TestUser::kPassword, true, 1},
        {9, IDCANCEL, hubtest::TestUser::kPassword, true, 0},  // nothing changed since the Yes
        {12, IDOK, "", true, 0},
        {0, IDOK, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Each row gets its own hook, so the dialogs counted below are those of this row alone.
        ui::ModalHook hook;
        // Two answers are prepared although no row expects more than one prompt; a second prompt
        // would then show up as a wrong count in the check below.
        for (int i = 0; i < 2; ++i) hook.AnswerDialog(IDD_SAVE_MESSAGE, c.answer);
        auto node = HostNode(WriteNodeFile(c.flags, hubtest::TestUser::kPassword));
        ASSERT_TRUE(node->GetNodeFromServer());
        ASSERT_TRUE(node->ConnectToNode()) << CStringToUTF8(g_consoleGlobals.lastMessage).c_str();
        // The round brackets matter: count and value give an empty list for 0 and one
        // IDD_SAVE_MESSAGE for 1. Braces would make a list of two numbers.
        EXPECT_EQ(hook.dialogsShown(), std::vector<int>(c.asked, IDD_SAVE_MESSAGE));
        EXPECT_EQ(StoredPassword(*node), CStringU(c.kept));
        // The user, port and key 76 are kept or dropped together: only flags 0 clears them, to an
        // empty name, 0 and 0. Flags 12 keeps them and drops just the password.
        EXPECT_EQ(Text(node->m_nodeFile, 73), c.userKept ? user_.name() : "");
        EXPECT_EQ(Number(node->m_nodeFile, 79), c.userKept ? server_.port() : 0);
        EXPECT_EQ(Number(node->m_nodeFile, 76, true), c.userKept ? 1 : 0);
        // The connect mark and the flags themselves are written in every row, even when nothing
        // else is kept.
        EXPECT_EQ(Number(node->m_nodeFile, 72, true), 1);
        EXPECT_EQ(Number(node->m_nodeFile, 77), c.flags);
    }
}

TEST_F(OrganizerNodeTest, AnUnreadablePasswordConnectsWithAnEmptyOne) {
    std::string path = WriteNodeFile(10, hubtest::TestUser::kPassword);
    auto node = HostNode(path);
    ASSERT_TRUE(node->GetNodeFromServer());
    // Only the handle in memory is changed, after the fetch. The node is not connected, so
    // GetCredentials has to read the password from this handle and not from a connection.
    ASSERT_EQ(conf_set_string_field_by_const(node->m_nodeFile, 74, "not-five-bit-text!"), 1);
    CString user, password, domain;
    int ssl = 0, alternate = 0, port = 0, atLaunch = 0, flags = 0;
    ASSERT_TRUE(
        node->GetCredentials(user, password, domain, ssl, alternate, port, atLaunch, flags));
    // The call still succeeds: an undecryptable password is replaced by an empty one and reported
    // in a box.
    EXPECT_TRUE(password.empty());
    ASSERT_FALSE(hook_.messagesShown().empty());
    EXPECT_NE(hook_.messagesShown().back().text.Find("Password will be empty!"), wxNOT_FOUND);
}

TEST_F(OrganizerNodeTest, ReportsAMissingPathAndAMissingFile) {
    // This node is built by hand with a kind but no path, so the fetch gives up before a local
    // file name is chosen.
    CTreeNode noPath;
    noPath.m_kind = kNodeHost;
    EXPECT_FALSE(noPath.GetNodeFromServer());
    ASSERT_EQ(hook_.messagesShown().size(), 1u);
    EXPECT_EQ(hook_.messagesShown()[0].text, "No relevant path for tree node");
    EXPECT_TRUE(noPath.m_localNodeFile.empty());

    // Here the path is well formed and its directory exists; only the file is absent, so the
    // failure comes from the fetch itself.
    auto missing = HostNode(master_ + "/nobody");
    EXPECT_FALSE(missing->GetNodeFromServer());
    EXPECT_NE(hook_.messagesShown().back().text.Find("Failed to retrieve node file"), wxNOT_FOUND);
    EXPECT_FALSE(missing->WriteNode()) << "no handle: the internal check";
}

TEST_F(OrganizerNodeTest, ProbesALinuxHostWithAndWithoutAJ5Root) {
    fs::create_directories(install_.path("controller/bin"));
    // A plain file of one letter passes for a program here, and the satellite is recognised by its
    // jobs directory alone.
    std::ofstream(install_.path("controller/bin/jobengine")) << "x";
    fs::create_directories(install_.path("satellite/jobs"));
    fs::create_directories(install_.path("utilities"));
    std::ofstream(install_.path("utilities/credrotator")) << "x";
    auto node = HostNode(WriteNodeFile(10, hubtest::TestUser::kPassword));
    ASSERT_TRUE(node->GetNodeFromServer());
    ASSERT_TRUE(node->ConnectToNode());
    int flags = node->GetControllerComponents();
    // The whole value is compared, so a J5 bit found without a J5 root would fail here.
    EXPECT_EQ(flags, kComponentsKnown | kComponentController | kComponentSatellite |
                         kComponentPasswordUtility);
    EXPECT_EQ(node->m_unix, 1);
    // The root directory is kept with a closing slash, so /tmp/x is stored as /tmp/x/.
    EXPECT_EQ(node->m_rootDir, CStringU((install_.root() + "/").c_str()));
    // The password utility has its bit in the flags but adds no word to the text.
    EXPECT_EQ(node->GetComponentsText(), "Controller  Satellite");
    EXPECT_TRUE(node->GetComponentFlag2Only());

    std::string j5 = install_.set_j5_root("J5");
    fs::create_directories(j5 + "/edge/bin");
    std::ofstream(j5 + "/edge/bin/mcastreceiver") << "x";
    fs::create_directories(j5 + "/console/bin");
    std::ofstream(j5 + "/console/bin/operatorshellj5") << "x";
    // The J5 programs were added after the first probe, so the host must be probed again for them
    // to appear.
    flags = node->GetControllerComponents();
    // The mask keeps the three J5 bits, which makes the check also say that the center, for which
    // nothing was created, is not reported.
    EXPECT_EQ(flags & (kComponentJ5Edge | kComponentJ5Console | kComponentJ5Center),
              kComponentJ5Edge | kComponentJ5Console);
    EXPECT_TRUE(node->GetComponentFlag40());
    EXPECT_FALSE(node->GetComponentFlag4Only());
    EXPECT_EQ(node->GetJ5ComponentsText(), "Edge  Console");
    EXPECT_TRUE(hook_.messagesShown().empty());

    node->Disconnect();
    EXPECT_EQ(node->GetControllerComponents(), 0) << "not connected: nothing probed";
}

TEST_F(OrganizerNodeTest, AFullCopyNeverOutlivesTheConnectionItReaches) {
    auto source = HostNode(WriteNodeFile(10, hubtest::TestUser::kPassword));
    ASSERT_TRUE(source->GetNodeFromServer());
    ASSERT_TRUE(source->ConnectToNode());
    auto copy = std::make_unique<CTreeNode>();
    // The copy shares the source's connection but gets a local file of its own, so each node can
    // remove its file without touching the other's.
    copy->CopyFull(*source);
    EXPECT_TRUE(copy->IsConnected());
    EXPECT_EQ(copy->GetConnection(), source->GetConnection());
    EXPECT_NE(copy->m_localNodeFile, source->m_localNodeFile) << "its own local copy";
    copy.reset();
    EXPECT_TRUE(source->IsConnected()) << "the copy does not end the shared session";

    // Now the other order: the source goes first. Its copy must lose the connection at that
    // moment, or it would point at one that no longer exists.
    copy = std::make_unique<CTreeNode>();
    copy->CopyFull(*source);
    source.reset();
    EXPECT_FALSE(copy->IsConnected());
    EXPECT_EQ(copy->GetConnection(), nullptr);

    // The detached copy has no connection and no sheet.
    auto other = HostNode(WriteNodeFile(10, hubtest::TestUser::kPassword));
    ASSERT_TRUE(other->GetNodeFromServer());
    // The flags are set by hand, since this node never connects and so is never probed.
    other->m_components = kComponentsKnown | kComponentController;
    CTreeNode detached;
    detached.CopyDetached(*other);
    EXPECT_EQ(detached.m_components, other->m_components);
    EXPECT_EQ(detached.GetConnection(), nullptr);
    EXPECT_EQ(detached.m_threadId, kNoThread);
    EXPECT_NE(detached.m_nodeFile, nullptr);
    // The detached copy carries the file's settings in a handle: the save flags written above, 10,
    // can be read from it.
    EXPECT_EQ(Number(detached.m_nodeFile, 77), 10);
}

}  // namespace
