// I/O through a handle: open, create, read, write, position, truncate,
// close and delete on the entry's descriptor.
//
// Both back ends (I/O types 0 and 2) run on POSIX descriptors; any other
// type does nothing and fails quietly.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gen_files_internal.h"
#include "platform/parent_write.h"

namespace vx::gf {

// Accepts a whole decimal number that is not negative: "4096" passes, while "", "12k" and "-1"
// fail with EINVAL. On failure value is untouched and errno tells why, ready for fail_call.
bool parse_length(const char* text, int64_t& value) {
    if (text == nullptr) {
        errno = EINVAL;
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // would otherwise look like a new one.
    errno = 0;
    long long parsed = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < 0) {
        // Keeps ERANGE from an overflowing number and supplies EINVAL where strtoll set nothing.
        errno = errno != 0 ? errno : EINVAL;
        return false;
    }
    value = parsed;
    return true;
}

namespace {

bool is_posix(int io_type) {
    return io_type == kIoUnix || io_type == kIoNt;
}

mode_t creation_mode(const Entry& entry) {
    // A protection of 0 means none was given, not "no permissions". The default 0666 is still
    // reduced by the process umask, for example to 0644 under 022.
    return entry.protection != 0 ? static_cast<mode_t>(entry.protection) & 07777 : 0666;
}

const char* name_of(const std::optional<std::string>& name) {
    // The pointer leads into the entry's own string and is good only until that name changes.
    return name ? name->c_str() : "NULL";
}

// A failed system call: the system's text, the FIL message, the record.
void fail_call(gf_handle handle, int code, const char* name, const char* name2 = nullptr) {
    // Must be the first step, as the error calls below may change errno. For the same reason
    // callers run fail_call before any cleanup.
    int os_code = errno;
    err_add_system_error(0);
    if (name2 != nullptr) {
        err_add_error(code, name, name2);
    } else {
        err_add_error(code, name);
    }
    mark_error(handle, code, os_code, name, name2);
}

// An entry without a name, or one longer than the layer takes.
bool check_name(gf_handle handle, const Entry& entry, int code) {
    if (!entry.file_name) {
        err_add_error(code, "NULL");
        mark_error(handle, code, -1);
        return false;
    }
    // A name of exactly GF_LONG_PATH_MAX bytes still passes. Callers may dereference file_name
    // once this function has returned true.
    if (entry.file_name->size() <= GF_LONG_PATH_MAX) return true;
    err_add_error(GF_ERR_VLONGNAME, entry.file_name->c_str());
    mark_error(handle, GF_ERR_VLONGNAME, -1);
    return false;
}

int open_descriptor(const std::string& name, int flags, mode_t mode) {
    AtPath at;
    if (!at.open(name.c_str())) return -1;
    // Captures by reference, so it has to run while at is alive; both helpers below get it as the
    // step to carry out. An open interrupted by a signal is simply repeated.
    auto open = [&] {
        int fd;
        do {
            fd = ::openat(at.dir(), at.leaf(), flags, mode);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    // Without O_CREAT no directory entry is made, so the folder's permissions are left alone.
    if ((flags & O_CREAT) == 0) return open();
    // A new file in a read-only folder of the caller's own: made with the
    // owner's write given to the folder for that time.
    if (at.dir() == AT_FDCWD) return vx::platform::with_parent_write_of(at.leaf(), open);
    return vx::platform::with_parent_write(at.dir(), open);
}

int posix_open(gf_handle handle, Entry& entry) {
    if (!check_name(handle, entry, GF_ERR_OPEN)) return 0;
    // Close-on-exec is set as part of the open, so a program started from another thread at that
    // moment cannot inherit the descriptor.
    int fd = open_descriptor(*entry.file_name, entry.rt_flags | O_CLOEXEC, creation_mode(entry));
    if (fd < 0) {
        fail_call(handle, GF_ERR_OPEN, entry.file_name->c_str());
        return 0;
    }
    GF_TRACE("gf_unix_open_file() - open was successful\n");
    entry.res_name = entry.file_name;
    // Clears close-on-exec for entries that are to be inherited. If this fails, the error is
    // recorded before the close, which could change errno, and the entry is left without a
    // descriptor.
    if (entry.inherit && ::fcntl(fd, F_SETFD, 0) != 0) {
        fail_call(handle, GF_ERR_OPEN, entry.file_name->c_str());
        ::close(fd);
        entry.fd = -1;
        return 0;
    }
    entry.fd = fd;
    return 1;
}

int posix_create(gf_handle handle, Entry& entry) {
    if (!check_name(handle, entry, GF_ERR_CREATE)) return 0;
    const std::string& name = *entry.file_name;
    // Must come before the open, which asks for write access and would be refused on an existing
    // read-only file. The outcome is not checked here; the open decides.
    if (entry.open_flags & GF_OPEN_MAKE_WRITABLE) {
        GF_TRACE("gf_unix_create_file() - changed mode to 0777 before creation\n");
        make_owner_writable(name.c_str());
    }
    // Whatever access the entry asks for is replaced by read and write, while its other flags
    // stay: O_WRONLY | O_APPEND ends up as O_RDWR | O_APPEND plus the creation flags.
    int flags = (entry.rt_flags & ~O_ACCMODE) | O_CREAT | O_RDWR | O_CLOEXEC;
    // An existing file is emptied unless the entry asks to keep its contents.
    if (!(entry.open_flags & GF_OPEN_KEEP_CONTENTS)) flags |= O_TRUNC;
    // Set before the open, so the name stays in res_name even when the creation fails.
    entry.res_name = entry.file_name;
    int fd = open_descriptor(name, flags, creation_mode(entry));
    if (fd < 0) {
        fail_call(handle, GF_ERR_CREATE, name.c_str());
        return 0;
    }
    entry.fd = fd;
    GF_TRACE("gf_unix_create_file() - create succeeded\n");
    return 1;
}

// Keeps reading until size bytes have arrived or the file ends, so a count below size means the
// end was reached. With 150 bytes left and a size of 100, the first call gives 100, the next 50
// and the one after 0.
int posix_read(gf_handle handle, Entry& entry, void* buffer, int size, int* count) {
    auto* bytes = static_cast<char*>(buffer);
    int total = 0;
    while (total < size) {
        ssize_t got = ::read(entry.fd, bytes + total, static_cast<size_t>(size - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail_call(handle, GF_ERR_READ, name_of(entry.file_name));
            // Bytes read before the error are not reported; the count stays at the 0 that
            // gf_read_file stored.
            return 0;
        }
        if (got == 0) break;
        total += static_cast<int>(got);
    }
    *count = total;
    return 1;
}

int posix_write(gf_handle handle, Entry& entry, const void* buffer, int size) {
    const auto* bytes = static_cast<const char*>(buffer);
    int done = 0;
    while (done < size) {
        ssize_t put = ::write(entry.fd, bytes + done, static_cast<size_t>(size - done));
        if (put < 0 && errno == EINTR) continue;
        // A write may take just part of the data, and the loop then sends the rest. A result of 0
        // sets no errno and would make the loop spin, so it is turned into EIO.
        if (put <= 0) {
            if (put == 0) errno = EIO;
            fail_call(handle, GF_ERR_WRITE, name_of(entry.file_name));
            return 0;
        }
        done += static_cast<int>(put);
    }
    // Write-through is paid for once per call, after the last byte; success then means the data
    // has been flushed as well.
    if (entry.open_flags & GF_OPEN_WRITE_THROUGH) {
        GF_TRACE("gf_unix_write_file() - flushing\n");
        if (::fdatasync(entry.fd) != 0) {
            fail_call(handle, GF_ERR_WRITE, name_of(entry.file_name));
            return 0;
        }
    }
    return 1;
}

void apply_table(const std::vector<unsigned char>& table, void* buffer, int count) {
    // A byte can have 256 values, so a table of exactly that size covers every index. Any other
    // size, such as an empty table, means no translation.
    if (table.size() != 256 || buffer == nullptr) return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

// Returns true when the call must be refused. The number in the message is the argument's place in
// gf_read_file and gf_write_file: 2 for the buffer, 3 for the size.
bool bad_buffer(gf_handle handle, const void* buffer, int size) {
    if (buffer != nullptr && size >= 0) return false;
    err_add_error(GF_ERR_BADPAR, "gf_read_file/gf_write_file", buffer == nullptr ? 2 : 3);
    mark_error(handle, GF_ERR_BADPAR, -1);
    return true;
}

}  // namespace

}  // namespace vx::gf

using vx::gf::checked_entry;
using vx::gf::Entry;

int gf_open_file(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || !vx::gf::is_posix(entry->io_type)) return 0;
    int status = vx::gf::posix_open(handle, *entry);
    // gf_close_file relies on this flag, so it is set after a successful open and not before.
    if (status) entry->opened = true;
    GF_TRACE("gf_open_file() - returns with %d\n", status);
    return status;
}

int gf_create_file(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || !vx::gf::is_posix(entry->io_type)) return 0;
    int status = vx::gf::posix_create(handle, *entry);
    if (status) entry->opened = true;
    return status;
}

int gf_close_file(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    // Closing an entry that is not open counts as success, so cleanup code may call this without
    // asking first.
    if (!entry->opened) {
        GF_TRACE("gf_close_file() - file is not opened\n");
        return 1;
    }
    if (!vx::gf::is_posix(entry->io_type)) return 0;
    // The descriptor is gone after close whatever it answers (EINTR included).
    if (::close(entry->fd) != 0 && errno != EINTR) {
        vx::gf::fail_call(handle, GF_ERR_CLOSE, vx::gf::name_of(entry->file_name));
        // Cleared on failure too: a second close could hit a descriptor number that has meanwhile
        // been given to another file.
        entry->opened = false;
        return 0;
    }
    entry->opened = false;
    return 1;
}

// Writes go straight to the descriptor with no buffer in between, so there is nothing to push out
// and only the handle is checked.
int gf_flush_file(gf_handle handle) {
    return checked_entry(handle) != nullptr ? 1 : 0;
}

int gf_read_file(gf_handle handle, void* buffer, int size, int* count) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || !vx::gf::is_posix(entry->io_type)) return 0;
    if (count == nullptr || vx::gf::bad_buffer(handle, buffer, size)) return 0;
    *count = 0;
    if (!vx::gf::posix_read(handle, *entry, buffer, size, count)) return 0;
    // Translation comes after the read and covers just the bytes that arrived, leaving the rest of
    // the buffer alone.
    vx::gf::apply_table(entry->read_table, buffer, *count);
    return 1;
}

