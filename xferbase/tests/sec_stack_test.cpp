// The security-file stack along a path, in temporary trees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "xb_fixture.h"

namespace {

class SecStackTest : public xbtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        root = dir.file("tree");
        mkdir(root.c_str(), 0755);
        mkdir((root + "/a").c_str(), 0755);
        mkdir((root + "/a/b").c_str(), 0755);
        std::string central = dir.file("central");
        vxtest::write_file(central, "requester -user=*\nactions -approved\n");
        set_value("GlobalInfo\\ProxyFile", "ProxyFileName", central);
        pr_init_params();
        pr_set_r_node("peer");
        pr_set_r_user("alice");
        pr_set_operation("data-in");
        sec_init();
    }
    void TearDown() override {
        sec_clean();
        pr_cleanup();
    }

    std::vector<std::string> levels() {
        std::vector<std::string> files;
        for (int i = 0; i < pr_get_stack_depth(); ++i) files.push_back(pr_get_level_file(i));
        return files;
    }

    // The files a check reads for the path below the tree, after the
    // central file and those of the tree's own ancestors.
    std::vector<std::string> tree_levels() {
        std::vector<std::string> files = levels();
        std::vector<std::string> below;
        for (const std::string& file : files) {
            if (file.rfind(root + "/", 0) == 0 || file == dir.path() + "/.tree.cv_sec")
                below.push_back(file);
        }
        return below;
    }

    void security_file(const std::string& path, const std::string& content, mode_t mode = 0644) {
        vxtest::write_file(path, content);
        chmod(path.c_str(), mode);
    }

    std::string root;
};

TEST_F(SecStackTest, DirectoryChecksReadEveryLevelFromTheRoot) {
    ASSERT_EQ(sec_check_security((root + "/a/b/").c_str(), SEC_OUTPUT_DIR_CHECK, 0, 1), SEC_SUCCESS)
        << errors();
    std::vector<std::string> expected = {dir.path() + "/.tree.cv_sec", root + "/.cv_sec",
                                         root + "/.a.cv_sec",          root + "/a/.cv_sec",
                                         root + "/a/.b.cv_sec",        root + "/a/b/.cv_sec"};
    EXPECT_EQ(tree_levels(), expected);
    EXPECT_EQ(levels().front(), dir.file("central"));
    EXPECT_EQ(levels()[1], "/.cv_sec");

    ASSERT_EQ(sec_check_security((root + "/a/b").c_str(), SEC_INPUT_DIR_CHECK, 0, 1), SEC_SUCCESS);
    expected.pop_back();
    EXPECT_EQ(tree_levels(), expected);
}

TEST_F(SecStackTest, FileChecksEndWithTheFilesOwnSecurityFile) {
    ASSERT_EQ(sec_check_security((root + "/a/f.txt").c_str(), SEC_INPUT_FILE_CHECK, 0, 1),
              SEC_SUCCESS);
    EXPECT_EQ(levels().back(), root + "/a/.f.txt.cv_sec");
}

TEST_F(SecStackTest, DeeperFileDeniesAndItsReasonIsGiven) {
    security_file(root + "/a/.b.cv_sec", "requester -user=*\nactions -noapproved -reason=closed\n");
    EXPECT_EQ(sec_check_security((root + "/a/b/c.txt").c_str(), SEC_OUTPUT_FILE_CHECK, 0, 1),
              SEC_VIOLATION);
    EXPECT_NE(errors().find("NOAPPRS, closed"), std::string::npos) << errors();
    EXPECT_NE(errors().find(root + "/a/.b.cv_sec, line #2"), std::string::npos) << errors();
}

TEST_F(SecStackTest, NoRecurseStopsSettingsBelowALevel) {
    security_file(root + "/a/.cv_sec", "requester -user=*\nactions -norecurse -size_limit=5\n");
    security_file(root + "/a/.b.cv_sec", "requester -user=*\nactions -size_limit=9\n");
    ASSERT_EQ(sec_check_security((root + "/a/b/").c_str(), SEC_OUTPUT_DIR_CHECK, 0, 1),
              SEC_SUCCESS);
    cli_parse_node* node = nullptr;
    ASSERT_TRUE(pr_cli_get_value(PR_Q_SIZE_LIMIT, 'Q', &node));
    EXPECT_STREQ(node->value, "5");
}

