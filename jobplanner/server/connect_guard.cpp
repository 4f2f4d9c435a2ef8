#include "server/connect_guard.h"

#include <algorithm>

#include "daemons/daemons.h"

namespace jobplanner {

namespace {

constexpr uid_t kRoot = 0;
// Failures count towards a lock-out within this time of the first.
constexpr auto kFailureWindow = std::chrono::minutes(10);
// An account whose last failure is older than this starts afresh, its
// lock-outs forgotten.
constexpr auto kForgetAfter = std::chrono::minutes(30);
// Peer accounts are local users; the map never grows past this.
constexpr size_t kMostAccounts = 4096;

}  // namespace

bool ConnectGuard::locked_out(uid_t account, Clock::time_point now) {
    if (account == kRoot) return false;
    auto found = accounts_.find(account);
    return found != accounts_.end() && now < found->second.locked_until;
}

void ConnectGuard::failed(uid_t account, Clock::time_point now) {
    if (account == kRoot) return;
    forget_quiet_accounts(now);
    if (accounts_.size() >= kMostAccounts && accounts_.count(account) == 0) {
        // Rather than forget a locked account, the oldest record goes.
        auto oldest =
            std::min_element(accounts_.begin(), accounts_.end(), [](const auto& a, const auto& b) {
                return a.second.last_failure < b.second.last_failure;
            });
        accounts_.erase(oldest);
    }
    Record& record = accounts_[account];
    if (record.failures == 0 || now - record.first_failure > kFailureWindow) {
        record.failures = 0;
        record.first_failure = now;
    }
    record.last_failure = now;
    if (++record.failures < settings_.failures_before_lockout) return;
    // Each lock-out in a row lasts twice the one before, up to the longest.
    long long seconds = settings_.lockout_seconds;
    for (int i = 0; i < record.lockouts && seconds < settings_.longest_lockout_seconds; ++i)
        seconds *= 2;
    seconds = std::min<long long>(seconds, settings_.longest_lockout_seconds);
    ++record.lockouts;
    record.failures = 0;
    record.locked_until = now + std::chrono::seconds(seconds);
    write_log_line(log_, "account %u locked out for %lld s after %d failed connects",
                   static_cast<unsigned>(account), seconds, settings_.failures_before_lockout);
}

void ConnectGuard::forget_quiet_accounts(Clock::time_point now) {
    for (auto it = accounts_.begin(); it != accounts_.end();) {
        bool quiet = now - it->second.last_failure > kForgetAfter && now >= it->second.locked_until;
        it = quiet ? accounts_.erase(it) : std::next(it);
    }
}

}  // namespace jobplanner
