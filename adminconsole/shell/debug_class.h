// A console thread's trace log. Each user-interface or worker thread that
// traces opens one: its debug output goes to its own file, set from the
// edition's machine-wide trace settings (HKLM <edition key>\ConsoleGUI),
// and the edition's key becomes the thread's default registry key.
//
// Settings (all optional; tracing stays off without TraceMask):
//   TraceMask       string  debug mask names, as the foundation reads them
//                           ("VX_CONSOLE", "ALL", "VX_CONSOLE NOENV")
//   TraceDirectory  string  where the files go (default: the edition's logs
//                           directory)
//   TraceMaxSize    number  bytes after which a file moves to a numbered
//                           version and a new one starts (0: no limit)
#pragma once

#include <cstdio>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The message of a missing edition key, naming what to do about it.
ADMINCONSOLE_API CString MissingEditionText(const CString& key);

class ADMINCONSOLE_API CDebugClass {
  public:
    CDebugClass() = default;
    ~CDebugClass();
    CDebugClass(const CDebugClass&) = delete;
    CDebugClass& operator=(const CDebugClass&) = delete;

    // `name`: a prefix ("console" gives console.log) or a file name with its
    // extension; empty gives "console". `mode`: "w" starts the file anew,
    // "a" appends. FALSE, after an "Installation Error." box, when the
    // edition's key is missing; TRUE otherwise, tracing or not.
    BOOL Open(const CString& name, const char* mode = "w");
    // Writes a last line and ends the thread's debug output.
    void Close();

    bool IsOpen() const { return open_; }
    const CString& GetFileName() const { return fileName_; }

  private:
    bool open_ = false;
    CString fileName_;
};

// The subkey of the edition's machine-wide key that holds the settings.
inline constexpr const char* kConsoleTraceSubkey = "ConsoleGUI";
