// The registry store: values, the text form, and what other processes see.
#include "platform/registry.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include <thread>
#include <vector>

#include "platform/registry_store.h"

namespace reg = vx::platform::registry;
using reg::Root;
using reg::Status;

namespace {

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An existing file is overwritten in place, so it keeps its owner and mode; a new one belongs to
// the caller.
void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Gives each test a registry of its own in a new temporary folder. The store finds it through two
// environment variables, which forked children inherit, so they work on the same files as the
// test.
class RegistryStore : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxreg-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so the buffer must be writable
        // and holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // Only the paths are set here; neither folder exists yet. The store makes what it needs on
        // the first write, and a test that places a store file by hand has to create the folder
        // first.
        setenv("VX_REGISTRY_DIR", (base_ + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
    }
    void TearDown() override {
        // The cache belongs to the process, not to the fixture, so it is emptied before the next
        // test points the store at another folder.
        reg::reset_cache();
        std::filesystem::remove_all(base_);
    }

    // The terminating zero is stored as part of the data, so "1" is written as two bytes. get_text
    // takes it off again.
    static Status set_text(const char* key, const char* name, const std::string& text,
                           bool volatile_key = false) {
        return reg::set_value(Root::kLocalMachine, key, name, reg::kTypeString, text.c_str(),
                              text.size() + 1, volatile_key);
    }
    static std::string get_text(const char* key, const char* name) {
        reg::Value value;
        if (reg::get_value(Root::kLocalMachine, key, name, &value) != Status::kOk) return "<none>";
        // Data of no bytes is handled apart, because size() - 1 would wrap around.
        return value.data.empty() ? "" : value.data.substr(0, value.data.size() - 1);
    }

    std::string base_;
};

TEST_F(RegistryStore, ValuesOfEveryTypeComeBackAsWritten) {
    const uint32_t number = 0x01020304;
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end.
    const std::string binary("\x00\xff\n=%", 5);
    const std::string multi("a\0b\0\0", 5);
    // The cases cover characters that mean something in the text form, zero bytes inside the data,
    // and the value with an empty name. "Empty" must come back without a terminator, and "Short
    // number" must keep its two bytes and its number type rather than grow to four bytes.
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
    // The number is written in decimal: 0x01020304 is 16909060.
    EXPECT_NE(file.find("\nNumber=dword:16909060\n"), std::string::npos) << file;
    // The percent sign and the line break are escaped, as %25 and %0A. An equals sign in the data
    // can stay, because the first one on the line has already ended the name. The terminator does
    // not appear in the text.
    EXPECT_NE(file.find("\nText=sz:C:\\dir with = and %25%0A\n"), std::string::npos) << file;
}

TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheirSpelling) {
    // Leading, doubled and trailing backslashes do not count, so this names the same key as
    // SOFTWARE\Vantorix.
    ASSERT_EQ(set_text("\\SOFTWARE\\\\Vantorix\\", "RootDir", "/opt/vantorix"), Status::kOk);
    EXPECT_EQ(get_text("software\\vantorix", "ROOTDIR"), "/opt/vantorix");
    ASSERT_EQ(set_text("Software\\VANTORIX", "rootdir", "/srv"), Status::kOk);
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "RootDir"), "/srv");
    std::string file = read_text(reg::store_path(Root::kLocalMachine, false));
    // The second write used other spellings, yet the file keeps those of the first; only the data
    // changed.
    EXPECT_NE(file.find("[SOFTWARE\\Vantorix]"), std::string::npos) << file;
    EXPECT_NE(file.find("RootDir=sz:/srv"), std::string::npos) << file;
}

