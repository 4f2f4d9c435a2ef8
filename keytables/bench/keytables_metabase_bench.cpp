// The server binding check of metabase jobs over 1,000,000 lines against
// inet_pton on the lines' address parts (anchor; goal within 3x).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "baselib.h"
#include "bench_support.h"
#include "keytables.h"

namespace {

// Lines as operators type them: an address, a port and a host header.
std::vector<std::string> binding_lines(long count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        lines.push_back("10." + std::to_string(i / 65536 % 256) + "." +
                        std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ":" +
                        std::to_string(1024 + i % 60000) + ":site" + std::to_string(i % 97) +
                        ".example.com");
    }
    return lines;
}

void BM_ValidateServerBindings(benchmark::State& state) {
    std::vector<std::string> lines = binding_lines(vxbench::setting("VX_BENCH_LINES", 1000000));
    for (auto _ : state) {
        long valid = 0;
        for (const std::string& line : lines)
            valid += keytables_iis_metabase_validate_server_bindings(line.c_str());
        if (valid != static_cast<long>(lines.size())) state.SkipWithError(err_get_error_msg());
    }
}
BENCHMARK(BM_ValidateServerBindings)->Unit(benchmark::kMillisecond);

void BM_InetPtonAnchor(benchmark::State& state) {
    std::vector<std::string> lines = binding_lines(vxbench::setting("VX_BENCH_LINES", 1000000));
    std::vector<std::string> addresses;
    addresses.reserve(lines.size());
    for (const std::string& line : lines) addresses.push_back(line.substr(0, line.find(':')));
    for (auto _ : state) {
        long valid = 0;
        in_addr address{};
        for (const std::string& text : addresses)
            valid += inet_pton(AF_INET, text.c_str(), &address);
        if (valid != static_cast<long>(addresses.size())) state.SkipWithError("inet_pton failed");
    }
}
BENCHMARK(BM_InetPtonAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
