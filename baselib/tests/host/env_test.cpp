// User and host environment: recorded values, directories, settings,
// host names, group lists, logon and impersonation.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "test_env.h"

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Base fixture: settings go through process-wide environment variables, so its tests must run one
// after another, not side by side in one process. Each test gets its own registry and runtime
// directories under `dir_`.
class Env : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        unsetenv("CV_HOME_DIR");
        unsetenv("ZLANE_MODE");
        // Errors pile up on the calling thread's stack, so checks of the depth or the newest
        // message need it emptied first.
        err_clear_error_stack();
        reg_set_user_mode(0);
    }
    // The two registry variables need no unsetting because the next SetUp overwrites them; these
    // two would otherwise change the home directory or mode seen by a later test.
    void TearDown() override {
        unsetenv("CV_HOME_DIR");
        unsetenv("ZLANE_MODE");
    }

    vxtest::TempDir dir_;
};

// A getter returns the length with the terminator: "value" gives 6. A text that is too long is cut
// without an error, and the return value is then the full capacity.
TEST_F(Env, RecordedValuesAreCutToTheirCapacity) {
    struct Case {
        int (*set)(const char*);
        int (*get)(char*);
        size_t capacity;
    } cases[] = {
        {env_only_set_user_name, env_get_user_name, ENV_USER_NAME_SIZE},
        {env_only_set_home_dir, env_get_home_dir, ENV_HOME_DIR_SIZE},
        {env_set_cwd, env_get_cwd, ENV_CWD_SIZE},
    };
    for (const auto& c : cases) {
        char buffer[1024];
        ASSERT_EQ(c.set("value"), 1);
        ASSERT_EQ(c.set(nullptr), 1);  // changes nothing
        EXPECT_EQ(c.get(buffer), 6);
        EXPECT_STREQ(buffer, "value");
        // 900 characters and a terminator still fit the 1024 bytes of `buffer`, so a value that
        // was not cut would fail the check, not overrun the buffer.
        std::string long_text(900, 'x');
        ASSERT_EQ(c.set(long_text.c_str()), 1);
        EXPECT_EQ(c.get(buffer), static_cast<int>(c.capacity));
        EXPECT_EQ(std::strlen(buffer), c.capacity - 1);
    }
}

// CV_HOME_DIR wins over a directory passed in and over the home of a named user. It is looked at
// on each setting call, so the test can switch it on and off between calls.
TEST_F(Env, HomeDirectoriesHonourCvHomeDir) {
    char home[ENV_HOME_DIR_SIZE];
    ASSERT_EQ(env_set_home_dir("/given"), 1);
    env_get_home_dir(home);
    EXPECT_STREQ(home, "/given");
    // Null records an empty home here, while env_only_set_home_dir in the test above keeps the old
    // value on null.
    ASSERT_EQ(env_set_home_dir(nullptr), 1);
    env_get_home_dir(home);
    EXPECT_STREQ(home, "");

    setenv("CV_HOME_DIR", "/forced", 1);
    ASSERT_EQ(env_set_home_dir("/given"), 1);
    env_get_home_dir(home);
    EXPECT_STREQ(home, "/forced");
    // Setting the user name also records that user's home, which the override replaces here;
    // without it the same call further down yields /root.
    ASSERT_EQ(env_set_user_name("root"), 1);
    env_get_home_dir(home);
    EXPECT_STREQ(home, "/forced");
    ASSERT_EQ(env_get_user_home_dir("anyone", home), 1);
    EXPECT_STREQ(home, "/forced");

    unsetenv("CV_HOME_DIR");
    ASSERT_EQ(env_set_user_name("root"), 1);
    env_get_home_dir(home);
    EXPECT_STREQ(home, "/root");
    char name[ENV_USER_NAME_SIZE];
    env_get_user_name(name);
    EXPECT_STREQ(name, "root");
}

