#include "platform/heap.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace vx::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLeastInterval = std::chrono::seconds(1);

struct GiveBack {
    std::mutex lock;
    std::condition_variable due;
    Clock::time_point last{};
    bool pending = false;
    bool keeper_running = false;
};

GiveBack& state() {
    // Never destroyed: the keeper thread may outlive static destruction.
    static GiveBack* keeper = new GiveBack;
    return *keeper;
}

std::atomic<long> g_give_backs{0};

void give_back() {
    malloc_trim(0);
    g_give_backs.fetch_add(1, std::memory_order_relaxed);
}

// Runs what was left pending once its second has passed; ends when nothing
// is pending, so that an idle process keeps no thread for it.
void keep(GiveBack* keeper) {
    std::unique_lock<std::mutex> hold(keeper->lock);
    while (keeper->pending) {
        Clock::time_point at = keeper->last + kLeastInterval;
        if (Clock::now() < at) {
            keeper->due.wait_until(hold, at);
            continue;
        }
        keeper->pending = false;
        keeper->last = Clock::now();
        hold.unlock();
        give_back();
        hold.lock();
    }
    keeper->keeper_running = false;
}

}  // namespace

void bound_heap() {
    const char* arenas = std::getenv("MALLOC_ARENA_MAX");
    if (arenas == nullptr || *arenas == '\0') mallopt(M_ARENA_MAX, kServerHeapArenas);
    // A threshold set by hand stays where it is: large blocks keep mappings
    // of their own however many were freed.
    mallopt(M_MMAP_THRESHOLD, kServerMappedBlockBytes);
}

void heap_work_ended() {
    GiveBack& keeper = state();
    std::unique_lock<std::mutex> hold(keeper.lock);
    Clock::time_point now = Clock::now();
    if (!keeper.pending && now - keeper.last >= kLeastInterval) {
        keeper.last = now;
        hold.unlock();
        give_back();
        return;
    }
    keeper.pending = true;
    if (keeper.keeper_running) return;
    try {
        std::thread(keep, &keeper).detach();
        keeper.keeper_running = true;
    } catch (const std::system_error&) {
        // No thread to be had: the next end that finds its second passed
        // gives the pages back.
        keeper.pending = false;
    }
}

long heap_give_backs() {
    return g_give_backs.load(std::memory_order_relaxed);
}

}  // namespace vx::platform
