/*
 * Runs openbox as a child process for a test and reads what a window manager publishes about its
 * client windows from X properties. A query opens its own connection, takes one snapshot and
 * closes it again, so two calls in a row can see different stacks. StackingText(), FindClient()
 * and StackIndex() work on a fresh StackingOrder(). ManagerRuns() is what Start() polls until a
 * manager is there and what the destructor polls until it is gone. Without a reachable display the
 * queries return their empty value (0, -1, false or an empty list).
 */
#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

extern char** environ;

namespace vxtest::gui {

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayRef = std::unique_ptr<Display, DisplayCloser>;

// A connection of its own, so that what the toolkit's connection has
// queued plays no part.
DisplayRef Open() {
    const char* name = std::getenv("DISPLAY");
    // An unset or empty DISPLAY gives a null connection. unique_ptr does not call its deleter on
    // null, so XCloseDisplay() gets real connections only.
    return DisplayRef(name != nullptr && *name != '\0' ? XOpenDisplay(name) : nullptr);
}

// The window values of a window's property; empty when it has none.
std::vector<unsigned long> WindowValues(Display* display, Window window, const char* name,
                                        Atom type) {
    Atom property = XInternAtom(display, name, False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length 4096 counts 32-bit units, so at most 4096 values are read. Xlib hands over format
    // 32 data as an array of C long, 8 bytes each on 64-bit Linux, hence the cast to unsigned long
    // and not to a 32-bit type. A property of another type than the one asked for comes back with
    // a count of 0.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

std::string Title(Display* display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom property = XInternAtom(display, "_NET_WM_NAME", False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Text comes in format 8, so count is a number of bytes here, and the 4096 units of 4 bytes
    // limit the title to 16384 bytes.
    if (XGetWindowProperty(display, window, property, 0, 4096, False, utf8, &actualType, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    // A client without a UTF-8 title may still have the older WM_NAME, which XFetchName() reads.
    // With neither, the title stays empty.
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) != 0 && name != nullptr) title = name;
        if (name != nullptr) XFree(name);
    }
    return title;
}

// The window manager that runs on the display: the window its root names
// as the supporting one, when that window names itself too.
bool ManagerRuns(Display* display) {
    Window root = DefaultRootWindow(display);
    std::vector<unsigned long> check =
        WindowValues(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.empty()) return false;
    // A window that has gone makes the query fail: errors are the answer.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::vector<unsigned long> self =
        WindowValues(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    // The error handler belongs to the whole process, not to this connection, so it is replaced
    // just for this query. The sync collects errors still on their way before the old handler
    // returns; Xlib's default one would end the test program.
    XSync(display, False);
    XSetErrorHandler(previous);
    // A root property left behind by a manager that has ended names a window that is gone, so self
    // is empty and the answer is false.
    return !self.empty() && self[0] == check[0];
}

}  // namespace

WindowManager::~WindowManager() {
    // There is no child to end when Start() was not called, found a manager already running, or
    // saw openbox end early. kill() with -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // The server lets go of its windows a moment later: the next test's
    // start must not take them for a manager that runs.
    DisplayRef display = Open();
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (display && ManagerRuns(display.get()) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WindowManager::Start(std::string* why) {
    DisplayRef display = Open();
    if (!display) {
        *why = "no X display (DISPLAY unset or not reachable)";
        return false;
    }
    // pid_ stays -1 here, so the destructor leaves alone a manager that this object did not start.
    if (ManagerRuns(display.get())) return true;
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        *why = "openbox, the window manager these tests need, is not installed (scripts/setup)";
        return false;
    }
    // Stored before the wait, so that the destructor also ends an openbox that missed the deadline
    // below.
    pid_ = pid;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!ManagerRuns(display.get())) {
        int status = 0;
        // With WNOHANG the call returns 0 while openbox runs and its pid once it has ended. That
        // also reaps it, so pid_ is reset: the system may give the number to another process,
        // which the destructor must not signal.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            *why = "openbox ended before it managed the screen";
            return false;
        }
        if (Clock::now() >= deadline) {
            *why = "openbox did not manage the screen within 30 s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<ClientWindow> StackingOrder() {
    std::vector<ClientWindow> windows;
    DisplayRef display = Open();
    if (!display) return windows;
    for (unsigned long id : WindowValues(display.get(), DefaultRootWindow(display.get()),
                                         "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
        windows.push_back({id, Title(display.get(), id)});
    }
    return windows;
}

std::string StackingText() {
    std::string text;
    for (const ClientWindow& window : StackingOrder()) {
        // Two windows give: bottom to top: "Main" < "Dialog". The separator goes before every
        // title but the first.
        text += (text.empty() ? "" : " < ") + ("\"" + window.title + "\"");
    }
    return "bottom to top: " + text;
}

unsigned long FindClient(const std::string& title) {
    for (const ClientWindow& window : StackingOrder()) {
        if (window.title == title) return window.id;
    }
    return 0;
}

int StackIndex(unsigned long window) {
    std::vector<ClientWindow> windows = StackingOrder();
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].id == window) return static_cast<int>(i);
    }
    return -1;
}

unsigned long TransientFor(unsigned long window) {
    DisplayRef display = Open();
    if (!display || window == 0) return 0;
    Window owner = 0;
    if (XGetTransientForHint(display.get(), window, &owner) == 0) return 0;
    return owner;
}

unsigned long ActiveWindow() {
    DisplayRef display = Open();
    if (!display) return 0;
    std::vector<unsigned long> active = WindowValues(
        display.get(), DefaultRootWindow(display.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // The property may itself hold 0 when no window is active, so a missing property and no active
    // window read the same.
    return active.empty() ? 0 : active[0];
}

bool TitleBarPoint(unsigned long window, int* x, int* y) {
    DisplayRef display = Open();
    if (!display || window == 0) return false;
    std::vector<unsigned long> extents =
        WindowValues(display.get(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() != 4 || extents[2] == 0) return false;  // left, right, top, bottom
    Window child = 0;
    int left = 0;
    int top = 0;
    // Takes the client area's origin, just below the title bar, to root coordinates. With that
    // origin at (100, 200) and a top extent of 20, the point is (160, 190).
    if (!XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &left,
                               &top, &child)) {
        return false;
    }
    // Past the window menu's button, half way up the title bar.
    *x = left + 60;
    *y = top - static_cast<int>(extents[2]) / 2;
    return true;
}

std::vector<long> FrameExtents(unsigned long window) {
    DisplayRef display = Open();
    if (!display || window == 0) return {};
    std::vector<unsigned long> values =
        WindowValues(display.get(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    return std::vector<long>(values.begin(), values.end());
}

bool SetFrameExtents(unsigned long window, const std::vector<long>& extents) {
    DisplayRef display = Open();
    if (!display || window == 0 || extents.size() != 4) return false;
    Atom property = XInternAtom(display.get(), "_NET_FRAME_EXTENTS", False);
    // Format 32 makes Xlib read an array of C long, which is why the extents are passed as long.
    // The 4 counts values, not bytes, and relies on the size check above.
    XChangeProperty(display.get(), window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents.data()), 4);
    // The server has handled the change when this returns, so a later FrameExtents() on a new
    // connection sees it.
    XSync(display.get(), False);
    return true;
}

}  // namespace vxtest::gui
