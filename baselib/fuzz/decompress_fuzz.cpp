// Feeds arbitrary bytes to the decompressor as a block, with an output room
// taken from the input, and checks that compressing the bytes and
// decompressing the result gives them back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "baselib/compress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto& out = *new std::vector<unsigned char>(COMPRESS_MAX_INPUT + COMPRESS_OUTPUT_EXTRA);
    static auto& back = *new std::vector<unsigned char>(COMPRESS_MAX_INPUT);

    // Exactly the room asked for, so writing past it shows under the sanitizer.
    int32_t room = size > 0 ? data[0] * 257 : 0;
    std::unique_ptr<unsigned char[]> bounded(new unsigned char[static_cast<size_t>(room)]);
    int32_t length = room;
    vx_decompress(data, static_cast<int32_t>(size), bounded.get(), &length, 1);

    if (size > COMPRESS_MAX_INPUT) return 0;
    int32_t packed = 0, method = -1;
    if (compress(data, static_cast<int32_t>(size), out.data(), &packed, &method, 1) != 1) abort();
    if (method == COMPRESS_METHOD_STORED) return 0;
    if (method != COMPRESS_METHOD_LZW || packed < 2 || static_cast<size_t>(packed) > size) abort();
    length = static_cast<int32_t>(size);
    if (vx_decompress(out.data(), packed, back.data(), &length, 1) != 1) abort();
    if (static_cast<size_t>(length) != size || std::memcmp(back.data(), data, size) != 0) abort();
    return 0;
}
