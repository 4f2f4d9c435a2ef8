/*
 * Carries values between job file handles and C++ strings, and gathers the files a submit works
 * with. The get and set helpers hide the C library's null pointers and null-terminated lists, and
 * the copy helpers build on them to fill only fields that are still unset. make_submit_dir creates
 * a working directory, take_user_list places the list in the directory it is given, and
 * submit_to_scheduler hands over the scheduler file along with a directory. SubmitLeftovers
 * removes files and directory again if the submit ends early.
 */
#include "submit/submit_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "connection/protocol.h"
#include "installation.h"
#include "job_fields.h"
#include "keytables.h"
#include "plantables.h"
#include "set/objects.h"

namespace connhub {

// A field without a value reads as an empty string, so false means only that the read failed;
// value is then left unchanged.
bool get_text(conf_handle* handle, int32_t constant, std::string* value) {
    char* text = nullptr;
    if (!conf_get_string_field_by_const(handle, constant, &text)) return false;
    value->assign(text != nullptr ? text : "");
    return true;
}

// A null list gives no lines. The old content is cleared only after the read succeeded.
bool get_lines(conf_handle* handle, int32_t constant, std::vector<std::string>* lines) {
    char** list = nullptr;
    if (!conf_get_ml_string_field_by_const(handle, constant, &list)) return false;
    lines->clear();
    for (char** at = list; at != nullptr && *at != nullptr; ++at) lines->emplace_back(*at);
    return true;
}

bool set_lines(conf_handle* handle, int32_t constant, const std::vector<std::string>& lines) {
    std::vector<char*> list;
    // The cast is there because the setter takes char pointers. They point into lines, which has
    // to stay unchanged during the call.
    for (const std::string& line : lines) list.push_back(const_cast<char*>(line.c_str()));
    list.push_back(nullptr);
    return conf_set_ml_string_field_by_const(handle, constant, list.data(), nullptr) != 0;
}

// The text becomes a std::string, so line must not be null. An empty line stores one empty entry,
// not an empty list.
bool set_one_line(conf_handle* handle, int32_t constant, const char* line) {
    return set_lines(handle, constant, {line});
}

// A value already in the target wins and counts as success. Both fields are read first, so a
// failed read changes nothing.
int copy_string_field_if_unset(conf_handle* source, int32_t source_constant, conf_handle* target,
                               int32_t target_constant) {
    std::string value;
    std::string present;
    if (!get_text(source, source_constant, &value) ||
        !get_text(target, target_constant, &present)) {
        return 0;
    }
    if (!present.empty()) return 1;
    return conf_set_string_field_by_const(target, target_constant, value.c_str());
}

// A number has no empty state, so "unset" means equal to the default. With default 5 and source 9,
// a target of 5 becomes 9 and a target of 7 stays. A 5 chosen on purpose cannot be told from the
// default and is replaced too.
int copy_int_field_if_default(conf_handle* source, int32_t source_constant, conf_handle* target,
                              int32_t target_constant, conf_handle* defaults) {
    int32_t value = 0;
    int32_t present = 0;
    int32_t fallback = 0;
    if (!conf_get_int_field_by_const(source, source_constant, &value) ||
        !conf_get_int_field_by_const(target, target_constant, &present) ||
        !conf_get_int_field_by_const(defaults, target_constant, &fallback)) {
        return 0;
    }
    if (present != fallback) return 1;
    return conf_set_int_field_by_const(target, target_constant, value);
}

// When a table is refused the handle stays allocated, and the caller has to free it even though
// this returned false.
bool bind_tables(conf_handle** handle,
                 const std::vector<std::pair<const cf_key_def*, int>>& tables) {
    if (!conf_allocate_handle(handle)) return false;
    for (const auto& [table, rows] : tables) {
        if (!conf_set_table(*handle, table, rows)) return false;
    }
    return true;
}

bool render_handle(conf_handle* handle, std::string* text) {
    char* rendered = nullptr;
    int length = 0;
    if (!conf_write_buffer(handle, &rendered, &length)) return false;
    // The copy goes by length and is made before the library's buffer is released.
    text->assign(rendered, static_cast<size_t>(length));
    conf_free_buffer(&rendered);
    return true;
}

// Writes just one table's fields by copying them to a temporary handle, leaving the source
// handle's other tables out of the file.
bool write_table_only(conf_handle* handle, const cf_key_def* table, int rows,
                      const std::string& path) {
    conf_handle* only = nullptr;
    bool ok = bind_tables(&only, {{table, rows}}) &&
              conf_copy_handle_by_table(handle, only, table, rows) &&
              conf_write(only, path.c_str());
    // Reached on failure as well, because bind_tables may have allocated the handle before it
    // failed.
    if (only != nullptr) conf_free_handle(&only);
    return ok;
}

bool is_short_path_element(const std::string& name) {
    // Linux limits a file name to 255 bytes, not letters: 128 two-byte letters make 256 and are
    // refused.
    return name.size() <= 255 && is_path_element(name);
}

// Runs on every way out of the owning scope, so an early return needs no clean-up of its own. Once
// done_ is set, everything is kept.
SubmitLeftovers::~SubmitLeftovers() {
    if (done_) return;
    for (const std::string& file : files_) unlink(file.c_str());
    // An empty name means no directory was recorded, and the recursive removal must not be called
    // with it.
    if (!directory_.empty()) gf_remove_recursive(directory_.c_str(), 1);
}

bool make_submit_dir(const char* received_in, std::string* directory) {
    std::string base = received_in != nullptr ? received_in : install::temp_dir();
    char* made = keytables_create_unique_dir_by_dir(base.c_str(), "connhub");
    if (made == nullptr) return false;
    *directory = made;
    // The name has been copied by now. It is set before the mode is changed, so after a chmod
    // failure the caller still knows which directory was made.
    keytables_free(&made);
    // 0700: a directory its owner cannot enter is of no use on Linux.
    if (chmod(directory->c_str(), 0700) != 0) {
        err_add_system_error(0);
        err_add_error(4098, "failed to change mode for submit directory.");
        return false;
    }
    return true;
}

// Turns the job's list source into the value of kJobSourceList. Sources 1 and 2 bring a file into
// the directory and store the fixed name kUserListFile; source 3 stores the given name, and source
// 0 stores an empty value.
bool take_user_list(conf_handle* job, const std::string& attachment, const std::string& directory,
                    bool distribution, SubmitLeftovers* leftovers, std::string* source_list,
                    bool stored_list) {
    int32_t source = 0;
    std::string name;
    if (!conf_get_int_field_by_const(job, job::kListSource, &source) ||
        !get_text(job, job::kListName, &name)) {
        return false;
    }
    std::string target = directory + "/" + kUserListFile;
    std::string value;
    switch (source) {
        case 0:
            break;
        case 1:
            if (attachment.empty()) {
                err_add_error(GEN_GENERAL, "User Defined List is not specified");
                return false;
            }
            // A stored list is copied because the original must remain. An attachment is moved
            // instead, and leftovers is told so; it must therefore not be null on that path.
            if (stored_list) {
                if (!gf_copy_plain_file(attachment.c_str(), target.c_str())) return false;
            } else {
                if (!gf_rename_plain_file(attachment.c_str(), target.c_str())) return false;
                leftovers->files_moved();
            }
            value = kUserListFile;
            break;
        case 2:
            // Read with the user's rights: nobody copies a list they cannot read.
            if (gf_file_exist_no_error(name.c_str()) != 1) {
                // The existence test may have left errors of its own; clearing them makes the one
                // naming the file the only one reported.
                err_clear_error_stack();
                err_add_error(26174, name.c_str());
                return false;
            }
            if (!gf_copy_plain_file(name.c_str(), target.c_str())) return false;
            value = kUserListFile;
            break;
        case 3:
            value = name;
            break;
        default:
            // A distribution's core knows no other kind of list.
            if (!distribution) value = name;
            break;
    }
    // Callers that do not need the value pass null.
    if (source_list != nullptr) *source_list = value;
    return conf_set_string_field_by_const(job, job::kJobSourceList, value.c_str()) != 0;
}

bool submit_to_scheduler(thread_data* state, const std::string& scheduler_file,
                         const std::string& directory, std::string* job_id, int32_t flag) {
    // The id goes both ways: the buffer carries the caller's id in and the scheduler's id out. It
    // starts zeroed and the copy stops one byte short, so it stays terminated even when a long id
    // is cut. On failure job_id keeps its old value.
    char id[kJobIdSize] = {};
    std::strncpy(id, job_id->c_str(), sizeof id - 1);
    if (!sa_submit(state->sa, scheduler_file.c_str(), static_cast<int32_t>(scheduler_file.size()),
                   directory.c_str(), id, sizeof id, flag)) {
        return false;
    }
    *job_id = id;
    return true;
}

}  // namespace connhub
