#include "ui/thread_messages.h"

#include <wx/app.h>
#include <wx/tracker.h>
#include <wx/window.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

#include "ui/threads.h"

wxDEFINE_EVENT(ui::EVT_CONSOLE_MESSAGE, ui::MessageEvent);

namespace ui {

MessageEvent::MessageEvent(const ThreadMessage& message)
    : wxEvent(0, EVT_CONSOLE_MESSAGE), message_(message) {}

struct WindowLink {
    wxEvtHandler* window = nullptr;  // GUI thread only
    std::atomic<bool> alive{true};
};

namespace {

// One per referenced window, living as long as the window: the toolkit
// tells it when the window goes, so no reference outlives what it names.
class LinkTracker : public wxTrackerNode {
  public:
    explicit LinkTracker(wxEvtHandler* window) : link(std::make_shared<WindowLink>()) {
        link->window = window;
    }
    void OnObjectDestroy() override;

    std::shared_ptr<WindowLink> link;
};

// GUI thread only; never destroyed, since windows may outlive static data.
std::unordered_map<wxEvtHandler*, LinkTracker*>& Trackers() {
    static auto* trackers = new std::unordered_map<wxEvtHandler*, LinkTracker*>();
    return *trackers;
}

void LinkTracker::OnObjectDestroy() {
    Trackers().erase(link->window);
    link->window = nullptr;
    link->alive = false;
    delete this;
}

intptr_t Deliver(const WindowRef& window, const ThreadMessage& message) {
    wxEvtHandler* handler = window.Get();
    if (handler == nullptr) return 0;
    MessageEvent event(message);
    event.SetEventObject(handler);
    handler->ProcessEvent(event);
    return event.GetResult();
}

// Under g_sendLock. A send the worker gave up (the sends were closed
// before its handler started) never runs; one whose handler has started is
// waited for, since its words may point into the worker's data.
struct PendingSend {
    std::atomic<bool> finished{false};  // `done`, read without the lock
    bool running = false;
    bool done = false;
    bool abandoned = false;
    intptr_t result = 0;
};

std::mutex g_sendLock;
std::condition_variable g_sendDone;
bool g_sendsClosed = false;

void Complete(PendingSend& send, intptr_t result) {
    std::lock_guard lock(g_sendLock);
    send.done = true;
    send.result = result;
    send.finished.store(true, std::memory_order_release);
    g_sendDone.notify_all();
}

std::mutex g_threadsLock;
std::unordered_map<DWORD, std::weak_ptr<MessageTarget>> g_threads;
std::atomic<DWORD> g_nextThreadId{1};

}  // namespace

WindowRef::WindowRef(wxEvtHandler* window) {
    if (window == nullptr) return;
    auto& trackers = Trackers();
    auto found = trackers.find(window);
    if (found == trackers.end()) {
        auto* tracker = new LinkTracker(window);
        window->AddNode(tracker);
        found = trackers.emplace(window, tracker).first;
    }
    link_ = found->second->link;
}

wxEvtHandler* WindowRef::Get() const {
    if (link_ == nullptr || link_->window == nullptr) return nullptr;
    // A window on its way out takes no more messages.
    auto* window = dynamic_cast<wxWindow*>(link_->window);
    if (window != nullptr && window->IsBeingDeleted()) return nullptr;
    return link_->window;
}

bool WindowRef::IsAlive() const {
    return link_ != nullptr && link_->alive.load();
}

bool PostToWindow(const WindowRef& window, const ThreadMessage& message) {
    if (!window.IsAlive() || wxTheApp == nullptr) return false;
    wxTheApp->CallAfter([window, message] { Deliver(window, message); });
    return true;
}

intptr_t SendToWindow(const WindowRef& window, const ThreadMessage& message) {
    if (!window.IsAlive()) return 0;
    if (IsMainThread()) return Deliver(window, message);
    auto send = std::make_shared<PendingSend>();
    {
        std::lock_guard lock(g_sendLock);
        if (g_sendsClosed || wxTheApp == nullptr) return 0;
    }
    wxTheApp->CallAfter([send, window, message] {
        {
            std::lock_guard lock(g_sendLock);
            if (g_sendsClosed || send->abandoned) return;
            send->running = true;
        }
        Complete(*send, Deliver(window, message));
    });
    // Most handlers answer within microseconds: a short spin saves the
    // sleep and wake-up of a blocking wait.
    auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (!send->finished.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < spinUntil) {
    }
    std::unique_lock lock(g_sendLock);
    g_sendDone.wait(lock, [&] { return send->done || (g_sendsClosed && !send->running); });
    if (!send->done) send->abandoned = true;
    return send->done ? send->result : 0;
}

void CloseSends() {
    std::lock_guard lock(g_sendLock);
    g_sendsClosed = true;
    g_sendDone.notify_all();
}

void ReopenSends() {
    std::lock_guard lock(g_sendLock);
    g_sendsClosed = false;
}

DWORD NewThreadId() {
    for (;;) {
        DWORD id = g_nextThreadId.fetch_add(1);
        if (id != 0 && id != static_cast<DWORD>(-1)) return id;
    }
}

void RegisterThread(DWORD threadId, std::weak_ptr<MessageTarget> target) {
    std::lock_guard lock(g_threadsLock);
    g_threads[threadId] = std::move(target);
}

void UnregisterThread(DWORD threadId) {
    std::lock_guard lock(g_threadsLock);
    g_threads.erase(threadId);
}

bool PostThreadMessage(DWORD threadId, const ThreadMessage& message) {
    std::shared_ptr<MessageTarget> target;
    {
        std::lock_guard lock(g_threadsLock);
        auto found = g_threads.find(threadId);
        if (found != g_threads.end()) target = found->second.lock();
    }
    return target != nullptr && target->PostThreadMessage(message);
}

}  // namespace ui
