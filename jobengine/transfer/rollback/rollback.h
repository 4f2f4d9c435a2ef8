// Rollback recording, the engine's side: the recorder's parameter file, the
// checks made before any work on the target, the eraser files that delete
// a recording when its time is up, and the driver that starts, follows and
// stops the recorder (changelogger) on the target of the run.
#pragma once

#include <string>

#include "jobengine.h"

extern "C" {

/* Checks at stage 3 and the job id users see. */
JOBENGINE_API int check_record_competability(conf_handle* job);
JOBENGINE_API int check_record_definitions(conf_handle* job, int* valid);
/* The father job's id (VX_JOB_FATHER, at most 50 characters); "" when none. */
JOBENGINE_API const char* get_father_id(void);
/* The run's recording directory, or with father_form the father's. */
JOBENGINE_API int create_target_file_name(conf_handle* job, char** path, int father_form);
JOBENGINE_API int create_eraser_param_file(conf_handle* job);

/* The recorder's parameter file, recorder_parms.rpl in the job directory. */
JOBENGINE_API int rb_param_file(conf_handle* job);

/* The recording driver. rb_step gives 0 failure, 2 not started, 3 ended
 * without success, 4 still running, 5 completed. */
JOBENGINE_API int rb_is_enabled(conf_handle* job);
JOBENGINE_API int rb_is_registered(conf_handle* job, char** id);
JOBENGINE_API int rb_step(conf_handle* job);
JOBENGINE_API int rb_initiate(conf_handle* job, char** id, int sync);
JOBENGINE_API int rb_register(conf_handle* job, const char* id);
JOBENGINE_API int rb_unregister(conf_handle* job, const char* id);
JOBENGINE_API int rb_terminate(conf_handle* job, const char* id);
JOBENGINE_API int rb_check(conf_handle* job, const char* id, int* status);
JOBENGINE_API int rb_update(conf_handle* job, int* status);
JOBENGINE_API int rb_parse_stats_file(const char* path, int* state, conf_handle* job);
JOBENGINE_API int rb_parse_exit_file(const char* path, int* code, char** message);
JOBENGINE_API int rb_send_action_file(conf_handle* job, nodelink_session* session,
                                      const char* name);
JOBENGINE_API int rb_export_file(conf_handle* job, nodelink_session* session, const char* name);
JOBENGINE_API int rb_fetch_file(conf_handle* job, nodelink_session* session, const char* name,
                                int delete_after);
}

namespace jobengine::transfer {

constexpr char kRecorderParams[] = "recorder_parms.rpl";
// The recorder's process as the satellite's server knows it.
constexpr int kRecorderImage = 5;

// Forgets the kept father id (tests run several jobs in one process).
void reset_rollback_state();

}  // namespace jobengine::transfer
