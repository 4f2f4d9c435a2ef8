// Carrying file security between hosts: the attribute record, the Unix
// form of the request, and one protection for every directory of a list.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "commands/command_codes.h"
#include "commands/commands.h"
#include "connection/message_io.h"
#include "connection/protocol.h"

namespace connhub {

int handle_set_security(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    std::string record;
    if (!read_string_field(request, API_REQUEST_SET_SECURITY_FILE, &name) ||
        !expect_code(request, API_REQUEST_SET_SECURITY_SECURITY) || !read_bytes(request, &record)) {
        return 0;
    }
    if (record.size() < GF_NT_RECORD_HEAD) {
        err_add_error(GEN_PARAMS, "handle_set_security", "security record");
        return 0;
    }
    return gf_set_nt_file_attributes(name.c_str(), record.data()) && start_ok_answer(answer) &&
           put_code(answer, API_ANSWER_SET_SECURITY);
}

int handle_get_security(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    std::string target_type;
    if (!read_string_field(request, API_REQUEST_GET_SECURITY_FILE_NAME, &name) ||
        !read_string_field(request, API_REQUEST_GET_SECURITY_TARGET_TYPE, &target_type)) {
        return 0;
    }
    void* record = nullptr;
    int32_t length = 0;
    if (!gf_get_nt_file_attributes(name.c_str(), target_type.c_str(), &record, &length)) return 0;
    bool answered =
        start_ok_answer(answer) && put_code(answer, API_ANSWER_GET_SECURITY) &&
        cvm_set_void(answer, API_ANSWER_SECURITY_RECORD, record, static_cast<uint32_t>(length));
    std::free(record);
    return answered ? 1 : 0;
}

int handle_get_unix_security(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    std::string attribute_names;
    int32_t number = 0;
    bool read = read_string_field(request, API_REQUEST_GET_SECURITY_FILE_NAME, &name);
    for (int16_t code :
         {API_REQUEST_GET_SECURITY_TRANS_UID, API_REQUEST_GET_SECURITY_TRANS_GID,
          API_REQUEST_GET_SECURITY_MODE_BIT_MASK, API_REQUEST_GET_SECURITY_LINKS_TO_FILES,
          API_REQUEST_GET_SECURITY_LINKS_TO_DIRS}) {
        read = read && read_int_field(request, code, &number);
    }
    read = read &&
           read_string_field(request, API_REQUEST_GET_SECURITY_EXT_ATTR_NAMES, &attribute_names);
    if (!read) return 0;
    return start_ok_answer(answer) && put_code(answer, API_ANSWER_GET_UNIX_SECURITY) &&
           cvm_set_void(answer, API_ANSWER_SECURITY_RECORD, "", 0);
}

int handle_set_permissions(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string list_name;
    std::string received;
    std::string source_root;
    std::string target;
    int32_t protection = 0;
    if (!read_string_field(request, API_REQUEST_PERMISSIONS_LIST_NAME, &list_name) ||
        !expect_code(request, API_REQUEST_CREATE_SKELETON_FILE) ||
        !read_attachment(request, &received, nullptr) ||
        !read_string_field(request, API_REQUEST_PERMISSIONS_SOURCE_ROOT, &source_root) ||
        !read_string_field(request, API_REQUEST_PERMISSIONS_TARGET_DIR, &target) ||
        !read_int_field(request, API_REQUEST_PERMISSIONS_PROTECTION, &protection)) {
        return 0;
    }
    dbg_str("handle_set_permissions: protection %o\n", static_cast<unsigned>(protection));
    if (!gf_rename_plain_file(received.c_str(), list_name.c_str())) {
        unlink(received.c_str());
        return 0;
    }
    return gf_set_permissions_from_list(list_name.c_str(), source_root.c_str(), target.c_str(),
                                        protection) &&
           start_ok_answer(answer) && put_code(answer, API_ANSWER_SET_PERMISSIONS);
}

}  // namespace connhub