int gf_read_packet(gf_handle handle, void* buffer, int* count) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    // The buffer must hold packet_size bytes. The last packet of a file may be shorter, which
    // *count shows.
    return gf_read_file(handle, buffer, entry->packet_size, count);
}

int gf_write_file(gf_handle handle, void* buffer, int size) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || !vx::gf::is_posix(entry->io_type)) return 0;
    if (vx::gf::bad_buffer(handle, buffer, size)) return 0;
    // The table is applied in the caller's own buffer, which holds the translated bytes
    // afterwards; to send the same data again, fill it anew.
    vx::gf::apply_table(entry->write_table, buffer, size);
    return vx::gf::posix_write(handle, *entry, buffer, size);
}

int gf_write_packet(gf_handle handle, void* buffer) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    return gf_write_file(handle, buffer, entry->packet_size);
}

// Positions count packets and are 64-bit all the way to the seek; one whose
// byte offset would not fit is refused like any other failed seek.
int gf_set_file_position(gf_handle handle, int64_t position) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr || !vx::gf::is_posix(entry->io_type)) return 0;
    off_t offset = 0;
    // Position 3 with packets of 512 bytes seeks to byte 1536. A negative position or an
    // overflowing product skips the seek, so errno has to be set by hand for the report.
    bool fits = position >= 0 && !__builtin_mul_overflow(position, entry->packet_size, &offset);
    if (!fits) errno = EINVAL;
    if (!fits || ::lseek(entry->fd, offset, SEEK_SET) < 0) {
        vx::gf::fail_call(handle, GF_ERR_SEEK, vx::gf::name_of(entry->file_name));
        return 0;
    }
    // Changed after a successful seek only, so a refused one leaves the recorded position as it
    // was.
    entry->position = position;
    return 1;
}

