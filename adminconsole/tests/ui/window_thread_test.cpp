// Window threads with real windows: a dialog modal to one window thread
// leaves the other threads' windows usable, closing a thread's window tells
// its owner, and a thread that will not end is ended by force.
//
// What happens inside nested modal loops is driven by a script on a timer:
// the test body itself only resumes when the loops have ended.
#include "ui/window_thread.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "baselib.h"
#include "gui_test.h"
#include "shell/thread_list.h"
#include "ui/dialog.h"
#include "ui/dialog_template.h"
#include "ui/message_box.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ui::testing::GuiTest;

// Posted by the scripts and handled in FrameThread::OnThreadMessage. The values must differ from
// one another and from ID_THREAD_TERMINATE_REQUEST, which is looked at only after these three.
constexpr unsigned kOpenDialog = 0x9101;
constexpr unsigned kOpenTemplateDialog = 0x9102;
constexpr unsigned kAskWithABox = 0x9103;

constexpr ui::ControlSpec kThreadDialogControls[] = {
    {1, ui::ControlKind::DefPushButton, "OK", true, 0, {5, 5, 50, 14}},
    {2, ui::ControlKind::PushButton, "Cancel", true, 1, {60, 5, 50, 14}},
};
constexpr ui::DialogTemplate kThreadDialog = {4290, "Thread Dialog", 120, 26,
                                              kThreadDialogControls};

// A console dialog that notes whose state its OK handler sees.
class ThreadDialog : public ui::Dialog {
  public:
    explicit ThreadDialog(wxWindow* parent) : ui::Dialog(kThreadDialog, parent) {}
    void OnOK() override {
        // Both readings are taken before the base handler runs, so nothing it does can alter them.
        // FrameThread copies them out after DoModal, while the dialog still exists.
        okThread = ui::CurrentWindowThread();
        okError = err_get_error_msg();
        ui::Dialog::OnOK();
    }
    ui::WindowThread* okThread = nullptr;
    std::string okError;
};

// Serves events until done() holds and answers whether it did. The limit counts from the start of
// the call, so steady event traffic does not extend it.
bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    return ui::ServeEventsUntil(done, limit, ui::TimeoutFrom::kStart) == ui::WaitEnd::kDone;
}

// Works in screen coordinates, as the simulator's pointer does: a 160 by 60 button whose corner is
// at (100, 200) gives (180, 230).
wxPoint CentreOf(wxWindow* window) {
    wxRect area = window->GetScreenRect();
    return {area.x + area.width / 2, area.y + area.height / 2};
}

// A person's click, without yielding (the script runs inside modal loops).
void MoveTo(wxWindow* window) {
    wxUIActionSimulator().MouseMove(CentreOf(window));
}
// Clicks wherever the pointer stands, so a MoveTo must come first. The scripts put the two in
// separate steps, which lets the loop handle the move before the press.
void Click() {
    wxUIActionSimulator().MouseClick();
}

// A window thread with one frame holding a button, and on request a dialog
// modal to the thread.
class FrameThread : public ui::WindowThread {
  public:
    FrameThread(std::string title, wxPoint where) : title_(std::move(title)), where_(where) {}

    // Null until InitInstance has run, which is some time after Resume; tests wait with
    // Shown(first->frame) before they use it or the button.
    wxFrame* frame = nullptr;
    wxButton* button = nullptr;
    // Points at a dialog on OnThreadMessage's stack, so it is set only while that dialog's modal
    // call runs. The same holds for dialogOk and templateDialog.
    wxDialog* dialog = nullptr;
    wxButton* dialogOk = nullptr;
    int clicks = 0;
    int closeRequests = 0;
    bool vetoClose = false;
    bool ignoreTerminate = false;
    // Set by each of the three requests once its modal call has returned and its results are
    // stored, so a test that has seen it true can read dialogResult and the rest.
    bool dialogDone = false;
    int dialogResult = 0;
    bool frameAliveAfterDialog = false;
    int exits = 0;
    ThreadDialog* templateDialog = nullptr;
    bool frameEnabledAfterBox = false;
    ui::WindowThread* okThread = nullptr;
    std::string okError;