// Expected names come from the password database for the effective user, so the test is not bound
// to one account but needs that account to have an entry.
TEST_F(Env, CurrentUserAndContext) {
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    ASSERT_NE(env_get_current_username(), nullptr);
    EXPECT_STREQ(env_get_current_username(), me->pw_name);
    const char* name = nullptr;
    const char* home = nullptr;
    ASSERT_EQ(env_get_user_context(&name, &home), 1);
    EXPECT_STREQ(name, me->pw_name);
    EXPECT_STREQ(home, me->pw_dir);

    // The working directory belongs to the whole process; it is kept here and put back at the end
    // so that later tests do not start inside this test's directory.
    std::string start = std::filesystem::current_path();
    setenv("CV_HOME_DIR", dir_.path().c_str(), 1);
    ASSERT_EQ(env_set_user_context(nullptr, nullptr), 1);  // current user, to the home
    char cwd[ENV_CWD_SIZE];
    env_get_cwd(cwd);
    // The system reports the working directory with symbolic links resolved, so the expected path
    // is made canonical. The recorded home below is compared with the path as given, because it is
    // taken from the variable unchanged.
    EXPECT_EQ(std::string(cwd), std::filesystem::canonical(dir_.path()).string());
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir_.path()));
    ASSERT_EQ(env_init(), 1);
    char recorded[ENV_HOME_DIR_SIZE];
    env_get_home_dir(recorded);
    EXPECT_EQ(std::string(recorded), dir_.path());
    std::filesystem::current_path(start);
}

