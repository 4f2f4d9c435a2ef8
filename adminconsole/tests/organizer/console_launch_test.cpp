// Opening a host's job console: the choice of console over the host's
// components, the installed programs and the command; the hand-off file,
// read back by the console library's own reader; and the start of a stub
// console (a script placed as console/bin/operatorshell) that records its
// arguments, working directory and hand-off file. The host is a session of
// root's to the real connection server on loopback. Boxes are recorded by
// the hook.
#include "organizer/console_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "baselib/conf.h"
#include "baselib/registry.h"
#include "core/organizer/rules.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "hub_test.h"
#include "keytables.h"
#include "organizer/ids.h"
#include "organizer/tree_ctrl.h"
#include "organizer/tree_node.h"
#include "shell/communication.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return fs::exists(path);
}

TEST(ConsoleChoice, FollowsComponentsProgramsAndTheCommand) {
    constexpr int kBoth = kComponentController | kComponentJ5Center;
    constexpr int kOpen = ID_ADMIN_MENU_CONSOLE;
    struct Case {
        int components;
        bool j5;
        bool qmt;
        int command;
        ConsoleKind chosen;
    };
    const Case cases[] = {
        {kBoth, true, true, kOpen, ConsoleKind::kJ5},
        {kBoth, true, true, ID_CONSOLE_QMT, ConsoleKind::kQMT},
        {kBoth, true, true, ID_CONSOLE_J5, ConsoleKind::kJ5},
        {kBoth, false, true, kOpen, ConsoleKind::kQMT},
        {kBoth, false, true, ID_CONSOLE_J5, ConsoleKind::kNone},
        {kComponentController, true, true, kOpen, ConsoleKind::kQMT},
        {kComponentController, true, false, kOpen, ConsoleKind::kNone},
        {kComponentJ5Center, true, true, ID_CONSOLE_QMT, ConsoleKind::kNone},
        {kComponentSatellite, true, true, kOpen, ConsoleKind::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseConsole(c.components, c.j5, c.qmt, c.command), c.chosen)
            << c.components << " " << c.j5 << c.qmt << " " << c.command;
    }
}

class ConsoleLaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the host session is root's";
        runtime_ = scratch_.path() + "/runtime";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) oldRuntime_ = old;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ASSERT_EQ(new_reg_set_key("SOFTWARE\\Vantorix"), 1);
        InitConsoleGlobals();
        g_consoleGlobals.appType = kEditionQMT;
    }
    void TearDown() override {
        if (node_) {
            CCommunication* connection = node_->GetConnection();
            hubtest::end_session(connection->m_session);
            connection->m_session = nullptr;
            node_.reset();
        }
        if (oldRuntime_.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        unsetenv("VX_STUB_RECORD");
        InitConsoleGlobals();
        new_reg_set_key(nullptr);
    }

    // A connected controller host node named web01 with stored settings.
    CTreeNode* Node() {
        auto connection = std::make_unique<CCommunication>();
        connection->m_session = hubtest::connect_root_session(server_, install_);
        if (connection->m_session == nullptr) return nullptr;
        connection->m_user = "operator";
        connection->m_password = "s3cret pass";
        connection->m_domain = "lab";
        connection->m_useSsl = 1;
        connection->m_useAlternatePort = 1;
        connection->m_port = 6001;
        node_ = std::make_unique<CTreeNode>();
        node_->SetNodeInfo("web01", CString(), kNodeHost);
        node_->AdoptConnection(std::move(connection));
        node_->m_components = kComponentController;
        conf_allocate_handle(&node_->m_nodeFile);
        return node_.get();
    }
    // The stub console: records its arguments, where it runs and the
    // hand-off file it was given.
    std::string PlaceStub(const std::string& directory) {
        fs::create_directories(directory);
        std::string stub = directory + "/operatorshell";
        std::ofstream(stub) << "#!/bin/sh\n"
                               "out=\"$VX_STUB_RECORD\"\n"
                               "{ echo \"argc=$#\"; echo \"argv0=$0\"; echo \"cwd=$(pwd)\";\n"
                               "  echo \"file=$VX_PREV_SETTINGS_FILE\";\n"
                               "  echo \"mode=$(stat -c %a \"$VX_PREV_SETTINGS_FILE\")\";\n"
                               "  cat \"$VX_PREV_SETTINGS_FILE\"; } > \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n";
        fs::permissions(stub, fs::perms::owner_all);
        return stub;
    }
    std::string LastMessage() {
        auto shown = hook_.messagesShown();
        return shown.empty() ? "" : std::string(shown.back().text.utf8_str().data());
    }
    std::vector<std::string> RuntimeFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(runtime_))
            names.push_back(entry.path().filename().string());
        return names;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    vxtest::TempDir scratch_;
    ui::ModalHook hook_;
    std::string runtime_;
    std::string oldRuntime_;
    std::unique_ptr<CTreeNode> node_;
};

