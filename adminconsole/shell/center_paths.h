// Paths of a center's installation and registry values of the center host.
// The key tables answer for the installation on the console's own host;
// these functions cut the local installation root off such a path and put
// the center's root in front, in the center's path form (Unix or Windows),
// and read registry values of the center host through the connection
// server's inquire request (one "r <key path>" line each, one reply line
// each, "ERR" for a value the center cannot read).
#pragma once

#include <wx/arrstr.h>

#include <functional>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

struct nodelink_session;

// The client library calls these functions make; tests put stand-ins in
// place. Each null member keeps the client library's own.
struct CenterCalls {
    std::function<int(nodelink_session*, const char* request, const char* reply)> inquire;
    std::function<int(nodelink_session*)> isUnix;
    std::function<const char*(nodelink_session*)> osVersion;
};
// Returns the calls in place before.
ADMINCONSOLE_API CenterCalls SetCenterCalls(CenterCalls calls);

// A center of this system on Linux (its OS text begins with "Linux"): its
// installation keeps the key tables' mixed-case names, so re-rooted paths
// keep their case.
ADMINCONSOLE_API bool IsLinuxCenter(nodelink_session* session);

// The local installation root ("RootDir" of SOFTWARE\Vantorix, or of
// SOFTWARE\Vantorix\J5 with the flag) with a trailing separator; empty,
// after the installation message for flag 0, when it is missing.
ADMINCONSOLE_API CString GetRegistryRoot(int j5Flag);

ADMINCONSOLE_API BOOL GetControllerKeytablesFunction(nodelink_session* session,
                                                     const CString& value, CString& result,
                                                     CString& root, int j5Flag);
ADMINCONSOLE_API BOOL GetControllerKeytablesFunctions(nodelink_session* session,
                                                      wxArrayString& values,
                                                      const std::vector<int>& j5Flags,
                                                      wxArrayString& results, wxArrayString& roots);
ADMINCONSOLE_API BOOL GetControllerRegistryKey(nodelink_session* session, const CString& keyPath,
                                               CString& value);
ADMINCONSOLE_API BOOL GetControllerRegistryKeys(nodelink_session* session,
                                                const wxArrayString& keyPaths,
                                                wxArrayString& values, std::vector<int>& found);

