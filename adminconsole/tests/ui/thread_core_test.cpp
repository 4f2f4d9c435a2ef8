// The console's threads without a display: a console event loop stands in
// for the GUI thread's. Workers and their sends, the waits that serve them,
// ending a worker blocked in a client library call, RunBlocking, window
// threads with their own foundation state, and the thread list operations
// over fake and real waitables. Waits are bounded (a guard, never a
// measure).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "baselib.h"
#include "nl_env.h"
#include "nodelink.h"
#include "shell/thread_list.h"
#include "ui/console_app.h"
#include "ui/run_blocking.h"
#include "ui/threads.h"
#include "ui/window_thread.h"
#include "ui/worker_thread.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts wx once for the whole test program, before the first test, and cleans it up after the
// last. The application object is handed to wx before wxEntryStart, so that wx runs with this
// console application. Every test that serves events or uses wxTheApp depends on it.
class ConsoleLoopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Static, so that the name and the argument array stay valid after SetUp returns, for as
        // long as wx may refer to them.
        static char name[] = "adminconsole_thread_core_test";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new ui::ThreadDispatchingApp<wxAppConsole>);
        ASSERT_TRUE(wxEntryStart(argc, argv));
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    void TearDown() override { wxEntryCleanup(); }
};

// The variable exists for its initializer, which registers the environment before the tests are
// run. googletest owns the object and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ConsoleLoopEnvironment);

