// Messages between the console's threads and windows.
//
// A window handles the console's numbered messages (vocabulary.h) as
// MessageEvent, bound with Bind(ui::EVT_CONSOLE_MESSAGE, ...). Other threads
// never touch a window: they hold a WindowRef, which the GUI thread resolves,
// and post or send through it. A send from a worker thread runs the
// window's handler on the GUI thread while the worker waits, so every wait
// of the GUI thread keeps serving sends (window_thread.h's waits do).
#pragma once

#include <wx/event.h>

#include <cstdint>
#include <memory>

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

namespace ui {

using DWORD = ::DWORD;

// One message with its two words.
struct ThreadMessage {
    unsigned message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class ADMINCONSOLE_API MessageEvent : public wxEvent {
  public:
    explicit MessageEvent(const ThreadMessage& message = {});
    const ThreadMessage& GetThreadMessage() const { return message_; }
    unsigned GetMessageNumber() const { return message_.message; }
    uintptr_t GetWParam() const { return message_.wParam; }
    intptr_t GetLParam() const { return message_.lParam; }
    // What a send returns to its sender (0 unless the handler sets it).
    void SetResult(intptr_t result) { result_ = result; }
    intptr_t GetResult() const { return result_; }
    wxEvent* Clone() const override { return new MessageEvent(*this); }

  private:
    ThreadMessage message_;
    intptr_t result_ = 0;
};

wxDECLARE_EXPORTED_EVENT(ADMINCONSOLE_API, EVT_CONSOLE_MESSAGE, MessageEvent);

struct WindowLink;

// A reference to a window (or any event handler) that any thread may hold
// and copy. Made and resolved on the GUI thread only; once the window has
// gone it resolves to null and IsAlive answers false on every thread.
class ADMINCONSOLE_API WindowRef {
  public:
    WindowRef() = default;
    explicit WindowRef(wxEvtHandler* window);

    // GUI thread only.
    wxEvtHandler* Get() const;
    // Any thread; false for an empty reference.
    bool IsAlive() const;
    bool IsEmpty() const { return link_ == nullptr; }

  private:
    std::shared_ptr<WindowLink> link_;
};

// Queues the message for the window (PostMessage); any thread. False when
// the window has gone or the toolkit is not running.
ADMINCONSOLE_API bool PostToWindow(const WindowRef& window, const ThreadMessage& message);

// Runs the window's handler of the message and returns its result
// (SendMessage); any thread. From a worker the handler runs on the GUI
// thread while the worker waits. A window that has gone gives 0 at once
// without running anything, and so does every send once CloseSends ran.
ADMINCONSOLE_API intptr_t SendToWindow(const WindowRef& window, const ThreadMessage& message);

// At the console's end: sends from other threads return 0 from now on,
// also the ones already waiting, so no worker waits for a GUI that no
// longer serves it. ReopenSends undoes it (tests).
ADMINCONSOLE_API void CloseSends();
ADMINCONSOLE_API void ReopenSends();

// What a thread that takes messages offers to PostThreadMessage.
class ADMINCONSOLE_API MessageTarget {
  public:
    virtual ~MessageTarget() = default;
    virtual bool PostThreadMessage(const ThreadMessage& message) = 0;
};

// A new thread id of the console's own numbering (never 0, never -1).
ADMINCONSOLE_API DWORD NewThreadId();
// Makes the target reachable by its id until UnregisterThread.
ADMINCONSOLE_API void RegisterThread(DWORD threadId, std::weak_ptr<MessageTarget> target);
ADMINCONSOLE_API void UnregisterThread(DWORD threadId);
// Queues the message for the window thread or worker of that id; any
// thread. False when no such thread is running.
ADMINCONSOLE_API bool PostThreadMessage(DWORD threadId, const ThreadMessage& message);

}  // namespace ui