TEST_F(ConsoleLaunchTest, TheHandOffFileIsPrivateAndTheConsoleReadsIt) {
    ConsoleHandOff settings;
    settings.host = "web01";
    settings.user = "operator";
    settings.password = "s3cret pass";
    settings.domain = "lab";
    settings.useSsl = 1;
    settings.useAlternatePort = 1;
    settings.port = 6001;
    std::string path;
    ASSERT_TRUE(WriteHandOffFile(settings, path)) << err_get_error_msg();
    EXPECT_EQ(fs::path(path).parent_path(), runtime_);
    struct stat facts {};
    ASSERT_EQ(lstat(path.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
    std::string text = ReadFile(path);
    EXPECT_NE(text.find("[web01]"), std::string::npos) << text;
    EXPECT_NE(text.find("Alternate Port=6001"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "the password is enciphered";

    // The console library's reader takes it from the environment and
    // deletes it.
    setenv(kPrevSettingsVariable, path.c_str(), 1);
    CCommunication reader;
    ASSERT_TRUE(reader.CheckPrevSettings()) << LastMessage();
    EXPECT_EQ(reader.m_server, "web01");
    EXPECT_EQ(reader.m_user, "operator");
    EXPECT_EQ(reader.m_password, "s3cret pass");
    EXPECT_EQ(reader.m_domain, "lab");
    EXPECT_EQ(reader.m_useSsl, 1);
    EXPECT_EQ(reader.m_port, 6001);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ConsoleLaunchTest, AnUnsafeDirectoryIsRefused) {
    std::string open = scratch_.path() + "/open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    std::string link = scratch_.path() + "/link";
    fs::create_directory_symlink(runtime_, link);
    ConsoleHandOff settings;
    settings.host = "web01";
    for (const std::string& directory : {open, link}) {
        setenv("XDG_RUNTIME_DIR", directory.c_str(), 1);
        std::string path;
        EXPECT_FALSE(WriteHandOffFile(settings, path)) << directory;
        EXPECT_TRUE(path.empty());
    }
    EXPECT_TRUE(fs::is_empty(open));
    EXPECT_TRUE(fs::is_empty(runtime_));
}

TEST_F(ConsoleLaunchTest, TheStubConsoleStartsInItsDirectoryWithTheHandOff) {
    CTreeNode* node = Node();
    ASSERT_NE(node, nullptr);
    const char* bin = keytables_get_console_bin_dir();
    ASSERT_NE(bin, nullptr);
    std::string stub = PlaceStub(bin);
    std::string record = scratch_.path() + "/record";
    setenv("VX_STUB_RECORD", record.c_str(), 1);
    OpenHostConsole(node, ID_ADMIN_MENU_CONSOLE, CString(), CStringU(stub.c_str()), nullptr);
    EXPECT_EQ(LastMessage(), "");
    ASSERT_TRUE(WaitForFile(record));
    std::string text = ReadFile(record);
    EXPECT_NE(text.find("argc=0\nargv0=" + stub + "\ncwd=" + std::string(bin) + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("file=" + runtime_ + "/"), std::string::npos) << text;
    EXPECT_NE(text.find("mode=600\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[web01]"), std::string::npos) << text;
    EXPECT_NE(text.find("User Name=operator"), std::string::npos) << text;
    // The stub leaves the file, which the real console deletes.
    EXPECT_EQ(RuntimeFiles().size(), 1u);
}

TEST_F(ConsoleLaunchTest, NoFileIsLeftWhenNoConsoleStarts) {
    CTreeNode* node = Node();
    ASSERT_NE(node, nullptr);
    std::string stub = PlaceStub(keytables_get_console_bin_dir());
    struct Case {
        std::string program;
        int components;
        bool executable;
        std::string message;
    };
    const Case cases[] = {
        // In the QMT edition's words.
        {stub, kComponentSatellite, true,
         "No controller or controller components are found on host.\nConsole will not be open."},
        {stub + ".missing", kComponentController, true,
         "No console executable [" + stub + ".missing] is found!\n"},
        {stub, kComponentController, false, "Error in running console executable [" + stub + "]"},
    };
    for (const Case& c : cases) {
        node->m_components = c.components;
        fs::permissions(stub, c.executable ? fs::perms::owner_all
                                           : fs::perms::owner_read | fs::perms::owner_write);
        OpenHostConsole(node, ID_ADMIN_MENU_CONSOLE, CString(), CStringU(c.program.c_str()),
                        nullptr);
        EXPECT_EQ(LastMessage().substr(0, c.message.size()), c.message);
        EXPECT_TRUE(RuntimeFiles().empty()) << c.message;
    }
}

}  // namespace
