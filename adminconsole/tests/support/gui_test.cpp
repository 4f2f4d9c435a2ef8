/*
 * Drives real wxWidgets windows on an X display for the widget tests. The toolkit is started once
 * per process and taken down after the last test; the other helpers need it running. Events are
 * handled only while something pumps them, such as RunUntil, ClickAndServe or a modal dialog.
 * WhenShown relies on that: it arms a timer that polls for a window, acts on it and then watches
 * it close, and waits still pending when a test ends are cancelled. The drawing checks read pixels
 * back from the screen over an X connection of their own.
 */
#include "gui_test.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ui/console_app.h"

namespace ui::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions, so that waits such as 0.3 s or a third of a limit are not rounded to whole
// seconds.
std::chrono::duration<double> Seconds(double s) {
    return std::chrono::duration<double>(s);
}

// The toolkit knows a focused window only while its top-level window holds
// the X server's keyboard.
bool HasKeyboard(wxWindow* window) {
    wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && wxGetTopLevelParent(focus) == window;
}

// Set after a successful start, so that TearDown does not clean up a toolkit that never came up.
bool g_toolkitRunning = false;

// The toolkit goes down after the last test, so that what it holds is
// freed before the leak check looks.
class ToolkitEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        if (!g_toolkitRunning) return;
        g_toolkitRunning = false;
        wxEntryCleanup();
    }
};

// Registered while statics are initialized, which is before the tests run. Google Test owns the
// environment; the variable exists just for its initializer.
[[maybe_unused]] ::testing::Environment* const g_toolkitEnvironment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

// Tries once per process. Later calls repeat the first result and its reason, so after a failed
// start each widget test fails with the same text.
bool StartToolkit(std::string* why) {
    static bool started = false;
    static std::string failure;
    if (started) return failure.empty();
    started = true;
    static char name[] = "adminconsole_ui_test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    // The console's application: events run in their window threads.
    wxApp::SetInstance(new ui::ConsoleApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        failure = "the toolkit could not start on DISPLAY=" +
                  std::string(std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
    } else {
        g_toolkitRunning = true;
        wxInitAllImageHandlers();
        // A failed check inside the toolkit fails the test instead of
        // opening a dialog that nobody closes.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& function,
                              const wxString& condition, const wxString& message) {
            ADD_FAILURE_AT(file.utf8_str().data(), line)
                << "toolkit check failed in " << function << ": " << condition << " " << message;
        });
    }
    if (why != nullptr) *why = failure;
    return failure.empty();
}

// Without a display the test is skipped, but a display on which the toolkit cannot start is a
// failure. Either way the test body does not run.
void GuiTest::SetUp() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no DISPLAY: widget tests need an X server (scripts/test runs them "
                        "under xvfb-run)";
    }
    std::string why;
    ASSERT_TRUE(StartToolkit(&why)) << why;
}

// Handles events until `done` holds. The condition is tested before the deadline, so one that is
// already true succeeds without pumping, and one met during the last round still counts. With a
// condition that never holds it serves as a pause in which windows can draw.
bool RunUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = Clock::now() + Seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

