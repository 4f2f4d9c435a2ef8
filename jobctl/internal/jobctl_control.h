// Handlers of the job-control, settings and check verbs.
#pragma once

#include "jobctl_internal.h"

int hold_handler(session_handle session, int kind);
int resume_handler(session_handle session, int kind);
int abort_handler(session_handle session, int kind);
int delete_handler(session_handle session, int kind);
int purge_handler(session_handle session, int kind);
int preview_handler(session_handle session, int kind);
int confirm_handler(session_handle session, int kind);
int scramble_handler(session_handle session, int kind);
int set_handler(session_handle session, int kind);
int information_handler(session_handle session, int kind);
int health_check_handler(session_handle session, int kind);
int show_handler(session_handle session, int kind);

// One control record (abort 0, hold 1, resume 2, delete 3) for one job.
int send_job_control(const char* job_id, int code, const char* parameter, session_handle session);
// The job-state bits of a comma list of state keywords.
int get_state_mask(const char* list);
// The scrambled form of a password into a buffer of *size bytes (NULL
// buffer: the size needed).
int scramble_intern(const char* password, char* buffer, int* size);
