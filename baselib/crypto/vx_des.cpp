// DES-enciphered values (OpenSSL's DES through the legacy provider), the
// 5-bit text encoding, and freeing heap results.
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "baselib/des.h"
#include "baselib/errors.h"
#include "module_frame.h"

namespace {

constexpr const char* kModule = "vx_des";
// Check constant of the frame; fixed for every program of an installation.
constexpr uint16_t kCheckConstant = 0x3C5A;
constexpr int kBlock = 8;

// The calling thread's cipher context; its key schedule is made afresh by
// every call.
struct DesState {
    EVP_CIPHER_CTX* context = nullptr;
    ~DesState() { EVP_CIPHER_CTX_free(context); }
};

// DES lives in OpenSSL 3's legacy provider. It is loaded into a library
// context of our own, next to the default provider, so the process-wide
// default context is left as the program set it up. Never freed: threads may
// still encipher while the process ends.
const EVP_CIPHER* des_ecb() {
    static const EVP_CIPHER* cipher = [] {
        OSSL_LIB_CTX* library = OSSL_LIB_CTX_new();
        if (library == nullptr) return static_cast<EVP_CIPHER*>(nullptr);
        if (OSSL_PROVIDER_load(library, "legacy") == nullptr ||
            OSSL_PROVIDER_load(library, "default") == nullptr) {
            return static_cast<EVP_CIPHER*>(nullptr);
        }
        return EVP_CIPHER_fetch(library, "DES-ECB", nullptr);
    }();
    return cipher;
}

void decode_failure(const char* reason) {
    err_add_error(0x1003);  // GEN DEC "error decrypting encrypted string"
    err_add_error(ERR_GEN_GENERAL, reason);
}

uint16_t get_word(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void put_word(unsigned char* bytes, uint16_t word) {
    bytes[0] = static_cast<unsigned char>(word & 0xFF);
    bytes[1] = static_cast<unsigned char>(word >> 8);
}

// Key byte j is the phrase's character j (the phrase repeating) XOR j.
void make_key(const char* phrase, unsigned char key[kBlock]) {
    size_t length = std::strlen(phrase);
    for (int j = 0; j < kBlock; ++j) {
        key[j] = static_cast<unsigned char>(static_cast<unsigned char>(phrase[j % length]) ^ j);
    }
}

}  // namespace

VX_MODULE_FRAME(des, DesState, vx::kSlotDes)

namespace {

// Runs DES-ECB over size bytes (a multiple of 8) in place, no padding.
bool des_run(const char* phrase, unsigned char* bytes, int size, bool encipher) {
    DesState* state = des_local_vars();
    const EVP_CIPHER* cipher = des_ecb();
    if (state == nullptr || cipher == nullptr) {
        err_add_error(ERR_GEN_GENERAL, "DES cipher not available");
        return false;
    }
    if (state->context == nullptr) state->context = EVP_CIPHER_CTX_new();
    if (state->context == nullptr) {
        err_add_error(ERR_GEN_MEMORY, encipher ? "cv_desenc" : "cv_desdec", kModule, __LINE__);
        return false;
    }
    unsigned char key[kBlock];
    make_key(phrase, key);
    int out_length = 0;
    bool ok =
        EVP_CipherInit_ex2(state->context, cipher, key, nullptr, encipher ? 1 : 0, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(state->context, 0) == 1 &&
        EVP_CipherUpdate(state->context, bytes, &out_length, bytes, size) == 1 &&
        out_length == size;
    OPENSSL_cleanse(key, sizeof key);
    EVP_CIPHER_CTX_reset(state->context);
    if (!ok) err_add_error(ERR_GEN_GENERAL, "DES cipher failed");
    return ok;
}

}  // namespace

void cv_free(void* pointer_address) {
    auto** pointer = static_cast<void**>(pointer_address);
    if (pointer == nullptr) return;
    std::free(*pointer);
    *pointer = nullptr;
}

void cv_desfree(void* pointer_address) {
    cv_free(pointer_address);
}

int cv_desenc(const void* plain, int16_t plain_length, const char* key_phrase,
              unsigned char** cipher) {
    if (cipher != nullptr) *cipher = nullptr;
    if (cipher == nullptr || plain_length < 0 || (plain == nullptr && plain_length > 0) ||
        key_phrase == nullptr || key_phrase[0] == '\0') {
        err_add_error(ERR_GEN_PARAMS, "cv_desenc", cipher == nullptr ? "cipher" : "plain");
        return -1;
    }
    int length = plain_length;
    int size = (length + 4 + kBlock - 1) / kBlock * kBlock;
    auto* frame = static_cast<unsigned char*>(std::malloc(size));
    if (frame == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "cv_desenc", kModule, __LINE__);
        return -1;
    }
    put_word(frame, static_cast<uint16_t>(length));
    if (length > 0) std::memcpy(frame + 2, plain, length);
    put_word(frame + 2 + length, static_cast<uint16_t>(length ^ kCheckConstant));
    for (int j = length + 4; j < size; ++j) frame[j] = static_cast<unsigned char>(4 * j);
    if (!des_run(key_phrase, frame, size, true)) {
        std::free(frame);
        return -1;
    }
    *cipher = frame;
    return size;
}

int cv_desdec(const unsigned char* cipher, int32_t cipher_size, const char* key_phrase,
              unsigned char** plain) {
    if (plain != nullptr) *plain = nullptr;
    if (plain == nullptr || key_phrase == nullptr || key_phrase[0] == '\0' ||
        (cipher == nullptr && cipher_size > 0)) {
        err_add_error(ERR_GEN_PARAMS, "cv_desdec", plain == nullptr ? "plain" : "cipher");
        return -1;
    }
    // The size is checked whole: a frame of 64 KiB or more is refused rather
    // than cut to 16 bits.
    if (cipher_size <= 0 || cipher_size % kBlock != 0 || cipher_size > DES_MAX_CIPHER) {
        decode_failure("decoder size error");
        return -1;
    }
    auto* frame = static_cast<unsigned char*>(std::malloc(cipher_size));
    if (frame == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "cv_desdec", kModule, __LINE__);
        return -1;
    }
    std::memcpy(frame, cipher, cipher_size);
    if (!des_run(key_phrase, frame, cipher_size, false)) {
        std::free(frame);
        return -1;
    }
    int32_t length = get_word(frame);
    if (length + 4 > cipher_size) {
        std::free(frame);
        decode_failure("decoder original size error");
        return -1;
    }
    if (get_word(frame + 2 + length) != (length ^ kCheckConstant)) {
        std::free(frame);
        decode_failure("decoder crc error");
        return -1;
    }
    std::memmove(frame, frame + 2, length);
    *plain = frame;
    return length;
}

