// File-definition descriptions of VMS files: a buffer per file-layer
// handle, kept on other systems in the companion file "<file>.fdl".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "xferbase.h"

namespace {

// The limit must stay below 65536, because lengths are kept in a uint16_t.
constexpr size_t kFdlMax = 40960;

// The buffer is sized once to the full limit, and length tells how many of its leading bytes are
// the description.
struct Description {
    std::vector<unsigned char> buffer;
    uint16_t length = 0;
};

// Each thread has its own map, so a description allocated on one thread is not found from another,
// even with the same handle.
thread_local std::map<gf_handle, Description> t_descriptions;

// Null means that no buffer was allocated for the handle on this thread. The pointer survives
// insertions for other handles, since std::map does not move its elements.
Description* description_of(gf_handle handle) {
    auto found = t_descriptions.find(handle);
    return found != t_descriptions.end() ? &found->second : nullptr;
}

// A handle without a file name gives an empty string, which open then refuses, so the callers need
// no separate test.
std::string fdl_name(gf_handle handle) {
    const char* name = gf_get_file_name(handle);
    return name != nullptr ? std::string(name) + ".fdl" : std::string();
}

enum { kErrCreateFdl = 0x171C, kErrOpenFdl = 0x171D };

// Returns false so that a caller can report and return 0 in one statement.
bool fdl_failure(int code, const std::string& name) {
    err_add_system_error(0);
    err_add_error(code, name.c_str());
    return false;
}

}  // namespace

// Calling this again for the same handle zeroes the buffer and drops the earlier description.
int gf_allocate_fdl_buf(gf_handle handle) {
    try {
        Description& description = t_descriptions[handle];
        description.buffer.assign(kFdlMax, 0);
        description.length = 0;
        return 1;
    } catch (const std::bad_alloc&) {
        err_add_error(ERR_GEN_GENERAL, "error allocating dynamic memory");
        return 0;
    }
}

// A length of 0 is accepted and gives an empty description, but data must still be non-null.
int gf_set_fdl_description(gf_handle handle, const void* data, int length) {
    Description* description = description_of(handle);
    if (description == nullptr || data == nullptr || length < 0 ||
        static_cast<size_t>(length) > kFdlMax) {
        err_add_error(ERR_GEN_PARAMS, "gf_set_fdl_description", "length");
        return 0;
    }
    std::memcpy(description->buffer.data(), data, static_cast<size_t>(length));
    description->length = static_cast<uint16_t>(length);
    return 1;
}

// Gives what is in memory without touching the companion. The pointer leads into the handle's
// buffer, so a later set, read or allocation changes what it shows.
int gf_get_rms_fdl_description(gf_handle handle, const void** data, int* length) {
    Description* description = description_of(handle);
    if (description == nullptr || data == nullptr || length == nullptr) return 0;
    *data = description->buffer.data();
    *length = description->length;
    return 1;
}

// Reads the companion into the same buffer that gf_set_fdl_description fills, so a successful call
// replaces that description for gf_get_rms_fdl_description and gf_create_fdl_and_file too.
int gf_get_fdl_fdl_description(gf_handle handle, const void** data, int* length) {
    Description* description = description_of(handle);
    if (description == nullptr || data == nullptr || length == nullptr) return 0;
    std::string name = fdl_name(handle);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fdl_failure(kErrOpenFdl, name);
    struct stat status {};
    bool ok = fstat(fd, &status) == 0;
    // A description larger than the buffer is refused, never cut.
    if (ok && static_cast<uint64_t>(status.st_size) > kFdlMax) {
        ::close(fd);
        // No system call has failed here, so errno is given a fitting value, and only after close,
        // which could change it.
        errno = EFBIG;
        return fdl_failure(kErrOpenFdl, name);
    }
    size_t size = ok ? static_cast<size_t>(status.st_size) : 0;
    size_t done = 0;
    // read may return less than asked, so the loop goes on until the size from fstat is reached.
    // An empty companion skips it and succeeds with length 0.
    while (ok && done < size) {
        ssize_t got = ::read(fd, description->buffer.data() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        // A return of 0 before that size means the file shrank meanwhile, and it counts as a
        // failure.
        ok = got > 0;
        if (ok) done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (!ok) return fdl_failure(kErrOpenFdl, name);
    description->length = static_cast<uint16_t>(size);
    *data = description->buffer.data();
    *length = static_cast<int>(size);
    return 1;
}

int gf_create_fdl_and_file(gf_handle handle) {
    Description* description = description_of(handle);
    if (description == nullptr) return 0;
    // The data file comes first, so a failure here leaves no companion without its file. If the
    // companion fails instead, the data file stays.
    if (!gf_create_file(handle)) return 0;
    std::string name = fdl_name(handle);
    // O_NOFOLLOW makes the open fail when the companion's name is a symbolic link, instead of
    // truncating the link's target.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return fdl_failure(kErrCreateFdl, name);
    // The mode given to open is cut by the umask and ignored for an existing file: under umask 077
    // a new companion would end up 0600.
    fchmod(fd, 0644);
    bool ok = ::write(fd, description->buffer.data(), description->length) ==
              static_cast<ssize_t>(description->length);
    // close stands first so that it runs even after a failed or short write, and its own error
    // also counts.
    ok = ::close(fd) == 0 && ok;
    return ok ? 1 : fdl_failure(kErrCreateFdl, name);
}

int gf_create_encap_file(gf_handle) {
    return 0;  // encapsulated files are not supported
}

// Returns 0 and leaves both outputs as they were, so callers must not read them.
int gf_get_encap_fdl_description(gf_handle, const void**, int*) {
    return 0;
}
