// Block compression and the per-thread compression state.
#include "wire/compress.h"

#include <cstring>
#include <string>
#include <vector>

#include "baselib.h"
#include "core/error_h.h"
#include "frame/module_frame.h"
#include "wire/ap_coder.h"
#include "wire/buffers.h"
#include "xferbase.h"

namespace {

struct CompressState {
    bool adaptive_initialised = false;
    int configured = zl::kMethodStored;
    int current = zl::kMethodStored;
    int busy = 0;
    std::vector<std::string> suffixes;
    bool has_suffixes = false;
    int compressor_restart = 0;
    int decompressor_restart = 1;
};

ZL_MODULE_FRAME(compress, CompressState)

CompressState& st() {
    static thread_local CompressState fallback;
    CompressState* s = compress_local_vars();
    return s != nullptr ? *s : fallback;
}

// Codes with method 0 or 1 into output (room for length bytes); the payload
// length, or length + 1 when the coder cannot make the block shorter. The
// coders write past the input's length before they give up, so they code
// into a scratch buffer of their own.
int code_dictionary(int method, const unsigned char* input, int length, unsigned char* output) {
    static thread_local std::vector<unsigned char> scratch(zl::kBlockSize + 16);
    int payload = length + 1;
    if (method == zl::kMethodLzhuf) {
        int written = lh_compress(input, length, scratch.data());
        if (written > 0 && written < length + 7) payload = written;
    } else {
        if (init_lzw_compress(input) == 2) return length + 1;
        int result = lzw_compress(input, length, scratch.data());
        if (result > 1 && result < length + 5) payload = result - 1;
    }
    if (payload >= length) return length + 1;
    std::memcpy(output, scratch.data(), static_cast<size_t>(payload));
    return payload;
}

int decode_dictionary(int method, const unsigned char* input, int length, unsigned char* output) {
    if (method == zl::kMethodLzhuf)
        return lh_uncompress_sized(input, length, output, zl::kBlockSize);
    // The LZW expander counts the method byte in the block's length, as the
    // compressor's result does. Its first code takes two bytes, which its
    // start reads without a length: a shorter block is damaged.
    if (length < 2) return -1;
    init_lzw_uncompress(input, length, output);
    return lzw_uncompress_sized(input, length + 1, output, zl::kBlockSize);
}

}  // namespace

namespace zl {

int zl_compress(const unsigned char* input, int length, unsigned char* output) {
    CompressState& s = st();
    s.busy = 1;
    int method = s.current;
    output[0] = static_cast<unsigned char>(method);
    int payload = length + 1;
    if (method == kMethodLzhuf || method == kMethodLzw) {
        payload = code_dictionary(method, input, length, output + 1);
        if (payload < 0) payload = length + 1;
    } else if (method == kMethodAdaptive) {
        int produced = 0;
        int status = 0;
        ap_compress(input, length, output + 1, &produced, &status, s.compressor_restart);
        s.compressor_restart = 0;
        payload = status == 0 ? length + 1 : produced;
    }
    if (method == kMethodStored || payload >= length + 1 || payload > length) {
        // Stored: the receiver restarts its adaptive model on this block,
        // and so does the sender for the block after it.
        output[0] = kMethodStored;
        if (length > 0 && input != output + 1)
            std::memcpy(output + 1, input, static_cast<size_t>(length));
        payload = length;
        s.compressor_restart = 1;
    }
    s.busy = 0;
    return payload + 1;
}

int zl_uncompress_view(const unsigned char* input, int length, unsigned char* output,
                       const unsigned char** plain) {
    *plain = output;
    if (length < 1 || input[0] != kMethodStored || length - 1 > kBlockSize)
        return zl_uncompress(input, length, output);
    CompressState& s = st();
    s.current = kMethodStored;
    s.decompressor_restart = 1;
    *plain = input + 1;
    return length - 1;
}

int zl_uncompress(const unsigned char* input, int length, unsigned char* output) {
    CompressState& s = st();
    if (length < 1) return -1;
    s.busy = 2;
    int method = input[0];
    s.current = method;
    int produced = -1;
    switch (method) {
        case kMethodLzhuf:
        case kMethodLzw:
            produced = decode_dictionary(method, input + 1, length - 1, output);
            if (produced > kBlockSize) produced = -1;
            break;
        case kMethodStored:
            if (length - 1 <= kBlockSize) {
                if (length > 1) std::memcpy(output, input + 1, static_cast<size_t>(length - 1));
                produced = length - 1;
            }
            s.decompressor_restart = 1;
            break;
        case kMethodAdaptive: {
            int count = 0;
            if (ap_decompress(input + 1, length - 1, output, kBlockSize, &count,
                              s.decompressor_restart)) {
                produced = count;
                s.decompressor_restart = 0;
            } else {
                s.decompressor_restart = 1;
            }
            break;
        }
        default:
            produced = -1;  // method 2 or above 4: not a block of this protocol
            break;
    }
    s.busy = 0;
    return produced;
}

void compress_init_adaptive() {
    CompressState& s = st();
    if (s.adaptive_initialised) return;
    s.adaptive_initialised = true;
    s.configured = kMethodStored;
    s.suffixes.clear();
    s.has_suffixes = false;
}

void compress_free_adaptive() {
    CompressState& s = st();
    ap_free();
    s.suffixes.clear();
    s.has_suffixes = false;
    s.adaptive_initialised = false;
    s.compressor_restart = 0;
    s.decompressor_restart = 1;
}

void compress_set_method(int method) {
    CompressState& s = st();
    s.configured = method;
    s.current = method;
}

void compress_set_current_method(int method) {
    st().current = method;
}

void compress_use_configured_method() {
    CompressState& s = st();
    s.current = s.configured;
}

int compress_get_current_method() {
    return st().current;
}

int compress_get_configured_method() {
    return st().configured;
}

void compress_set_adaptive_default() {
    CompressState& s = st();
    s.busy = 0;
    s.configured = kMethodAdaptive;
}

void compress_set_suffixes(const char* list) {
    CompressState& s = st();
    s.suffixes.clear();
    s.has_suffixes = list != nullptr;
    if (list == nullptr) return;
    cli_init_qual_iterator(list);
    std::vector<char> item(8192);
    while (cli_qual_iterator_next(item.data(), item.size())) s.suffixes.emplace_back(item.data());
}

bool compress_name_has_suffix(const char* name) {
    CompressState& s = st();
    if (!s.has_suffixes || name == nullptr) return false;
    size_t length = std::strlen(name);
    for (const std::string& suffix : s.suffixes) {
        if (suffix.empty() || suffix.size() > length) continue;
        if (std::memcmp(name + length - suffix.size(), suffix.data(), suffix.size()) == 0)
            return true;
    }
    return false;
}

}  // namespace zl
