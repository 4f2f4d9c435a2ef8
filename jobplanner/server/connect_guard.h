// Bounds on guessing at the interface server: failed connects (a trusted
// token that does not match, a logon that fails) close a session after a
// few, and lock the peer's account out for a growing time after more.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace jobplanner {

struct GuardSettings {
    int failures_per_session = 3;
    int failures_before_lockout = 5;
    int lockout_seconds = 30;
    int longest_lockout_seconds = 900;
};

// Failed connects per peer account (the owner of the peer's socket, as the
// kernel gives it). Root's sockets are the system's own programs, which
// act for users they have checked themselves: they are never locked out.
// Used under the server's dispatch lock only.
class ConnectGuard {
  public:
    using Clock = std::chrono::steady_clock;
    explicit ConnectGuard(const GuardSettings& settings, FILE* log = nullptr)
        : settings_(settings), log_(log) {}

    const GuardSettings& settings() const { return settings_; }
    // Whether the account may have a token or logon checked now.
    bool locked_out(uid_t account, Clock::time_point now = Clock::now());
    // A success does not wipe the failures out: a guesser who also knows
    // their own password could otherwise guess for ever.
    void failed(uid_t account, Clock::time_point now = Clock::now());

  private:
    struct Record {
        int failures = 0;
        int lockouts = 0;
        Clock::time_point first_failure;  // of the failures counted
        Clock::time_point last_failure;
        Clock::time_point locked_until;
    };
    void forget_quiet_accounts(Clock::time_point now);

    GuardSettings settings_;
    FILE* log_;
    std::map<uid_t, Record> accounts_;
};

}  // namespace jobplanner