TEST_F(RegistryStore, MissingKeysAndValuesAreTold) {
    reg::Value value;
    // A missing key and a missing value are separate answers, and the key is looked at first.
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "x", &value), Status::kKeyMissing);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(reg::delete_value(Root::kLocalMachine, "A", "x"), Status::kKeyMissing);
    ASSERT_EQ(set_text("A", "x", "1"), Status::kOk);
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "y", &value), Status::kValueMissing);
    EXPECT_EQ(reg::delete_value(Root::kLocalMachine, "A", "y"), Status::kValueMissing);
    // The value was written as "x", so deleting ignores case as well.
    EXPECT_EQ(reg::delete_value(Root::kLocalMachine, "A", "X"), Status::kOk);
    // The key outlives its last value.
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "x", &value), Status::kValueMissing);
    // The user's root is a store of its own.
    EXPECT_EQ(reg::get_value(Root::kCurrentUser, "A", "x", &value), Status::kKeyMissing);
}

TEST_F(RegistryStore, VolatileKeysLiveInTheRuntimeDirectory) {
    ASSERT_EQ(set_text("Persistent", "v", "kept"), Status::kOk);
    // The key already exists in the persistent store, so the volatile flag has no effect. Where a
    // key lives is settled when it is created, and later values follow it.
    ASSERT_EQ(set_text("Persistent", "w", "still kept", true), Status::kOk);
    ASSERT_EQ(set_text("Session", "v", "gone at reboot", true), Status::kOk);
    // The reverse case: a write without the flag still goes to the volatile store, because Session
    // was created there.
    ASSERT_EQ(set_text("Session", "w", "also gone"), Status::kOk);
    EXPECT_EQ(get_text("Session", "v"), "gone at reboot");

    std::string persistent = read_text(reg::store_path(Root::kLocalMachine, false));
    EXPECT_EQ(persistent.find("Session"), std::string::npos) << persistent;
    EXPECT_NE(persistent.find("still kept"), std::string::npos) << persistent;

    std::filesystem::remove_all(base_ + "/run");  // what a reboot does
    // The cache is not reset before this read, so the store has to notice by itself that its file
    // is gone.
    EXPECT_EQ(get_text("Session", "w"), "<none>");
    EXPECT_EQ(get_text("Persistent", "w"), "still kept");
}

TEST_F(RegistryStore, AStoreThatIsNotInTheFormatIsLeftAlone) {
    ASSERT_EQ(set_text("A", "x", "1"), Status::kOk);
    std::string path = reg::store_path(Root::kLocalMachine, false);
    // The last line has no equals sign. One such line makes the whole file unreadable, even though
    // the value asked for below stands on a good line.
    write_text(path, "[A]\nx=sz:1\ngarbage\n");
    reg::Value value;
    EXPECT_EQ(reg::get_value(Root::kLocalMachine, "A", "x", &value), Status::kOpenFailed);
    EXPECT_EQ(errno, EBADMSG);
    // A write is refused too. Saving only what could be understood would drop the rest of the
    // file, so the text must stay byte for byte the same.
    EXPECT_EQ(set_text("A", "y", "2"), Status::kOpenFailed);
    EXPECT_EQ(read_text(path), "[A]\nx=sz:1\ngarbage\n");
}