int nl_EncodeBlock(char* out, const unsigned char* bytes, int count) {
    if (out == nullptr) return 0;
    if (count < 0 || bytes == nullptr) count = 0;
    int characters = count < 2 ? 4 : 8 * count / 5 + 1;
    for (int c = 0; c < characters; ++c) {
        int value = 0;
        for (int b = 0; b < 5; ++b) {
            int bit = 5 * c + b;
            int byte = bit / 8;
            if (byte < count && ((bytes[byte] >> (bit % 8)) & 1)) value |= 1 << b;
        }
        out[c] = static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
    }
    out[characters] = '\0';
    return 0;
}

int nl_DecodeBlock(unsigned char* out, const char* text, int count) {
    if (out == nullptr || text == nullptr || count < 0) {
        err_add_error(ERR_GEN_PARAMS, "nl_DecodeBlock", out == nullptr ? "out" : "text");
        return -1;
    }
    int whole = static_cast<int>(5LL * count / 8);
    std::memset(out, 0, whole + 1);
    for (int c = 0; c < count; ++c) {
        char ch = text[c];
        int value;
        if (ch >= '0' && ch <= '9') {
            value = ch - '0';
        } else if (ch >= 'A' && ch <= 'V') {
            value = ch - 'A' + 10;
        } else {
            decode_failure("character outside the 5-bit alphabet");
            return -1;
        }
        for (int b = 0; b < 5; ++b) {
            int bit = 5 * c + b;
            if (bit / 8 > whole) break;
            if ((value >> b) & 1) out[bit / 8] |= static_cast<unsigned char>(1 << (bit % 8));
        }
    }
    return whole;
}