  protected:
    BOOL InitInstance() override {
        frame = new wxFrame(nullptr, wxID_ANY, title_, where_, wxSize(380, 220));
        button = new wxButton(frame, wxID_ANY, "Press", wxPoint(20, 20), wxSize(160, 60));
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++clicks; });
        frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            // Counted before the veto is considered, so a refused request counts too; the time-out
            // test relies on that.
            ++closeRequests;
            // A close that cannot be vetoed goes through even with vetoClose set, so the flag
            // refuses only polite requests.
            if (vetoClose && event.CanVeto()) {
                event.Veto();
                return;
            }
            // Skipping passes the event on to the toolkit's default handler, which destroys the
            // frame. Without it the frame would stay open and its thread would not end.
            event.Skip();
        });
        frame->Show();
        return TRUE;
    }
    int ExitInstance() override {
        // Counts the calls so that tests can check the thread's clean-up ran exactly once, whether
        // the thread ended by itself or was forced.
        ++exits;
        return ui::WindowThread::ExitInstance();
    }
    void OnThreadMessage(const ui::ThreadMessage& message) override {
        if (message.message == kOpenDialog) {
            // The dialog lives on this stack frame: it is destroyed when the handler returns,
            // after the pointers to it have been cleared.
            wxDialog modal(frame, wxID_ANY, title_ + " dialog", where_ + wxPoint(20, 260),
                           wxSize(300, 150));
            dialogOk = new wxButton(&modal, wxID_ANY, "OK", wxPoint(20, 20), wxSize(120, 50));
            dialogOk->Bind(wxEVT_BUTTON, [&modal](wxCommandEvent&) {
                // The return code goes in before Hide, because hiding the dialog is what lets its
                // modal loop end, and DoModalIn then hands the code back as dialogResult.
                modal.SetReturnCode(IDOK);
                modal.Hide();
            });
            dialog = &modal;
            dialogResult = ui::DoModalIn(modal);
            // Read straight after the loop returns, to show whether code that follows a modal
            // dialog still has its window when the thread was told to end meanwhile.
            frameAliveAfterDialog = ui::WindowRef(frame).Get() != nullptr;
            dialog = nullptr;
            dialogOk = nullptr;
            dialogDone = true;
            return;
        }
        if (message.message == kOpenTemplateDialog) {
            // Sets an error text while this thread is current, for the dialog's OK handler to read
            // back. With the title "First thread" the handler should see "GEN-E-GENERAL, First
            // thread's own".
            err_set_error(ERR_GEN_GENERAL, (title_ + "'s own").c_str());
            ThreadDialog modal(frame);
            templateDialog = &modal;
            dialogResult = modal.DoModal();
            templateDialog = nullptr;
            // Copied now because modal, and the fields in it, are gone once the handler returns.
            okThread = modal.okThread;
            okError = modal.okError;
            dialogDone = true;
            return;
        }
        if (message.message == kAskWithABox) {
            // No parent given, as most of the console's boxes are asked.
            dialogResult = ui::MessageBox(nullptr, "Go on?", title_ + " box", MB_YESNO);
            // Taken at once on return from the box, to show that the box gave the frame back
            // before the asking code went on.
            frameEnabledAfterBox = frame->IsEnabled();
            dialogDone = true;
            return;
        }
        // Swallows the request to end, as a hung thread would. Other messages, and this one when
        // the flag is off, go on to the base class.
        if (message.message == ID_THREAD_TERMINATE_REQUEST && ignoreTerminate) return;
        ui::WindowThread::OnThreadMessage(message);
    }

  private:
    std::string title_;
    wxPoint where_;
};

// Steps run from a timer, each once its condition holds; a step that waits
// too long fails the script, and every dialog is hidden so the modal loops
// unwind.
class Script : public wxEvtHandler {
  public:
    // One step of a script: ready is polled on each timer tick and action runs once when it first
    // holds. An empty action is allowed, for a step that only waits.
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> action;
    };

    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)), timer_(this) {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        // The first step's time limit starts here, at construction, so a script should be made
        // just before the events are served.
        stepStart_ = Clock::now();
        timer_.Start(40);
    }
    // True after a failure as well as after the last step, so that waiting tests stop early; they
    // must look at failedAt() to tell the two apart.
    bool finished() const { return next_ == steps_.size() || !failedAt_.empty(); }
    const std::string& failedAt() const { return failedAt_; }

  private:
    void Tick() {
        if (finished()) return;
        Step& step = steps_[next_];
        // At most one step runs per tick. Even a step whose condition is plainly true waits for
        // the next tick, about 40 ms later, and the pairs of MoveTo and Click steps depend on that
        // gap.
        if (step.ready()) {
            if (step.action) step.action();
            ++next_;
            // Each step gets its own ten seconds, counted from the end of the action before it, so
            // a slow action does not eat into the next step's time.
            stepStart_ = Clock::now();
            if (next_ == steps_.size()) timer_.Stop();
            return;
        }
        if (Clock::now() - stepStart_ > 10s) {
            failedAt_ = step.name;
            timer_.Stop();
            // The test body cannot go on while modal loops are still running above it. Only
            // dialogs are hidden: frames have no loop of their own to unwind, and the tests end
            // them later.
            for (wxWindow* window : wxTopLevelWindows) {
                if (dynamic_cast<wxDialog*>(window) != nullptr) window->Hide();
            }
        }
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    wxTimer timer_;
    Clock::time_point stepStart_;
    std::string failedAt_;
};

