// Window threads: the console's user-interface threads, run as logical
// threads on the one GUI thread (no toolkit lets several threads own
// windows).
//
// A window thread has an id of the console's numbering, a message queue,
// the top-level windows made while it runs, and a foundation thread block
// of its own (error stack, debug output, default registry key). The
// dispatcher (DispatchInThread, called by ConsoleApp for every handler)
// makes the block and the thread current around every event of the
// thread's windows, so the console's classes see the per-thread state
// they expect.
//
// Life: made suspended with std::make_shared, started by Resume (InitInstance makes its window,
// modeless); it ends when its main window is destroyed, when EndThisThread
// is called from one of its events, or by force (EndByForce): its remaining
// windows are destroyed, ExitInstance runs, the finished callback runs and
// ID_THREAD_EXITED_REPLY (wParam the kind, lParam the job id) goes to its
// owner window. Its windows are hidden at once and destroyed when no code of
// the thread is left on the stack. A terminate request that comes while the
// thread is inside one of its modal loops cancels its modal dialogs first
// and closes its windows when the loops have returned.
#pragma once

#include <wx/event.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/shell/console_api.h"
#include "ui/thread_messages.h"
#include "ui/vocabulary.h"
#include "ui/waitable.h"

class wxDialog;
class wxTopLevelWindow;
class wxWindow;

