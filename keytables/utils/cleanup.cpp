// Cleanup lists of a run's leftovers, and deletion by filter.
//
// Every file step runs on the calling thread with the identity it has: the
// connection server calls the deletion on a thread that acts for the
// requesting user, so the paths of its list get that user's rights only.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "baselib.h"
#include "baselib/path_names.h"
#include "keytables.h"
#include "platform/path_open.h"
#include "utils/cleanup_list.h"

namespace {

constexpr const char* kModule = "cleanup";
constexpr const char kOutOfDir[] = "out_of_dir";
constexpr size_t kOutOfDirLength = sizeof kOutOfDir - 1;

struct FileCloser {
    void operator()(FILE* file) const {
        if (file != nullptr) fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct HandleFreer {
    void operator()(conf_handle** handle) const { conf_free_handle(handle); }
};

File open_file(const char* name, const char* mode) {
    return File(fopen(name, mode));
}

// One whole line without its newline (and carriage return); false at the
// end of the stream. A last line without a newline keeps every character.
bool read_line(FILE* stream, std::string* line) {
    char* text = nullptr;
    size_t capacity = 0;
    ssize_t length = getline(&text, &capacity, stream);
    if (length < 0) {
        free(text);
        return false;
    }
    line->assign(text, static_cast<size_t>(length));
    free(text);
    if (!line->empty() && line->back() == '\n') line->pop_back();
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

bool has_dot_dot_component(const std::string& path) {
    return vx::names::climbs(path, vx::names::Form::kUnix);
}

// The path is the base directory or lies below it, compared by whole
// components: ".../j10" is not below ".../j1".
bool lies_under(const std::string& path, const char* base) {
    if (base == nullptr || *base == '\0') return false;
    using vx::names::Form;
    std::string root = vx::names::tidy_root(base, Form::kUnix);
    std::string tidy = vx::names::tidy_root(path, Form::kUnix);
    return tidy == root || vx::names::below(root, tidy, Form::kUnix);
}

}  // namespace

namespace kt {

bool next_cleanup_entry(FILE* list, CleanupEntry* entry) {
    std::string line;
    while (read_line(list, &line)) {
        entry->anywhere = line.compare(0, kOutOfDirLength, kOutOfDir) == 0;
        entry->path = entry->anywhere ? line.substr(kOutOfDirLength) : line;
        if (entry->path.empty()) continue;
        entry->refused = has_dot_dot_component(entry->path);
        return true;
    }
    return false;
}

}  // namespace kt

namespace {

void push_pair(const std::string& path, const char* what) {
    err_add_text_error(path.c_str());
    err_add_text_error(what);
}

void remove_entry(const std::string& path) {
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0) return;  // gone already: nothing to say
    if (S_ISDIR(facts.st_mode)) {
        if (!gf_remove_recursive(path.c_str(), 1)) push_pair(path, "Error deleting directory");
    } else if (unlink(path.c_str()) != 0) {
        push_pair(path, "Error deleting file");
    }
}

int append_line(const char* file_name, const std::string& text) {
    int fd = open(file_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        err_set_system_error(1);
        return 0;
    }
    std::string line = text + "\n";
    ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    return written == static_cast<ssize_t>(line.size()) ? 1 : 0;
}

// First pass of the deletion: the mode line, then every entry of the input
// list that is gone or old enough; directories are collected apart.
struct FirstPass {
    std::vector<std::string> directories;
    bool failed = false;
};

FirstPass write_delete_list(FILE* input, FILE* output, int32_t minimal_age) {
    FirstPass pass;
    std::string line;
    if (!read_line(input, &line)) return pass;
    fprintf(output, "%s\n", line.c_str());
    time_t now = time(nullptr);
    while (read_line(input, &line)) {
        struct stat facts {};
        if (lstat(line.c_str(), &facts) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                err_set_system_error(0);
                err_add_error(0x1709, line.c_str());
                pass.failed = true;
                return pass;
            }
            fprintf(output, "%s\n", line.c_str());
        } else if (S_ISDIR(facts.st_mode)) {
            pass.directories.push_back(line);
        } else if (minimal_age == 0 || now - facts.st_mtime >= minimal_age) {
            fprintf(output, "%s\n", line.c_str());
        }
    }
    return pass;
}

std::string delete_list_name(const char* work_dir) {
    return std::string(work_dir) + "/delete_list.rpl";
}

// The calling thread's file-system identity, put back when the object goes:
// a run for another user ends by reverting the thread to the process's own
// identity, and a thread that acted for a requester must go on doing so.
class KeepThreadIdentity {
  public:
    KeepThreadIdentity()
        : uid_(static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1)))),
          gid_(static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1)))),
          groups_(static_cast<size_t>(std::max(getgroups(0, nullptr), 0))) {
        int count = getgroups(static_cast<int>(groups_.size()), groups_.data());
        groups_.resize(static_cast<size_t>(std::max(count, 0)));
    }
    ~KeepThreadIdentity() {
        if (static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == uid_ &&
            static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))) == gid_) {
            return;
        }
        // The raw call changes this thread only, as impersonation does.
        syscall(SYS_setgroups, groups_.size(), groups_.data());
        setfsgid(gid_);
        setfsuid(uid_);
    }
    KeepThreadIdentity(const KeepThreadIdentity&) = delete;
    KeepThreadIdentity& operator=(const KeepThreadIdentity&) = delete;

  private:
    uid_t uid_;
    gid_t gid_;
    std::vector<gid_t> groups_;
};

