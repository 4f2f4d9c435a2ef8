// Unique-id bitmap files.
//
// Layout (little-endian): version i16, reserved i16, current id, size, wrap
// range, free in wrap, percent to wrap (i32 each), 100 reserved bytes, then
// the bitmap from offset 124: id n is bit n % 8 of byte 124 + n / 8. A new
// file ends with one zero byte at size / 8 + 134.
#include "baselib/uid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "baselib/errors.h"
#include "baselib/utilities.h"
#include "byte_order.h"
#include "platform/fd.h"

struct uid_bitmap {
    int fd = -1;
    unsigned char header[UID_HEADER_SIZE] = {};
    std::string name;
    int key = 0;
    bool locked = true;  // false: opened without the lock ("unsafe")
};

namespace {

enum HeaderField : size_t {
    kVersion = 0,
    kCurrent = 4,
    kSize = 8,
    kWrapRange = 12,
    kFreeInWrap = 16,
    kPercentToWrap = 20,
};

constexpr off_t kBitmapOffset = UID_HEADER_SIZE;
constexpr size_t kChunk = 4096;

struct Defaults {
    std::atomic<int> version{1};
    std::atomic<long> current{1};
    std::atomic<long> size{999999};
    std::atomic<long> wrap_range{9999};
    std::atomic<long> free_in_wrap{9999};
    std::atomic<long> percent_to_wrap{70};
};

Defaults& defaults() {
    static Defaults& values = *new Defaults;
    return values;
}

void put32(unsigned char* at, int32_t value) {
    vx::bytes::put32_le(at, static_cast<uint32_t>(value));
}

int32_t get32(const unsigned char* at) {
    return static_cast<int32_t>(vx::bytes::get32_le(at));
}

void file_error(int code, const std::string& name, bool system) {
    if (system) err_add_system_error(0);
    err_add_error(code, name.c_str());
}

bool read_exact(const uid_bitmap* bitmap, void* data, size_t size, off_t offset) {
    errno = 0;
    // A short count with errno untouched means the file ended early: there
    // is no system text to push then.
    ssize_t got = vx::platform::pread_full(bitmap->fd, data, size, offset);
    if (got == static_cast<ssize_t>(size)) return true;
    file_error(ERR_GEN_ERRREAD, bitmap->name, got < 0);
    return false;
}

bool write_exact(const uid_bitmap* bitmap, const void* data, size_t size, off_t offset) {
    errno = 0;
    if (vx::platform::pwrite_all(bitmap->fd, data, size, offset)) return true;
    file_error(ERR_GEN_ERRWRITE, bitmap->name, errno != 0);
    return false;
}

off_t byte_offset(long id) {
    return kBitmapOffset + static_cast<off_t>(id / 8);
}

unsigned char bit_of(long id) {
    return static_cast<unsigned char>(1u << (id % 8));
}

// Builds a new file beside the target and links it into place, so that no
// process ever opens a half-written bitmap and a file that another process
// made meanwhile is kept.
bool create_file(const std::string& name, long size) {
    const Defaults& d = defaults();
    if (size < 1 || size > INT32_MAX - 8) {
        err_add_error(ERR_GEN_PARAMS, "uid_open_bitmap", "size");
        return false;
    }
    unsigned char header[UID_HEADER_SIZE] = {};
    header[kVersion] = static_cast<unsigned char>(d.version.load());
    header[kVersion + 1] = static_cast<unsigned char>(d.version.load() >> 8);
    put32(header + kCurrent, static_cast<int32_t>(d.current.load()));
    put32(header + kSize, static_cast<int32_t>(size));
    put32(header + kWrapRange, static_cast<int32_t>(d.wrap_range.load()));
    put32(header + kFreeInWrap, static_cast<int32_t>(d.free_in_wrap.load()));
    put32(header + kPercentToWrap, static_cast<int32_t>(d.percent_to_wrap.load()));

    std::string temp = name + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        file_error(ERR_GEN_ERRCREAT, name, true);
        return false;
    }
    uid_bitmap scratch;
    scratch.fd = fd;
    scratch.name = name;
    const unsigned char end = 0;
    bool written = write_exact(&scratch, header, sizeof header, 0) &&
                   write_exact(&scratch, &end, 1, static_cast<off_t>(size / 8 + 134));
    bool synced = written && fsync(fd) == 0;
    if (written && !synced) file_error(ERR_GEN_ERRWRITE, name, true);
    close(fd);
    bool linked = synced && (link(temp.c_str(), name.c_str()) == 0 || errno == EEXIST);
    if (synced && !linked) file_error(ERR_GEN_ERRCREAT, name, true);
    unlink(temp.c_str());
    return linked;
}

