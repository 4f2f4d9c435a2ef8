// The user's default connection and the password cipher.
//
// Each user keeps one default connection per edition in HKCU under the
// calling thread's default registry key (the edition's key, set when the
// thread opens its trace log): the center word ("controller", "organizer",
// "center") holds the host, then "user", "password" (Encrypt's text),
// "domain", "use_ssl" and "use_port" ("1" or "0"), "port" ("%d"), and the
// show word ("ShowControllerSettings", ...) "yes" or "no" for showing the
// connection dialog at start, and the last word ("LastController", ...)
// the center last connected to. Every value is a UTF-8 string.
//
// Stored passwords are DES-enciphered under the installation's phrase
// (HKLM SOFTWARE\Vantorix ConfKeyPhrase, "Devidi" when unset): the same
// form the configuration files' enciphered fields and the credentials
// tools read. That is obfuscation, not protection: whoever may read the
// phrase reads the passwords.
#pragma once

#include <string>

#include "core/shell/console_api.h"
#include "core/shell/cstring.h"
#include "ui/vocabulary.h"

// The phrase stored passwords are enciphered under.
ADMINCONSOLE_API std::string PasswordKeyPhrase();

// The text as 5-bit cipher text in a new buffer (freed with free). FALSE
// when it cannot be enciphered (a text too long for the cipher) or, after a
// box, when memory runs out.
ADMINCONSOLE_API BOOL Encrypt(const CString& text, char** out);
// The reverse; a null text fails, an empty one gives the empty text. A
// text that is not 5-bit text, or whose deciphered frame is refused (64 KiB
// or more, a wrong check word), fails with the reason on the error stack.
ADMINCONSOLE_API BOOL Decrypt(const char* text, CString& out);

// The default connection; FALSE, every output unchanged, when any value is
// missing. A password that cannot be deciphered reads as empty after a box.
ADMINCONSOLE_API BOOL GetRegistryConnectionDefaults(CString& center, CString& user,
                                                    CString& password, CString& domain,
                                                    BOOL& useSsl, BOOL& useAlternatePort,
                                                    int& port);
// Whether the default center is this one (letter case aside).
ADMINCONSOLE_API BOOL IsDefaultController(const CString& center);
// Writes the seven connection values; each failure is shown and the rest
// are still written.
ADMINCONSOLE_API void SetRegistryKeys(const CString& center, const CString& user,
                                      const CString& password, const CString& domain, BOOL useSsl,
                                      BOOL useAlternatePort, int port);
ADMINCONSOLE_API BOOL SetRegistryShowFlag(BOOL show);
// An unreadable value is created with "yes" and reads as shown. TRUE.
ADMINCONSOLE_API BOOL GetRegistryShowFlag(BOOL& show);

// The value names in the running edition.
ADMINCONSOLE_API CString CenterValueName();
ADMINCONSOLE_API CString ShowValueName();

// The center the console's own connection connected to last
// ("LastController" and its editions' words), which the connection dialog
// shows when no default center is set; empty when none is kept.
ADMINCONSOLE_API CString GetLastCenter();
// Kept quietly: a value that cannot be written only loses the choice.
ADMINCONSOLE_API void SetLastCenter(const CString& center);

// The per-user string values under the thread's default key, as the
// connection code keeps them. Reading keeps the error stack for a missing
// value when `quiet` is set.
ADMINCONSOLE_API BOOL ReadUserValue(const CString& name, std::string& value, BOOL quiet = FALSE);
ADMINCONSOLE_API BOOL WriteUserValue(const CString& name, const std::string& value);

// Overwrites a text that held a secret before it is let go.
ADMINCONSOLE_API void WipeText(CString& text);
ADMINCONSOLE_API void WipeText(std::string& text);