// Serves events until done, at most 10 s; true when done.
bool ServeUntil(const std::function<bool()>& done) {
    // An end at the bound gives false, so a condition that never comes true fails the caller's
    // assertion instead of hanging the test program.
    return ui::ServeEventsUntil(done, 10s, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
}

// A window's stand-in: it answers the console's messages and counts them.
class MessageSink : public wxEvtHandler {
  public:
    // The answer is twice wParam, which tells a served send from one that ran nothing and gave 0:
    // wParam 21 gives 42. A wParam of 0 gives 0 either way, so there only the entry in received
    // shows that the message arrived.
    MessageSink() {
        Bind(ui::EVT_CONSOLE_MESSAGE, [this](ui::MessageEvent& event) {
            received.push_back(event.GetThreadMessage());
            event.SetResult(static_cast<intptr_t>(event.GetWParam()) * 2);
        });
    }
    std::vector<ui::ThreadMessage> received;
};

// A worker that runs a function of the test.
class FunctionWorker : public ui::WorkerThread {
  public:
    // The function is given its worker as an argument, so a test's lambda can reach Get, Peek and
    // IsStopRequested without capturing the shared pointer. Capturing it would make the worker own
    // itself through work_ and never be freed.
    explicit FunctionWorker(std::function<void(FunctionWorker&)> work) : work_(std::move(work)) {}

  protected:
    int Run() override {
        work_(*this);
        return 0;
    }

  private:
    std::function<void(FunctionWorker&)> work_;
};

TEST(WorkerThread, TakesTheFirstRequestAndDrainsTheRest) {
    std::vector<unsigned> taken;
    std::atomic<bool> done{false};
    auto worker = std::make_shared<FunctionWorker>([&](FunctionWorker& self) {
        ui::ThreadMessage message;
        // A failed ASSERT in the lambda only leaves the lambda, not the test. The worker then ends
        // with done still false, which the check after WaitForEnd reports.
        ASSERT_TRUE(self.Get(&message));
        taken.push_back(message.message);
        while (self.Peek(&message)) taken.push_back(message.message);
        done = true;
    });
    // All four requests are queued before the thread exists, so nothing depends on timing: Get
    // takes 1, the Peek loop takes 2, 3 and 4, and Peek gives false on the empty queue. The vector
    // needs no lock because the test reads it only after the worker has ended.
    for (unsigned number = 1; number <= 4; ++number) worker->Post({number, 0, 0});
    ASSERT_TRUE(worker->Start());
    EXPECT_FALSE(worker->Start());
    ASSERT_TRUE(worker->WaitForEnd(10s));
    EXPECT_TRUE(done);
    EXPECT_EQ(taken, (std::vector<unsigned>{1, 2, 3, 4}));
    EXPECT_FALSE(worker->Post({5, 0, 0})) << "an ended worker takes no requests";
    EXPECT_EQ(worker->GetState(), ui::Waitable::State::kEnded);
}

TEST(WorkerThread, AStopRequestEndsGetAndTheTerminateRequestAsksForIt) {
    auto worker = std::make_shared<ui::WorkerThread>();  // the default loop
    ASSERT_TRUE(worker->Start());
    // The request goes by thread id and not through the worker object. The same call after the end
    // gives false, since the id no longer leads to a thread that takes messages.
    ASSERT_TRUE(ui::PostThreadMessage(worker->GetThreadId(), {ID_THREAD_TERMINATE_REQUEST, 1, 0}));
    EXPECT_TRUE(worker->WaitForEnd(10s));
    EXPECT_FALSE(ui::PostThreadMessage(worker->GetThreadId(), {1, 0, 0}));
}

// The GUI side waits in GuiWaitWithMessageLoop for the worker that sends:
// the sends are served inside the wait, so neither side waits for ever.
TEST(SendToWindow, ServedWhileTheGuiWaitsForTheSender) {
    MessageSink sink;
    ui::WindowRef ref(&sink);
    std::vector<intptr_t> answers;
    auto worker = std::make_shared<FunctionWorker>([&](FunctionWorker&) {
        // Each send blocks until the sink has answered, so the 50 answers come back in order, 0,
        // 2, 4 up to 98. The worker fills the vector alone, and the test reads it once the wait
        // has returned.
        for (uintptr_t i = 0; i < 50; ++i) {
            answers.push_back(ui::SendToWindow(ref, {ID_THREAD_QUERY_REPLY, i, 0}));
        }
    });
    ASSERT_TRUE(worker->Start());
    std::shared_ptr<ui::Waitable> handle = worker;
    // The wait gives 1 when the handle has ended, which tells it from WAIT_TIMEOUT. Were the sends
    // not served in here, the worker would stay in its first send and the wait would run out its
    // 10 seconds.
    EXPECT_EQ(GuiWaitWithMessageLoop(handle, 10000), 1u);
    ASSERT_EQ(answers.size(), 50u);
    for (uintptr_t i = 0; i < 50; ++i) EXPECT_EQ(answers[i], static_cast<intptr_t>(i * 2));
    EXPECT_EQ(sink.received.size(), 50u);
}

TEST(SendToWindow, AWindowThatHasGoneRunsNothing) {
    ui::WindowRef ref;
    {
        MessageSink sink;
        // The reference is made while the sink lives and used after the block has destroyed it. A
        // live sink would have answered 6 to the wParam of 3, so the 0 below shows that no handler
        // ran.
        ref = ui::WindowRef(&sink);
        EXPECT_TRUE(ref.IsAlive());
    }
    EXPECT_FALSE(ref.IsAlive());
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(ui::SendToWindow(ref, {ID_THREAD_QUERY_REPLY, 3, 0}), 0);
    EXPECT_FALSE(ui::PostToWindow(ref, {ID_THREAD_QUERY_REPLY, 3, 0}));
}

// At the console's end the sends are closed: a worker waiting in a send
// that nobody serves gets 0 back, and the exit wait sees it end.
TEST(SendToWindow, ClosedSendsReleaseAWaitingWorker) {
    MessageSink sink;
    ui::WindowRef ref(&sink);
    std::atomic<bool> sending{false};
    // Starts at -1, so that the 0 expected later can only have been written by the send returning.
    std::atomic<intptr_t> result{-1};
    auto worker = std::make_shared<FunctionWorker>([&](FunctionWorker&) {
        sending = true;
        result = ui::SendToWindow(ref, {ID_THREAD_QUERY_REPLY, 21, 0});
    });
    ASSERT_TRUE(worker->Start());
    while (!sending) std::this_thread::sleep_for(1ms);
    // The flag is raised just before the send, so it does not show that the worker is inside it.
    // The pause gives it time to get there while its request stays unserved.
    std::this_thread::sleep_for(50ms);  // the GUI thread serves nothing meanwhile
    EXPECT_TRUE(ui::EndWorkersAtExit(10s));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ui::SendToWindow(ref, {ID_THREAD_QUERY_REPLY, 21, 0}), 42) << "the GUI's own send";
    // Whether sends are open is state shared with the tests that follow, so it must be restored
    // here. Pending events are run only afterwards: the worker's abandoned send must stay without
    // effect even with sends open again, which leaves the GUI's own send as the single message
    // received.
    ui::ReopenSends();
    wxTheApp->ProcessPendingEvents();  // the send that came too late runs nothing
    EXPECT_EQ(sink.received.size(), 1u);
}

// A worker blocked in a session exchange that the hub never answers is
// ended the console's way: TerminateThreadGui returns while the worker is
// still in its call, the bounded exit wait ends, and the worker's later
// send to its window, gone by then, runs nothing.
class BlockedWorker : public nltest::NodelinkTest {};

