// How the console hosts bind the system's libraries and the console library
// by path before anything of the console runs, and what the operator is told
// when one cannot be bound.
#pragma once

#include <string>

namespace operatorshell {

// The editions, as the console library takes them (gui_set_dll_app_type).
enum Edition : int { kEditionQMT = 1, kEditionNVO = 128, kEditionJ5 = 4096 };

// "QMT", "NVO", "J-5": the product name in the boxes shown before the
// console library is there to name it.
const char* ProductName(int edition);

// Shows a start failure: always on standard error, and in a message box
// (stop icon) when a display is there.
void ShowStartMessage(const std::string& text, const std::string& caption);

// The console library's exports that the host calls.
struct ConsoleExports {
    void (*set_dll_app_type)(int) = nullptr;
    void (*set_dll_admin_console)(int) = nullptr;
    int (*start)() = nullptr;
    int (*allocate)(int, void**) = nullptr;
    void (*about)() = nullptr;
    void (*get_window_placement)(void*) = nullptr;
    // The splash window's statics (CSplashWnd, a C++ class).
    void (*enable_splash)(int) = nullptr;
    void (*show_splash)(void*) = nullptr;
    int (*splash_filter)(void*) = nullptr;
    // Runs run(data) as an event of the handler's window thread (the event
    // being handled, or null); optional.
    void (*dispatch_event)(void* handler, void (*run)(void*), void* data,
                           const void* event) = nullptr;
};

// Binds libbaselib.so, checks the installation's RootDir, binds
// libkeytables.so, libnodelink.so, libplantables.so and libadminconsole.so
// and finds the exports, in that order. False after the failure has been
// shown. A library that lacks an export another one needs is shown with its
// path and date and ends the process with exit code 1.
bool BindConsole(int edition, ConsoleExports* exports);

// The library a missing export belongs to, by the names its public header
// declares ("keytables.dll"); the foundation's for any other name.
const char* LibraryOfExport(const char* symbol);
// The text shown for an export that `library_file` lacks, given the file the
// loader took ("" when unknown) and its modification time text.
std::string MissingExportText(const char* library_word, const std::string& path,
                              const std::string& modified);

}  // namespace operatorshell
