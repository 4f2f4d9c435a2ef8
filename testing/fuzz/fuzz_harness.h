// What every fuzz target's harness shares, so that no input can leave a run
// blocked or a folder behind: a scratch folder that goes with the run, time
// limits on the sockets a harness hands to the code under test, and a reader
// that drains what that code writes to a peer nobody else reads.
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vxfuzz {

// How long a harness's own socket I/O may wait: far above what any input
// needs on a loaded machine, far below the run's per-input time-out, so a
// stalled exchange fails as an I/O error and the run goes on.
inline constexpr int kIoTimeoutSeconds = 5;

namespace detail {

inline std::mutex& scratch_lock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}

// Never destroyed: the exit handler that empties it runs after static
// destructors may have begun.
inline std::vector<std::string>& scratch_dirs() {
    static std::vector<std::string>& dirs = *new std::vector<std::string>;
    return dirs;
}

inline void remove_scratch_dirs() {
    std::lock_guard<std::mutex> hold(scratch_lock());
    for (const std::string& dir : scratch_dirs()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    scratch_dirs().clear();
}

}  // namespace detail

// A new folder $TMPDIR/vxfuzz-<topic>-XXXXXX (TMPDIR defaults to /tmp),
// removed with all it holds when the run ends; the first one made becomes
// the run's TMPDIR. libFuzzer ends a bounded run
// with exit(), which runs the removal; a crash or a time-out ends it with
// _Exit(), which keeps the folder for a look (the CTest runs give each
// fuzzer a TMPDIR of its own, removed whatever the end). Aborts when no
// folder can be made: nothing a run does means anything without it.
inline std::string scratch_dir(const char* topic) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vxfuzz-" + topic + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::lock_guard<std::mutex> hold(detail::scratch_lock());
    static bool registered = (std::atexit(detail::remove_scratch_dirs), true);
    (void)registered;
    // What the code under test puts in its temporary folder goes with the
    // first scratch folder too.
    if (detail::scratch_dirs().empty()) setenv("TMPDIR", pattern.c_str(), 1);
    detail::scratch_dirs().push_back(pattern);
    return pattern;
}

// Send and receive time limits on a raw socket, for harness code that reads
// or writes it directly (the library's handles take theirs through
// cv_net_set_send_timeout and cv_net_set_recv_timeout).
inline void set_io_timeouts(int fd, int seconds = kIoTimeoutSeconds) {
    timeval limit{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Reads and throws away whatever arrives on a socket until the other end
// closes it or the drain is stopped, so the code under test can write an
// answer of any size without filling the socket's buffer and blocking.
class Drain {
  public:
    explicit Drain(int fd) : fd_(fd), reader_([this] { run(); }) {}
    ~Drain() { stop(); }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    // Stops reading (what is left unread is dropped) and waits for the
    // reader; the socket stays open for its owner to close.
    void stop() {
        if (!reader_.joinable()) return;
        stopping_ = true;
        shutdown(fd_, SHUT_RD);  // wakes a reader waiting in poll
        reader_.join();
    }

  private:
    void run() {
        char buffer[65536];
        while (!stopping_) {
            pollfd entry{fd_, POLLIN, 0};
            int ready = poll(&entry, 1, 100);  // the flag is seen even if the wake-up is lost
            if (ready < 0 && errno != EINTR) return;
            if (ready <= 0) continue;
            ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) return;
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        }
    }

    int fd_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace vxfuzz
