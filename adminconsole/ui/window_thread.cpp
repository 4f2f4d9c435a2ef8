#include "ui/window_thread.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <atomic>
#include <exception>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "baselib.h"
#include "ui/stacking.h"
#include "ui/threads.h"

namespace ui {

using Clock = std::chrono::steady_clock;

// The dispatcher's view of a thread's insides.
class WindowThreadAccess {
  public:
    static void* Block(WindowThread* thread) { return thread->block_; }
    static uint64_t& Events(WindowThread* thread) { return thread->events_; }
    static void Adopt(WindowThread* thread, wxWindow* window) {
        thread->windows_.push_back(window);
        if (thread->mainWindow_ == nullptr) thread->mainWindow_ = window;
    }
    static void Destroyed(WindowThread* thread, wxWindow* window) {
        thread->OnWindowDestroyed(window);
    }
    static void Finish(WindowThread* thread, int exitCode) { thread->Finish(exitCode); }
    static void Disown(WindowThread* thread, wxWindow* window) {
        std::erase(thread->windows_, window);
        if (thread->mainWindow_ == window) thread->mainWindow_ = nullptr;
    }
    static void Enter(WindowThread* thread) { ++thread->depth_; }
    static void Leave(WindowThread* thread) { thread->Leave(); }
    static void Drop(WindowThread* thread) { --thread->depth_; }
};

namespace {

// All of this is the GUI thread's.
WindowThread* g_current = nullptr;
void* g_guiBlock = nullptr;  // the GUI thread's own block
uint64_t g_guiEvents = 0;    // events of the GUI thread's own windows

// Top-level window -> its thread (empty: the GUI thread's own window).
std::unordered_map<wxWindow*, std::weak_ptr<WindowThread>>& WindowOwners() {
    static auto* owners = new std::unordered_map<wxWindow*, std::weak_ptr<WindowThread>>();
    return *owners;
}

// Threads between Resume and their end, so a started thread lives on when
// its starter lets it go.
std::unordered_map<DWORD, std::shared_ptr<WindowThread>>& RunningThreads() {
    static auto* running = new std::unordered_map<DWORD, std::shared_ptr<WindowThread>>();
    return *running;
}

std::atomic<int64_t> g_endTimeoutMs{100000};

// Dialogs in a DoModalIn loop: their code owns them (often on the stack),
// so ending their thread hides them and leaves their destruction to it.
std::unordered_set<wxWindow*>& ModalDialogs() {
    static auto* dialogs = new std::unordered_set<wxWindow*>();
    return *dialogs;
}

uint64_t& EventsOf(WindowThread* thread) {
    return thread != nullptr ? WindowThreadAccess::Events(thread) : g_guiEvents;
}

void OnTopLevelDestroyed(wxWindow* window) {
    auto& owners = WindowOwners();
    auto found = owners.find(window);
    if (found == owners.end()) return;
    std::shared_ptr<WindowThread> thread = found->second.lock();
    owners.erase(found);
    if (thread != nullptr) WindowThreadAccess::Destroyed(thread.get(), window);
}

// Tells the owner list when the window goes.
void WatchDestruction(wxWindow* window) {
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) OnTopLevelDestroyed(window);
        event.Skip();
    });
}

// Top-level windows not seen before belong to the thread that runs when
// they are first seen: the one whose code made them.
void AdoptNewWindows(WindowThread* thread) {
    auto& owners = WindowOwners();
    for (wxWindow* window : wxTopLevelWindows) {
        if (owners.count(window) != 0 || window->IsBeingDeleted()) continue;
        owners.emplace(
            window, thread != nullptr ? thread->weak_from_this() : std::weak_ptr<WindowThread>());
        WatchDestruction(window);
        if (thread != nullptr) WindowThreadAccess::Adopt(thread, window);
    }
}

