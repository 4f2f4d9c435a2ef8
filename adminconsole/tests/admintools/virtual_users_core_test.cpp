// The user definitions without a display: the dialog's rules, the tool's
// command line, the engine's root, the file-name part of a host's name,
// the rule record from the console's side, and the reading and saving of a
// host's users against a recording host that fails any chosen step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "admintools/vu_storage.h"
#include "baselib/registry.h"
#include "baselib/str_utils.h"
#include "core/admintools/virtual_user_rules.h"
#include "core/organizer/host_file_names.h"
#include "core/shell/console_globals.h"
#include "core/shell/stringu.h"
#include "fake_host_calls.h"
#include "keytables.h"
#include "test_env.h"
#include "ui/testing/modal_hook.h"

namespace {

std::string U8(const CString& text) {
    return std::string(text.utf8_str().data());
}

valid_user User(const char* name, const char* password, const char* domain, int isVirtual) {
    valid_user user{};
    std::snprintf(user.user_name, VU_TEXT_SIZE, "%s", name);
    std::snprintf(user.password, VU_TEXT_SIZE, "%s", password);
    std::snprintf(user.domain, VU_TEXT_SIZE, "%s", domain);
    user.password_flag = isVirtual;
    return user;
}

TEST(VirtualUserRules, OkNeedsUserAndPassword) {
    EXPECT_TRUE(VirtualUserOkEnabled("u", "p"));
    EXPECT_FALSE(VirtualUserOkEnabled("u", ""));
    EXPECT_FALSE(VirtualUserOkEnabled("", "p"));
}

TEST(VirtualUserRules, DuplicatesInAddAndEdit) {
    std::vector<CString> users = {"ann", "bob", "bob"};
    std::vector<CString> domains = {"", "corp", ""};
    struct Case {
        const char* name;
        const char* user;
        const char* domain;
        bool edit;
        const char* startUser;
        const char* startDomain;
        int expected;
    } cases[] = {
        {"same user and domain", "bob", "corp", false, "", "", 1},
        {"same user, other domain", "bob", "home", false, "", "", -1},
        {"letter case differs", "Ann", "", false, "", "", -1},
        {"edit without changes", "bob", "corp", true, "bob", "corp", -1},
        {"edit to another row's pair", "ann", "", true, "bob", "corp", 0},
        {"edit, only the password changed", "ann", "", true, "ann", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            FindDuplicateUser(users, domains, c.user, c.domain, c.edit, c.startUser, c.startDomain),
            c.expected)
            << c.name;
}

TEST(VirtualUserRules, FieldLengthIsCountedInUtf8Bytes) {
    EXPECT_TRUE(FitsVuField(CString(519, 'a')));
    EXPECT_FALSE(FitsVuField(CString(520, 'a')));
    // 250 characters of three bytes each: within the edit's limit, past the
    // field's.
    EXPECT_FALSE(FitsVuField(CString(250, wxUniChar(0x20AC))));
    EXPECT_TRUE(FitsVuField(CString(173, wxUniChar(0x20AC))));
}

TEST(VirtualUserRules, TypeTextsAndByteOrder) {
    EXPECT_EQ(VuTypeText(true), "Virtual");
    EXPECT_EQ(VuTypeText(false), "Real");
    EXPECT_FALSE(IsVirtualTypeText("Real"));
    EXPECT_TRUE(IsVirtualTypeText("real"));
    EXPECT_TRUE(IsVirtualTypeText("anything"));
    EXPECT_EQ(VuByteOrderFlag(true, "hpux"), 1);
    EXPECT_EQ(VuByteOrderFlag(true, "Solaris"), 1);
    EXPECT_EQ(VuByteOrderFlag(true, "AIX"), 1);
    EXPECT_EQ(VuByteOrderFlag(true, "Linux"), 0);
    EXPECT_EQ(VuByteOrderFlag(false, "AIX"), 0);
}

TEST(VirtualUserRules, EngineRootIsTheParentOnOlderUnixHosts) {
    EXPECT_EQ(VuFinalPath("/opt/a/b/", true, true), "/opt/a/");
    EXPECT_EQ(VuFinalPath("/opt/a/b", true, true), "/opt/a/");
    EXPECT_EQ(VuFinalPath("/opt/a/b/", true, false), "/opt/a/b/");
    EXPECT_EQ(VuFinalPath("C:\\vx\\", false, true), "C:\\vx\\");
}

TEST(VirtualUserRules, CommandLineOptions) {
    std::string line;
    ASSERT_EQ(BuildCredstoreAddLine(User("ann", "", "", 1), "@/t/v1", true, line), VuLine::kOk);
    EXPECT_EQ(line.find("password"), std::string::npos) << line;
    EXPECT_NE(line.find(" -apply_to_wan_transport -write_to_temp"), std::string::npos);

    ASSERT_EQ(BuildCredstoreAddLine(User("ann", "pw", "", 1), "@/t/v1", true, line), VuLine::kOk);
    EXPECT_NE(line.find(" -encrypted_password -password="), std::string::npos) << line;
    EXPECT_NE(line.find(str_wrap_for_cli("@/t/v1", 1)), std::string::npos) << line;
    EXPECT_EQ(line.find("pw"), std::string::npos) << line;

    ASSERT_EQ(BuildCredstoreAddLine(User("ops", "sys", "corp", 0), "@/t/v2", true, line),
              VuLine::kOk);
    EXPECT_NE(line.find(" -encrypted_password -system_password="), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(" -domain=") + str_wrap_for_cli("corp", 1)), std::string::npos)
        << line;
}

TEST(VirtualUserRules, NamesWithQuotesBlanksAndBackslashesStayOneValue) {
    const char* name = "a \"b\" c\\d";
    std::string line;
    ASSERT_EQ(BuildCredstoreAddLine(User(name, "", "", 1), "", true, line), VuLine::kOk);
    std::string wrapped = str_wrap_for_cli(name, 1);
    EXPECT_EQ(line, "add -username=" + wrapped + " -apply_to_wan_transport -write_to_temp");
    // The wrapped value has no blank the host's command line would split at.
    for (size_t at = wrapped.find(' '); at != std::string::npos; at = wrapped.find(' ', at + 1))
        EXPECT_EQ(wrapped[at - 1], '\\') << wrapped;
}

TEST(VirtualUserRules, OverlongLineIsRefused) {
    std::string line;
    std::string longName(519, 'x');
    EXPECT_EQ(BuildCredstoreAddLine(User(longName.c_str(), "pw", longName.c_str(), 1), "@/t/v1",
                                    true, line),
              VuLine::kTooLong);
}

TEST(FileNamePart, OnlySafeCharactersRemain) {
    const std::pair<const char*, const char*> cases[] = {
        {"host-1.example_a", "host-1.example_a"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a b\\c:d", "a_b_c_d"},
        {"..", "__"},
        {".", "_"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FileNamePart(in), out) << in;
    EXPECT_EQ(FileNamePart(CString(wxUniChar(0xE9))), "_");
}

// The rule record as the console uses it: split at the first at sign, an
// empty base as the header only, copies own their lists.
class RuleRecordTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1); }
    vxtest::TempDir dir_;
};