// A name is secret if it equals one of the fixed names, or if it ends in _material or _phrase with
// something before the underscore; case is ignored in both. The whole name must fit:
// "ControllerPassword2" and "_phrase" are ordinary, and so is "ConfKeyPhrase", which has no
// underscore.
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
    // Without this the reads below could be answered from memory and would not show that both
    // files are put together again.
    reg::reset_cache();
    EXPECT_EQ(get_text("software\\vantorix", "controllerpassword"), "s3cret");
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ConfKeyPhrase"), "readable");

    std::string ordinary = read_text(reg::store_path(Root::kLocalMachine, false));
    std::string secret = read_text(reg::secret_store_path());
    EXPECT_EQ(ordinary.find("s3cret"), std::string::npos) << ordinary;
    // The key is listed in the ordinary file even though its first value was a secret one.
    EXPECT_NE(ordinary.find("[SOFTWARE\\Vantorix]"), std::string::npos) << ordinary;
    EXPECT_NE(secret.find("ControllerPassword=sz:s3cret"), std::string::npos) << secret;
    EXPECT_EQ(secret.find("readable"), std::string::npos) << secret;
    struct stat info {};
    ASSERT_EQ(stat(reg::secret_store_path().c_str(), &info), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits, so none of those may be set
    // either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(reg::store_path(Root::kLocalMachine, false).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // A key made for a secret value alone exists for its other values.
    ASSERT_EQ(set_text("Engine", "zl_a_material", "m"), Status::kOk);
    reg::Value value;
    // The answer is a missing value and not a missing key, so the secret write also created the
    // key for ordinary lookups.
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
    // The store file is written by hand before any call that would make the folder.
    std::filesystem::create_directories(base_ + "/registry");
    std::string ordinary_path = reg::store_path(Root::kLocalMachine, false);
    write_text(ordinary_path,
               "[SOFTWARE\\Vantorix]\nControllerPassword=sz:old-secret\nRootDir=sz:/opt\n"
               "[SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion]\nsite_material=sz:mat\n"
               "site_phrase=sz:phr\n");
    // Nothing has been written through the store yet, so these reads must find the secrets in the
    // ordinary file and leave them there.
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ControllerPassword"), "old-secret");
    EXPECT_EQ(get_text("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "site_phrase"), "phr");

    // An ordinary value in one key is enough to move the secrets of every key, including those
    // under CurrentVersion.
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "Unrelated", "x"), Status::kOk);
    std::string ordinary = read_text(ordinary_path);
    for (const char* secret : {"old-secret", "mat", "phr"}) {
        // The "sz:" in front ties the search to the start of a value's data. Searching for "mat"
        // alone would also hit the name site_material.
        EXPECT_EQ(ordinary.find(std::string("sz:") + secret), std::string::npos) << ordinary;
    }
    EXPECT_NE(ordinary.find("RootDir=sz:/opt"), std::string::npos) << ordinary;
    reg::reset_cache();
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ControllerPassword"), "old-secret");
    EXPECT_EQ(get_text("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "site_material"), "mat");
    EXPECT_EQ(get_text("SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion", "site_phrase"), "phr");

    // A secret write over a value left in the old place replaces it there too.
    write_text(ordinary_path, read_text(ordinary_path) + "[K]\nColor=sz:stale\n");
    // The stale copy has to go from the ordinary file as well, or the secret would remain readable
    // there and two values would compete for one name.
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
        // The order matters: groups and group id go first, because after setuid the process no
        // longer has the right to change them. Exit code 99 stands for a failed switch, so bodies
        // should return other codes.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(99);
        // _exit ends the child here, so it never returns into the test runner or runs the
        // fixture's TearDown on the shared folder.
        _exit(body());
    }
    int status = 0;
    // A child that was killed by a signal has no exit code and gives -1 as well.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(RegistryStore, APlainAccountIsDeniedSecretValuesAndReadsTheRest) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
    // mkdtemp makes the folder with mode 0700, which would keep the other account from reaching
    // even the readable store.
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "ControllerPassword", "s3cret"), Status::kOk);
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "ConfKeyPhrase", "conf"), Status::kOk);
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "Brightness", "bright"), Status::kOk);
    // This process has the secret store cached: the child must not get it
    // from the copy it inherits.
    EXPECT_EQ(get_text("SOFTWARE\\Vantorix", "ControllerPassword"), "s3cret");

    EXPECT_EQ(as_nobody([] {
                  reg::Value value;
                  // The exit code tells the parent which step failed: 1 for the stored secret, 2
                  // for the unset one, 3 for the ordinary values. errno is looked at only if the
                  // status is the expected one.
                  if (reg::get_value(Root::kLocalMachine, "SOFTWARE\\Vantorix",
                                     "ControllerPassword", &value) != Status::kAccessDenied ||
                      errno != EACCES) {
                      return 1;
                  }
                  // This value was never set, yet the answer is a denial and not a missing value.
                  // The name alone decides, so the caller does not learn whether the secret
                  // exists.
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

// An account of the test's own whose home lies in the test's folder, so
// that its hive never reaches a real account's home (root only).
class RegistryAccount : public RegistryStore {
  protected:
    void SetUp() override {
        // TearDown runs after a skip too. made_ is still false then, so no account is removed.
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make an account";
        RegistryStore::SetUp();
        ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
        // The process id in the name keeps test runs at the same time from sharing an account.
        name_ = "vxrg" + std::to_string(getpid());
        home_ = base_ + "/home";
        // Clears away an account that a broken-off run may have left under this name. Usually
        // there is none, so the result is ignored.
        std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
        // -M leaves the home unmade, because it is created below with a known owner and mode; -N
        // stops useradd from making a group of the same name.
        ASSERT_EQ(account_command("useradd -M -N -g users -d '" + home_ +
                                  "' -s /usr/sbin/nologin " + name_ + " 2>/dev/null"),
                  0);
        made_ = true;
        passwd* entry = getpwnam(name_.c_str());
        ASSERT_NE(entry, nullptr);
        // The ids are copied at once, since getpwnam returns a shared buffer that a later lookup
        // may overwrite.
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
        ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
        ASSERT_EQ(chown(home_.c_str(), uid_, gid_), 0);
        // Made by root, so the folder is root's and the account's hive has to go elsewhere.
        std::filesystem::create_directories(base_ + "/registry");
        // These two paths repeat the store's own choice of place, so the tests can look at the
        // files without asking the store.
        folder_ = home_ + "/.vantorix/" + folder_name();
        hive_ = folder_ + "/HKEY_CURRENT_USER." + std::to_string(uid_) + ".reg";
    }
    void TearDown() override {
        if (made_) account_command("userdel " + name_ + " >/dev/null 2>&1");
        RegistryStore::TearDown();
    }

    // useradd and userdel fail while another process holds the lock on the account files, so a
    // failed command is tried again: up to 50 times with 100 ms between, about five seconds in
    // all. Returns the status of the last try, 0 on success.
    static int account_command(const std::string& command) {
        int rc = -1;
        for (int i = 0; i < 50 && rc != 0; ++i) {
            if (i > 0) usleep(100000);
            rc = std::system(command.c_str());
        }
        return rc;
    }
    // The folder of a registry directory that is not the default one.
    static std::string folder_name() {
        // A 64-bit FNV-1a hash over the directory's path, so that different registry directories
        // get different folders in one home. It must give the same result as the store's own
        // naming. The bytes are taken as unsigned, because a negative char would change the upper
        // bits in the XOR.
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (unsigned char c : reg::directory()) hash = (hash ^ c) * 0x100000001b3ULL;
        char name[32];
        std::snprintf(name, sizeof name, "registry-%016llx", static_cast<unsigned long long>(hash));
        return name;
    }

    // Runs `body` in a child that is the account; its exit code, or -1.
    int as_account(const std::function<int()>& body) const {
        pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            // Same order as in as_nobody: the user id goes last, as it takes the right to change
            // the groups with it.
            if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(99);
            _exit(body());
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    // Runs `body` on a thread of this root process that acts as the
    // account, as a server's connection thread does: the account's
    // file-system ids and groups on that thread only.
    int acting_as_account(const std::function<int()>& body) const {
        // Stays -1 if the groups cannot be set; 98 means that the file-system user id did not
        // change.
        int result = -1;
        std::thread worker([&] {
            gid_t groups[] = {gid_};
            // The C library's setgroups changes every thread of the process. The bare system call
            // changes the calling thread alone, which leaves the test's main thread as root.
            if (syscall(SYS_setgroups, 1, groups) != 0) return;
            setfsgid(gid_);
            // Giving up file-system id 0 also takes away root's power to pass file permission
            // checks. The real and effective ids stay root's, so the store has to go by the
            // file-system id to find the right hive.
            setfsuid(uid_);
            // setfsuid reports no errors; it returns the previous id. A call with -1 changes
            // nothing, so its result is the id now in force, and the body runs only if that is the
            // account's.
            result = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == uid_ ? body() : 98;
            setfsuid(0);
            setfsgid(0);
        });
        // The result is written by the worker and may be read only after the join.
        worker.join();
        return result;
    }

    static Status set_user(const char* name, const std::string& text) {
        return reg::set_value(Root::kCurrentUser, "SOFTWARE\\Vantorix", name, reg::kTypeString,
                              text.c_str(), text.size() + 1, false);
    }
    // A failure is returned with its status number, so a test can tell a missing key, "<status
    // 1>", from a refused hive.
    static std::string get_user(const char* name) {
        reg::Value value;
        Status status = reg::get_value(Root::kCurrentUser, "SOFTWARE\\Vantorix", name, &value);
        if (status != Status::kOk)
            return "<status " + std::to_string(static_cast<int>(status)) + ">";
        return value.data.empty() ? "" : value.data.substr(0, value.data.size() - 1);
    }
    // 0 when the account's hive keeps what it is given, else where it failed.
    static int save_and_read_back() {
        if (set_user("center", "ctl-1") != Status::kOk) return 1;
        if (get_user("center") != "ctl-1") return 2;
        // The second read has to come from the file; the first may be answered from memory.
        reg::reset_cache();
        return get_user("center") == "ctl-1" ? 0 : 3;
    }
    // lstat looks at the path itself, so a link put in its place would be judged by its own owner
    // and mode, not by those of its target.
    void expect_owned_private(const std::string& path, mode_t mode) const {
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, uid_) << path;
        EXPECT_EQ(info.st_mode & 07777, mode) << path;
    }

    std::string name_, home_, folder_, hive_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    // Set once useradd has succeeded; TearDown removes the account only then.
    bool made_ = false;
};

// The registry directory is root's: a plain account keeps its hive in a
// folder of its own below its home, made for it alone.
TEST_F(RegistryAccount, APlainAccountsHiveIsWrittenAndReadInItsOwnFolder) {
    std::string hive = hive_;
    // Codes 1 to 3 come from save_and_read_back, and 4 means that the store names another path
    // than the one worked out in SetUp.
    EXPECT_EQ(as_account([&] {
                  int failed = save_and_read_back();
                  if (failed != 0) return failed;
                  return reg::store_path(Root::kCurrentUser, false) == hive ? 0 : 4;
              }),
              0);
    expect_owned_private(home_ + "/.vantorix", 0700);
    expect_owned_private(folder_, 0700);
    expect_owned_private(hive_, 0600);
    EXPECT_NE(read_text(hive_).find("center=sz:ctl-1"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(base_ + "/registry/HKEY_CURRENT_USER." +
                                         std::to_string(uid_) + ".reg"));
    // Root's own hive stays in the registry directory, apart.
    EXPECT_EQ(get_user("center"), "<status 1>");

    // A registry directory that is the account's own keeps its hive.
    std::string own = base_ + "/own-registry";
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(chown(own.c_str(), uid_, gid_), 0);
    EXPECT_EQ(as_account([&] {
                  // Set in the child only, so the parent and later children keep the fixture's
                  // directory.
                  setenv("VX_REGISTRY_DIR", own.c_str(), 1);
                  return save_and_read_back();
              }),
              0);
    expect_owned_private(own + "/HKEY_CURRENT_USER." + std::to_string(uid_) + ".reg", 0600);
}

// A server thread acting as the account works in the account's hive with
// the account's rights alone.
TEST_F(RegistryAccount, RootActingAsTheAccountUsesTheAccountsHiveWithItsRights) {
    EXPECT_EQ(acting_as_account(save_and_read_back), 0);
    expect_owned_private(folder_, 0700);
    expect_owned_private(hive_, 0600);
    // A process that really is the account reads the file back, so root's thread must have left it
    // with an owner and mode the account can use.
    EXPECT_EQ(as_account([] { return get_user("center") == "ctl-1" ? 0 : 1; }), 0)
        << "the account reads what was saved for it";
    EXPECT_EQ(get_user("center"), "<status 1>") << "root's own hive is another";
}

// What the account (or another one) put in place of its folder or its
// store is refused, and root acting as the account never follows it.
TEST_F(RegistryAccount, PlantedFoldersFilesAndLinksAreRefused) {
    const std::string machine = reg::store_path(Root::kLocalMachine, false);
    // The machine's store must exist before the cases run: one of them links to it, and its text
    // is compared after each.
    ASSERT_EQ(set_text("SOFTWARE\\Vantorix", "RootDir", "/opt/vantorix"), Status::kOk);
    const std::string machine_text = read_text(machine);
    const std::string elsewhere = base_ + "/elsewhere";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"the home's folder a link to root's folder",
         [&] {
             // The link's target already holds a folder of the right name, so following the link
             // would find a place ready for the hive. The link itself is given to the account, so
             // its owner alone gives no reason to refuse it.
             std::filesystem::create_directories(elsewhere + "/" + folder_name());
             std::filesystem::create_directory_symlink(elsewhere, home_ + "/.vantorix");
             lchown((home_ + "/.vantorix").c_str(), uid_, gid_);
         }},
        {"the home's folder another account's",
         [&] {
             mkdir((home_ + "/.vantorix").c_str(), 0755);
             chown((home_ + "/.vantorix").c_str(), 65534, 65534);
         }},
        {"the hive's folder writable by all",
         [&] {
             // Everything belongs to the account here; only the mode 0777 is wrong, as any account
             // could swap the hive in such a folder.
             std::filesystem::create_directories(folder_);
             chown((home_ + "/.vantorix").c_str(), uid_, gid_);
             chown(folder_.c_str(), uid_, gid_);
             chmod(folder_.c_str(), 0777);
         }},
        {"the hive a link to the machine's store",
         [&] {
             std::filesystem::create_directories(folder_);
             chown((home_ + "/.vantorix").c_str(), uid_, gid_);
             chown(folder_.c_str(), uid_, gid_);
             // Root may write the target, so following this link with root's rights would
             // overwrite the machine's store.
             symlink(machine.c_str(), hive_.c_str());
             lchown(hive_.c_str(), uid_, gid_);
         }},
        {"the hive another account's",
         [&] {
             std::filesystem::create_directories(folder_);
             chown((home_ + "/.vantorix").c_str(), uid_, gid_);
             chown(folder_.c_str(), uid_, gid_);
             write_text(hive_, "[SOFTWARE\\Vantorix]\ncenter=sz:planted\n");
             chown(hive_.c_str(), 65534, 65534);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link and not what it points to. Both trees are cleared so that each
        // case starts without the traces of the one before.
        std::filesystem::remove_all(home_ + "/.vantorix");
        std::filesystem::remove_all(elsewhere);
        c.plant();
        reg::reset_cache();
        // Both the write and the read must fail with kOpenFailed and EPERM. The write comes first,
        // so it may not repair or replace what was planted. Code 1 stands for the write, 2 for the
        // read.
        auto refused = [] {
            reg::Value value;
            if (set_user("center", "mine") != Status::kOpenFailed || errno != EPERM) return 1;
            if (reg::get_value(Root::kCurrentUser, "SOFTWARE\\Vantorix", "center", &value) !=
                    Status::kOpenFailed ||
                errno != EPERM) {
                return 2;
            }
            return 0;
        };
        EXPECT_EQ(acting_as_account(refused), 0) << "root acting as the account";
        EXPECT_EQ(as_account(refused), 0) << "the account itself";
        EXPECT_EQ(read_text(machine), machine_text);
        // Only the first case creates this folder, but in none of them may a hive turn up there.
        EXPECT_FALSE(std::filesystem::exists(elsewhere + "/" + folder_name() +
                                             "/HKEY_CURRENT_USER." + std::to_string(uid_) +
                                             ".reg"));
    }
}

// A hive an earlier version kept in the registry directory is read, and
// the first write takes its values along into the account's folder; one
// that another account put there under the account's name is no hive of
// the account's.
TEST_F(RegistryAccount, AHiveOfAnEarlierVersionIsReadAndMovedOnTheFirstWrite) {
    const std::string old_hive =
        base_ + "/registry/HKEY_CURRENT_USER." + std::to_string(uid_) + ".reg";
    write_text(old_hive, "[SOFTWARE\\Vantorix]\ncenter=sz:old-ctl\nuser=sz:me\n");
    // The file counts as the account's hive because the account owns it; the name alone is not
    // enough.
    ASSERT_EQ(chown(old_hive.c_str(), uid_, gid_), 0);
    ASSERT_EQ(chmod(old_hive.c_str(), 0600), 0);
    EXPECT_EQ(as_account([] {
                  if (get_user("center") != "old-ctl") return 1;
                  // Only "center" is written, yet "user" must be found in the new file too, so the
                  // write carries over all the old values.
                  if (set_user("center", "new-ctl") != Status::kOk) return 2;
                  reg::reset_cache();
                  return get_user("center") == "new-ctl" && get_user("user") == "me" ? 0 : 3;
              }),
              0);
    std::string moved = read_text(hive_);
    EXPECT_NE(moved.find("center=sz:new-ctl"), std::string::npos) << moved;
    EXPECT_NE(moved.find("user=sz:me"), std::string::npos) << moved;

    // Where the account may remove the old file, the move removes it.
    std::filesystem::remove_all(home_ + "/.vantorix");
    // The old file is still there, as the account could not delete it from root's folder. Writing
    // in place keeps the account as its owner.
    write_text(old_hive, "[SOFTWARE\\Vantorix]\ncenter=sz:old-ctl\n");
    // With mode 01777 anyone may create files in the folder, but the sticky bit lets an account
    // delete only its own. That is enough for the account to remove its old hive.
    ASSERT_EQ(chmod((base_ + "/registry").c_str(), 01777), 0);
    EXPECT_EQ(as_account([] { return set_user("other", "x") == Status::kOk ? 0 : 1; }), 0);
    EXPECT_FALSE(std::filesystem::exists(old_hive));
    EXPECT_NE(read_text(hive_).find("center=sz:old-ctl"), std::string::npos);

    // Another account's file under the account's name is neither read nor
    // removed.
    std::filesystem::remove_all(home_ + "/.vantorix");
    write_text(old_hive, "[SOFTWARE\\Vantorix]\ncenter=sz:planted\n");
    ASSERT_EQ(chown(old_hive.c_str(), 65534, 65534), 0);
    // The foreign file is passed over as if it were absent: the key is missing and the write
    // succeeds. A foreign file in the account's own folder is refused with EPERM instead.
    EXPECT_EQ(as_account([] {
                  if (get_user("center") != "<status 1>") return 1;
                  return set_user("center", "mine") == Status::kOk ? 0 : 2;
              }),
              0);
    EXPECT_TRUE(std::filesystem::exists(old_hive));
    EXPECT_EQ(read_text(hive_).find("planted"), std::string::npos);
}

TEST(RegistryFormat, HostileNamesAndDataSurviveTheTextForm) {
    reg::Store store;
    // Keys and values are filed under their folded names, while path and name hold the spelling
    // that is written out.
    reg::Key& key = store.keys[reg::fold("Odd]\\Key%\n")];
    key.path = "Odd]\\Key%\n";
    // Each name could be taken for syntax: an empty name, a separator, a key header, a comment, a
    // line break. "%41" would come back as "A" if the percent sign were not escaped itself.
    const std::string names[] = {"", "=", "a=b", "[x]", "#c", "line\nbreak", "tab\t%41", "ünï"};
    for (const auto& name : names) {
        // The data ends in a carriage return and line feed before the terminator, which a reader
        // that trims line ends would lose if they were not escaped.
        key.values[reg::fold(name)] = {name, {reg::kTypeString, name + "\r\n" + '\0'}};
    }
    std::string text = reg::format_store(store);
    reg::Store parsed;
    ASSERT_TRUE(reg::parse_store(text, &parsed)) << text;
    // Formatting the parsed store again must give the same text, so a store does not change by
    // being loaded and saved.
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
    // Hand-written text may have either kind of line end, comments, blank lines, hex digits in
    // both cases and a last line without a line break. The second header, [a\b], opens the same
    // key again, and its X replaces the first one together with its type.
    ASSERT_TRUE(
        reg::parse_store("# comment\r\n\r\n[A\\B]\r\nX=dword:4294967295\r\nY=hex:0aFF\n"
                         "Z=hex(7):6100\n[a\\b]\nX=sz:later wins",
                         &store));
    ASSERT_EQ(store.keys.size(), 1u);
    const auto& values = store.keys.at("a\\b").values;
    EXPECT_EQ(values.at("x").value.type, reg::kTypeString);
    // Ten characters and the terminator, which the parser adds because the text form leaves it
    // out.
    EXPECT_EQ(values.at("x").value.data, std::string("later wins\0", 11));
    EXPECT_EQ(values.at("y").value.data, "\x0a\xff");
    // The number in hex(7) is the type itself and is kept as given.
    EXPECT_EQ(values.at("z").value.type, 7u);

    // Among these are a value before any key, escapes that are cut short or not hex, an odd count
    // of hex digits, and 4294967296, which is one more than 32 bits can hold.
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
        // The store still held the key from the good text above, so a failed parse must empty it
        // and not leave old or half-read content.
        EXPECT_TRUE(store.keys.empty()) << text;
    }
}

// Another process's writes are seen at once, also when a rewrite keeps the
// file's size and lands within one clock tick of the previous one.
TEST_F(RegistryStore, WritesOfOtherProcessesAreSeenAtOnce) {
    ASSERT_EQ(set_text("K", "v", "000"), Status::kOk);
    for (int round = 1; round <= 50; ++round) {
        // Adding 1000 and cutting off the first digit pads to three digits: round 1 expects "000",
        // round 50 expects "049". The equal length keeps the file's size the same. This read also
        // fills the parent's cache before the child writes.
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

// Four processes write 25 values each into one key. A writer that saved its view without taking in
// what others had just written would erase their values, and some of the 100 would be missing at
// the end.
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
    // All children are started before the first wait, so that their writes overlap.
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
    // The large value makes each save take longer, so the kill is more likely to land in the
    // middle of one.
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
            // The index is sent only after set_text has returned, so every number in the pipe
            // stands for a finished write.
            if (write(report[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // The parent must close its own writing end, or the reading loop after the kill would never
    // see the end of the pipe and would block.
    close(report[1]);
    uint32_t last = 0;
    // Waits for 30 finished writes, so the child is killed while it is busy and not before it has
    // begun.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(read(report[0], &last, sizeof last), 4);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Takes out the indexes sent between the 30th and the kill. The last read returns 0 and leaves
    // the highest reported index in last.
    while (read(report[0], &last, sizeof last) == 4) {
    }
    close(report[0]);

    reg::reset_cache();
    // The write after last may have been cut off or may have finished unreported, so nothing is
    // expected of it.
    for (uint32_t i = 0; i <= last; ++i) {
        std::string name = "n" + std::to_string(i);
        ASSERT_EQ(get_text("Loop", name.c_str()), name);
    }
    EXPECT_EQ(get_text("Ballast", "big").size(), 200000u);
    // The lock died with its holder.
    EXPECT_EQ(set_text("Loop", "after", "yes"), Status::kOk);
}

}  // namespace
