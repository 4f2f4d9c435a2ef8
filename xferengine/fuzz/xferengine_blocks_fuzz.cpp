// Outside data blocks through the block decoder of every method, and
// outside context files through the context reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "baselib.h"
#include "local/con_file.h"
#include "wire/buffers.h"
#include "wire/compress.h"
#include "xferengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = xferengine_startup() != 0;
    (void)started;
    static std::vector<unsigned char> out(zl::kBlockSize);
    if (size <= static_cast<size_t>(zl::kWorkBufferSize)) {
        zl::compress_init_adaptive();
        int produced = zl::zl_uncompress(data, static_cast<int>(size), out.data());
        if (produced > zl::kBlockSize) __builtin_trap();
    }
    zl::con_parse_image(data, size);
    err_clear_error_stack();
    return 0;
}
