// Registry reads from a warm store: every program reads its settings this
// way. Goal: well under 10 microseconds per value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "baselib.h"

namespace {

// A store the size of an installed system's: a few dozen keys of a dozen
// values each, in a directory of its own.
void prepare_store() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string dir = (std::filesystem::temp_directory_path() / "vxregbench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    setenv("VX_REGISTRY_DIR", dir.c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    for (int k = 0; k < 40; ++k) {
        std::string key = "SOFTWARE\\Vantorix\\Component" + std::to_string(k);
        for (int v = 0; v < 12; ++v) {
            std::string name = "Value" + std::to_string(v);
            std::string text = "/opt/vantorix/component/" + std::to_string(k * 100 + v);
            new_reg_set_key_value(key.c_str(), name.c_str(), REG_SZ, text.c_str(),
                                  static_cast<uint32_t>(text.size() + 1), 0, 0);
        }
    }
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, "/opt/vantorix", 14, 0, 0);
}

void BM_NewRegReadWarm(benchmark::State& state) {
    prepare_store();
    for (auto _ : state) {
        char* data = nullptr;
        uint32_t count = 0;
        if (!new_reg_get_key_value("SOFTWARE\\Vantorix", "RootDir", &data, &count, 0)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(data);
        new_reg_free(&data);
    }
}
BENCHMARK(BM_NewRegReadWarm);

void BM_RegReadIntoBufferWarm(benchmark::State& state) {
    prepare_store();
    char buffer[256];
    for (auto _ : state) {
        uint32_t count = 0;
        if (!reg_get_key_value("SOFTWARE\\Vantorix\\Component17", "Value5", buffer, sizeof buffer,
                               &count, REG_LEVEL_FULL_PATH)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_RegReadIntoBufferWarm);

}  // namespace
