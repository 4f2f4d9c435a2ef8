// A listener's way through failed accepts. When descriptors, buffers or
// memory run short, accept fails while the connection waits in the
// backlog; a listener that gave up then would leave its port dead for
// good. With this it waits, longer each time, tries again, and serves
// again once resources return. C++ only: not part of baselib.h.
#pragma once

#include <baselib/base.h>

#include <chrono>
#include <functional>
#include <string>

namespace vx::net {

// Whether accept's error passes by itself: EMFILE, ENFILE, ENOBUFS,
// ENOMEM, ECONNABORTED and EINTR. Any other error means the listening
// socket itself is broken.
BASELIB_API bool accept_error_passes(int error);

// One listener's pacing. An episode starts with a failed accept and ends
// with an accept that comes after a quiet period without failures, so that
// a shortage which frees one descriptor at a time is one episode, not
// many. Not shared between threads.
class BASELIB_API AcceptBackoff {
  public:
    // report receives one line when an episode starts and one when it
    // ends (which names the error, the count and how long it lasted).
    using Report = std::function<void(const std::string& line)>;

    explicit AcceptBackoff(Report report,
                           std::chrono::milliseconds first_wait = std::chrono::milliseconds(10),
                           std::chrono::milliseconds longest_wait = std::chrono::seconds(1),
                           std::chrono::milliseconds quiet_period = std::chrono::seconds(5));

    // After an accept failed with `error`: false when the error does not
    // pass (the listener should stop); otherwise reports the episode's
    // start when this is its first failure, waits and returns true.
    bool wait_after_failure(int error);
    // After an accept that worked: the next failure waits briefly again,
    // and the episode ends when its last failure is a quiet period ago.
    void accepted();

    bool in_episode() const { return failures_ > 0; }

  private:
    using Clock = std::chrono::steady_clock;

    Report report_;
    std::chrono::milliseconds first_wait_;
    std::chrono::milliseconds longest_wait_;
    std::chrono::milliseconds quiet_period_;
    std::chrono::milliseconds next_wait_;
    unsigned long failures_ = 0;
    int first_error_ = 0;
    Clock::time_point started_{};
    Clock::time_point last_failure_{};
};

}  // namespace vx::net