TEST_F(BlockedWorker, IsLetGoAndItsLaterSendRunsNothing) {
    std::mutex lock;
    std::condition_variable changed;
    bool inCall = false;
    bool release = false;
    nltest::FakeHub hub;
    // The hub's handler announces that the call has arrived and then holds back its answer.
    // Waiting on the condition variable gives up the mutex, which lets the test read inCall and
    // later set release.
    hub.on(5, 50, [&](const nltest::Request&, nltest::Answer& answer) {
        std::unique_lock held(lock);
        inCall = true;
        changed.notify_all();
        changed.wait(held, [&] { return release; });
        answer.error("released");
    });
    nodelink_session* session = session_for(hub);
    nodelink_set_session_recv_timeout(session, 0);  // no time-out of its own

    auto sink = std::make_unique<MessageSink>();
    ui::WindowRef ref(sink.get());
    std::atomic<bool> callReturned{false};
    std::atomic<intptr_t> sendResult{-1};
    // The function refers to locals of the test, so the test has to see the worker end before it
    // returns. The send is made only if the stop request was noticed after the call came back, and
    // sendResult moves from -1 to 0 only if that send returns without being served.
    auto worker = std::make_shared<FunctionWorker>([&, session](FunctionWorker& self) {
        nodelink_connect(session);
        callReturned = true;
        if (self.IsStopRequested())
            sendResult = ui::SendToWindow(ref, {ID_THREAD_QUERY_REPLY, 1, 0});
    });
    ASSERT_TRUE(worker->Start());
    {
        std::unique_lock held(lock);
        ASSERT_TRUE(changed.wait_for(held, 10s, [&] { return inCall; }));
    }
    std::shared_ptr<ui::Waitable> handle = worker;
    // The result 1 comes back while the hub still holds the call, so it does not mean that the
    // worker has ended. The stop request is set, but the worker can look at it only after
    // nodelink_connect returns.
    EXPECT_EQ(TerminateThreadGui(worker->GetThreadId(), handle, ref), 1);
    EXPECT_FALSE(callReturned) << "the call cannot be cut short";
    EXPECT_TRUE(worker->IsStopRequested());
    EXPECT_FALSE(ui::WaitForWorkers(200ms)) << "the exit wait ends at its bound";
    // The test gives up both its references while the function is still running and will use its
    // worker object again. The object therefore has to be kept alive from elsewhere until the run
    // is over. The sink goes before the release, so the late send is sure to meet a dead window.
    worker.reset();
    handle.reset();
    sink.reset();  // the window goes

    {
        std::lock_guard held(lock);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE(ui::WaitForWorkers(10s));
    EXPECT_TRUE(callReturned);
    EXPECT_EQ(sendResult, 0);
    // The worker uses the session until its call returns, so it may be freed only after
    // WaitForWorkers has seen the worker end.
    free_session(session);
}

// A window thread without windows, driven by its messages.
class TestThread : public ui::WindowThread {
  public:
    // Called for each message before the base class handles it, so a test sees a message even when
    // the base is then kept from it.
    std::function<void(const ui::ThreadMessage&)> onMessage;
    bool ignoreTerminate = false;
    // Counts the runs of ExitInstance. Tests expect exactly 1, whether the thread ended itself or
    // was ended by force.
    int exits = 0;

  protected:
    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override {
        ++exits;
        return ui::WindowThread::ExitInstance();
    }
    void OnThreadMessage(const ui::ThreadMessage& message) override {
        if (onMessage) onMessage(message);
        // Returning here keeps the terminate request from the base handler, so the thread goes on
        // living until it is forced. Every other message still reaches the base.
        if (message.message == ID_THREAD_TERMINATE_REQUEST && ignoreTerminate) return;
        ui::WindowThread::OnThreadMessage(message);
    }
};

constexpr unsigned kSetState = 0x9001;
constexpr unsigned kReadState = 0x9002;

// Both threads and the test body each set an error text, and the two threads a default key as
// well. If the state were shared, the last writer would show up in the others' results; instead
// "one", "two" and "gui" must each be read back where they were set.
TEST(WindowThread, TwoLogicalThreadsKeepTheirOwnErrorStackAndDefaultKey) {
    struct Seen {
        std::string error;
        std::string key;
        bool done = false;
    };
    auto makeThread = [](const std::string& name, Seen* seen) {
        auto thread = std::make_shared<TestThread>();
        // The name is captured by value because the parameter ends when makeThread returns, long
        // before the handler runs. The Seen objects belong to the test and are captured by
        // pointer, so they must outlive the last message.
        thread->onMessage = [name, seen](const ui::ThreadMessage& message) {
            EXPECT_NE(ui::CurrentWindowThread(), nullptr);
            if (message.message == kSetState) {
                err_set_error(ERR_GEN_GENERAL, name.c_str());
                new_reg_set_key(("SOFTWARE\\" + name).c_str());
            } else if (message.message == kReadState) {
                // Read and copied inside the handler, because the error text and the key belong to
                // the window thread that is current at that moment. In the test body the same
                // calls would give the GUI's own state.
                seen->error = err_get_error_msg();
                const char* key = new_reg_get_key();
                seen->key = key != nullptr ? key : "";
                seen->done = true;
            }
        };
        return thread;
    };
    err_set_error(ERR_GEN_GENERAL, "gui");
    Seen first;
    Seen second;
    auto one = makeThread("one", &first);
    auto two = makeThread("two", &second);
    // Posted before Resume: handled after InitInstance, in order.
    one->PostThreadMessage({kSetState, 0, 0});
    one->PostThreadMessage({kReadState, 0, 0});
    ASSERT_TRUE(one->Resume());
    ASSERT_TRUE(two->Resume());
    two->PostThreadMessage({kSetState, 0, 0});
    two->PostThreadMessage({kReadState, 0, 0});
    ASSERT_TRUE(ServeUntil([&] { return first.done && second.done; }));
    EXPECT_EQ(first.error, "GEN-E-GENERAL, one");
    EXPECT_EQ(first.key, "SOFTWARE\\one");
    EXPECT_EQ(second.error, "GEN-E-GENERAL, two");
    EXPECT_EQ(second.key, "SOFTWARE\\two");
    EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, gui");
    EXPECT_EQ(ui::CurrentWindowThread(), nullptr);
    // A started thread holds itself, so dropping the test's pointers would not end it.
    one->EndByForce();
    two->EndByForce();
}

TEST(WindowThread, EndThisThreadEndsItAndTellsTheOwner) {
    MessageSink owner;
    auto thread = std::make_shared<TestThread>();
    // The kind and the number are handed back to the owner when the thread exits: the kind as
    // wParam and 4711 as lParam of ID_THREAD_EXITED_REPLY.
    thread->SetOwner(ui::WindowRef(&owner), kThreadKindDetails, 4711);
    bool after = false;
    thread->onMessage = [&](const ui::ThreadMessage& message) {
        if (message.message != kSetState) return;
        // The call does not return to the handler. Its argument becomes the exit code,
        // ExitInstance still runs once, and the finished thread refuses further messages.
        ui::EndThisThread(5);
        after = true;  // never reached
    };
    ASSERT_TRUE(thread->Resume());
    thread->PostThreadMessage({kSetState, 0, 0});
    ASSERT_TRUE(ServeUntil([&] { return !owner.received.empty(); }));
    EXPECT_FALSE(after);
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_EQ(thread->GetExitCode(), 5);
    EXPECT_EQ(thread->exits, 1);
    EXPECT_EQ(owner.received[0].message, ID_THREAD_EXITED_REPLY);
    EXPECT_EQ(owner.received[0].wParam, static_cast<uintptr_t>(kThreadKindDetails));
    EXPECT_EQ(owner.received[0].lParam, 4711);
    EXPECT_FALSE(thread->PostThreadMessage({kSetState, 0, 0}));
}

// A started thread that nobody else holds ends from its own event and is
// freed after that event, not inside it.
TEST(WindowThread, AForgottenThreadEndingItselfIsFreedAfterItsEvent) {
    std::weak_ptr<ui::WindowThread> watched;
    {
        auto thread = std::make_shared<TestThread>();
        thread->onMessage = [](const ui::ThreadMessage& message) {
            if (message.message == kSetState) ui::EndThisThread(0);
        };
        ASSERT_TRUE(thread->Resume());
        thread->PostThreadMessage({kSetState, 0, 0});
        // Posting only queues the message, so the thread is still alive when it is watched here.
        // The block then drops the test's last strong reference, leaving the thread's hold on
        // itself as the one thing that keeps it until its event has been served.
        watched = thread;
    }
    EXPECT_FALSE(watched.expired()) << "a started thread holds itself";
    ASSERT_TRUE(ServeUntil([&] { return watched.expired(); }));
}

// A thread that ignores the terminate request is ended by force after the
// time-out: its exit runs and its record is finished, so the list's wait
// ends.
TEST(WindowThread, OneThatIgnoresTheRequestIsEndedByForce) {
    // The time-out is a setting of the whole process. It is shortened to keep the test quick and
    // put back at the end for the tests that follow.
    auto previous = ui::WindowThreadEndTimeout();
    ui::SetWindowThreadEndTimeout(300ms);
    auto thread = std::make_shared<TestThread>();
    thread->ignoreTerminate = true;
    ThreadList list;
    auto record = std::make_shared<CThreadInfo>();
    record->kind = kThreadKindReport;
    record->jobId = 9;
    // Ties the record to the thread, so that the thread's end sets the record's finished mark. The
    // test keeps its own pointer to the record and can read the mark after the list has let go of
    // it.
    record->AttachWindowThread(thread);
    list.push_back(record);
    ASSERT_TRUE(thread->Resume());
    EXPECT_EQ(RemoveAllThreadsAndProcesses(&list), TRUE);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_EQ(thread->GetExitCode(), 1);
    EXPECT_EQ(thread->exits, 1);
    EXPECT_EQ(record->finished, 1);
    ui::SetWindowThreadEndTimeout(previous);
}

// RunBlocking of a client library call that fails: the caller gets the
// call's error stack, and a timer of another window thread keeps firing
// while the call runs.
class RunBlockingTest : public nltest::NodelinkTest {};

TEST_F(RunBlockingTest, GivesTheCallersThreadTheErrorStackWhileOthersRun) {
    std::atomic<bool> answered{false};
    nltest::FakeHub hub;
    hub.on(5, 50, [&](const nltest::Request&, nltest::Answer& answer) {
        // The answer is held back long enough for the other thread's 20 ms timer to fire many
        // times. About 20 ticks fit into 400 ms; the test asks for 3, which leaves room for a slow
        // machine.
        std::this_thread::sleep_for(400ms);
        answer.error("logon refused by the test");
        answered = true;
    });
    session_ = session_for(hub);

    auto other = std::make_shared<TestThread>();
    ASSERT_TRUE(other->Resume());
    std::atomic<int> ticks{0};
    // The timer's events go to the other window thread, so its handler must run with that thread
    // as the current one, even though the test body is inside RunBlocking.
    wxTimer timer(other.get());
    other->Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        EXPECT_EQ(ui::CurrentWindowThread(), other.get());
        ++ticks;
    });
    timer.Start(20);

    new_reg_set_key("SOFTWARE\\Vantorix\\J5");
    err_set_error(ERR_GEN_GENERAL, "before the call");
    std::string keySeen;
    int ticksBefore = ticks;
    int result = ui::RunBlocking([&] {
        // Read inside the call, to check that the key set by the caller is also the one in force
        // where RunBlocking runs the function. A null key is turned into an empty text, since a
        // std::string may not be made from a null pointer.
        const char* key = new_reg_get_key();
        keySeen = key != nullptr ? key : "";
        return nodelink_connect(session_);
    });
    // The difference counts only the ticks during the call, whatever the timer did before it.
    int ticksDuring = ticks - ticksBefore;
    timer.Stop();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(keySeen, "SOFTWARE\\Vantorix\\J5");
    EXPECT_NE(std::string(err_get_error_msg()).find("logon refused by the test"), std::string::npos)
        << err_get_error_msg();
    EXPECT_GE(ticksDuring, 3) << "the other thread's timer stopped during the call";
    other->EndByForce();
}

