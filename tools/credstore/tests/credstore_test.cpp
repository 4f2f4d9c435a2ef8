// credstore as the consoles and the valid-user views run it: a private
// installation, both password files read back, the exit codes, and the
// command lines of every program it starts.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "credtools.h"
#include "keytables.h"
#include "tool_test.h"
#include "xferbase.h"

namespace {

class CredstoreTest : public tooltest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        engine_dir_ = file("zl");
        std::filesystem::create_directories(engine_dir_);
        std::filesystem::create_directories(root() + "/logs");
        set_engine_value("Binaries Directory", engine_dir_);
        // The engine's tool behind a wrapper that records its command line.
        write_wrapper("exec " + std::string(VX_TOOLS_BIN_DIR) + "/cvpasswd \"$@\"");
    }

    void set_engine_value(const std::string& name, const std::string& value) {
        ASSERT_EQ(
            new_reg_set_key_value("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", name.c_str(),
                                  REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1),
                                  REG_ROOT_LOCAL_MACHINE, 0),
            1);
    }

    void write_wrapper(const std::string& body) {
        std::string path = engine_dir_ + "/cvpasswd";
        vxtest::write_file(path, "#!/bin/sh\ncat /proc/$$/cmdline >> " + cmdlines() + "\necho >> " +
                                     cmdlines() + "\n" + body + "\n");
        chmod(path.c_str(), 0755);
    }

    std::string cmdlines() const { return file("cmdlines"); }

    tooltest::Outcome credstore(const std::vector<std::string>& args,
                                const std::string& input = "") {
        set_input(input);
        tooltest::Outcome outcome = run_tool("credstore", args);
        command_lines_ += std::string("credstore");
        for (const std::string& arg : args) command_lines_ += " " + arg;
        command_lines_ += "\n";
        return outcome;
    }

    // Every command line seen: credstore's own and the engine tool's.
    std::string all_command_lines() const {
        std::string recorded =
            std::filesystem::exists(cmdlines()) ? vxtest::read_file(cmdlines()) : "";
        return command_lines_ + recorded;
    }

    bool in_database(const std::string& name, bool temp = false) {
        keytables_names_clean();
        std::string path = temp ? root() + "/config/credstore.tmp_work"
                                : std::string(keytables_get_password_file_name());
        FILE* in = fopen(path.c_str(), "rb");
        if (in == nullptr) return false;
        bool found = false;
        password_record record{};
        while (vxp_next_record(in, &record)) {
            if (record.user_name != nullptr && name == record.user_name) found = true;
            for (char** text :
                 {&record.user_name, &record.password, &record.system_password, &record.comment})
                cv_free(text);
        }
        fclose(in);
        return found;
    }

    // The engine's file, read on a thread of its own (its names are fixed
    // per thread).
    bool engine_login(const std::string& user, const std::string& password, bool temp = false) {
        bool ok = false;
        std::thread reader([&] {
            ps_set_temp_work_mode(temp ? 1 : 0);
            ok = ps_check_login(user.c_str(), password.c_str(), 0) != 0;
        });
        reader.join();
        return ok;
    }
    bool engine_has(const std::string& user, bool temp = false) {
        int found = 0;
        std::thread reader([&] {
            ps_set_temp_work_mode(temp ? 1 : 0);
            ps_check_record(user.c_str(), &found);
        });
        reader.join();
        return found != 0;
    }

    std::string engine_dir_;
    std::string command_lines_;
};

