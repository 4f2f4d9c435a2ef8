// Preloaded into the programs of the flush-order tests. Every call that
// waits for a file's data to reach the disk (fsync, fdatasync, syncfs, a
// waiting sync_file_range) on a file whose name starts with VX_FLUSH_WATCH
// is written to VX_FLUSH_LOG as "<call> <name the file has now>". A file
// whose name then contains VX_FLUSH_FAIL fails the call with EIO, and with
// VX_FLUSH_DELAY_MS the call waits that long first, as a slow disk would.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string name_of(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    ssize_t length = ::readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Logs the call and tells whether it is to fail.
bool watched_fails(const char* call, int fd) {
    int saved = errno;
    const char* watch = std::getenv("VX_FLUSH_WATCH");
    const char* log = std::getenv("VX_FLUSH_LOG");
    bool fails = false;
    std::string name = watch != nullptr ? name_of(fd) : std::string();
    if (watch != nullptr && *watch != '\0' && name.compare(0, std::strlen(watch), watch) == 0) {
        if (log != nullptr) {
            int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (out >= 0) {
                std::string line = std::string(call) + " " + name + "\n";
                ssize_t ignored = ::write(out, line.data(), line.size());
                (void)ignored;
                ::close(out);
            }
        }
        if (const char* delay = std::getenv("VX_FLUSH_DELAY_MS"))
            ::usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);
        const char* fail = std::getenv("VX_FLUSH_FAIL");
        fails = fail != nullptr && *fail != '\0' && name.find(fail) != std::string::npos;
    }
    errno = saved;
    return fails;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int failed() {
    errno = EIO;
    return -1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    return watched_fails("fsync", fd) ? failed() : real(fd);
}

__attribute__((visibility("default"))) int fdatasync(int fd) {
    static auto real = next<int (*)(int)>("fdatasync");
    return watched_fails("fdatasync", fd) ? failed() : real(fd);
}

__attribute__((visibility("default"))) int syncfs(int fd) {
    static auto real = next<int (*)(int)>("syncfs");
    return watched_fails("syncfs", fd) ? failed() : real(fd);
}

__attribute__((visibility("default"))) int sync_file_range(int fd, off64_t offset, off64_t bytes,
                                                           unsigned int flags) {
    static auto real = next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    if ((flags & SYNC_FILE_RANGE_WAIT_AFTER) && watched_fails("sync_file_range", fd))
        return failed();
    return real(fd, offset, bytes, flags);
}

}  // extern "C"
