// The registry store: values, the text form, and what other processes see.
#include "platform/registry.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry_store.h"

namespace reg = vx::platform::registry;
using reg::Root;
using reg::Status;

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class RegistryStore : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxreg-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        setenv("VX_REGISTRY_DIR", (base_ + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
    }
    void TearDown() override {
        reg::reset_cache();
        std::filesystem::remove_all(base_);
    }

    static Status set_text(const char* key, const char* name, const std::string& text,
                           bool volatile_key = false) {
        return reg::set_value(Root::kLocalMachine, key, name, reg::kTypeString, text.c_str(),
                              text.size() + 1, volatile_key);
    }
    static std::string get_text(const char* key, const char* name) {
        reg::Value value;
        if (reg::get_value(Root::kLocalMachine, key, name, &value) != Status::kOk) return "<none>";
        return value.data.empty() ? "" : value.data.substr(0, value.data.size() - 1);
    }

    std::string base_;
};

TEST_F(RegistryStore, ValuesOfEveryTypeComeBackAsWritten) {
    const uint32_t number = 0x01020304;
    const std::string binary("\x00\xff\n=%", 5);
    const std::string multi("a\0b\0\0", 5);
    struct Case {
        const char* name;
        uint32_t type;
        std::string data;
    } cases[] = {
        {"Text", reg::kTypeString, std::string("C:\\dir with = and %\n\0", 21)},
        {"Number", reg::kTypeNumber, std::string(reinterpret_cast<const char*>(&number), 4)},
        {"Binary", reg::kTypeBinary, binary},
        {"Multi", reg::kTypeMultiString, multi},
        {"Empty", reg::kTypeString, ""},
        {"", reg::kTypeString, std::string("default\0", 8)},
        {"Short number", reg::kTypeNumber, "ab"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(reg::set_value(Root::kLocalMachine, "SOFTWARE\\Vantorix", c.name, c.type,
                                 c.data.data(), c.data.size(), false),
                  Status::kOk)
            << c.name;
    }
    reg::reset_cache();  // read back from the file, not from memory
    for (const auto& c : cases) {
        reg::Value value;
        ASSERT_EQ(reg::get_value(Root::kLocalMachine, "SOFTWARE\\Vantorix", c.name, &value),
                  Status::kOk)
            << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.data) << c.name;
    }
    std::string file = read_text(reg::store_path(Root::kLocalMachine, false));
    EXPECT_NE(file.find("\n[SOFTWARE\\Vantorix]\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nNumber=dword:16909060\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nText=sz:C:\\dir with = and %25%0A\n"), std::string::npos) << file;
}

TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_EQ(set_text("\\SOFTWARE\\\\Vantorix\\", "RootDir", "/opt/vantorix"), Status::kOk);
    EXPECT_EQ(get_text("software\\vantorix", "ROOTDIR"), "/opt/vantorix");
    ASSERT_EQ(set_text("Software\\VANTORIX", "rootdir", "/srv"), Status::kOk);
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "RootDir"), "/srv");
    std::string file = read_text(reg::store_path(Root::kLocalMachine, false));
    EXPECT_NE(file.find("[SOFTWARE\\Vantorix]"), std::string::npos) << file;
    EXPECT_NE(file.find("RootDir=sz:/srv"), std::string::npos) << file;
}

TEST_F(RegistryStore, MissingKeysAndValuesAreTold) {
    reg::Value value;
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "x", &value), Status::kKeyMissing);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(reg::delete_value(Root::kLocalMachine, "A", "x"), Status::kKeyMissing);
    ASSERT_EQ(set_text("A", "x", "1"), Status::kOk);
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "y", &value), Status::kValueMissing);
    EXPECT_EQ(reg::delete_value(Root::kLocalMachine, "A", "y"), Status::kValueMissing);
    EXPECT_EQ(reg::delete_value(Root::kLocalMachine, "A", "X"), Status::kOk);
    // The key outlives its last value.
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "x", &value), Status::kValueMissing);
    // The user's root is a store of its own.
    EXPECT_EQ(reg::get_value(Root::kCurrentUser, "A", "x", &value), Status::kKeyMissing);
}

