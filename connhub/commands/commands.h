// The commands family: file transfer, file system, execution, security,
// internal functions and registry requests, each run on the connection's
// thread as the connected user.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// Each handler reads its fields from the request (after the sub-code) and
// builds the answer; 1 / 0 with the reason on the error stack.
using CommandHandler = int (*)(thread_data* state, cvm_message* request, cvm_message* answer);

int handle_delete_file(thread_data*, cvm_message*, cvm_message*);
int handle_get_file(thread_data*, cvm_message*, cvm_message*);
int handle_get_active_file(thread_data*, cvm_message*, cvm_message*);
int handle_get_file_in_place(thread_data*, cvm_message*, cvm_message*);
int handle_put_file(thread_data*, cvm_message*, cvm_message*);
int handle_put_file_in_place(thread_data*, cvm_message*, cvm_message*);

int handle_execute_plain(thread_data*, cvm_message*, cvm_message*);
int handle_execute_general(thread_data*, cvm_message*, cvm_message*);
int handle_execute_internal_image(thread_data*, cvm_message*, cvm_message*);
int handle_check_internal_execute(thread_data*, cvm_message*, cvm_message*);
int handle_kill_internal_execute(thread_data*, cvm_message*, cvm_message*);

int handle_rename_file(thread_data*, cvm_message*, cvm_message*);
int handle_exist_file(thread_data*, cvm_message*, cvm_message*);
int handle_mkdir(thread_data*, cvm_message*, cvm_message*);
int handle_mkdir_list(thread_data*, cvm_message*, cvm_message*);
int handle_delete_file_list(thread_data*, cvm_message*, cvm_message*);
int handle_rmdir(thread_data*, cvm_message*, cvm_message*);
int handle_copy_dir(thread_data*, cvm_message*, cvm_message*);

int handle_set_security(thread_data*, cvm_message*, cvm_message*);
int handle_get_security(thread_data*, cvm_message*, cvm_message*);
int handle_get_unix_security(thread_data*, cvm_message*, cvm_message*);
int handle_set_permissions(thread_data*, cvm_message*, cvm_message*);

int handle_run_internal_function(thread_data*, cvm_message*, cvm_message*);
int handle_correct_file(thread_data*, cvm_message*, cvm_message*);
int handle_do_nothing_debug(thread_data*, cvm_message*, cvm_message*);

int inquire_reg_key(thread_data*, cvm_message*, cvm_message*);
int handle_set_reg_key(thread_data*, cvm_message*, cvm_message*);

// Reads an internal function's number and parameters without running it;
// false when the request is refused.
bool decode_internal_function(cvm_message* request, int32_t* function);

// The keep-alive for clients of version 2.025 or later; 0 when sending
// failed (callers only note it).
int send_alive_signal(thread_data* state);

// Whether the connection may kill or ask about a process: its own user's
// (by real uid), or any for an administrator; 26198 otherwise. A process
// that is gone may be asked about.
bool may_touch_process(const thread_data& state, const std::string& unique_id);

// Runs a program as the connected user in the directory, with the extra
// variables and its output in the log file, and waits for its end,
// keeping the client's session alive meanwhile. False when it could not
// run, or with 4640 naming it when it ended with another code than 0.
bool run_as_user_and_wait(thread_data* state, const std::string& program,
                          const std::string& parameters, const std::string& log,
                          const std::string& directory,
                          const std::vector<std::pair<std::string, std::string>>& variables);

// An answer's attachment is read as it is sent: it must be readable by the
// connected user now, or the request fails with the system's reason.
bool readable_for_answer(const std::string& file);
// Attaches a file the request named; nothing when it named none.
bool attach_if_named(cvm_message* answer, int16_t code, const std::string& file);

// Writes one time-stamped report line ("dd/mm/yyyy, hh:mm:ss text") and
// flushes it; the line is also traced.
void write_report_line(FILE* report, const std::string& text);

// The exit file of an internal image: its exit status and the message
// that runs from its message line to the end of the file.
struct ExitFile {
    int32_t status = 0;
    std::string message;
};
bool read_exit_file(const std::string& path, ExitFile* exit_file);
// The same from a text (the reader of read_exit_file).
void parse_exit_text(const std::string& text, ExitFile* exit_file);

}  // namespace connhub
