// Error stack and debug output costs on the hot paths.
#include <benchmark/benchmark.h>

#include "baselib.h"

// Times pushing two errors and reading their joined text, then debug lines with debugging set to
// 0, next to a bare function call as the yardstick. The debug level is set before each loop
// because it is state outside the benchmark.
static void BM_PushErrorAndReadJoinedText(benchmark::State& state) {
    for (auto _ : state) {
        err_set_error(ERR_GEN_PARAMS, "operation", "argument");
        err_add_error(ERR_GEN_GENERAL, "while doing something");
        benchmark::DoNotOptimize(err_get_error_msg());
    }
}
BENCHMARK(BM_PushErrorAndReadJoinedText);

// Goal: a few nanoseconds, close to an empty call.
static void BM_DebugLineMaskOff(benchmark::State& state) {
    dbg_set_debug(0);
    for (auto _ : state) {
        new_dbg_str(1u << 20, "value %d of %s\n", 42, "name");
    }
}
BENCHMARK(BM_DebugLineMaskOff);

static void BM_LargeDebugLineMaskOff(benchmark::State& state) {
    dbg_set_debug(0);
    unsigned char mask[DBG_MASK_BYTES] = {0, 0, 0, 0, 0, 0x08, 0, 0};
    for (auto _ : state) {
        large_dbg_str(mask, "value %d of %s\n", 42, "name");
    }
}
BENCHMARK(BM_LargeDebugLineMaskOff);

// Without noinline the call could vanish into the loop, and the yardstick would measure nothing.
__attribute__((noinline)) static void empty_call(int value) {
    benchmark::DoNotOptimize(value);
}

static void BM_EmptyCall(benchmark::State& state) {
    for (auto _ : state) empty_call(42);
}
BENCHMARK(BM_EmptyCall);
