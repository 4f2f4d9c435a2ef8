// The rules of a host's user definitions that need no display and no
// host: what the add and update dialog accepts, the "Type" texts, the
// transfer engine's root on older Unix hosts, the byte order of a host's
// password file and the password database tool's command line for one
// user.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "keytables.h"

// A user, domain or password field holds this many bytes of UTF-8 and its
// terminator.
inline constexpr std::size_t kVuFieldMaxBytes = VU_TEXT_SIZE - 1;
// The longest command line one tool run takes.
inline constexpr std::size_t kVuCommandLineMax = 1023;
// The longest text the dialog's edits take, in characters.
inline constexpr int kVuEditMaxChars = 250;

inline constexpr const char* kVuTypeVirtual = "Virtual";
inline constexpr const char* kVuTypeReal = "Real";

// OK is enabled exactly when the user and the password are both given.
ADMINCONSOLE_API bool VirtualUserOkEnabled(const CString& user, const CString& password);
// The row of `users`/`domains` (index-aligned) that already holds this
// user and domain (exact comparison), or -1. In edit mode the edited row
// passes over itself: a match whose values equal the starting ones.
ADMINCONSOLE_API int FindDuplicateUser(const std::vector<CString>& users,
                                       const std::vector<CString>& domains, const CString& user,
                                       const CString& domain, bool editMode,
                                       const CString& startUser, const CString& startDomain);
// Whether the text's UTF-8 form fits a field.
ADMINCONSOLE_API bool FitsVuField(const CString& text);

ADMINCONSOLE_API CString VuTypeText(bool isVirtual);
// Any text but exactly "Real" is a virtual user.
ADMINCONSOLE_API bool IsVirtualTypeText(const CString& type);

// The root the transfer engine's files are mapped under on an older Unix
// host with component flag 0x20 or 0x40: the parent of the host's root,
// with a trailing "/". Otherwise the root itself.
ADMINCONSOLE_API CString VuFinalPath(const CString& root, bool unixHost, bool engineFlag);
// 1 when the host's password file has its length fields in network byte
// order (Unix hosts named HPUX, SOLARIS or AIX, without regard to case).
ADMINCONSOLE_API int VuByteOrderFlag(bool unixHost, const CString& platform);

// One tool run's command line: "add -username=<user>", with a password
// " -encrypted_password" and " -password=" (virtual) or
// " -system_password=" (real) and the wrapped value reference, with a
// domain " -domain=<domain>", then " -apply_to_wan_transport
// -write_to_temp". Values are wrapped so that each stays one value on the
// host's command line.
enum class VuLine { kOk, kWrapFailed, kTooLong };
ADMINCONSOLE_API VuLine BuildCredstoreAddLine(const valid_user& entry, const std::string& valueRef,
                                              bool unixHost, std::string& line);
