// Handlers of the job-control, settings and check verbs.
#pragma once

#include "jobctl_internal.h"
#include "nodelink.h"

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
// The deletes of the answered table that the scheduler refused as of jobs
// listed as ended but not yet archived are sent again until the archive
// has them (or the wait is over); the records keep the last answer.
void delete_ended_once_archived(session_handle session, control_req** table, int count);
// The job-state bits of a comma list of state keywords.
int get_state_mask(const char* list);
// The scrambled form of a password into a buffer of *size bytes (NULL
// buffer: the size needed).
int scramble_intern(const char* password, char* buffer, int* size);
