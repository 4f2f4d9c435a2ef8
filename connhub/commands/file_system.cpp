// File-system commands: rename, test, make and remove directories, delete
// by a list, copy a tree; the list commands answer with a report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "commands/held_paths.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "keytables.h"
#include "service/service_log.h"

namespace connhub {

namespace {

constexpr int kProtectionBit = 4;
constexpr int kMkdirAttempts = 1000;
constexpr int kListAttempts = 5;
constexpr int kConfigOpenError = 33282;

struct Protection {
    int32_t mask = 0;
    int32_t uid = 0;
    int32_t gid = 0;
    int32_t mode = 0;
    int effective() const { return (mask & kProtectionBit) != 0 ? mode : 0700; }
};

Field read_protection_field(cvm_message* request, int16_t code, Protection* protection) {
    int32_t* target = nullptr;
    switch (code) {
        case API_REQUEST_PRESERVE_MASK:
            target = &protection->mask;
            break;
        case API_REQUEST_PRESERVE_OWNERSHIP_UID:
            target = &protection->uid;
            break;
        case API_REQUEST_PRESERVE_OWNERSHIP_GID:
            target = &protection->gid;
            break;
        case API_REQUEST_PRESERVE_PROTECTION:
            target = &protection->mode;
            break;
        default:
            return Field::kUnknown;
    }
    return read_int(request, target) ? Field::kRead : Field::kFailed;
}

// Makes a directory and its missing parents; the new directory itself gets
// the protection, set on the directory made and never through a link.
bool make_directory(const std::string& directory, int mode) {
    return held::make_directory(directory, mode);
}

bool is_directory(const std::string& name) {
    struct stat facts {};
    return !name.empty() && stat(name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

FILE* open_or_report(const std::string& name, const char* mode) {
    FILE* file = gf_noninheritfopen(name.c_str(), mode);
    if (file == nullptr) {
        err_add_system_error(0);
        err_add_error(kConfigOpenError, name.c_str());
    }
    return file;
}

// The report's name: a new unique file in the host's temporary directory.
std::string new_report_name() {
    char* name = keytables_get_unique_name();
    std::string text = name != nullptr ? name : "";
    keytables_free(&name);
    return text;
}

void make_listed_directory(FILE* report, const std::string& directory, int mode) {
    write_report_line(report, "Handling directory <" + directory + ">.\n");
    if (is_directory(directory)) {
        write_report_line(report,
                          "Error - directory <" + directory + "> already exists. Continuing... \n");
        return;
    }
    write_report_line(report, "Directory <" + directory + "> does not exist, going to create it\n");
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        write_report_line(report,
                          "Attempt " + std::to_string(attempt) + " to build directory path \n");
        if (make_directory(directory, mode)) {
            write_report_line(report, "directory <" + directory + "> was successfully made \n");
            return;
        }
        const char* why = err_get_error_msg();
        write_report_line(report, "Error building directory <" + directory + ">, error is <" +
                                      (why != nullptr ? why : "") + ">.\ntrying again...\n");
        err_clear_error_stack();
    }
    write_report_line(report,
                      "try no " + std::to_string(kListAttempts) + " is failed - no more tries \n");
}

}  // namespace

void write_report_line(FILE* report, const std::string& text) {
    std::string line = service::log_time_stamp(time(nullptr)) + text;
    if (report != nullptr) {
        std::fputs(line.c_str(), report);
        std::fflush(report);
    }
    dbg_str("%s", line.c_str());
}

int handle_rename_file(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string old_name;
    std::string new_name;
    if (!read_string_field(request, API_REQUEST_RENAME_ORG_FN, &old_name) ||
        !read_string_field(request, API_REQUEST_RENAME_NEW_FN, &new_name)) {
        return 0;
    }
    if (old_name.empty() || gf_file_exist_no_error(old_name.c_str()) != 1) {
        err_clear_error_stack();
        err_add_error(FIL_NOFILEFND, old_name.c_str());
        return 0;
    }
    if (new_name.empty()) {
        err_add_error(GEN_PARAMS, "handle_rename_file", "new file name");
        return 0;
    }
    // A name that is no entry is a stream of its holder: the file layer
    // moves that.
    struct stat facts {};
    bool entry = lstat(old_name.c_str(), &facts) == 0;
    bool renamed = entry ? held::rename_file(old_name, new_name)
                         : gf_rename_plain_file(old_name.c_str(), new_name.c_str()) != 0;
    return renamed && start_ok_answer(answer) && put_code(answer, API_ANSWER_RENAME);
}

int handle_exist_file(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    if (!read_string_field(request, API_REQUEST_EXIST_REMOTE_FN, &name)) return 0;
    bool exists = !name.empty() && gf_file_exist_no_error(name.c_str()) == 1;
    err_clear_error_stack();
    return start_ok_answer(answer) && put_bool(answer, API_ANSWER_EXIST, exists);
}

int handle_mkdir(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string directory;
    Protection protection;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_DIR_NAME) {
            return read_string(request, &directory) ? Field::kRead : Field::kFailed;
        }
        return read_protection_field(request, code, &protection);
    });
    if (!read) return 0;
    if (directory.empty()) {
        err_add_error(GEN_PARAMS, "handle_mkdir", "directory name");
        return 0;
    }
    if (gf_file_exist_no_error(directory.c_str()) == 1) {
        err_clear_error_stack();
        err_add_error(FIL_MAKDIR, directory.c_str());
        return 0;
    }
    for (int attempt = 0; attempt < kMkdirAttempts; ++attempt) {
        if (make_directory(directory, protection.effective())) return start_ok_answer(answer);
        if (attempt + 1 < kMkdirAttempts) err_clear_error_stack();
    }
    return 0;
}