TEST_F(CredstoreTest, AddListModifyRemove) {
    auto added =
        credstore({"add", "-username=alice", "-password=-", "-comment=first user"}, "Pw-One\n");
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_TRUE(in_database("alice")) << added.output;
    ASSERT_EQ(
        credstore({"add", "-username=Anna", "-domain=corp", "-system_password=-"}, "S1\n").status,
        0);
    ASSERT_EQ(credstore({"add", "-username=bob", "-password=-"}, "b\n").status, 0);
    EXPECT_TRUE(in_database("Anna@corp"));

    auto again = credstore({"add", "-username=alice", "-password=-"}, "x\n");
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("ERROR: user <alice> already exists.\n"), std::string::npos);

    auto listed = credstore({"list", "-username=a*"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output, "username : alice\ncomment : first user\n" + std::string(69, '-') +
                                 "\nusername : Anna@corp\n" + std::string(69, '-') + "\n");

    auto modified = credstore({"modify", "-username=alice", "-password=-"}, "Pw-Two\n");
    EXPECT_EQ(modified.status, 0) << modified.output;
    keytables_names_clean();
    char system[64], password[64];
    ASSERT_TRUE(
        vxp_get_system_password("alice", system, sizeof system, password, sizeof password, 1));
    EXPECT_STREQ(password, "Pw-Two");

    auto missing = credstore({"modify", "-username=carol", "-password=-"}, "x\n");
    EXPECT_EQ(missing.status, 0);
    EXPECT_NE(missing.output.find("ERROR: user <carol> does not exist.\n"), std::string::npos);

    EXPECT_EQ(credstore({"remove", "-username=alice"}).status, 0);
    EXPECT_FALSE(in_database("alice"));
    EXPECT_NE(credstore({"remove", "-username=alice"}).output.find("does not exist"),
              std::string::npos);

    auto help = credstore({});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("add [-username=xxx] [-domain=xxx] [-password=-]"),
              std::string::npos);
    EXPECT_EQ(all_command_lines().find("Pw-"), std::string::npos);
}

TEST_F(CredstoreTest, RefusedValuesEndWithOne) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string message;
    } cases[] = {
        {"literal password", {"add", "-username=dave", "-password=secret"}, "", "-password=-"},
        {"no password",
         {"add", "-username=dave", "-comment=c"},
         "",
         "ERROR: user missing password.\n"},
        {"empty password",
         {"add", "-username=dave", "-password=-"},
         "\n",
         "ERROR: user missing password.\n"},
        {"trailing blank",
         {"add", "-username=dave ", "-password=-"},
         "pw\n",
         "The user name of user <dave > is invalid,\nSpace at the end of the user name is not "
         "supported.\n"},
        {"password trailing blank",
         {"add", "-username=dave", "-password=-"},
         "pw \n",
         "Space at the end of the password is not supported.\n"},
        {"damaged enciphered text",
         {"add", "-username=dave", "-encrypted_password", "-password=-"},
         "not-5-bit!\n",
         "Failed to decrypt password on decoding stage\n"},
    };
    for (const Case& c : cases) {
        auto outcome = credstore(c.args, c.input);
        EXPECT_EQ(outcome.status, 1) << c.name << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos)
            << c.name << ": " << outcome.output;
        EXPECT_FALSE(in_database("dave")) << c.name;
    }
    // A syntax error is reported and ends with 0.
    auto syntax = credstore({"add", "-bogus"});
    EXPECT_EQ(syntax.status, 0);
    EXPECT_FALSE(syntax.output.empty());
}

TEST_F(CredstoreTest, EncipheredValuesAndSuspend) {
    char text[3001];
    ASSERT_TRUE(encrypt_passwd("Clear-Pw", text, sizeof text));
    ASSERT_EQ(credstore({"add", "-username=erin", "-encrypted_password", "-password=-", "-suspend"},
                        std::string(text) + "\n")
                  .status,
              0);
    keytables_names_clean();
    char system[64], password[64];
    ASSERT_TRUE(
        vxp_get_system_password("erin", system, sizeof system, password, sizeof password, 1));
    EXPECT_STREQ(password, "Clear-Pw");
}