// A failed call leaves two entries: the library's message on top, at index 0, and the system error
// below it at index 1. Error 2 is ENOENT on Linux; the space after it keeps numbers such as 20
// from matching.
TEST_F(Env, DirectoryFailuresAreReported) {
    std::string missing = dir_.file("missing");
    EXPECT_EQ(env_chdir(missing.c_str()), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("failed to change directory to <" + missing + ">"));
    EXPECT_THAT(err_get_error_text(1), StartsWith("LNX_2 "));

    // Two bytes hold one character and a terminator, too little for any working directory but "/".
    // The "x" makes it visible that a failure empties the buffer.
    char tiny[2] = "x";
    err_clear_error_stack();
    EXPECT_EQ(env_getcwd(tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, "");
    EXPECT_THAT(err_get_error_msg(), HasSubstr("failed to get current working directory"));
    err_clear_error_stack();
    EXPECT_EQ(env_getcwd(nullptr, 10), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("(<env_getcwd>/<buf>)"));
}

// The call only makes up a name and creates no file, yet two calls in a row must differ. The
// caller owns each name and releases it with cv_free, which takes the pointer's address.
TEST_F(Env, TemporaryNamesAreFreshAndInTheDirectory) {
    char* first = env_tempnam(dir_.path().c_str(), "job");
    char* second = env_tempnam(dir_.path().c_str(), "job");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_THAT(first, StartsWith(dir_.path() + "/job"));
    EXPECT_STRNE(first, second);
    EXPECT_FALSE(std::filesystem::exists(first));
    // A directory that does not exist is no error: the name is placed in P_tmpdir instead. A null
    // prefix is accepted too.
    char* elsewhere = env_tempnam(dir_.file("missing").c_str(), nullptr);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_THAT(elsewhere, StartsWith(std::string(P_tmpdir) + "/"));
    cv_free(&first);
    cv_free(&second);
    cv_free(&elsewhere);
}

// The environment is asked first, then a file named after the setting in the home directory, which
// CV_HOME_DIR points at `dir_`. With neither present the call returns 0.
TEST_F(Env, SettingsFromTheEnvironmentOrTheHomeFile) {
    setenv("CV_HOME_DIR", dir_.path().c_str(), 1);
    char buffer[8];
    EXPECT_EQ(env_get_env_file("VX_TEST_SETTING", buffer, sizeof buffer), 0);

    // With 8 bytes of buffer, 6 characters of the file are kept, so the cut falls inside the first
    // line, before its line end is reached.
    vxtest::write_file(dir_.file("VX_TEST_SETTING"), "from file\r\nsecond line\n");
    ASSERT_EQ(env_get_env_file("VX_TEST_SETTING", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "from f");    // length - 2 characters of a file
    setenv("VX_TEST_SETTING", "", 1);  // empty counts as unset
    ASSERT_EQ(env_get_env_file("VX_TEST_SETTING", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "from f");
    // The file is still there, so this also shows that a non-empty variable takes precedence over
    // it. Seven characters fit this time.
    setenv("VX_TEST_SETTING", "environment", 1);
    ASSERT_EQ(env_get_env_file("VX_TEST_SETTING", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "environ");  // length - 1 from the environment
    unsetenv("VX_TEST_SETTING");

    const char* value = nullptr;
    EXPECT_EQ(env_get_logical_name("VX_TEST_SETTING", &value), 0);
    // The value comes back through a pointer, not a caller's buffer, and is cut as well: 600
    // characters become 511 and the call still succeeds.
    setenv("VX_TEST_SETTING", std::string(600, 'v').c_str(), 1);
    ASSERT_EQ(env_get_logical_name("VX_TEST_SETTING", &value), 1);
    EXPECT_EQ(std::strlen(value), 511u);
    unsetenv("VX_TEST_SETTING");
}

// "user" counts in any letter case, and so does a path such as "/home/zl"; "system" and an unset
// variable mean 0.
TEST_F(Env, UserModeIsReadOncePerThread) {
    struct Case {
        const char* mode;
        int expected;
    } cases[] = {{"user", 1}, {"USER", 1}, {"/home/zl", 1}, {"system", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        // The answer is remembered per thread, so each case needs a new one. Joining it before the
        // next case keeps changes to the shared environment from overlapping.
        std::thread fresh([&] {
            if (c.mode != nullptr) setenv("ZLANE_MODE", c.mode, 1);
            EXPECT_EQ(fs_user_mode(), c.expected) << (c.mode ? c.mode : "unset");
            unsetenv("ZLANE_MODE");
            // The variable is gone by now, so the cases expecting 1 pass only if the first answer
            // was kept; for the others an unset variable gives 0 anyway.
            EXPECT_EQ(fs_user_mode(), c.expected) << "read once";
        });
        fresh.join();
    }
}

// One value name is stored twice, told apart by the argument after the size: 0 for the machine, 1
// for the user. Sizes count the terminator, so "/machine" is 9 and "/user" is 6.
TEST_F(Env, EngineRootFollowsTheUserMode) {
    const char path[] = "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion";
    ASSERT_EQ(new_reg_set_key_value(path, "Binaries Directory", REG_SZ, "/machine", 9, 0, 0), 1);
    ASSERT_EQ(new_reg_set_key_value(path, "Binaries Directory", REG_SZ, "/user", 6, 1, 0), 1);
    std::thread([] {
        char buffer[64];
        ASSERT_EQ(fs_read_zephlane_root(buffer, sizeof buffer), 1);
        EXPECT_STREQ(buffer, "/machine");
    }).join();
    std::thread([] {
        // Must be set before this thread's first question about the mode, since later changes are
        // not seen.
        setenv("ZLANE_MODE", "user", 1);
        char buffer[64];
        ASSERT_EQ(fs_read_zephlane_root(buffer, sizeof buffer), 1);
        EXPECT_STREQ(buffer, "/user");
        unsetenv("ZLANE_MODE");
    }).join();
}

TEST_F(Env, HostNamesAndAddresses) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // A host name without a dot is kept whole, because find then returns npos; "node7.lan" would
    // become "node7".
    std::string short_name = std::string(host).substr(0, std::string(host).find('.'));

    char name[256];
    // `size` goes in as the buffer's capacity. If that is too small it comes back as the space
    // needed with the terminator, on success as the length without it: for "node7" 6, then 5.
    uint32_t size = 2;
    EXPECT_EQ(env_get_nodename(name, &size), 0);
    EXPECT_EQ(size, short_name.size() + 1);
    size = sizeof name;
    ASSERT_EQ(env_get_nodename(name, &size), 1);
    EXPECT_EQ(name, short_name);
    EXPECT_EQ(size, short_name.size());

    struct Case {
        const char* name;
        const char* converted;
    } cases[] = {{"10.1.2.3", "10.1.2.3"}, {"localhost", "127.0.0.1"}, {"1host", "1host"}};
    for (const auto& c : cases) {
        char text[64];
        ASSERT_EQ(convert_machine_name_to_ip_addr(c.name, text), 1) << c.name;
        EXPECT_STREQ(text, c.converted);
    }
    err_clear_error_stack();
    char text[64];
    // The .invalid domain is reserved and never resolves, so the failure does not depend on the
    // network.
    EXPECT_EQ(convert_machine_name_to_ip_addr("no-such-host.invalid", text), 0);
    EXPECT_THAT(err_get_error_msg(),
                HasSubstr("failed to resolve hostname <no-such-host.invalid> address"));

    hostent* record = nullptr;
    in_addr address{};
    // A dotted address fills `address` but yields no host record; only a looked-up name has one.
    ASSERT_EQ(env_gethostbyname("10.9.8.7", &record, &address), 1);
    EXPECT_EQ(record, nullptr);
    EXPECT_STREQ(inet_ntoa(address), "10.9.8.7");
    ASSERT_EQ(env_gethostbyname("localhost", &record, &address), 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->h_addrtype, AF_INET);
    EXPECT_EQ(std::memcmp(record->h_addr_list[0], &address, 4), 0);
    EXPECT_STREQ(inet_ntoa(address), "127.0.0.1");

    char official[256];
    ASSERT_EQ(env_get_node_and_addr(official, sizeof official, &address), 1);
    EXPECT_GT(std::strlen(official), 0u);
}

// A program that must not reach the network puts its own lookup in place
// of the resolver; every name lookup goes to it until it is taken away.
int lookup_in_a_table(const char* name, in_addr* address) {
    if (std::strcmp(name, "localhost") == 0) return inet_pton(AF_INET, "192.0.2.77", address);
    return std::strcmp(name, "edge-a") == 0 ? inet_pton(AF_INET, "192.0.2.5", address) : 0;
}

TEST_F(Env, AReplacedHostLookupAnswersEveryNameLookup) {
    ASSERT_EQ(env_set_host_lookup(lookup_in_a_table), 1);
    char text[64];
    EXPECT_EQ(convert_machine_name_to_ip_addr("edge-a", text), 1);
    EXPECT_STREQ(text, "192.0.2.5");
    hostent* record = nullptr;
    in_addr address{};
    ASSERT_EQ(env_gethostbyname("localhost", &record, &address), 1);
    EXPECT_STREQ(inet_ntoa(address), "192.0.2.77");
    // The record is filled from the lookup's single address: the name as asked for, and an address
    // list that ends after one entry.
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->h_name, "localhost");
    EXPECT_EQ(record->h_addr_list[1], nullptr);
    ASSERT_EQ(env_gethostbyname("10.9.8.7", nullptr, &address), 1);  // an address is not looked up
    EXPECT_STREQ(inet_ntoa(address), "10.9.8.7");

    err_clear_error_stack();
    EXPECT_EQ(convert_machine_name_to_ip_addr("edge-b", text), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("failed to resolve hostname <edge-b> address"));

    // Null brings the resolver back; a table left in place would go on answering the tests that
    // follow.
    ASSERT_EQ(env_set_host_lookup(nullptr), 1);
    ASSERT_EQ(convert_machine_name_to_ip_addr("localhost", text), 1);
    EXPECT_STREQ(text, "127.0.0.1");
}

TEST_F(Env, LocalAddresses) {
    ml_list table = nullptr;
    ASSERT_EQ(get_local_ip_addr_table(&table), 1);
    int found = 0;
    ml_find_item(table, "127.0.0.1", &found);
    EXPECT_EQ(found, 1);
    ml_free(table);

    const char* unresolvable = "no-such-host.invalid";
    struct Case {
        std::vector<const char*> hosts;
        std::vector<const char*> addresses;  // empty: the local table
        int expected;
    } cases[] = {
        {{"127.0.0.1"}, {}, 1},
        {{unresolvable, "localhost"}, {}, 1},
        {{"192.0.2.1"}, {}, 0},
        {{"192.0.2.1"}, {"192.0.2.1"}, 1},
        {{"No-Such-Host.invalid"}, {unresolvable}, 1},  // compared as written
    };
    for (auto& c : cases) {
        // The host array ends with a null pointer. It is added before data() is taken, since
        // growing the vector may move its storage.
        c.hosts.push_back(nullptr);
        ml_list given = nullptr;
        for (const char* a : c.addresses) ml_add_element(&given, a);
        err_clear_error_stack();
        // Starts at -1, which is neither answer, so a call that succeeds without setting the flag
        // fails the check.
        int flag = -1;
        ASSERT_EQ(is_localhost_in_list(const_cast<char* const*>(c.hosts.data()), given, &flag), 1);
        EXPECT_EQ(flag, c.expected) << c.hosts[0];
        // Hosts that did not resolve must leave no error behind when the call as a whole succeeds.
        EXPECT_EQ(err_get_stack_depth(), 0) << c.hosts[0];
        ml_free(given);
    }
    int flag = 0;
    EXPECT_EQ(is_localhost_in_list(nullptr, nullptr, &flag), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("<is_localhost_in_list>"));
}

// Uses the effective group, and falls back to the text expected in the list when that group id has
// no name.
std::string primary_group_name() {
    const group* entry = getgrgid(getegid());
    return entry != nullptr ? entry->gr_name : "NONE_MAPPED";
}

// Lists begin and end with a comma, so a group can be searched for as ",name,". The primary group
// comes first and Everyone and LOCAL close the list. The second argument selects the process (0)
// or the named user (1).
TEST_F(Env, GroupListsOfTheProcessAndOfAUser) {
    char* list = nullptr;
    ASSERT_EQ(env_get_groups(&list, 0, nullptr, nullptr), 1);
    EXPECT_THAT(list, StartsWith("," + primary_group_name() + ","));
    EXPECT_THAT(list, EndsWith(",Everyone,LOCAL,"));

    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    char* by_user = nullptr;
    ASSERT_EQ(env_get_groups(&by_user, 1, me->pw_name, nullptr), 1);
    EXPECT_THAT(by_user, StartsWith("," + primary_group_name() + ","));
    EXPECT_THAT(by_user, EndsWith(",Everyone,LOCAL,"));
    // The host's own name as the domain gives the same list; the call
    // frees the list the pointer held.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string computer = std::string(host).substr(0, std::string(host).find('.'));
    // Copied because the next call frees the string `by_user` points to. For the same reason the
    // pointer passed in must be null or hold an earlier list.
    std::string before = by_user;
    ASSERT_EQ(env_get_groups(&by_user, 1, me->pw_name, computer.c_str()), 1);
    EXPECT_EQ(before, by_user);

    // On failure the old list is gone and the pointer is null, so nothing stale is left to free.
    // With no domain given, the message names the host itself.
    EXPECT_EQ(env_get_groups(&by_user, 1, "no-such-user-xyz", nullptr), 0);
    EXPECT_EQ(by_user, nullptr);
    EXPECT_THAT(err_get_error_msg(),
                HasSubstr("Failed to retrieve local groups for user <no-such-user-xyz> on <\\\\" +
                          computer + ">."));
    err_clear_error_stack();
    // A user name is required only when asking for a user; the process list above was fetched with
    // null.
    EXPECT_EQ(env_get_groups(&by_user, 1, nullptr, nullptr), 0);
    EXPECT_THAT(err_get_error_msg(), HasSubstr("(<env_get_groups>/<user_name>)"));
    cv_free(&list);
}

// ---- Logon and impersonation: need root to make a user ---------------------

int run(const std::string& command) {
    // Returns 0 only if the command ran and succeeded; the output is dropped to keep the test log
    // readable.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Adds a throwaway account with a known password to the Env fixture, one per test.
class Logon : public Env {
  protected:
    void SetUp() override {
        // The skip returns before `user_` is set. TearDown still runs after it and uses the empty
        // name to tell that there is nothing to remove.
        if (geteuid() != 0) GTEST_SKIP() << "logon tests make a user and need root";
        Env::SetUp();
        // The process id keeps test programs running at the same time apart. Tests within one
        // process reuse the name, so each must delete the account before the next one adds it.
        user_ = "vxenv" + std::to_string(getpid());
        group_ = user_ + "g";
        ASSERT_EQ(run("groupadd " + group_), 0);
        // The primary group is "users" and the new group is only a secondary one; the group list
        // and administrator checks below rely on this split.
        ASSERT_EQ(run("useradd -M -N -g users -G " + group_ +
                      " -d /nonexistent -s /usr/sbin/nologin " + user_),
                  0);
        ASSERT_EQ(run("echo '" + user_ + ":" + kPassword + "' | chpasswd"), 0);
        // The impersonated user has to create files here, which a directory open to its owner
        // alone would prevent.
        chmod(dir_.path().c_str(), 0777);
    }
    void TearDown() override {
        if (user_.empty()) return;
        run("userdel " + user_);
        run("groupdel " + group_);
        Env::TearDown();
    }

    static constexpr const char* kPassword = "Corr3ct-Horse";
    std::string user_;
    std::string group_;
};

// The password is checked even though the caller is root, so root with an empty password is
// refused too, leaving exactly one error.
TEST_F(Logon, OnlyTheRightPasswordLogsOn) {
    EXPECT_EQ(env_check_user_context(nullptr, user_.c_str(), kPassword), 1);
    err_clear_error_stack();
    EXPECT_EQ(env_check_user_context(nullptr, user_.c_str(), "wrong"), 0);
    EXPECT_STREQ(err_get_error_text(0), "Authentication failure");
    err_clear_error_stack();
    EXPECT_EQ(env_check_user_context(nullptr, "root", ""), 0);  // root too
    EXPECT_EQ(err_get_stack_depth(), 1);
}

TEST_F(Logon, ImpersonationChangesOnlyTheCallingThread) {
    // A thread that runs already keeps its identity. (Threads started while
    // impersonating inherit it, as every new thread inherits its creator's
    // credentials here.)
    std::promise<void> go;
    std::future<void> went = go.get_future();
    // Started before the switch so that it holds root's identity, but held back until the switch
    // is done: a file written earlier would prove nothing about the two identities existing side
    // by side.
    std::thread other([this, &went] {
        went.wait();
        vxtest::write_file(dir_.file("roots"), "x");
        EXPECT_EQ(env_IsAdmin(), 1);
    });

    env_token token = nullptr;
    ASSERT_EQ(env_change_user_context(nullptr, user_.c_str(), kPassword, &token), 1)
        << err_get_error_msg();
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(env_get_current_username(), user_.c_str());
    char recorded[ENV_USER_NAME_SIZE];
    env_get_user_name(recorded);
    EXPECT_EQ(recorded, user_);
    // The new user is not an administrator yet; the same question gives 1 further down once the
    // setting names its group, without a new logon.
    EXPECT_EQ(env_IsAdmin(), 0);
    char* groups = nullptr;
    ASSERT_EQ(env_get_groups(&groups, 0, nullptr, nullptr), 1);
    EXPECT_THAT(groups, StartsWith(",users,"));
    EXPECT_THAT(groups, HasSubstr("," + group_ + ","));
    cv_free(&groups);

    // Files made now are the user's.
    vxtest::write_file(dir_.file("mine"), "x");
    // Lets the other thread write while this one is still impersonating; the join makes sure its
    // file exists before the owners are compared.
    go.set_value();
    other.join();
    struct stat info {};
    ASSERT_EQ(stat(dir_.file("mine").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, getpwnam(user_.c_str())->pw_uid);
    ASSERT_EQ(stat(dir_.file("roots").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);

    // The group named by the setting makes its members administrators.
    std::string group = group_;
    ASSERT_EQ(new_reg_set_key_value("SOFTWARE\\Vantorix", "AdminGroup", REG_SZ, group.c_str(),
                                    group.size() + 1, 0, 0),
              1);
    EXPECT_EQ(env_IsAdmin(), 1);

    ASSERT_EQ(env_revert_to_original_context(token), 1);
    EXPECT_STREQ(env_get_current_username(), "root");
    // The owner of a new file shows which identity the system really applies, beyond what the
    // library reports.
    vxtest::write_file(dir_.file("after"), "x");
    ASSERT_EQ(stat(dir_.file("after").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
}

// A caller that proved the password itself has the account checked alone:
// no password is asked, and an expired account is still refused.
TEST_F(Logon, AProvedLogonChecksTheAccountAlone) {
    env_token token = nullptr;
    ASSERT_EQ(env_change_user_context_proved(nullptr, user_.c_str(), &token), 1)
        << err_get_error_msg();
    EXPECT_STREQ(env_get_current_username(), user_.c_str());
    ASSERT_EQ(env_revert_to_original_context(token), 1);
    // Sets the expiry to day 0, 1 January 1970, so the account has expired from now on.
    ASSERT_EQ(run("chage -E 0 " + user_), 0);
    token = nullptr;
    EXPECT_EQ(env_change_user_context_proved(nullptr, user_.c_str(), &token), 0);
    // The right password does not help either. After both refusals no token has been handed out
    // and the thread is still root.
    EXPECT_EQ(env_change_user_context(nullptr, user_.c_str(), kPassword, &token), 0);
    EXPECT_EQ(token, nullptr);
    EXPECT_STREQ(env_get_current_username(), "root");
}

// Going back to the original identity and closing the token are separate effects:
// ENV_INVALID_TOKEN does only the first, so the real token is still open and is passed in
// afterwards. Null is refused with 0.
TEST_F(Logon, RevertWithoutATokenToClose) {
    env_token token = nullptr;
    ASSERT_EQ(env_change_user_context(nullptr, user_.c_str(), kPassword, &token), 1);
    EXPECT_EQ(env_revert_to_original_context(ENV_INVALID_TOKEN), 1);
    EXPECT_STREQ(env_get_current_username(), "root");
    EXPECT_EQ(env_revert_to_original_context(nullptr), 0);
    EXPECT_EQ(env_revert_to_original_context(token), 1);  // closes it
    err_clear_error_stack();
    // A failed logon must leave the thread's identity as it was, also after an earlier
    // impersonation has been undone.
    EXPECT_EQ(env_change_user_context(nullptr, user_.c_str(), "wrong", &token), 0);
    EXPECT_STREQ(err_get_error_text(0), "Authentication failure");
    EXPECT_STREQ(env_get_current_username(), "root");
}

}  // namespace