TEST_F(SecStackTest, UnsafeSecurityFilesFailTheCheck) {
    security_file(root + "/a/.cv_sec", "requester -user=*\nactions -approved\n", 0666);
    EXPECT_EQ(sec_check_security((root + "/a/b/").c_str(), SEC_OUTPUT_DIR_CHECK, 0, 1), SEC_ERROR);
    EXPECT_NE(
        errors().find("SEC-E-OPENFILE, error opening security database (" + root + "/a/.cv_sec)"),
        std::string::npos)
        << errors();

    unlink((root + "/a/.cv_sec").c_str());
    security_file(dir.file("elsewhere"), "requester -user=*\nactions -approved\n");
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), (root + "/a/.cv_sec").c_str()), 0);
    EXPECT_EQ(sec_check_security((root + "/a/b/").c_str(), SEC_OUTPUT_DIR_CHECK, 0, 1), SEC_ERROR);
}

TEST_F(SecStackTest, ReuseKeepsSharedLevelsOfTheSameKind) {
    mkdir((root + "/a/c").c_str(), 0755);
    ASSERT_EQ(sec_check_security((root + "/a/b/").c_str(), SEC_INPUT_DIR_CHECK, 0, 1), SEC_SUCCESS);
    // Changed after the first check: a reused level is not read again.
    security_file(root + "/a/.cv_sec", "requester -user=*\nactions -noapproved\n");
    EXPECT_EQ(sec_check_security((root + "/a/c/").c_str(), SEC_INPUT_DIR_CHECK, 1, 1), SEC_SUCCESS);
    EXPECT_EQ(levels().back(), root + "/a/.c.cv_sec");
    // Another kind of operation builds the stack again.
    EXPECT_EQ(sec_check_security((root + "/a/c/").c_str(), SEC_OUTPUT_DIR_CHECK, 1, 1),
              SEC_VIOLATION);
}

TEST_F(SecStackTest, EmptyPathChecksTheCurrentDirectory) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    int result = sec_check_security("", SEC_OUTPUT_DIR_CHECK, 0, 1);
    std::string last = levels().back();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(result, SEC_SUCCESS) << errors();
    EXPECT_EQ(last, root + "/.cv_sec");
    EXPECT_EQ(sec_check_security(nullptr, SEC_OUTPUT_DIR_CHECK, 0, 1), SEC_ERROR);
}

