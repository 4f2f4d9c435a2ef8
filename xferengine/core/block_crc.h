// CRC-32 of data blocks (the zlib CRC: reflected polynomial 0xEDB88320,
// initial value all ones, final complement), the value updcrc gives after
// a reset, computed with carry-less multiplication where the processor has
// it. Every block of a transfer is checked once or twice on each side, so
// the byte-at-a-time tables were the largest cost of a differential
// transfer.
#ifndef XFERENGINE_CORE_BLOCK_CRC_H
#define XFERENGINE_CORE_BLOCK_CRC_H

#include <cstddef>
#include <cstdint>

namespace zl {

// The CRC-32 of the bytes, from a fresh start.
uint32_t block_crc(const unsigned char* bytes, size_t count);

// Continues a CRC-32 (as zlib's crc32(crc, bytes, count) does): start with
// 0, feed the pieces in order.
uint32_t block_crc_continue(uint32_t crc, const unsigned char* bytes, size_t count);

}  // namespace zl

#endif
