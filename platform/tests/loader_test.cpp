// The run-time loader: where a library is taken from, which files it
// refuses, and how a missing export is told from other failures.
#include "platform/loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace fs = std::filesystem;
namespace reg = vx::platform::registry;

namespace {

// The fallback receives only the two names, so it hands them to the tests through these globals.
// SetUp clears both, so a value seen in a test was recorded during that test.
std::string g_fallback_library;
std::string g_fallback_symbol;

// Copies the text into strings, so the tests can compare it after the load has returned, however
// long the loader keeps its pointers valid.
void record_fallback(const char* library, const char* symbol) {
    g_fallback_library = library;
    g_fallback_symbol = symbol;
}

class Loader : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string and
        // base_ is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "vxload-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        // Both variables are set before loader_init() and before any set_setting(), so settings go
        // into this test's own tree. They stay set after the test, and the next SetUp overwrites
        // them.
        setenv("VX_REGISTRY_DIR", (base_ + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
        fs::create_directory(base_ + "/common");
        // Copies, not the built libraries themselves, because the tests change modes and owners on
        // them.
        fs::copy_file(VX_LOADER_PROBE, base_ + "/common/libprobe.so");
        fs::copy_file(VX_LOADER_NEEDY, base_ + "/common/libneedy.so");
        loader_init();
        g_fallback_library.clear();
        g_fallback_symbol.clear();
    }
    void TearDown() override {
        // The next test has another registry directory, so nothing cached from this one may carry
        // over.
        reg::reset_cache();
        fs::remove_all(base_);
    }
    void set_setting(const char* name, const std::string& text) {
        // The size counts the terminating null, so an empty text is stored as one byte. A failed
        // ASSERT here ends only this helper, not the calling test.
        ASSERT_EQ(reg::set_value(reg::Root::kLocalMachine, "SOFTWARE\\Vantorix", name,
                                 reg::kTypeString, text.c_str(), text.size() + 1, false),
                  reg::Status::kOk);
    }
    std::string common() const { return base_ + "/common"; }

    std::string base_;
};

TEST_F(Loader, LoadsFromTheGivenDirectoryOrCommonDir) {
    void* library = loader_load_library("libprobe.so", common().c_str(), LOADER_LOCAL);
    ASSERT_NE(library, nullptr) << loader_last_error();
    // Calling the function, rather than only finding it, shows that the library is really mapped:
    // the probe answers 42.
    auto value = reinterpret_cast<int (*)()>(loader_find_function(library, "loader_probe_value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 42);
    EXPECT_EQ(loader_find_function(library, "no_such_export"), nullptr);
    EXPECT_NE(std::string(loader_last_error()).find("Error mapping function <no_such_export>"),
              std::string::npos);

    // With a null directory the loader falls back to CommonDir, so the same file is found without
    // the caller naming its folder.
    set_setting("CommonDir", common());
    EXPECT_NE(loader_load_library("libprobe.so", nullptr, LOADER_LOCAL), nullptr)
        << loader_last_error();
}

TEST_F(Loader, MissingLibraryNamesThePathItTried) {
    EXPECT_EQ(loader_load_library("libabsent.so", common().c_str(), LOADER_LOCAL), nullptr);
    EXPECT_EQ(std::string(loader_last_error()),
              "Error in loading DLL <" + common() + "/libabsent.so>.\nNo such file or directory\n");
    // Without CommonDir the directory is empty, as the installation would have it.
    EXPECT_EQ(loader_load_library("libabsent.so", nullptr, LOADER_LOCAL), nullptr);
    // An empty directory joined with "/" and the name gives "/libabsent.so", so the message shows
    // the joined path and not the bare name.
    EXPECT_EQ(std::string(loader_last_error()),
              "Error in loading DLL </libabsent.so>.\nNo such file or directory\n");
}

TEST_F(Loader, RefusesFilesOthersMayReplace) {
    // 0664 lets the group write the file. Its mode goes back to 0644 before the folder is opened
    // to all, so each refusal has a single cause, and the last load shows that restoring both is
    // enough.
    chmod((common() + "/libprobe.so").c_str(), 0664);
    EXPECT_EQ(loader_load_library("libprobe.so", common().c_str(), LOADER_LOCAL), nullptr);
    chmod((common() + "/libprobe.so").c_str(), 0644);
    chmod(common().c_str(), 0777);
    EXPECT_EQ(loader_load_library("libprobe.so", common().c_str(), LOADER_LOCAL), nullptr);
    chmod(common().c_str(), 0755);
    EXPECT_NE(loader_load_library("libprobe.so", common().c_str(), LOADER_LOCAL), nullptr);
}

TEST_F(Loader, MissingExportCallsTheFallbackUnlessDebugIsSet) {
    loader_set_fallback(record_fallback);
    EXPECT_EQ(loader_load_library("libneedy.so", common().c_str(), LOADER_LOCAL), nullptr);
    // The fallback gets the library's name as the caller gave it, without the directory.
    EXPECT_EQ(g_fallback_library, "libneedy.so");
    EXPECT_EQ(g_fallback_symbol, "loader_probe_absent");
    EXPECT_STREQ(loader_missing_symbol(), "loader_probe_absent");

    // Cleared so that an empty symbol after the second load proves the fallback did not run again.
    // The library name is not cleared and still holds the first call's value.
    g_fallback_symbol.clear();
    set_setting("LoaderRoutineDebug", "");
    EXPECT_EQ(loader_load_library("libneedy.so", common().c_str(), LOADER_LOCAL), nullptr);
    EXPECT_EQ(g_fallback_symbol, "");
    // rfind from position 0 returns 0 only if the message begins with this text.
    EXPECT_EQ(
        std::string(loader_last_error()).rfind("Error mapping function <loader_probe_absent>.", 0),
        0u);
    EXPECT_NE(std::string(loader_last_error()).find("Dll Modified on: "), std::string::npos);
}

TEST_F(Loader, LastErrorIsBounded) {
    loader_set_error(std::string(5000, 'x').c_str());
    // Of 5000 characters 999 are kept. The system error that follows replaces that text instead of
    // being appended to it.
    EXPECT_EQ(std::string(loader_last_error()).size(), 999u);
    loader_set_system_error(ENOENT);
    EXPECT_STREQ(loader_last_error(), "No such file or directory");
}

// Root loads no library another account could have placed or replaced,
// even where the registry or the caller points: the common folder handed
// to another account, or a folder of root's inside one of theirs.
TEST_F(Loader, RootLoadsNothingThatIsNotRootsAllTheWayUp) {
    if (geteuid() != 0) GTEST_SKIP() << "files of other accounts need root";
    constexpr uid_t kOther = 65534;
    set_setting("CommonDir", common());
    // Only the folder changes hands; the library in it still belongs to root, so the refusal comes
    // from the folder's owner alone.
    ASSERT_EQ(chown(common().c_str(), kOther, kOther), 0);
    EXPECT_EQ(loader_load_library("libprobe.so", nullptr, LOADER_LOCAL), nullptr);
    EXPECT_EQ(std::string(loader_last_error()),
              "Error in loading DLL <" + common() + "/libprobe.so>.\nOperation not permitted\n");
    EXPECT_EQ(loader_load_library("libprobe.so", common().c_str(), LOADER_LOCAL), nullptr);

    // Root creates this folder and the copy in it, so both are root's. The owner of the folder
    // above could still rename it and put another in its place, which is why the load must fail.
    std::string inner = common() + "/roots";
    fs::create_directory(inner);
    fs::copy_file(VX_LOADER_PROBE, inner + "/libprobe.so");
    EXPECT_EQ(loader_load_library("libprobe.so", inner.c_str(), LOADER_LOCAL), nullptr)
        << "a folder of root's inside another's";

    // The folder returns to root before the file is given away, leaving the file's owner as the
    // only reason to refuse. Once that is undone too, the same call succeeds.
    ASSERT_EQ(chown(common().c_str(), 0, 0), 0);
    ASSERT_EQ(chown((common() + "/libprobe.so").c_str(), kOther, kOther), 0);
    EXPECT_EQ(loader_load_library("libprobe.so", nullptr, LOADER_LOCAL), nullptr)
        << "another account's library in root's folder";
    ASSERT_EQ(chown((common() + "/libprobe.so").c_str(), 0, 0), 0);
    EXPECT_NE(loader_load_library("libprobe.so", nullptr, LOADER_LOCAL), nullptr)
        << loader_last_error();
}

}  // namespace