TEST_F(RuleRecordTest, UsersSplitAtTheFirstAtSignAndCopiesOwnTheirLists) {
    user_pair pair{};
    std::snprintf(pair.target.user_name, VU_TEXT_SIZE, "%s", "alice");
    std::snprintf(pair.target.domain, VU_TEXT_SIZE, "%s", "corp@eu");
    std::snprintf(pair.local.user_name, VU_TEXT_SIZE, "%s", "svc");
    pair.approve = 1;
    pair.enabled = 1;
    pair.description = strdup("first");
    pair.requester_nodes = static_cast<char**>(calloc(2, sizeof(char*)));
    pair.requester_nodes[0] = strdup("node-a");
    std::string rules = dir_.file("rules");
    ASSERT_TRUE(vu_em_set_pairs(&pair, 1, nullptr, nullptr, rules.c_str(), 0))
        << err_get_error_msg();

    user_pair copy{};
    ASSERT_TRUE(vu_copy_user_pair(&pair, &copy));
    vu_free_user_pair(&pair);
    EXPECT_STREQ(copy.description, "first");
    ASSERT_NE(copy.requester_nodes, nullptr);
    EXPECT_STREQ(copy.requester_nodes[0], "node-a");
    vu_free_user_pair(&copy);

    user_pair* read = nullptr;
    int count = 0;
    ASSERT_TRUE(vu_em_get_user_pairs(&read, &count, rules.c_str()));
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(read[0].target.user_name, "alice");
    EXPECT_STREQ(read[0].target.domain, "corp@eu");
    EXPECT_STREQ(read[0].local.user_name, "svc");
    EXPECT_STREQ(read[0].local.domain, "");
    vu_free_pairs_list(read, count);
}

