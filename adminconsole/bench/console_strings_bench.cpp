// The console's text conversions: every text between its windows and the
// libraries goes through them. Goal: a 40-byte text to CStringU and back in
// under a microsecond.
#include <benchmark/benchmark.h>

#include <string>

#include "core/shell/stringu.h"

namespace {

const char kAscii40[] = "/var/vantorix/jobs/replication_0042.cf ";
const char kMixed40[] = "Z\xC3\xBCrich/\xE6\x97\xA5\xE6\x9C\xAC/r\xC3\xA9plica_42.cf";

void BM_RoundTrip(benchmark::State& state, const char* text) {
    for (auto _ : state) {
        CStringU wide(text);
        CStringToUTF8 back(wide);
        benchmark::DoNotOptimize(back.c_str());
    }
}
BENCHMARK_CAPTURE(BM_RoundTrip, ascii_40, kAscii40);
BENCHMARK_CAPTURE(BM_RoundTrip, mixed_40, kMixed40);

void BM_FromUtf8(benchmark::State& state) {
    for (auto _ : state) {
        CStringU wide(kAscii40);
        benchmark::DoNotOptimize(wide.wx_str());
    }
}
BENCHMARK(BM_FromUtf8);

void BM_ToUtf8(benchmark::State& state) {
    CString wide = CStringU(kAscii40);
    for (auto _ : state) {
        CStringToUTF8 back(wide);
        benchmark::DoNotOptimize(back.c_str());
    }
}
BENCHMARK(BM_ToUtf8);

void BM_FromNumber(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        CStringU wide(++n);
        benchmark::DoNotOptimize(wide.wx_str());
    }
}
BENCHMARK(BM_FromNumber);

// Long texts go to the heap: the cost per byte stays flat.
void BM_RoundTripLong(benchmark::State& state) {
    std::string text(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state) {
        CStringToUTF8 back{CStringU(text.c_str())};
        benchmark::DoNotOptimize(back.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoundTripLong)->Arg(255)->Arg(9999)->Arg(10000);

}  // namespace
