// Outside bytes read as length-prefixed records: every record handed back
// lies inside the input, and the reader ends or fails without reading past
// it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (stream == nullptr) return 0;
    size_t offset = 0;
    for (;;) {
        char* record = nullptr;
        int length = 0;
        if (!gf_read_vl_line(stream, &record, &length) || record == nullptr) break;
        size_t taken = static_cast<size_t>(length);
        if (offset + 2 + taken > size || std::memcmp(record, data + offset + 2, taken) != 0) {
            std::abort();
        }
        offset += 2 + taken;
        cv_free(&record);
    }
    err_clear_error_stack();
    fclose(stream);
    return 0;
}
