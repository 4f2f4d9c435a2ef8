// Per-thread blocks: made on first use, freed on thread end, and rebuilt
// after an explicit clean-up.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "baselib.h"

namespace {

TEST(FrameTest, CleanWithoutBlockReturnsZero) {
    std::thread([] {
        // This thread has not called into the library yet.
        EXPECT_EQ(clean_glob_thread(), 0);
    }).join();
}

TEST(FrameTest, FreshBlockAfterCleanUp) {
    std::thread([] {
        err_set_error(ERR_GEN_GENERAL, "before");
        EXPECT_EQ(clean_glob_thread(), 1);
        EXPECT_EQ(err_get_stack_depth(), 0);  // a new, empty stack
        err_set_error(ERR_GEN_GENERAL, "after");
        EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, after");
    }).join();
}

// A thread that ends while its debug output goes to a file can still trace
// from its clean-up: the debug state is cleaned last.
TEST(FrameTest, ThreadEndCleansBlock) {
    for (int i = 0; i < 50; ++i) {
        std::thread([] {
            err_set_error(ERR_GEN_GENERAL, "thread");
            dbg_set_debug_mask_string("ALL");
            dbg_set_debug(0);
        }).join();
    }
    SUCCEED();  // the sanitizer build reports a leaked block
}

TEST(FrameTest, InitGlobThreadIsIdempotent) {
    EXPECT_EQ(init_glob_thread(), 1);
    err_set_error(ERR_GEN_GENERAL, "kept");
    EXPECT_EQ(init_glob_thread(), 1);
    EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, kept");
}

}  // namespace
