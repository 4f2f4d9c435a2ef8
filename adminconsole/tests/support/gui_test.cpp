#include "gui_test.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ui/console_app.h"

namespace ui::testing {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::duration<double> Seconds(double s) {
    return std::chrono::duration<double>(s);
}

// The toolkit knows a focused window only while its top-level window holds
// the X server's keyboard.
bool HasKeyboard(wxWindow* window) {
    wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && wxGetTopLevelParent(focus) == window;
}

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

[[maybe_unused]] ::testing::Environment* const g_toolkitEnvironment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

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

void GuiTest::SetUp() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no DISPLAY: widget tests need an X server (scripts/test runs them "
                        "under xvfb-run)";
    }
    std::string why;
    ASSERT_TRUE(StartToolkit(&why)) << why;
}

bool RunUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = Clock::now() + Seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

void WhenShown(std::function<wxWindow*()> find, std::function<void(wxWindow*)> action,
               double seconds) {
    auto start = Clock::now();
    auto* timer = new wxTimer();
    auto acted = std::make_shared<bool>(false);
    auto finished = [timer] {
        timer->Stop();
        wxTheApp->CallAfter([timer] { delete timer; });
    };
    timer->Bind(wxEVT_TIMER, [=](wxTimerEvent&) {
        wxWindow* window = find();
        if (Clock::now() > start + Seconds(seconds)) {
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) {
                dialog->EndModal(-99);
            }
            finished();
            return;
        }
        if (*acted) {
            if (window == nullptr || !window->IsShownOnScreen()) finished();
            return;
        }
        if (window == nullptr || !window->IsShownOnScreen()) return;
        // Without a window manager the window takes the focus itself.
        window->Raise();
        if (!HasKeyboard(window) && Clock::now() < start + Seconds(seconds / 3)) return;
        *acted = true;
        action(window);
    });
    timer->Start(20);
}

void WhenShown(wxWindow* window, std::function<void()> action, double seconds) {
    // The window may be gone by the next tick.
    wxWeakRef<wxWindow> tracked(window);
    WhenShown([tracked] { return tracked.get(); }, [action](wxWindow*) { action(); }, seconds);
}

wxWindow* FindTopLevel(const std::string& title) {
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->IsShown() && window->GetLabel() == wxString::FromUTF8(title)) return window;
    }
    return nullptr;
}

void PressKey(int keyCode, int modifiers) {
    wxUIActionSimulator simulator;
    simulator.KeyDown(keyCode, modifiers);
    simulator.KeyUp(keyCode, modifiers);
    wxYield();
}

void ClickAt(const wxPoint& where) {
    wxUIActionSimulator simulator;
    simulator.MouseMove(where);
    wxYield();
    simulator.MouseClick();
    wxYield();
}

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
    wxRect area = control->GetScreenRect();
    ClickAt(area.GetPosition() + wxSize(area.width / 2, area.height / 2));
    return true;
}

std::string SaveScreenshot(wxWindow* window, const std::string& name) {
    std::filesystem::create_directories(VX_SCREENS_DIR);
    std::string path = std::string(VX_SCREENS_DIR) + "/" + name + ".png";
    RunUntil([] { return false; }, 0.3);  // let the window draw itself
    // The screen's pixels where the window lies: without a compositor that
    // is what a person sees.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::string();
    wxRect area = window->GetScreenRect();
    XImage* shot = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                             static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                             AllPlanes, ZPixmap);
    std::string saved;
    if (shot != nullptr) {
        wxImage image(area.width, area.height);
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) {
                unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            }
        }
        if (image.SaveFile(path, wxBITMAP_TYPE_PNG)) saved = path;
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return saved;
}

}  // namespace ui::testing
