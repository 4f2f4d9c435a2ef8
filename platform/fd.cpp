// Descriptor helpers.
#include "platform/fd.h"

#include <unistd.h>

namespace vx::platform {

// Moves whole buffers through system calls that may transfer less than asked, and replaces owned
// descriptors. The transfer loops share one pattern: a call interrupted before moving anything is
// repeated, and a partial transfer resumes where it stopped. The writers return true only once
// every byte is accepted; the readers return a count, which falls short of the size only at end of
// file.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ErrnoKeeper keep;
        close(fd_);
    }
    fd_ = fd;
}

bool write_all(int fd, const void* data, size_t size) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t put = write(fd, at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A call that returns 0 sets no errno, so EIO gives the caller a reason, and leaving
            // here keeps the loop from spinning.
            if (put == 0) errno = EIO;
            return false;
        }
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool pwrite_all(int fd, const void* data, size_t size, off_t offset) {
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t put = pwrite(fd, at, size, offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        at += put;
        offset += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

ssize_t read_full(int fd, void* data, size_t size) {
    auto* at = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, at + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

ssize_t pread_full(int fd, void* data, size_t size, off_t offset) {
    auto* at = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        // With size 10 and offset 100, a first read of 4 bytes is followed by one for 6 bytes at
        // 104.
        ssize_t got = pread(fd, at + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace vx::platform
