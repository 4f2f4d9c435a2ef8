/* Checksums and digest: CRC-32 of IEEE 802.3 (as zlib, gzip and PNG compute
 * it) and MD5. */
#ifndef BASELIB_CHECKSUMS_H
#define BASELIB_CHECKSUMS_H

#include <baselib/base.h>

BASELIB_EXTERN_C_BEGIN

/* Continues the calling thread's running CRC over the bytes and returns the
 * CRC so far. NULL bytes reset it (to 0xFFFFFFFF before the final
 * exclusive-or) and return 0. */
BASELIB_API uint32_t updcrc(const unsigned char* bytes, unsigned int count);
/* The same on a register that the caller holds (start it at 0xFFFFFFFF or
 * with a NULL call). */
BASELIB_API uint32_t buffer_crc(uint32_t* reg, const unsigned char* bytes, unsigned int count);
/* Resets the thread's running CRC, computes the CRC-32 c of the bytes and
 * returns c ^ (c >> 16) with the sign bit copied in. */
BASELIB_API int32_t crc16(const unsigned char* bytes, int16_t count);

/* The caller-owned MD5 record. While hashing, the first three fields hold
 * the digest engine's working state; MD5Final fills `digest`, which is the
 * only field callers read. */
typedef struct md5_context {
    uint32_t bit_count[2];
    uint32_t state[4];
    unsigned char buffer[64];
    unsigned char digest[16];
} md5_context;

BASELIB_API void MD5Init(md5_context* context);
BASELIB_API void MD5Update(md5_context* context, const unsigned char* bytes, unsigned int count);
BASELIB_API void MD5Final(md5_context* context);

BASELIB_EXTERN_C_END

#endif
