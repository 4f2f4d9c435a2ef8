// Reading request elements and writing answers, with the envelope's rules:
// unknown elements are skipped, one that cannot be skipped fails with
// "unknown msg code".
#pragma once

#include <cstdint>
#include <string>

#include "baselib.h"

namespace connhub {

// The end mark of a received message.
inline constexpr int16_t kEndCode = -2;

bool read_code(cvm_message* message, int16_t* code);
bool read_int(cvm_message* message, int32_t* value);
bool read_uint(cvm_message* message, uint32_t* value);
bool read_bool(cvm_message* message, bool* value);
// An empty string element gives an empty text.
bool read_string(cvm_message* message, std::string* value);
bool read_bytes(cvm_message* message, std::string* value);
// A string with every byte it holds, a NUL inside included: for names
// that must be checked whole.
bool read_string_exact(cvm_message* message, std::string* value);
// The local file a received attachment was written to (empty when none).
bool read_attachment(cvm_message* message, std::string* file, uint32_t* mode);
// Skips the element of an unknown code; 26115 naming it when it cannot.
bool skip_unknown(cvm_message* message, int16_t code);

// What a field reader did with one field.
enum class Field { kRead, kFailed, kUnknown };

// Reads fields until the end mark: each code goes to on_field, an unknown
// one is skipped (26115 when it cannot be).
template <typename OnField>
bool read_fields(cvm_message* message, OnField on_field) {
    for (;;) {
        int16_t code = 0;
        if (!read_code(message, &code)) return false;
        if (code == kEndCode) return true;
        Field result = on_field(code);
        if (result == Field::kFailed) return false;
        if (result == Field::kUnknown && !skip_unknown(message, code)) return false;
    }
}

// A field that must come next: its code first, then its value.
bool expect_code(cvm_message* message, int16_t expected);
bool read_string_field(cvm_message* message, int16_t expected, std::string* value);
bool read_int_field(cvm_message* message, int16_t expected, int32_t* value);

// Starts the answer afresh with the success code.
bool start_ok_answer(cvm_message* answer);
// Starts the answer with the success code and an answer-family code.
bool start_ok_answer(cvm_message* answer, int16_t family);
bool put_int(cvm_message* answer, int16_t code, int64_t value);
bool put_bool(cvm_message* answer, int16_t code, bool value);
bool put_string(cvm_message* answer, int16_t code, const std::string& value);
bool put_code(cvm_message* answer, int16_t code);

}  // namespace connhub
