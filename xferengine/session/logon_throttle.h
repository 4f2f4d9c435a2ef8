// Failed logons slow down the next ones of the same peer address and of the
// same account, across the daemon's processes.
#pragma once

#include <cstdint>
#include <string>

namespace zl {

// After this many failures of a peer or an account its logons are spaced
// out: the first delay, doubled with each further failure up to the longest
// ("DaemonLogonDelayMax", seconds). Failures are forgotten after a quiet
// while.
struct LogonThrottleSettings {
    int free_failures = 2;
    int64_t first_delay_ms = 1000;
    int64_t longest_delay_ms = 20000;
    int64_t forget_after_ms = 10 * 60 * 1000;
};

LogonThrottleSettings logon_throttle_settings();

// Waits for the turn earlier failures leave this logon. False, at once,
// when the turn is further off than the longest delay: the logon is then
// refused unchecked.
bool logon_throttle_wait(const std::string& peer, const std::string& account);

// Records the logon's outcome: a failure counts against the peer and the
// account, a success clears the account's record.
void logon_throttle_record(const std::string& peer, const std::string& account, bool succeeded);

}  // namespace zl