TEST_F(RuleRecordTest, EmptyBaseIsTheHeaderAndAMissingFileNoRules) {
    std::string rules = dir_.file("rules");
    ASSERT_TRUE(vu_em_set_pairs(nullptr, 0, nullptr, nullptr, rules.c_str(), 0));
    std::string text = vxtest::read_file(rules);
    EXPECT_NE(text.find("[_cf_header_]"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rule1"), std::string::npos) << text;
    user_pair* read = nullptr;
    int count = -1;
    ASSERT_TRUE(vu_em_get_user_pairs(&read, &count, dir_.file("missing").c_str()));
    EXPECT_EQ(count, 0);
    vu_free_pairs_list(read, count);
}

// ---- The host's users ----------------------------------------------------

class VuStorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        root_ = dir_.file("console");
        SetValue("SOFTWARE\\Vantorix", "RootDir", root_);
        SetValue("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "Binaries Directory",
                 root_ + "/zephlane/bin");
        keytables_names_clean();
        ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/temp").c_str(), 01777), 0);
        ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0755), 0);
        g_consoleGlobals.appType = kEditionQMT;
        host_.localRoot = root_ + "/";
        host_.workFile = "/opt/vx/config/credstore.tmp_work";
        host_.engineWorkFile = "/opt/vx/zephlane/bin/cv_passwd.tmp_work";
        host_.files = {"/opt/vx/common/credstore"};
        info_.displayName = "host/one";
        info_.unixHost = true;
        info_.linuxHost = true;
        info_.platform = "Linux";
        info_.engineFlag = true;
        info_.version = 2.03;
        info_.root = &nodeRoot_;
    }
    void TearDown() override {
        InitConsoleGlobals();
        keytables_names_clean();
    }
    static void SetValue(const char* key, const char* name, const std::string& value) {
        ASSERT_EQ(new_reg_set_key_value(key, name, REG_SZ, value.c_str(),
                                        static_cast<uint32_t>(value.size() + 1),
                                        REG_ROOT_LOCAL_MACHINE, 0),
                  1);
    }
    void SetUsers(int count) {
        auto* list =
            static_cast<valid_user*>(calloc(static_cast<size_t>(count), sizeof(valid_user)));
        for (int i = 0; i < count; ++i)
            list[i] = User(("user" + std::to_string(i + 1)).c_str(), i % 2 ? "" : "Pw-Secret",
                           i == 1 ? "corp" : "", i % 3 ? 0 : 1);
        storage_.SetList(list, count);
    }
    std::vector<std::string> Texts(const ui::ModalHook& hook) {
        std::vector<std::string> texts;
        for (const auto& message : hook.messagesShown()) {
            EXPECT_EQ(U8(message.caption).rfind(kVuCaption, 0), 0u) << U8(message.caption);
            texts.push_back(U8(message.text));
        }
        return texts;
    }
    bool Has(const std::string& file) const { return host_.files.count(file) != 0; }

    vxtest::TempDir dir_;
    std::string root_;
    FakeHostCalls host_;
    CString nodeRoot_;
    VuHostInfo info_;
    CVirtualUsersStorage storage_;
    const std::string passwordFile_ = "/opt/vx/config/credstore";
    const std::string engineFile_ = "/opt/vx/zephlane/bin/cv_passwd";
};

TEST_F(VuStorageTest, HostWithoutPasswordFileLoadsEmpty) {
    ui::ModalHook hook;
    ASSERT_TRUE(storage_.GetServerPasswordFile(&host_, info_, nullptr));
    EXPECT_EQ(storage_.Count(), 0);
    EXPECT_TRUE(storage_.node_conf_file.empty());
    EXPECT_EQ(U8(nodeRoot_), "/opt/vx/");
    EXPECT_TRUE(hook.messagesShown().empty());
}

