// C streams on names of any length, and whole files read into a buffer.
//
// Every stream is opened close-on-exec: children that the process runner
// starts never inherit one. A created file is readable and writable (0666
// less the umask).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gen_files_internal.h"

namespace vx::gf {

namespace {

struct StreamMode {
    int flags = 0;
    char base[3] = {};  // what fdopen is told: "r", "w+", ...
};

bool parse_mode(const char* mode, StreamMode& parsed) {
    if (mode == nullptr) return false;
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            parsed.flags = plus ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            parsed.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            parsed.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            return false;
    }
    if (std::strchr(mode, 'x') != nullptr) parsed.flags |= O_EXCL;
    parsed.flags |= O_CLOEXEC;
    parsed.base[0] = mode[0];
    parsed.base[1] = plus ? '+' : '\0';
    return true;
}

FILE* open_stream(const char* name, const char* mode) {
    StreamMode parsed;
    if (name == nullptr || !parse_mode(mode, parsed)) {
        errno = EINVAL;
        return nullptr;
    }
    AtPath at;
    if (!at.open(name)) return nullptr;
    int fd;
    do {
        fd = ::openat(at.dir(), at.leaf(), parsed.flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    FILE* stream = ::fdopen(fd, parsed.base);
    if (stream == nullptr) {
        int code = errno;
        ::close(fd);
        errno = code;
    }
    return stream;
}

}  // namespace

}  // namespace vx::gf

FILE* gf_noninheritfopen(const char* name, const char* mode) {
    return vx::gf::open_stream(name, mode);
}

FILE* gf_noninherit_wfopen(const char* name, const char* mode) {
    return vx::gf::open_stream(name, mode);
}

FILE* gf_fopen(const char* name, const char* mode) {
    FILE* stream = vx::gf::open_stream(name, mode);
    if (stream == nullptr) {
        err_add_system_error(0);
        err_add_error(GF_ERR_OPEN, name != nullptr ? name : "NULL");
    }
    return stream;
}

int gf_fclose(FILE* stream) {
    if (stream == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "gf_fclose", "stream");
        return 0;
    }
    if (std::fclose(stream) != 0) {
        err_add_system_error(0);
        return 0;
    }
    return 1;
}

namespace vx::gf {

namespace {

// Text mode reads CR LF as LF.
size_t drop_carriage_returns(char* text, size_t length) {
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') continue;
        text[kept++] = text[i];
    }
    text[kept] = '\0';
    return kept;
}

bool plain_size(const char* name, int64_t& size) {
    char text[GF_SIZE_TEXT_SIZE];
    if (!gf_get_plain_file_size(name, text)) {
        GF_TRACE("gf_plain_file_to_buffer() - no size for <%s>\n", name);
        return false;
    }
    return parse_length(text, size);
}

// Reads the whole stream into the buffer; 0 bytes is a failure.
bool read_whole(FILE* stream, char* buffer, int64_t size, size_t& got) {
    got = std::fread(buffer, 1, static_cast<size_t>(size), stream);
    if (got > 0) return true;
    if (!std::ferror(stream)) errno = ENODATA;
    return false;
}

}  // namespace

}  // namespace vx::gf

int gf_plain_file_to_buffer(const char* name, int mode, char** buffer, int32_t* length) {
    if (name == nullptr || buffer == nullptr || length == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "gf_plain_file_to_buffer",
                      name == nullptr     ? "filename"
                      : buffer == nullptr ? "buffer"
                                          : "buffer_size");
        return 0;
    }
    *buffer = nullptr;
    *length = 0;
    int64_t size = 0;
    if (!vx::gf::plain_size(name, size)) return 0;
    if (size >= INT32_MAX) {
        errno = EFBIG;  // the length is handed out as a 32-bit count
        err_add_system_error(0);
        err_add_error(GF_ERR_READ, name);
        return 0;
    }
    char* data = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
    if (data == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "gf_plain_file_to_buffer", "gen_files", __LINE__);
        return 0;
    }
    FILE* stream = gf_noninherit_wfopen(name, mode == 1 ? "rb" : "r");
    if (stream == nullptr) {
        err_add_system_error(0);
        err_add_error(vx::gf::kCnfFile, name);
        std::free(data);
        return 0;
    }
    size_t got = 0;
    bool read = vx::gf::read_whole(stream, data, size, got);
    if (!read) {
        err_add_system_error(0);
        err_add_error(GF_ERR_READ, name);
    }
    std::fclose(stream);
    if (!read) {
        std::free(data);
        return 0;
    }
    if (mode != 1) got = vx::gf::drop_carriage_returns(data, got);
    *buffer = data;
    *length = static_cast<int32_t>(got);
    return 1;
}