TEST_F(RegistryStore, VolatileKeysLiveInTheRuntimeDirectory) {
    ASSERT_EQ(set_text("Persistent", "v", "kept"), Status::kOk);
    ASSERT_EQ(set_text("Persistent", "w", "still kept", true), Status::kOk);
    ASSERT_EQ(set_text("Session", "v", "gone at reboot", true), Status::kOk);
    ASSERT_EQ(set_text("Session", "w", "also gone"), Status::kOk);
    EXPECT_EQ(get_text("Session", "v"), "gone at reboot");

    std::string persistent = read_text(reg::store_path(Root::kLocalMachine, false));
    EXPECT_EQ(persistent.find("Session"), std::string::npos) << persistent;
    EXPECT_NE(persistent.find("still kept"), std::string::npos) << persistent;

    std::filesystem::remove_all(base_ + "/run");  // what a reboot does
    EXPECT_EQ(get_text("Session", "w"), "<none>");
    EXPECT_EQ(get_text("Persistent", "w"), "still kept");
}

TEST_F(RegistryStore, AStoreThatIsNotInTheFormatIsLeftAlone) {
    ASSERT_EQ(set_text("A", "x", "1"), Status::kOk);
    std::string path = reg::store_path(Root::kLocalMachine, false);
    write_text(path, "[A]\nx=sz:1\ngarbage\n");
    reg::Value value;
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "x", &value), Status::kOpenFailed);
    EXPECT_EQ(errno, EBADMSG);
    EXPECT_EQ(set_text("A", "y", "2"), Status::kOpenFailed);
    EXPECT_EQ(read_text(path), "[A]\nx=sz:1\ngarbage\n");
}

TEST(RegistrySecrets, SecretValuesAreChosenByName) {
    struct Case {
        const char* name;
        bool secret;
    } cases[] = {
        {"ControllerPassword", true},
        {"controllerpassword", true},
        {"SslServerDefaultPass", true},
        {"SslClientDefaultPass", true},
        {"ServerKeyPhrase", true},
        {"ClientKeyPhrase", true},
        {"Color", true},
        {"zl_site_material", true},
        {"zl_site_PHRASE", true},
        {"_phrase", false},
        {"ConfKeyPhrase", false},
        {"Brightness", false},
        {"SslKeyPhrase", false},
        {"RootDir", false},
        {"", false},
        {"ControllerPassword2", false},
        {"material", false},
    };
    for (const auto& c : cases) EXPECT_EQ(reg::is_secret_value(c.name), c.secret) << c.name;
}

// Secret values go to the root-only file; the key and every other value
// stay in the ordinary one.
TEST_F(RegistryStore, SecretValuesLiveInTheRootOnlyFile) {
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "ControllerPassword", "s3cret"), Status::kOk);
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "ConfKeyPhrase", "readable"), Status::kOk);
    reg::reset_cache();
    EXPECT_EQ(get_text("software\\vantorix", "controllerpassword"), "s3cret");
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ConfKeyPhrase"), "readable");

    std::string ordinary = read_text(reg::store_path(Root::kLocalMachine, false));
    std::string secret = read_text(reg::secret_store_path());
    EXPECT_EQ(ordinary.find("s3cret"), std::string::npos) << ordinary;
    EXPECT_NE(ordinary.find("[SOFTWARE\\Vantorix]"), std::string::npos) << ordinary;
    EXPECT_NE(secret.find("ControllerPassword=sz:s3cret"), std::string::npos) << secret;
    EXPECT_EQ(secret.find("readable"), std::string::npos) << secret;
    struct stat info {};
    ASSERT_EQ(stat(reg::secret_store_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(reg::store_path(Root::kLocalMachine, false).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // A key made for a secret value alone exists for its other values.
    ASSERT_EQ(set_text("Engine", "zl_a_material", "m"), Status::kOk);
    reg::Value value;
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "Engine", "Other", &value),
              Status::kValueMissing);
    EXPECT_EQ(reg::delete_value(Root::kLocalMachine, "Engine", "zl_a_material"), Status::kOk);
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "Engine", "zl_a_material", &value),
              Status::kValueMissing);
    // The user's root has no secret file: its store is the user's alone.
    ASSERT_EQ(reg::set_value(Root::kCurrentUser, "K", "Color", reg::kTypeString, "c", 2, false),
              Status::kOk);
    EXPECT_NE(read_text(reg::store_path(Root::kCurrentUser, false)).find("Color=sz:c"),
              std::string::npos);
}