// Accepts null because the scripts poll windows that have not been made yet, or whose dialog has
// already gone.
bool Shown(wxWindow* window) {
    return window != nullptr && window->IsShownOnScreen();
}

class WindowThreadGuiTest : public GuiTest {};

TEST_F(WindowThreadGuiTest, ADialogModalToOneThreadLeavesTheOtherUsable) {
    auto first = std::make_shared<FrameThread>("First thread", wxPoint(20, 20));
    auto second = std::make_shared<FrameThread>("Second thread", wxPoint(440, 20));
    ASSERT_TRUE(first->Resume());
    ASSERT_TRUE(second->Resume());
    // The frames are made by InitInstance while events are served, so they must be waited for
    // before the first and second pointers are followed.
    ASSERT_TRUE(ServeUntil([&] { return Shown(first->frame) && Shown(second->frame); }));
    EXPECT_EQ(ui::WindowThreadOf(first->button), first.get());
    EXPECT_EQ(ui::WindowThreadOf(second->frame), second.get());

    // Each flag starts at the opposite of what is expected, so a script that stops before taking
    // the reading fails the checks below instead of passing by chance.
    bool firstFrameEnabledUnderItsDialog = true;
    bool secondFrameEnabledUnderFirstDialog = false;
    bool firstDialogEnabledUnderSecondDialog = false;
    Script script({
        {"first opens its dialog", [] { return true; },
         [&] {
             first->PostThreadMessage({kOpenDialog, 0, 0});
         }},
        {"first dialog shown", [&] { return Shown(first->dialog); },
         [&] {
             firstFrameEnabledUnderItsDialog = first->frame->IsEnabled();
             secondFrameEnabledUnderFirstDialog = second->frame->IsEnabled();
             // The click that follows must reach the second thread although the first has a modal
             // dialog up. The later click on the first thread's button must do nothing, since that
             // frame is disabled.
             MoveTo(second->button);
         }},
        {"pointer on the second thread's button", [] { return true; }, [] { Click(); }},
        {"the second thread took the click", [&] { return second->clicks == 1; },
         [&] { MoveTo(first->button); }},
        {"pointer on the first thread's button", [] { return true; }, [] { Click(); }},
        {"second opens its dialog", [] { return true; },
         [&] {
             second->PostThreadMessage({kOpenDialog, 0, 0});
         }},
        {"second dialog shown", [&] { return Shown(second->dialog); },
         [&] {
             // Read with both dialogs up: the second thread's dialog must not disable the first's,
             // or the first could not be closed before it.
             firstDialogEnabledUnderSecondDialog = first->dialog->IsEnabled();
             ui::testing::SaveScreenshot(first->frame, "window_threads_first");
             ui::testing::SaveScreenshot(second->dialog, "window_threads_second_dialog");
             // The dialogs are closed in the order they were opened, not last first, so the first
             // must take its OK while the second's loop is still running. The step after the click
             // follows first->dialog, which stays set until DoModalIn returns.
             MoveTo(first->dialogOk);
         }},
        {"pointer on the first dialog's OK", [] { return true; }, [] { Click(); }},
        {"first dialog hidden", [&] { return !first->dialog->IsShown(); },
         [&] { MoveTo(second->dialogOk); }},
        {"pointer on the second dialog's OK", [] { return true; }, [] { Click(); }},
    });
    ASSERT_TRUE(ServeUntil([&] { return script.finished(); }, 60s));
    // The script is finished as soon as its last click is made, but the loops still have to return
    // and store their results, hence a second wait.
    ASSERT_TRUE(ServeUntil([&] { return first->dialogDone && second->dialogDone; }));
    EXPECT_EQ(script.failedAt(), "");
    EXPECT_FALSE(firstFrameEnabledUnderItsDialog);
    EXPECT_TRUE(secondFrameEnabledUnderFirstDialog);
    EXPECT_TRUE(firstDialogEnabledUnderSecondDialog);
    EXPECT_EQ(second->clicks, 1);
    // The frame did receive a click at its button's position, during the script; a count of 0
    // shows that it was ignored.
    EXPECT_EQ(first->clicks, 0) << "the first thread's frame was disabled under its dialog";
    EXPECT_EQ(first->dialogResult, IDOK);
    EXPECT_EQ(second->dialogResult, IDOK);
    EXPECT_TRUE(first->frame->IsEnabled());
    EXPECT_TRUE(second->frame->IsEnabled());
    // Only cleans up: both threads are ended and events are served until they have finished, so
    // that their windows do not linger into the next test. The wait's result is not checked.
    first->EndByForce();
    second->EndByForce();
    ServeUntil([&] { return first->IsFinished() && second->IsFinished(); });
}

