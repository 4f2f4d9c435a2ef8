// The context file: its image reads back, rewrites never leave a torn
// file, and damaged or short files are refused.
#include "local/con_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "baselib.h"
#include "core/error_h.h"
#include "engine_env.h"
#include "test_env.h"
#include "xferengine.h"

namespace {

class ContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        xferengine_startup();
        init_error_handler(-1);
        zl::con_init(path.c_str());
        zl::con_set_cmd_line("!COM!zlane", 10);
    }
    void TearDown() override { zl::err_leave_run(); }
    bool reads_back() {
        std::string image = vxtest::read_file(path);
        return zl::con_parse_image(reinterpret_cast<const unsigned char*>(image.data()),
                                   image.size());
    }
    vxtest::TempDir dir;
    std::string path = dir.file("context.dat");
};

TEST_F(ContextTest, ImageReadsBackAndIsPrivate) {
    zl::con_set_position(12);
    zl::con_set_recover_status(zl::kRsSendingData);
    zl::con_set_file_size("4294967296");
    zl::con_set_source_filename("/src/a.bin");
    zl::write_context_file();
    struct stat facts {};
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    zl::con_set_position(0);
    zl::con_set_file_size("0");
    ASSERT_TRUE(reads_back());
    EXPECT_EQ(zl::con_get_position(), 12);
    EXPECT_EQ(zl::con_get_recover_status(), zl::kRsSendingData);
    EXPECT_EQ(zl::con_get_file_size(), "4294967296");
    EXPECT_EQ(zl::con_source_name(), "/src/a.bin");
    EXPECT_EQ(zl::con_get_recover_command(), "!COM!zlane");
}

TEST_F(ContextTest, ShortAndDamagedFilesAreRefused) {
    zl::write_context_file();
    std::string image = vxtest::read_file(path);
    for (size_t length : {size_t{0}, size_t{3}, size_t{100}, image.size() - 1}) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(
            zl::con_parse_image(reinterpret_cast<const unsigned char*>(image.data()), length));
    }
    std::string bad = image;
    bad[0] = 9;  // an unknown version
    bad[1] = 9;
    EXPECT_FALSE(
        zl::con_parse_image(reinterpret_cast<const unsigned char*>(bad.data()), bad.size()));
}

// A recovery from a context it cannot open, or that does not read whole,
// ends with the message that says so (the job engine then starts the
// stream again from its list): never with "no files were copied", which
// every retry gave alike.
TEST_F(ContextTest, ARecoveryFromAContextThatDoesNotReadWholeSaysSo) {
    zltest::EngineEnv env;
    zl::write_context_file();
    const std::string image = vxtest::read_file(path);
    struct Case {
        const char* name;
        long length;  // -1: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing", -1, "ZLANE-E-OPENCON, error opening context file"},
        {"empty", 0, "ZLANE-E-READCON, error reading context file"},
        {"one byte short", static_cast<long>(image.size()) - 1, "ZLANE-E-READCON"},
        {"cut in half", static_cast<long>(image.size()) / 2, "ZLANE-E-READCON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cut = dir.file(std::string("cut_") + std::to_string(c.length));
        if (c.length >= 0) vxtest::write_file(cut, image.substr(0, static_cast<size_t>(c.length)));
        zltest::RunResult run = zltest::run_program(VX_ZLANE, {"-recover", "-context_file=" + cut});
        std::string said = run.out + run.err;
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        EXPECT_EQ(said.find("NOFILES"), std::string::npos) << said;
        EXPECT_NE(run.exit_code, 1) << said;
    }
}

// A process killed while it rewrites the context leaves the old or the new
// file, whole.
TEST_F(ContextTest, KilledRewritesNeverTearTheFile) {
    zl::write_context_file();
    std::mt19937 random(42);
    for (int round = 0; round < 8; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                zl::con_set_position(i);
                zl::con_set_recover_status(i % 2 ? zl::kRsSendingData : zl::kRsTargetCreated);
                zl::write_context_file();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_TRUE(reads_back()) << "round " << round;
    }
}

// Rewrites alternate between the file and a spare beside it; the spare
// goes with the run, and a link planted at its name is never written
// through.
TEST_F(ContextTest, TheSpareIsPrivateAndNeverALink) {
    std::string spare = path + ".swap";
    zl::con_set_position(1);
    zl::write_context_file();
    zl::con_set_position(2);
    zl::write_context_file();
    ASSERT_TRUE(reads_back());
    EXPECT_EQ(zl::con_get_position(), 2);
    zl::close_context_file();
    EXPECT_NE(access(spare.c_str(), F_OK), 0) << "the spare outlived the run";

    std::string victim = dir.file("victim");
    vxtest::write_file(victim, "keep me");
    ASSERT_EQ(link(victim.c_str(), spare.c_str()), 0);
    EXPECT_ANY_THROW(zl::write_context_file());
    EXPECT_EQ(vxtest::read_file(victim), "keep me");
}

// Rewrites that change a few fields near the start go over the file in
// place, the others through the spare: either way the file reads back as
// the latest image. (A changed status may be synced, which always swaps.)
TEST_F(ContextTest, EveryRewriteReadsBackAsTheLatestImage) {
    struct Step {
        const char* name;
        int position;
        int status;
        const char* source;
        bool in_place;
    };
    const Step steps[] = {
        {"first image", 0, zl::kRsFileChosen, "/src/a.bin", false},
        {"status", 0, zl::kRsTargetCreated, "/src/a.bin", false},
        {"position", 7, zl::kRsTargetCreated, "/src/a.bin", true},
        {"nothing changed", 7, zl::kRsTargetCreated, "/src/a.bin", true},
        {"next file", 0, zl::kRsFileChosen, "/src/a much longer name of the next file.bin", false},
        {"position again", 3, zl::kRsFileChosen, "/src/a much longer name of the next file.bin",
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        struct stat before {};
        stat(path.c_str(), &before);
        zl::con_set_position(step.position);
        zl::con_set_recover_status(step.status);
        zl::con_set_source_filename(step.source);
        zl::write_context_file();
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        if (step.in_place) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        zl::con_set_position(-1);
        zl::con_set_recover_status(0);
        zl::con_set_source_filename("");
        ASSERT_TRUE(reads_back());
        EXPECT_EQ(zl::con_get_position(), step.position);
        EXPECT_EQ(zl::con_get_recover_status(), step.status);
        EXPECT_EQ(zl::con_source_name(), step.source);
    }
    // A new command line changes the part after the record: never patched.
    const std::string command = "zlane /src/b.bin \\\\node\\dst";
    zl::con_set_cmd_line(command.c_str(), static_cast<int>(command.size()));
    zl::write_context_file();
    zl::con_set_cmd_line("", 0);
    ASSERT_TRUE(reads_back());
    EXPECT_EQ(zl::con_get_recover_command(), command);
}

}  // namespace
