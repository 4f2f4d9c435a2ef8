// One run of a job: the variables the start-up sets for the stage machine.
#pragma once

#include <baselib.h>

#include <string>

namespace jobengine {

struct Run {
    conf_handle* job = nullptr;
    void* scheduler = nullptr;  // scheduler session of a distribution job
    bool distribution = false;
    bool copy_dir_permission = true;
    bool abort_on_recording_error = false;
    int metabase_type = 0;
    int state = 0;
    // The completion message a resumed run found from the run before it;
    // empty when that run ended without recording one.
    std::string previous_end;
};

// Process exit codes of a run.
inline constexpr int kExitAborted = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitStageDone = 3;
inline constexpr int kExitBadRecordingDir = 7;

// Stores the completion message M, ends the run through core_end and gives
// the exit code 1.
int fail_run(Run& run, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes exit_info with code 1 and the plain text, for ends before or
// outside the stage machine's own messages.
int early_exit(const char* text);

// The stage machine, from run.state until the run ends; the exit code.
int run_stage_machine(Run& run);

// The transfer recovery check of a run resumed in the transfer stage.
int check_recovery_validity(conf_handle* job);

}  // namespace jobengine
