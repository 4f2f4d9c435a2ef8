// The cyclic file: a queue of variable-length buffers in a ring between
// byte 1000 and byte S of a file, shared by processes under a lock file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xferbase.h"

struct cyc_file_handle {
    std::string path;
    int buffers_left = 0;
};

namespace {

constexpr uint32_t kFormat = 1;
constexpr uint32_t kHeaderLength = 36;
constexpr uint32_t kDataStart = 1000;
constexpr uint32_t kMinimumSize = 2000;
constexpr uint32_t kLargestSize = 0x7FFFFFFF;
constexpr size_t kChunk = 100000;

enum { kErrOpen = 0x1006, kErrRead = 0x1007, kErrWrite = 0x1008, kErrSeek = 0x1009 };

struct Header {
    uint32_t format = kFormat;
    uint32_t length = kHeaderLength;
    uint32_t size = 0;  // S: the data area ends here
    uint32_t extension = 0;
    uint32_t head_position = kDataStart;
    uint32_t head_number = 1;
    uint32_t tail_position = kDataStart;
    uint32_t tail_number = 1;
    uint32_t extended = 0;

    uint32_t area() const { return size - kDataStart; }
    uint32_t free_space() const {
        if (tail_position < head_position) return head_position - tail_position;
        return area() - (tail_position - head_position);
    }
    uint32_t used() const { return area() - free_space(); }
    bool empty() const { return head_number == tail_number; }
};

bool fail_text(const char* text) {
    err_add_error(ERR_GEN_GENERAL, text);
    return false;
}

// The lock file "<path>.lock": held for one operation, released by
// closing it (or by the holder's death), left on disk.
class Lock {
  public:
    explicit Lock(const std::string& path) {
        std::string name = path + ".lock";
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            err_add_system_error(0);
            err_add_error(kErrOpen, name.c_str());
            return;
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        while (fcntl(fd_, F_OFD_SETLKW, &lock) != 0) {
            if (errno == EINTR) continue;
            err_add_system_error(0);
            err_add_error(kErrOpen, name.c_str());
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~Lock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

class File {
  public:
    explicit File(const std::string& path) : path_(path) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool open(int flags = O_RDWR) {
        fd_ = ::open(path_.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) return true;
        err_add_system_error(0);
        err_add_error(kErrOpen, path_.c_str());
        return false;
    }

    bool read_at(uint64_t offset, void* data, size_t size) {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            ssize_t done = ::pread(fd_, p, size, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                if (done == 0) errno = EIO;
                err_add_system_error(0);
                err_add_error(kErrRead, path_.c_str());
                return false;
            }
            p += done;
            size -= static_cast<size_t>(done);
            offset += static_cast<uint64_t>(done);
        }
        return true;
    }

    bool write_at(uint64_t offset, const void* data, size_t size) {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t done = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                err_add_system_error(0);
                err_add_error(kErrWrite, path_.c_str());
                return false;
            }
            p += done;
            size -= static_cast<size_t>(done);
            offset += static_cast<uint64_t>(done);
        }
        return true;
    }

    // The header, refused when its fields cannot describe a sound ring.
    bool read_header(Header* header) {
        unsigned char raw[kHeaderLength];
        if (!read_at(0, raw, sizeof raw)) return false;
        uint32_t* fields[] = {&header->format,        &header->length,        &header->size,
                              &header->extension,     &header->head_position, &header->head_number,
                              &header->tail_position, &header->tail_number,   &header->extended};
        for (int i = 0; i < 9; ++i) {
            const unsigned char* p = raw + 4 * i;
            *fields[i] =
                uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        }
        bool sound = header->size >= kMinimumSize && header->size <= kLargestSize &&
                     in_ring(*header, header->head_position) &&
                     in_ring(*header, header->tail_position) &&
                     header->tail_number - header->head_number <= header->area();
        if (sound) return true;
        err_add_error(kErrRead, path_.c_str());
        return false;
    }