// A console dialog opened inside a window thread is modal to that thread
// only, and its handlers run with the thread's own state.
TEST_F(WindowThreadGuiTest, AConsoleDialogInAThreadSeesTheThreadsState) {
    auto first = std::make_shared<FrameThread>("First thread", wxPoint(20, 20));
    auto second = std::make_shared<FrameThread>("Second thread", wxPoint(440, 20));
    ASSERT_TRUE(first->Resume());
    ASSERT_TRUE(second->Resume());
    ASSERT_TRUE(ServeUntil([&] { return Shown(first->frame) && Shown(second->frame); }));
    // A different text from the one the first thread sets, so the checks at the end can tell whose
    // error state was read and whether one overwrote the other.
    err_set_error(ERR_GEN_GENERAL, "the GUI thread's own");

    bool firstEnabled = true;
    bool secondEnabled = false;
    Script script({
        {"first opens a console dialog", [] { return true; },
         [&] {
             first->PostThreadMessage({kOpenTemplateDialog, 0, 0});
         }},
        {"the dialog is shown", [&] { return Shown(first->templateDialog); },
         [&] {
             firstEnabled = first->frame->IsEnabled();
             secondEnabled = second->frame->IsEnabled();
             ui::testing::SaveScreenshot(first->templateDialog, "window_thread_console_dialog");
             // Sends the command directly instead of moving the pointer. It reaches
             // ThreadDialog::OnOK, which notes the current window thread and its error text before
             // the dialog closes.
             first->templateDialog->SendCommand(IDOK);
         }},
    });
    ASSERT_TRUE(ServeUntil([&] { return script.finished() && first->dialogDone; }, 60s));
    EXPECT_EQ(script.failedAt(), "");
    EXPECT_EQ(first->dialogResult, IDOK);
    EXPECT_FALSE(firstEnabled);
    EXPECT_TRUE(secondEnabled);
    EXPECT_EQ(first->okThread, first.get());
    EXPECT_EQ(first->okError, "GEN-E-GENERAL, First thread's own");
    // The test body runs outside the window threads again, so it must find its own text, untouched
    // by the one set inside the first thread.
    EXPECT_STREQ(err_get_error_msg(), "GEN-E-GENERAL, the GUI thread's own");
    EXPECT_TRUE(first->frame->IsEnabled());
    first->EndByForce();
    second->EndByForce();
    ServeUntil([&] { return first->IsFinished() && second->IsFinished(); });
}

// The window a top-level window is told to stay over (its transient-for);
// null for none, or without the toolkit's call.
void* TransientParentOf(wxWindow* window) {
    using Call = void* (*)(void*);
    // Looked up once, on the first call, among the libraries already loaded. The test thus needs
    // no link against GTK, and gets null where the function does not exist.
    static const auto call =
        reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "gtk_window_get_transient_for"));
    return call != nullptr && window != nullptr ? call(window->GetHandle()) : nullptr;
}

