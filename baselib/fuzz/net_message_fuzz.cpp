// The message decoder on arbitrary bodies. The first byte chooses whether
// the body is taken as it comes (checksum and all) or sealed with a correct
// checksum first, so that the element readers see every input; the codes
// read then choose which reader runs next.
#include <cstdint>
#include <cstring>
#include <vector>

#include "baselib.h"

namespace {

void read_elements(cvm_message* message) {
    for (int step = 0; step < 512; ++step) {
        int16_t code = 0;
        if (!cvm_get_code(message, &code)) return;
        uint32_t u32 = 0;
        uint16_t u16 = 0;
        int flag = 0;
        char* text = nullptr;
        void* data = nullptr;
        char small[16];
        int ok = 0;
        switch (static_cast<uint16_t>(code) % 9) {
            case 0:
                ok = cvm_get_int(message, &u32);
                break;
            case 1:
                ok = cvm_get_bool(message, &flag);
                break;
            case 2:
                ok = cvm_get_short(message, &u16);
                break;
            case 3:
                ok = cvm_get_string(message, &text);
                cv_free(&text);
                break;
            case 4:
                ok = cvm_get_string_noalloc(message, small, sizeof small);
                break;
            case 5:
                ok = cvm_get_void(message, &data, &u32);
                cv_free(&data);
                break;
            case 6:
                ok = cvm_get_att(message, &text, &u32);
                cv_free(&text);
                break;
            case 7:
                ok = cvm_skip_element(message);
                break;
            default:
                ok = cvm_verify_type(message, code) ? 1 : 0;
                break;
        }
        if (!ok && !cvm_skip_element(message)) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::vector<unsigned char> body;
    if (bytes[0] & 1) {
        body.assign(bytes + 1, bytes + size);
    } else {
        uint32_t reg = 0;
        buffer_crc(&reg, nullptr, 0);
        uint32_t crc = buffer_crc(&reg, bytes + 1, static_cast<unsigned int>(size - 1));
        body = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
        body.insert(body.end(), bytes + 1, bytes + size);
    }
    cvm_message* message = nullptr;
    if (cvm_read_message_to_handle(&message, body.data(), static_cast<uint32_t>(body.size()))) {
        read_elements(message);
        cvm_free_handle(&message);
    }
    cv_net_handle* handle = nullptr;
    if (cv_net_unpack_to_handle(body.data(), static_cast<uint32_t>(body.size()), &handle)) {
        cv_net_override_socket(handle, -1);  // a socket number from data is nobody's to close
        cv_net_free_handle(handle);
    }
    return 0;
}