std::shared_ptr<WindowThread> ThreadOfHandler(wxEvtHandler* handler) {
    if (auto* thread = dynamic_cast<WindowThread*>(handler)) return thread->weak_from_this().lock();
    auto* window = dynamic_cast<wxWindow*>(handler);
    if (window == nullptr) return nullptr;
    wxWindow* top = wxGetTopLevelParent(window);
    if (top == nullptr) return nullptr;
    auto& owners = WindowOwners();
    auto found = owners.find(top);
    if (found == owners.end()) {
        AdoptNewWindows(g_current);
        found = owners.find(top);
        if (found == owners.end()) return nullptr;
    }
    return found->second.lock();
}

// Makes a thread (null: the GUI thread's own context) current with its
// block, and puts the previous one back.
class ThreadScope {
  public:
    explicit ThreadScope(WindowThread* thread) : previous_(g_current) {
        if (thread == g_current) return;
        if (g_current == nullptr) {
            // The block current outside window threads is the GUI thread's.
            init_glob_thread();
            g_guiBlock = glob_thread_block_enter(nullptr);
            glob_thread_block_enter(g_guiBlock);
        }
        swapped_ = true;
        // A thread that got no block (memory was short) works in the GUI
        // thread's.
        void* block = thread != nullptr ? WindowThreadAccess::Block(thread) : nullptr;
        previousBlock_ = glob_thread_block_enter(block != nullptr ? block : g_guiBlock);
        g_current = thread;
    }
    ~ThreadScope() {
        if (!swapped_) return;
        glob_thread_block_enter(previousBlock_);
        g_current = previous_;
    }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

  private:
    WindowThread* previous_;
    void* previousBlock_ = nullptr;
    bool swapped_ = false;
};

// Counts an event of a thread while it runs. When it has run, what waited
// for the thread's stack to empty is done; an exception passing through
// only uncounts it.
class EventDepth {
  public:
    explicit EventDepth(WindowThread* thread)
        : thread_(thread), exceptions_(std::uncaught_exceptions()) {
        if (thread_ != nullptr) WindowThreadAccess::Enter(thread_);
    }
    ~EventDepth() {
        if (thread_ == nullptr) return;
        if (std::uncaught_exceptions() > exceptions_) {
            WindowThreadAccess::Drop(thread_);
        } else {
            WindowThreadAccess::Leave(thread_);
        }
    }
    EventDepth(const EventDepth&) = delete;
    EventDepth& operator=(const EventDepth&) = delete;

  private:
    WindowThread* thread_;
    int exceptions_;
};

// A nested event loop of the waits.
class NestedLoop {
  public:
    NestedLoop() {
        if (wxTheApp == nullptr || wxTheApp->GetTraits() == nullptr) return;
        loop_.reset(wxTheApp->GetTraits()->CreateEventLoop());
        if (loop_ != nullptr) activator_.emplace(loop_.get());
    }
    ~NestedLoop() { activator_.reset(); }
    wxEventLoopBase* get() const { return loop_.get(); }

  private:
    std::unique_ptr<wxEventLoopBase> loop_;
    std::optional<wxEventLoopActivator> activator_;
};

// One turn: an event (or `slice` of waiting), the queued calls, and the
// idle processing when nothing else waits.
void Turn(wxEventLoopBase* loop, std::chrono::milliseconds slice) {
    if (loop == nullptr) {
        std::this_thread::sleep_for(slice);
        return;
    }
    // Right after queued calls (a worker's sends come one after another) a
    // short spin finds the next one without sleeping and waking again.
    static Clock::time_point lastQueued;
    bool queued = false;
    if (Clock::now() - lastQueued < std::chrono::milliseconds(1)) {
        auto spinUntil = Clock::now() + std::chrono::microseconds(50);
        while (!(queued = wxTheApp->HasPendingEvents()) && Clock::now() < spinUntil) {
        }
    }
    loop->DispatchTimeout(queued ? 0 : static_cast<unsigned long>(slice.count()));
    if (wxTheApp->HasPendingEvents()) lastQueued = Clock::now();
    wxTheApp->ProcessPendingEvents();
    if (!loop->Pending()) wxTheApp->ProcessIdle();
}

}  // namespace

WindowThread::WindowThread() : threadId_(NewThreadId()), block_(glob_thread_block_new()) {}

WindowThread::~WindowThread() {
    UnregisterThread(threadId_);
    if (block_ != nullptr) glob_thread_block_free(block_);
}

