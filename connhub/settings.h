// Registry settings the server reads: its own switches, and the built-in
// texts that became settings with their old values as defaults.
#pragma once

#include <optional>
#include <string>

namespace connhub::settings {

inline constexpr const char* kProductKey = "SOFTWARE\\Vantorix";

// A value under HKEY_LOCAL_MACHINE SOFTWARE\Vantorix as text (a number
// value as its decimal digits); nothing when it is missing or unreadable.
std::optional<std::string> machine_value(const char* name);
// The same under the HKEY_CURRENT_USER that the calling thread's
// file-system identity selects.
std::optional<std::string> user_value(const char* name);
// A switch: true when the value's text begins with "1".
bool machine_switch(const char* name);

// A password logon on a plain connection from another host.
bool allow_plain_logon();
// Storing SSL key pass phrases for a client that is not a local
// administrator.
bool allow_remote_key_phrase_save();
// Administrators are privileged with the scheduler.
bool group_admin_privileged();
// The key phrase under which clients encipher the logon password.
std::string connect_key_phrase();
// The watchdog setting ServerRecovery: a value that begins with "0" turns
// recovery off, a value that cannot be read turns it on, any other value
// leaves it as it was.
enum class Recovery { kOn, kOff, kUnchanged };
Recovery server_recovery();

}  // namespace connhub::settings
