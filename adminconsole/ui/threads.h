// Ending the calling user-interface thread, as the console's code does
// after an error it cannot go on from (an allocation failure, an aborted
// validation prompt).
#pragma once

#include <functional>

#include "core/shell/console_api.h"

namespace ui {

// Ends the calling thread with the exit code and does not return. Inside
// an event of a window thread that window thread ends (window_thread.h);
// elsewhere on the main (GUI) thread it closes the console: the process
// ends with the code.
[[noreturn]] ADMINCONSOLE_API void EndThisThread(int exitCode);

// True on the process's first thread, where the GUI runs.
ADMINCONSOLE_API bool IsMainThread();

// How a kind of thread ends itself: window threads and tests put their own
// way in place (it must not return). An empty function restores the
// default. Returns the one it replaced.
using ThreadEnder = std::function<void(int exitCode)>;
ADMINCONSOLE_API ThreadEnder SetThreadEnder(ThreadEnder ender);

}  // namespace ui