bool WindowThread::Resume() {
    if (started_) return false;
    started_ = true;
    std::shared_ptr<WindowThread> self = shared_from_this();
    RunningThreads()[threadId_] = self;
    RegisterThread(threadId_, std::weak_ptr<MessageTarget>(self));
    CallAfter([this] { Start(); });
    return true;
}

void WindowThread::Start() {
    if (ending_) return;
    if (!InitInstance()) {
        Finish(exitCode_);
        return;
    }
    running_ = true;
    size_t queued;
    {
        std::lock_guard lock(queueLock_);
        queued = queue_.size();
    }
    for (size_t i = 0; i < queued; ++i) CallAfter([this] { DeliverNext(); });
}

void WindowThread::SetOwner(const WindowRef& owner, int kind, int jobId) {
    owner_ = owner;
    kind_ = kind;
    jobId_ = jobId;
}

void WindowThread::SetOnFinished(std::function<void()> onFinished) {
    onFinished_ = std::move(onFinished);
}

bool WindowThread::PostThreadMessage(const ThreadMessage& message) {
    {
        std::lock_guard lock(queueLock_);
        if (finished_) return false;
        queue_.push_back(message);
    }
    CallAfter([this] { DeliverNext(); });
    return true;
}

void WindowThread::DeliverNext() {
    if (!running_ || ending_) return;
    ThreadMessage message;
    {
        std::lock_guard lock(queueLock_);
        if (queue_.empty()) return;
        message = queue_.front();
        queue_.pop_front();
    }
    OnThreadMessage(message);
}

void WindowThread::OnThreadMessage(const ThreadMessage& message) {
    if (message.message == ID_THREAD_TERMINATE_REQUEST) {
        if (depth_ > 1) {
            // Inside a modal loop of the thread: its dialogs are cancelled so
            // the loops return, and its windows close after that.
            terminatePending_ = true;
            CancelModalDialogs();
            return;
        }
        CloseWindows();
    } else if (message.message == ID_THREAD_SET_FOCUS_REQUEST) {
        if (wxWindow* main = GetMainWindow()) {
            main->Show();
            main->Raise();
        }
    }
}

wxWindow* WindowThread::GetMainWindow() const {
    if (mainWindow_ == nullptr || mainWindow_->IsBeingDeleted()) return nullptr;
    return mainWindow_;
}

void WindowThread::SetMainWindow(wxTopLevelWindow* window) {
    AdoptNewWindows(g_current);
    mainWindow_ = window;
}

std::vector<wxWindow*> WindowThread::GetWindows() const {
    std::vector<wxWindow*> windows;
    for (wxWindow* window : windows_) {
        if (!window->IsBeingDeleted()) windows.push_back(window);
    }
    return windows;
}

void WindowThread::OnWindowDestroyed(wxWindow* window) {
    std::erase(windows_, window);
    bool wasMain = window == mainWindow_;
    if (wasMain) mainWindow_ = nullptr;
    if (finished_ || ending_ || !(wasMain || windows_.empty())) return;
    // Not from inside the window's destruction: at the next turn.
    std::weak_ptr<WindowThread> weak = weak_from_this();
    CallAfter([weak] {
        if (auto thread = weak.lock()) thread->Finish(thread->exitCode_);
    });
}

void WindowThread::CloseWindows() {
    std::vector<wxWindow*> windows = GetWindows();
    if (windows.empty()) {
        EndThread(0);
        return;
    }
    for (wxWindow* window : windows) window->Close();
}

void WindowThread::CancelModalDialogs() {
    for (wxWindow* window : GetWindows()) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog == nullptr || ModalDialogs().count(window) == 0) continue;
        // As a person presses Cancel; a dialog that takes no Cancel is hidden.
        wxCommandEvent cancel(wxEVT_BUTTON, IDCANCEL);
        cancel.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(cancel);
        if (dialog->IsShown()) {
            dialog->SetReturnCode(IDCANCEL);
            dialog->Hide();
        }
    }
}

bool WindowThread::IsHeldBelow() const {
    return depth_ > 0 && g_current != this && terminatePending_ && !finished_;
}