int handle_mkdir_list(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string list;
    Protection protection;
    bool read = read_fields(request, [&](int16_t code) {
        if (code == API_REQUEST_LIST_FILENAME) {
            return read_attachment(request, &list, nullptr) ? Field::kRead : Field::kFailed;
        }
        return read_protection_field(request, code, &protection);
    });
    if (!read) return 0;
    if (list.empty()) {
        err_add_error(GEN_PARAMS, "handle_mkdir_list", "list");
        return 0;
    }
    FILE* input = open_or_report(list, "r");
    if (input == nullptr) return 0;
    std::string report_name = new_report_name();
    FILE* report = report_name.empty() ? nullptr : open_or_report(report_name, "w");
    if (report == nullptr) {
        gf_fclose(input);
        return 0;
    }
    write_report_line(report, "Beginning creation of directories from list\n");
    for (;;) {
        char* line = nullptr;
        if (!str_read_next_line(input, &line)) {
            err_clear_error_stack();
            write_report_line(report, "Error getting directory from list. Continuing...\n");
            break;
        }
        if (line == nullptr) break;
        std::string directory = line;
        cv_free(&line);
        while (!directory.empty() && (directory.back() == '\n' || directory.back() == '\r')) {
            directory.pop_back();
        }
        if (!directory.empty()) make_listed_directory(report, directory, protection.effective());
    }
    write_report_line(report, "End of building directories report.\n");
    gf_fclose(input);
    gf_fclose(report);
    unlink(list.c_str());
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_MKDIR_LIST) &&
           attach_if_named(answer, API_ANSWER_REPORT_FILE, report_name) &&
           put_string(answer, API_REQUEST_REPORT_NAME, report_name);
}

int handle_delete_file_list(thread_data*, cvm_message* request, cvm_message* answer) {
    int16_t first = 0;
    if (!read_code(request, &first)) return 0;
    std::string report;
    std::string list;
    bool with_report = first == API_REQUEST_REPORT_NAME;
    if (with_report) {
        if (!read_string(request, &report)) return 0;
    } else if (first == API_REQUEST_LIST_FILENAME) {
        if (!read_attachment(request, &list, nullptr)) return 0;
    } else {
        err_add_error(QMTSVR_MSGKND, static_cast<int>(first));
        return 0;
    }
    bool read = read_fields(request, [&](int16_t code) {
        if (code != API_REQUEST_LIST_FILENAME) return Field::kUnknown;
        return read_attachment(request, &list, nullptr) ? Field::kRead : Field::kFailed;
    });
    if (!read) return 0;
    if (list.empty()) {
        err_add_error(GEN_PARAMS, "handle_delete_file_list", "list");
        return 0;
    }
    if (!with_report) {
        bool deleted = gf_delete_from_list(list.c_str()) != 0;
        unlink(list.c_str());
        return deleted && start_ok_answer(answer) &&
               put_code(answer, API_ANSWER_COMMAND_DELETE_FILE_LIST);
    }
    bool deleted = gf_delete_from_list_make_report(list.c_str(), report.c_str()) != 0;
    std::string result = "SUCCESS";
    if (!deleted) {
        const char* why = err_get_error_msg();
        result = std::string("FAILURE ") + (why != nullptr ? why : "");
        err_clear_error_stack();
    }
    unlink(list.c_str());
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_COMMAND_DELETE_FILE_LIST) &&
           attach_if_named(answer, API_ANSWER_REPORT_FILE, report) &&
           put_string(answer, API_ANSWER_DELETE_RESULT, result);
}

int handle_rmdir(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string directory;
    bool read = read_fields(request, [&](int16_t code) {
        if (code != API_REQUEST_DIR_NAME) return Field::kUnknown;
        return read_string(request, &directory) ? Field::kRead : Field::kFailed;
    });
    if (!read) return 0;
    if (directory.empty()) {
        err_add_error(GEN_PARAMS, "handle_rmdir", "directory name");
        return 0;
    }
    if (!is_directory(directory)) {
        err_add_error(FIL_EXSTDIR, directory.c_str());
        err_add_error(FIL_DELDIR, directory.c_str());
        return 0;
    }
    return held::remove_tree(directory) && start_ok_answer(answer);
}

int handle_copy_dir(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string source;
    std::string target;
    bool recursive = false;
    bool read = read_fields(request, [&](int16_t code) {
        switch (code) {
            case API_REQUEST_SOURCE_OBJECT_NAME:
                return read_string(request, &source) ? Field::kRead : Field::kFailed;
            case API_REQUEST_TARGET_OBJECT_NAME:
                return read_string(request, &target) ? Field::kRead : Field::kFailed;
            case API_REQUEST_SET_RECURSIVE_FLAG:
                return read_bool(request, &recursive) ? Field::kRead : Field::kFailed;
            default:
                return Field::kUnknown;
        }
    });
    if (!read) return 0;
    if (source.empty() || target.empty()) {
        err_add_error(GEN_PARAMS, "handle_copy_dir",
                      source.empty() ? "source directory name" : "target directory name");
        return 0;
    }
    int mode = 0;
    if (!is_directory(source) || !gf_get_plain_file_protection(source.c_str(), &mode)) {
        if (!is_directory(source)) err_add_error(FIL_EXSTDIR, source.c_str());
        err_add_error(FIL_COPY, source.c_str(), target.c_str());
        return 0;
    }
    return gf_copy_dir(source.c_str(), target.c_str(), 0700, recursive ? 1 : 0) &&
           start_ok_answer(answer);
}

}  // namespace connhub
