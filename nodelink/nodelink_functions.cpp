// Internal functions of the connection server called by number, file
// security and Unix permissions, registry values, and the request that
// only carries data for a debugging session.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "nodelink_internal.h"

using namespace nodelink;

namespace {

constexpr int kMaxParams = 7;
constexpr const char* kFunction = "nodelink_run_internal_function";

struct Param {
    int type;
    void* value;
    int size;
};

bool add_param(cvm_message* m, const Param& p) {
    switch (p.type) {
        case NODELINK_PARAM_INT:
            return p.value != nullptr &&
                   cvm_set_int(m, CS_INT_PARAM, static_cast<uint32_t>(*static_cast<int*>(p.value)));
        case NODELINK_PARAM_BUFFER:
            return cvm_set_void(m, CS_VOID_PARAM, p.value, static_cast<uint32_t>(p.size));
        case NODELINK_PARAM_STRING:
            return cvm_set_string(m, CS_STRING_PARAM, static_cast<const char*>(p.value));
        case NODELINK_PARAM_FILE:
            return p.value != nullptr &&
                   cvm_set_att(m, CS_ATT_PARAM, static_cast<const char*>(p.value), 0);
        default:
            return false;
    }
}

// The parameters in use: up to the first type 0.
int count_params(const Param* params) {
    int count = 0;
    while (count < kMaxParams && params[count].type != NODELINK_PARAM_END) ++count;
    return count;
}

bool valid_types(const Param* params, int count) {
    for (int i = 0; i < count; ++i) {
        if (params[i].type < NODELINK_PARAM_INT || params[i].type > NODELINK_PARAM_FILE)
            return param_error(kFunction, "param_type");
    }
    return true;
}

bool given(const Param& p) {
    return p.type == NODELINK_PARAM_STRING && p.value != nullptr &&
           *static_cast<const char*>(p.value) != '\0';
}

// A text result goes into the parameter's buffer, within its size.
bool text_into(cvm_message* m, int code, const Param& p) {
    std::string text;
    if (!read_string(m, code, &text)) return false;
    if (p.value == nullptr || p.size <= 0) return param_error(kFunction, "value_size");
    return copy_out(text, static_cast<char*>(p.value), static_cast<size_t>(p.size), kFunction,
                    "value");
}

bool int_into(cvm_message* m, int code, const Param& p) {
    int32_t value = 0;
    if (!read_int(m, code, &value)) return false;
    if (p.value != nullptr) *static_cast<int*>(p.value) = value;
    return true;
}

bool bool_into(cvm_message* m, int code, const Param& p) {
    int value = 0;
    if (!read_bool(m, code, &value)) return false;
    if (p.value != nullptr) *static_cast<int*>(p.value) = value;
    return true;
}

// Function 6: the log of the run replaces the local one; the remote log is
// deleted.
bool take_run_log(nodelink_session* session, cvm_message* m, const Param* params) {
    if (!given(params[2])) return true;
    std::string received;
    if (!read_att(m, API_ANSWER_EXECUTE_LOG, &received)) return false;
    if (given(params[6])) {
        if (!replace_local_file(received, static_cast<const char*>(params[6].value))) return false;
    } else {
        gf_delete_plain_file(received.c_str());
    }
    return nodelink_delete_file(session, static_cast<const char*>(params[2].value)) != 0;
}

// Appends each line of a received log, with a line end, to a local file.
bool append_lines(const std::string& from, const char* to) {
    std::ifstream in(from, std::ios::binary);
    FILE* out = gf_noninheritfopen(to, "ab");
    if (!in || out == nullptr) {
        if (out != nullptr) std::fclose(out);
        err_set_system_error(0);
        err_add_error(ERR_GENERAL, "failed to append the deletion log");
        return false;
    }
    std::string line;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        ok = std::fprintf(out, "%s\n", line.c_str()) >= 0;
    }
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

// Function 9: the deletion log goes to the local report named by value 7;
// the remote report named by value 6 is deleted.
bool take_delete_log(nodelink_session* session, cvm_message* m, const Param* params) {
    std::string received;
    if (!read_att(m, API_ANSWER_STATUS_LOG, &received)) return false;
    bool ok =
        !given(params[6]) || append_lines(received, static_cast<const char*>(params[6].value));
    gf_delete_plain_file(received.c_str());
    if (ok && given(params[5]) &&
        !nodelink_delete_file(session, static_cast<const char*>(params[5].value))) {
        NL_TRACE("nodelink_run_internal_function : remote report not deleted\n");
        err_clear_error_stack();
    }
    return ok;
}

// What each function gives back, by number.
bool read_results(nodelink_session* session, int function, cvm_message* m, const Param* p) {
    switch (function) {
        case 6:
            return take_run_log(session, m, p);
        case 7:
            return text_into(m, API_ANSWER_FILE_NAME, p[2]);
        case 8:
        case 10:
        case 11:
        case 18:
        case 19:
        case 20:
        case 21:
            return text_into(m, API_ANSWER_FILE_NAME, p[0]);
        case 9:
            return take_delete_log(session, m, p);
        case 13:
            return bool_into(m, API_ANSWER_IS_DIR, p[1]);
        case 14: {
            // No server serves it: its two numbers are read and its log dropped.
            std::string received;
            bool ok = int_into(m, API_ANSWER_FN_EXTRA_INT1, p[5]) &&
                      int_into(m, API_ANSWER_FN_EXTRA_INT2, p[6]) &&
                      read_att(m, API_ANSWER_STATUS_LOG, &received);
            if (!received.empty()) gf_delete_plain_file(received.c_str());
            return ok;
        }
        case 15:
            return text_into(m, API_ANSWER_FILE_SIZE, p[1]) &&
                   int_into(m, API_ANSWER_FILE_TIME, p[2]) &&
                   bool_into(m, API_ANSWER_FILE_EXISTS, p[3]);
        case 16:
            return bool_into(m, API_ANSWER_CAN_OPEN, p[1]);
        case 17:
            return bool_into(m, API_ANSWER_SERVICE_RESTARTED, p[1]);
        case 26:
            return int_into(m, API_ANSWER_INSTALLED_COMPONENTS, p[1]);
        // Directory and link times from a list: how many were kept and how
        // many could not be.
        case 27:
            return int_into(m, API_ANSWER_FN_EXTRA_INT1, p[2]) &&
                   int_into(m, API_ANSWER_FN_EXTRA_INT2, p[3]);
        default:
            return true;
    }
}

}  // namespace

