// The check value of a whole file or of its first bytes, made while the
// file streams by: zlib's CRC-32 and the CRC-32C (Castagnoli) of the same
// bytes side by side, 64 bits in all. The two polynomials are independent,
// so a stale or damaged copy passes both only by a chance of about one in
// 2^64, and each runs several times faster than a link carries data (the
// CRC-32C on the processor's own instruction where it has one), so the
// check never sets the rate of a transfer. It guards against accidents,
// not against an adversary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::platform {

class FileCheck {
  public:
    // Adds the next bytes, in the file's order.
    void update(const void* data, size_t size);
    // The value of everything added so far: 16 hex digits, the CRC-32
    // first.
    std::string hex() const;

  private:
    uint32_t crc32_ = 0;
    uint32_t crc32c_ = 0;
};

// The CRC-32C of the bytes, going on from `crc` (0 to start); exposed so
// that the instruction's result can be held against the table's.
uint32_t crc32c(uint32_t crc, const void* data, size_t size);
uint32_t crc32c_by_table(uint32_t crc, const void* data, size_t size);

}  // namespace vx::platform
