// The submission, template and defaults handlers and the routines under
// them.
#pragma once

#include <string>
#include <vector>

#include "baselib/conf.h"
#include "jobctl_internal.h"

// One job a handler produced, and what the wait saw of it.
struct submitted_job {
    char job_id[JOBCTL_RESULT_TEXT_SIZE] = {};
    int completed = 0;
    int completion_status = 3;  // 0 success, 1 warning, 2 error, 3 not known yet
};

// A stored object's identity: type word and name (empty: none).
struct object_identity {
    int type = 256;
    std::string name;
};

// Handlers of the verbs.
int submit(session_handle session, int kind);
int resubmit(session_handle session, int kind);
int update(session_handle session, int kind);
int maintain_template(session_handle session, int kind);
int maintain_defaults(session_handle session, int kind);
// "rollback" and "mirrorrevert" (kind 0x100 or 0x400).
int submit_rollback(session_handle session, int kind);

// "distribute": a distribution of a core definition to a list of edges.
int distribute_handler(session_handle session, int kind);

// The distribution side's definition files.
int vx_set_sprd_core_def(session_handle session, int kind);
int vx_set_sprd_node_partial_cf(session_handle session, int kind);
int vx_set_sprd_pre_download_cf(session_handle session, int kind);
int create_sprd_core_def_intern(session_handle session, const char* file);
int vx_set_sprd_node_partial_cf_intern(const char* file, session_handle session);
int create_sprd_pre_download_intern(session_handle session, const char* directory,
                                    const char* count, std::string* name, const char* start);

// Rollback submission steps.
int submit_rollback2(session_handle session, char* job_id, int kind);
int get_rollback_preferences(session_handle session, char** buffer);
int load_rb_defaults(session_handle session, char** buffer, int32_t* locations);
int load_rollback_defaults(session_handle session, char** buffer);
int integrate_rollback_cli(conf_handle* definition);
int integrate_vx_sched_cli(conf_handle* definition);
int check_rollback_definition(conf_handle* definition);

int submit_job(session_handle session, const char* job_file, char* job_id, submitted_job* record);
int resubmit_job(session_handle session, char* job_id, int update);
// The user list file that goes with a definition ("List Source" 1); false
// (with the message) for a name too long to keep.
bool user_list_file(conf_handle* definition, std::string* file);
int perform_client_submit(session_handle session, conf_handle* definition, char* job_id);
int retrieve_input_container(session_handle session, const char* name, char* directory);
int submit_container(session_handle session, const char* directory, const char* name, char* job_id,
                     std::vector<submitted_job>* records);
int is_job_active_state(int state);

// A job information handle into its job definition, checked for the
// controller; then sent as a new job (submit 1) or as an update.
int update_intern_job_config(session_handle session, job_info* handle);
int perform_submit_by_job_type(session_handle session, job_info* handle, char* job_id, int submit);

int return_upon_completion(std::vector<submitted_job>* records, session_handle session);
int jobs_still_running(const std::vector<submitted_job>& records);
int has_job_finished(submitted_job* record, session_handle session);
int evaluate_exit_status(const std::vector<submitted_job>& records);
int warning_exit_status_value(const char* text);

// The text of the input template (or of the stored defaults without one), a
// buffer of the client library (nodelink_free_object_buf).
int load_input_template(session_handle session, char** text, int* size, object_identity* identity);
int check_template_existance(session_handle session, const char* name, int type);