// Whether a program run for `user` (the caller's own identity when none is
// named) runs as root.
bool runs_as_root(const char* user) {
    if (geteuid() != 0) return false;
    if (user == nullptr || *user == '\0') return true;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    return getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 &&
           found != nullptr && found->pw_uid == 0;
}

// The second pass: the scanner adds the files under the directories met.
int run_scanner(conf_handle* handle, const std::string& copy, const FirstPass& pass,
                const char* work_dir, const char* source, int trace, const char* user,
                const char* password, const char* domain) {
    std::vector<char*> list;
    for (const std::string& dir : pass.directories) list.push_back(const_cast<char*>(dir.c_str()));
    list.push_back(nullptr);
    std::string output = delete_list_name(work_dir);
    int ok = conf_set_ml_string_field_by_const(handle, 23, list.data(), nullptr) &&
             conf_set_string_field_by_const(handle, 25, output.c_str()) &&
             conf_set_int_field_by_const(handle, 24, 1) &&
             conf_set_bool_field_by_const(handle, 1, trace ? 1 : 0) &&
             conf_set_string_field_by_const(handle, 6, source != nullptr ? source : "");
    if (ok && trace) {
        std::string debug_file = std::string(work_dir) + "/continues.log";
        ok = conf_set_string_field_by_const(handle, 2, debug_file.c_str()) &&
             conf_set_string_field_by_const(handle, 3, "all");
    }
    if (!ok || !conf_write(handle, copy.c_str())) return 0;
    const char* common = keytables_get_common_dir();
    if (common == nullptr) return 0;
    std::string program =
        std::string(common) + (std::string(common).back() == '/' ? "" : "/") + "dirwatch";
    // Root runs no scanner another account could have placed or replaced.
    if (runs_as_root(user) && !vx::platform::is_root_owned_path(program)) {
        err_set_system_error(0);
        err_add_text_error(("root runs no <" + program + ">: it is not root's alone").c_str());
        return 0;
    }
    // The name is the one parameter, in double quotes (refused earlier when
    // it holds a quote of its own).
    std::string parameters = "\"" + copy + "\"";
    GAhandle runner = 0;
    KeepThreadIdentity keep;
    return api_run_local_image(1, &runner, 10, program.c_str(), parameters.c_str(), nullptr, user,
                               password, domain, work_dir, 0);
}

int delete_and_report(const std::string& delete_list, const char* report, int* files, int* dirs) {
    int files_removed = 0, dirs_removed = 0;
    int ok = gf_delete_from_list_make_report_2(delete_list.c_str(), report, &files_removed,
                                               &dirs_removed);
    if (files != nullptr) *files = files_removed;
    if (dirs != nullptr) *dirs = dirs_removed;
    return ok;
}

}  // namespace

extern "C" {

KEYTABLES_API int add_to_cleanup_list(const char* path, const char* list_name) {
    if (list_name == nullptr) return 1;
    if (path == nullptr || strpbrk(path, "\r\n") != nullptr) {
        // A line end would make the rest of the path an entry of its own.
        err_set_error(ERR_GEN_PARAMS, "add_to_cleanup_list", "path");
        return 0;
    }
    return append_line(list_name, path);
}

KEYTABLES_API int add_to_cleanup_list_out_of_dir(const char* path, const char* list_name) {
    if (path == nullptr || *path == '\0') return 0;
    try {
        return add_to_cleanup_list((std::string(kOutOfDir) + path).c_str(), list_name);
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "add_to_cleanup_list_out_of_dir", kModule, __LINE__);
        return 0;
    }
}

