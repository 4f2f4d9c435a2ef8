// What every kind of submit shares: field helpers, the temporary submit
// directory and its clean-up, and the hand-over to the scheduler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib.h"
#include "connection/thread_data.h"

namespace connhub {

// A job id and its terminator fill this buffer.
inline constexpr size_t kJobIdSize = 50;
inline constexpr const char* kJobFile = "job.cf";

bool get_text(conf_handle* handle, int32_t constant, std::string* value);
bool get_lines(conf_handle* handle, int32_t constant, std::vector<std::string>* lines);
bool set_lines(conf_handle* handle, int32_t constant, const std::vector<std::string>& lines);
bool set_one_line(conf_handle* handle, int32_t constant, const char* line);

// Copies the source's text unless the target already holds one.
int copy_string_field_if_unset(conf_handle* source, int32_t source_constant, conf_handle* target,
                               int32_t target_constant);
// Copies the source's number while the target still holds its default.
int copy_int_field_if_default(conf_handle* source, int32_t source_constant, conf_handle* target,
                              int32_t target_constant, conf_handle* defaults);

// A fresh handle bound to the tables, given in order.
bool bind_tables(conf_handle** handle,
                 const std::vector<std::pair<const cf_key_def*, int>>& tables);
// The handle as a configuration text.
bool render_handle(conf_handle* handle, std::string* text);
// Writes only the table's sections of the handle to the file.
bool write_table_only(conf_handle* handle, const cf_key_def* table, int rows,
                      const std::string& path);

// One element of a path of at most 255 bytes.
bool is_short_path_element(const std::string& name);

// What a submit leaves behind when it fails: its directory and received
// files that were not moved into it.
class SubmitLeftovers {
  public:
    ~SubmitLeftovers();
    void add_file(const std::string& path) { files_.push_back(path); }
    void files_moved() { files_.clear(); }
    void set_directory(const std::string& path) { directory_ = path; }
    void keep() { done_ = true; }

  private:
    std::vector<std::string> files_;
    std::string directory_;
    bool done_ = false;
};

// The temporary submit directory: made as the user where the user's
// attachments arrive (else in the installation's temp), 0700.
bool make_submit_dir(const char* received_in, std::string* directory);

inline constexpr const char* kUserListFile = "vx_user_list.txt";

// The job's list of source files by its "List Source": a received list
// moves into the directory (or, for a job kept its owner's, the replaced
// job's stored list is copied: `attachment` names it), a named one is
// copied with the user's rights, a list name is kept; a distribution's
// core keeps nothing else. The value stored as the source list comes back
// in source_list.
bool take_user_list(conf_handle* job, const std::string& attachment, const std::string& directory,
                    bool distribution, SubmitLeftovers* leftovers, std::string* source_list,
                    bool stored_list = false);

// Hands the scheduler file and the directory to the scheduler; the new
// job's id comes back in job_id.
bool submit_to_scheduler(thread_data* state, const std::string& scheduler_file,
                         const std::string& directory, std::string* job_id, int32_t flag);

}  // namespace connhub
