// The satellite's inquiry answers come from the other host: both analyses
// must take any bytes without crashing or reading past a line.
#include <keytables.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_harness.h"
#include "jobengine.h"

namespace {

struct Setup {
    conf_handle* job = nullptr;
    std::string answer;
    Setup() {
        err_init();
        std::string dir = vxfuzz::scratch_dir("answers");
        set_local_job_dir(dir.c_str());
        answer = dir + "/answer.log";
        conf_allocate_handle(&job);
        conf_set_table(job, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
        set_remote_version_from_string(job, "2.012");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    FILE* file = fopen(setup.answer.c_str(), "wb");
    if (!file) return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    int fall_back = 0;
    analyze_vx_result_file(setup.job, setup.answer.c_str(), &fall_back);
    analyze_zl_result_file(setup.job, setup.answer.c_str());
    err_clear_error_stack();
    // The analysis lists the answer file for the job's clean-up: one input
    // must not leave its line to every later one (the list would grow
    // without bound over a run).
    std::remove(get_local_cleanup_file_name());
    return 0;
}