TEST_F(CredstoreTest, TransferEngineFileFollows) {
    auto first = credstore({"add", "-username=frank", "-password=-", "-apply_to_wan_transport"},
                           "Frank-Pw\n");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(engine_login("frank", "Frank-Pw"));
    // A user with a system password logs on to the engine with the
    // placeholder password, a setting of the installation.
    set_setting("CvPlaceholderPassword", "site-placeholder");
    auto added = credstore({"add", "-username=gina", "-system_password=-", "-comment=ops team",
                            "-apply_to_wan_transport"},
                           "Gina-Sys\n");
    ASSERT_EQ(added.status, 0) << added.output;
    EXPECT_TRUE(engine_login("gina", "site-placeholder"));
    ASSERT_EQ(credstore({"modify", "-username=frank", "-password=-", "-apply_to_wan_transport"},
                        "Frank-New\n")
                  .status,
              0);
    EXPECT_TRUE(engine_login("frank", "Frank-New"));
    ASSERT_EQ(credstore({"remove", "-username=frank", "-apply_to_wan_transport"}).status, 0);
    EXPECT_FALSE(engine_has("frank"));
    std::string lines = all_command_lines();
    EXPECT_NE(lines.find("add"), std::string::npos);
    for (const char* secret : {"Frank-Pw", "Gina-Sys", "Frank-New", "site-placeholder"})
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
}

