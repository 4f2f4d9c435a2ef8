// The password scrambler: four rounds of rotating the buffer's halves and
// mixing its outer quarters with its middle.
#include "baselib/scrambler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

using Byte = unsigned char;

struct Layout {
    size_t length;
    size_t half;     // first half [0, half), second half [half, length)
    size_t quarter;  // outer quarters [0, quarter) and [length - quarter, length)
};

void round_key(const void* key, int key_length, Byte out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    const auto* bytes = static_cast<const Byte*>(key);
    for (int j = 0; bytes != nullptr && j < key_length; ++j) out[j % 4] ^= bytes[j];
}

// Bits to rotate a region of `size` bytes by, for the round-key byte v.
size_t rotation(Byte v, size_t size) {
    size_t bits = v % 8 == 0 ? 1 : v % 8;
    return 8 * ((v / 8) % size) + bits;
}

// The region is one number whose first byte is the least significant;
// rotating right moves bits towards the first byte. Done in place: a copy
// would leave the password's bytes behind in freed memory.
void rotate_right(Byte* region, size_t size, size_t bits) {
    bits %= 8 * size;
    if (bits == 0) return;
    std::rotate(region, region + bits / 8, region + size);
    unsigned shift = bits % 8;
    if (shift == 0) return;
    unsigned first = region[0];
    for (size_t j = 0; j + 1 < size; ++j) {
        region[j] = static_cast<Byte>((region[j] >> shift) | (region[j + 1] << (8 - shift)));
    }
    region[size - 1] = static_cast<Byte>((region[size - 1] >> shift) | (first << (8 - shift)));
}

void rotate_left(Byte* region, size_t size, size_t bits) {
    rotate_right(region, size, 8 * size - bits % (8 * size));
}

Byte xor_of(const Byte* from, const Byte* to) {
    Byte result = 0;
    for (; from < to; ++from) result ^= *from;
    return result;
}

void mix_outer(Byte* buffer, const Layout& at, Byte v) {
    Byte mix = v ^ xor_of(buffer + at.quarter, buffer + at.length - at.quarter);
    for (size_t i = 0; i < at.quarter; ++i) {
        buffer[i] ^= mix;
        buffer[at.length - 1 - i] ^= mix;
    }
}

void mix_middle(Byte* buffer, const Layout& at, Byte v) {
    Byte mix = v ^ xor_of(buffer, buffer + at.quarter) ^
               xor_of(buffer + at.length - at.quarter, buffer + at.length);
    for (size_t i = at.quarter; i < at.length - at.quarter; ++i) buffer[i] ^= mix;
}

void swap_ends(Byte* buffer, const Layout& at) {
    for (size_t k = 0; k < at.quarter; ++k) std::swap(buffer[k], buffer[at.length - 1 - k]);
}

Layout layout_of(int length) {
    auto size = static_cast<size_t>(length);
    return {size, size / 2, size / 4};
}

}  // namespace

void my_encrypt(void* buffer, int length, const void* key, int key_length) {
    if (buffer == nullptr || length < 2) return;
    auto* data = static_cast<Byte*>(buffer);
    Layout at = layout_of(length);
    Byte keys[4];
    round_key(key, key_length, keys);
    for (Byte v : keys) {
        rotate_right(data, at.half, rotation(v, at.half));
        rotate_left(data + at.half, at.length - at.half, rotation(v, at.length - at.half));
        mix_outer(data, at, v);
        mix_middle(data, at, v);
        swap_ends(data, at);
    }
}

void my_decrypt(void* buffer, int length, const void* key, int key_length) {
    if (buffer == nullptr || length < 2) return;
    auto* data = static_cast<Byte*>(buffer);
    Layout at = layout_of(length);
    Byte keys[4];
    round_key(key, key_length, keys);
    for (int r = 3; r >= 0; --r) {
        Byte v = keys[r];
        swap_ends(data, at);
        mix_middle(data, at, v);
        mix_outer(data, at, v);
        rotate_left(data, at.half, rotation(v, at.half));
        rotate_right(data + at.half, at.length - at.half, rotation(v, at.length - at.half));
    }
}
