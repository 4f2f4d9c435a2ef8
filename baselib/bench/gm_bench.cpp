// Typed messages: building and taking apart 1,000 elements.
#include <benchmark/benchmark.h>

#include <vector>

#include "baselib.h"

namespace {

// Times packing 1,000 ints into a message and taking it apart again, once as separate elements and
// once as a single stream. The add calls name no buffer: they work on the message begun by the
// latest init call, so init, adds and end must run in that order. The unpack benchmarks pack once
// up front and reuse that buffer in each pass.
constexpr int kElements = 1000;

// 1,000 ints under codes 0 to 255 (the codes repeat; the newest wins).
int pack_ints(std::vector<uint8_t>& buffer) {
    gm_init_message_sized(buffer.data(), static_cast<uint32_t>(buffer.size()));
    for (int i = 0; i < kElements; ++i) gm_add_int_to_message(i & 0xFF, i);
    return gm_end_message();
}

// One stream of 1,000 ints.
int pack_stream(std::vector<uint8_t>& buffer) {
    gm_init_message_sized(buffer.data(), static_cast<uint32_t>(buffer.size()));
    gm_init_message_stream(1, GM_INT);
    for (int i = 0; i < kElements; ++i) gm_add_int_to_message(1, i);
    // The stream has to be closed before the message is ended.
    gm_close_stream();
    return gm_end_message();
}

std::vector<uint8_t> message_buffer() {
    // Allows 8 bytes per element plus 64 spare: 8064 bytes.
    return std::vector<uint8_t>(kElements * 8 + 64);
}

void BM_PackInts(benchmark::State& state) {
    auto buffer = message_buffer();
    for (auto _ : state) benchmark::DoNotOptimize(pack_ints(buffer));
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PackInts);

void BM_UnpackInts(benchmark::State& state) {
    auto buffer = message_buffer();
    int length = pack_ints(buffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gm_disassemble_message(buffer.data(), length));
        int32_t value;
        // Code 200 was added four times, with 200, 456, 712 and 968; by the newest-wins rule the
        // answer is 968.
        benchmark::DoNotOptimize(gm_get_int_param(200, &value));
    }
    gm_clean();
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_UnpackInts);

void BM_PackStream(benchmark::State& state) {
    auto buffer = message_buffer();
    for (auto _ : state) benchmark::DoNotOptimize(pack_stream(buffer));
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PackStream);

void BM_UnpackStream(benchmark::State& state) {
    auto buffer = message_buffer();
    int length = pack_stream(buffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gm_disassemble_message(buffer.data(), length));
        const void* array;
        // The whole stream sits under code 1, so one lookup yields the array.
        benchmark::DoNotOptimize(gm_get_void_param(1, &array));
    }
    gm_clean();
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_UnpackStream);

}  // namespace
