// A stand-in for the scheduler interface library, loaded by the engine from
// a test's common directory: sessions always open, a submitted job file is
// written to the file VX_STUB_SCHEDULER_LOG names (job id 4711), and each
// job control request appends "<code> <job>" to that file's ".control"
// companion. Nothing else of the interface is served.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plantables.h"

struct sa_session {
    int unused = 0;
};

namespace {

std::string log_path(const char* suffix) {
    const char* path = std::getenv("VX_STUB_SCHEDULER_LOG");
    return path != nullptr ? std::string(path) + suffix : std::string();
}

int record_control(int code, const char* job) {
    std::string path = log_path(".control");
    if (path.empty()) return 0;
    FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return 0;
    std::fprintf(file, "%d %s\n", code, job != nullptr ? job : "");
    std::fclose(file);
    return 1;
}

}  // namespace

extern "C" {

PLANTABLES_API int sa_allocate_handle(sa_session** session, const char*, const char*, const char*,
                                      const char*, int32_t, int32_t, const char*, int32_t, int32_t,
                                      int32_t, const char*, const char*, const char*,
                                      char** error_text) {
    if (error_text != nullptr) *error_text = nullptr;
    *session = new sa_session;
    return 1;
}

PLANTABLES_API int sa_free_handle(sa_session** session) {
    delete *session;
    *session = nullptr;
    return 1;
}

// As the real one: the address of the pointer, set to null.
PLANTABLES_API int sa_free(void* buffer_address) {
    if (buffer_address == nullptr) return 1;
    auto** pointer = static_cast<void**>(buffer_address);
    std::free(*pointer);
    *pointer = nullptr;
    return 1;
}

PLANTABLES_API int sa_submit(sa_session*, const char* job_file, int32_t length, const char* job_dir,
                             char* job_id, uint32_t job_id_size, int32_t) {
    std::string path = log_path("");
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    if (file == nullptr) return 0;
    std::fprintf(file, "job directory: %s\n", job_dir != nullptr ? job_dir : "");
    std::fwrite(job_file, 1, static_cast<size_t>(length), file);
    std::fclose(file);
    std::snprintf(job_id, job_id_size, "4711");
    return 1;
}

PLANTABLES_API int sa_get_sched_details(sa_session*, const char*, const char*, int32_t, int32_t*,
                                        char**, int32_t*) {
    return 0;
}
PLANTABLES_API int sa_hold_job(sa_session*, const char* job, int32_t, char** answer) {
    *answer = nullptr;
    return record_control(0, job);
}
PLANTABLES_API int sa_resume_job(sa_session*, const char* job, char** answer) {
    *answer = nullptr;
    return record_control(1, job);
}
PLANTABLES_API int sa_abort_job(sa_session*, const char* job, const char*, char** answer) {
    *answer = nullptr;
    return record_control(2, job);
}
PLANTABLES_API int sa_delete_job(sa_session*, const char* job, char** answer) {
    *answer = nullptr;
    return record_control(3, job);
}
PLANTABLES_API int sa_init_enum_jobs(sa_session*, int32_t, const char*, const char*, int32_t,
                                     const char*, int32_t, sa_enum_context** context) {
    *context = nullptr;
    return 0;
}
PLANTABLES_API int sa_get_next_job(sa_enum_context*, sa_job_entry*) {
    return 0;
}
PLANTABLES_API int sa_free_enum_context(sa_enum_context*) {
    return 1;
}

}  // extern "C"
