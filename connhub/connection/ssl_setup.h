// TLS on a connection: the server's settings from the SSL configuration of
// the client's kind, the TLS handle, and the switch after the clear answer
// to the hello that asked for it.
#pragma once

#include <string>

#include "connection/thread_data.h"

namespace connhub {

// Fills the state's SSL block from the SSL configuration file of the
// client's application id. False with the reason on the error stack.
bool init_ssl_from_config(thread_data* state);

// Checks the block's files and gives them to the handle, then initialises
// it. With detailed errors each missing or misplaced file gets its own
// message (the SSL error request reports them to the client).
bool prepare_ssl_handle(const SslBlock& block, cve_ssl_handle* handle, bool detailed_errors);

// The server side of the handshake, then every later message on the
// connection goes through TLS. False ends the connection.
bool switch_to_ssl(thread_data* state);

// A pass phrase as the registry keeps it: 5-bit text of the DES-enciphered
// phrase. False when it cannot be read back.
bool decode_stored_pass_phrase(const std::string& stored, std::string* phrase);

}  // namespace connhub
