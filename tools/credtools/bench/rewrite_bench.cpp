// The rewrite of a large job file with one matching credential against
// the cf engine's own read and write of the same file (the anchor).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "credtools.h"
#include "keytables.h"
#include "test_env.h"

namespace {

struct JobFile {
    vxtest::TempDir dir;
    std::string path = dir.file("job.cf");
    const cf_key_def* rows = keytables_get_job_cf_table();
    int count = keytables_get_job_cf_keys_number();
    JobFile() {
        setenv("VX_REGISTRY_DIR", dir.file("registry").c_str(), 1);
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        conf_set_table(h, rows, count);
        // Every string field of the table gets a value: a file of some
        // four hundred fields.
        for (int i = 0; i < count; ++i) {
            if (rows[i].type == CF_TYPE_STRING)
                conf_set_string_field_by_const(h, rows[i].constant, "value");
        }
        conf_set_string_field_by_const(h, 603, "old");
        conf_set_string_field_by_const(h, 54, "hosta");
        conf_set_string_field_by_const(h, 602, "alice");
        conf_set_string_field_by_const(h, 604, "");
        conf_write(h, path.c_str());
        conf_free_handle(&h);
    }
};

void BM_EngineReadWrite(benchmark::State& state) {
    JobFile file;
    for (auto _ : state) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        conf_set_table(h, file.rows, file.count);
        conf_read_file_to_handle(h, file.path.c_str());
        conf_write(h, file.path.c_str());
        conf_free_handle(&h);
    }
}
BENCHMARK(BM_EngineReadWrite);

void BM_ReadUpdateAndWrite(benchmark::State& state) {
    JobFile file;
    lp_passwd_util_params params{};
    ml_add_element(&params.host_list, "hosta");
    params.user_name = strdup("alice");
    params.domain_name = strdup("");
    params.old_password = strdup("old");
    params.new_password = strdup("new");
    for (auto _ : state) {
        conf_handle* h = nullptr;
        conf_allocate_handle(&h);
        conf_set_table(h, file.rows, file.count);
        // Each round changes the password back and forth, so each writes.
        if (!cf_read_update_and_write(h, E_RPL_ZEPHLANE_PASS, &params, file.path.c_str(), 1))
            state.SkipWithError(err_get_error_msg());
        std::swap(params.old_password, params.new_password);
        conf_free_handle(&h);
    }
    credtools_free_params(&params);
}
BENCHMARK(BM_ReadUpdateAndWrite);

}  // namespace
