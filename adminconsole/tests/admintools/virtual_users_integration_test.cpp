// The host's users saved and read back through the real connection server
// on loopback and the real password database tool: this host is the
// managed host, with an installation of the test's own. The tool is
// started through a wrapper that records its command line as every user
// of the host could read it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "admintools/vu_storage.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "hub_test.h"
#include "keytables.h"
#include "nodelink.h"
#include "organizer/host_calls.h"
#include "ui/testing/modal_hook.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

valid_user User(const char* name, const char* password, int isVirtual) {
    valid_user user{};
    std::snprintf(user.user_name, VU_TEXT_SIZE, "%s", name);
    std::snprintf(user.password, VU_TEXT_SIZE, "%s", password);
    user.password_flag = isVirtual;
    return user;
}

class VirtualUsersIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
        g_consoleGlobals.appType = kEditionQMT;
        install_.set_setting("CommonDir", VX_LIB_DIR);
        engineDir_ = install_.path("zephlane/bin");
        fs::create_directories(engineDir_);
        std::string value = engineDir_;
        ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion",
                                        "Binaries Directory", REG_SZ, value.c_str(),
                                        static_cast<uint32_t>(value.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
        keytables_names_clean();
        fs::create_symlink(std::string(VX_BIN_DIR) + "/cvpasswd", engineDir_ + "/cvpasswd");
        // The tool behind a wrapper that keeps each command line it was
        // started with.
        std::string tool = std::string(keytables_get_common_dir()) + "/credstore";
        std::ofstream(tool) << "#!/bin/sh\ncat /proc/$$/cmdline >> " << CommandLines()
                            << "\necho >> " << CommandLines() << "\nexec " << VX_BIN_DIR
                            << "/credstore \"$@\"\n";
        chmod(tool.c_str(), 0755);
        session_ = hubtest::connect_root_session(server_, install_);
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        host_ = std::make_unique<NodelinkHostCalls>(session_);
        info_.displayName = "127.0.0.1";
        info_.unixHost = true;
        info_.linuxHost = strncmp(nodelink_get_os_version_string(session_), "Linux", 5) == 0;
        info_.engineFlag = true;
        info_.version = 2.03;
        info_.root = &root_;
    }
    void TearDown() override {
        host_.reset();
        hubtest::end_session(session_);
        InitConsoleGlobals();
    }
    std::string CommandLines() const { return install_.path("cmdlines"); }
    std::string Messages() {
        std::string texts;
        for (const auto& message : hook_.messagesShown())
            texts += std::string(message.caption.utf8_str().data()) + ": " +
                     std::string(message.text.utf8_str().data()) + "|";
        return texts;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    nodelink_session* session_ = nullptr;
    std::unique_ptr<NodelinkHostCalls> host_;
    std::string engineDir_;
    CString root_;
    VuHostInfo info_;
    ui::ModalHook hook_;
};