// A message box a window thread asks for goes over that thread's window
// (which is not its parent: the window may go while the box is up) and is
// modal to that thread only: the other thread's window takes a click
// meanwhile, and the box answers the button pressed.
TEST_F(WindowThreadGuiTest, AThreadsMessageBoxIsModalToThatThreadOnly) {
    auto first = std::make_shared<FrameThread>("First thread", wxPoint(20, 20));
    auto second = std::make_shared<FrameThread>("Second thread", wxPoint(440, 20));
    ASSERT_TRUE(first->Resume());
    ASSERT_TRUE(second->Resume());
    ASSERT_TRUE(ServeUntil([&] { return Shown(first->frame) && Shown(second->frame); }));

    // Finds the box by its title at each call, since MessageBox gives out no pointer to it. The
    // title must match the one FrameThread builds: "First thread" plus " box".
    auto box = [] { return ui::testing::FindTopLevel("First thread box"); };
    void* owner = nullptr;
    wxWindow* parent = nullptr;
    bool firstEnabled = true;
    bool secondEnabled = false;
    Script script({
        {"first asks", [] { return true; },
         [&] {
             first->PostThreadMessage({kAskWithABox, 0, 0});
         }},
        {"the box is shown", [&] { return Shown(box()); },
         [&] {
             // Owner and parent are read while the box is up, because it is gone by the time the
             // test body resumes.
             owner = TransientParentOf(box());
             parent = box()->GetParent();
             firstEnabled = first->frame->IsEnabled();
             secondEnabled = second->frame->IsEnabled();
             ui::testing::SaveScreenshot(box(), "window_thread_message_box");
             MoveTo(second->button);
         }},
        {"pointer on the second thread's button", [] { return true; }, [] { Click(); }},
        {"the second thread took the click", [&] { return second->clicks == 1; },
         [&] { MoveTo(box()->FindWindow(IDNO)); }},
        {"pointer on the box's No", [] { return true; }, [] { Click(); }},
    });
    ASSERT_TRUE(ServeUntil([&] { return script.finished() && first->dialogDone; }, 60s));
    EXPECT_EQ(script.failedAt(), "");
    // The pair shows the arrangement: the toolkit keeps the box above the frame through
    // transient-for, while the box has no parent, so destroying the frame would not take the box
    // with it.
    EXPECT_EQ(owner, first->frame->GetHandle()) << "the box goes over the asking thread's window";
    EXPECT_EQ(parent, nullptr);
    EXPECT_FALSE(firstEnabled);
    EXPECT_TRUE(secondEnabled);
    EXPECT_EQ(second->clicks, 1);
    EXPECT_EQ(first->dialogResult, IDNO);
    EXPECT_TRUE(first->frameEnabledAfterBox) << "the asking window is usable again";
    first->EndByForce();
    second->EndByForce();
    ServeUntil([&] { return first->IsFinished() && second->IsFinished(); });
}

// Asked to end while its modal dialog is up (the wait for it runs inside
// that dialog's loop): the dialog is cancelled, the thread ends without the
// time-out, and its code after the dialog still finds its window, which
// goes once that code has returned.
TEST_F(WindowThreadGuiTest, EndingAThreadInItsModalDialogCancelsTheDialogFirst) {
    auto previous = ui::WindowThreadEndTimeout();
    // Longer than the 20 s limit on the wait below. If the thread ended only through the time-out,
    // that wait would give up first and the test would fail.
    ui::SetWindowThreadEndTimeout(30s);
    auto thread = std::make_shared<FrameThread>("Thread with a dialog", wxPoint(20, 20));
    ASSERT_TRUE(thread->Resume());
    ASSERT_TRUE(ServeUntil([&] { return Shown(thread->frame); }));
    // thread->frame keeps its old address after the frame is destroyed, so the test asks this
    // reference whether the window still lives.
    ui::WindowRef frame(thread->frame);
    int terminated = -1;
    Script script({
        {"the thread opens its dialog", [] { return true; },
         [&] {
             thread->PostThreadMessage({kOpenDialog, 0, 0});
         }},
        {"the dialog is shown", [&] { return Shown(thread->dialog); },
         [&] {
             std::shared_ptr<ui::Waitable> handle = thread;
             // Called from inside the dialog's loop, with an empty reference as the window. It
             // must return 1, where the time-out test expects WAIT_TIMEOUT; a value still at -1
             // means that it did not return.
             terminated = TerminateThreadGui(thread->GetThreadId(), handle, ui::WindowRef());
         }},
    });
    ASSERT_TRUE(ServeUntil([&] { return script.finished() && thread->dialogDone; }, 20s));
    EXPECT_EQ(script.failedAt(), "");
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(thread->dialogResult, IDCANCEL);
    EXPECT_TRUE(thread->frameAliveAfterDialog);
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_EQ(thread->exits, 1);
    // The frame was still alive right after the dialog, so its destruction comes later and has to
    // be waited for while events are served.
    EXPECT_TRUE(ServeUntil([&] { return !frame.IsAlive(); }));
    ui::SetWindowThreadEndTimeout(previous);
}

