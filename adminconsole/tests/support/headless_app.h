// The console's application object for tests without a display whose code
// makes windows that are never shown (the modal hook answers them).
//
// The toolkit's window classes take the application object for a GUI
// application: a top-level window's destructor asks it for its top window
// and whether to end the main loop. A console application object
// (wxAppConsole) lacks those members, so the call goes through the wrong
// class, whatever it lands on. This one is a GUI application that never
// starts the toolkit: the console's traits and event loops, as
// ThreadDispatchingApp<wxAppConsole> has, and IsGUI() false, so the
// console's code takes its paths for a process without a display. (A
// window's destructor still lets go of the toolkit's settings, which do not
// exist without a display: GLib says so on standard error, nothing more.)
#pragma once

#include <wx/app.h>
#include <wx/apptrait.h>

#include "ui/console_app.h"

namespace consoletest {

class HeadlessApp : public ui::ThreadDispatchingApp<wxApp> {
  public:
    // No toolkit start (it needs a display) and no toolkit clean-up.
    bool Initialize(int& argc, wxChar** argv) override {
        return wxAppConsole::Initialize(argc, argv);
    }
    void CleanUp() override { wxAppConsole::CleanUp(); }
    bool IsGUI() const override { return false; }
    // Queued events wake the console's event loop, not the toolkit's.
    void WakeUpIdle() override { wxAppConsole::WakeUpIdle(); }

  protected:
    wxAppTraits* CreateTraits() override { return new wxConsoleAppTraits; }
};

}  // namespace consoletest
