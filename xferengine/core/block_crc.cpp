// CRC-32 by folding with carry-less multiplication (the method of Intel's
// "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ"), with
// zlib's tables for the tail and for processors without the instruction.
#include "core/block_crc.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// zlib takes at most a uInt at a time.
uint32_t table_crc(uint32_t crc, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        size_t piece = count > (1u << 30) ? (1u << 30) : count;
        crc = static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(piece)));
        bytes += piece;
        count -= piece;
    }
    return crc;
}

#if defined(__x86_64__)

// One 128-bit lane folded forward over the next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold16(__m128i into, __m128i next,
                                                               __m128i k) {
    __m128i low = _mm_clmulepi64_si128(into, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(into, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, next), low);
}

// Folds `count` bytes (at least 64, a multiple of 16) into the register
// `reg` (the CRC before its final complement) and returns the new register.
// The constants are x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32),
// x^64 mod P and the Barrett pair for the reflected polynomial.
__attribute__((target("pclmul,sse4.1"))) uint32_t fold_crc(uint32_t reg, const unsigned char* bytes,
                                                           size_t count) {
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
    auto load = [](const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    __m128i x1 = load(bytes);
    __m128i x2 = load(bytes + 16);
    __m128i x3 = load(bytes + 32);
    __m128i x4 = load(bytes + 48);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    bytes += 64;
    count -= 64;
    while (count >= 64) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), load(bytes));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), load(bytes + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), load(bytes + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), load(bytes + 48));
        bytes += 64;
        count -= 64;
    }
    // Four lanes into one.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = fold16(x1, x2, k);
    x1 = fold16(x1, x3, k);
    x1 = fold16(x1, x4, k);
    while (count >= 16) {
        x1 = fold16(x1, load(bytes), k);
        bytes += 16;
        count -= 16;
    }
    // 128 bits to 64.
    __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x2);
    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, mask);
    x2 = _mm_clmulepi64_si128(x2, k, 0x10);
    x2 = _mm_and_si128(x2, mask);
    x2 = _mm_clmulepi64_si128(x2, k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool has_clmul() {
    static const bool present =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return present;
}

#endif

}  // namespace

namespace zl {

uint32_t block_crc_continue(uint32_t crc, const unsigned char* bytes, size_t count) {
    if (bytes == nullptr || count == 0) return crc;
#if defined(__x86_64__)
    if (count >= 64 && has_clmul()) {
        size_t folded = count & ~size_t{15};
        crc = ~fold_crc(~crc, bytes, folded);
        bytes += folded;
        count -= folded;
        if (count == 0) return crc;
    }
#endif
    return table_crc(crc, bytes, count);
}

uint32_t block_crc(const unsigned char* bytes, size_t count) {
    return block_crc_continue(0, bytes, count);
}

}  // namespace zl
