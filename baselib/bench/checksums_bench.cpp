// CRC-32 against zlib's crc32 on the same 64 MiB buffer (goal: at least as
// fast), and MD5 against OpenSSL's one-shot digest.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <vector>

#include "baselib.h"

namespace {

// Filled once, on the first call, and shared by all four benchmarks. Each of them calls it before
// its timed loop, so the fill is not measured.
const std::vector<unsigned char>& buffer() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(64u << 20);
        // The product is taken in size_t, shifted right by 13 and cut to its low byte: i = 1 gives
        // 187, i = 2 gives 119.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        return bytes;
    }();
    return data;
}

void BM_Updcrc(benchmark::State& state) {
    const auto& data = buffer();
    for (auto _ : state) {
        // The null call sits inside the timed loop, so its cost counts although it hands over no
        // bytes.
        updcrc(nullptr, 0);
        benchmark::DoNotOptimize(updcrc(data.data(), static_cast<unsigned int>(data.size())));
    }
    // Turns the time into a byte rate comparable across the benchmarks: 10 passes count as
    // 671,088,640 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Updcrc);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& data = buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ZlibCrc32);

void BM_Md5(benchmark::State& state) {
    const auto& data = buffer();
    for (auto _ : state) {
        // A new context for each pass, so no digest state carries over from the pass before.
        md5_context context;
        MD5Init(&context);
        MD5Update(&context, data.data(), static_cast<unsigned int>(data.size()));
        MD5Final(&context);
        benchmark::DoNotOptimize(context.digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5);

void BM_OpenSslMd5OneShot(benchmark::State& state) {
    const auto& data = buffer();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        // The length goes in as size_t, so no cast is needed here; MD5 fills 16 bytes of digest.
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_OpenSslMd5OneShot);

}  // namespace
