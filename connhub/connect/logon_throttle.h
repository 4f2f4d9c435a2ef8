// Failed logons slow down: per peer address and per account, each failure
// beyond a few free ones makes the next attempt wait longer, up to a short
// bound, and a success or a quiet period forgets them. Every failed answer
// also takes the same least time, so an unknown account is not told apart
// from a wrong password by how fast the refusal comes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace connhub {

// The throttle's settings (HKLM SOFTWARE\Vantorix), read at each attempt.
struct ThrottleSettings {
    int free_failures = 3;                           // LogonFreeFailures
    std::chrono::milliseconds first_delay{1000};     // LogonFailureDelay (seconds)
    std::chrono::milliseconds longest_delay{30000};  // LogonFailureDelayMax (seconds)
    std::chrono::milliseconds forget_after{600000};  // LogonFailureReset (seconds)
    std::chrono::milliseconds least_answer{2000};    // LogonFailureAnswerTime (milliseconds)

    static ThrottleSettings read();
};

// One logon attempt's passage through the throttle. The attempt counts as
// a failure from the moment it is admitted, so parallel connections gain
// nothing; succeeded() forgets the failures of its keys.
class LogonAttempt {
  public:
    // Waits while the peer address or the account must wait, at most the
    // longest delay; admitted() tells whether the attempt may go on.
    LogonAttempt(const std::string& peer_address, const std::string& account);
    ~LogonAttempt();
    LogonAttempt(const LogonAttempt&) = delete;
    LogonAttempt& operator=(const LogonAttempt&) = delete;

    bool admitted() const { return admitted_; }
    void succeeded();
    // The failure answer waits until the least answer time has passed.
    void failed();

  private:
    std::vector<std::string> keys_;
    ThrottleSettings settings_;
    std::chrono::steady_clock::time_point started_;
    bool admitted_ = false;
    bool settled_ = false;
};

}  // namespace connhub
