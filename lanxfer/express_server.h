// The express engine's server side: started by the connection server as
// the connected user once an express client has connected, it serves the
// rest of that client's session on the connection handed to it.
#pragma once

namespace lanxfer {

// The server's run from its environment (VX_SESSION_DESCRIPTOR, or the
// hand-over file named after this process in VX_EXPRESS_SESSION_DIR); the
// process exit code: 0 when the client ended the session, 1 when it failed,
// with the reason in the file VX_EXPRESS_DBG_FN names (the connection
// server relays it to the client).
int run_server();

}  // namespace lanxfer
