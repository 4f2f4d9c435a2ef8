#include "ui/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ui/window_thread.h"

namespace ui {

namespace {

std::mutex g_enderLock;
ThreadEnder g_ender;

}  // namespace

bool IsMainThread() {
    return gettid() == getpid();
}

ThreadEnder SetThreadEnder(ThreadEnder ender) {
    std::lock_guard lock(g_enderLock);
    std::swap(g_ender, ender);
    return ender;
}

void EndThisThread(int exitCode) {
    ThreadEnder ender;
    {
        std::lock_guard lock(g_enderLock);
        ender = g_ender;
    }
    if (ender) ender(exitCode);
    if (IsMainThread()) {
        // Inside an event of a window thread: that thread ends, its
        // dispatcher catches this and closes the thread's windows.
        if (WindowThread* thread = CurrentWindowThread()) {
            throw WindowThreadEndRequest{thread, exitCode};
        }
        // The console's own thread: the console closes. Output buffers and
        // the handlers registered with atexit (trace logs) are flushed.
        std::fflush(nullptr);
        std::exit(exitCode);
    }
    pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(exitCode)));
}

}  // namespace ui
