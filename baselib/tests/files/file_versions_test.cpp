// File versions: the next version name of a handle, the last version by
// name, exclusive creation, long names, and two processes at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "baselib.h"
#include "test_env.h"

namespace {

class FileVersionsTest : public ::testing::Test {
  protected:
    void SetUp() override { err_clear_error_stack(); }

    void make(std::initializer_list<const char*> names) {
        for (const char* name : names) vxtest::write_file(dir.file(name), "");
    }

    vxtest::TempDir dir;
    std::string log = dir.file("run.log");
};

TEST_F(FileVersionsTest, NextVersionNameOfAHandle) {
    struct Case {
        std::vector<const char*> present;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "run.log.00001"},
        {{"run.log.00001", "run.log.00007"}, "run.log.00008"},
        {{"run.log.99999"}, "run.log.100000"},
        {{"run.log.100004", "run.log.00002"}, "run.log.100005"},
        // Names that are no versions of run.log count for nothing.
        {{"run.log.old", "run.log.00003.bak", "run.logx.00009", "run.log"}, "run.log.00001"},
    };
    for (const Case& c : cases) {
        vxtest::TempDir here;
        for (const char* name : c.present) vxtest::write_file(here.file(name), "");
        gf_handle h = GF_NO_HANDLE;
        ASSERT_EQ(gf_allocate_handle(&h), 1);
        std::string base = here.file("run.log");
        gf_set_file_name(h, base.c_str());
        EXPECT_EQ(gf_set_new_version_name(h), 1);
        EXPECT_EQ(gf_get_res_file_name(h), here.file(c.expected));
        EXPECT_EQ(gf_get_file_name(h), base);                       // restored
        EXPECT_NE(access(here.file(c.expected).c_str(), F_OK), 0);  // nothing created
        gf_free_handle(h);
    }
}

TEST_F(FileVersionsTest, LastVersionByName) {
    EXPECT_EQ(std::string(gf_get_last_version("run.log", dir.path().c_str())), log + ".00001");
    EXPECT_STREQ(gf_get_last_version("run.log", ""), "./run.log.00001");
    EXPECT_EQ(err_get_stack_depth(), 0);  // nothing found is no error

    // The highest version, whatever order the directory lists them in; a
    // name of five other characters is no version.
    make({"run.log.00002", "run.log.00010", "run.log.00003", "run.log.zzzzz", "run.log.1x000"});
    EXPECT_EQ(std::string(gf_get_last_version("run.log", dir.path().c_str())), log + ".00010");
    // A name with a directory of its own ignores the directory argument.
    EXPECT_EQ(std::string(gf_get_last_version(log.c_str(), "/elsewhere")), log + ".00010");

    EXPECT_EQ(gf_get_last_version(nullptr, ""), nullptr);
    EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
}

TEST_F(FileVersionsTest, CreationTakesTheNextFreeNumber) {
    const char* first = gf_create_new_version("run.log", dir.path().c_str(), 0640);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), log + ".00001");
    struct stat facts;
    ASSERT_EQ(stat(first, &facts), 0);
    EXPECT_EQ(facts.st_size, 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(facts.st_mode & 0777, 0640u & ~mask);

    make({"run.log.00002", "run.log.00003"});
    EXPECT_EQ(std::string(gf_create_new_version("run.log", dir.path().c_str(), 0644)),
              log + ".00004");
    // Past 99999 the number grows a digit instead of eating the dot.
    make({"run.log.99999"});
    EXPECT_EQ(std::string(gf_create_new_version("run.log", dir.path().c_str(), 0644)),
              log + ".100000");
    EXPECT_EQ(access((log + ".100000").c_str(), F_OK), 0);
}

TEST_F(FileVersionsTest, FailuresCreateNothing) {
    // A version name past the thread's 255-character buffer is refused.
    std::string name(250 - dir.path().size(), 'n');
    EXPECT_EQ(gf_create_new_version(name.c_str(), dir.path().c_str(), 0644), nullptr);
    EXPECT_EQ(err_get_error_code(0), GF_ERR_VLONGNAME);

    mkdir(dir.file("locked").c_str(), 0555);
    if (geteuid() != 0) {
        err_clear_error_stack();
        EXPECT_EQ(gf_create_new_version("run.log", dir.file("locked").c_str(), 0644), nullptr);
        EXPECT_EQ(std::string(err_get_error_text(0)).rfind("WU_13 ", 0), 0u);
    }
    err_clear_error_stack();
    EXPECT_EQ(gf_create_new_version("run.log", dir.file("missing").c_str(), 0644), nullptr);
    EXPECT_EQ(std::string(err_get_error_text(0)).rfind("WU_2 ", 0), 0u);
}

// Two processes creating versions of one name at the same time: every
// version belongs to exactly one of them, and none is lost.
TEST_F(FileVersionsTest, TwoProcessesNeverShareAVersion) {
    constexpr int kEach = 40;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (char tag : {'A', 'B'}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char byte;
            close(go[1]);
            if (read(go[0], &byte, 1) != 0) _exit(3);  // wait until both are there
            for (int i = 0; i < kEach; ++i) {
                const char* name = gf_create_new_version("run.log", dir.path().c_str(), 0644);
                if (name == nullptr) _exit(1);
                int fd = open(name, O_WRONLY | O_APPEND);
                if (fd < 0 || write(fd, &tag, 1) != 1) _exit(2);
                close(fd);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // both start now
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::map<std::string, int> owners;
    for (int number = 1; number <= 2 * kEach; ++number) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, ".%05d", number);
        owners[vxtest::read_file(log + suffix)]++;
    }
    EXPECT_EQ(owners, (std::map<std::string, int>{{"A", kEach}, {"B", kEach}}));
}

}  // namespace