namespace {

// One WhenShown's wait, polled by its timer until it is done.
struct ShownWait {
    std::function<wxWindow*()> find;
    std::function<void(wxWindow*)> action;
    // Used for two limits: a third of it for the window to get the keyboard, all of it for the
    // window to close after the action. With 15 that is 5 s and 15 s.
    double seconds;
    std::source_location where;
    Clock::time_point shownAt{};
    Clock::time_point actedAt{};
    bool shown = false;
    bool acted = false;
    // Owned by the wait until EndWait takes it. The timer's handler holds the wait in turn, so the
    // two keep each other alive until the timer is deleted.
    wxTimer* timer = nullptr;
};

// Even a window no test waits for any more is not waited for longer.
constexpr double kLongestWaitForAWindow = 300;

std::vector<std::shared_ptr<ShownWait>>& PendingWaits() {
    static std::vector<std::shared_ptr<ShownWait>> waits;
    return waits;
}

void SayGivenUp(const ShownWait& wait, const std::string& what) {
    std::fprintf(stderr, "%s:%u: WhenShown gave up: %s\n", wait.where.file_name(),
                 static_cast<unsigned>(wait.where.line()), what.c_str());
}

// Inside its timer's own event the timer goes once the event is over;
// outside one (a test's end) at once, since no event may follow.
void EndWait(const std::shared_ptr<ShownWait>& wait, bool inItsEvent = true) {
    auto& waits = PendingWaits();
    waits.erase(std::remove(waits.begin(), waits.end(), wait), waits.end());
    wxTimer* timer = std::exchange(wait->timer, nullptr);
    if (timer == nullptr) return;
    timer->Stop();
    // Deleting the timer here would destroy the handler that is still running, and with it the
    // captured wait.
    if (inItsEvent && wxTheApp != nullptr) {
        wxTheApp->CallAfter([timer] { delete timer; });
    } else {
        delete timer;
    }
}

std::string LabelOf(wxWindow* window) {
    return "\"" + std::string(window->GetLabel().utf8_str()) + "\"";
}

// One tick of a wait, which moves from waiting to shown to acted. The finder is asked again each
// time, so a window that was destroyed or replaced is noticed.
void PollWait(const std::shared_ptr<ShownWait>& wait) {
    wxWindow* window = wait->find();
    const bool onScreen = window != nullptr && window->IsShownOnScreen();
    const auto now = Clock::now();
    if (wait->acted) {
        // The window has closed after its action, which is the normal end of a wait.
        if (!onScreen) return EndWait(wait);
        if (now < wait->actedAt + Seconds(wait->seconds)) return;
        SayGivenUp(*wait, "the window " + LabelOf(window) + " was still open " +
                              std::to_string(static_cast<int>(wait->seconds)) +
                              " s after its action ran");
        // A modal dialog left open would keep the test inside ShowModal. Ending it with -99 lets
        // the test go on, with a result it can tell from a button's.
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
            dialog->EndModal(-99);
        }
        return EndWait(wait);
    }
    if (!onScreen) return;
    if (!wait->shown) {
        wait->shown = true;
        wait->shownAt = now;
    }
    // Without a window manager the window takes the focus itself.
    window->Raise();
    // Keys sent by the action would miss a window without the keyboard, so the action is held
    // back, but for no more than a third of the limit; after that it runs anyway.
    if (!HasKeyboard(window) && now < wait->shownAt + Seconds(wait->seconds / 3)) return;
    // Set before the action runs: an action may handle events itself, and a poll during it must
    // not start it a second time.
    wait->acted = true;
    wait->actedAt = now;
    wait->action(window);
}

// A test's end cancels the waits it left: their finders may name what the
// test held, and a window of a later test must not get their action.
class PendingWaitsListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        // A copy, because EndWait erases from the list being walked.
        const auto waits = PendingWaits();
        for (const auto& wait : waits) {
            // A wait whose action ran is dropped silently; the others are reported, as their test
            // may have passed without the action.
            if (!wait->acted) {
                SayGivenUp(*wait, wait->shown ? "the window never took the keyboard"
                                              : "the window it waited for never came");
            }
            EndWait(wait, false);
        }
    }
};

// Adds the listener on the first wait and not again, or each further wait would add another.
void CancelWaitsAtTestEnd() {
    static bool listening = false;
    if (listening) return;
    listening = true;
    ::testing::UnitTest::GetInstance()->listeners().Append(new PendingWaitsListener);
}

}  // namespace

// Returns at once; the action runs later from a timer event. Arm it before the call that blocks,
// such as ShowModal, whose loop then serves the timer.
void WhenShown(std::function<wxWindow*()> find, std::function<void(wxWindow*)> action,
               double seconds, std::source_location where) {
    CancelWaitsAtTestEnd();
    auto wait = std::make_shared<ShownWait>();
    wait->find = std::move(find);
    wait->action = std::move(action);
    wait->seconds = seconds;
    wait->where = where;
    wait->timer = new wxTimer();
    const auto armed = Clock::now();
    wait->timer->Bind(wxEVT_TIMER, [wait, armed](wxTimerEvent&) {
        // This limit covers just the time until the window first appears; from then on PollWait
        // applies the wait's own limits.
        if (!wait->shown && Clock::now() > armed + Seconds(kLongestWaitForAWindow)) {
            SayGivenUp(*wait, "the window it waited for never came");
            return EndWait(wait);
        }
        PollWait(wait);
    });
    PendingWaits().push_back(wait);
    wait->timer->Start(20);
}

