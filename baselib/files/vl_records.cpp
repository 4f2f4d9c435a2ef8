// Length-prefixed records on C streams, and time stamps carried in typed
// messages.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselib/dir.h"
#include "baselib/gm_messages.h"
#include "gen_files_internal.h"

namespace {

// The length prefix is two bytes, so 65535 is the longest record it can describe.
constexpr int kMaxRecord = 0xFFFF;
constexpr size_t kSlack = 3;  // NUL bytes after the data, for text callers

// Puts the code in errno before the error call and returns 0, so a caller can return this result
// as its own failure.
int runtime_failure(int code) {
    errno = code;
    err_set_system_error(1);
    return 0;
}

// A short read: the stream's own error, or the record was cut off.
int short_read() {
    // errno is still 0 when fread met the end of the stream rather than an error; this relies on
    // the callers clearing errno before they read.
    return runtime_failure(errno != 0 ? errno : ENODATA);
}

}  // namespace

int gf_write_vl_line(FILE* stream, const void* data, int length) {
    if (stream == nullptr || length < 0 || length > kMaxRecord || (data == nullptr && length > 0)) {
        err_add_error(ERR_GEN_PARAMS, "gf_write_vl_line",
                      stream == nullptr ? "stream" : (data == nullptr ? "data" : "length"));
        return 0;
    }
    // High byte first: a length of 300 (0x012C) is stored as 0x01, 0x2C, which gf_read_vl_line
    // shifts back together.
    const unsigned char prefix[2] = {static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length & 0xFF)};
    errno = 0;
    if (std::fwrite(prefix, 1, 2, stream) != 2) return runtime_failure(errno != 0 ? errno : EIO);
    size_t size = static_cast<size_t>(length);
    // An empty record is the prefix alone, and data may be null for it.
    if (size > 0 && std::fwrite(data, 1, size, stream) != size) {
        return runtime_failure(errno != 0 ? errno : EIO);
    }
    return 1;
}

int gf_read_vl_line(FILE* stream, char** data, int* length) {
    if (data != nullptr) *data = nullptr;
    if (stream == nullptr || data == nullptr || length == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "gf_read_vl_line",
                      stream == nullptr ? "stream" : (data == nullptr ? "data" : "length"));
        return 0;
    }
    unsigned char prefix[2];
    errno = 0;
    size_t got = std::fread(prefix, 1, 2, stream);
    // The end is a success with *data null and *length untouched. An empty record differs from it:
    // it gives a non-null buffer and length 0.
    if (got == 0 && !std::ferror(stream)) return 1;  // the end of the records
    if (got != 2) return short_read();
    size_t size = (size_t{prefix[0]} << 8) | prefix[1];
    // On success the buffer passes to the caller, who releases it with free().
    char* buffer = static_cast<char*>(std::malloc(size + kSlack));
    if (buffer == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "gf_read_vl_line", "gen_files", __LINE__);
        return 0;
    }
    errno = 0;
    if (size > 0 && std::fread(buffer, 1, size, stream) != size) {
        // free() may change errno, so the read's code is kept across it.
        int code = errno;
        std::free(buffer);
        errno = code;
        return short_read();
    }
    std::memset(buffer + size, 0, kSlack);
    *data = buffer;
    *length = static_cast<int>(size);
    return 1;
}

// Fields 0, 1 and 2 are kind, low and high; get_gfs_from_message reads them back by the same
// indexes.
int add_gfs_to_message(int code, const gf_stamp* stamp) {
    if (stamp == nullptr) return 0;
    if (!gm_init_struct(code, 1) || !gm_add_char_to_message(0, static_cast<char>(stamp->kind)) ||
        !gm_add_long_to_message(1, static_cast<int32_t>(stamp->low)) ||
        !gm_add_long_to_message(2, static_cast<int32_t>(stamp->high))) {
        return 0;
    }
    return gm_close_struct();
}

int get_gfs_from_message(int code, gf_stamp* stamp) {
    if (stamp == nullptr) return 0;
    char kind = 0;
    int32_t low = 0;
    int32_t high = 0;
    gm_start_struct(code);
    bool found =
        gm_get_char_param(0, &kind) && gm_get_long_param(1, &low) && gm_get_long_param(2, &high);
    // The structure is stopped whether or not the fields were found, and the stamp is written only
    // when all three were.
    gm_stop_struct();
    if (!found) return 0;
    stamp->kind = static_cast<uint8_t>(kind);
    stamp->low = static_cast<uint32_t>(low);
    stamp->high = static_cast<uint32_t>(high);
    return 1;
}
