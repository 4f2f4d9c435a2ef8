/*
 * Checks how ui::EndThisThread ends its caller: on the main thread the process exits with the
 * code, a second thread ends with the code as its join value, and an installed ender replaces
 * both.
 */
#include "ui/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>

namespace {

TEST(EndThisThreadDeathTest, OnTheMainThreadTheConsoleCloses) {
    EXPECT_EXIT(ui::EndThisThread(3), ::testing::ExitedWithCode(3), "");
}

TEST(EndThisThread, AnotherThreadEndsWithTheCode) {
    pthread_t thread;
    bool after = false;
    ASSERT_EQ(pthread_create(
                  &thread, nullptr,
                  [](void* flag) -> void* {
                      ui::EndThisThread(7);
                      *static_cast<bool*>(flag) = true;  // never reached
                  },
                  &after),
              0);
    void* code = nullptr;
    ASSERT_EQ(pthread_join(thread, &code), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(code), 7);
    EXPECT_FALSE(after);
}

TEST(EndThisThread, AnInstalledEnderTakesOver) {
    struct Ended {
        int code;
    };
    // The ender throws, so control leaves EndThisThread without ending the test; the previous
    // ender is put back below so that later tests do not meet this one.
    ui::ThreadEnder previous = ui::SetThreadEnder([](int code) { throw Ended{code}; });
    try {
        ui::EndThisThread(12);
        ADD_FAILURE() << "EndThisThread returned";
    } catch (const Ended& ended) {
        EXPECT_EQ(ended.code, 12);
    }
    ui::SetThreadEnder(previous);
}

}  // namespace
