// Outside bytes as a cyclic file: a damaged header or length is refused,
// never followed.
#include <cstdlib>
#include <string>

#include "xb_fuzz_support.h"
#include "xferbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    // A sound header may name a ring of up to 2 GiB, which the writes below
    // would really make: rings and extensions above 1 MiB are passed over.
    auto field = [&](size_t at) {
        return size < at + 4 ? 0u
                             : uint32_t{data[at]} | uint32_t{data[at + 1]} << 8 |
                                   uint32_t{data[at + 2]} << 16 | uint32_t{data[at + 3]} << 24;
    };
    if (field(8) > (1u << 20) || field(12) > (1u << 20)) return 0;
    std::string path = xbfuzz::put_file("queue", data, size);
    cyc_file_handle* handle = nullptr;
    if (!cyc_file_allocate_handle(&handle)) return 0;
    cyc_file_init_handle(handle, path.c_str(), 2000, 0);
    for (int i = 0; i < 4; ++i) {
        void* buffer = nullptr;
        uint32_t length = 0;
        if (!cyc_file_read_buffer_from_file(handle, &buffer, &length) || buffer == nullptr) break;
        std::free(buffer);
    }
    uint32_t free_space = 0;
    cyc_file_get_free_space(handle, &free_space);
    cyc_file_write_buffer_to_file(handle, "x", 1, nullptr);
    cyc_file_free_handle(handle);
    err_clear_error_stack();
    return 0;
}
