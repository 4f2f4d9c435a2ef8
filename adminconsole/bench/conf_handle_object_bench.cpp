// A replication job read into the console's configuration object from a
// buffer holding every field of the job file (433 rows), against the cf
// engine's own read of the same buffer into a handle bound to the same
// tables. Goal: InitQMTJob within twice the engine's time (its extra is
// the filter brought to the center's form).
#include <benchmark/benchmark.h>

#include <string>

#include "baselib/conf.h"
#include "jobdef/conf_handle_object.h"
#include "keytables.h"
#include "plantables.h"

namespace {

// Every field of the job table and the scheduler interface file table,
// the file specification in the old form, as an older center stores it.
std::string FullJobBuffer() {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    conf_set_table(handle, get_plantables_file_table(), get_Num_PlantablesFile());
    conf_set_string_field_by_const(handle, 52, "/data/source");
    conf_set_string_field_by_const(handle, 53, "*.c,*.h");
    conf_set_string_field_by_const(handle, 54, "edge-17");
    conf_set_string_field_by_const(handle, 55, "/data/target");
    char* buffer = nullptr;
    int length = 0;
    conf_write_buffer(handle, &buffer, &length);
    std::string text(buffer, length);
    conf_free_buffer(&buffer);
    conf_free_handle(&handle);
    return text;
}

const std::string& JobBuffer() {
    static const std::string buffer = FullJobBuffer();
    return buffer;
}

void BM_CfEngineRead(benchmark::State& state) {
    for (auto _ : state) {
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        conf_set_table(handle, get_plantables_file_table(), get_Num_PlantablesFile());
        benchmark::DoNotOptimize(conf_read_buffer_to_handle(handle, JobBuffer().c_str()));
        conf_free_handle(&handle);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * JobBuffer().size()));
}
BENCHMARK(BM_CfEngineRead);

void BM_InitQMTJob(benchmark::State& state) {
    CConfHandleObject job;
    for (auto _ : state) {
        benchmark::DoNotOptimize(job.InitQMTJob(JobBuffer().c_str(), FALSE, TRUE));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * JobBuffer().size()));
}
BENCHMARK(BM_InitQMTJob);

}  // namespace