// Long paths: every level of a path Linux takes is checked, whatever its
// length and depth, and a security file whose own name passes the kernel's
// path limit still counts.
class LongPathTest : public SecStackTest {
  protected:
    // Makes the folders of `relative` below the tree one step at a time (the
    // whole name may be longer than a path the kernel takes) and, with a
    // leaf, writes it there. The full name.
    std::string make(const std::string& relative, const std::string& leaf = {},
                     const std::string& content = {}) {
        int at = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        size_t start = 0;
        while (at >= 0 && start < relative.size()) {
            size_t end = relative.find('/', start);
            std::string step = relative.substr(start, end - start);
            mkdirat(at, step.c_str(), 0755);
            int next = openat(at, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(at);
            at = next;
            start = end == std::string::npos ? relative.size() : end + 1;
        }
        EXPECT_GE(at, 0) << relative.substr(0, 40);
        if (at >= 0 && !leaf.empty()) {
            int fd = openat(at, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            EXPECT_GE(fd, 0) << leaf;
            EXPECT_EQ(write(fd, content.data(), content.size()),
                      static_cast<ssize_t>(content.size()));
            close(fd);
        }
        if (at >= 0) close(at);
        return root + "/" + relative;
    }
    // Folders of names of at most `width` bytes, as few as make up `length`
    // bytes in all (a "/" after each).
    static std::string folders(size_t length, size_t width) {
        size_t count = (length + width) / (width + 1);
        std::string out;
        for (size_t i = 0; i < count; ++i) {
            size_t name = (length - count) / count + (i < (length - count) % count ? 1 : 0);
            out += std::string(name - 1, 'd') + char('a' + i % 26) + "/";
        }
        return out;
    }
};

TEST_F(LongPathTest, EveryLevelOfTheLongestPathsIsChecked) {
    const std::string denial = "requester -user=*\nactions -noapproved -reason=closed\n";
    // 255-byte names up to 4,095 bytes, and 1,300 folders of two letters.
    std::string wide = folders(4095 - root.size() - 1 - 255, 255);
    std::string file = make(wide, std::string(255, 'f'), "data") + std::string(255, 'f');
    ASSERT_EQ(file.size(), 4095u);
    std::string deep = make(folders(4000, 2), "x", "data") + "x";
    for (const std::string& path : {file, deep}) {
        SCOPED_TRACE(path.size());
        EXPECT_EQ(sec_check_security(path.c_str(), SEC_OUTPUT_FILE_CHECK, 0, 1), SEC_SUCCESS)
            << errors().substr(0, 300);
        EXPECT_EQ(sec_check_security(path.c_str(), SEC_INPUT_FILE_CHECK, 1, 1), SEC_SUCCESS)
            << errors().substr(0, 300);
    }
    // The file's own security file and its folder's, each past the kernel's
    // limit of a name, refuse.
    std::string near = folders(4095 - root.size() - 1 - 2, 100);
    std::string last = make(near, "x", "data") + "x";
    ASSERT_EQ(last.size(), 4095u - 1);
    make(near, ".x.cv_sec", denial);
    EXPECT_EQ(sec_check_security(last.c_str(), SEC_OUTPUT_FILE_CHECK, 0, 1), SEC_VIOLATION);
    EXPECT_NE(errors().find("NOAPPRS, closed"), std::string::npos) << errors().substr(0, 300);
    std::string folder = make(near);
    make(near, ".cv_sec", denial);
    EXPECT_EQ(sec_check_security(folder.c_str(), SEC_OUTPUT_DIR_CHECK, 0, 1), SEC_VIOLATION);
    // Past what the file layer takes, the refusal names the path and its length.
    std::string beyond = root + "/" + folders(8000, 255);
    EXPECT_EQ(sec_check_security(beyond.c_str(), SEC_OUTPUT_DIR_CHECK, 0, 1), SEC_ERROR);
    EXPECT_NE(errors().find("path too long (" + std::to_string(beyond.size()) + " bytes): " + root),
              std::string::npos)
        << errors().substr(0, 300);
}

// The runner's secured images start only when the rules grant "execute",
// as the user the matching rule names.
TEST_F(SecStackTest, SecuredImagesNeedAnExecuteGrant) {
    std::string me = env_get_current_username();
    struct Case {
        std::string central;
        int started;
    } cases[] = {
        {"requester -user=*\ncriteria -read\nactions -approved\n", 0},
        {"requester -user=*\ncriteria -execute\nactions -approved -l_user=" + me + "\n", 1}};
    for (const Case& c : cases) {
        vxtest::write_file(dir.file("central"), c.central);
        GAhandle handle = -1;
        ASSERT_EQ(api_allocate_handle(&handle, API_KIND_USER), 1);
        api_set_image_sec_flags(handle, API_SEC_SECURED_IMAGE);
        err_clear_error_stack();
        EXPECT_EQ(api_sync_execute_user_image(handle, "/bin/true", "", nullptr, nullptr, nullptr,
                                              nullptr, dir.path().c_str(), 0),
                  c.started)
            << c.central << errors();
        const char* user = nullptr;
        const char* directory = nullptr;
        api_get_context(handle, &user, &directory);
        if (c.started) {
            EXPECT_EQ(std::string(user != nullptr ? user : ""), me);
        }
        api_free_handle(handle);
    }
}

}  // namespace
