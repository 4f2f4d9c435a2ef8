// Outside bytes as compressed blocks: both expanders produce at most the
// room they are given, or refuse the block.
#include <cstdlib>
#include <vector>

#include "xferbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 70000) return 0;
    std::vector<unsigned char> out(4096);
    int length = static_cast<int>(size);
    if (init_lzw_uncompress(data, 0, out.data())) {
        int got = lzw_uncompress_sized(data, length + 1, out.data(), static_cast<int>(out.size()));
        if (got > static_cast<int>(out.size())) std::abort();
    }
    int got = lh_uncompress_sized(data, length, out.data(), static_cast<int>(out.size()));
    if (got > static_cast<int>(out.size())) std::abort();
    err_clear_error_stack();
    return 0;
}
