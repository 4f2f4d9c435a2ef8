// Sessions of the console to a satellite (the remote directory browser,
// the IIS metabase, an edge's connection fields): opened from a job's
// configuration or from explicit values, with the operator asked for
// missing credentials, and copied back into a connection-list entry or a
// job configuration.
#pragma once

#include <functional>

#include "baselib/conf.h"
#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct nodelink_session;
class CControllerObject;

// Results of AllocateSatelliteSession.
enum SatelliteSessionResult : int {
    kSatelliteSessionReady = 1,      // allocated and set up, not connected yet
    kSatelliteSessionCancelled = 2,  // credentials missing, the operator cancelled
    kSatelliteSessionFailed = 3,     // a configuration read or a library call failed
};

// What the connection dialog asks for and gives back in its remote-browser
// mode.
struct SatelliteCredentials {
    CString user;
    CString password;
    CString domain;
    CString host;
    BOOL useSsl = FALSE;
    BOOL useAlternatePort = FALSE;
    int port = 0;
};

// Asks the operator for the credentials, pre-filled; IDOK when they were
// given. The console's own shows the connection dialog (CServerDialog) in
// its remote-browser mode; tests put an answer of their own in place.
using CredentialsPrompt = std::function<int(SatelliteCredentials&)>;
// Returns the prompt in place before; a null prompt restores the console's.
ADMINCONSOLE_API CredentialsPrompt SetCredentialsPrompt(CredentialsPrompt prompt);

// Asks through the prompt in place; IDOK when the operator gave them.
ADMINCONSOLE_API int AskSatelliteCredentials(SatelliteCredentials& credentials);

// The four texts are UTF-8 and may be null; a text given wins over the job
// configuration's. Without a configuration the SSL flag is used and the
// port only pre-fills the dialog. The caller frees the session with
// FreeSatelliteSession. Every failure leaves its reason on the error stack
// and no session behind.
ADMINCONSOLE_API int AllocateSatelliteSession(nodelink_session** session, conf_handle* cf,
                                              const char* host, const char* domain,
                                              const char* password, const char* user, BOOL useSsl,
                                              int port);
// Frees the session and clears the caller's pointer.
ADMINCONSOLE_API void FreeSatelliteSession(nodelink_session** session);
// The session's host, user, password, domain, port and SSL flag into the
// entry.
ADMINCONSOLE_API BOOL SessionToCredentials(nodelink_session* session, CControllerObject* entry);
// The session's connection fields into the job configuration (not written
// to a file here).
ADMINCONSOLE_API BOOL SessionToConfig(nodelink_session* session, conf_handle* cf);
