// Small conversions of the console: the client applications' internal and
// shown names, IPv4 addresses between dotted text and a number, a choice by
// exit type, folder separators of a platform or a center, a line of dashes.
#pragma once

#include <cstdint>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"

struct nodelink_session;

// The shown name of the first application whose internal name is the text
// exactly ("qmt_server" is "Center"); the text itself when none is.
ADMINCONSOLE_API CString GetApplicationDisplayName(const CString& internalName);
// The internal name of the first application shown as the text ("Center"
// and "Controller" are both "qmt_server"); the text itself when none is.
ADMINCONSOLE_API CString GetApplicationInternalName(const CString& displayName);

// The address in host order, the first component in the top byte, read as
// inet_addr reads it; 0xFFFFFFFF for a text that is no address.
ADMINCONSOLE_API uint32_t StringToIPAddress(const CString& text);
// "a.b.c.d" of the four bytes, the top byte first.
ADMINCONSOLE_API CString IPAddressToString(uint32_t address);

// The value for exit type 3, 4 or 5; `otherValue` for any other.
ADMINCONSOLE_API int SelectByExitType(int exitType, int otherValue, int value3, int value4,
                                      int value5);

// The folder separator of a job document's platform code: '\\' for 0
// (Windows), '/' for 1 (Unix), 0 for any other. These are the console's
// codes, not the operating system codes a center reports.
ADMINCONSOLE_API char GetDirSeparator(int platform);
// '/' for a Unix center, '\\' for a Windows one, 0 otherwise.
ADMINCONSOLE_API char GetControllerDirSeparator(nodelink_session* session);

// `count` dashes; empty for 0 or less.
ADMINCONSOLE_API CString GetDashLine(int count);
