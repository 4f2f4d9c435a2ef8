// The password file reader over arbitrary bytes, in both size-word orders,
// and over signed records of arbitrary elements (random bytes seldom pass
// the checksum): records come out whole or the reader says the file is
// damaged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib.h"
#include "security/security_internal.h"

namespace {

size_t read_all(const std::string& bytes, bool network_order) {
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (file == nullptr) return 0;
    password_record record{};
    size_t records = 0;
    while (kt::read_password_record(file, &record, network_order) == kt::RecordRead::kRecord) {
        if (record.key_number < 0 || record.key_number > 0x7FFF) std::abort();
        ++records;
    }
    kt::free_record_texts(&record);
    fclose(file);
    return records;
}

// Elements from the bytes: a code, a length and the payload each.
std::string signed_record(const uint8_t* data, size_t size) {
    cvm_message* message = nullptr;
    if (!cvm_allocate_handle(&message)) return {};
    for (size_t at = 0; at + 2 <= size;) {
        int16_t code = static_cast<int16_t>(data[at] % 14);
        size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* payload = data + at + 2;
        at += 2 + length;
        if (code == 10 || code == 11 || code == 0) {
            cvm_insert_code(message, code);
        } else if (code == 7) {
            cvm_set_int(message, code, length);
        } else {
            cvm_set_void(message, code, payload, static_cast<uint32_t>(length));
        }
    }
    cvm_sign_message(message);
    const void* body = nullptr;
    uint32_t length = 0;
    std::string bytes;
    if (cvm_get_message_ptr(message, &body) && cvm_get_size(message, &length)) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>(length >> shift));
        bytes.append(static_cast<const char*>(body), length);
    }
    cvm_free_handle(&message);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string raw(reinterpret_cast<const char*>(data), size);
    for (bool network_order : {false, true}) {
        if (read_all(raw, network_order) * 4 > size) std::abort();
    }
    if (read_all(signed_record(data, size), false) > 1) std::abort();
    err_clear_error_stack();
    return 0;
}
