// The report copies the console's viewers show. A copy received into the
// console's work directory (the account's own, 0700) is moved into a folder
// of this console's ("reports-XXXXXX" there), which the console holds a lock
// on for as long as it runs. At the console's exit the folder goes with
// every copy in it; a folder that a console ended without its exit left (a
// crash) goes at the next start of a console of the same account. A folder
// of another account's, one a running console holds, or anything that is
// not a plain folder of the account's is never touched.
#pragma once

#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

// The copy's place once it is this console's: moved into its folder when
// it lies in the console's work directory; the received name otherwise
// (also when it cannot be moved, which is traced).
ADMINCONSOLE_API CString KeepReportCopy(const CString& received);
// Removes this console's folder and every copy in it (at its exit).
ADMINCONSOLE_API void RemoveOwnReportCopies();
// Removes the folders, with their copies, that the account's consoles left
// in `workDirectory` and no running console holds; how many went. The
// console's start passes its work directory.
ADMINCONSOLE_API int RemoveLeftReportCopies(const std::string& workDirectory);
// The folder of this console's copies; empty until the first copy.
ADMINCONSOLE_API std::string OwnReportCopiesFolder();