// A store written by an earlier version holds its secrets in the ordinary
// file: they are read from there, and the first write moves them all.
TEST_F(RegistryStore, SecretValuesOfAnOldStoreMoveOnTheFirstWrite) {
    std::filesystem::create_directories(base_ + "/registry");
    std::string ordinary_path = reg::store_path(Root::kLocalMachine, false);
    write_text(ordinary_path,
               "[SOFTWARE\\Vantorix]\nControllerPassword=sz:old-secret\nRootDir=sz:/opt\n"
               "[SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion]\nsite_material=sz:mat\n"
               "site_phrase=sz:phr\n");
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ControllerPassword"), "old-secret");
    EXPECT_EQ(get_text("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "site_phrase"), "phr");

    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "Unrelated", "x"), Status::kOk);
    std::string ordinary = read_text(ordinary_path);
    for (const char* secret : {"old-secret", "mat", "phr"}) {
        EXPECT_EQ(ordinary.find(std::string("sz:") + secret), std::string::npos) << ordinary;
    }
    EXPECT_NE(ordinary.find("RootDir=sz:/opt"), std::string::npos) << ordinary;
    reg::reset_cache();
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ControllerPassword"), "old-secret");
    EXPECT_EQ(get_text("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "site_material"), "mat");
    EXPECT_EQ(get_text("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "site_phrase"), "phr");

    // A secret write over a value left in the old place replaces it there too.
    write_text(ordinary_path, read_text(ordinary_path) + "[K]\nColor=sz:stale\n");
    ASSERT_EQ(set_text("K", "Color", "fresh"), Status::kOk);
    EXPECT_EQ(read_text(ordinary_path).find("stale"), std::string::npos);
    EXPECT_EQ(get_text("K", "Color"), "fresh");
}

// Runs `body` as nobody in a child; its exit code, or -1.
int as_nobody(const std::function<int()>& body) {
    constexpr uid_t kNobody = 65534;
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(RegistryStore, APlainAccountIsDeniedSecretValuesAndReadsTheRest) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "ControllerPassword", "s3cret"), Status::kOk);
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "ConfKeyPhrase", "conf"), Status::kOk);
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "Brightness", "bright"), Status::kOk);
    // This process has the secret store cached: the child must not get it
    // from the copy it inherits.
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ControllerPassword"), "s3cret");

    EXPECT_EQ(as_nobody([] {
                  reg::Value value;
                  if (reg::get_value(Root::kLocalMachine, "SOFTWARE\\Vantorix",
                                     "ControllerPassword", &value) != Status::kAccessDenied ||
                      errno != EACCES) {
                      return 1;
                  }
                  if (reg::get_value(Root::kLocalMachine, "SOFTWARE\\Vantorix", "Unset_phrase",
                                     &value) != Status::kAccessDenied) {
                      return 2;
                  }
                  if (get_text("SOFTWARE\\Vantorix", "ConfKeyPhrase") != "conf" ||
                      get_text("SOFTWARE\\Vantorix", "Brightness") != "bright") {
                      return 3;
                  }
                  return 0;
              }),
              0);
    // Root reads both.
    reg::reset_cache();
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ControllerPassword"), "s3cret");
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ConfKeyPhrase"), "conf");
}

TEST(RegistryFormat, HostileNamesAndDataSurviveTheTextForm) {
    reg::Store store;
    reg::Key& key = store.keys[reg::fold("Odd]\\Key%\n")];
    key.path = "Odd]\\Key%\n";
    const std::string names[] = {"", "=", "a=b", "[x]", "#c", "line\nbreak", "tab\t%41", "ünï"};
    for (const auto& name : names) {
        key.values[reg::fold(name)] = {name, {reg::kTypeString, name + "\r\n" + '\0'}};
    }
    std::string text = reg::format_store(store);
    reg::Store parsed;
    ASSERT_TRUE(reg::parse_store(text, &parsed)) << text;
    EXPECT_EQ(reg::format_store(parsed), text);
    ASSERT_EQ(parsed.keys.size(), 1u);
    const reg::Key& back = parsed.keys.begin()->second;
    EXPECT_EQ(back.path, key.path);
    for (const auto& name : names) {
        auto found = back.values.find(reg::fold(name));
        ASSERT_NE(found, back.values.end()) << name;
        EXPECT_EQ(found->second.name, name);
        EXPECT_EQ(found->second.value.data, name + "\r\n" + '\0');
    }
}