TEST_F(VuStorageTest, PasswordFileIsReadAndItsCopyDeleted) {
    ASSERT_TRUE(vxp_add_record("alice", "A-Pw", nullptr, nullptr, 0)) << err_get_error_msg();
    ASSERT_TRUE(vxp_add_record("ops@corp", nullptr, "Sys-Pw", nullptr, 0x8));
    host_.files.insert(passwordFile_);
    host_.contents[passwordFile_] = vxtest::read_file(root_ + "/config/credstore");
    ASSERT_TRUE(storage_.GetServerPasswordFile(&host_, info_, nullptr)) << err_get_error_msg();
    ASSERT_EQ(storage_.Count(), 2);
    EXPECT_STREQ(storage_.Users()[0].user_name, "alice");
    EXPECT_EQ(storage_.Users()[0].password_flag, 1);
    EXPECT_STREQ(storage_.Users()[1].user_name, "ops");
    EXPECT_STREQ(storage_.Users()[1].domain, "corp");
    EXPECT_EQ(storage_.Users()[1].password_flag, 0);
    EXPECT_FALSE(storage_.node_conf_file.empty());
    EXPECT_EQ(U8(storage_.node_conf_file).find('/', U8(storage_.node_conf_file).rfind("__em_")),
              std::string::npos)
        << "the host's name stays inside the file name";
    struct stat info {};
    EXPECT_NE(stat(U8(storage_.node_conf_file).c_str(), &info), 0);
}

TEST_F(VuStorageTest, ReadFailuresAreReported) {
    struct Case {
        std::string failing;
        const char* text;
    } cases[] = {
        {"map " + root_ + "/config/credstore",
         "Failed to retrieve user definition settings file location.\n"},
        {"exist " + passwordFile_,
         "Error in retrieving user definition properties (client-server issue)\n"},
        {"get " + passwordFile_, "Failed to retrieve user definition file from controller.\n"},
    };
    for (const Case& c : cases) {
        CVirtualUsersStorage storage;
        host_.files.insert(passwordFile_);
        host_.failing = {c.failing};
        ui::ModalHook hook;
        EXPECT_FALSE(storage.GetServerPasswordFile(&host_, info_, nullptr)) << c.failing;
        auto texts = Texts(hook);
        ASSERT_EQ(texts.size(), 1u) << c.failing;
        EXPECT_EQ(texts[0].rfind(c.text, 0), 0u) << texts[0];
    }
    host_.failing.clear();
    host_.contents[passwordFile_] = "damaged";
    ui::ModalHook hook;
    EXPECT_FALSE(storage_.GetServerPasswordFile(&host_, info_, nullptr));
    ASSERT_EQ(Texts(hook).size(), 1u);
    EXPECT_EQ(Texts(hook)[0].rfind("Error in retrieving users from users configuration file.", 0),
              0u);
}

TEST_F(VuStorageTest, EmptyListRemovesBothFilesAndRunsNothing) {
    host_.files.insert(passwordFile_);
    host_.files.insert(engineFile_);
    ui::ModalHook hook;
    ASSERT_TRUE(storage_.SetUsers(&host_, info_, nullptr)) << err_get_error_msg();
    EXPECT_EQ(host_.runs, 0);
    EXPECT_FALSE(Has(passwordFile_));
    EXPECT_FALSE(Has(engineFile_));
    EXPECT_TRUE(host_.CallsOf("mkdir").empty());
    EXPECT_TRUE(hook.messagesShown().empty());
}

TEST_F(VuStorageTest, SaveRunsTheToolOncePerUserWithValueFiles) {
    SetUsers(3);
    ui::ModalHook hook;
    ASSERT_TRUE(storage_.SetUsers(&host_, info_, nullptr)) << err_get_error_msg();
    auto runs = host_.CallsOf("run ");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].rfind("run /opt/vx/common/credstore add -username=", 0), 0u) << runs[0];
    for (const std::string& run : runs) EXPECT_EQ(run.find("Pw-Secret"), std::string::npos);
    EXPECT_NE(runs[0].find(" -password="), std::string::npos);
    EXPECT_EQ(runs[1].find("password"), std::string::npos) << "user2 has none";
    EXPECT_NE(runs[2].find(" -system_password="), std::string::npos);
    // The value file of each run was there when it ran; the save directory
    // is new, under the host's temporary directory, and gone at the end.
    EXPECT_NE(host_.valuesAtRun[0].find("/v1;"), std::string::npos);
    EXPECT_NE(host_.valuesAtRun[2].find("/v2;"), std::string::npos);
    auto made = host_.CallsOf("mkdir ");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind("mkdir /opt/vx/temp/__em_vu_save_host_one_", 0), 0u) << made[0];
    EXPECT_EQ(host_.CallsOf("rmdir ").size(), 1u);
    EXPECT_EQ(U8(storage_.m_saveDir.Path()), made[0].substr(6));
    // The tool's log on the host is kept in the save's directory too.
    EXPECT_EQ(U8(storage_.m_remoteLog).rfind(made[0].substr(6) + "/em_execute_remote_log_vu_", 0),
              0u)
        << U8(storage_.m_remoteLog);
    for (const std::string& file : host_.files)
        EXPECT_EQ(file.find("_save_"), std::string::npos) << file;
    EXPECT_TRUE(Has(passwordFile_));
    EXPECT_TRUE(Has(engineFile_));
    EXPECT_FALSE(Has(host_.workFile));
    EXPECT_FALSE(Has(host_.engineWorkFile));
    // The engine's files follow the host's own "Binaries Directory".
    EXPECT_EQ(host_.CallsOf("registry ").size(), 1u);
    ASSERT_EQ(hook.messagesShown().size(), 0u);
    // Names are kept for the next save.
    host_.calls.clear();
    ASSERT_TRUE(storage_.SetUsers(&host_, info_, nullptr));
    EXPECT_TRUE(host_.CallsOf("map ").empty());
    EXPECT_TRUE(host_.CallsOf("registry ").empty());
}

