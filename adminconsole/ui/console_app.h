// The console's application object: a toolkit application whose every
// event handler runs as an event of its window thread (window_thread.h).
//
// The toolkit calls CallEventHandler for each handler of event tables and
// Bind, and FilterEvent once for each event; queued calls (CallAfter) reach
// only FilterEvent, so both are overridden. The host programs derive their
// application from ConsoleApp; tests without a display use
// ThreadDispatchingApp<wxAppConsole>, or, where their code makes windows
// (which take the application object for a GUI one), the display-less GUI
// application of tests/support/headless_app.h.
#pragma once

#include <wx/app.h>
#include <wx/event.h>

#include "ui/window_thread.h"

namespace ui {

template <typename Base>
class ThreadDispatchingApp : public Base {
  public:
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor,
                          wxEvent& event) const override {
        DispatchInThread(
            handler, [&] { Base::CallEventHandler(handler, functor, event); }, &event);
    }

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_ASYNC_METHOD_CALL) {
            auto* handler = dynamic_cast<wxEvtHandler*>(event.GetEventObject());
            if (handler != nullptr && handler != this) {
                DispatchInThread(
                    handler, [&] { static_cast<wxAsyncMethodCallEvent&>(event).Execute(); },
                    &event);
                return wxEventFilter::Event_Processed;
            }
        }
        return Base::FilterEvent(event);
    }
};

using ConsoleApp = ThreadDispatchingApp<wxApp>;

}  // namespace ui