TEST(RunBlocking, AnExceptionOfTheCallReachesTheCaller) {
    // The function gives no result, so the exception is its only outcome. It must arrive with its
    // type, not as some general failure.
    EXPECT_THROW(ui::RunBlocking([] { throw std::runtime_error("call failed"); }),
                 std::runtime_error);
}

// A handle whose state the test sets.
class FakeHandle : public ui::Waitable {
  public:
    explicit FakeHandle(Kind kind = Kind::kWindowThread, State state = State::kActive)
        : kind_(kind), state_(state) {}
    Kind GetKind() const override { return kind_; }
    State GetState() override { return state_; }
    // Marks the handle as ended at once, as a successful kill would, and remembers that force was
    // used. End() reaches the same state without the mark, so a test can tell a handle that ended
    // in time from one that was forced.
    bool EndByForce() override {
        forced = true;
        state_ = State::kEnded;
        return true;
    }
    void End() { state_ = State::kEnded; }
    bool forced = false;

  private:
    Kind kind_;
    State state_;
};

std::shared_ptr<CThreadInfo> Record(int jobId, int kind, std::shared_ptr<ui::Waitable> handle) {
    auto record = std::make_shared<CThreadInfo>();
    record->jobId = jobId;
    record->kind = kind;
    record->handle = std::move(handle);
    // The id is derived from the job, so a lookup's result shows which record was found: job 12
    // gives 1012 and job 0 gives 1000. Tests that want only the handle to count overwrite it with
    // -1.
    record->threadId = static_cast<DWORD>(1000 + jobId);
    return record;
}

