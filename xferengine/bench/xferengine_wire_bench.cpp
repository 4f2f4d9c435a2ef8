// The transfer engine's own layers against their plain counterparts:
// DATA_BUF frames built, sent and read back against a memcpy of the same
// bytes, the adaptive block coder against zlib level 1, one context rewrite
// against an in-place pwrite of the image, and a filtered tree walk against
// find(1).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "bench_support.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "local/con_file.h"
#include "local/files.h"
#include "local/filters.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferengine.h"

namespace {

constexpr int kBlock = 64512;

// One side of the engine's wire on a descriptor, in this thread.
void open_side(int fd, int mode) {
    xferengine_startup();
    init_error_handler(-1);
    zl::m_reset_defaults();
    m_set_partner_major(0);
    m_set_partner_minor(46);
    m_set_partner_protocol(27);
    m_set_mode(mode);
    zl::zl_msg_init_layer();
    zl::zl_msg_reset();
    zl::net_adopt_socket(fd, nullptr);
}

void close_side() {
    zl::close_connection();
    zl::err_leave_run();
}

std::vector<unsigned char> random_block(size_t size, unsigned seed) {
    std::vector<unsigned char> out(size);
    std::mt19937 random(seed);
    for (auto& byte : out) byte = static_cast<unsigned char>(random());
    return out;
}

// DATA_BUF frames from one thread to another over a socket pair, each
// decoded by the message reader.
void BM_DataBufFramesReadBack(benchmark::State& state) {
    const int blocks = 1024;  // 63 MiB a round
    std::vector<unsigned char> block = random_block(kBlock, 1);
    int64_t received = 0;
    for (auto _ : state) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        std::thread reader([&] {
            open_side(fds[1], zl::kModeSlave);
            for (int i = 0; i < blocks; ++i) {
                if (zl::get_protocol_msg(zl::kMsgDataBuf, zl::bu_net_buf(nullptr)) != 1)
                    std::abort();
                received += zl::msg_records().data_buf.length;
            }
            close_side();
        });
        open_side(fds[0], zl::kModeMaster);
        for (int i = 0; i < blocks; ++i)
            zl::send_DATA_BUF(block.data(), kBlock, 0, 0, 0, "0", false);
        reader.join();
        close_side();
    }
    if (received != int64_t{blocks} * kBlock * state.iterations()) std::abort();
    state.SetBytesProcessed(int64_t{blocks} * kBlock * state.iterations());
}
BENCHMARK(BM_DataBufFramesReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 63 MiB copied from one buffer to another, in blocks.
void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
    const int blocks = 1024;
    std::vector<unsigned char> source = random_block(size_t{blocks} * kBlock, 1);
    std::vector<unsigned char> target(source.size());
    for (auto _ : state) {
        for (int i = 0; i < blocks; ++i) {
            std::memcpy(target.data() + size_t(i) * kBlock, source.data() + size_t(i) * kBlock,
                        kBlock);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t{blocks} * kBlock * state.iterations());
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);

// The same bytes sent and received raw over a socket pair: what the wire
// layer adds is the difference to the DATA_BUF figure.
void BM_RawSocketPairOfTheSameBytes(benchmark::State& state) {
    const int blocks = 1024;
    std::vector<unsigned char> block = random_block(kBlock, 1);
    for (auto _ : state) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        std::thread reader([&] {
            std::vector<unsigned char> buffer(kBlock + 64);
            for (int i = 0; i < blocks; ++i) {
                if (recv(fds[1], buffer.data(), kBlock + 40, MSG_WAITALL) != kBlock + 40)
                    std::abort();
            }
            close(fds[1]);
        });
        for (int i = 0; i < blocks; ++i) {
            send(fds[0], block.data(), 40, MSG_NOSIGNAL);
            send(fds[0], block.data(), kBlock, MSG_NOSIGNAL);
        }
        reader.join();
        close(fds[0]);
    }
    state.SetBytesProcessed(int64_t{blocks} * kBlock * state.iterations());
}
BENCHMARK(BM_RawSocketPairOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Text made of words, and the bytes of an executable.
std::vector<unsigned char> sample(bool text) {
    std::vector<unsigned char> out;
    if (text) {
        static const char* kWords[] = {"transfer", "file ", "the ",     "of ", "node",    "and ",
                                       "report",   "block", "window\n", "a ",  "copied ", "ZLANE"};
        std::mt19937 random(7);
        while (out.size() < 4u << 20) {
            const char* word = kWords[random() % std::size(kWords)];
            out.insert(out.end(), word, word + std::strlen(word));
            out.push_back(' ');
        }
    } else {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        std::vector<unsigned char> exe((std::istreambuf_iterator<char>(in)), {});
        while (out.size() < 4u << 20) out.insert(out.end(), exe.begin(), exe.end());
    }
    out.resize(4u << 20);
    return out;
}

void BM_AdaptiveMethod(benchmark::State& state) {
    std::vector<unsigned char> data = sample(state.range(0) == 0);
    std::vector<unsigned char> out(zl::kWorkBufferSize);
    xferengine_startup();
    init_error_handler(-1);
    zl::compress_set_method(4);
    int64_t written = 0;
    for (auto _ : state) {
        zl::compress_init_adaptive();
        for (size_t at = 0; at + kBlock <= data.size(); at += kBlock)
            written += zl::zl_compress(data.data() + at, kBlock, out.data());
        zl::compress_free_adaptive();
    }
    int64_t consumed = int64_t(data.size() / kBlock * kBlock) * state.iterations();
    state.SetBytesProcessed(consumed);
    state.counters["ratio"] = double(written) / double(consumed);
    zl::err_leave_run();
}
BENCHMARK(BM_AdaptiveMethod)->Arg(0)->Arg(1)->ArgName("binary")->Unit(benchmark::kMillisecond);

// zlib level 1, one raw stream a run and a sync flush per block, as the
// adaptive method keeps it.
void BM_ZlibLevel1(benchmark::State& state) {
    std::vector<unsigned char> data = sample(state.range(0) == 0);
    std::vector<unsigned char> out(compressBound(kBlock) + 64);
    int64_t written = 0;
    for (auto _ : state) {
        z_stream stream{};
        deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        for (size_t at = 0; at + kBlock <= data.size(); at += kBlock) {
            stream.next_in = data.data() + at;
            stream.avail_in = kBlock;
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, Z_SYNC_FLUSH);
            written += static_cast<int64_t>(out.size() - stream.avail_out);
        }
        deflateEnd(&stream);
    }
    int64_t consumed = int64_t(data.size() / kBlock * kBlock) * state.iterations();
    state.SetBytesProcessed(consumed);
    state.counters["ratio"] = double(written) / double(consumed);
}
BENCHMARK(BM_ZlibLevel1)->Arg(0)->Arg(1)->ArgName("binary")->Unit(benchmark::kMillisecond);

