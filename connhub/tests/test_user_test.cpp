// The tests' own accounts: removed when the test ends, whatever still runs
// as them.
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "hub_test.h"

namespace {

// A process left acting as the account by its effective user id alone (as
// a server's session does for its user), which a look by the real user id
// misses: it is ended, and the account goes with its home.
TEST(TestUserTest, AnAccountIsRemovedThoughAProcessStillActsAsIt) {
    std::string name, home;
    pid_t child = -1;
    {
        hubtest::TestUser user("vxtu");
        if (!user.made()) GTEST_SKIP() << "accounts are made only as root";
        name = user.name();
        home = getpwnam(name.c_str())->pw_dir;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        child = fork();
        if (child == 0) {
            close(ready[0]);
            if (seteuid(user.uid()) == 0 && write(ready[1], "x", 1) == 1) pause();
            _exit(1);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child took the account's id";
        close(ready[0]);
    }
    EXPECT_EQ(getpwnam(name.c_str()), nullptr) << "the account " << name << " is left";
    EXPECT_NE(access(home.c_str(), F_OK), 0) << "its home " << home << " is left";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (getpwnam(name.c_str()) != nullptr)
        hubtest::account_command("userdel -f -r " + name + " >/dev/null 2>&1");
}

}  // namespace