namespace ui {

class ADMINCONSOLE_API WindowThread : public wxEvtHandler,
                                      public Waitable,
                                      public MessageTarget,
                                      public std::enable_shared_from_this<WindowThread> {
  public:
    WindowThread();
    ~WindowThread() override;

    DWORD GetThreadId() const { return threadId_; }
    // Starts the thread: InitInstance runs at the next turn of the event
    // loop, then the messages queued so far. False when already started.
    bool Resume();

    // The window told of the thread's end, and the words it is told.
    void SetOwner(const WindowRef& owner, int kind, int jobId);
    // Runs once when the thread has ended (a thread record marks itself
    // finished from here).
    void SetOnFinished(std::function<void()> onFinished);

    // Queues a message; InitInstance has run before any is handled.
    bool PostThreadMessage(const ThreadMessage& message) override;

    // The main window: the one SetMainWindow named, else the first top-level
    // window the thread made. Null when it has none (any more).
    wxWindow* GetMainWindow() const;
    void SetMainWindow(wxTopLevelWindow* window);
    // The thread's top-level windows that are not being destroyed.
    std::vector<wxWindow*> GetWindows() const;

    bool IsStarted() const { return started_; }
    bool IsFinished() const { return finished_; }
    int GetExitCode() const { return exitCode_; }

    // Ends the thread from its own events: its windows close as by force.
    void EndThread(int exitCode);

    // True while code of the thread lies below the running code on the GUI
    // thread's stack (a nested loop of the thread runs something else) and
    // the thread has taken a terminate request: it can end only once the
    // running code returns, so a wait for it ends it at once instead.
    bool IsHeldBelow() const;

    Kind GetKind() const override { return Kind::kWindowThread; }
    State GetState() override { return finished_ ? State::kEnded : State::kActive; }
    bool EndByForce() override;

    // The foundation block of the thread (for the dispatcher).
    void* GetThreadBlock() const { return block_; }

  protected:
    // Makes the thread's windows; FALSE ends the thread at once.
    virtual BOOL InitInstance() = 0;
    // Runs once at the thread's end, inside the thread; its result is the
    // exit code.
    virtual int ExitInstance() { return exitCode_; }
    // A message of the queue. By default ID_THREAD_TERMINATE_REQUEST closes
    // the thread's windows (the thread ends with its main window) and
    // ID_THREAD_SET_FOCUS_REQUEST raises the main window.
    virtual void OnThreadMessage(const ThreadMessage& message);

  private:
    friend class WindowThreadAccess;
    void Start();
    void DeliverNext();
    void OnWindowDestroyed(wxWindow* window);
    void Finish(int exitCode);
    void Leave();
    void DestroyWindows();
    void CancelModalDialogs();
    void CloseWindows();

    DWORD threadId_;
    void* block_;
    bool started_ = false;  // Resume was called
    bool running_ = false;  // InitInstance has run
    bool ending_ = false;
    bool finished_ = false;
    int exitCode_ = 0;
    std::mutex queueLock_;  // other threads post
    std::deque<ThreadMessage> queue_;
    uint64_t events_ = 0;
    // Events of the thread on the stack. Windows are destroyed, and a
    // terminate request that came inside a nested loop acted on, only when
    // none is left, so no code of the thread runs over a freed window.
    int depth_ = 0;
    bool terminatePending_ = false;
    bool destroyPending_ = false;
    wxWindow* mainWindow_ = nullptr;
    std::vector<wxWindow*> windows_;
    WindowRef owner_;
    int kind_ = 0;
    int jobId_ = 0;
    std::function<void()> onFinished_;
};

// What EndThisThread throws inside a window thread's event; the dispatcher
// of that event catches it and ends the thread.
struct WindowThreadEndRequest {
    WindowThread* thread;
    int exitCode;
};

// The window thread whose event is running; null outside them (the GUI
// thread's own context: the main frame and what it opens).
ADMINCONSOLE_API WindowThread* CurrentWindowThread();
// The window thread that owns the window's top-level window; null for the
// GUI thread's own windows.
ADMINCONSOLE_API WindowThread* WindowThreadOf(wxWindow* window);
// Makes a top-level window the GUI thread's own, whichever thread made it:
// it then lives on when that thread ends (a viewer opened from a window
// that may close before it).
ADMINCONSOLE_API void GiveToApplication(wxWindow* window);

// Runs `call` as an event of the handler's thread: the handler's window
// thread (a WindowThread, or the thread of its top-level window) is made
// current with its block for the call, and windows made during it become
// that thread's. An EndThisThread inside ends that thread here. The event,
// when given, counts for the waits' time-outs unless it is idle processing.
ADMINCONSOLE_API void DispatchInThread(wxEvtHandler* handler, const std::function<void()>& call,
                                       const wxEvent* event = nullptr);

// The waits of the GUI thread: they run the toolkit's events, so every
// window keeps painting and worker sends are served.
enum class WaitEnd { kDone, kTimedOut };
enum class TimeoutFrom {
    kLastEvent,  // the time-out restarts with each event of the calling thread
    kStart,
};
// Runs events until done() answers true or the time-out passes (none: no
// time-out).
ADMINCONSOLE_API WaitEnd ServeEventsUntil(const std::function<bool()>& done,
                                          std::optional<std::chrono::milliseconds> timeout,
                                          TimeoutFrom from = TimeoutFrom::kLastEvent);
// Dispatches the events that are waiting, then runs the idle processing.
ADMINCONSOLE_API void PumpEvents();

// Disables the top-level windows of a thread (null: the GUI thread's own)
// but `except`, and enables them again when it goes.
class ADMINCONSOLE_API ThreadWindowsDisabler {
  public:
    explicit ThreadWindowsDisabler(WindowThread* thread, wxWindow* except = nullptr);
    ~ThreadWindowsDisabler();
    ThreadWindowsDisabler(const ThreadWindowsDisabler&) = delete;
    ThreadWindowsDisabler& operator=(const ThreadWindowsDisabler&) = delete;

  private:
    std::vector<WindowRef> disabled_;
};

// Shows the dialog modal to the calling window thread only: that thread's
// other windows are disabled, every other window stays usable, and a nested
// event loop runs until the dialog is hidden or destroyed (or its thread
// ends). Nested loops end last in, first out. The dialog's return code;
// IDCANCEL when the thread ended meanwhile (its code then goes on to its
// end in a thread that has ended, and should return).
ADMINCONSOLE_API int DoModalIn(wxDialog& dialog);
// True while the dialog runs in a DoModalIn loop.
ADMINCONSOLE_API bool IsInModalLoop(const wxWindow* window);
// What the console's dialogs use: DoModalIn inside a window thread,
// ShowModalOverOwner (modal to the whole console) outside. Either way a
// dialog without a parent is shown over the window it was opened from.
ADMINCONSOLE_API int ShowModalInThread(wxDialog& dialog);

// How long a window thread is given to end after it was asked; 100000 ms,
// shortened by tests.
ADMINCONSOLE_API std::chrono::milliseconds WindowThreadEndTimeout();
ADMINCONSOLE_API void SetWindowThreadEndTimeout(std::chrono::milliseconds timeout);

}  // namespace ui