TEST_F(VuStorageTest, OlderUnixHostMapsTheEngineFilesUnderTheRootsParent) {
    info_.linuxHost = false;
    nodeRoot_ = "/opt/a/b/";
    host_.files = {"/opt/a/b/common/credstore"};
    SetUsers(1);
    ASSERT_TRUE(storage_.SetUsers(&host_, info_, nullptr)) << err_get_error_msg();
    EXPECT_EQ(U8(storage_.m_server_password_file_cv), "/opt/a/zephlane/bin/cv_passwd");
    EXPECT_EQ(U8(storage_.m_server_password_file_temp_cv),
              "/opt/a/zephlane/bin/cv_passwd.tmp_work");
}

TEST_F(VuStorageTest, WindowsHostNamesTheToolWithItsExtension) {
    info_.unixHost = false;
    info_.linuxHost = false;
    host_.files.clear();
    ui::ModalHook hook;
    EXPECT_FALSE(storage_.SetUsers(&host_, info_, nullptr));
    EXPECT_NE(U8(storage_.m_execute).find("credstore.exe"), std::string::npos);
    ASSERT_EQ(Texts(hook).size(), 1u);
    EXPECT_EQ(Texts(hook)[0], "Error in saving user definition.Execution file [" +
                                  U8(storage_.m_execute) + "] was not found");
}

TEST_F(VuStorageTest, ThirdOfFiveFailingKeepsThePasswordFiles) {
    SetUsers(5);
    host_.files.insert(passwordFile_);
    host_.failRun = 3;
    ui::ModalHook hook;
    EXPECT_FALSE(storage_.SetUsers(&host_, info_, nullptr));
    EXPECT_EQ(host_.runs, 3);
    EXPECT_TRUE(Has(passwordFile_));
    EXPECT_FALSE(Has(host_.workFile));
    EXPECT_FALSE(Has(host_.engineWorkFile));
    EXPECT_TRUE(host_.CallsOf("rename").empty());
    EXPECT_EQ(host_.CallsOf("rmdir ").size(), 1u);
    auto texts = Texts(hook);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Error in saving Users Definition list\n", 0), 0u);
}

TEST_F(VuStorageTest, FailedRunShowsTheToolsLog) {
    SetUsers(2);
    host_.failRun = 1;
    host_.runLeavesLog = true;
    ui::ModalHook hook;
    EXPECT_FALSE(storage_.SetUsers(&host_, info_, nullptr));
    auto texts = Texts(hook);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Error in saving Users Definition list\n", 0), 0u);
    EXPECT_NE(texts[0].find("the tool's reason"), std::string::npos) << texts[0];
    EXPECT_FALSE(Has(U8(storage_.m_remoteLog)));
}

