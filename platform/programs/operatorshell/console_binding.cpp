// The console hosts' binding of the libraries: the order of the console
// library's start, with the loader in place of the Windows slot tables. An
// export missing from a library shows when the library that needs it is
// loaded (every symbol is bound at once), so the missing-export box comes at
// start rather than at the first call.
#include "console_binding.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "export_owners.inc"
#include "platform/loader.h"

namespace operatorshell {

namespace {

constexpr const char* kProductKey = "SOFTWARE\\Vantorix";

struct BoundLibrary {
    const char* file;  // what the loader looks for
    const char* word;  // what the boxes call it
};

constexpr BoundLibrary kBaselib{"libbaselib.so", "baselib.dll"};
constexpr BoundLibrary kAfterRootDir[] = {
    {"libkeytables.so", "keytables.dll"},
    {"libnodelink.so", "nodelink.dll"},
    {"libplantables.so", "plantables.dll"},
    {"libadminconsole.so", "adminconsole.dll"},
};

// The file each bound library was taken from, by its box word.
std::map<std::string, std::string>& LoadedPaths() {
    static std::map<std::string, std::string> paths;
    return paths;
}

bool HasDisplay() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

std::string LoadedFile(void* library) {
    struct link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return "";
    return map->l_name;
}

std::string ModificationText(const std::string& path) {
    struct stat facts {};
    if (path.empty() || stat(path.c_str(), &facts) != 0 || facts.st_mtime == 0) return "N.A.";
    char buffer[64];
    return ctime_r(&facts.st_mtime, buffer) ? buffer : "N.A.";
}

bool DeclaredIn(const char* const* names, const char* symbol) {
    for (const char* const* name = names; *name; ++name)
        if (strcmp(*name, symbol) == 0) return true;
    return false;
}

// The loader's handler: the library that lacks the export, its path and its
// date, then the end of the process.
[[noreturn]] void ReportMissingExport(const char* /*library_file*/, const char* symbol) {
    const char* word = LibraryOfExport(symbol);
    auto found = LoadedPaths().find(word);
    std::string path = found == LoadedPaths().end() ? "" : found->second;
    ShowStartMessage(MissingExportText(word, path, ModificationText(path)), "GUI");
    exit(1);
}

void* Bind(const BoundLibrary& library) {
    void* handle = loader_load_library(library.file, nullptr, LOADER_GLOBAL);
    if (handle) LoadedPaths()[library.word] = LoadedFile(handle);
    return handle;
}

// Whether the installation is there: only the value's presence matters.
bool RootDirPresent() {
    char* root = loader_read_registry_value(kProductKey, "RootDir");
    free(root);
    return root != nullptr;
}

std::string RootDirText(int edition) {
    char text[256];
    snprintf(text, sizeof text,
             edition == kEditionNVO
                 ? "Error in loading %s.\n\nMake sure QMT or J-5 Console is installed on this "
                   "computer."
                 : "Error in running %s.\n\nMake sure QMT or J-5 Console is installed on this "
                   "computer.",
             ProductName(edition));
    return text;
}

template <typename Function>
bool Find(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(loader_find_function(library, name));
    if (*function) return true;
    ShowStartMessage(std::string("DLL Function mapping failure.\nFunction: <") + name +
                         ">\nDLL name: <adminconsole.dll>",
                     "GUI");
    return false;
}

bool FindExports(void* console, ConsoleExports* exports) {
    exports->dispatch_event =
        reinterpret_cast<void (*)(void*, void (*)(void*), void*, const void*)>(
            dlsym(console, "gui_dispatch_event"));
    return Find(console, "gui_set_dll_app_type", &exports->set_dll_app_type) &&
           Find(console, "gui_set_dll_admin_console", &exports->set_dll_admin_console) &&
           Find(console, "gui_start", &exports->start) &&
           Find(console, "gui_allocate", &exports->allocate) &&
           Find(console, "gui_about", &exports->about) &&
           Find(console, "gui_get_window_placement", &exports->get_window_placement) &&
           Find(console, "_ZN10CSplashWnd18EnableSplashScreenEi", &exports->enable_splash) &&
           Find(console, "_ZN10CSplashWnd16ShowSplashScreenEP8wxWindow", &exports->show_splash) &&
           Find(console, "_ZN10CSplashWnd22PreTranslateAppMessageEP7wxEvent",
                &exports->splash_filter);
}

}  // namespace

const char* ProductName(int edition) {
    switch (edition) {
        case kEditionNVO:
            return "NVO";
        case kEditionJ5:
            return "J-5";
        default:
            return "QMT";
    }
}

void ShowStartMessage(const std::string& text, const std::string& caption) {
    fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    fflush(stderr);
    if (!HasDisplay()) return;
    // The toolkit is started for the box alone: the console is not running.
    bool started = wxTheApp != nullptr;
    int argc = 1;
    char name[] = "operatorshell";
    char* argv[] = {name, nullptr};
    if (!started && !wxEntryStart(argc, argv)) return;
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_ERROR);
    if (!started) wxEntryCleanup();
}

const char* LibraryOfExport(const char* symbol) {
    if (DeclaredIn(kKeytablesExports, symbol)) return "keytables.dll";
    if (DeclaredIn(kNodelinkExports, symbol)) return "nodelink.dll";
    if (DeclaredIn(kPlantablesExports, symbol)) return "plantables.dll";
    return "baselib.dll";
}

std::string MissingExportText(const char* library_word, const std::string& path,
                              const std::string& modified) {
    return std::string("Error in <") + library_word + ">.\nPath: <" + path +
           ">\nModified: " + modified +
           "\t\n\nThis DLL has a newer version.\nPlease contact support for a new DLL.\n";
}

bool BindConsole(int edition, ConsoleExports* exports) {
    loader_init();
    loader_set_fallback(ReportMissingExport);
    if (!Bind(kBaselib)) {
        ShowStartMessage(loader_last_error(), "DLL Loading Error");
        return false;
    }
    if (!RootDirPresent()) {
        ShowStartMessage(RootDirText(edition), ProductName(edition));
        return false;
    }
    void* console = nullptr;
    for (const BoundLibrary& library : kAfterRootDir) {
        void* handle = Bind(library);
        if (!handle) {
            ShowStartMessage(std::string("Error in loading <") + library.word + ">.\n" +
                                 loader_last_error() + "\n",
                             "GUI");
            return false;
        }
        console = handle;
    }
    return FindExports(console, exports);
}

}  // namespace operatorshell