void WhenShown(wxWindow* window, std::function<void()> action, double seconds,
               std::source_location where) {
    // The window may be gone by the next tick.
    wxWeakRef<wxWindow> tracked(window);
    WhenShown([tracked] { return tracked.get(); }, [action](wxWindow*) { action(); }, seconds,
              where);
}

// Matches the whole title and skips hidden windows. Of several with the same title the first in
// the toolkit's list wins.
wxWindow* FindTopLevel(const std::string& title) {
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->IsShown() && window->GetLabel() == wxString::FromUTF8(title)) return window;
    }
    return nullptr;
}

// The key goes to whatever holds the keyboard, so the target must have the focus beforehand.
void PressKey(int keyCode, int modifiers) {
    wxUIActionSimulator simulator;
    simulator.KeyDown(keyCode, modifiers);
    simulator.KeyUp(keyCode, modifiers);
    wxYield();
}

void ClickAt(const wxPoint& where) {
    wxUIActionSimulator simulator;
    simulator.MouseMove(where);
    // Lets the control under the pointer see the move before the button goes down.
    wxYield();
    simulator.MouseClick();
    wxYield();
}

// Clicks the control's centre and serves events in a loop of its own until `done` holds or the
// time is up. A control at (100, 40) of 80 by 24 is clicked at (140, 52). A null or disabled
// control gives false without a click.
bool ClickAndServe(wxWindow* control, const std::function<bool()>& done, double seconds) {
    if (control == nullptr || !control->IsEnabled()) return false;
    wxRect area = control->GetScreenRect();
    wxUIActionSimulator simulator;
    simulator.MouseMove(area.GetPosition() + wxSize(area.width / 2, area.height / 2));
    simulator.MouseClick();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The click may have opened a modal dialog with a loop of its own. Exit is valid just for
        // the active loop, so both the condition and the deadline wait until that dialog has
        // closed.
        if (wxEventLoopBase::GetActive() != &loop) return;
        if (done() || std::chrono::steady_clock::now() > deadline) loop.Exit();
    });
    timer.Start(20);
    loop.Run();
    return done();
}

bool ClickWhenReady(wxWindow* control) {
    if (control == nullptr ||
        !RunUntil([&] { return control->IsShownOnScreen() && control->IsEnabled(); }))
        return false;
    // Read after the wait, since layout may have moved the control until then.
    wxRect area = control->GetScreenRect();
    ClickAt(area.GetPosition() + wxSize(area.width / 2, area.height / 2));
    return true;
}

namespace {

// The screen's pixels in `area`: without a compositor that is what a person
// sees.
std::string SaveScreenArea(wxRect area, const std::string& name) {
    // A check run as an account that may not write the build's folder is
    // given a folder of its own.
    const char* given = std::getenv("VX_SCREENS_DIR");
    std::string folder = given != nullptr && *given != '\0' ? given : VX_SCREENS_DIR;
    std::error_code failed;
    // The error code keeps this from throwing; a folder that cannot be made shows up as a failed
    // save and an empty result.
    std::filesystem::create_directories(folder, failed);
    std::string path = folder + "/" + name + ".png";
    RunUntil([] { return false; }, 0.3);  // let the windows draw themselves
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::string();
    // An empty area stands for the whole default screen; SaveScreenScreenshot relies on this.
    if (area.IsEmpty()) {
        area = wxRect(0, 0, DisplayWidth(display, DefaultScreen(display)),
                      DisplayHeight(display, DefaultScreen(display)));
    }
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                             AllPlanes, ZPixmap);
    std::string saved;
    if (shot != nullptr) {
        wxImage image(area.width, area.height);
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                unsigned long pixel = XGetPixel(shot, x, y);
                // Takes the pixel as red, green and blue bytes from high to low: 0x3366CC gives
                // 51, 102, 204.
                image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            }
        }
        if (image.SaveFile(path, wxBITMAP_TYPE_PNG)) saved = path;
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return saved;
}

}  // namespace

std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    return SaveScreenArea(window->GetScreenRect(), name);
}

