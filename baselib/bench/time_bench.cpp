// Costs of the time readers and writers that job files and command lines
// use in bulk, and of multiplying large counts.
#include <benchmark/benchmark.h>

#include <climits>

#include "baselib.h"

namespace {

void BM_ReadDigitDate(benchmark::State& state) {
    zltime out{};
    for (auto _ : state) benchmark::DoNotOptimize(conv_string_to_zlane("12012005133045", &out));
}
BENCHMARK(BM_ReadDigitDate);

void BM_WriteDigitStyle(benchmark::State& state) {
    zltime value{1105536645, 3600};
    for (auto _ : state) benchmark::DoNotOptimize(conv_zltime_to_string(&value, 3));
}
BENCHMARK(BM_WriteDigitStyle);

void BM_ReadDuration(benchmark::State& state) {
    int32_t seconds = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(conv_string_to_seconds("1 week 2 days 3h", &seconds));
}
BENCHMARK(BM_ReadDuration);

void BM_MultiplyCount(benchmark::State& state) {
    for (auto _ : state) {
        cvbn count{999999, 1};
        cvbn_mult(&count, INT_MAX);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_MultiplyCount);

}  // namespace