// One rewrite of the context (temporary file and rename) as each
// acknowledged block makes it.
void BM_ContextRewrite(benchmark::State& state) {
    vxbench::ScratchDir dir("context");
    std::string path = dir.path() + "/context.dat";
    xferengine_startup();
    init_error_handler(-1);
    zl::con_init(path.c_str());
    zl::con_set_cmd_line("!COM!zlane /src/*.bin \\\\node\\/dst/", 30);
    zl::con_set_recover_status(zl::kRsSendingData);
    int position = 0;
    for (auto _ : state) {
        zl::con_set_position(++position);
        zl::write_context_file();
    }
    zl::close_context_file();
    zl::err_leave_run();
}
BENCHMARK(BM_ContextRewrite)->Unit(benchmark::kMicrosecond);

void BM_InPlacePwriteOfTheImage(benchmark::State& state) {
    vxbench::ScratchDir dir("context");
    std::string path = dir.path() + "/context.dat";
    xferengine_startup();
    init_error_handler(-1);
    zl::con_init(path.c_str());
    zl::con_set_cmd_line("!COM!zlane /src/*.bin \\\\node\\/dst/", 30);
    zl::write_context_file();
    zl::close_context_file();
    zl::err_leave_run();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), {});
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        if (pwrite(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size()))
            std::abort();
    }
    close(fd);
}
BENCHMARK(BM_InPlacePwriteOfTheImage)->Unit(benchmark::kMicrosecond);

// A tree of 100,000 entries, half of them *.txt, made once.
const std::string& walk_tree() {
    static vxbench::ScratchDir dir("walk");
    static bool made = [] {
        for (int d = 0; d < 100; ++d) {
            std::string sub = dir.path() + "/d" + std::to_string(d);
            std::filesystem::create_directory(sub);
            for (int f = 0; f < 1000; ++f) {
                std::string name = sub + "/f" + std::to_string(f) + (f % 2 ? ".txt" : ".dat");
                int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                close(fd);
            }
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

void BM_EngineWalkAndFilter(benchmark::State& state) {
    const std::string& root = walk_tree();
    xferengine_startup();
    init_error_handler(-1);
    std::string pattern = root + "/*.txt";
    int64_t found = 0;
    for (auto _ : state) {
        zl::files_init_file();
        zl::files_set_recursion(1);
        zl::filters_set_exclude(("/" + root.substr(1) + "/d7/*").c_str());
        zl::filters_set_source_spec(pattern.c_str());
        zl::filters_build();
        zl::files_set_from_pattern(pattern.c_str());
        zl::files_set_org_from_pattern(pattern.c_str());
        zl::files_init_search();
        while (zl::files_next_file()) ++found;
        zl::files_end_run();
        zl::filters_free();
    }
    state.counters["files"] = double(found) / double(state.iterations());
    zl::err_leave_run();
}
BENCHMARK(BM_EngineWalkAndFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindWithTheSamePattern(benchmark::State& state) {
    const std::string& root = walk_tree();
    std::string command = "find " + root + " -name '*.txt' -not -path '" + root + "/d7/*'";
    int64_t found = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        char line[4096];
        while (fgets(line, sizeof line, pipe) != nullptr) ++found;
        pclose(pipe);
    }
    state.counters["files"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_FindWithTheSamePattern)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