bool create_if_missing(const std::string& name, int key) {
    if (access(name.c_str(), F_OK) == 0) return true;
    if (!cv_sem_wait(key)) return false;
    bool created = create_file(name, defaults().size.load());
    cv_sem_release(key);
    return created;
}

// The lock is re-initialised before each wait: cheap when the thread already
// knows the key, and it keeps the bitmap usable after another bitmap of the
// same key closed this thread's use of it.
bool take_lock(const uid_bitmap* bitmap) {
    return cv_sem_init(bitmap->key) && cv_sem_wait(bitmap->key);
}

bool refresh_header(uid_bitmap* bitmap, int32_t* size) {
    if (!read_exact(bitmap, bitmap->header, UID_HEADER_SIZE, 0)) return false;
    *size = get32(bitmap->header + kSize);
    if (*size >= 1 && *size <= INT32_MAX - 8) return true;
    file_error(ERR_GEN_ERRREAD, bitmap->name, false);
    return false;
}

// Scans ids first..last (ascending, within 1..size) for a clear bit and sets
// it. Gives the id, 0 when all are taken, -1 on a file failure.
long claim_in_range(const uid_bitmap* bitmap, long first, long last) {
    unsigned char chunk[kChunk];
    long chunk_start = -1;  // id / 8 of chunk[0]
    size_t chunk_bytes = 0;
    for (long id = first; id <= last;) {
        long byte = id / 8;
        if (chunk_start < 0 || byte >= chunk_start + static_cast<long>(chunk_bytes)) {
            long last_byte = last / 8;
            size_t wanted = static_cast<size_t>(std::min<long>(kChunk, last_byte - byte + 1));
            chunk_start = byte;
            errno = 0;
            ssize_t got = vx::platform::pread_full(bitmap->fd, chunk, wanted, byte_offset(id));
            if (got <= 0) {
                // The bitmap ends before the size in its header: a damaged file.
                file_error(ERR_GEN_ERRREAD, bitmap->name, got < 0);
                return -1;
            }
            chunk_bytes = static_cast<size_t>(got);
        }
        unsigned char& value = chunk[byte - chunk_start];
        if (value == 0xFF) {
            id = (byte + 1) * 8;
            continue;
        }
        if ((value & bit_of(id)) == 0) {
            unsigned char updated = value | bit_of(id);
            return write_exact(bitmap, &updated, 1, byte_offset(id)) ? id : -1;
        }
        ++id;
    }
    return 0;
}

// The search runs from current + 1 up to the size, then wraps to 1 and
// stops short of current. A current outside 1..size (a damaged or foreign
// header) searches every id once instead of looping.
long claim_next(uid_bitmap* bitmap, int32_t size) {
    long current = get32(bitmap->header + kCurrent);
    long id = 0;
    if (current >= 1 && current <= size) {
        id = claim_in_range(bitmap, current + 1, size);
        if (id == 0) id = claim_in_range(bitmap, 1, current - 1);
    } else {
        id = claim_in_range(bitmap, 1, size);
    }
    if (id == 0) {
        err_set_error(ERR_GEN_ERRBITMAPF, bitmap->name.c_str());
        return -1;
    }
    if (id > 0) {
        put32(bitmap->header + kCurrent, static_cast<int32_t>(id));
        vx::platform::pwrite_all(bitmap->fd, bitmap->header, UID_HEADER_SIZE, 0);
    }
    return id;
}