TEST_F(VuStorageTest, SaveFailuresTable) {
    struct Case {
        std::string failing;
        std::string text;
        bool withStack;
        bool workFilesGo;
    } cases[] = {
        {"exist /opt/vx/config/credstore.tmp_work",
         "Error in retrieving user definition password temp file (client-server issue)\n", true,
         false},
        {"delete /opt/vx/config/credstore.tmp_work",
         "Error in deleting user definition password temp file "
         "[/opt/vx/config/credstore.tmp_work]",
         true, false},
        {"exist /opt/vx/common/credstore",
         "Error in retrieving user definition password temp file (client-server issue)\n", true,
         false},
        {"registry SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion\\Binaries Directory",
         "Failed to retrieve user definition settings file location.\n", true, false},
        {"exist /opt/vx/zephlane/bin/cv_passwd.tmp_work",
         "Error in retrieving user definition cv_password temp file (client-server issue)\n", true,
         false},
        {"delete /opt/vx/zephlane/bin/cv_passwd.tmp_work",
         "Error in deleting user definition password temp file (CV) "
         "[/opt/vx/zephlane/bin/cv_passwd.tmp_work]",
         true, false},
        {"rename /opt/vx/config/credstore.tmp_work /opt/vx/config/credstore",
         "Error in saving Users Definition list\n", true, true},
    };
    for (const Case& c : cases) {
        FakeHostCalls host = host_;
        host.files.insert(host.workFile);
        host.files.insert(host.engineWorkFile);
        host.failing = {c.failing};
        CVirtualUsersStorage storage;
        auto* list = static_cast<valid_user*>(calloc(1, sizeof(valid_user)));
        list[0] = User("one", "pw", "", 1);
        storage.SetList(list, 1);
        CString root;
        VuHostInfo info = info_;
        info.root = &root;
        err_clear_error_stack();
        ui::ModalHook hook;
        EXPECT_FALSE(storage.SetUsers(&host, info, nullptr)) << c.failing;
        auto messages = hook.messagesShown();
        ASSERT_EQ(messages.size(), 1u) << c.failing;
        std::string text = U8(messages[0].text);
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_EQ(text.size() > c.text.size(), c.withStack) << text;
        if (c.workFilesGo) {
            EXPECT_FALSE(host.files.count(host.engineWorkFile)) << c.failing;
        }
        for (const std::string& file : host.files)
            EXPECT_EQ(file.find("_save_"), std::string::npos) << c.failing;
    }
}

TEST_F(VuStorageTest, RefusalsBeforeTheHostIsTouched) {
    // An old host and an entry whose command line would pass 1,023 bytes
    // end the save before any file on the host changes.
    struct Case {
        const char* name;
        double version;
        std::string user;
        std::string text;
    } cases[] = {
        {"old host", 2.007, "u",
         "Host [host/one] does not support user definition.\nPlease contact Vantorix Support for "
         "available upgrades.\n"},
        {"overlong line", 2.03, std::string(519, 'n'), "Error in saving Users Definition list\n"},
    };
    for (const Case& c : cases) {
        FakeHostCalls host = host_;
        CVirtualUsersStorage storage;
        auto* list = static_cast<valid_user*>(calloc(1, sizeof(valid_user)));
        list[0] = User(c.user.c_str(), "pw", std::string(519, 'd').c_str(), 1);
        storage.SetList(list, 1);
        VuHostInfo info = info_;
        info.version = c.version;
        ui::ModalHook hook;
        EXPECT_FALSE(storage.SetUsers(&host, info, nullptr)) << c.name;
        auto messages = hook.messagesShown();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(U8(messages[0].text).rfind(c.text, 0), 0u) << U8(messages[0].text);
        EXPECT_TRUE(host.CallsOf("delete").empty()) << c.name;
        EXPECT_TRUE(host.CallsOf("mkdir").empty()) << c.name;
        EXPECT_TRUE(host.CallsOf("run").empty()) << c.name;
        if (c.user.size() > 100) {
            EXPECT_NE(U8(messages[0].text).find(c.user), std::string::npos) << "the user's name";
        }
    }
}

TEST_F(VuStorageTest, SaveDirectoryAlreadyThereFailsTheSave) {
    SetUsers(1);
    ASSERT_TRUE(storage_.SetUsers(&host_, info_, nullptr));
    host_.files.insert(std::string(storage_.m_saveDir.Path().utf8_str().data()));
    ui::ModalHook hook;
    EXPECT_FALSE(storage_.SetUsers(&host_, info_, nullptr));
    EXPECT_EQ(host_.runs, 1);
}

TEST_F(VuStorageTest, LentListIsNotFreed) {
    valid_user lent[1] = {User("x", "p", "", 1)};
    storage_.ChangeUsers(lent, 1);
    EXPECT_EQ(storage_.Users(), lent);
    storage_.ReturnUsers();
    EXPECT_EQ(storage_.Users(), nullptr);
    storage_.ChangeUsers(lent, 1);
    // Destroyed while lent: the lender's list stays untouched (ASan).
}

}  // namespace
