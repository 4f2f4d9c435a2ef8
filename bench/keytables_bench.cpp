// The key-table library: a full job.cf read and written through its table
// (compare with conf_bench's BM_ReadFile and BM_WriteFile, the anchor of a
// 433-field file; goal within 1.1x), and a cached name getter against one
// registry value read (the anchor here; goal at least 50x faster).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "baselib.h"
#include "bench_support.h"
#include "keytables.h"

namespace {

// A job.cf with every field set to a value of its type.
conf_handle* filled_job() {
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    const cf_key_def* rows = keytables_get_job_cf_table();
    int count = keytables_get_job_cf_keys_number();
    conf_set_table(h, rows, count);
    char* lines[] = {const_cast<char*>("/data/in"), const_cast<char*>("/data/out"), nullptr};
    int32_t numbers[] = {1, 2, 3};
    for (int i = 0; i < count; ++i) {
        int32_t c = rows[i].constant;
        switch (rows[i].type) {
            case CF_TYPE_STRING:
                conf_set_string_field_by_const(h, c, "a value of a job file field");
                break;
            case CF_TYPE_INT:
                conf_set_int_field_by_const(h, c, c * 1000);
                break;
            case CF_TYPE_BOOL:
                conf_set_bool_field_by_const(h, c, c & 1);
                break;
            case CF_TYPE_ML_STRING:
                conf_set_ml_string_field_by_const(h, c, lines, nullptr);
                break;
            case CF_TYPE_ML_INT:
                conf_set_ml_int_field_by_const(h, c, numbers, 3, nullptr);
                break;
            default:
                break;
        }
    }
    return h;
}

const std::string& job_file() {
    static vxbench::ScratchDir& dir = *new vxbench::ScratchDir("keytables");
    static const std::string& name = *new std::string(dir.path() + "/job.cf");
    return name;
}

void BM_JobCfWriteFile(benchmark::State& state) {
    conf_handle* h = filled_job();
    conf_set_lock_use_on_handle(h, 1);
    for (auto _ : state) {
        if (!conf_write(h, job_file().c_str())) state.SkipWithError("write failed");
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_JobCfWriteFile);

void BM_JobCfReadFile(benchmark::State& state) {
    conf_handle* writer = filled_job();
    conf_write(writer, job_file().c_str());
    conf_free_handle(&writer);
    conf_handle* h = nullptr;
    conf_allocate_handle(&h);
    conf_set_table(h, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    conf_set_lock_use_on_handle(h, 1);
    for (auto _ : state) {
        if (!conf_read_file_to_handle(h, job_file().c_str())) state.SkipWithError("read failed");
    }
    conf_free_handle(&h);
}
BENCHMARK(BM_JobCfReadFile);

void prepare_registry() {
    static vxbench::ScratchDir& dir = *new vxbench::ScratchDir("keytables-registry");
    setenv("VX_REGISTRY_DIR", dir.path().c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir.path() + "/run").c_str(), 1);
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, "/opt/vantorix", 14, 0, 0);
}

void BM_RegistryValueRead(benchmark::State& state) {
    prepare_registry();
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
BENCHMARK(BM_RegistryValueRead);

void BM_CachedNameGetter(benchmark::State& state) {
    prepare_registry();
    keytables_names_clean();
    for (auto _ : state) {
        const char* name = keytables_get_config_file_name();
        if (name == nullptr) {
            state.SkipWithError("no name");
            break;
        }
        benchmark::DoNotOptimize(name);
    }
}
BENCHMARK(BM_CachedNameGetter);

}  // namespace
