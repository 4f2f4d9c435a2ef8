// Protocol state and the request-and-answer steps that the master, the file
// sender and the slave share: confirmations, remote checks, creating and
// renaming remote files, propagating the context, logging.
#pragma once

#include <string>

#include "wire/messages.h"

namespace zl {

int pr_stack_message(const char* text);
int pr_get_stacked_message(std::string* text);
void pr_clear_message_stack();
void pr_set_preserve_flags(int flags);
int pr_get_preserve_flags();
void pr_set_confirm(int flag);
int pr_get_confirm();
void pr_set_replace(int mode);
int pr_get_replace();
// "\\node\path" (the path alone for an empty node).
std::string pr_remote_name(const char* node, const char* path);

void pr_check_temporary_dir();
void pr_check_dest_filespec();
int pr_create_remote_file(bool is_directory);
int pr_create_remote_link();
int pr_wait_file_link_answer();
bool pr_dest_file_exists(const char* name);
int pr_rename_remote(const char* old_name, const char* new_name);
int pr_rename_remote_retry(const char* old_name, const char* new_name);
void pr_get_slave_err_stack(int kind);
void pr_update_context(int mode);
void pr_delete_context();
void pr_close_context();
int pr_confirm_copy(const char* destination, const char* source, const char* link,
                    bool is_directory);
int pr_confirm_overwrite(const char* destination, const char* source, int32_t mtime,
                         const char* size);
void log_msg(const char* text, int level);
void pr_log_error_stack();
void pr_check_all_copied();
int pr_monitor_wanted(int level);
Attributes pr_get_file_attributes(bool is_directory);
// The mode a file the current one makes new on the target takes: the
// protection kept, else its source's; -1 when the source cannot say.
int32_t pr_new_file_mode();
int pr_open_current_file(bool output);
int pr_check_protection_mask(const char* text);
// The remote node's name, or "" (for node-qualified names).
const char* zllg_remote_node_or_empty();

}  // namespace zl
