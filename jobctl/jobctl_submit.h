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
struct stored_object {
    int type = 256;
    std::string name;
};

// Handlers of the verbs.
int submit(session_handle session, int kind);
int resubmit(session_handle session, int kind);
int update(session_handle session, int kind);
int maintain_template(session_handle session, int kind);
int maintain_defaults(session_handle session, int kind);

int submit_job(session_handle session, const char* job_file, char* job_id, submitted_job* record);
int resubmit_job(session_handle session, char* job_id, int update);
int perform_client_submit(session_handle session, conf_handle* definition, char* job_id);
int retrieve_input_container(session_handle session, const char* name, char* directory);
int submit_container(session_handle session, const char* directory, const char* name, char* job_id,
                     std::vector<submitted_job>* records);
int is_job_active_state(int state);

int return_upon_completion(std::vector<submitted_job>* records, session_handle session);
int jobs_still_running(const std::vector<submitted_job>& records);
int has_job_finished(submitted_job* record, session_handle session);
int evaluate_exit_status(const std::vector<submitted_job>& records);
int warning_exit_status_value(const char* text);

// The text of the input template (or of the stored defaults without one), a
// buffer of the client library (nodelink_free_object_buf).
int load_input_template(session_handle session, char** text, int* size, stored_object* identity);
int check_template_existance(session_handle session, const char* name, int type);