void WindowThread::Leave() {
    if (--depth_ > 0) return;
    if (destroyPending_) {
        destroyPending_ = false;
        DestroyWindows();
    } else if (terminatePending_ && !ending_) {
        terminatePending_ = false;
        CloseWindows();
    }
}

void WindowThread::DestroyWindows() {
    for (wxWindow* window : GetWindows()) {
        if (ModalDialogs().count(window) == 0) window->Destroy();
    }
}

void WindowThread::EndThread(int exitCode) {
    Finish(exitCode);
}

bool WindowThread::EndByForce() {
    Finish(1);
    return true;
}

void WindowThread::Finish(int exitCode) {
    if (finished_ || ending_) return;
    ending_ = true;
    exitCode_ = exitCode;
    std::shared_ptr<WindowThread> keep = weak_from_this().lock();
    {
        ThreadScope scope(this);
        for (wxWindow* window : GetWindows()) window->Hide();
        if (depth_ > 0) {
            destroyPending_ = true;  // code of the thread is still running
        } else {
            DestroyWindows();
        }
        try {
            exitCode_ = ExitInstance();
        } catch (const WindowThreadEndRequest&) {
            // Ending from the exit itself: it is ending already.
        }
    }
    {
        std::lock_guard lock(queueLock_);
        finished_ = true;
        queue_.clear();
    }
    UnregisterThread(threadId_);
    if (onFinished_) onFinished_();
    if (owner_.IsAlive()) {
        PostToWindow(owner_, {ID_THREAD_EXITED_REPLY, static_cast<uintptr_t>(kind_), jobId_});
    }
    // The running list's hold goes at a later turn, from the application's
    // queue: the last hold must not go inside one of the thread's own events,
    // which the toolkit still uses when the handler returns.
    auto running = RunningThreads().find(threadId_);
    if (running != RunningThreads().end()) {
        std::shared_ptr<WindowThread> held = std::move(running->second);
        RunningThreads().erase(running);
        if (wxTheApp != nullptr) wxTheApp->CallAfter([held] {});
    }
}

WindowThread* CurrentWindowThread() {
    return g_current;
}

WindowThread* WindowThreadOf(wxWindow* window) {
    return ThreadOfHandler(window).get();
}

void GiveToApplication(wxWindow* window) {
    if (window == nullptr) return;
    auto& owners = WindowOwners();
    auto found = owners.find(window);
    if (found == owners.end()) {
        owners.emplace(window, std::weak_ptr<WindowThread>());
        WatchDestruction(window);
        return;
    }
    std::shared_ptr<WindowThread> thread = found->second.lock();
    found->second.reset();
    if (thread != nullptr) WindowThreadAccess::Disown(thread.get(), window);
}

void DispatchInThread(wxEvtHandler* handler, const std::function<void()>& call,
                      const wxEvent* event) {
    // Windows made so far belong to the thread that ran until now, also when
    // this event comes from a loop nested inside that thread's code.
    AdoptNewWindows(g_current);
    std::shared_ptr<WindowThread> thread = ThreadOfHandler(handler);
    // Idle processing is not input: a window with update handlers would
    // otherwise hold off every time-out of its thread.
    if (event == nullptr ||
        (event->GetEventType() != wxEVT_IDLE && event->GetEventType() != wxEVT_UPDATE_UI)) {
        ++EventsOf(thread.get());
    }
    ThreadScope scope(thread.get());
    EventDepth depth(thread.get());
    try {
        call();
    } catch (const WindowThreadEndRequest& end) {
        if (end.thread != thread.get()) throw;
        WindowThreadAccess::Finish(thread.get(), end.exitCode);
    }
    AdoptNewWindows(thread.get());
}

