// Blocks not tied to a system thread: several logical threads on one system
// thread, each with its own error stack, debug output and default key.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "baselib.h"
#include "test_env.h"

namespace {

// Gives the block its own trace file and default key and one error entry,
// all named after `name`.
void FillBlock(const vxtest::TempDir& dir, const std::string& name) {
    err_set_error(ERR_GEN_GENERAL, name.c_str());
    ASSERT_EQ(new_reg_set_key(("SOFTWARE\\" + name).c_str()), 1);
    ASSERT_EQ(dbg_set_debug_output_filename(dir.file(name + ".log").c_str()), 1);
    dbg_set_debug(1);
    dbg_str("trace of %s\n", name.c_str());
}

TEST(FrameBlockTest, TwoBlocksKeepTheirOwnStateOnOneThread) {
    std::thread([] {
        vxtest::TempDir dir;
        err_set_error(ERR_GEN_GENERAL, "own");
        void* first = glob_thread_block_new();
        void* second = glob_thread_block_new();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);

        void* own = glob_thread_block_enter(first);
        EXPECT_NE(own, nullptr);
        EXPECT_EQ(err_get_stack_depth(), 0);  // a new block starts empty
        EXPECT_EQ(new_reg_get_key(), nullptr);
        FillBlock(dir, "first");
        EXPECT_EQ(glob_thread_block_enter(second), first);
        EXPECT_EQ(err_get_stack_depth(), 0);
        FillBlock(dir, "second");

        EXPECT_EQ(glob_thread_block_enter(first), second);
        EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, first");
        EXPECT_STREQ(new_reg_get_key(), "SOFTWARE\\first");
        dbg_str("more of first\n");
        EXPECT_EQ(glob_thread_block_enter(second), first);
        EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, second");
        EXPECT_STREQ(new_reg_get_key(), "SOFTWARE\\second");

        EXPECT_EQ(glob_thread_block_enter(own), second);
        EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, own");
        EXPECT_EQ(glob_thread_block_free(first), 1);
        EXPECT_EQ(glob_thread_block_free(second), 1);

        // Freeing closed each block's output: both files hold what their
        // block wrote and nothing of the other's.
        std::string first_log = vxtest::read_file(dir.file("first.log"));
        std::string second_log = vxtest::read_file(dir.file("second.log"));
        EXPECT_NE(first_log.find("trace of first"), std::string::npos);
        EXPECT_NE(first_log.find("more of first"), std::string::npos);
        EXPECT_EQ(first_log.find("second"), std::string::npos);
        EXPECT_NE(second_log.find("trace of second"), std::string::npos);
        EXPECT_EQ(second_log.find("first"), std::string::npos);
        EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, own");
    }).join();
}

TEST(FrameBlockTest, TheCurrentBlockAndNullAreRefused) {
    std::thread([] {
        void* block = glob_thread_block_new();
        ASSERT_NE(block, nullptr);
        void* own = glob_thread_block_enter(block);
        EXPECT_EQ(glob_thread_block_free(block), 0);
        EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
        EXPECT_EQ(glob_thread_block_enter(own), block);
        EXPECT_EQ(glob_thread_block_free(nullptr), 0);
        EXPECT_EQ(err_get_error_code(0), ERR_GEN_PARAMS);
        EXPECT_EQ(glob_thread_block_free(block), 1);
    }).join();
}

// A block left current when its thread ends is cleaned like the thread's
// own (the sanitizer build reports a leak otherwise), and a block that was
// never entered frees without having made any state.
TEST(FrameBlockTest, EnteredBlockIsCleanedAtThreadEnd) {
    std::thread([] {
        err_clear_error_stack();  // the thread's own block
        void* block = glob_thread_block_new();
        void* own = glob_thread_block_enter(block);
        ASSERT_NE(own, nullptr);
        err_set_error(ERR_GEN_GENERAL, "entered");
        glob_thread_block_enter(own);
        EXPECT_EQ(glob_thread_block_free(glob_thread_block_enter(block)), 1);  // frees own
        EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, entered");
    }).join();
    EXPECT_EQ(glob_thread_block_free(glob_thread_block_new()), 1);
}

}  // namespace
