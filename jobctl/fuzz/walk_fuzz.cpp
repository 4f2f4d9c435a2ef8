// A job list's step over arbitrary answers: the job file and scheduler
// texts of one job taken as a walk takes them, then every record reader
// and the printers at every level, plain and tagged. No crash, no leak, and
// every failure of the step leaves a message. The first byte chooses the
// query level, the printing form and whether the texts extend a valid job;
// the rest holds the job file text, a NUL, and the scheduler text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "fuzz_harness.h"
#include "jobctl.h"
#include "jobctl_internal.h"
#include "jobctl_jobs.h"
#include "jobctl_print.h"
#include "keytables.h"
#include "plantables.h"

namespace {

FILE* g_sink = nullptr;
// A valid replication job and its scheduler record, which inputs may extend.
std::string g_base_job;
std::string g_base_sched;

std::string written(const cf_key_def* rows, int count, void (*fill)(conf_handle*)) {
    conf_handle* handle = nullptr;
    char* buffer = nullptr;
    int length = 0;
    std::string text;
    if (conf_allocate_handle(&handle) && conf_set_table(handle, rows, count)) {
        fill(handle);
        if (conf_write_buffer(handle, &buffer, &length) && length > 0)
            text.assign(buffer, static_cast<size_t>(length - 1));  // without its 0xFF
        conf_free_buffer(&buffer);
    }
    conf_free_handle(&handle);
    return text;
}

// A configuration text as the client library hands it: ended by 0xFF.
std::string cf_text(const std::string& body) {
    return body + "\xFF";
}

void read_records(job_list* list) {
    job_basic_info basic{};
    jobctl_read_basic_info(list, &basic);
    job_basic_info_v1 basic_v1{};
    jobctl_read_basic_info_i(list, 1, &basic_v1);
    job_detailed_info detailed{};
    jobctl_read_detailed_info(list, &detailed);
    job_detailed_info_v1 detailed_v1{};
    detailed_v1.basic_info = &basic_v1;
    jobctl_read_detailed_info_i(list, 1, &detailed_v1);
    job_full_info full{};
    jobctl_read_full_info(list, &full);
    qmt_free_job_full_info(&full);
}

void print_all(job_list* list, int offset) {
    print_job_basic_info(list->job_cf, list->sched_cf);
    print_job_detailed_info(list->job_cf, list->sched_cf, offset);
    print_job_full_info(list->job_cf, list->sched_cf, offset);
    jobctl_print_rollback_basic(list->edge_rollback_cf, list->sched_cf, 256);
    jobctl_print_rollback_detailed(list->edge_rollback_cf, list->sched_cf, offset, 256);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = vxfuzz::scratch_dir("walk");
    setenv("VX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    g_sink = std::fopen("/dev/null", "we");
    g_base_job = written(keytables_get_job_cf_table(), keytables_get_job_cf_keys_number(),
                         [](conf_handle* job) {
                             conf_set_string_field_by_const(job, 502, "nightly");
                             conf_set_string_field_by_const(job, 52, "/data/source");
                             conf_set_string_field_by_const(job, 54, "target");
                         });
    g_base_sched = written(get_query_fields_table(), get_Num_QueryFields(), [](conf_handle* sched) {
        conf_set_string_field_by_const(sched, 10203, "17");
        conf_set_int_field_by_const(sched, 10103, 3);
        conf_set_int_field_by_const(sched, 10708, 1);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t split = rest.find('\0');
    // With 0x40 the input's texts extend a valid job and record.
    bool extend = (data[0] & 0x40) != 0;
    std::string job = cf_text((extend ? g_base_job : "") + rest.substr(0, split));
    std::string sched = cf_text((extend ? g_base_sched : "") +
                                (split == std::string::npos ? "" : rest.substr(split + 1)));
    int level = data[0] % 3;
    bool tagged = (data[0] & 0x10) != 0;
    int offset = (data[0] & 0x20) != 0 ? 781 : -120;

    job_list* list = new_offline_list(level);
    if (list == nullptr) return 0;
    err_clear_error_stack();
    int type = 0;
    if (take_job_texts(list, "17", job.data(), static_cast<int>(job.size()), sched.data(),
                       static_cast<int>(sched.size()), &type)) {
        read_records(list);
        jobctl_set_output_stream(g_sink);
        jobctl_print_set_tagged_output(tagged ? 1 : 0);
        print_all(list, offset);
        jobctl_print_set_tagged_output(0);
        jobctl_set_output_stream(nullptr);
    } else if (err_get_error_msg()[0] == '\0') {
        __builtin_trap();  // a failure without a message
    }
    // The texts are the caller's: the handle only refers to them.
    list->current->original_job_cf_buffer = nullptr;
    list->current->original_sched_cf_buffer = nullptr;
    jobctl_free_job_list(list);
    err_clear_error_stack();
    return 0;
}
