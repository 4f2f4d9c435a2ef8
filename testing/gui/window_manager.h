// A window manager for widget tests that need one (the stacking of windows,
// raising on a click and the focus given to new windows are a window
// manager's), and what it tells about the client windows of the X server
// of DISPLAY.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vxtest::gui {

// Starts the window manager (openbox) on the display of DISPLAY and waits
// until it manages the screen; ends it again when the object goes. A
// display that has a window manager already keeps it. False, with the
// reason, when none can run: the test should skip.
class WindowManager {
  public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Start(std::string* why);

  private:
    pid_t pid_ = -1;
};

// A managed client window: its X id and title.
struct ClientWindow {
    unsigned long id = 0;
    std::string title;
};

// The managed windows from the bottom of the stack to its top.
std::vector<ClientWindow> StackingOrder();
// The titles of StackingOrder(), for messages.
std::string StackingText();
// The first managed window with that title; 0 when none is.
unsigned long FindClient(const std::string& title);
// Where a window stands in the stack (0 the bottom); -1 when unmanaged.
int StackIndex(unsigned long window);
// The window a window says it belongs to (WM_TRANSIENT_FOR); 0 for none.
unsigned long TransientFor(unsigned long window);
// The window manager's active window; 0 for none.
unsigned long ActiveWindow();
// A point of the window's title bar, on the screen; false when it has
// none (not managed, or not shown).
bool TitleBarPoint(unsigned long window, int* x, int* y);
// The frame the window manager says it puts round a window
// (_NET_FRAME_EXTENTS: left, right, top, bottom); empty when it says none.
std::vector<long> FrameExtents(unsigned long window);
// Says the frame round the window is now these extents, as a window manager
// whose frame changes after it mapped the window (a border or grip added
// once the window shows) says it. False when there is no display.
bool SetFrameExtents(unsigned long window, const std::vector<long>& extents);

}  // namespace vxtest::gui
