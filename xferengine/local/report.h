// The report and log file: the human-readable account of a transfer, to the
// screen (or the progress output) and to the log file, each with its level.
#pragma once

#include <string>

namespace zl {

void zlr_reset();
void zlr_close();
int zlr_open_log(const char* name, const char* mode);
const char* zlr_get_log_name();
void zlr_set_log_level(int level);
void zlr_set_report_level(int level);
int zlr_get_report_level();
void zlr_set_report(int flag);
int zlr_get_report();
void zlr_set_quiet(int flag);
int zlr_get_quiet();
int zlr_active(int level);
int zlr_should_report(int level);
int zlr_print(const char* text, int level);
int zlr_print_screen(const char* text, int level);
int zlr_print_log(const char* text, int level);
void zlr_print_start_header(const char* command);
void zlr_print_continue_header(const char* command);
void zlr_print_recover_header(const char* command, const char* original);
void zlr_print_file_header(int type);
void zlr_print_block(int position, int block_size, int compressed_size);
void zlr_print_file_end(int type);
void zlr_print_termination_statistics();
// Sets and logs the run's success message; its text.
std::string zlr_set_final_message();
void zlr_print_ssl_session(const char* cipher);
// Pads with blanks to width characters (a longer text stays as it is).
std::string zlr_pad(const std::string& text, int width);

}  // namespace zl
