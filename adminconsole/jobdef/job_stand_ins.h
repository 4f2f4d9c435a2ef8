// The job windows that are not built yet (the schedule dialog, the
// template dialog, the job property pages, the new-job wizard) open as a
// small window with their caption that says so and closes with Cancel, so
// every road through the job definition windows reaches a window.
#pragma once

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

class wxWindow;

inline constexpr int IDD_JOB_STAND_IN = 4391;
inline constexpr int IDC_JOB_STAND_IN_TEXT = 4392;

// Runs the stand-in modally over the parent; IDCANCEL.
ADMINCONSOLE_API int RunJobStandIn(wxWindow* parent, const CString& caption);