// The owner's stand-in: it keeps the messages it is sent.
class Owner : public wxEvtHandler {
  public:
    Owner() {
        Bind(ui::EVT_CONSOLE_MESSAGE,
             [this](ui::MessageEvent& event) { received.push_back(event.GetThreadMessage()); });
    }
    std::vector<ui::ThreadMessage> received;
};

TEST_F(WindowThreadGuiTest, ClosingItsWindowEndsTheThreadAndTellsTheOwner) {
    Owner owner;
    auto thread = std::make_shared<FrameThread>("Details of job 77", wxPoint(20, 20));
    auto record = std::make_shared<CThreadInfo>();
    record->jobId = 77;
    record->kind = kThreadKindDetails;
    // The reply goes to this window reference and carries the record's own values: the kind in
    // wParam and the job, 77, in lParam.
    record->parentWindow = ui::WindowRef(&owner);
    record->AttachWindowThread(thread);
    ASSERT_TRUE(thread->Resume());
    ASSERT_TRUE(ServeUntil([&] { return Shown(thread->frame); }));
    EXPECT_EQ(thread->GetMainWindow(), thread->frame);
    ThreadList list{record};
    DWORD threadId = 0;
    // The job is given as text here, though the record holds it as a number; the call must match
    // the two and fill in the thread's id.
    EXPECT_EQ(IsThreadRunning(&list, "77", kThreadKindDetails, &threadId), TRUE);
    EXPECT_EQ(threadId, thread->GetThreadId());

    // vetoClose is off, so the close runs to its end: the frame is destroyed, the thread ends with
    // it, and the owner is sent its message.
    thread->frame->Close();
    ASSERT_TRUE(ServeUntil([&] { return !owner.received.empty(); }));
    EXPECT_EQ(owner.received[0].message, ID_THREAD_EXITED_REPLY);
    EXPECT_EQ(owner.received[0].wParam, static_cast<uintptr_t>(kThreadKindDetails));
    EXPECT_EQ(owner.received[0].lParam, 77);
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_EQ(thread->exits, 1);
    EXPECT_EQ(record->finished, 1);
    // What the owner's handler of the reply does.
    EXPECT_EQ(RemoveFromThreadsList(&list, 77, kThreadKindDetails), TRUE);
    EXPECT_TRUE(list.empty());
}

TEST_F(WindowThreadGuiTest, AThreadThatIgnoresTheRequestIsDestroyedAfterTheTimeOut) {
    auto previous = ui::WindowThreadEndTimeout();
    // Short, because this test has to sit through the whole time-out.
    ui::SetWindowThreadEndTimeout(500ms);
    auto thread = std::make_shared<FrameThread>("Stubborn thread", wxPoint(20, 20));
    // Both ways of ending politely are blocked, the window's close and the message to the thread,
    // so that only force is left.
    thread->vetoClose = true;
    thread->ignoreTerminate = true;
    ASSERT_TRUE(thread->Resume());
    ASSERT_TRUE(ServeUntil([&] { return Shown(thread->frame); }));
    ui::WindowRef frame(thread->frame);
    std::shared_ptr<ui::Waitable> handle = thread;
    EXPECT_EQ(TerminateThreadGui(thread->GetThreadId(), handle, frame),
              static_cast<int>(WAIT_TIMEOUT));
    EXPECT_GE(thread->closeRequests, 1) << "the window was asked to close first";
    // Needs no wait: a forced end must be complete when TerminateThreadGui returns, with
    // ExitInstance run once and an exit code of 1. Only the window's destruction may come later.
    EXPECT_TRUE(thread->IsFinished());
    EXPECT_EQ(thread->exits, 1);
    EXPECT_EQ(thread->GetExitCode(), 1);
    EXPECT_TRUE(ServeUntil([&] { return !frame.IsAlive(); })) << "its window is destroyed";
    ui::SetWindowThreadEndTimeout(previous);
}

}  // namespace
