// The context file: how far one transfer operation has come, so that an
// interrupted operation can resume.
//
// The recover record (33148 bytes, little-endian) is the same in memory and
// in the file; the file adds the version words, the command lines
// (scrambled), the working directory and three bytes of padding. Every
// rewrite goes through a temporary file renamed over the old one, so a
// process killed at any moment leaves the old or the new file whole.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/zltime.h"

namespace zl {

inline constexpr int kRecoverRecordSize = 33148;
inline constexpr int kContextFileFixed = 33161;

// Recover statuses (the operation's stage).
enum RecoverStatus {
    kRsNew = 0,
    kRsStarted = 1,
    kRsRemotePreDone = 2,
    kRsLocalPreDone = 3,
    kRsPreDone = 4,
    kRsFileChosen = 5,
    kRsResend = 6,
    kRsTargetCreated = 7,
    kRsSendingData = 8,
    kRsDataDone = 11,
    kRsTranslated = 12,
    kRsRenameRequested = 13,
    kRsRenamed = 14,
    kRsFileDone = 15,
    kRsAllSent = 16,
    kRsLocalPostDone = 17,
    kRsRemotePostDone = 18,
    kRsPostDone = 19,
    kRsComplete = 20
};

// Life and file operations.
void con_init(const char* name);
void con_init_recovery(const char* command_line, int parse_mode, int job_id);
void create_recovery_file();
void open_recovery_file();
void close_context_file();
void write_context_file();
void read_context_file();
void read_context_buffer(const unsigned char* buffer, int length);
void retreive_recovery_data(const unsigned char* buffer, int length);
void delete_context_file(int mode);
int dump_context_file();
int make_context_file_name(int* name_type, int* mode);
int get_context_file_name(int* name_type);
int context_file_handler();
void con_clean();

// Record accessors.
void con_set_cmd_line(const char* text, int length);
void con_set_over_cmd_line(const char* text, int length);
std::string con_get_recover_command();
std::string con_get_over_command();
int con_get_cmd_line_length();
int con_get_over_cmd_line_length();
std::string con_get_local_cwd();
void con_set_original_start_time(const zltime* time);
void con_get_original_start_time(zltime* time);
void con_set_current_start_time(const zltime* time);
void con_get_current_start_time(zltime* time);
void con_set_file_size(const char* text);
std::string con_get_file_size();
void con_set_position(int position);
int con_get_position();
void con_inc_num_files_should_have();
void con_dec_num_files_should_have();
void con_num_files_should_have(int count);
int con_get_num_files_should_have();
void con_inc_num_files_copied();
// A file finished: counted as copied, its size added to the total.
void con_file_done();
int con_get_num_files_copied();
void con_inc_num_files_filtered();
int con_get_num_files_filtered();
void con_reset_compressed_size();
// Back to the start of the operation: status 1, position, counts, sizes and
// names cleared.
void con_restart();
void con_add_compressed_size(const char* text);
std::string con_get_compressed_size();
void con_add_total_file_size(const char* text);
std::string con_get_total_file_size();
void con_set_source_filename(const char* name);
void con_set_dest_filename(const char* name);
void con_set_temporary_dest_filename(const char* name);
std::string con_source_name();
std::string con_dest_name();
std::string con_temp_name();
void con_set_report_filename(const char* name);
std::string con_get_report_filename();
void con_set_source_link(const char* text);
std::string con_get_source_link();
void con_set_recover_status(int status);
int16_t con_get_recover_status();
int16_t con_get_parse_mode();
int con_is_modified();
void con_set_con_file_name(const char* name);
std::string con_full_name();
std::string con_get_cf_name();
void con_set_context_buffer_flag(int flag);
bool con_in_buffer_mode();
const unsigned char* con_get_context_buffer();
int con_get_context_len();
void con_set_unique_id();
int con_get_version_major();
int con_get_version_minor();
void con_set_trace_after(int count);
int con_get_job_id();

// The record and its message forms.
const unsigned char* con_record();
void con_set_recover_vars(const unsigned char* record);
void con_pack_recover_record(unsigned char* packed);
void con_unpack_recover_record(const unsigned char* packed);
void con_add_recover_record_to_message();
// Reads BE_MASTER's record into the staging record (0 when a field is missing).
int con_get_recover_record_from_message();
// The record BE_MASTER carried (valid after con_get_recover_record_from_message).
const unsigned char* con_received_record();
void con_add_update_to_message();
int con_get_update_from_message();
// The packed update last received.
const unsigned char* con_received_update();

// Builds the file image of the current state (for tests and the buffer mode).
std::string con_build_image();
// Reads a file image; false when it is short or damaged.
bool con_parse_image(const unsigned char* data, size_t length);

}  // namespace zl