WaitEnd ServeEventsUntil(const std::function<bool()>& done,
                         std::optional<std::chrono::milliseconds> timeout, TimeoutFrom from) {
    constexpr std::chrono::milliseconds kSlice(20);
    std::shared_ptr<WindowThread> caller =
        g_current != nullptr ? g_current->weak_from_this().lock() : nullptr;
    uint64_t seen = EventsOf(caller.get());
    Clock::time_point last = Clock::now();
    // Off the GUI thread there is no event loop to run: the wait polls.
    std::optional<NestedLoop> loop;
    if (IsMainThread()) loop.emplace();
    while (!done()) {
        std::chrono::milliseconds slice = kSlice;
        if (timeout) {
            uint64_t events = EventsOf(caller.get());
            if (from == TimeoutFrom::kLastEvent && events != seen) {
                seen = events;
                last = Clock::now();
            }
            Clock::time_point deadline = last + *timeout;
            Clock::time_point now = Clock::now();
            if (now >= deadline) return WaitEnd::kTimedOut;
            // Rounded up, so the wait never ends short of its time.
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
        Turn(loop ? loop->get() : nullptr, slice);
    }
    return WaitEnd::kDone;
}

void PumpEvents() {
    if (wxTheApp == nullptr || !IsMainThread()) return;
    NestedLoop nested;
    wxEventLoopBase* loop = nested.get();
    if (loop == nullptr) return;
    while (loop->Pending()) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    // Idle processing until nothing asks for more (bounded, as a window
    // may ask on every turn).
    for (int count = 0; count < 100 && wxTheApp->ProcessIdle(); ++count) {
    }
}

ThreadWindowsDisabler::ThreadWindowsDisabler(WindowThread* thread, wxWindow* except) {
    AdoptNewWindows(g_current);
    // Chosen first: disabling a window may run handlers that change the map.
    std::vector<wxWindow*> chosen;
    for (const auto& [window, owner] : WindowOwners()) {
        if (window == except || window->IsBeingDeleted() || !window->IsEnabled()) continue;
        if (owner.lock().get() == thread) chosen.push_back(window);
    }
    for (wxWindow* window : chosen) disabled_.emplace_back(window);
    for (const WindowRef& ref : disabled_) {
        if (auto* window = dynamic_cast<wxWindow*>(ref.Get())) window->Disable();
    }
}

ThreadWindowsDisabler::~ThreadWindowsDisabler() {
    for (const WindowRef& ref : disabled_) {
        if (auto* window = dynamic_cast<wxWindow*>(ref.Get())) window->Enable();
    }
}

int DoModalIn(wxDialog& dialog) {
    std::shared_ptr<WindowThread> thread =
        g_current != nullptr ? g_current->weak_from_this().lock() : nullptr;
    WindowRef ref(&dialog);
    {
        // Over the window that opened it, chosen before that one is
        // disabled (the toolkit's own modal run does the same).
        // A thread's first window has none: it is a window of its own.
        if (wxWindow* owner = OwnerWindowOf(dialog.GetParent())) {
            SetTransientFor(dialog, owner);
        } else if (thread != nullptr && dialog.GetParent() == nullptr) {
            MakeOwnWindow(dialog);
        }
        ThreadWindowsDisabler disabler(thread.get(), &dialog);
        ModalDialogs().insert(&dialog);
        dialog.Show();
        ServeEventsUntil(
            [&] {
                auto* shown = dynamic_cast<wxDialog*>(ref.Get());
                return shown == nullptr || !shown->IsShown() ||
                       (thread != nullptr && thread->IsFinished());
            },
            std::nullopt);
        ModalDialogs().erase(&dialog);
        if (auto* shown = dynamic_cast<wxDialog*>(ref.Get())) SetTransientFor(*shown, nullptr);
    }
    // A thread that ended meanwhile cancelled its dialog.
    bool ended = thread != nullptr && thread->IsFinished();
    return ref.Get() != nullptr && !ended ? dialog.GetReturnCode() : IDCANCEL;
}

bool IsInModalLoop(const wxWindow* window) {
    return ModalDialogs().count(const_cast<wxWindow*>(window)) != 0;
}

int ShowModalInThread(wxDialog& dialog) {
    return g_current != nullptr ? DoModalIn(dialog) : ShowModalOverOwner(dialog);
}

std::chrono::milliseconds WindowThreadEndTimeout() {
    return std::chrono::milliseconds(g_endTimeoutMs.load());
}

void SetWindowThreadEndTimeout(std::chrono::milliseconds timeout) {
    g_endTimeoutMs = timeout.count();
}

}  // namespace ui
