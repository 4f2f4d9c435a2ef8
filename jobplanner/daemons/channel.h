// A daemon's one-way channel to the scheduler interface server.
#pragma once

#include <string>

#include "jobplanner_internal.h"

namespace jobplanner {

class DaemonChannel {
  public:
    explicit DaemonChannel(int16_t code) : code_(code) {}
    ~DaemonChannel() { close(); }
    DaemonChannel(const DaemonChannel&) = delete;
    DaemonChannel& operator=(const DaemonChannel&) = delete;

    // Opens the channel when it is not open; a failure is traced and the
    // next cycle tries again.
    bool establish();
    // A message of elements 0 and, when given, 1; the channel is closed
    // when it cannot be sent.
    bool send(int16_t request, const std::string& first, const std::string* second = nullptr);
    void close();

  private:
    int16_t code_;
    cv_net_handle* connection_ = nullptr;
    cvm_message* message_ = nullptr;
};

// The channel of the calling daemon process (its code set at start).
DaemonChannel& daemon_channel();
void set_daemon_channel_code(int16_t code);

}  // namespace jobplanner
