// The resident size a thread-per-connection server keeps after busy hours,
// with glibc's defaults and with the servers' heap (few arenas, a fixed
// mapping threshold, free pages back as each connection ends). A round
// starts VX_BENCH_THREADS (28) connection threads at once, each taking and
// dropping a mix of blocks (32 B to 64 KB, now and then 160 KB) and leaving
// one block of a job behind until the round's purge, and one small block
// for good (the process's own caches); VX_BENCH_ROUNDS (200) rounds. Each
// case runs in a process of its own, since the heap's settings and its
// arenas last as long as the process. The counter that counts is
// kept_kb: the resident size at the end less the size before the first
// round; the goal is that the servers' heap keeps a few MB at most.
//   build-rel/bench/heap_bench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/heap.h"

namespace {

enum class Heap { kDefaults, kGiveBacksOnly, kServer };

long resident_kb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(status);
    return kb;
}

std::mutex g_kept_lock;
std::vector<void*> g_jobs;     // until the round's purge
std::vector<void*> g_forever;  // for the life of the process

void connection(unsigned seed, Heap heap) {
    std::mt19937 random(seed);
    std::vector<void*> taken;
    for (int step = 0; step < 400; ++step) {
        size_t size = (random() % 16 == 0) ? 160 * 1024 : 32 + random() % (64 * 1024);
        void* block = std::malloc(size);
        std::memset(block, 1, size);
        taken.push_back(block);
        if (taken.size() > 40) {
            size_t at = random() % taken.size();
            std::free(taken[at]);
            taken[at] = taken.back();
            taken.pop_back();
        }
    }
    void* job = std::malloc(2048 + random() % 4096);
    void* forever = std::malloc(64);
    {
        std::lock_guard<std::mutex> hold(g_kept_lock);
        g_jobs.push_back(job);
        g_forever.push_back(forever);
    }
    for (void* block : taken) std::free(block);
    if (heap != Heap::kDefaults) vx::platform::heap_work_ended();
}

// The whole run, in this (child) process: the resident KB kept at the end.
long run(Heap heap, long rounds, long threads) {
    if (heap == Heap::kServer) vx::platform::bound_heap();
    long before = resident_kb();
    for (long round = 0; round < rounds; ++round) {
        std::vector<std::thread> running;
        for (long i = 0; i < threads; ++i)
            running.emplace_back(connection, static_cast<unsigned>(round * threads + i), heap);
        for (std::thread& thread : running) thread.join();
        std::lock_guard<std::mutex> hold(g_kept_lock);
        for (void* job : g_jobs) std::free(job);
        g_jobs.clear();
    }
    // The last give-back comes a second after the last end at most.
    if (heap != Heap::kDefaults) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return resident_kb() - before;
}

void BM_KeptAfterRounds(benchmark::State& state) {
    auto heap = static_cast<Heap>(state.range(0));
    long rounds = vxbench::setting("VX_BENCH_ROUNDS", 200);
    long threads = vxbench::setting("VX_BENCH_THREADS", 28);
    long kept = 0;
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) std::abort();
        pid_t child = fork();
        if (child == 0) {
            long result = run(heap, rounds, threads);
            if (write(ends[1], &result, sizeof result) != sizeof result) _exit(1);
            _exit(0);
        }
        close(ends[1]);
        if (read(ends[0], &kept, sizeof kept) != sizeof kept) state.SkipWithError("no result");
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
    }
    state.counters["kept_kb"] = static_cast<double>(kept);
    state.counters["kept_kb_per_connection"] = static_cast<double>(kept) / (rounds * threads);
}

}  // namespace

BENCHMARK(BM_KeptAfterRounds)
    ->ArgName("heap")
    ->Arg(static_cast<int>(Heap::kDefaults))
    ->Arg(static_cast<int>(Heap::kGiveBacksOnly))
    ->Arg(static_cast<int>(Heap::kServer))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