TEST_F(VirtualUsersIntegrationTest, ThreeUsersSavedAndReadBackWithoutSecretsOnCommandLines) {
    CVirtualUsersStorage storage;
    auto* list = static_cast<valid_user*>(calloc(3, sizeof(valid_user)));
    list[0] = User("alice", "Alice-Pw 1", 1);
    list[1] = User("bob smith", "Bob\\Pw", 1);
    list[2] = User("svc", "Svc-Sys-Pw", 0);
    storage.SetList(list, 3);
    ASSERT_TRUE(storage.SetUsers(host_.get(), info_, nullptr)) << Messages() << err_get_error_msg();
    EXPECT_TRUE(hook_.messagesShown().empty()) << Messages();

    std::string lines = ReadFile(CommandLines());
    EXPECT_NE(lines.find("alice"), std::string::npos) << lines;
    for (const char* secret : {"Alice-Pw", "Bob\\Pw", "Svc-Sys-Pw"})
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
    // Neither the save directory nor a value file is left on the host.
    for (const auto& entry : fs::recursive_directory_iterator(install_.path("temp")))
        EXPECT_EQ(entry.path().string().find("_save_"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(install_.path("config/credstore.tmp_work")));
    EXPECT_TRUE(fs::exists(engineDir_ + "/cv_passwd"));
    EXPECT_FALSE(fs::exists(engineDir_ + "/cv_passwd.tmp_work"));

    CVirtualUsersStorage reader;
    CString root;
    VuHostInfo info = info_;
    info.root = &root;
    ASSERT_TRUE(reader.GetServerPasswordFile(host_.get(), info, nullptr)) << Messages();
    ASSERT_EQ(reader.Count(), 3);
    EXPECT_STREQ(reader.Users()[0].user_name, "alice");
    EXPECT_STREQ(reader.Users()[0].password, "Alice-Pw 1");
    EXPECT_EQ(reader.Users()[0].password_flag, 1);
    EXPECT_STREQ(reader.Users()[1].user_name, "bob smith");
    EXPECT_STREQ(reader.Users()[1].password, "Bob\\Pw");
    EXPECT_STREQ(reader.Users()[2].user_name, "svc");
    EXPECT_STREQ(reader.Users()[2].password, "Svc-Sys-Pw");
    EXPECT_EQ(reader.Users()[2].password_flag, 0);
    // The local copy of the host's passwords is gone once read.
    EXPECT_FALSE(fs::exists(std::string(reader.node_conf_file.utf8_str().data())));

    // An empty list removes both files.
    storage.SetList(nullptr, 0);
    ASSERT_TRUE(storage.SetUsers(host_.get(), info_, nullptr)) << Messages();
    EXPECT_FALSE(fs::exists(install_.path("config/credstore")));
    EXPECT_FALSE(fs::exists(engineDir_ + "/cv_passwd"));
}

TEST_F(VirtualUsersIntegrationTest, RefusedUserKeepsThePasswordFiles) {
    CVirtualUsersStorage storage;
    auto* list = static_cast<valid_user*>(calloc(2, sizeof(valid_user)));
    list[0] = User("first", "First-Pw", 1);
    list[1] = User("second", "", 1);  // the tool refuses a user without a password
    storage.SetList(list, 2);
    EXPECT_FALSE(storage.SetUsers(host_.get(), info_, nullptr));
    ASSERT_EQ(hook_.messagesShown().size(), 1u) << Messages();
    EXPECT_NE(Messages().find("Error in saving Users Definition list\n"), std::string::npos)
        << Messages();
    // The tool's own reason, from its log on the host.
    EXPECT_NE(Messages().find("missing password"), std::string::npos) << Messages();
    EXPECT_FALSE(fs::exists(install_.path("config/credstore")));
    EXPECT_FALSE(fs::exists(install_.path("config/credstore.tmp_work")));
    EXPECT_FALSE(fs::exists(engineDir_ + "/cv_passwd.tmp_work"));
}

// Another administrator of the host (a member of its AdminGroup, not root):
// the tool runs with that user's rights and the password files are root's,
// so the save fails in the runs, nothing changes, and the message says the
// save needs root.
TEST_F(VirtualUsersIntegrationTest, AnotherAdministratorMeetsTheHostsAccessError) {
    hubtest::TestGroup admins("vxvug");
    hubtest::TestUser admin("vxvua", admins.name());
    if (!admins.made() || !admin.made()) GTEST_SKIP() << "cannot make the test's accounts";
    install_.set_setting("AdminGroup", admins.name());
    nodelink_session* session = nodelink_allocate_session(128);
    ASSERT_NE(session, nullptr);
    nodelink_set_session_connect_info(session, "127.0.0.1", server_.port());
    nodelink_set_session_credentials(session, admin.name().c_str(), hubtest::TestUser::kPassword,
                                     nullptr);
    nodelink_set_session_temp_dir(session, install_.path("temp").c_str());
    ASSERT_EQ(nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr),
              1);
    ASSERT_EQ(nodelink_connect(session), 1) << err_get_error_msg();
    {
        NodelinkHostCalls host(session);
        CVirtualUsersStorage storage;
        auto* list = static_cast<valid_user*>(calloc(1, sizeof(valid_user)));
        list[0] = User("mallory", "Mallory-Pw", 1);
        storage.SetList(list, 1);
        CString root;
        VuHostInfo info = info_;
        info.root = &root;
        info.logonUser = admin.name().c_str();
        EXPECT_FALSE(storage.SetUsers(&host, info, nullptr));
        EXPECT_NE(Messages().find("Error in saving Users Definition list\n"), std::string::npos)
            << Messages();
        EXPECT_NE(Messages().find("Permission denied"), std::string::npos) << Messages();
        // What would save them.
        EXPECT_NE(Messages().find("needs its root account"), std::string::npos) << Messages();
        EXPECT_NE(Messages().find("([" + admin.name() + "])"), std::string::npos) << Messages();
        EXPECT_EQ(Messages().find("Mallory-Pw"), std::string::npos);
    }
    hubtest::end_session(session);
    EXPECT_FALSE(fs::exists(install_.path("config/credstore")));
    EXPECT_FALSE(fs::exists(install_.path("config/credstore.tmp_work")));
    for (const auto& entry : fs::recursive_directory_iterator(install_.path("temp")))
        EXPECT_EQ(entry.path().string().find("_save_"), std::string::npos) << entry.path();
}

}  // namespace
