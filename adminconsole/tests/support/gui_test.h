// Helpers of the console's widget tests: the toolkit started once per test
// program on the X server of DISPLAY, waits bounded in time (a guard against
// a hang, never a measure), keys injected through the X server, and
// screenshots for review.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <source_location>
#include <string>
#include <vector>

class wxGrid;
class wxListCtrl;
class wxPoint;
class wxWindow;

namespace ui::testing {

// Starts the toolkit; false with the reason when it cannot.
bool StartToolkit(std::string* why);

// Widget tests skip without a display and fail when the display cannot be
// used.
class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

// Runs the event loop until `done` answers true or `seconds` pass; true
// when done.
bool RunUntil(const std::function<bool()>& done, double seconds = 10);

// Runs `action` from inside the next (modal) event loop once the window
// that `find` gives is on the screen (and, within a third of `seconds` of
// showing, holds the keyboard focus). However slowly the window comes, the
// wait lasts until it is shown (the test's own waits bound it; a test's end
// cancels it). A modal dialog still running `seconds` after the action is
// ended with result -99, so a key that never arrives fails the test
// instead of hanging it. A wait that gives up says so on standard error,
// naming the line that asked for it and what it waited for.
void WhenShown(std::function<wxWindow*()> find, std::function<void(wxWindow*)> action,
               double seconds = 15, std::source_location where = std::source_location::current());
void WhenShown(wxWindow* window, std::function<void()> action, double seconds = 15,
               std::source_location where = std::source_location::current());
// The shown top-level window with that title; null when none is.
wxWindow* FindTopLevel(const std::string& title);

// Presses and releases a key (a wx key code, with wxMOD_ modifiers) through
// the X server, as a person would.
void PressKey(int keyCode, int modifiers = 0);

// Clicks the left mouse button at a point of the screen.
void ClickAt(const wxPoint& where);
// Clicks the middle of a control through the X server once it is shown and
// enabled; false when it is null or does not become so within 10 s.
bool ClickWhenReady(wxWindow* control);
// Clicks an enabled control whose handler opens a modal window, and serves
// events in a loop of the caller's own (a yield cannot hold the waits the
// modal's answer makes) until `done` or `seconds` pass; true when done.
bool ClickAndServe(wxWindow* control, const std::function<bool()>& done, double seconds);

// Writes a picture of the window to <build>/screens/<name>.png (or to the
// folder VX_SCREENS_DIR names); the path, empty when it was not written.
std::string SaveScreenshot(wxWindow* window, const std::string& name);
// The same of the whole screen (how windows stack, what another process
// shows).
std::string SaveScreenScreenshot(const std::string& name);

// The rows a report list or a grid holds, among those in its visible part,
// that show nothing on the screen: each row's area is one colour (the
// list's or a selection's), with no text, picture or line drawn on it.
// Rows that go while the list is given its moment to draw count as well.
// The colour (0xRRGGBB) the screen shows now at a point of the window; -1
// when it cannot be read.
long ColourOnScreen(wxWindow* window, const wxPoint& point);
std::vector<long> UndrawnListRows(wxListCtrl* list);
std::vector<int> UndrawnGridRows(wxGrid* grid);

}  // namespace ui::testing
