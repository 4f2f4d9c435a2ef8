// An express session putting one large file, plain against TLS. Under TLS
// the connection server keeps the session and relays the plain bytes to
// lanxfer's server mode; the TLS session of a client the server serves
// itself (no hand-over) shows what the relay adds to TLS alone.
#include <benchmark/benchmark.h>
#include <keytables.h>
#include <nodelink.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hub_test.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = 64u << 20;
constexpr int kExpress = 16;
constexpr int kCore = 128;

struct Bench {
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;
    std::string source;

    Bench() {
        keytables_names_clean();
        const char* image = keytables_get_express_image_name();
        fs::create_directories(fs::path(image).parent_path());
        fs::create_symlink(LANXFER_PROGRAM, image);
        server = std::make_unique<hubtest::Server>();
        source = files.path() + "/large.bin";
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 7);
        FILE* out = fopen(source.c_str(), "wb");
        for (size_t written = 0; written < kFileBytes; written += block.size())
            fwrite(block.data(), 1, block.size(), out);
        fclose(out);
    }
    static Bench& get() {
        static Bench bench;
        return bench;
    }
};

void put_large_file(benchmark::State& state, int application, bool tls) {
    Bench& bench = Bench::get();
    std::string target = bench.files.path() + "/copy.bin";
    for (auto _ : state) {
        nodelink_session* session = nodelink_allocate_session(application);
        nodelink_set_session_connect_info(session, "127.0.0.1", bench.server->port());
        nodelink_set_session_credentials(session, "root", nullptr, nullptr);
        nodelink_set_session_temp_dir(session, bench.files.path().c_str());
        if (tls)
            nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
        if (!nodelink_connect(session) ||
            !nodelink_put_file_in_place(session, bench.source.c_str(), target.c_str(), 1)) {
            state.SkipWithError(err_get_error_msg());
        }
        nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_ExpressPlain(benchmark::State& state) {
    put_large_file(state, kExpress, false);
}
void BM_ExpressTlsRelayed(benchmark::State& state) {
    put_large_file(state, kExpress, true);
}
void BM_CoreTlsServedInPlace(benchmark::State& state) {
    put_large_file(state, kCore, true);
}

BENCHMARK(BM_ExpressPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpressTlsRelayed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoreTlsServedInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
