// A rule base saved through the real connection server on loopback: this
// host is the managed host, with an installation of the test's own whose
// registry names the transfer engine's rules and login files. The install
// script runs there; the connection server then decides the next connect
// with the installed core file, and a failing install leaves the previous
// files in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admintools/rules_storage.h"
#include "baselib/errors.h"
#include "baselib/registry.h"
#include "core/admintools/rule_install_script.h"
#include "core/admintools/rule_list_model.h"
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

mode_t Mode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    // If the file is not there, the zeroed struct gives 0, which no check below expects.
    return st.st_mode & 07777;
}

std::string U8(const CString& text) {
    return std::string(text.utf8_str().data());
}

// Rules for these incoming users, accepted when the flag says so.
RuleListModel Rules(const std::vector<std::pair<const char*, bool>>& users) {
    RuleListModel model;
    for (const auto& [user, accept] : users) {
        RuleRecord record = NewRuleRecord();
        std::snprintf(record->target.user_name, VU_TEXT_SIZE, "%s", user);
        // The position in the given list becomes the rule's position in the saved rule base.
        record->approve = accept ? 1 : 0;
        record->description = strdup(accept ? "accept" : "reject");
        model.Append(std::move(record));
    }
    return model;
}

class RulesIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The skip leaves SetUp here, but the framework still calls TearDown, which then meets a
        // null host_ and session_.
        if (geteuid() != 0) GTEST_SKIP() << "a password-less logon is trusted for root only";
        engineRules_ = install_.path("config/corvalen.security");
        engineLogin_ = install_.path("etc/corvalen.login");
        fs::create_directories(install_.path("etc"));
        // The registry values have to be in place before a save, since that is when the storage
        // asks the host for them.
        SetValue("ProxyFileName", engineRules_);
        SetValue("LoginFileName", engineLogin_);
        keytables_names_clean();
        // Console and host are the same machine here, so the name worked out locally is also the
        // one the storage should report for the host.
        security_ = keytables_get_security_file_name();
        session_ = hubtest::connect_root_session(server_, install_);
        ASSERT_NE(session_, nullptr) << err_get_error_msg();
        host_ = std::make_unique<NodelinkHostCalls>(session_);
        info_.displayName = "127.0.0.1";
        info_.unixHost = true;
        info_.root = &root_;
    }
    void TearDown() override {
        // The storage still gets the host for its clean-up. After that host_ goes before the
        // session it was built on is ended.
        storage_.CleanUp(host_.get());
        host_.reset();
        hubtest::end_session(session_);
    }
    static void SetValue(const char* name, const std::string& value) {
        ASSERT_EQ(new_reg_set_key_value(kEngineProxyKey, name, REG_SZ, value.c_str(),
                                        static_cast<uint32_t>(value.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    // The hook lives as long as the test, so this returns all messages so far, each ended by "|".
    std::string Messages() {
        std::string texts;
        for (const auto& message : hook_.messagesShown()) texts += U8(message.text) + "|";
        return texts;
    }
    BOOL Save(const RuleListModel& rules) {
        if (!storage_.GetCorvalenFilesFromServer(*host_, info_, nullptr)) return FALSE;
        user_pair* pairs = nullptr;
        int count = 0;
        if (!rules.CopyAll(&pairs, &count)) return FALSE;
        BOOL written = storage_.WriteLocalFiles(pairs, count, 1, nullptr);
        vu_free_pairs_list(pairs, count);
        return written && storage_.SetRuleFilesOnServer(*host_, info_, 1, nullptr);
    }
    // Opens a second session, because the rules are applied when a connection is made; session_,
    // opened before any save, tells nothing about them.
    bool RootConnects() {
        nodelink_session* session = hubtest::connect_root_session(server_, install_);
        if (session == nullptr) return false;
        hubtest::end_session(session);
        return true;
    }
    // Reads the installed core file back. -1 stands for an unreadable file, so it cannot be
    // mistaken for an empty rule base with 0 rules.
    int HostRuleCount() {
        user_pair* pairs = nullptr;
        int count = -1;
        if (!vu_em_get_user_pairs(&pairs, &count, security_.c_str())) return -1;
        vu_free_pairs_list(pairs, count);
        return count;
    }

    hubtest::Installation install_;
    hubtest::Server server_;
    nodelink_session* session_ = nullptr;
    std::unique_ptr<NodelinkHostCalls> host_;
    std::string engineRules_, engineLogin_, security_;
    CString root_;
    RuleHostInfo info_;
    CRuleBaseStorage storage_;
    ui::ModalHook hook_;
};

TEST_F(RulesIntegrationTest, InstalledRulesDecideTheNextConnectAndAFailedInstallRestores) {
    ASSERT_TRUE(storage_.GetSecurityFileFromServer(host_.get(), info_, nullptr)) << Messages();
    EXPECT_EQ(U8(storage_.m_remote_security_file), security_);
    // The old core file's mode is kept.
    std::ofstream(security_) << "[_cf_header_]\nversion=2\n\n";
    // The temporary stream above is already closed, so the mode is set on the finished file. 0640
    // differs from the 0600 that a new core file gets.
    chmod(security_.c_str(), 0640);

    // The rejecting rule for another user comes first, so root's connect has to get past it to the
    // second rule.
    ASSERT_TRUE(Save(Rules({{"vxnobody", false}, {"root", true}})))
        << Messages() << err_get_error_msg();
    // The hook has collected messages since the test began, so this covers the fetch as well as
    // the save.
    EXPECT_TRUE(hook_.messagesShown().empty()) << Messages();
    EXPECT_EQ(U8(storage_.m_remote_corvalen_security_file), engineRules_);
    EXPECT_EQ(U8(storage_.m_remote_corvalen_login_file), engineLogin_);
    EXPECT_EQ(HostRuleCount(), 2);
    EXPECT_EQ(Mode(security_), 0640u);
    EXPECT_NE(ReadFile(engineRules_).find("criteria -class=1"), std::string::npos)
        << ReadFile(engineRules_);
    EXPECT_NE(ReadFile(engineLogin_).find("crit -l_user=\"root\""), std::string::npos)
        << ReadFile(engineLogin_);
    EXPECT_EQ(Mode(engineRules_), 0644u);
    EXPECT_EQ(Mode(engineLogin_), 0600u);
    for (const std::string& file : {security_, engineRules_, engineLogin_}) {
        EXPECT_FALSE(fs::exists(file + "~")) << file;
        EXPECT_FALSE(fs::exists(file + kRuleStagingSuffix)) << file;
    }
    // The script's private directory on the host has "_save_" in its name; none may be left at any
    // depth.
    for (const auto& entry : fs::recursive_directory_iterator(install_.path("temp")))
        EXPECT_EQ(entry.path().string().find("_save_"), std::string::npos) << entry.path();
    EXPECT_TRUE(RootConnects());

    // The engine's rules file cannot be replaced (a directory stands there
    // with a non-empty one of the staged file's name): the script restores
    // the core file and fails with its log.
    std::string rulesBefore = ReadFile(security_);
    // The installed file has to go first, because a directory cannot be created where a file
    // stands. The "/x" below makes the inner directory non-empty.
    fs::remove(engineRules_);
    fs::create_directories(engineRules_ + "/corvalen.security._backup_/x");
    // These rules reject root. Had they stayed in place after the failure, the connect checked
    // below would be refused, so its success shows that the earlier rule base is back in force.
    EXPECT_FALSE(Save(Rules({{"root", false}})));
    EXPECT_NE(Messages().find("Error in saving Rule Base"), std::string::npos) << Messages();
    EXPECT_EQ(ReadFile(security_), rulesBefore);
    EXPECT_FALSE(fs::exists(security_ + kRuleStagingSuffix));
    EXPECT_TRUE(RootConnects());

    // A rule base that rejects root decides root's next connect.
    fs::remove_all(engineRules_);
    // The save runs over session_, which is already open, so rejecting root does not cut off the
    // test's own access.
    ASSERT_TRUE(Save(Rules({{"root", false}}))) << Messages() << err_get_error_msg();
    EXPECT_EQ(HostRuleCount(), 1);
    EXPECT_FALSE(RootConnects());
    // The refused connect was expected, so its errors are dropped and do not reach later code.
    err_clear_error_stack();
}

}  // namespace