// Opens an existing bitmap file for this process (no lock is taken here).
uid_bitmap* open_file(const char* name, int mode) {
    int fd = open(name, (mode == UID_MODE_READ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        err_add_system_error(0);
        err_add_error(ERR_GEN_ERROPEN, name);
        return nullptr;
    }
    auto* bitmap = new (std::nothrow) uid_bitmap;
    if (bitmap == nullptr) {
        close(fd);
        err_add_error(ERR_GEN_MEMORY, "uid_open_bitmap", "uid", __LINE__);
        return nullptr;
    }
    try {
        bitmap->name = name;
    } catch (const std::bad_alloc&) {
        close(fd);
        delete bitmap;
        err_add_error(ERR_GEN_MEMORY, "uid_open_bitmap", "uid", __LINE__);
        return nullptr;
    }
    bitmap->fd = fd;
    return bitmap;
}

}  // namespace

int uid_init(void) {
    Defaults& d = defaults();
    d.version = 1;
    d.current = 1;
    d.size = 999999;
    d.wrap_range = 9999;
    d.free_in_wrap = 9999;
    d.percent_to_wrap = 70;
    return 9999;
}

long uid_set_size(long size) {
    defaults().size = size;
    return size;
}

long uid_set_wrap_range(long range) {
    defaults().wrap_range = range;
    return range;
}

void uid_dump_settings(void) {
    const Defaults& d = defaults();
    std::printf("settings:\n");
    std::printf("version = %d\n", d.version.load());
    std::printf("current_idx = %ld\n", d.current.load());
    std::printf("current_size %ld\n", d.size.load());
    std::printf("wrap_range %ld\n", d.wrap_range.load());
    std::printf("free_in_wrap %ld\n", d.free_in_wrap.load());
    std::printf("percent to wrap %ld\n", d.percent_to_wrap.load());
    std::fflush(stdout);
}

uid_bitmap* uid_open_bitmap(const char* name, int mode, int lock_key) {
    if (name == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "uid_open_bitmap", "name");
        return nullptr;
    }
    if (mode != UID_MODE_READ && mode != UID_MODE_READ_WRITE) {
        err_add_error(ERR_GEN_ERROPEN, name);
        return nullptr;
    }
    if (!cv_sem_init(lock_key) || !create_if_missing(name, lock_key)) return nullptr;
    uid_bitmap* bitmap = open_file(name, mode);
    if (bitmap != nullptr) bitmap->key = lock_key;
    return bitmap;
}

uid_bitmap* uid_open_bitmap_unsafe(const char* name, long size) {
    if (name == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "uid_open_bitmap_unsafe", "name");
        return nullptr;
    }
    if (access(name, F_OK) != 0 && !create_file(name, size > 0 ? size : defaults().size.load())) {
        return nullptr;
    }
    uid_bitmap* bitmap = open_file(name, UID_MODE_READ_WRITE);
    if (bitmap != nullptr) bitmap->locked = false;
    return bitmap;
}

int uid_close_bitmap(uid_bitmap* bitmap) {
    if (bitmap == nullptr) return 0;
    if (bitmap->fd >= 0) close(bitmap->fd);
    if (bitmap->locked) cv_sem_close(bitmap->key);
    delete bitmap;
    return 1;
}

long uid_get_new_id(uid_bitmap* bitmap) {
    if (bitmap == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "uid_get_new_id", "bitmap");
        return -1;
    }
    if (!take_lock(bitmap)) return -1;
    int32_t size = 0;
    long id = refresh_header(bitmap, &size) ? claim_next(bitmap, size) : -1;
    cv_sem_release(bitmap->key);
    return id;
}

