// Pacing a listener through failed accepts: a doubling wait between tries,
// one report when the trouble starts and one when it ends.
#include "baselib/accept_backoff.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace vx::net {

bool accept_error_passes(int error) {
    switch (error) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
        case ECONNABORTED:
        case EINTR:
            return true;
        default:
            return false;
    }
}

AcceptBackoff::AcceptBackoff(Report report, std::chrono::milliseconds first_wait,
                             std::chrono::milliseconds longest_wait,
                             std::chrono::milliseconds quiet_period)
    : report_(std::move(report)),
      first_wait_(std::max(first_wait, std::chrono::milliseconds(1))),
      longest_wait_(std::max(longest_wait, first_wait_)),
      quiet_period_(quiet_period),
      next_wait_(first_wait_) {}

bool AcceptBackoff::wait_after_failure(int error) {
    if (!accept_error_passes(error)) return false;
    last_failure_ = Clock::now();
    if (failures_++ == 0) {
        first_error_ = error;
        started_ = last_failure_;
        if (report_) {
            report_(std::string("accept failed (") + std::strerror(error) +
                    "); retrying until it succeeds");
        }
    }
    std::this_thread::sleep_for(next_wait_);
    next_wait_ = std::min(next_wait_ * 2, longest_wait_);
    return true;
}

void AcceptBackoff::accepted() {
    next_wait_ = first_wait_;
    if (failures_ == 0 || Clock::now() - last_failure_ < quiet_period_) return;
    auto lasted =
        std::chrono::duration_cast<std::chrono::milliseconds>(last_failure_ - started_).count();
    if (report_) {
        report_("accepting again after " + std::to_string(failures_) + " failed accepts (" +
                std::strerror(first_error_) + ") over " + std::to_string(lasted) + " ms");
    }
    failures_ = 0;
    first_error_ = 0;
}

}  // namespace vx::net
