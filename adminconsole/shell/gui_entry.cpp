// The console's start and its exported entry points.
#include "shell/gui_entry.h"

#include <wx/filename.h>

#include <new>

#include "baselib/cli.h"
#include "baselib/cv_net.h"
#include "baselib/debug.h"
#include "baselib/errors.h"
#include "core/shell/console_globals.h"
#include "core/shell/edition_words.h"
#include "core/shell/error_stack.h"
#include "keytables.h"
#include "shell/about_dlg.h"
#include "shell/check_error.h"
#include "shell/communication.h"
#include "shell/debug_class.h"
#include "shell/installation.h"
#include "shell/local_files.h"
#include "shell/main_frame.h"
#include "shell/preferences_doc.h"
#include "shell/replicationutil.h"
#include "shell/report_copies.h"
#include "ui/window_thread.h"

namespace {

constexpr int kOutOfMemory = 4097;  // "out of memory (%s at %s-%d)"

// The host opens the administration console's window once the start is
// done (gui_set_dll_admin_console).
bool g_administrationConsole = false;

// Shows an allocation failure of `operation` as the console's other
// out-of-memory reports do.
void ReportOutOfMemory(const char* operation, int line) {
    err_set_error(kOutOfMemory, operation, __FILE__, line);
    CheckError(nullptr, CString(), "GUI", TRUE, MB_OK | MB_ICONSTOP, FALSE);
}

// The console's connection: made, told of a hand-over, and connected to the
// default or remembered center (the dialog when needed).
int ConnectToCenter() {
    g_consoleGlobals.pCommunication = new (std::nothrow) CCommunication;
    if (!g_consoleGlobals.pCommunication) {
        ReportOutOfMemory("gui_start", __LINE__);
        return 0;
    }
    // The administration console's window reads and changes its
    // organizer's hosts tree, which needs no scheduler there: the start's
    // logon is already the organizer's, as its later ones are.
    if (g_administrationConsole) g_consoleGlobals.pCommunication->LogOnAsOrganizer();
    g_consoleGlobals.pCommunication->CheckPrevSettings();
    return g_consoleGlobals.pCommunication->StartCommunication();
}

StartCommunicationStep g_startCommunication = ConnectToCenter;

// The report copies a console of this account left when it ended without
// its exit; those of running consoles and of other accounts stay.
void RemoveCrashedConsolesReportCopies() {
    ErrorStackKeeper keep;  // a start without a work directory has nothing to remove
    CString work;
    if (GetConsoleWorkDirectory(work)) RemoveLeftReportCopies(work.utf8_string());
}

// What a failed start leaves: none of the three objects.
void CleanUpStart() {
    delete g_consoleGlobals.pPreferencesDoc;
    g_consoleGlobals.pPreferencesDoc = nullptr;
    delete g_consoleGlobals.pCommunication;
    g_consoleGlobals.pCommunication = nullptr;
    delete g_consoleGlobals.pMainTrace;
    g_consoleGlobals.pMainTrace = nullptr;
}

bool OpenMainTrace() {
    g_consoleGlobals.pMainTrace = new (std::nothrow) CDebugClass;
    if (!g_consoleGlobals.pMainTrace) {
        ReportOutOfMemory("DllMain", __LINE__);
        return false;
    }
    g_consoleGlobals.pMainTrace->Open("MainGuiDLL_", "w");
    new_dbg_str(kConsoleTraceMask, "gui_start::success of loading dlls\n");
    return true;
}

// The controls library beside the system's libraries. A registration that
// fails is shown by RegSvr32 and does not stop the start; an installation
// without the library (its controls come later) starts without a box.
void RegisterControlsLibrary() {
    const char* common = keytables_get_common_dir();
    CString path = CString::FromUTF8(common ? common : "") + "/libWidgetPack.so";
    if (!wxFileName::FileExists(path)) {
        new_dbg_str(kConsoleTraceMask, "gui_start: no controls library <%s>\n",
                    path.utf8_str().data());
        return;
    }
    RegSvr32(path);
}

bool LoadPreferences() {
    if (IsNVOConsole()) return true;
    if (g_consoleGlobals.pPreferencesDoc->GetPreferences()) return true;
    new_dbg_str(kConsoleTraceMask, "COperatorshellApp::InitInstance() error GetPreferences() %s\n",
                err_get_error_msg());
    CheckError(nullptr, GuiFormat(0), "GUI", TRUE, MB_OK | MB_ICONSTOP, FALSE);
    return false;
}

}  // namespace

void SetStartCommunicationStep(StartCommunicationStep step) {
    g_startCommunication = step ? step : ConnectToCenter;
}

extern "C" {

void gui_set_dll_app_type(int appType) {
    g_consoleGlobals.appType = appType;
}

void gui_set_dll_admin_console(int admin) {
    g_administrationConsole = admin != 0;
}

int gui_start(void) {
    if (!SetAlternateRootDirectories()) {
        new_dbg_str(kConsoleTraceMask, "gui_start: SetAlternateRootDirectories failed\n");
        return 0;
    }
    if (!cv_net_init()) {
        DisplayString(nullptr, "Error initializing network module", "Network", MB_OK);
        return 0;
    }
    err_init();
    cli_init();
    if (!OpenMainTrace()) return 0;
    RemoveCrashedConsolesReportCopies();
    RegisterControlsLibrary();
    if (!IsNVOConsole()) {
        g_consoleGlobals.pPreferencesDoc = new (std::nothrow) CPreferencesDoc;
        if (!g_consoleGlobals.pPreferencesDoc) {
            ReportOutOfMemory("gui_start", __LINE__);
            CleanUpStart();
            return 0;
        }
    }
    int connected = g_startCommunication();
    if (connected == 0 || connected == -1 || !LoadPreferences()) {
        CleanUpStart();
        return 0;
    }
    return 1;
}

int gui_allocate(int kind, void** out) {
    switch (kind) {
        case 0:
        case 3:
            if (out) *out = NewConsoleTemplate(kind);
            return 1;
        case 1: {
            // As with kind 2, an object the global held stays its holder's.
            auto* communication = new (std::nothrow) CCommunication;
            if (!communication) {
                ReportOutOfMemory("InitInstance", __LINE__);
                return 0;
            }
            g_consoleGlobals.pCommunication = communication;
            return 1;
        }
        case 2: {
            // The old document, if any, is left to whoever still holds it.
            auto* preferences = new (std::nothrow) CPreferencesDoc;
            if (!preferences) {
                ReportOutOfMemory("InitInstance", __LINE__);
                return 0;
            }
            g_consoleGlobals.pPreferencesDoc = preferences;
            return 1;
        }
        default:
            CheckError(nullptr, "Unknown allocation type!", CString(), TRUE, MB_OK | MB_ICONSTOP,
                       FALSE);
            return 0;
    }
}

void gui_about(void) {
    CAboutDlg dialog;
    dialog.DoModal();
}

void gui_get_window_placement(WINDOWPLACEMENT* placement) {
    CPreferencesDoc* preferences = GetPreferencesDoc();
    if (!placement || !preferences) return;
    *placement = preferences->m_WindowPlacement;
}

void gui_dispatch_event(void* handler, void (*run)(void*), void* data, const void* event) {
    ui::DispatchInThread(
        static_cast<wxEvtHandler*>(handler), [&] { run(data); },
        static_cast<const wxEvent*>(event));
}

}  // extern "C"
