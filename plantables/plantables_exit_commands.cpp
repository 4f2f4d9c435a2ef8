// The exit commands of a job about to be submitted: the keywords of the
// system's own tools become the tool's program and the parameters it needs.
#include <cstring>
#include <string>

#include "keytables.h"
#include "plantables_internal.h"

namespace {

// The scheduler API job file's fields of one ending, and the kind the mail
// and file-list builders know it by.
struct Ending {
    const char* name;
    int32_t command;
    int32_t parameters;
    int kind;
};

constexpr Ending kEndings[] = {
    {"success", 11307, 11308, 0},
    {"error", 11303, 11304, 1},
    {"abort", 11301, 11302, 2},
};

constexpr uint32_t kFileListTrace = 0x10000;

int set_fields(conf_handle* handle, const Ending& ending, const char* command,
               const char* parameters) {
    // A failed write of a field is not noticed, as the scheduler's own
    // defaults then stand.
    conf_set_string_field_by_const(handle, ending.command, command);
    conf_set_string_field_by_const(handle, ending.parameters, parameters);
    return 1;
}

int update_ending(conf_handle* handle, const Ending& ending, int job_kind, const char* job_dir,
                  const char* user, const char* command, const char* parameters) {
    if (command != nullptr && std::strcmp(command, "__MAIL__") == 0) {
        char mail_file[256];
        if (!build_qmt_mail_file(ending.kind, job_dir, handle, mail_file, sizeof mail_file, user,
                                 job_kind))
            return 0;
        const char* program = keytables_get_email_application_name();
        return program != nullptr && set_fields(handle, ending, program, mail_file);
    }
    if (command != nullptr && std::strcmp(command, "__FILE_LIST__") == 0) {
        const char* program = keytables_get_file_list_application_name();
        return program != nullptr && set_fields(handle, ending, program, "transfer.log");
    }
    if (command != nullptr && std::strcmp(command, "__FULL_FILE_LIST__") == 0) {
        char* list_parameters = nullptr;
        if (!build_file_list_param(ending.kind, handle, &list_parameters, job_kind)) {
            new_dbg_str(kFileListTrace, "failed in build_file_list_param\n");
            return 0;
        }
        const char* program = keytables_get_full_file_list_application_name();
        if (program != nullptr) {
            new_dbg_str(kFileListTrace, "file list <%s>\n", program);
            set_fields(handle, ending, program, list_parameters);
        }
        cv_free(&list_parameters);
        return program != nullptr;
    }
    return set_fields(handle, ending, command, parameters);
}

}  // namespace

extern "C" {

PLANTABLES_API int sa_update_exit_commands_fields(
    conf_handle* handle, int job_kind, const char* job_dir, const char* user,
    const char* success_command, const char* success_parameters, const char* error_command,
    const char* error_parameters, const char* abort_command, const char* abort_parameters) {
    if (handle == nullptr) {
        err_set_error(ERR_GEN_PARAMS, "sa_update_exit_commands_fields", "cf");
        return 0;
    }
    const char* commands[][2] = {{success_command, success_parameters},
                                 {error_command, error_parameters},
                                 {abort_command, abort_parameters}};
    for (size_t i = 0; i < std::size(kEndings); ++i) {
        if (!update_ending(handle, kEndings[i], job_kind, job_dir, user, commands[i][0],
                           commands[i][1])) {
            new_dbg_str(plantables::kTraceMask,
                        "sa_update_exit_commands_fields failed to set %s parameters <%s>\n",
                        kEndings[i].name, err_get_error_msg());
            return 0;
        }
    }
    return 1;
}

}  // extern "C"
