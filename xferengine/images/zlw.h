// Progress and status output: the status file of the transfer command, and
// the events the engine delivers to the caller's status window and user
// monitor routine (the records are declared in xferengine.h).
#pragma once

#include <cstdint>

namespace zl {

// The status file.
int zlw_open_status_file(const char* name, int on);
void zlw_write_section(const char* name);
void zlw_write_key(const char* key, const char* value);
void zlw_write_command_info();
void zlw_dump_qualifiers(const char* prefix);
void zlw_close_status_file();
void zlw_end_status_file(int keep);
const char* zlw_get_status_file_name();

// Observers. A window handle or routine also turns prompts off.
void zlw_set_window(uint64_t handle);
void zlw_set_user_routine(uint64_t address);
bool zlw_observed();
bool zlw_window_set();

// Questions (only with a window; 0 without one).
int zlw_ask_copy(const char* name, const char* other, int kind);
int zlw_ask_overwrite(const char* first, int32_t first_time, const char* first_size,
                      const char* second, int32_t second_time, const char* second_size);

// Status changes.
void zlw_update_status(int status);
void zlw_recover_start(const char* source, const char* target, const char* temporary);
void zlw_file_start(const char* source, const char* target, const char* temporary,
                    const char* model, int indication, const char* size);
void zlw_file_end(const char* source, const char* target, int success, const char* error);
void zlw_verify_start();
void zlw_command(const char* command, const char* log_file, const char* parameter,
                 const char* queue);

// Progress.
void zlw_progress(int phase, int percent, const char* bytes, float fraction, int files_done,
                  int files_left);
void zlw_set_fraction(int block, long long position, long long size);
void zlw_packet_progress(int bytes);

// The end of the run and report lines.
void zlw_run_end(int exit_status, const char* error_text);
void zlw_report_text(const char* text);

void zlw_file_start_from_context();
void zlw_file_end_from_context(const char* text);
void zlw_start_timer();
int zlw_get_file_in_progress();
void zlw_set_file_in_progress(int flag);
// Forgets the run's observers and files (the end of a run).
void zlw_reset();

}  // namespace zl