int nodelink_run_internal_function(nodelink_session* session, int function_number, int type1,
                                   void* value1, int size1, int type2, void* value2, int size2,
                                   int type3, void* value3, int size3, int type4, void* value4,
                                   int size4, int type5, void* value5, int size5, int type6,
                                   void* value6, int size6, int type7, void* value7, int size7) {
    if (session == nullptr) return param_error(kFunction, "session");
    Param params[kMaxParams] = {{type1, value1, size1}, {type2, value2, size2},
                                {type3, value3, size3}, {type4, value4, size4},
                                {type5, value5, size5}, {type6, value6, size6},
                                {type7, value7, size7}};
    int count = count_params(params);
    // Results are read by position: the unused ones read as absent.
    for (int i = count; i < kMaxParams; ++i) params[i] = {NODELINK_PARAM_END, nullptr, 0};
    if (!valid_types(params, count)) return 0;
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_INTERNAL_FUNCTION) &&
              (m = message.get(),
               cvm_set_int(m, API_REQUEST_FUNCTION_NUMBER, static_cast<uint32_t>(function_number)));
    for (int i = 0; ok && i < count; ++i) ok = add_param(m, params[i]);
    if (!ok) return 0;
    return exchange(session, m) && expect_code(m, API_ANSWER_COMMAND_INTERN_FUNCTION) &&
                   read_results(session, function_number, m, params)
               ? 1
               : 0;
}

int nodelink_set_security(nodelink_session* session, const char* remote_file, const void* security,
                          int size) {
    if (session == nullptr || remote_file == nullptr)
        return param_error("nodelink_set_security", "session/target_fn");
    if (security == nullptr && size > 0) return param_error("nodelink_set_security", "security");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_SET_SECURITY) &&
              cvm_set_string(message.get(), API_REQUEST_SET_SECURITY_FILE_NAME, remote_file) &&
              cvm_set_void(message.get(), API_REQUEST_SET_SECURITY_SECURITY, security,
                           static_cast<uint32_t>(size < 0 ? 0 : size)) &&
              exchange(session, message.get()) &&
              expect_code(message.get(), API_ANSWER_SET_SECURITY);
    return ok ? 1 : 0;
}

namespace {

int read_security(nodelink_session* session, Message& message, int answer, void** security,
                  int* size) {
    void* data = nullptr;
    uint32_t length = 0;
    if (!exchange(session, message.get()) || !expect_code(message.get(), answer) ||
        !expect_code(message.get(), API_ANSWER_COMMAND_GET_SECURITY_SECURITY) ||
        !cvm_get_void(message.get(), &data, &length))
        return 0;
    *security = data;
    *size = static_cast<int>(length);
    return 1;
}

}  // namespace

int nodelink_get_security(nodelink_session* session, const char* remote_file,
                          const char* information, void** security, int* size) {
    if (session == nullptr) return param_error("nodelink_get_security", "session");
    if (remote_file == nullptr || information == nullptr || security == nullptr || size == nullptr)
        return param_error("nodelink_get_security", "NULL param");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_GET_SECURITY) &&
              cvm_set_string(message.get(), API_REQUEST_GET_SECURITY_FILE_NAME, remote_file) &&
              cvm_set_string(message.get(), API_REQUEST_GET_SECURITY_INFO, information);
    return ok ? read_security(session, message, API_ANSWER_COMMAND_GET_SECURITY, security, size)
              : 0;
}

