// The platform a job's satellite runs, as the center reports it: the center
// opens a session to the satellite with the job's host, credentials, port
// and TLS setting and tells what the satellite's connection server said it
// runs. The definition dialogs choose the job's platform from it, so that a
// Unix satellite gets the pages that keep its files' modes, owners and
// links.
#pragma once

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// kPlatformUnix or kPlatformWindows as the center reports the satellite of
// the job configuration; -1 when it cannot tell (no connection to the
// center, a host, user or password missing, the satellite unreachable or
// its credentials refused), with the reason on the error stack. Never asks
// the operator for anything.
ADMINCONSOLE_API int ReportedSatellitePlatform(conf_handle* job);

// Whether the console's session to the center runs under TLS: a new job's
// sessions to its satellite then do too.
ADMINCONSOLE_API BOOL CenterSessionUsesTls();

// What a report depends on: the job's host, credentials, port settings and
// TLS flag, as one text (kept in memory only: it holds the password).
// Empty when the host, the user or the password is empty.
ADMINCONSOLE_API CString SatelliteReportKey(conf_handle* job);