KEYTABLES_API int clean_local_end(const char* list_name, const char* base_dir) {
    err_clear_error_stack();
    if (list_name == nullptr) return 1;
    try {
        File list = open_file(list_name, "re");
        if (!list) {
            push_pair(list_name, "Error opening cleanup file");
            return 1;
        }
        kt::CleanupEntry entry;
        while (kt::next_cleanup_entry(list.get(), &entry)) {
            if (entry.refused) {
                push_pair(entry.path, "Refused a cleanup entry holding \"..\"");
                continue;
            }
            if (!entry.anywhere && !lies_under(entry.path, base_dir)) continue;
            remove_entry(entry.path);
        }
        list.reset();
        if (unlink(list_name) != 0) err_add_text_error("Error deleting local cleanup file");
        return 1;
    } catch (const std::bad_alloc&) {
        err_set_error(ERR_GEN_MEMORY, "clean_local_end", kModule, __LINE__);
        return 0;
    }
}

KEYTABLES_API int delete_list_with_filter_2(const char* input_list, const char* param_file,
                                            const char* work_dir, const char* source, int trace,
                                            const char* report, const char* user,
                                            const char* password, const char* domain,
                                            int* files_removed, int* dirs_removed) {
    if (input_list == nullptr || param_file == nullptr || work_dir == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "delete_list_with_filter_2",
                      input_list == nullptr   ? "input_list"
                      : param_file == nullptr ? "param_file"
                                              : "work_dir");
        return 0;
    }
    if (strpbrk(param_file, "\"\r\n") != nullptr) {
        err_set_error(ERR_GEN_PARAMS, "delete_list_with_filter_2", "param_file");
        return 0;
    }
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return 0;
    std::unique_ptr<conf_handle*, HandleFreer> guard(&handle);
    const std::string copy = std::string(param_file) + "1";
    int32_t minimal_age = 0;
    if (!conf_set_lock_use_on_handle(handle, 1) ||
        !conf_set_table(handle, GetScannerTable(), GetScannerNum()) ||
        !gf_copy_plain_file(param_file, copy.c_str()) ||
        !conf_read_file_to_handle(handle, copy.c_str()) ||
        !conf_get_int_field_by_const(handle, 28, &minimal_age)) {
        return 0;
    }
    const std::string delete_list = delete_list_name(work_dir);
    FirstPass pass;
    {
        File input = open_file(input_list, "re");
        if (!input) {
            err_set_system_error(1);
            return 0;
        }
        File output = open_file(delete_list.c_str(), "we");
        if (!output) {
            err_set_system_error(1);
            return 0;
        }
        pass = write_delete_list(input.get(), output.get(), minimal_age);
        if (pass.failed || fflush(output.get()) != 0) return 0;
    }
    if (!pass.directories.empty() &&
        !run_scanner(handle, copy, pass, work_dir, source, trace, user, password, domain)) {
        return 0;  // the delete list and the copy stay for a look
    }
    guard.reset();
    if (!delete_and_report(delete_list, report, files_removed, dirs_removed)) return 0;
    unlink(delete_list.c_str());
    unlink(copy.c_str());
    return 1;
}

KEYTABLES_API int delete_list_with_filter(const char* input_list, const char* param_file,
                                          const char* work_dir, const char* source, int trace,
                                          const char* report, const char* user,
                                          const char* password, const char* domain) {
    int files = 0, dirs = 0;
    return delete_list_with_filter_2(input_list, param_file, work_dir, source, trace, report, user,
                                     password, domain, &files, &dirs);
}

KEYTABLES_API int delete_list_with_new_filter(const char* input_list, const char* filter_file,
                                              const char* work_dir, const char* report,
                                              int32_t minimal_age, int* files_removed,
                                              int* dirs_removed) {
    if (input_list == nullptr || filter_file == nullptr || work_dir == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "delete_list_with_new_filter",
                      filter_file == nullptr ? "filter_file" : "input_list");
        return 0;
    }
    conf_handle* handle = nullptr;
    if (!conf_allocate_handle(&handle)) return 0;
    int readable =
        conf_set_table(handle, vx_get_filter_cf_table(), vx_get_filter_cf_keys_number()) &&
        conf_read_file_to_handle(handle, filter_file);
    conf_free_handle(&handle);
    if (!readable) return 0;
    const std::string delete_list = delete_list_name(work_dir);
    {
        File input = open_file(input_list, "re");
        File output = input ? open_file(delete_list.c_str(), "we") : nullptr;
        if (!input || !output) {
            err_set_system_error(1);
            return 0;
        }
        FirstPass pass = write_delete_list(input.get(), output.get(), minimal_age);
        if (pass.failed || fflush(output.get()) != 0) return 0;
    }
    if (!delete_and_report(delete_list, report, files_removed, dirs_removed)) return 0;
    unlink(delete_list.c_str());
    return 1;
}

}  // extern "C"