TEST_F(CredstoreTest, IllegalEngineValueChangesNeitherFile) {
    auto outcome = credstore(
        {"add", "-username=hal", "-password=-", "-comment=a (b", "-apply_to_wan_transport"},
        "pw\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("ERROR :illegal comment syntax"), std::string::npos);
    EXPECT_FALSE(in_database("hal"));
    EXPECT_FALSE(engine_has("hal"));
}

TEST_F(CredstoreTest, FailingEngineToolEndsWithOne) {
    write_wrapper("exit 1");
    auto outcome =
        credstore({"add", "-username=ivan", "-password=-", "-apply_to_wan_transport"}, "pw\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("Failed to change cv_passwd file\n"), std::string::npos);
}

TEST_F(CredstoreTest, WriteToTempSkipsTheExistenceCheck) {
    ASSERT_EQ(credstore({"add", "-username=judy", "-password=-"}, "pw\n").status, 0);
    auto outcome = credstore(
        {"add", "-username=judy", "-password=-", "-apply_to_wan_transport", "-write_to_temp"},
        "pw2\n");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(in_database("judy", true));
    EXPECT_TRUE(engine_login("judy", "pw2", true));
    EXPECT_FALSE(engine_has("judy"));
}

TEST_F(CredstoreTest, UnboundLibraryIsReported) {
    std::filesystem::create_directories(file("empty"));
    set_setting("CommonDir", file("empty"));
    auto outcome = credstore({"list"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "failed to load baselib\n");
}

TEST_F(CredstoreTest, DebugOutputNamesNoSecret) {
    std::filesystem::create_directories(root() + "/common");
    vxtest::write_file(root() + "/common/credstore_debug", "");
    ASSERT_EQ(credstore({"add", "-username=kim", "-password=-", "-apply_to_wan_transport"},
                        "Kim-Secret\n")
                  .status,
              0);
    std::string log = vxtest::read_file(root() + "/logs/credstore_debug.log");
    EXPECT_NE(log.find("kim"), std::string::npos);
    EXPECT_NE(log.find("cvpasswd"), std::string::npos);
    EXPECT_EQ(log.find("Kim-Secret"), std::string::npos);
}

// The valid-user views rebuild both files through this program.
TEST_F(CredstoreTest, ValidUserViewsRebuildBothFiles) {
    std::filesystem::create_directories(root() + "/common");
    std::filesystem::create_symlink(std::string(VX_TOOLS_BIN_DIR) + "/credstore",
                                    root() + "/common/credstore");
    valid_user users[2] = {};
    std::snprintf(users[0].user_name, VU_TEXT_SIZE, "%s", "John Smith");
    std::snprintf(users[0].password, VU_TEXT_SIZE, "%s", "Js-Pw 1");
    users[0].password_flag = 1;
    std::snprintf(users[1].user_name, VU_TEXT_SIZE, "%s", "ops");
    std::snprintf(users[1].domain, VU_TEXT_SIZE, "%s", "corp");
    std::snprintf(users[1].password, VU_TEXT_SIZE, "%s", "Ops-Sys");
    users[1].password_flag = 0;
    keytables_names_clean();
    ASSERT_TRUE(vu_set_users(users, 2, 1)) << err_get_error_msg();
    EXPECT_TRUE(in_database("John Smith"));
    EXPECT_TRUE(in_database("ops@corp"));
    EXPECT_TRUE(engine_login("John Smith", "Js-Pw 1"));
    EXPECT_TRUE(engine_login("ops@corp", "vorno"));
}

}  // namespace

// The consoles hand secrets over in a private file ("@<path>"): a regular
// file of the caller's in a directory of the caller's that nobody else may
// enter. The file goes once read; anything else is refused without
// touching it and without naming its content.
class CredstoreValueFileTest : public CredstoreTest {
  protected:
    void SetUp() override {
        CredstoreTest::SetUp();
        dir_ = file("private");
        std::filesystem::create_directories(dir_);
        chmod(dir_.c_str(), 0700);
    }
    std::string value_file(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        vxtest::write_file(path, content);
        return path;
    }
    std::string dir_;
};

TEST_F(CredstoreValueFileTest, ReadsTheFirstLineAndDeletesTheFile) {
    char text[3001];
    ASSERT_TRUE(encrypt_passwd("File Pw \\1", text, sizeof text));
    std::string password = value_file("pw", std::string(text) + "\r\nsecond line\n");
    std::string system = value_file("sys", "Sys-Pw");
    auto outcome = credstore({"add", "-username=lena", "-encrypted_password",
                              "-password=@" + password, "-apply_to_wan_transport"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(password));
    keytables_names_clean();
    char sys[64], pw[64];
    ASSERT_TRUE(vxp_get_system_password("lena", sys, sizeof sys, pw, sizeof pw, 1));
    EXPECT_STREQ(pw, "File Pw \\1");
    EXPECT_TRUE(engine_login("lena", "File Pw \\1"));

    ASSERT_EQ(credstore({"add", "-username=max", "-system_password=@" + system}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(system));
    EXPECT_TRUE(in_database("max"));
    // Standard input still serves.
    EXPECT_EQ(credstore({"add", "-username=nina", "-password=-"}, "n\n").status, 0);
}

TEST_F(CredstoreValueFileTest, FileIsDeletedAlsoWhenTheRunFails) {
    std::string path = value_file("pw", "trailing blank \n");
    auto outcome = credstore({"add", "-username=olga", "-password=@" + path});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(in_database("olga"));
}

TEST_F(CredstoreValueFileTest, UnsafeFilesAreRefusedAndKept) {
    const std::string secret = "Never-Shown";
    std::string target = value_file("target", secret);
    std::string link = dir_ + "/link";
    std::filesystem::create_symlink(target, link);
    std::string foreign = value_file("foreign", secret);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    std::string open_dir = file("open");
    std::filesystem::create_directories(open_dir);
    chmod(open_dir.c_str(), 0711);
    std::string in_open = open_dir + "/pw";
    vxtest::write_file(in_open, secret);
    std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* qualifier;
        const char* message;
    } cases[] = {
        {"link", link, "-password", "is not a regular file of yours"},
        {"another user's", foreign, "-system_password", "is not a regular file of yours"},
        {"open directory", in_open, "-password", "is not in a private directory of yours"},
        {"fifo", fifo, "-password", "is not a regular file of yours"},
        {"missing", dir_ + "/none", "-password", "is not a regular file of yours"},
        {"no name", dir_ + "/", "-password", "is not a file name"},
    };
    for (const Case& c : cases) {
        auto outcome =
            credstore({"add", "-username=paul", std::string(c.qualifier) + "=@" + c.path});
        EXPECT_EQ(outcome.status, 1) << c.name << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(std::string("ERROR: the file given with ") + c.qualifier +
                                      " " + c.message),
                  std::string::npos)
            << c.name << ": " << outcome.output;
        EXPECT_EQ(outcome.output.find(secret), std::string::npos) << c.name;
        EXPECT_FALSE(in_database("paul")) << c.name;
    }
    for (const std::string& kept : {target, foreign, in_open})
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    // A literal value stays refused.
    EXPECT_EQ(credstore({"add", "-username=paul", "-password=plain"}).status, 1);
}
