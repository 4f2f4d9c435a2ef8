// The console's process-wide state: which edition runs, and the few objects
// that exist once per process (the connection, the preferences, the main
// trace). Written on the host's user-interface thread before any other
// console thread exists, only read afterwards: no lock.
#pragma once

#include <cstdint>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class CDebugClass;
class CCommunication;
class CPreferencesDoc;

// The editions, as the host passes them to gui_set_dll_app_type.
enum ConsoleEdition : int32_t {
    kEditionQMT = 1,
    kEditionNVO = 128,
    kEditionJ5 = 4096,
};

struct ConsoleGlobals {
    int32_t appType;                   // the edition; 0 until the host sets it
    CDebugClass* pMainTrace;           // trace log of the thread that started the console
    CString lastMessage;               // last text kept while messages are captured
    int captureMessages;               // keep message texts instead of showing them
    CCommunication* pCommunication;    // the connection to the center
    CPreferencesDoc* pPreferencesDoc;  // the preferences document
};

ADMINCONSOLE_API extern ConsoleGlobals g_consoleGlobals;

// Zero, null or empty in every field; run when the library is loaded.
ADMINCONSOLE_API void InitConsoleGlobals();

ADMINCONSOLE_API int GetAppType();
ADMINCONSOLE_API bool IsQMTConsole();
ADMINCONSOLE_API bool IsNVOConsole();
ADMINCONSOLE_API bool IsJ5Console();
ADMINCONSOLE_API CCommunication* GetCommunication();
// "QMT 2.6", "NVO 1.6", "J-5 3.6"; empty for any other edition value.
ADMINCONSOLE_API CString GetEditionVersionText();
