// operatorshell, operatorshellj5: the console hosts. A host binds the
// system's libraries and the console library by path, sets the edition,
// lets the console start and connect, and opens the console window from the
// template the console library gives; the splash window shows meanwhile.
//
//   operatorshell [--edition=nvo] [--admin] [--check-start]
//
// --edition=nvo   the NVO edition (operatorshell only; QMT otherwise)
// --admin         the administration console's window instead of the job list
// --check-start   after the start and the first idle turn, print the window's
//                 title and end with 0 (a start check for scripts)
//
// Exit codes: 0 the console ran (or the check passed), 1 a library lacks an
// export another one needs, 2 the console could not start.
#include <wx/app.h>
#include <wx/docview.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console_binding.h"

namespace {

constexpr int kStartFailed = 2;

struct Options {
    int edition = OPERATORSHELL_EDITION;
    bool admin = false;
    bool checkStart = false;
    bool valid = true;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (strcmp(argument, "--admin") == 0) {
            options.admin = true;
        } else if (strcmp(argument, "--check-start") == 0) {
            options.checkStart = true;
        } else if (strcmp(argument, "--edition=nvo") == 0 &&
                   OPERATORSHELL_EDITION == operatorshell::kEditionQMT) {
            options.edition = operatorshell::kEditionNVO;
        } else {
            fprintf(stderr, "%s: unknown argument %s\n", argv[0], argument);
            options.valid = false;
        }
    }
    return options;
}

Options g_options;
operatorshell::ConsoleExports g_console;
int g_exitCode = 0;

class OperatorShellApp : public wxApp {
  public:
    bool OnInit() override {
        g_console.enable_splash(1);
        if (!g_console.start()) return Fail();
        // The console's templates are owned by the document manager.
        docManager_ = new wxDocManager;
        void* made = nullptr;
        if (!g_console.allocate(g_options.admin ? 3 : 0, &made) || !made) return NoWindow();
        auto* consoleTemplate = static_cast<wxDocTemplate*>(made);
        if (!consoleTemplate->CreateDocument(wxEmptyString, wxDOC_NEW)) return NoWindow();
        wxWindow* frame = GetTopWindow();
        if (!frame) return NoWindow();
        g_console.show_splash(frame);
        // The console ends with its window, as a Windows program ends with
        // its main window: a window the console still holds (hidden, or of
        // a job window left open) never keeps the process running.
        frame->Bind(wxEVT_DESTROY, [this, frame](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == frame) ExitMainLoop();
            event.Skip();
        });
        frame->Show();
        frame->Raise();
        if (g_options.checkStart) Bind(wxEVT_IDLE, &OperatorShellApp::OnFirstIdle, this);
        return true;
    }

    int OnExit() override {
        delete docManager_;
        docManager_ = nullptr;
        return wxApp::OnExit();
    }

    // The splash window sees every event first: a key or a mouse-button
    // press that hides it goes no further.
    int FilterEvent(wxEvent& event) override {
        if (g_console.splash_filter && g_console.splash_filter(&event)) return Event_Processed;
        if (g_console.dispatch_event && event.GetEventType() == wxEVT_ASYNC_METHOD_CALL) {
            auto* handler = dynamic_cast<wxEvtHandler*>(event.GetEventObject());
            if (handler && handler != this) {
                g_console.dispatch_event(
                    handler,
                    [](void* data) { static_cast<wxAsyncMethodCallEvent*>(data)->Execute(); },
                    &event, &event);
                return Event_Processed;
            }
        }
        return wxApp::FilterEvent(event);
    }

    // The console's window threads: each handler runs in its thread's state
    // (the console's own dispatcher, when the library has one).
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor,
                          wxEvent& event) const override {
        if (!g_console.dispatch_event) {
            wxApp::CallEventHandler(handler, functor, event);
            return;
        }
        struct Call {
            const OperatorShellApp* app;
            wxEvtHandler* handler;
            wxEventFunctor* functor;
            wxEvent* event;
        } call{this, handler, &functor, &event};
        g_console.dispatch_event(
            handler,
            [](void* data) {
                auto* c = static_cast<Call*>(data);
                c->app->wxApp::CallEventHandler(c->handler, *c->functor, *c->event);
            },
            &call, &event);
    }

  private:
    bool Fail() {
        g_exitCode = kStartFailed;
        return false;
    }
    bool NoWindow() {
        operatorshell::ShowStartMessage("The console window could not be made.", "GUI");
        return Fail();
    }

    void OnFirstIdle(wxIdleEvent&) {
        Unbind(wxEVT_IDLE, &OperatorShellApp::OnFirstIdle, this);
        wxWindow* frame = GetTopWindow();
        printf("%s\n", frame ? frame->GetLabel().utf8_str().data() : "");
        fflush(stdout);
        g_exitCode = 0;
        ExitMainLoop();
    }

    wxDocManager* docManager_ = nullptr;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(OperatorShellApp);

int main(int argc, char** argv) {
    g_options = ParseOptions(argc, argv);
    if (!g_options.valid) return kStartFailed;
    if (!operatorshell::BindConsole(g_options.edition, &g_console)) return kStartFailed;
    g_console.set_dll_app_type(g_options.edition);
    g_console.set_dll_admin_console(g_options.admin ? 1 : 0);
    int code = wxEntry(argc, argv);
    return g_exitCode != 0 ? g_exitCode : code;
}
