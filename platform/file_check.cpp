// The file check: OpenSSL's GMAC (AES-128-GCM) with an all-zero key and
// nonce; the value is read from a copy of the context, so the check goes
// on after it.
#include "platform/file_check.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>

namespace vx::platform {

namespace {

// Keeps a running GMAC over the bytes fed in and gives it as lowercase hex. A null context marks a
// check that can give no value: a failed setup, copy or update leads to it, after which updates
// are ignored and the text is empty. Copies own separate contexts, so each can go on from the same
// point.
constexpr size_t kTagBytes = 16;

EVP_MAC* gmac() {
    // Fetched once, on first use, and kept for the life of the process; a failed fetch is kept
    // too, so later contexts are then null.
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "GMAC", nullptr);
    return mac;
}

EVP_MAC_CTX* fresh_context() {
    if (gmac() == nullptr) return nullptr;
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(gmac());
    static const unsigned char kKey[16] = {};
    static unsigned char nonce[12] = {};
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>("AES-128-GCM"),
                                         0),
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_IV, nonce, sizeof nonce),
        OSSL_PARAM_construct_end()};
    if (context != nullptr && EVP_MAC_init(context, kKey, sizeof kKey, params) == 1) return context;
    // Freeing null does nothing, so this path serves both a failed allocation and a failed init.
    EVP_MAC_CTX_free(context);
    return nullptr;
}

}  // namespace

FileCheck::FileCheck() : context_(fresh_context()) {}

FileCheck::~FileCheck() {
    EVP_MAC_CTX_free(context_);
}

FileCheck::FileCheck(const FileCheck& other)
    : context_(other.context_ != nullptr ? EVP_MAC_CTX_dup(other.context_) : nullptr) {}

FileCheck& FileCheck::operator=(const FileCheck& other) {
    if (this == &other) return *this;
    // If duplicating fails, this check ends up null rather than keeping its former value.
    EVP_MAC_CTX* copy = other.context_ != nullptr ? EVP_MAC_CTX_dup(other.context_) : nullptr;
    EVP_MAC_CTX_free(context_);
    context_ = copy;
    return *this;
}

void FileCheck::update(const void* data, size_t size) {
    if (context_ == nullptr || size == 0) return;
    if (EVP_MAC_update(context_, static_cast<const unsigned char*>(data), size) != 1) {
        EVP_MAC_CTX_free(context_);
        context_ = nullptr;  // a check that lost bytes must match nothing
    }
}

std::string FileCheck::hex() const {
    if (context_ == nullptr) return "";
    EVP_MAC_CTX* copy = EVP_MAC_CTX_dup(context_);
    unsigned char tag[kTagBytes];
    size_t length = 0;
    bool made = copy != nullptr && EVP_MAC_final(copy, tag, &length, sizeof tag) == 1 &&
                length == kTagBytes;
    EVP_MAC_CTX_free(copy);
    if (!made) return "";
    char text[2 * kTagBytes + 1];
    // Each terminator is overwritten by the next pair; the last pair starts at 30 and its
    // terminator fills index 32, the array's end.
    for (size_t i = 0; i < kTagBytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", tag[i]);
    return text;
}

}  // namespace vx::platform
