// CRC-32 (zlib's, which is bit-identical) and MD5 (OpenSSL's).
#define OPENSSL_SUPPRESS_DEPRECATED  // the plain MD5 interface needs no heap
#include "baselib/checksums.h"

#include <openssl/md5.h>
#include <zlib.h>

#include <cstring>

#include "module_frame.h"

namespace {

struct CrcState {
    uint32_t reg = 0xFFFFFFFFu;  // the running register, before the final exclusive-or
};

// The digest engine keeps no per-thread state; the slot stays for the frame.
struct Md5State {};

// The engine's context lives inside the caller's record, so hashing needs
// no allocation and cannot fail.
static_assert(sizeof(MD5_CTX) <= sizeof(md5_context), "the engine's context fits the record");

MD5_CTX* engine(md5_context* context) {
    static_assert(alignof(MD5_CTX) <= alignof(md5_context));
    return reinterpret_cast<MD5_CTX*>(context);
}

uint32_t continue_crc(uint32_t& reg, const unsigned char* bytes, unsigned int count) {
    uint32_t crc = static_cast<uint32_t>(crc32(~reg, bytes, count));
    reg = ~crc;
    return crc;
}

}  // namespace

VX_MODULE_FRAME(crc, CrcState, vx::kSlotChecksum)
VX_MODULE_FRAME(md5, Md5State, vx::kSlotMd5)

uint32_t updcrc(const unsigned char* bytes, unsigned int count) {
    CrcState* state = crc_local_vars();
    if (state == nullptr) return 0;
    if (bytes == nullptr) {
        state->reg = 0xFFFFFFFFu;
        return 0;
    }
    return continue_crc(state->reg, bytes, count);
}

uint32_t buffer_crc(uint32_t* reg, const unsigned char* bytes, unsigned int count) {
    if (reg == nullptr) return 0;
    if (bytes == nullptr) {
        *reg = 0xFFFFFFFFu;
        return 0;
    }
    return continue_crc(*reg, bytes, count);
}

int32_t crc16(const unsigned char* bytes, int16_t count) {
    updcrc(nullptr, 0);
    uint32_t crc = updcrc(bytes != nullptr ? bytes : reinterpret_cast<const unsigned char*>(""),
                          count > 0 ? static_cast<unsigned int>(count) : 0);
    auto value = static_cast<int32_t>(crc);
    return value ^ (value >> 16);
}

void MD5Init(md5_context* context) {
    if (context == nullptr) return;
    std::memset(context, 0, sizeof *context);
    MD5_Init(engine(context));
}

void MD5Update(md5_context* context, const unsigned char* bytes, unsigned int count) {
    if (context == nullptr || bytes == nullptr || count == 0) return;
    MD5_Update(engine(context), bytes, count);
}

void MD5Final(md5_context* context) {
    if (context == nullptr) return;
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Final(digest, engine(context));
    std::memcpy(context->digest, digest, sizeof digest);
}
