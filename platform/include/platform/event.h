// Named events: auto-reset events shared between the processes of one
// user, as programs use them to tell a daemon to end or to refresh.
//
// An event is a FIFO "event.<name>" in the runtime directory. Signalling
// leaves one byte in it (never more: a signalled event stays signalled
// until one waiter takes it); a wait takes that byte and so resets the
// event. As with the named events of other systems, the state lives only
// while some process holds the event open: a signal that nobody holds the
// event for is lost, so a program that waits for an event opens it first.
#pragma once

#include <string>
#include <string_view>

namespace vx::platform::event {

enum class WaitResult { kSignalled, kTimeout, kFailed };

class NamedEvent {
  public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Opens the event, creating it when missing; false with errno set.
    bool open(std::string_view name);
    void close();
    bool is_open() const { return fd_ >= 0; }

    bool signal();
    // timeout_ms < 0 waits without limit. kFailed leaves errno set.
    WaitResult wait(int timeout_ms);
    // Pollable for reading while the event is signalled.
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Opens, signals and closes.
bool signal_event(std::string_view name);
// The FIFO that stands for the event (in the current runtime directory).
std::string event_path(std::string_view name);

}  // namespace vx::platform::event
