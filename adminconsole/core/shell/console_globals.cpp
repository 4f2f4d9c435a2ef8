#include "core/shell/console_globals.h"

ConsoleGlobals g_consoleGlobals;

void InitConsoleGlobals() {
    g_consoleGlobals.appType = 0;
    g_consoleGlobals.pMainTrace = nullptr;
    g_consoleGlobals.lastMessage.clear();
    g_consoleGlobals.captureMessages = 0;
    g_consoleGlobals.pCommunication = nullptr;
    g_consoleGlobals.pPreferencesDoc = nullptr;
}

namespace {

// Runs when the library is loaded, after g_consoleGlobals above is built
// (initialisers of one file run in order), so the string is never touched
// before it exists.
[[maybe_unused]] const bool g_globalsInitialised = (InitConsoleGlobals(), true);

}  // namespace

int GetAppType() {
    return g_consoleGlobals.appType;
}

bool IsQMTConsole() {
    return g_consoleGlobals.appType == kEditionQMT;
}

bool IsNVOConsole() {
    return g_consoleGlobals.appType == kEditionNVO;
}

bool IsJ5Console() {
    return g_consoleGlobals.appType == kEditionJ5;
}

CCommunication* GetCommunication() {
    return g_consoleGlobals.pCommunication;
}

CString GetEditionVersionText() {
    switch (g_consoleGlobals.appType) {
        case kEditionQMT:
            return "QMT 2.6";
        case kEditionNVO:
            return "NVO 1.6";
        case kEditionJ5:
            return "J-5 3.6";
        default:
            return CString();
    }
}
