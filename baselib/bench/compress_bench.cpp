// The buffer compressor against zlib levels 1 and 6, on text (baselib's
// sources, found from this file's path as the compiler saw it: run the
// program from its build directory) and on binaries (libbaselib and this
// program), in blocks of 64000 bytes compressed one by one from a fresh
// dictionary as the file packer does. The counter "ratio" is output bytes over input bytes, a
// block that does not compress counting at its own size.
//
// Goals, in a Release build on the same data: compressing at least as fast
// as zlib level 1, decompressing at least three times as fast as
// compressing and at least as fast as zlib decompresses its level 1 blocks.
// BM_SpeedGoals measures them side by side and reports "compress_vs_zlib1",
// "decompress_vs_compress" and "decompress_vs_zlib1" (goals: 1.0, 3.0 and
// 1.0; above the goal is better). The header's load average says how busy
// the machine was.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/compress.h"

// zlib's one-shot deflate; zlib.h cannot share a file with baselib's compress.
extern "C" int compress2(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                         unsigned long source_len, int level);
extern "C" unsigned long compressBound(unsigned long source_len);
extern "C" int uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                          unsigned long source_len);

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t kBlock = 64000;
constexpr size_t kCorpusMax = 8u << 20;

void append_file(Bytes& to, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    to.insert(to.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes& text() {
    static const Bytes& data = *new Bytes([] {
        Bytes bytes;
        auto root = std::filesystem::path(__FILE__).parent_path().parent_path();
        if (!std::filesystem::is_directory(root)) {
            std::fprintf(stderr, "compress_bench: no %s here: run it from its build directory\n",
                         root.c_str());
            std::exit(2);
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            auto ext = entry.path().extension();
            if (ext == ".cpp" || ext == ".h") append_file(bytes, entry.path());
            if (bytes.size() >= kCorpusMax) break;
        }
        return bytes;
    }());
    return data;
}

const Bytes& binary() {
    static const Bytes& data = *new Bytes([] {
        Bytes bytes;
        Dl_info library{};
        if (dladdr(reinterpret_cast<void*>(&vx_decompress), &library) != 0) {
            append_file(bytes, library.dli_fname);
        }
        append_file(bytes, "/proc/self/exe");
        if (bytes.size() > kCorpusMax) bytes.resize(kCorpusMax);
        return bytes;
    }());
    return data;
}

const Bytes& corpus(int64_t which) {
    return which == 0 ? text() : binary();
}
const char* corpus_name(int64_t which) {
    return which == 0 ? "text" : "binary";
}

void report(benchmark::State& state, const Bytes& in, size_t out_bytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    state.counters["ratio"] = static_cast<double>(out_bytes) / static_cast<double>(in.size());
    state.SetLabel(corpus_name(state.range(0)));
}

void BM_Compress(benchmark::State& state) {
    const Bytes& in = corpus(state.range(0));
    Bytes out(kBlock + COMPRESS_OUTPUT_EXTRA);
    compress_init_nodes();
    size_t out_bytes = 0;
    for (auto _ : state) {
        out_bytes = 0;
        for (size_t at = 0; at < in.size(); at += kBlock) {
            auto n = static_cast<int32_t>(std::min(kBlock, in.size() - at));
            int32_t size = 0, method = 0;
            compress(in.data() + at, n, out.data(), &size, &method, 1);
            out_bytes +=
                method == COMPRESS_METHOD_LZW ? static_cast<size_t>(size) : static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state, in, out_bytes);
    compress_free_nodes();
}
BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State& state) {
    const Bytes& in = corpus(state.range(0));
    std::vector<Bytes> blocks;
    compress_init_nodes();
    for (size_t at = 0; at < in.size(); at += kBlock) {
        auto n = static_cast<int32_t>(std::min(kBlock, in.size() - at));
        Bytes out(kBlock + COMPRESS_OUTPUT_EXTRA);
        int32_t size = 0, method = 0;
        compress(in.data() + at, n, out.data(), &size, &method, 1);
        if (method == COMPRESS_METHOD_LZW)
            out.resize(static_cast<size_t>(size)), blocks.push_back(out);
    }
    Bytes back(kBlock);
    size_t produced = 0;
    for (auto _ : state) {
        produced = 0;
        for (const Bytes& block : blocks) {
            int32_t length = kBlock;
            vx_decompress(block.data(), static_cast<int32_t>(block.size()), back.data(), &length,
                          1);
            produced += static_cast<size_t>(length);
        }
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(produced));
    state.SetLabel(corpus_name(state.range(0)));
    compress_free_nodes();
}
BENCHMARK(BM_Decompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Zlib(benchmark::State& state) {
    const Bytes& in = corpus(state.range(0));
    auto level = static_cast<int>(state.range(1));
    Bytes out(compressBound(kBlock));
    size_t out_bytes = 0;
    for (auto _ : state) {
        out_bytes = 0;
        for (size_t at = 0; at < in.size(); at += kBlock) {
            unsigned long size = out.size();
            compress2(out.data(), &size, in.data() + at, std::min(kBlock, in.size() - at), level);
            out_bytes += size;
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state, in, out_bytes);
}
BENCHMARK(BM_Zlib)->ArgsProduct({{0, 1}, {1, 6}})->Unit(benchmark::kMillisecond);

// zlib's level 1 blocks of the corpus.
std::vector<Bytes> zlib_blocks(const Bytes& in) {
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < in.size(); at += kBlock) {
        Bytes out(compressBound(kBlock));
        unsigned long size = out.size();
        compress2(out.data(), &size, in.data() + at, std::min(kBlock, in.size() - at), 1);
        out.resize(size);
        blocks.push_back(out);
    }
    return blocks;
}

void zlib_decompress_all(const std::vector<Bytes>& blocks, Bytes& back) {
    for (const Bytes& block : blocks) {
        unsigned long length = back.size();
        uncompress(back.data(), &length, block.data(), block.size());
    }
}

void BM_ZlibDecompress(benchmark::State& state) {
    const Bytes& in = corpus(state.range(0));
    std::vector<Bytes> blocks = zlib_blocks(in);
    Bytes back(kBlock);
    for (auto _ : state) {
        zlib_decompress_all(blocks, back);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
    state.SetLabel(corpus_name(state.range(0)));
}
BENCHMARK(BM_ZlibDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Seconds for one pass of `work` over the corpus, the best of several.
template <typename Work>
double best_seconds(Work work) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_SpeedGoals(benchmark::State& state) {
    const Bytes& in = corpus(state.range(0));
    std::vector<Bytes> blocks;
    Bytes out(kBlock + COMPRESS_OUTPUT_EXTRA);
    Bytes back(kBlock);
    Bytes zout(compressBound(kBlock));
    compress_init_nodes();
    std::vector<Bytes> zblocks = zlib_blocks(in);
    double ours = 0, theirs = 0, back_again = 0, theirs_back = 0;
    for (auto _ : state) {
        ours = best_seconds([&] {
            blocks.clear();
            for (size_t at = 0; at < in.size(); at += kBlock) {
                auto n = static_cast<int32_t>(std::min(kBlock, in.size() - at));
                int32_t size = 0, method = 0;
                compress(in.data() + at, n, out.data(), &size, &method, 1);
                if (method == COMPRESS_METHOD_LZW)
                    blocks.emplace_back(out.begin(), out.begin() + size);
            }
        });
        size_t produced = 0;
        back_again = best_seconds([&] {
            produced = 0;
            for (const Bytes& block : blocks) {
                int32_t length = kBlock;
                vx_decompress(block.data(), static_cast<int32_t>(block.size()), back.data(),
                              &length, 1);
                produced += static_cast<size_t>(length);
            }
        });
        // Per byte produced, as the stored blocks skip what did not compress.
        back_again *= static_cast<double>(in.size()) / static_cast<double>(produced);
        theirs = best_seconds([&] {
            for (size_t at = 0; at < in.size(); at += kBlock) {
                unsigned long size = zout.size();
                compress2(zout.data(), &size, in.data() + at, std::min(kBlock, in.size() - at), 1);
            }
        });
        theirs_back = best_seconds([&] { zlib_decompress_all(zblocks, back); });
    }
    state.counters["compress_vs_zlib1"] = theirs / ours;
    state.counters["decompress_vs_compress"] = ours / back_again;
    state.counters["decompress_vs_zlib1"] = theirs_back / back_again;
    state.counters["decompress_MBps"] = static_cast<double>(in.size()) / back_again / 1e6;
    state.counters["zlib1_decompress_MBps"] = static_cast<double>(in.size()) / theirs_back / 1e6;
    state.SetLabel(corpus_name(state.range(0)));
    compress_free_nodes();
}
BENCHMARK(BM_SpeedGoals)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
