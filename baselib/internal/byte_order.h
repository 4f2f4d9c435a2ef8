// Numbers in byte order of a wire or a file format: network order (most
// significant byte first) for messages, chunks, datagrams and packs; little
// endian for the id bitmap files.
#pragma once

#include <cstdint>

namespace vx::bytes {

inline void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value);
}

inline void put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

inline uint16_t get16(const unsigned char* at) {
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

inline uint32_t get32(const unsigned char* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

inline void put32_le(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline uint32_t get32_le(const unsigned char* at) {
    return (uint32_t{at[3]} << 24) | (uint32_t{at[2]} << 16) | (uint32_t{at[1]} << 8) | at[0];
}

}  // namespace vx::bytes