    bool write_header(const Header& header) {
        unsigned char raw[kHeaderLength];
        const uint32_t fields[] = {header.format,        header.length,        header.size,
                                   header.extension,     header.head_position, header.head_number,
                                   header.tail_position, header.tail_number,   header.extended};
        for (int i = 0; i < 9; ++i) {
            for (int k = 0; k < 4; ++k)
                raw[4 * i + k] = static_cast<unsigned char>(fields[i] >> (8 * k));
        }
        return write_at(0, raw, sizeof raw);
    }

    // Makes the file S + 1 bytes long, the last one a zero byte.
    bool set_size(uint32_t size) {
        if (::ftruncate(fd_, static_cast<off_t>(size) + 1) != 0) {
            err_add_system_error(0);
            err_add_error(kErrWrite, path_.c_str());
            return false;
        }
        return true;
    }

    // Reads or writes `size` bytes of the ring at `position`, wrapping at S.
    bool ring_read(const Header& h, uint32_t position, void* data, uint32_t size) {
        if (position == h.size) position = kDataStart;
        uint32_t first = std::min(size, h.size - position);
        auto* p = static_cast<char*>(data);
        return read_at(position, p, first) &&
               (first == size || read_at(kDataStart, p + first, size - first));
    }
    bool ring_write(const Header& h, uint32_t position, const void* data, uint32_t size) {
        if (position == h.size) position = kDataStart;
        uint32_t first = std::min(size, h.size - position);
        const auto* p = static_cast<const char*>(data);
        return write_at(position, p, first) &&
               (first == size || write_at(kDataStart, p + first, size - first));
    }