int uid_clear_id(uid_bitmap* bitmap, long id) {
    if (bitmap == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "uid_clear_id", "bitmap");
        return 0;
    }
    if (!take_lock(bitmap)) return 0;
    int32_t size = 0;
    bool done = refresh_header(bitmap, &size);
    if (done && (id < 1 || id > size)) {
        err_add_error(ERR_GEN_PARAMS, "uid_clear_id", "id");
        done = false;
    }
    unsigned char value = 0;
    if (done) done = read_exact(bitmap, &value, 1, byte_offset(id));
    if (done) {
        value = static_cast<unsigned char>(value & ~bit_of(id));
        done = write_exact(bitmap, &value, 1, byte_offset(id));
    }
    cv_sem_release(bitmap->key);
    return done ? 1 : 0;
}

int uid_check_bit(uid_bitmap* bitmap, long id) {
    if (bitmap == nullptr || id < 0) {
        err_add_error(ERR_GEN_PARAMS, "uid_check_bit", bitmap == nullptr ? "bitmap" : "id");
        return -1;
    }
    unsigned char value = 0;
    if (!read_exact(bitmap, &value, 1, byte_offset(id))) return -1;
    return (value & bit_of(id)) != 0 ? 1 : 0;
}

int uid_lock(uid_bitmap*) {
    return 1;
}

int uid_unlock(uid_bitmap*) {
    return 1;
}

// ---- raw bit access (no lock: the caller serialises) ----

namespace {

// Scans bits first..last (within the bitmap) for a clear one: the bit, -2
// when none is clear, -1 on a read failure.
long find_clear_in(const uid_bitmap* bitmap, long first, long last) {
    unsigned char chunk[kChunk];
    for (long byte = first / 8; byte <= last / 8;) {
        size_t wanted = static_cast<size_t>(std::min<long>(kChunk, last / 8 - byte + 1));
        if (!read_exact(bitmap, chunk, wanted, kBitmapOffset + byte)) return -1;
        for (size_t i = 0; i < wanted; ++i, ++byte) {
            if (chunk[i] == 0xFF) continue;
            for (long bit = std::max(first, byte * 8); bit <= std::min(last, byte * 8 + 7); ++bit) {
                if ((chunk[i] & bit_of(bit)) == 0) return bit;
            }
        }
    }
    return -2;
}

}  // namespace

long uid_find_next_clear_bit(uid_bitmap* bitmap, long from) {
    if (bitmap == nullptr) {
        err_add_error(ERR_GEN_PARAMS, "uid_find_next_clear_bit", "bitmap");
        return -1;
    }
    int32_t size = 0;
    if (!refresh_header(bitmap, &size)) return -1;
    long start = from >= 0 && from <= size ? from : 0;
    long bit = find_clear_in(bitmap, start, size);
    if (bit == -2 && start > 0) bit = find_clear_in(bitmap, 0, start - 1);
    if (bit == -2) {
        err_add_error(ERR_GEN_ERRBITMAPF, bitmap->name.c_str());
        return -1;
    }
    return bit;
}

int uid_set_bit_value(uid_bitmap* bitmap, long bit) {
    if (bitmap == nullptr || bit < 0) {
        err_add_error(ERR_GEN_PARAMS, "uid_set_bit_value", bitmap == nullptr ? "bitmap" : "bit");
        return 0;
    }
    int32_t size = 0;
    if (!refresh_header(bitmap, &size)) return 0;
    if (bit > size) {
        err_add_error(ERR_GEN_PARAMS, "uid_set_bit_value", "bit");
        return 0;
    }
    unsigned char value = 0;
    if (!read_exact(bitmap, &value, 1, byte_offset(bit))) return 0;
    if ((value & bit_of(bit)) != 0) return 1;  // already in use: the free count stays
    value = static_cast<unsigned char>(value | bit_of(bit));
    if (!write_exact(bitmap, &value, 1, byte_offset(bit))) return 0;
    if (bit >= get32(bitmap->header + kWrapRange)) return 1;
    unsigned char* free_in_wrap = bitmap->header + kFreeInWrap;
    put32(free_in_wrap, get32(free_in_wrap) - 1);
    return write_exact(bitmap, free_in_wrap, 4, kFreeInWrap) ? 1 : 0;
}