TEST(RegistryFormat, ReadsHandWrittenStoresAndRejectsMalformedLines) {
    reg::Store store;
    ASSERT_TRUE(
        reg::parse_store("# comment\r\n\r\n[A\\B]\r\nX=dword:4294967295\r\nY=hex:0aFF\n"
                         "Z=hex(7):6100\n[a\\b]\nX=sz:later wins",
                         &store));
    ASSERT_EQ(store.keys.size(), 1u);
    const auto& values = store.keys.at("a\\b").values;
    EXPECT_EQ(values.at("x").value.type, reg::kTypeString);
    EXPECT_EQ(values.at("x").value.data, std::string("later wins\0", 11));
    EXPECT_EQ(values.at("y").value.data, "\x0a\xff");
    EXPECT_EQ(values.at("z").value.type, 7u);

    const char* malformed[] = {
        "X=sz:before any key", "[A",
        "[A]\nnoequals",       "[A]\nX=sz:%4",
        "[A]\nX=sz:%zz",       "[A]\nX=dword:4294967296",
        "[A]\nX=dword:-1",     "[A]\nX=dword:",
        "[A]\nX=hex:abc",      "[A]\nX=hex:zz",
        "[A]\nX=text:1",       "[A]\nX=hex(x):00",
        "[A]\nX=hex():00",     "[%G0]",
        "[A]\nX%=sz:1",
    };
    for (const char* text : malformed) {
        EXPECT_FALSE(reg::parse_store(text, &store)) << text;
        EXPECT_EQ(errno, EBADMSG) << text;
        EXPECT_TRUE(store.keys.empty()) << text;
    }
}

// Another process's writes are seen at once, also when a rewrite keeps the
// file's size and lands within one clock tick of the previous one.
TEST_F(RegistryStore, WritesOfOtherProcessesAreSeenAtOnce) {
    ASSERT_EQ(set_text("K", "v", "000"), Status::kOk);
    for (int round = 1; round <= 50; ++round) {
        EXPECT_EQ(get_text("K", "v"), std::to_string(round - 1 + 1000).substr(1)) << round;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(set_text("K", "v", std::to_string(round + 1000).substr(1)) == Status::kOk ? 0
                                                                                            : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(get_text("K", "v"), "050");
}

TEST_F(RegistryStore, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kValues; ++i) {
                std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                if (set_text("Shared", name.c_str(), name) != Status::kOk) _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i) {
            std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
            EXPECT_EQ(get_text("Shared", name.c_str()), name);
        }
    }
}

// A writer killed at any moment leaves a readable store that holds every
// value whose write had returned.
TEST_F(RegistryStore, AWriterKilledMidWriteLosesNothingWritten) {
    ASSERT_EQ(set_text("Ballast", "big", std::string(200000, 'b')), Status::kOk);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        for (uint32_t i = 0;; ++i) {
            std::string name = "n" + std::to_string(i);
            if (set_text("Loop", name.c_str(), name) != Status::kOk) _exit(1);
            if (write(report[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(report[1]);
    uint32_t last = 0;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(read(report[0], &last, sizeof last), 4);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    while (read(report[0], &last, sizeof last) == 4) {
    }
    close(report[0]);

    reg::reset_cache();
    for (uint32_t i = 0; i <= last; ++i) {
        std::string name = "n" + std::to_string(i);
        ASSERT_EQ(get_text("Loop", name.c_str()), name);
    }
    EXPECT_EQ(get_text("Ballast", "big").size(), 200000u);
    // The lock died with its holder.
    EXPECT_EQ(set_text("Loop", "after", "yes"), Status::kOk);
}

}  // namespace