    // Copies a region in chunks; overlapping moves go the safe way.
    bool move(uint64_t from, uint64_t to, uint64_t size) {
        std::vector<char> chunk(std::min<uint64_t>(size, kChunk));
        if (to <= from) {
            for (uint64_t done = 0; done < size;) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size - done));
                if (!read_at(from + done, chunk.data(), n) || !write_at(to + done, chunk.data(), n))
                    return false;
                done += n;
            }
            return true;
        }
        for (uint64_t left = size; left > 0;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, left));
            left -= n;
            if (!read_at(from + left, chunk.data(), n) || !write_at(to + left, chunk.data(), n))
                return false;
        }
        return true;
    }

    bool sync() { return fsync(fd_) == 0; }
    const std::string& path() const { return path_; }

    static bool in_ring(const Header& h, uint32_t position) {
        // A buffer that ends exactly at S leaves its position at S.
        return position >= kDataStart && position <= h.size;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

uint32_t advance(const Header& h, uint32_t position, uint32_t count) {
    if (position == h.size) position = kDataStart;
    uint64_t next = uint64_t{position} + count;
    if (next > h.size) next = kDataStart + (next - h.size);
    return static_cast<uint32_t>(next);
}

// The length field of the buffer at `position`, checked against the data.
bool read_length(File& file, const Header& h, uint32_t position, uint32_t* length) {
    unsigned char raw[4];
    if (!file.ring_read(h, position, raw, 4)) return false;
    *length =
        uint32_t{raw[0]} | uint32_t{raw[1]} << 8 | uint32_t{raw[2]} << 16 | uint32_t{raw[3]} << 24;
    if (*length + uint64_t{4} > h.used()) {
        err_add_error(kErrRead, file.path().c_str());
        return false;
    }
    return true;
}

bool check_handle(cyc_file_handle* handle) {
    if (handle != nullptr && !handle->path.empty()) return true;
    err_add_error(ERR_GEN_PARAMS, "cyc_file", "handle");
    return false;
}

// Runs body(file, header) under the lock with the file open; the header
// is written back when body says it changed.
template <typename Body>
int locked(cyc_file_handle* handle, Body body) {
    if (!check_handle(handle)) return 0;
    Lock lock(handle->path);
    if (!lock.held()) return 0;
    File file(handle->path);
    Header header;
    if (!file.open() || !file.read_header(&header)) return 0;
    bool changed = false;
    if (!body(file, header, &changed)) return 0;
    return !changed || file.write_header(header) ? 1 : 0;
}

bool grow_in_place(File& file, Header& h, uint32_t new_size) {
    uint32_t old_size = h.size;
    if (!file.set_size(new_size)) return false;
    uint32_t room = new_size - old_size;
    if (!h.empty() && h.tail_position < h.head_position && h.tail_position > kDataStart) {
        uint32_t wrapped = h.tail_position - kDataStart;
        if (wrapped <= room) {
            if (!file.move(kDataStart, old_size, wrapped)) return false;
            h.tail_position = old_size + wrapped;
        } else {
            if (!file.move(kDataStart, old_size, room) ||
                !file.move(kDataStart + room, kDataStart, wrapped - room))
                return false;
            h.tail_position -= room;
        }
    } else if (!h.empty() && h.tail_position == kDataStart && h.head_position > kDataStart) {
        h.tail_position = old_size;  // the next buffer goes into the new room
    }
    if (h.empty()) h.head_position = h.tail_position = kDataStart;
    h.size = new_size;
    return true;
}

bool shrink_in_place(File& file, Header& h, uint32_t new_size) {
    if (h.used() > new_size - kDataStart)
        return fail_text("cyc_file_realloc_file - new size is smaller than current file content");
    if (h.empty()) {
        h.head_position = h.tail_position = kDataStart;
    } else if (h.head_position < h.tail_position) {
        uint32_t used = h.tail_position - h.head_position;
        if (h.head_position >= new_size) {
            if (!file.move(h.head_position, kDataStart, used)) return false;
            h.head_position = kDataStart;
            h.tail_position = kDataStart + used;
        } else if (h.tail_position > new_size) {
            uint32_t beyond = h.tail_position - new_size;
            if (!file.move(new_size, kDataStart, beyond)) return false;
            h.tail_position = kDataStart + beyond;
        } else if (h.tail_position == new_size) {
            h.tail_position = kDataStart;
        }
    } else {
        uint32_t head_part = h.size - h.head_position;
        if (!file.move(h.head_position, new_size - head_part, head_part)) return false;
        h.head_position = new_size - head_part;
    }
    h.size = new_size;
    return file.set_size(new_size);
}

bool sync_directory(const std::string& path) {
    std::string directory = path.substr(0, path.find_last_of('/') + 1);
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Copies every buffer into "<path>.tmp" of the new size, then renames it
// over the file: the queue is never without a file.
bool rebuild(File& file, Header& h, uint32_t new_size, uint32_t extension) {
    if (h.used() > new_size - kDataStart)
        return fail_text("cyc_file_realloc_file - new size is smaller than current file content");
    std::string temp_name = file.path() + ".tmp";
    File temp(temp_name);
    if (!temp.open(O_RDWR | O_CREAT | O_TRUNC) || !temp.set_size(new_size)) return false;
    Header fresh;
    fresh.format = h.format;
    fresh.size = new_size;
    fresh.extension = extension;
    fresh.head_number = fresh.tail_number = h.head_number;
    uint32_t position = h.head_position;
    std::vector<char> data;
    for (uint32_t number = h.head_number; number != h.tail_number; ++number) {
        uint32_t length = 0;
        if (!read_length(file, h, position, &length)) return false;
        data.resize(length + 4);
        if (!file.ring_read(h, position, data.data(), length + 4)) return false;
        if (!temp.ring_write(fresh, fresh.tail_position, data.data(), length + 4)) return false;
        fresh.tail_position = advance(fresh, fresh.tail_position, length + 4);
        ++fresh.tail_number;
        position = advance(h, position, length + 4);
    }
    if (!temp.write_header(fresh) || !temp.sync()) return false;
    if (::rename(temp_name.c_str(), file.path().c_str()) != 0) {
        err_add_system_error(0);
        return fail_text("cannot rename file");
    }
    sync_directory(file.path());
    h = fresh;
    return true;
}

bool valid_size(uint32_t size) {
    if (size < kMinimumSize) return fail_text("file size is below minimum");
    if (size > kLargestSize) {
        err_add_error(ERR_GEN_PARAMS, "cyc_file", "size");
        return false;
    }
    return true;
}

}  // namespace

int cyc_file_allocate_handle(cyc_file_handle** handle) {
    if (handle == nullptr) return 0;
    *handle = new (std::nothrow) cyc_file_handle;
    if (*handle == nullptr) {
        err_add_error(ERR_GEN_MEMORY, "cyc_file_allocate_handle", "cyc_file", __LINE__);
        return 0;
    }
    return 1;
}

int cyc_file_free_handle(cyc_file_handle* handle) {
    delete handle;
    return 1;
}

int cyc_file_init_handle(cyc_file_handle* handle, const char* path, uint32_t size,
                         uint32_t extension) {
    if (handle == nullptr || path == nullptr || *path == '\0') {
        err_add_error(ERR_GEN_PARAMS, "cyc_file_init_handle", "path");
        return 0;
    }
    handle->path = path;
    Lock lock(handle->path);
    if (!lock.held()) return 0;
    struct stat status {};
    if (::stat(path, &status) == 0) return 1;
    if (!valid_size(size)) return 0;
    File file(handle->path);
    Header header;
    header.size = size;
    header.extension = extension;
    if (!file.open(O_RDWR | O_CREAT | O_EXCL) || !file.set_size(size) || !file.write_header(header))
        return 0;
    return 1;
}

int cyc_file_write_buffer_to_file(cyc_file_handle* handle, const void* data, uint32_t length,
                                  int* extended) {
    if (extended != nullptr) *extended = 0;
    if (data == nullptr && length > 0) return 0;
    return locked(handle, [&](File& file, Header& h, bool* changed) {
        if (uint64_t{h.free_space()} <= uint64_t{length} + 4 && h.extension > 0) {
            uint64_t grown = uint64_t{h.size} + h.extension;
            if (grown > kLargestSize || !grow_in_place(file, h, static_cast<uint32_t>(grown)))
                return false;
            h.extended = 1;
            *changed = true;
            if (extended != nullptr) *extended = 1;
        }
        if (uint64_t{h.free_space()} <= uint64_t{length} + 4) {
            new_dbg_str(1u << 31, "no space in file <%s> to write buffer with len <%d> bytes\n",
                        handle->path.c_str(), static_cast<int>(length));
            return fail_text("cyc_file_write_buffer_to_file - not enough space in file");
        }
        unsigned char prefix[4];
        for (int k = 0; k < 4; ++k) prefix[k] = static_cast<unsigned char>(length >> (8 * k));
        if (!file.ring_write(h, h.tail_position, prefix, 4)) return false;
        uint32_t data_position = advance(h, h.tail_position, 4);
        if (length > 0 && !file.ring_write(h, data_position, data, length)) return false;
        h.tail_position = advance(h, data_position, length);
        ++h.tail_number;
        *changed = true;
        return true;
    });
}

int cyc_file_read_buffer_from_file(cyc_file_handle* handle, void** buffer, uint32_t* length) {
    if (buffer == nullptr || length == nullptr) return 0;
    *buffer = nullptr;
    *length = 0;
    return locked(handle, [&](File& file, Header& h, bool* changed) {
        handle->buffers_left = static_cast<int>(h.tail_number - h.head_number);
        if (h.empty()) return true;
        uint32_t size = 0;
        if (!read_length(file, h, h.head_position, &size)) return false;
        void* data = std::malloc(size > 0 ? size : 1);
        if (data == nullptr) {
            err_add_error(ERR_GEN_MEMORY, "cyc_file_read_buffer_from_file", "cyc_file", __LINE__);
            return false;
        }
        uint32_t data_position = advance(h, h.head_position, 4);
        if (size > 0 && !file.ring_read(h, data_position, data, size)) {
            std::free(data);
            return false;
        }
        h.head_position = advance(h, data_position, size);
        ++h.head_number;
        *buffer = data;
        *length = size;
        *changed = true;
        return true;
    });
}

int cyc_file_buffers_left(cyc_file_handle* handle) {
    return handle != nullptr ? handle->buffers_left : 0;
}

int cyc_file_read_specific_buffer(cyc_file_handle* handle, uint32_t number, void** buffer,
                                  uint32_t* length, uint32_t* position) {
    if (buffer == nullptr || length == nullptr) return 0;
    *buffer = nullptr;
    *length = 0;
    return locked(handle, [&](File& file, Header& h, bool*) {
        if (number < h.head_number || number >= h.tail_number)
            return fail_text("cyc_file_read_specific_buffer - buffer num is not in file");
        uint32_t at = h.head_position;
        uint32_t size = 0;
        for (uint32_t n = h.head_number;; ++n) {
            if (!read_length(file, h, at, &size)) return false;
            if (n == number) break;
            at = advance(h, at, size + 4);
        }
        void* data = std::malloc(size > 0 ? size : 1);
        if (data == nullptr) return false;
        if (size > 0 && !file.ring_read(h, advance(h, at, 4), data, size)) {
            std::free(data);
            return false;
        }
        *buffer = data;
        *length = size;
        if (position != nullptr) *position = at;
        return true;
    });
}

int cyc_file_remove_oldest_buffers(cyc_file_handle* handle, uint32_t count) {
    return locked(handle, [&](File& file, Header& h, bool* changed) {
        for (uint32_t i = 0; i < count && !h.empty(); ++i) {
            uint32_t size = 0;
            if (!read_length(file, h, h.head_position, &size)) return false;
            h.head_position = advance(h, h.head_position, size + 4);
            ++h.head_number;
            *changed = true;
        }
        return true;
    });
}

int cyc_file_realloc(cyc_file_handle* handle, uint32_t new_size, uint32_t extension, int in_place) {
    if (!valid_size(new_size)) return 0;
    return locked(handle, [&](File& file, Header& h, bool* changed) {
        if (!in_place) return rebuild(file, h, new_size, extension);  // the header is written
        bool ok = new_size >= h.size ? grow_in_place(file, h, new_size)
                                     : shrink_in_place(file, h, new_size);
        if (!ok) return false;
        h.extension = extension;
        *changed = true;
        return true;
    });
}

int cyc_file_realloc_file(cyc_file_handle* handle, uint32_t new_size, uint32_t extension,
                          int in_place) {
    return cyc_file_realloc(handle, new_size, extension, in_place);
}

int cyc_file_was_file_extended(cyc_file_handle* handle, int* flag) {
    if (flag == nullptr) return 0;
    return locked(handle, [&](File&, Header& h, bool*) {
        *flag = h.extended != 0;
        return true;
    });
}

int cyc_file_get_free_space(cyc_file_handle* handle, uint32_t* free_space) {
    if (free_space == nullptr) return 0;
    return locked(handle, [&](File&, Header& h, bool*) {
        *free_space = h.free_space();
        return true;
    });
}

int cyc_file_get_size(cyc_file_handle* handle, uint32_t* size, uint32_t* extension) {
    if (size == nullptr || extension == nullptr) return 0;
    return locked(handle, [&](File&, Header& h, bool*) {
        *size = h.size;
        *extension = h.extension;
        return true;
    });
}

int cyc_file_get_pointers(cyc_file_handle* handle, uint32_t* head_number, uint32_t* head_position,
                          uint32_t* tail_number, uint32_t* tail_position) {
    if (head_number == nullptr || head_position == nullptr || tail_number == nullptr ||
        tail_position == nullptr)
        return 0;
    return locked(handle, [&](File&, Header& h, bool*) {
        *head_number = h.head_number;
        *head_position = h.head_position;
        *tail_number = h.tail_number;
        *tail_position = h.tail_position;
        return true;
    });
}

int cyc_file_set_pointers(cyc_file_handle* handle, uint32_t head_number, uint32_t head_position,
                          uint32_t tail_number, uint32_t tail_position) {
    return locked(handle, [&](File&, Header& h, bool* changed) {
        Header next = h;
        next.head_number = head_number;
        next.head_position = head_position;
        next.tail_number = tail_number;
        next.tail_position = tail_position;
        if (!File::in_ring(next, head_position) || !File::in_ring(next, tail_position) ||
            tail_number - head_number > next.area()) {
            err_add_error(ERR_GEN_PARAMS, "cyc_file_set_pointers", "pointers");
            return false;
        }
        h = next;
        *changed = true;
        return true;
    });
}

int cyc_file_reset_file(cyc_file_handle* handle) {
    return locked(handle, [&](File&, Header& h, bool* changed) {
        h.head_position = h.tail_position = kDataStart;
        h.head_number = h.tail_number = 1;
        *changed = true;
        return true;
    });
}
