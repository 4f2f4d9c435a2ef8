// The local file layer: the engine's only door to the local file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/gen_files.h"

namespace zl {

// File operation codes of check_error(3, status, command).
enum FileCommand {
    kFcNothingFound = 1,
    kFcRecoverFile = 2,
    kFcCreate = 3,
    kFcCreateOutput = 4,
    kFcOpenInput = 5,
    kFcOpenExisting = 6,
    kFcRead = 7,
    kFcPosition = 8,
    kFcWrite = 9,
    kFcWriteOutput = 10,
    kFcClose = 11,
    kFcCloseRemote = 12,
    kFcSkipped = 13,
    kFcDelete = 19,
    kFcRename = 20,
    kFcCreateLink = 21,
    kFcCreateFileLink = 22,
    kFcModel = 23,
    kFcAccess = 24,
    kFcSearch = 25,
    kFcFullName = 26,
    kFcSetName = 27,
    kFcSingleInput = 28,
    kFcFacts = 29,
    kFcAttributes = 30,
    kFcCreateDir = 31,
    kFcOpenFailure = 32,
    kFcEncrypt = 33,
    kFcDecrypt = 34,
    kFcTranslation = 35,
    kFcSourceChanged = 36
};

// Set-up and settings.
int files_init_file();
void files_reset_spec();
void files_set_recursion(int mode);
int files_get_recursion();
void files_set_remove_dirs(int flag);
int files_get_remove_dirs();
void files_set_copy_mode(int mode);
int files_get_copy_mode();
void files_set_open_existing(int flag);
int32_t files_get_create_attributes();
void files_clear_create_attributes();
void files_set_create_attributes(int32_t attributes);
void files_add_create_attributes(int32_t bits);
void files_set_replace_mode(int on);
void files_set_name_case(int name_case);
int files_get_name_case();
void files_set_transfer_type(int type);
int files_get_transfer_type();
int files_get_file_type();
void files_set_flush_rate(const char* keyword);
int set_file_name(const char* name);
const char* files_get_current_file_name();
void files_set_output_file_name(const char* name);
const char* files_get_output_file_name();
const char* files_get_found_name();
void files_set_from_pattern(const char* pattern);
void files_set_org_from_pattern(const char* pattern);
const char* files_get_from_pattern();
void files_set_to_pattern(const char* pattern);
const char* files_get_to_pattern();
void files_set_protection(int32_t protection);
int32_t files_get_protection();
int files_get_new_directory();
void files_clear_new_directory();
int32_t files_get_directory_protection();
int files_get_is_directory();
void files_set_is_directory(int flag);
// The text of the current item when it is sent as a symbolic link, else "".
std::string files_get_link_target();
bool files_pattern_has_wildcard();
void files_set_slave_role(int slave);
// The sub-directory of the current item below the walk's root ("" for none).
std::string files_relative_dir();
const unsigned char* files_get_translation_table();
void files_set_io_type();

// The data file.
// The name the next file created replaces once whole (it is that name's
// partial copy): the new file takes on its owner, mode and extended
// attributes, as writing over it in place would have kept them.
void files_set_replaced_name(const char* name);
int files_create_file();
// A symbolic link with the given text at a name (an entry there is replaced): 0 or -1.
int files_create_link(const char* name, const char* text);
int files_open_file();
int files_close_file();
// Deferred flushing of received files: while on, a file that is to be
// flushed at its close is only handed to the disk there and its descriptor
// kept. files_take_deferred hands the kept descriptors over;
// files_flush_descriptors (safe on any thread) waits until each is on disk
// and closes it: for each, 0 once it is on disk or the errno of its failed
// flush (a descriptor of -1 has nothing to flush and gives 0).
void files_defer_flush(int on);
std::vector<int> files_take_deferred();
std::vector<int> files_flush_descriptors(const std::vector<int>& descriptors);
// The folders of `paths` flushed (safe on any thread), so that the names
// renamed into them last: the errno for each path, 0 when its folder is
// on disk.
std::vector<int> files_flush_folders(const std::vector<std::string>& paths);
// The errno of a flush at a close that failed since the last call (0 for
// none); a file whose flush failed is not on disk.
int files_take_close_error();
// After a rename that puts a received file in place: flushes the folder
// of `path` when received files are flushed, so that the name lasts as
// the data does. False with errno when the flush failed.
bool files_flush_folder_of(const std::string& path);
int files_set_position(int record);
int files_read_rec(unsigned char* buffer);
int files_write_rec(const unsigned char* buffer, int length);
int files_truncate(const char* length);
bool files_is_open();
int files_get_file_description(const unsigned char** data, int* length, int* kind);
int files_set_file_description(const unsigned char* data, int length);
int files_get_fd();
bool files_read_was_eof();

// The model file.
int files_init_model_file();
int set_file_model_name(const char* name);
int files_open_model_file();
int files_model_set_position(int record);
int files_model_read_rec(unsigned char* buffer, int* bytes);
// The descriptor of the open model file, -1 when none is open.
int files_model_fd();
int files_close_model_file();

// Specifications and directories.
int files_check_filespec(const char* spec, int direction, int* error_kind);
int files_check_target_spec(const char* spec, int direction, int* error_kind, int last_only);
int files_check_filespec_sec(const char* directory, int direction, int* error_kind);
int files_make_path(const char* path, int protection);
int files_remove_dirs();
int files_remove_directory(const char* path);

// The search.
int files_init_search();
int files_next_file();
int files_find_directory(const char* name);
std::string files_get_file_system_len();
uint32_t files_get_nt_attributes();
void files_get_times(gf_stamp* write, gf_stamp* creation);
int32_t files_get_mtime();
// 1 when the open input file's size or modification time is no longer what
// it was when it was opened: its data may mix two versions.
int files_input_changed_since_open();
// The modification time the input file `name` had when it was last opened;
// 0 when `name` is not the file last opened for input.
int files_opened_mtime(const char* name, int32_t* seconds);

// Translation and conversion.
int files_load_translation_table(const char* name);
int files_set_remote_translation_table(const unsigned char* table);
int files_activate_translation_table(const char* name);
int files_translate_lf_to_crlf(const char* file);
int files_convert_if_text(int mode, const char* file);

// The category-3 messages and the handler of events 4 and 5.
void new_files_handler();
int files_exit_handler();
// Releases the run's state (the translation table, open files, the walk).
void files_end_run();

}  // namespace zl
