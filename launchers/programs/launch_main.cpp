// The start of a service host or launcher: the system's libraries are bound
// by path, then liblaunchers.so, whose entry for this program runs.
// LAUNCH_ENTRY names the entry; LAUNCH_SYSLOG tells whether a library that
// cannot be bound is also reported to syslog (the services').
#include "binding.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
    // Before any thread: the scheduler's API server serves each client on a
    // thread of its own, and every host here runs for weeks.
    vx::platform::bound_heap();
    loader_init();
    for (const char* file : {"libbaselib.so", "libkeytables.so"}) {
        if (launchers::bind_library(file, nullptr, {}, LAUNCH_SYSLOG) == nullptr)
            return launchers::kUnboundStatus;
    }
    void* core = launchers::bind_library("liblaunchers.so", nullptr, {LAUNCH_ENTRY}, LAUNCH_SYSLOG,
                                         LOADER_LOCAL);
    if (core == nullptr) return launchers::kUnboundStatus;
    auto entry = reinterpret_cast<int (*)(int, char**)>(loader_find_function(core, LAUNCH_ENTRY));
    return entry(argc, argv);
}
