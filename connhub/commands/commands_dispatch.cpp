// The commands family's dispatcher.
#include <fcntl.h>
#include <unistd.h>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "connection/envelope.h"
#include "connection/handlers.h"
#include "connection/message_io.h"
#include "connection/protocol.h"

namespace connhub {

namespace {

struct CommandEntry {
    int16_t sub_code;
    CommandHandler handler;
};

constexpr CommandEntry kCommands[] = {
    {API_REQUEST_DO_NOTHING_DEBUG, handle_do_nothing_debug},
    {API_REQUEST_DELETE_REMOTE_FILE, handle_delete_file},
    {API_REQUEST_GET_FILE, handle_get_file},
    {API_REQUEST_PUT_FILE, handle_put_file},
    {API_REQUEST_EXECUTE, handle_execute_plain},
    {API_REQUEST_RENAME_REMOTE_FILE, handle_rename_file},
    {API_REQUEST_EXIST_REMOTE_FILE, handle_exist_file},
    {API_REQUEST_GET_ACTIVE_FILE, handle_get_active_file},
    {API_REQUEST_MKDIR, handle_mkdir},
    {API_REQUEST_MKDIR_LIST, handle_mkdir_list},
    {API_REQUEST_DELETE_FILE_LIST, handle_delete_file_list},
    {API_REQUEST_RMDIR, handle_rmdir},
    {API_REQUEST_COPY_DIR, handle_copy_dir},
    {API_REQUEST_SET_SECURITY, handle_set_security},
    {API_REQUEST_GET_SECURITY, handle_get_security},
    {API_REQUEST_GET_UNIX_SECURITY, handle_get_unix_security},
    {API_REQUEST_SET_PERMISSIONS, handle_set_permissions},
    {API_REQUEST_CHECK_INTERNAL_EXECUTE, handle_check_internal_execute},
    {API_REQUEST_EXECUTE_INTERNAL_IMAGE, handle_execute_internal_image},
    {API_REQUEST_KILL_INTERNAL_EXECUTE, handle_kill_internal_execute},
    {API_REQUEST_INTERNAL_FUNCTION, handle_run_internal_function},
    {API_REQUEST_REGISTRY, inquire_reg_key},
    {API_REQUEST_SET_REGISTRY, handle_set_reg_key},
    {API_CORRECT_FILE, handle_correct_file},
    {API_REQUEST_PUT_FILE_IN_PLACE, handle_put_file_in_place},
    {API_REQUEST_GET_FILE_IN_PLACE, handle_get_file_in_place},
    {API_REQUEST_EXECUTE_GENERAL, handle_execute_general},
};

constexpr const char* kUpgradeHint =
    "This problem occurs when upgrading the Controller before the Satellite. Please upgrade your "
    "Satellite";

}  // namespace

bool readable_for_answer(const std::string& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err_add_system_error(0);
        err_add_error(FIL_OPEN, file.c_str());
        return false;
    }
    close(fd);
    return true;
}

bool attach_if_named(cvm_message* answer, int16_t code, const std::string& file) {
    return file.empty() ||
           (readable_for_answer(file) && cvm_set_att(answer, code, file.c_str(), 0));
}

int send_alive_signal(thread_data* state) {
    return send_keep_alive(state) ? 1 : 0;
}

int deencaps_commands(thread_data* state, cvm_message* request, cvm_message* answer, std::string*) {
    int16_t sub_code = 0;
    if (!read_code(request, &sub_code)) return 0;
    for (const CommandEntry& entry : kCommands) {
        if (entry.sub_code == sub_code) return entry.handler(state, request, answer);
    }
    if (cvm_skip_element(request)) return 1;
    err_add_error(QMTSVR_MSGKND, static_cast<int>(sub_code));
    err_add_text_error(kUpgradeHint);
    return 0;
}

}  // namespace connhub
