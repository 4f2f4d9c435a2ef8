// Small routines the job windows share: the console window's title, the
// titles of the stored-object kinds, the platform words, the version both
// ends understand, the satellite and platform combo boxes and the thin
// font of the wizard pages.
#pragma once

#include <cstdint>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

class wxItemContainer;
class wxWindow;

// Platform codes of the job documents.
enum PlatformCode : int { kPlatformWindows = 0, kPlatformUnix = 1 };

// The console's own version, the most it relies on from a center.
inline constexpr double kConsoleVersion = 2.027;

// " <center> - <product>", or " Offline - <product>" without a connection.
ADMINCONSOLE_API CString ApplicationTitleText();
// Sets that title on the application's main window; FALSE without an
// application or a main window.
ADMINCONSOLE_API BOOL CreateApplicationTitle();

// "VX COMMON TEMPLATES" ...; "Unknown Object Type" for any other value.
ADMINCONSOLE_API CString GetStoredObjectTitle(uint32_t kind);

// "Windows" (0) or "Unix" (1). Another code shows "Improper platform code
// [%d]" and answers FALSE with the text unchanged.
ADMINCONSOLE_API BOOL GetPlatformPrefix(int platformCode, CString& text);
// TRUE for "Unix" in any case; FALSE for "Windows" and anything else.
ADMINCONSOLE_API BOOL IsUnixPlatform(const CString& platformWord);

// 2.027 without a connection, else the lower of 2.027 and the center's.
ADMINCONSOLE_API double GetMinVersion();

// Appends the center's satellite host names, in the center's order; the
// box is not emptied first. A failure while connected shows the error
// stack; without a connection nothing is shown.
ADMINCONSOLE_API void FillSatellitesCombo(wxItemContainer* combo);
// Empties the box, then appends the platform words "Windows" and "Unix" and
// after them the preferences' other platform names in order.
ADMINCONSOLE_API void FillPlatformsCombo(wxItemContainer* combo);

// Gives the dialog's control (a page title) the dialog's font at its normal
// size and weight, in the theme's text colour; TRUE.
ADMINCONSOLE_API BOOL SetThinFont(wxWindow* dialog, int controlId);
