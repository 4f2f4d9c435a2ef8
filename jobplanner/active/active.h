// The active daemon: runs each active job's stage images in its owner's
// context and turns their exit information into the job's next state.
#pragma once

#include <sys/types.h>

#include <string>

#include "jobplanner_internal.h"
#include "platform/fd.h"
#include "store/job_owner.h"

namespace jobplanner {

struct ActiveConfig {
    int scan_frequency = 5;
    int cache_frequency = 600;
    int max_running = 500;
    bool stop_all = false;
    std::string debug_mask;
    std::string debug_file;
    FILE* debug_output = nullptr;
};

// The daemon's process-wide state (one thread).
struct ActiveState {
    ActiveConfig config;
    // Stage and exit-command images started and not yet seen ended.
    int running_images = 0;
    int running_jobs_seen = 0;
    FILE* log = nullptr;
};
ActiveState& active_state();

int active_read_conf_fields();
int active_scan(int* wait, int* stop);
int active_handle_job_file(const char* job_file);
int init_active();

// One job's states for this cycle; *moved when it went to the archive.
int handle_job(const char* job_file, conf_handle* handle, bool* moved);

// Stages (the job file is written through the cache under its name).
int run_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state);
int run_image(const char* image, const char* parameters, const char* job_file, conf_handle* handle,
              const char* id, bool exit_command, const char* status);
int handle_running_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state);

// The key agent of a stage that presents the host's client certificate
// (stage_agent.cpp): started before the stage, which inherits the askers'
// end; told the stage's process once it runs, and ends with it.
class StageKeyAgent {
  public:
    StageKeyAgent() = default;
    StageKeyAgent(const StageKeyAgent&) = delete;
    StageKeyAgent& operator=(const StageKeyAgent&) = delete;
    ~StageKeyAgent();

    // False when no agent runs (the stage then goes without the host's
    // certificate).
    bool start();
    // The end the stage inherits; -1 without an agent.
    int stage_end() const { return stage_.get(); }
    // After the start (pid 0 when the stage did not start): the agent is
    // told the stage's process and the daemon's ends are closed.
    void stage_started(pid_t pid);

  private:
    vx::platform::UniqueFd stage_;
    vx::platform::UniqueFd control_;
};
// Reaps the agents that have ended.
void reap_key_agents();
int32_t stage_exit_code_key(int32_t stage);

// Exit information, recovery and completion.
int handle_image_exit_info(const char* job_file, conf_handle* handle, const char* id,
                           int exit_status, int32_t* state, bool stage_image);
int handle_recovery(const char* job_file, conf_handle* handle, int32_t* state);
int calc_job_final_exit_status(const char* job_file, conf_handle* handle);
int handle_exit_command(const char* job_file, conf_handle* handle, const char* id, int32_t* state);
int check_exit_command(const char* job_file, conf_handle* handle, const char* id, int32_t* state);
int handle_event_report(conf_handle* handle, const char* id, bool exit_command_failed);

// Pending control commands of an active job (HOLD, RESUME, ABORT).
int handle_job_commands(const char* job_file, conf_handle* handle, const char* id, int32_t* state);
int abort_active_job(const char* job_file, conf_handle* handle, const char* id, int32_t* state,
                     const std::string& text);

// Priorities: lists per level 0 to 20 and the current maximum (21 while
// "Stop All Jobs" holds every job).
int current_max_priority();
void enforce_max_priority(int maximum);
void recalc_max_priority(bool force);
void add_job_to_priority_array(conf_handle* handle);
void remove_job_from_priority_array(conf_handle* handle);
int holdp_job(const char* job_file, conf_handle* handle, const char* id);
bool priority_allows_run(const char* job_file, conf_handle* handle);
void priority_release_check(const char* job_file, conf_handle* handle, int32_t* state);

// Kills what the job's kill lists name: mode 1 the regular entries, 2 all.
int activate_kill_list_without_handle(const char* id, int mode);

// The process-runner handle kept in "Internal Context" (0: none).
int32_t context_of(int handle);
int handle_of(int32_t context);

int runnerlauncher_main(GAhandle handle);

}  // namespace jobplanner
