// The transfer engine's library: a rules check against reading the file,
// a hash-file lookup against the scan, the cyclic file against plain
// positioned I/O, and the block compressors against zlib and lz4.
//   VX_BENCH_USERS   users in the password file (default 100000)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lz4.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "xferbase.h"

namespace {

void set_registry(const std::string& dir) {
    setenv("VX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
}

// ---- rules check -----------------------------------------------------------

struct RulesFile {
    vxbench::ScratchDir dir{"rules"};
    std::string path = dir.path() + "/rules";
    RulesFile() {
        set_registry(dir.path());
        std::ofstream out(path);
        for (int i = 0; i < 1000; ++i) {
            out << "# record " << i << "\nrequester -user=user" << i % 50 << " -node=*\n"
                << "criteria -operation=data-in -read\nactions -approved -size_limit=" << i
                << "\n=\n";
        }
    }
};

void BM_RulesCheck(benchmark::State& state) {
    RulesFile rules;
    pr_init_params();
    pr_set_cache_size(static_cast<int>(vxbench::setting("VX_BENCH_CACHE", 50)));
    for (auto _ : state) {
        pr_set_sec_file(rules.path.c_str());
        benchmark::DoNotOptimize(pr_check_security(
            "here", nullptr, "peer", "user7", "staff", nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, "data-in", "/x", nullptr, nullptr, PR_READ));
    }
    err_clear_error_stack();
    pr_cleanup();
}
BENCHMARK(BM_RulesCheck)->Unit(benchmark::kMicrosecond);

void BM_RulesReadOnly(benchmark::State& state) {
    RulesFile rules;
    for (auto _ : state) {
        FILE* file = std::fopen(rules.path.c_str(), "r");
        char* line = nullptr;
        while (str_read_next_line(file, &line) && line != nullptr) cv_free(&line);
        std::fclose(file);
    }
}
BENCHMARK(BM_RulesReadOnly)->Unit(benchmark::kMicrosecond);

// ---- password lookups -------------------------------------------------------

// The password file of VX_BENCH_USERS users, written in one go in the
// record layout (typed messages of user, hash and flags).
struct Passwords {
    vxbench::ScratchDir dir{"passwd"};
    long users = vxbench::setting("VX_BENCH_USERS", 100000);
    Passwords() {
        set_registry(dir.path());
        std::string bin = dir.path();
        reg_set_key_value("Zephlane\\CurrentVersion", "Binaries Directory", REG_KIND_STRING,
                          bin.c_str(), static_cast<uint32_t>(bin.size() + 1), 0, 0);
        std::string hash = cr_one_way_str("pw", "CVPSWD");
        std::string content;
        unsigned char message[512];
        for (long i = 0; i < users; ++i) {
            std::string name = "user" + std::to_string(i);
            gm_init_message_sized(message, sizeof message);
            gm_add_str_to_message(1, name.c_str());
            gm_add_str_to_message(2, hash.c_str());
            gm_add_int_to_message(5, 0);
            int length = gm_end_message();
            content += static_cast<char>(length >> 8);
            content += static_cast<char>(length & 0xFF);
            content.append(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
        }
        std::ofstream(bin + "/cv_passwd", std::ios::binary) << content;
    }
};

Passwords& passwords() {
    static Passwords instance;
    return instance;
}

void lookup(benchmark::State& state, bool hashed) {
    Passwords& p = passwords();
    std::string hash_file = p.dir.path() + "/cv_passwd.hash";
    if (hashed)
        cvph_rehash();
    else
        unlink(hash_file.c_str());
    std::string last = "user" + std::to_string(p.users - 1);
    for (auto _ : state) {
        int found = 0;
        ps_check_record(last.c_str(), &found);
        if (!found) state.SkipWithError("not found");
    }
}
void BM_HashLookup(benchmark::State& state) {
    lookup(state, true);
}
void BM_LinearLookup(benchmark::State& state) {
    lookup(state, false);
}
BENCHMARK(BM_HashLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearLookup)->Unit(benchmark::kMicrosecond);

// ---- cyclic file -------------------------------------------------------------

constexpr int kPairs = 100000;

void BM_CyclicPairs(benchmark::State& state) {
    vxbench::ScratchDir dir("cyclic");
    std::string path = dir.path() + "/queue";
    cyc_file_handle* handle = nullptr;
    cyc_file_allocate_handle(&handle);
    cyc_file_init_handle(handle, path.c_str(), 100000, 0);
    char data[100] = {};
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            cyc_file_write_buffer_to_file(handle, data, sizeof data, nullptr);
            void* buffer = nullptr;
            uint32_t length = 0;
            cyc_file_read_buffer_from_file(handle, &buffer, &length);
            free(buffer);
        }
    }
    cyc_file_free_handle(handle);
}
BENCHMARK(BM_CyclicPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlainPairs(benchmark::State& state) {
    vxbench::ScratchDir dir("plain");
    int fd = open((dir.path() + "/file").c_str(), O_RDWR | O_CREAT, 0600);
    char data[104] = {};
    char header[36] = {};
    for (auto _ : state) {
        off_t at = 1000;
        for (int i = 0; i < kPairs; ++i) {
            if (pread(fd, header, sizeof header, 0) < 0 || pwrite(fd, data, sizeof data, at) < 0 ||
                pwrite(fd, header, sizeof header, 0) < 0 ||
                pread(fd, header, sizeof header, 0) < 0 || pread(fd, data, sizeof data, at) < 0 ||
                pwrite(fd, header, sizeof header, 0) < 0)
                state.SkipWithError("I/O failed");
            at = at + 104 > 99000 ? 1000 : at + 104;
        }
    }
    close(fd);
}
BENCHMARK(BM_PlainPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- compressors ---------------------------------------------------------------

enum Kind { kZeros, kText, kElf, kRandom };

std::vector<unsigned char> block(Kind kind, size_t size) {
    std::vector<unsigned char> data(size);
    if (kind == kZeros) return data;
    if (kind == kRandom) {
        std::mt19937 generator(5);
        for (unsigned char& b : data) b = static_cast<unsigned char>(generator());
        return data;
    }
    std::string source;
    if (kind == kText) {
        while (source.size() < size)
            source +=
                "It was the best of times, it was the worst of times, it was the age of "
                "wisdom, it was the age of foolishness, it was the epoch of belief. ";
    } else {
        std::ifstream self("/proc/self/exe", std::ios::binary);
        source.assign(std::istreambuf_iterator<char>(self), {});
        source = source.substr(source.size() / 3);
    }
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(source[i % source.size()]);
    return data;
}

const char* kKindNames[] = {"zeros", "text", "elf", "random"};

template <typename Compress>
void run(benchmark::State& state, Compress compress) {
    Kind kind = static_cast<Kind>(state.range(0));
    std::vector<unsigned char> data = block(kind, static_cast<size_t>(state.range(1)));
    std::vector<unsigned char> out(data.size() * 2 + 1024);
    size_t produced = 0;
    for (auto _ : state) produced = compress(data, out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = static_cast<double>(produced) / static_cast<double>(data.size());
    state.SetLabel(kKindNames[kind]);
}

void BM_Lzw(benchmark::State& state) {
    run(state, [](const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
        init_lzw_compress(in.data());
        return static_cast<size_t>(
            lzw_compress(in.data(), static_cast<int>(in.size()), out.data()));
    });
}
void BM_LzwExpand(benchmark::State& state) {
    Kind kind = static_cast<Kind>(state.range(0));
    std::vector<unsigned char> data = block(kind, static_cast<size_t>(state.range(1)));
    std::vector<unsigned char> codes(data.size() + 8);
    init_lzw_compress(data.data());
    int length = lzw_compress(data.data(), static_cast<int>(data.size()), codes.data());
    std::vector<unsigned char> out(65536);
    if (length == static_cast<int>(data.size()) + 5) {
        state.SkipWithError("does not shrink");
        return;
    }
    for (auto _ : state) {
        init_lzw_uncompress(codes.data(), 0, out.data());
        benchmark::DoNotOptimize(lzw_uncompress(codes.data(), length, out.data()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel(kKindNames[kind]);
}
void BM_Lzhuf(benchmark::State& state) {
    run(state, [](const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
        return static_cast<size_t>(lh_compress(in.data(), static_cast<int>(in.size()), out.data()));
    });
}
void zlib_level(benchmark::State& state, int level) {
    run(state, [level](const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
        uLongf size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level);
        return static_cast<size_t>(size);
    });
}
void BM_Zlib1(benchmark::State& state) {
    zlib_level(state, 1);
}
void BM_Zlib6(benchmark::State& state) {
    zlib_level(state, 6);
}
void BM_ZlibExpand1(benchmark::State& state) {
    Kind kind = static_cast<Kind>(state.range(0));
    std::vector<unsigned char> data = block(kind, static_cast<size_t>(state.range(1)));
    std::vector<unsigned char> packed(data.size() * 2 + 1024);
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), 1);
    std::vector<unsigned char> out(data.size());
    for (auto _ : state) {
        uLongf produced = static_cast<uLongf>(out.size());
        uncompress(out.data(), &produced, packed.data(), size);
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel(kKindNames[kind]);
}
void BM_Lz4(benchmark::State& state) {
    run(state, [](const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
        return static_cast<size_t>(LZ4_compress_default(
            reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(out.data()),
            static_cast<int>(in.size()), static_cast<int>(out.size())));
    });
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int kind = kZeros; kind <= kRandom; ++kind)
        for (int size : {4096, 32768, 64512}) b->Args({kind, size});
}
BENCHMARK(BM_Lzw)->Apply(sizes);
BENCHMARK(BM_LzwExpand)->Apply(sizes);
BENCHMARK(BM_Lzhuf)->Apply(sizes);
BENCHMARK(BM_Zlib1)->Apply(sizes);
BENCHMARK(BM_ZlibExpand1)->Apply(sizes);
BENCHMARK(BM_Zlib6)->Apply(sizes);
BENCHMARK(BM_Lz4)->Apply(sizes);

}  // namespace