int nodelink_get_unix_security(nodelink_session* session, const char* remote_file,
                               int translate_uid, int translate_gid, int mode_bit_mask,
                               int links_to_files, int links_to_dirs, const char* ext_attr_names,
                               void** security, int* size) {
    if (session == nullptr) return param_error("nodelink_get_unix_security", "session");
    if (remote_file == nullptr || security == nullptr || size == nullptr)
        return param_error("nodelink_get_unix_security", "NULL param");
    Message message;
    cvm_message* m = nullptr;
    bool ok =
        prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_GET_UNIX_SECURITY) &&
        (m = message.get(), cvm_set_string(m, API_REQUEST_GET_SECURITY_FILE_NAME, remote_file)) &&
        cvm_set_int(m, API_REQUEST_GET_SECURITY_TRANS_UID, static_cast<uint32_t>(translate_uid)) &&
        cvm_set_int(m, API_REQUEST_GET_SECURITY_TRANS_GID, static_cast<uint32_t>(translate_gid)) &&
        cvm_set_int(m, API_REQUEST_GET_SECURITY_MODE_BIT_MASK,
                    static_cast<uint32_t>(mode_bit_mask)) &&
        cvm_set_int(m, API_REQUEST_GET_SECURITY_LINKS_TO_FILES,
                    static_cast<uint32_t>(links_to_files)) &&
        cvm_set_int(m, API_REQUEST_GET_SECURITY_LINKS_TO_DIRS,
                    static_cast<uint32_t>(links_to_dirs)) &&
        cvm_set_string(m, API_REQUEST_GET_SECURITY_EXT_ATTR_NAMES, ext_attr_names);
    return ok ? read_security(session, message, API_ANSWER_GET_UNIX_SECURITY, security, size) : 0;
}

int nodelink_set_permisions_from_list(nodelink_session* session, const char* list_file,
                                      const char* remote_list_name, const char* source_root,
                                      const char* target_root, int mode) {
    const char* function = "nodelink_set_permisions_from_list";
    if (session == nullptr) return param_error(function, "session");
    if (list_file == nullptr) return param_error(function, "list_file");
    Message message;
    cvm_message* m = nullptr;
    bool ok =
        prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_SET_PERMISSIONS) &&
        (m = message.get(), cvm_set_string(m, API_REQUEST_PERMISSIONS_NAME, remote_list_name)) &&
        cvm_set_att(m, API_REQUEST_CREATE_SKELETON_FILE, list_file, 0) &&
        cvm_set_string(m, API_REQUEST_PERMISSIONS_SOURCE_ROOT, source_root) &&
        cvm_set_string(m, API_REQUEST_PERMISSIONS_TARGET_ROOT, target_root) &&
        cvm_set_int(m, API_REQUEST_PERMISSIONS_MODE, static_cast<uint32_t>(mode)) &&
        exchange(session, m) && expect_code(m, API_ANSWER_COMMAND_CREATE_SKELETON);
    return ok ? 1 : 0;
}

int nodelink_get_reg_key_value(nodelink_session* session, const char* key, char* value, int size,
                               int user_mode) {
    const char* function = "nodelink_get_reg_key_value";
    if (session == nullptr) return param_error(function, "session");
    if (key == nullptr) return param_error(function, "key");
    if (value == nullptr || size <= 0) return param_error(function, "reg_value");
    Message message;
    cvm_message* m = nullptr;
    std::string text;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_REGISTRY) &&
              (m = message.get(), cvm_set_string(m, API_REG_KEY, key)) &&
              (!version_at_least(session, 2015) || cvm_set_bool(m, API_REG_USER_MODE, user_mode)) &&
              exchange(session, m) && expect_code(m, API_ANSWER_REGISTRY_VALUE) &&
              read_string(m, API_REG_KEY_VALUE, &text) &&
              copy_out(text, value, static_cast<size_t>(size), function, "reg_value");
    return ok ? 1 : 0;
}

int nodelink_set_reg_key_value(nodelink_session* session, const char* key_name,
                               const char* data_name, const char* value) {
    const char* function = "nodelink_set_reg_key_value";
    if (session == nullptr) return param_error(function, "session");
    if (key_name == nullptr) return param_error(function, "key_name");
    if (data_name == nullptr) return param_error(function, "data_name");
    if (value == nullptr) return param_error(function, "reg_value");
    if (!version_at_least(session, 2021)) return refuse_action("setting the registry");
    Message message;
    cvm_message* m = nullptr;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_SET_REGISTRY) &&
              (m = message.get(), cvm_set_string(m, API_REG_KEY_NAME, key_name)) &&
              cvm_set_string(m, API_REG_DATA_NAME, data_name) &&
              cvm_set_string(m, API_REG_KEY_VALUE, value) && exchange(session, m) &&
              expect_code(m, API_ANSWER_REGISTRY);
    return ok ? 1 : 0;
}

int nodelink_do_nothing_for_debug(nodelink_session* session, const void* buffer, int size) {
    if (session == nullptr) return param_error("nodelink_do_nothing_for_debug", "session");
    Message message;
    bool ok = prepare_query(message, API_REQUEST_COMMANDS, API_REQUEST_DO_NOTHING_DEBUG) &&
              (buffer == nullptr || cvm_set_void(message.get(), API_REQUEST_DEBUG_DATA, buffer,
                                                 static_cast<uint32_t>(size < 0 ? 0 : size))) &&
              exchange(session, message.get());
    return ok ? 1 : 0;
}
