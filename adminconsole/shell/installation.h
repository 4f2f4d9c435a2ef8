// What the console asks of its installation: whether continuous update is
// offered, the other editions' roots, the controls library's registration,
// guards for routines an outdated library lacks, the pass phrase of the
// console's own client key, and the console library's path and version.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct CVFXVersionRes;

// J5: always. The other editions: whether HKLM `ContinuousUpdateFlag`
// exists under the thread's default key, whatever it holds.
ADMINCONSOLE_API BOOL IsContinuousUpdateEnabled();

// Hands the key tables the roots they use where the registry names none:
// for a root whose last element is "QMT" its siblings "J5" and "NVO" and
// <root>/Corvalen/Zephlane for the transfer engine; for any other root the
// layout the installer makes (<root>/J5, <root>/zephlane/bin) and no NVO
// root. An unknown root is shown as an error and answers FALSE.
ADMINCONSOLE_API BOOL SetAlternateRootDirectories();

// Loads the library, calls its DllRegisterServer and unloads it; every
// failure is shown under "Utilities" and answers FALSE.
ADMINCONSOLE_API BOOL RegSvr32(const CString& libraryPath);

// The loader's placeholder for an export a library lacks.
inline const void* const kUnboundRoutine = reinterpret_cast<const void*>(0x2003);

// TRUE when the routine read from its slot is bound. A missing one (null
// or the placeholder) is described with the library's path in the common
// directory and its modification time ("N.A." when unknown): shown when
// `show` is set, else left alone on the error stack; FALSE.
ADMINCONSOLE_API BOOL GuiCheckFunction(const void* routine, const char* routineName,
                                       const char* libraryName, BOOL show);

// Stores the pass phrase of the console's alternative client key as HKLM
// `Brightness` in the key tables' enciphered form, which the client library
// deciphers for console sessions. FALSE, with the reason on the error
// stack, when it cannot be enciphered or written (only root writes HKLM).
// The pass phrase is never traced and its copies are wiped.
ADMINCONSOLE_API BOOL SaveSslKeyPassword(const CString& password);

// The console library in the common directory.
ADMINCONSOLE_API CString GetDLLPath();
// The version record of the console library; FALSE, traced, when there is
// none.
ADMINCONSOLE_API BOOL GetDLLVersionInfo(CVFXVersionRes& record);
// The same for a module by path; an empty path means the running program.
ADMINCONSOLE_API BOOL GetDLLVersionInfo(CVFXVersionRes& record, const CString& modulePath);