int gf_truncate_file(gf_handle handle, const char* length) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    int64_t value = 0;
    // The steps stop at the first failure, whose errno fail_call then reports. A length beyond the
    // end extends the file with zero bytes, and the seek leaves the descriptor at the new end.
    if (!vx::gf::parse_length(length, value) || ::ftruncate(entry->fd, value) != 0 ||
        ::lseek(entry->fd, value, SEEK_SET) < 0) {
        vx::gf::fail_call(handle, GF_ERR_TRUNC, vx::gf::name_of(entry->file_name));
        return 0;
    }
    return 1;
}

int gf_lock_file(gf_handle handle) {
    return checked_entry(handle) != nullptr ? 1 : 0;
}

int gf_unlock_file(gf_handle handle) {
    return checked_entry(handle) != nullptr ? 1 : 0;
}

int gf_delete_file(gf_handle handle) {
    Entry* entry = checked_entry(handle);
    if (entry == nullptr) return 0;
    // Also accepts type 1, which open and read refuse, because deleting works on the name and
    // needs no descriptor.
    if (entry->io_type != 0 && entry->io_type != 1 && entry->io_type != 2) return 0;
    if (!entry->res_name) {
        err_add_error(GF_ERR_DELETE, "NULL");
        vx::gf::mark_error(handle, GF_ERR_DELETE, -1);
        return 0;
    }
    const char* name = entry->res_name->c_str();
    vx::gf::AtPath at;
    // Removes the name itself: for a symbolic link the link goes and the target stays, and a
    // directory is refused. A descriptor still open on the file is not closed here.
    if (!at.open(name) || ::unlinkat(at.dir(), at.leaf(), 0) != 0) {
        vx::gf::fail_call(handle, GF_ERR_DELETE, name);
        return 0;
    }
    return 1;
}

// Applies the translation of gf_read_file to a buffer without reading. An unknown handle is no
// error: the buffer stays as it is and the answer is still 1.
int gf_post_read_operations(gf_handle handle, void* buffer, int count) {
    Entry* entry = vx::gf::find_entry(handle);
    if (entry != nullptr) vx::gf::apply_table(entry->read_table, buffer, count);
    return 1;
}

int gf_pre_write_operations(gf_handle handle, void* buffer, int count) {
    Entry* entry = vx::gf::find_entry(handle);
    if (entry != nullptr) vx::gf::apply_table(entry->write_table, buffer, count);
    return 1;
}
