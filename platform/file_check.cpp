// The two CRCs of a file check. zlib's CRC-32 is zlib's own; the CRC-32C
// uses SSE4.2's crc32 instruction eight bytes at a time when the processor
// has it, and a table otherwise.
#include "platform/file_check.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vx::platform {

namespace {

constexpr uint32_t kCastagnoli = 0x82F63B78u;  // reflected

std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) ? kCastagnoli : 0);
        table[i] = value;
    }
    return table;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t crc32c_by_instruction(uint32_t crc,
                                                                 const unsigned char* bytes,
                                                                 size_t size) {
    uint64_t value = ~crc;
    for (; size >= 8; bytes += 8, size -= 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof word);
        value = _mm_crc32_u64(value, word);
    }
    auto narrow = static_cast<uint32_t>(value);
    for (; size > 0; ++bytes, --size) narrow = _mm_crc32_u8(narrow, *bytes);
    return ~narrow;
}

bool has_instruction() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

}  // namespace

uint32_t crc32c_by_table(uint32_t crc, const void* data, size_t size) {
    static const std::array<uint32_t, 256> table = make_table();
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t value = ~crc;
    for (size_t i = 0; i < size; ++i) value = (value >> 8) ^ table[(value ^ bytes[i]) & 0xFF];
    return ~value;
}

uint32_t crc32c(uint32_t crc, const void* data, size_t size) {
#if defined(__x86_64__)
    if (has_instruction())
        return crc32c_by_instruction(crc, static_cast<const unsigned char*>(data), size);
#endif
    return crc32c_by_table(crc, data, size);
}

void FileCheck::update(const void* data, size_t size) {
    crc32_ = static_cast<uint32_t>(
        crc32_z(crc32_, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
    crc32c_ = crc32c(crc32c_, data, size);
}

std::string FileCheck::hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", crc32_, crc32c_);
    return text;
}

}  // namespace vx::platform
