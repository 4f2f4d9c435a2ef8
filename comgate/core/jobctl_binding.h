// The C API functions the classes call, bound from libjobctl.so when the
// library is loaded. A slot the binding did not reach stays null: callers
// go through call() or check the slot, never through an empty one.
#pragma once

#include "jobctl.h"

namespace comgate {

// In binding order; the binding stops at the first name jobctl lacks.
#define COMGATE_JOBCTL_FUNCTIONS(X)        \
    X(qmt_set_deployment_mode)             \
    X(qmt_set_port)                        \
    X(qmt_set_use_ssl)                     \
    X(qmt_scramble_password)               \
    X(qmt_get_error_msg)                   \
    X(qmt_do_command)                      \
    X(qmt_connect)                         \
    X(qmt_disconnect)                      \
    X(qmt_submit)                          \
    X(qmt_resubmit)                        \
    X(qmt_hold_job)                        \
    X(qmt_resume_job)                      \
    X(qmt_abort_job)                       \
    X(qmt_delete_job)                      \
    X(qmt_get_job_preview_buffer)          \
    X(qmt_confirm_job_preview_buffer)      \
    X(qmt_get_job_report)                  \
    X(qmt_get_report_to_user_stream)       \
    X(qmt_init_jobs_list_query_definition) \
    X(qmt_free_query_definition)           \
    X(qmt_get_jobs_list)                   \
    X(qmt_free_job_list)                   \
    X(qmt_get_number_of_jobs)              \
    X(qmt_get_next_job_info)               \
    X(qmt_get_current_job_info)            \
    X(qmt_copy_job_info)                   \
    X(qmt_free_job_info)                   \
    X(qmt_get_job_id)                      \
    X(qmt_get_job_type)                    \
    X(qmt_get_bool_value_by_api_const)     \
    X(qmt_get_int_value_by_api_const)      \
    X(qmt_get_big_int_value_by_api_const)  \
    X(qmt_get_string_value_by_api_const)   \
    X(qmt_get_bool_vector_by_api_const)    \
    X(qmt_get_int_vector_by_api_const)     \
    X(qmt_get_strings_vector_by_api_const)

struct JobctlSlots {
#define COMGATE_SLOT(name) decltype(&::name) name = nullptr;
    COMGATE_JOBCTL_FUNCTIONS(COMGATE_SLOT)
#undef COMGATE_SLOT
};

const JobctlSlots& jobctl();

// Binds <RootDir>/Console/Bin/libjobctl.so (RootDir from HKEY_LOCAL_MACHINE
// "SOFTWARE\Vantorix"), replacing an earlier binding; the number of names
// bound (36 when all were). Hosts that set up the registry after loading
// the library call it again.
int bind_jobctl();
// Binds the names from a library already loaded (dlopen's handle).
int bind_jobctl_from(void* library);
// Forgets the binding (the library stays loaded: objects may still point
// into it).
void unbind_jobctl();

// The status of a call of a bound function, QMT_API_ERROR when the slot is
// empty.
template <class Function, class... Args>
int call(Function function, Args... args) {
    if (function == nullptr) return QMT_API_ERROR;
    return function(args...);
}

}  // namespace comgate
