/*
 * Runs each worker on a detached thread that holds its own shared_ptr, so the object outlives
 * Main. Requests pass through a queue guarded by lock_, and a stop request beats whatever is still
 * queued. A worker's end is published twice: first in its own ended_, then in a global count under
 * g_workersLock, whose condition variable wakes waits made off the GUI thread.
 */
#include "ui/worker_thread.h"

#include <cerrno>
#include <system_error>
#include <thread>

#include "baselib.h"
#include "core/shell/edition_words.h"
#include "ui/threads.h"
#include "ui/window_thread.h"

namespace ui {

namespace {

std::atomic<int> g_runningWorkers{0};
std::mutex g_workersLock;
std::condition_variable g_workersChanged;
std::atomic<int64_t> g_exitWaitMs{10000};

// Waits for `ended` at most `timeout`: on the GUI thread serving events,
// elsewhere polling the flag the worker sets at its end.
bool WaitFor(const std::function<bool()>& ended, std::chrono::milliseconds timeout) {
    if (IsMainThread()) {
        return ServeEventsUntil(ended, timeout, TimeoutFrom::kStart) == WaitEnd::kDone;
    }
    std::unique_lock lock(g_workersLock);
    return g_workersChanged.wait_for(lock, timeout, ended);
}

}  // namespace

WorkerThread::WorkerThread() : threadId_(NewThreadId()) {}

WorkerThread::~WorkerThread() {
    UnregisterThread(threadId_);
}

bool WorkerThread::Start() {
    // The flag is never reset, so one caller gets through and a start that failed cannot be tried
    // again.
    if (started_.exchange(true)) {
        errno = EALREADY;
        return false;
    }
    std::shared_ptr<WorkerThread> self = shared_from_this();
    RegisterThread(threadId_, std::weak_ptr<MessageTarget>(self));
    // Counted before the thread exists; a short worker could otherwise count itself out first and
    // take the count to -1.
    ++g_runningWorkers;
    try {
        // The thread holds the worker: nobody joins it, it ends on its own.
        std::thread([self] { self->Main(); }).detach();
    } catch (const std::system_error& error) {
        --g_runningWorkers;
        ended_ = true;
        UnregisterThread(threadId_);
        errno = error.code().value();
        return false;
    }
    return true;
}

void WorkerThread::Main() {
    try {
        if (InitInstance()) Run();
        ExitInstance();
    } catch (const std::exception& error) {
        // The worker ends; what it left undone is its caller's to report.
        new_dbg_str(kConsoleTraceMask, "WorkerThread:: worker [%u] ended by an exception: %s\n",
                    threadId_, error.what());
    }
    UnregisterThread(threadId_);
    {
        std::lock_guard lock(lock_);
        ended_ = true;
    }
    changed_.notify_all();
    {
        // Taken after ended_ is set: WaitFor tests under this lock, so a waiter either sees the
        // new state or is already asleep when the notify comes.
        std::lock_guard lock(g_workersLock);
        --g_runningWorkers;
    }
    g_workersChanged.notify_all();
}

bool WorkerThread::Post(const ThreadMessage& message) {
    {
        std::lock_guard lock(lock_);
        if (ended_) return false;
        queue_.push_back(message);
    }
    changed_.notify_all();
    return true;
}

bool WorkerThread::Get(ThreadMessage* message) {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return stop_.load() || !queue_.empty(); });
    // With three requests queued and a stop set, Get answers false and the three stay for Peek.
    if (stop_) return false;
    *message = queue_.front();
    queue_.pop_front();
    return true;
}

bool WorkerThread::Peek(ThreadMessage* message) {
    std::lock_guard lock(lock_);
    if (queue_.empty()) return false;
    *message = queue_.front();
    queue_.pop_front();
    return true;
}

void WorkerThread::RequestStop() {
    {
        // stop_ is atomic, yet it changes under lock_; otherwise Get could test it just before the
        // change and fall asleep after the notify.
        std::lock_guard lock(lock_);
        stop_ = true;
    }
    changed_.notify_all();
}

int WorkerThread::Run() {
    ThreadMessage message;
    while (Get(&message)) OnThreadMessage(message);
    return 0;
}

void WorkerThread::OnThreadMessage(const ThreadMessage& message) {
    if (message.message == ID_THREAD_TERMINATE_REQUEST) RequestStop();
}

bool WorkerThread::EndByForce() {
    Post({ID_THREAD_TERMINATE_REQUEST, 1, 0});
    RequestStop();
    return true;
}

bool WorkerThread::WaitForEnd(std::chrono::milliseconds timeout) {
    // Without a start nothing sets ended_, and the wait would use up its whole timeout.
    if (!started_) return true;
    return WaitFor([this] { return ended_.load(); }, timeout);
}

int RunningWorkers() {
    return g_runningWorkers.load();
}

bool WaitForWorkers(std::chrono::milliseconds timeout) {
    return WaitFor([] { return g_runningWorkers.load() == 0; }, timeout);
}

bool EndWorkersAtExit(std::chrono::milliseconds wait) {
    // Comes first so that a worker blocked in a send can return and end within the wait.
    CloseSends();
    if (WaitForWorkers(wait)) return true;
    new_dbg_str(kConsoleTraceMask, "EndWorkersAtExit:: %d worker(s) still running after %lld ms\n",
                RunningWorkers(), static_cast<long long>(wait.count()));
    return false;
}

std::chrono::milliseconds WorkerExitWait() {
    return std::chrono::milliseconds(g_exitWaitMs.load());
}

void SetWorkerExitWait(std::chrono::milliseconds wait) {
    g_exitWaitMs = wait.count();
}

}  // namespace ui
