// Long remote calls made from a window (submits, fetches, executes,
// propagation) run through RunBlocking: the call runs on a helper thread
// while the calling window thread's windows are disabled, as under a modal
// dialog, and the GUI keeps painting every window and serving sends. For
// the caller it is an inline call: it returns when the call has returned,
// with the call's error stack on the caller's thread. There is no cancel:
// the call runs to its end.
//
// The helper starts with the caller's default registry key, trace mask and
// error stack. A session may be used from the helper: the client library
// serialises each exchange under the session's lock.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "core/shell/console_api.h"

namespace ui {

// What the calling window thread's windows do while the call runs.
enum class WhileBlocked {
    kDisableWindows,
    // They stay usable and their timers tick: for a refresh on a timer,
    // whose own flag keeps the ticks out while it runs.
    kLeaveEnabled,
};

// Runs `call` as described above. An exception of the call is thrown again
// on the caller's thread. When the helper cannot start, the call runs inline.
ADMINCONSOLE_API void RunBlocking(const std::function<void()>& call,
                                  WhileBlocked mode = WhileBlocked::kDisableWindows);

// The same for a call with a result.
template <typename Call>
auto RunBlocking(Call&& call)
    -> std::enable_if_t<!std::is_void_v<decltype(call())>, std::decay_t<decltype(call())>> {
    std::decay_t<decltype(call())> result{};
    RunBlocking(std::function<void()>([&] { result = std::forward<Call>(call)(); }));
    return result;
}

}  // namespace ui
