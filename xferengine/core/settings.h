// Settings of the engine under HKLM "SOFTWARE\Corvalen\Zephlane\CurrentVersion".
//
// The texts both sides of a session must share (the handshake key, the
// salts, the labels, the default MAC phrase, the scrambling texts) are
// settings with fixed defaults, the same in every installation unless an
// administrator changes them on both sides.
#pragma once

#include <string>

namespace zl {

inline constexpr const char* kEngineKey = "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion";

// A text value of the engine's key, or the default when it is unset.
std::string engine_setting(const char* name, const char* fallback);
// A number value (a DWORD, or a text of digits), or the default.
int engine_number(const char* name, int fallback);
// Whether a value exists, and its first 32-bit word.
bool engine_dword(const char* name, unsigned int* value);

// Socket buffers: 0 leaves the kernel to tune them.
int socket_buffer_size();
// TCP_NODELAY is on unless the setting "TcpNoDelay" is 0.
bool tcp_nodelay_disabled();

std::string context_command_key();       // "ContextCommandKey", 12 characters
std::string context_over_command_key();  // "ContextOverCommandKey", 17 characters
std::string handshake_password_key();
std::string mac_salt();
std::string line_salt();
std::string default_mac_phrase();
std::string command_scramble_text();
std::string handshake_scramble_text();
std::string derivation_label(int which);  // 1 to 4
std::string code_label();
bool allow_plain_logon();
std::string client_key_phrase();
std::string server_key_phrase();

// The engine's binaries directory ("Binaries Directory"); empty when unset.
std::string binaries_directory();

}  // namespace zl
