// Worker threads: real threads with a request queue and a stop request.
//
// A worker is made with std::make_shared and started with Start; from then
// on it holds itself, so whoever started it may let it go at any time. A
// call into the client library cannot be cut short from another thread, so
// no GUI code waits for a worker: to end one, ask it to stop (RequestStop,
// or ID_THREAD_TERMINATE_REQUEST) and forget it; it ends at its next stop
// check, and what it sends to windows that have gone does nothing. At its
// end the console waits a bounded time for the workers still running
// (WaitForWorkers).
//
// A worker runs on its own thread with its own foundation block: its
// InitInstance sets what is per thread in the libraries (alternative roots,
// CDebugClass::Open) before anything else.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "core/shell/console_api.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"
#include "ui/waitable.h"

namespace ui {

class ADMINCONSOLE_API WorkerThread : public Waitable,
                                      public MessageTarget,
                                      public std::enable_shared_from_this<WorkerThread> {
  public:
    WorkerThread();
    ~WorkerThread() override;

    // Starts the thread. False (errno set) when it cannot start or was
    // started before.
    bool Start();
    DWORD GetThreadId() const { return threadId_; }

    // Queues a request; any thread. False once the worker has ended.
    bool Post(const ThreadMessage& message);
    bool PostThreadMessage(const ThreadMessage& message) override { return Post(message); }

    // The worker's side of its queue. Get waits for the next request and
    // gives false once a stop is requested (the queue is left as it is);
    // Peek takes the next request without waiting, false when none is
    // queued, so a worker can drain what piled up.
    bool Get(ThreadMessage* message);
    bool Peek(ThreadMessage* message);

    // Asks the worker to stop: Get answers false, and the worker's own
    // checks of IsStopRequested end its work between steps.
    void RequestStop();
    bool IsStopRequested() const { return stop_.load(); }

    Kind GetKind() const override { return Kind::kWorker; }
    State GetState() override { return ended_.load() ? State::kEnded : State::kActive; }
    // Asks it to stop (ID_THREAD_TERMINATE_REQUEST, wParam 1) and lets it
    // go; true at once.
    bool EndByForce() override;

    // Waits until the worker has ended, at most `timeout`; on the GUI thread
    // the wait serves events and sends. True when it has ended.
    bool WaitForEnd(std::chrono::milliseconds timeout);

  protected:
    // Runs first on the new thread; FALSE ends it without Run.
    virtual BOOL InitInstance() { return TRUE; }
    // The worker's work. By default it takes requests until a stop is
    // requested and gives each to OnThreadMessage.
    virtual int Run();
    virtual void OnThreadMessage(const ThreadMessage& message);
    // Runs last on the thread; its result is the exit code.
    virtual int ExitInstance() { return 0; }

  private:
    void Main();

    DWORD threadId_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<ThreadMessage> queue_;
};

// Workers still running, and the wait for them at the console's end: true
// when none is left within `timeout` (the wait serves events on the GUI
// thread).
ADMINCONSOLE_API int RunningWorkers();
ADMINCONSOLE_API bool WaitForWorkers(std::chrono::milliseconds timeout);

// The console's end for its workers, after the preferences are saved:
// sends are closed (every waiting and later send returns 0), then the
// workers still running are waited for at most `wait`. False, traced, when
// some are left: the host then ends with _exit, so that no library
// destructor runs under a thread that is still in a call.
ADMINCONSOLE_API bool EndWorkersAtExit(std::chrono::milliseconds wait);

// How long the console waits for workers at its end, and a worker ended
// with a wait is waited for: 10 s unless the host sets its setting.
ADMINCONSOLE_API std::chrono::milliseconds WorkerExitWait();
ADMINCONSOLE_API void SetWorkerExitWait(std::chrono::milliseconds wait);

}  // namespace ui
