// The console library's exports for its host programs. The host binds the
// system's libraries and this one by path (and shows what fails there),
// sets the edition, calls gui_start, and makes the console window from the
// template gui_allocate gives.
#pragma once

#include "core/shell/console_api.h"
#include "ui/vocabulary.h"

extern "C" {

// The edition (1 QMT, 128 NVO, 4096 J5), before any other call.
ADMINCONSOLE_API void gui_set_dll_app_type(int appType);
// Nonzero when the host opens the administration console's window (the
// template of gui_allocate kind 3) after gui_start: the start then logs on
// as the organizer, which only administrators may. Before gui_start.
ADMINCONSOLE_API void gui_set_dll_admin_console(int admin);
// 1 when the console is ready (connected or offline by the user's choice,
// preferences loaded); 0 after the failure has been shown, the connection,
// preferences document and main trace then null again.
ADMINCONSOLE_API int gui_start(void);
// Kind 0 the job list's template, 1 a connection object, 2 a preferences
// document, 3 the administration console's template; 1 when done.
ADMINCONSOLE_API int gui_allocate(int kind, void** out);
ADMINCONSOLE_API void gui_about(void);
// The main window's kept placement; without a preferences document (NVO)
// the caller's record stays as it is.
ADMINCONSOLE_API void gui_get_window_placement(WINDOWPLACEMENT* placement);
// Runs run(data) as an event of the window thread that owns the handler
// (a wxEvtHandler; `event` the wxEvent being handled, or null): the host's
// application calls it around every event handler, as the console's own
// application (ui::ConsoleApp) does.
ADMINCONSOLE_API void gui_dispatch_event(void* handler, void (*run)(void*), void* data,
                                         const void* event);

}  // extern "C"

// The connection step of gui_start: the connection object made and
// connected (the default). 1 to go on, 0 or -1 when the user gave up or
// ended the console. Tests set another to drive the start without a
// center; null brings the default back.
using StartCommunicationStep = int (*)();
ADMINCONSOLE_API void SetStartCommunicationStep(StartCommunicationStep step);