TEST(ThreadList, IsThreadRunning) {
    auto ended = std::make_shared<FakeHandle>();
    ended->End();
    struct Case {
        const char* name;
        const char* jobId;
        int kind;
        BOOL running;
        DWORD threadId;
        size_t left;
    };
    const Case cases[] = {
        {"running thread of the job and kind", "12", 138, TRUE, 1012, 3},
        {"same job, other kind", "12", 140, FALSE, 0, 3},
        {"a text that is not a number is job 0", "abc", 138, TRUE, 1000, 3},
        {"an ended thread is removed", "7", 138, FALSE, 0, 2},
        {"no such job", "99", 138, FALSE, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is built anew for each case because the lookup itself removes ended records:
        // asking for job 7 leaves 2 of the 3.
        ThreadList list{Record(12, 138, std::make_shared<FakeHandle>()),
                        Record(0, 138, std::make_shared<FakeHandle>()), Record(7, 138, ended)};
        // Starts at a value no record has, so that the 0 expected when nothing is found shows that
        // the function wrote it. A null list must reset the id in the same way.
        DWORD threadId = 77;
        EXPECT_EQ(IsThreadRunning(&list, c.jobId, c.kind, &threadId), c.running);
        EXPECT_EQ(threadId, c.threadId);
        EXPECT_EQ(list.size(), c.left);
    }
    DWORD threadId = 5;
    EXPECT_EQ(IsThreadRunning(nullptr, "1", 138, &threadId), FALSE);
    EXPECT_EQ(threadId, 0u);
}

TEST(ThreadList, RemoveFromThreadsListKeepsWhatIsBeingEnded) {
    auto finished = Record(1, 138, std::make_shared<FakeHandle>());
    finished->finished = 1;
    auto named = Record(2, 138, std::make_shared<FakeHandle>());
    auto namedEnding = Record(2, 138, std::make_shared<FakeHandle>());
    namedEnding->terminating = 1;
    auto other = Record(2, 140, std::make_shared<FakeHandle>());
    // Asking for job 2 of kind 138 also clears out the finished record of job 1 and the null
    // entry. The terminating record matches job and kind but stays, because whoever is ending it
    // still works with it; the last one stays for its other kind.
    ThreadList list{finished, named, namedEnding, other, nullptr};
    EXPECT_EQ(RemoveFromThreadsList(&list, 2, 138), TRUE);
    EXPECT_EQ(list, (ThreadList{namedEnding, other}));
    EXPECT_EQ(RemoveFromThreadsList(nullptr, 2, 138), TRUE);
}

TEST(ThreadList, RemoveAllDetailsThreadsEndsOnlyDetailsAndReports) {
    auto previous = ui::WindowThreadEndTimeout();
    // Neither fake ends by itself, so each wait for one runs to its time-out before force is used.
    // The short value keeps that quick.
    ui::SetWindowThreadEndTimeout(100ms);
    auto details = std::make_shared<FakeHandle>();
    auto report = std::make_shared<FakeHandle>();
    auto process = std::make_shared<FakeHandle>(ui::Waitable::Kind::kProcess);
    auto otherWindow = std::make_shared<FakeHandle>();
    auto processRecord = Record(3, kThreadKindProcess, process);
    auto otherRecord = Record(4, 129, otherWindow);
    ThreadList list{Record(1, kThreadKindDetails, details), Record(2, kThreadKindReport, report),
                    processRecord, otherRecord};
    for (const auto& record : list) record->threadId = static_cast<DWORD>(-1);  // handles only
    EXPECT_EQ(RemoveAllDetailsThreads(&list), TRUE);
    EXPECT_TRUE(details->forced);  // the fakes never end when asked
    EXPECT_TRUE(report->forced);
    EXPECT_FALSE(process->forced);
    EXPECT_FALSE(otherWindow->forced);
    // The records are compared as pointers: the very same two objects must be left, in their old
    // order.
    EXPECT_EQ(list, (ThreadList{processRecord, otherRecord}));
    ui::SetWindowThreadEndTimeout(previous);
}

TEST(ThreadList, RemoveAllUnTerminatedDropsOnlyWhatHasEnded) {
    auto endedProcess = std::make_shared<FakeHandle>(ui::Waitable::Kind::kProcess);
    endedProcess->End();
    auto endedThread = std::make_shared<FakeHandle>();
    endedThread->End();
    auto running = Record(3, 138, std::make_shared<FakeHandle>());
    // Shares the ended handle with record 2 but is also marked as terminating. That mark protects
    // a record only while its handle is still active, so here both go and only the running one
    // stays.
    auto ending = Record(4, 138, endedThread);
    // A terminating record whose handle has ended counts as finished.
    ending->terminating = 1;
    ThreadList list{Record(1, kThreadKindProcess, endedProcess), Record(2, 138, endedThread),
                    running, ending};
    EXPECT_EQ(RemoveAllUnTerminatedThreadsAndProcesses(&list), TRUE);
    EXPECT_EQ(list, (ThreadList{running}));
}

TEST(ThreadList, TerminateThreadGuiWithoutIdWaitsForTheHandleThenForces) {
    auto previous = ui::WindowThreadEndTimeout();
    ui::SetWindowThreadEndTimeout(200ms);
    auto handle = std::make_shared<FakeHandle>();
    std::shared_ptr<ui::Waitable> waitable = handle;
    // With -1 there is no thread to ask, so the handle is waited for and then forced. WAIT_TIMEOUT
    // is reported although the force succeeded; the second call finds the handle ended and gives
    // 0, as does a null handle.
    EXPECT_EQ(TerminateThreadGui(static_cast<DWORD>(-1), waitable, ui::WindowRef()),
              static_cast<int>(WAIT_TIMEOUT));
    EXPECT_TRUE(handle->forced);
    EXPECT_EQ(TerminateThreadGui(static_cast<DWORD>(-1), waitable, ui::WindowRef()), 0)
        << "not active any more";
    EXPECT_EQ(TerminateThreadGui(1, nullptr, ui::WindowRef()), 0);
    ui::SetWindowThreadEndTimeout(previous);
}

TEST(ThreadList, WaitWithoutHandleServesTheWholeTimeOut) {
    auto start = Clock::now();
    // With no handle nothing can end the wait early, so it must last the full 500 ms, measured on
    // a clock that never goes back. An ended handle gives 1, and one in an unknown state gives 0
    // and does not count as active.
    EXPECT_EQ(GuiWaitWithMessageLoop(nullptr, 500), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, 500ms);
    auto ended = std::make_shared<FakeHandle>();
    ended->End();
    EXPECT_EQ(GuiWaitWithMessageLoop(ended, 500), 1u);
    auto unknown =
        std::make_shared<FakeHandle>(ui::Waitable::Kind::kOther, ui::Waitable::State::kUnknown);
    EXPECT_EQ(GuiWaitWithMessageLoop(unknown, 500), 0u);
    EXPECT_EQ(IsThreadActive(unknown), FALSE);
    EXPECT_EQ(IsThreadActive(nullptr), FALSE);
}

// A handler run during the wait removes the record the walk holds and
// another one: the walk stays valid and every record ends.
TEST(ThreadList, RemoveAllThreadsAndProcessesSurvivesHandlersThatChangeTheList) {
    auto previous = ui::WindowThreadEndTimeout();
    ui::SetWindowThreadEndTimeout(300ms);
    ThreadList list;
    auto first = std::make_shared<FakeHandle>();
    auto second = std::make_shared<FakeHandle>();
    auto third = std::make_shared<FakeHandle>();
    list = {Record(1, 138, first), Record(2, 140, second), Record(3, 129, third)};
    for (const auto& record : list) record->threadId = static_cast<DWORD>(-1);  // handles only
    // Queued now, but run only when the first wait serves events, which is while record 1 is being
    // ended. Record 1 is then marked as terminating and survives its removal, record 2 leaves the
    // list before its turn, and first ends in time. Only third runs into the 300 ms and is forced.
    wxTheApp->CallAfter([&] {
        RemoveFromThreadsList(&list, 1, 138);  // the record being ended: kept
        RemoveFromThreadsList(&list, 2, 140);  // another one: gone
        first->End();
    });
    EXPECT_EQ(RemoveAllThreadsAndProcesses(&list), TRUE);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(first->forced) << "it ended in time";
    EXPECT_FALSE(second->forced) << "removed before the walk came to it";
    EXPECT_TRUE(third->forced);
    ui::SetWindowThreadEndTimeout(previous);
}

TEST(ThreadList, WorkersAreLetGoNotWaitedFor) {
    std::atomic<bool> release{false};
    // The first loop ends at the stop request, the second only at release. The worker thus notices
    // the request and still goes on, like one held in a library call.
    auto worker = std::make_shared<FunctionWorker>([&](FunctionWorker& self) {
        while (!release && !self.IsStopRequested()) std::this_thread::sleep_for(5ms);
        while (!release) std::this_thread::sleep_for(5ms);  // a call that goes on
    });
    ASSERT_TRUE(worker->Start());
    ThreadList list{Record(1, 200, worker)};
    EXPECT_EQ(RemoveAllThreadsAndProcesses(&list), TRUE);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(worker->IsStopRequested());
    EXPECT_EQ(worker->GetState(), ui::Waitable::State::kActive);
    std::shared_ptr<ui::Waitable> handle = worker;
    auto previous = ui::WorkerExitWait();
    ui::SetWorkerExitWait(100ms);
    // The work is still going on when this returns TRUE, so the result does not show that the
    // worker has ended. The shortened exit wait bounds the time spent here. Once the worker has
    // ended, the same function gives FALSE.
    EXPECT_EQ(TerminateWorkingThreadGui(handle, TRUE, __FILE__, __LINE__), TRUE);
    ui::SetWorkerExitWait(previous);
    release = true;
    EXPECT_TRUE(worker->WaitForEnd(10s));
    EXPECT_EQ(TerminateWorkingThreadGui(handle, FALSE, nullptr, 0), FALSE) << "ended";
}

class ChildProcessTest : public ::testing::Test {
  protected:
    std::string MakeFile(const std::string& name) {
        // The process id keeps test programs running at the same time apart, and the name keeps
        // the tests of one program apart.
        std::string path = (std::filesystem::temp_directory_path() /
                            ("thread_core_test_" + std::to_string(getpid()) + "_" + name))
                               .string();
        // The stream is a temporary, so the file is written and closed before the path is
        // returned.
        std::ofstream(path) << "report copy";
        return path;
    }
};

TEST_F(ChildProcessTest, TerminateProcessGuiKillsReapsAndDeletesTheFile) {
    std::shared_ptr<ui::Waitable> handle = ui::ChildProcess::Spawn({"sleep", "30"});
    ASSERT_NE(handle, nullptr);
    auto* process = static_cast<ui::ChildProcess*>(handle.get());
    // Taken before the call below, which sets the handle to null and so may leave the process
    // object freed.
    pid_t pid = process->GetPid();
    EXPECT_EQ(IsProcessActive(handle), TRUE);
    std::string file = MakeFile("viewer");
    EXPECT_EQ(TerminateProcessGui(handle, __FILE__, __LINE__, CString::FromUTF8(file)), TRUE);
    EXPECT_EQ(handle, nullptr) << "its handle is let go";
    EXPECT_FALSE(std::filesystem::exists(file));
    // Signal 0 sends nothing and only asks whether the id exists. A killed child that nobody has
    // waited for would still be found, so a failure here shows that it was reaped as well.
    EXPECT_NE(kill(pid, 0), 0) << "reaped: the id names no process";
}

TEST_F(ChildProcessTest, AnEndedProcessStillHasItsFileDeleted) {
    std::shared_ptr<ui::Waitable> handle = ui::ChildProcess::Spawn({"true"});
    ASSERT_NE(handle, nullptr);
    // The process has to be seen as ended first, so that the call below meets one with nothing
    // left to kill. It must still return TRUE and delete the file.
    ASSERT_TRUE(ServeUntil([&] { return IsProcessActive(handle) == FALSE; }));
    std::string file = MakeFile("ended");
    EXPECT_EQ(TerminateProcessGui(handle, __FILE__, __LINE__, CString::FromUTF8(file)), TRUE);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ui::ChildProcess::Spawn({"/nonexistent/viewer"}), nullptr);
}

TEST_F(ChildProcessTest, RecordsAreValidWhileTheyLiveAndDeleteTheirFile) {
    std::string file = MakeFile("record");
    const CThreadInfo* seen = nullptr;
    {
        auto record = std::make_shared<CThreadInfo>();
        record->fileToDelete = CString::FromUTF8(file);
        // Only the address is kept, to ask about it after the record is gone. It must not be
        // followed after the block, where the last reference is dropped and the file deleted with
        // the record.
        seen = record.get();
        EXPECT_EQ(IsValidObject(seen), TRUE);
        auto thread = std::make_shared<TestThread>();
        EXPECT_EQ(IsValidObject(thread.get()), TRUE);
        // The Waitable part of the thread can lie at another address than the whole object, so the
        // check is made through that base pointer too.
        EXPECT_EQ(IsValidPointer(static_cast<ui::Waitable*>(thread.get())), TRUE);
    }
    EXPECT_EQ(IsValidObject(seen), FALSE);
    EXPECT_EQ(IsValidObject(static_cast<const CThreadInfo*>(nullptr)), FALSE);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