namespace {

// How many pixels of a screen area differ from the area's commonest colour
// by more than a shade in a channel; -1 when the screen cannot be read.
int InkIn(const wxRect& area) {
    if (area.IsEmpty()) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return -1;
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                             AllPlanes, ZPixmap);
    int ink = -1;
    if (shot != nullptr) {
        std::map<unsigned long, int> counts;
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) ++counts[XGetPixel(shot, x, y) & 0xFFFFFF];
        }
        // The commonest colour is taken as the background, so a selected row is measured against
        // its highlight. The area is not empty, so there is at least one colour.
        const unsigned long common =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        constexpr int kShade = 24;
        // A difference of exactly 24 is not ink yet: against a white background a channel of 231
        // is ignored and one of 230 counts.
        const auto differs = [&](unsigned long pixel, int shift) {
            return std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                            static_cast<int>((common >> shift) & 0xFF)) > kShade;
        };
        ink = 0;
        for (const auto& [pixel, count] : counts) {
            if (differs(pixel, 16) || differs(pixel, 8) || differs(pixel, 0)) ink += count;
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return ink;
}

// Fewer pixels than a letter's: nothing is drawn there.
constexpr int kLeastInk = 12;

}  // namespace

// Gives the colour as 0xRRGGBB for a point in the window's client coordinates. The mask keeps
// colours from being negative, so -1 can mean that nothing was read.
long ColourOnScreen(wxWindow* window, const wxPoint& point) {
    if (window == nullptr || !window->IsShownOnScreen()) return -1;
    const wxPoint at = window->ClientToScreen(point);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return -1;
    long colour = -1;
    if (XImage* shot =
            XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap)) {
        colour = static_cast<long>(XGetPixel(shot, 0, 0) & 0xFFFFFF);
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return colour;
}

// Lists the rows in full view that show nothing. A null or hidden list gives an empty result too,
// so a test must make sure of the list itself.
std::vector<long> UndrawnListRows(wxListCtrl* list) {
    std::vector<long> undrawn;
    if (list == nullptr || !list->IsShownOnScreen()) return undrawn;
    const long held = list->GetItemCount();
    RunUntil([] { return false; }, 0.3);  // let the list draw itself
    const wxRect shown = list->GetScreenRect();
    const long count = list->GetItemCount();
    for (long row = 0; row < count; ++row) {
        wxRect rect;
        if (!list->GetItemRect(row, rect, wxLIST_RECT_BOUNDS)) continue;
        const wxRect onScreen =
            wxRect(list->ClientToScreen(rect.GetTopLeft()), rect.GetSize()).Intersect(shown);
        if (onScreen.GetHeight() < rect.GetHeight()) continue;  // scrolled out of sight
        // An unreadable screen gives -1, which is also below the limit, so its rows are reported
        // and do not pass as drawn.
        if (InkIn(onScreen) < kLeastInk) undrawn.push_back(row);
    }
    // Rows that went while the list was to draw them were never shown.
    for (long row = count; row < held; ++row) undrawn.push_back(row);
    return undrawn;
}

std::vector<int> UndrawnGridRows(wxGrid* grid) {
    std::vector<int> undrawn;
    // Without columns there is no cell in column 0 to take a row's position from.
    if (grid == nullptr || !grid->IsShownOnScreen() || grid->GetNumberCols() == 0) return undrawn;
    const int held = grid->GetNumberRows();
    RunUntil([] { return false; }, 0.3);  // let the grid draw itself
    wxWindow* cells = grid->GetGridWindow();
    const wxRect shown = cells->GetScreenRect();
    const int count = grid->GetNumberRows();
    for (int row = 0; row < count; ++row) {
        const wxRect first = grid->CellToRect(row, 0);
        // CellToRect ignores scrolling, so the position is converted before it is mapped to the
        // screen. The rectangle then spans the full width of the cell window: ink in any visible
        // column counts, even when column 0 is blank or scrolled away.
        const wxPoint top = grid->CalcScrolledPosition(first.GetTopLeft());
        const wxRect rect(cells->ClientToScreen(wxPoint(0, top.y)),
                          wxSize(cells->GetClientSize().GetWidth(), first.GetHeight()));
        const wxRect onScreen = rect.Intersect(shown);
        if (onScreen.GetHeight() < rect.GetHeight()) continue;  // scrolled out of sight
        if (InkIn(onScreen) < kLeastInk) undrawn.push_back(row);
    }
    for (int row = count; row < held; ++row) undrawn.push_back(row);
    return undrawn;
}

std::string SaveScreenScreenshot(const std::string& name) {
    return SaveScreenArea(wxRect(), name);
}

}  // namespace ui::testing
