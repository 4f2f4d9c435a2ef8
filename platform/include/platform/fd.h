// Descriptor helpers shared by the platform layers and the foundation
// library: an owning descriptor and whole-buffer reads and writes that
// resume after signals and short transfers.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace vx::platform {

// Saves errno across clean-up calls that might change it.
class ErrnoKeeper {
  public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

  private:
    int saved_;
};

// Owns one descriptor; closing it leaves errno alone.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Writes all of `size` bytes; false with errno set (EIO for a write that
// took nothing).
bool write_all(int fd, const void* data, size_t size);
// The same at a file position (pwrite), for descriptors shared by threads.
bool pwrite_all(int fd, const void* data, size_t size, off_t offset);
// Reads until `size` bytes or the end of the file; the count read, or -1.
ssize_t read_full(int fd, void* data, size_t size);
// The same at a file position (pread).
ssize_t pread_full(int fd, void* data, size_t size, off_t offset);

}  // namespace vx::platform
