// Named auto-reset events on FIFOs in the runtime directory.
#include "platform/event.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/runtime_dir.h"

namespace vx::platform::event {

namespace {

// Event names may hold any character ("Global\exit"); the file name keeps
// letters, digits, "-", "_" and "." and writes the rest as %XX.
std::string file_name(std::string_view name) {
    std::string out = "event.";
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

long long now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool take_byte(int fd) {
    char byte;
    return read(fd, &byte, 1) == 1;
}

}  // namespace

std::string event_path(std::string_view name) {
    return runtime_object_path(file_name(name), Sharing::kPrivate);
}

NamedEvent::~NamedEvent() {
    close();
}

void NamedEvent::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Events belong to the account that made them: a FIFO of another account,
// or anything but a FIFO, under the event's name is refused.
bool NamedEvent::open(std::string_view name) {
    close();
    if (name.empty()) {
        errno = EINVAL;
        return false;
    }
    // Read and write: opening never blocks, and the FIFO keeps its byte
    // while this process holds it.
    int fd = open_runtime_object(file_name(name), Sharing::kPrivate, ObjectKind::kFifo,
                                 O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat facts {};
    if (fstat(fd, &facts) != 0 || facts.st_uid != geteuid()) {
        ::close(fd);
        errno = EPERM;
        return false;
    }
    fd_ = fd;
    return true;
}

bool NamedEvent::signal() {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // Signallers serialise, so the FIFO never holds more than one byte.
    if (flock(fd_, LOCK_EX) != 0) return false;
    while (take_byte(fd_)) {
    }
    bool written = write(fd_, "s", 1) == 1;
    int code = errno;
    flock(fd_, LOCK_UN);
    errno = code;
    return written;
}

WaitResult NamedEvent::wait(int timeout_ms) {
    if (fd_ < 0) {
        errno = EBADF;
        return WaitResult::kFailed;
    }
    long long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        int left = -1;
        if (deadline >= 0) {
            long long rest = deadline - now_ms();
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        pollfd item{fd_, POLLIN, 0};
        int ready = poll(&item, 1, left);
        if (ready < 0 && errno != EINTR) return WaitResult::kFailed;
        // Another waiter may have taken the byte first: wait on.
        if (ready > 0 && take_byte(fd_)) return WaitResult::kSignalled;
        if (ready == 0 && left == 0) return WaitResult::kTimeout;
    }
}

bool signal_event(std::string_view name) {
    NamedEvent event;
    return event.open(name) && event.signal();
}

}  // namespace vx::platform::event
