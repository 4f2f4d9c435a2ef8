// The server heap's give-backs: one at once when a second has passed since
// the last, else one deferred to the end of that second for all the ends
// that came within it.
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using vx::platform::heap_give_backs;
using vx::platform::heap_work_ended;

// Waits (bounded) until the count reaches at least `least`.
bool wait_for_give_backs(long least, std::chrono::milliseconds bound) {
    auto until = std::chrono::steady_clock::now() + bound;
    while (heap_give_backs() < least) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits (bounded) until the count has not moved for `still`.
bool wait_for_quiet(std::chrono::milliseconds still, std::chrono::seconds bound) {
    auto until = std::chrono::steady_clock::now() + bound;
    long seen = heap_give_backs();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - since < still) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (heap_give_backs() != seen) {
            seen = heap_give_backs();
            since = std::chrono::steady_clock::now();
        }
    }
    return true;
}

TEST(ServerHeap, EndsWithinASecondShareOneDeferredGiveBack) {
    vx::platform::bound_heap();
    // Any give-back of an earlier end is over first, and its second passed.
    heap_work_ended();
    ASSERT_TRUE(wait_for_give_backs(1, std::chrono::seconds(5)));
    ASSERT_TRUE(wait_for_quiet(std::chrono::milliseconds(1100), std::chrono::seconds(10)));
    long before = heap_give_backs();

    // The first end after a quiet second gives back at once, on its own thread.
    heap_work_ended();
    EXPECT_EQ(heap_give_backs(), before + 1);

    // A burst of ends from many threads: none gives back at once while the
    // second lasts, and one give-back follows the whole burst.
    auto burst_began = std::chrono::steady_clock::now();
    std::vector<std::thread> ends;
    for (int i = 0; i < 16; ++i) ends.emplace_back([] {
        std::vector<char> taken(1 << 20, 'x');
        heap_work_ended();
    });
    for (std::thread& end : ends) end.join();
    auto burst = std::chrono::steady_clock::now() - burst_began;
    // The deferred give-back comes, and then no more: at most one for every
    // second the burst took (none on an idle machine) besides it.
    ASSERT_TRUE(wait_for_give_backs(before + 2, std::chrono::seconds(5)));
    ASSERT_TRUE(wait_for_quiet(std::chrono::milliseconds(1500), std::chrono::seconds(10)));
    long seconds = std::chrono::duration_cast<std::chrono::seconds>(burst).count();
    EXPECT_LE(heap_give_backs(), before + 2 + seconds);
}

}  // namespace
