#include "connection/message_io.h"

#include <cstring>

#include "connection/protocol.h"

namespace connhub {

bool read_code(cvm_message* message, int16_t* code) {
    return cvm_get_code(message, code) != 0;
}

bool read_uint(cvm_message* message, uint32_t* value) {
    return cvm_get_int(message, value) != 0;
}

bool read_int(cvm_message* message, int32_t* value) {
    uint32_t raw = 0;
    if (!cvm_get_int(message, &raw)) return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

bool read_bool(cvm_message* message, bool* value) {
    int flag = 0;
    if (!cvm_get_bool(message, &flag)) return false;
    *value = flag != 0;
    return true;
}

bool read_string(cvm_message* message, std::string* value) {
    char* text = nullptr;
    if (!cvm_get_string(message, &text)) return false;
    value->assign(text != nullptr ? text : "");
    cv_free(&text);
    return true;
}

bool read_string_exact(cvm_message* message, std::string* value) {
    char* text = nullptr;
    uint32_t length = 0;
    if (!cvm_get_string_and_length(message, &text, &length)) return false;
    value->assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    cv_free(&text);
    return true;
}

bool read_bytes(cvm_message* message, std::string* value) {
    void* data = nullptr;
    uint32_t length = 0;
    if (!cvm_get_void(message, &data, &length)) return false;
    value->assign(static_cast<const char*>(data), data != nullptr ? length : 0);
    if (data != nullptr) explicit_bzero(data, length);
    cv_free(&data);
    return true;
}

bool read_attachment(cvm_message* message, std::string* file, uint32_t* mode) {
    char* name = nullptr;
    uint32_t kind = 0;
    if (!cvm_get_att(message, &name, &kind)) return false;
    file->assign(name != nullptr ? name : "");
    if (mode != nullptr) *mode = kind;
    cv_free(&name);
    return true;
}

bool skip_unknown(cvm_message* message, int16_t code) {
    if (cvm_skip_element(message)) return true;
    err_add_error(QMTSVR_MSGKND, static_cast<int>(code));
    return false;
}

bool expect_code(cvm_message* message, int16_t expected) {
    int16_t code = 0;
    if (!read_code(message, &code)) return false;
    if (code == expected) return true;
    dbg_str("expected field %d, got %d\n", expected, code);
    err_add_error(QMTSVR_MSGMISMATCH, static_cast<int>(code), static_cast<int>(expected));
    return false;
}

bool read_string_field(cvm_message* message, int16_t expected, std::string* value) {
    return expect_code(message, expected) && read_string(message, value);
}

bool read_int_field(cvm_message* message, int16_t expected, int32_t* value) {
    return expect_code(message, expected) && read_int(message, value);
}

bool start_ok_answer(cvm_message* answer) {
    return cvm_init_handle(answer) && cvm_insert_code(answer, API_SUCCESS);
}

bool start_ok_answer(cvm_message* answer, int16_t family) {
    return start_ok_answer(answer) && cvm_insert_code(answer, family);
}

bool put_int(cvm_message* answer, int16_t code, int64_t value) {
    return cvm_set_int(answer, code, static_cast<uint32_t>(value)) != 0;
}

bool put_bool(cvm_message* answer, int16_t code, bool value) {
    return cvm_set_bool(answer, code, value ? 1 : 0) != 0;
}

bool put_string(cvm_message* answer, int16_t code, const std::string& value) {
    return cvm_set_string(answer, code, value.c_str()) != 0;
}

bool put_code(cvm_message* answer, int16_t code) {
    return cvm_insert_code(answer, code) != 0;
}

}  // namespace connhub
