// Typed messages from outside: taking apart and unpacking an error stack
// must stay inside the bytes given, whatever they hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "baselib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // An exact heap copy, so the sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    int length = static_cast<int>(size);
    if (gm_disassemble_message(copy.get(), length)) {
        const char* text;
        const void* bytes;
        int bytes_size;
        int32_t number;
        for (int code = 0; code < 256; code += 17) {
            gm_get_str_param(code, &text);
            gm_get_void_param_sized(code, &bytes, &bytes_size);
            gm_get_int_param(code, &number);
        }
    }
    gm_unpack_error_stack(copy.get(), length);
    err_clear_error_stack();
    gm_clean();
    return 0;
}
