// The console's connection to a connection server on this host, as the
// tests and the road's checks make it.
#pragma once

#include "core/shell/stringu.h"
#include "shell/communication.h"

namespace consoletest {

// Points `communication` at the connection server on this host at `port`,
// over TLS, logging on as `user`; it is not connected yet.
inline void AimAtLocalServer(CCommunication& communication, const char* user,
                             const CString& password, int port) {
    communication.m_server = "127.0.0.1";
    communication.m_user = CStringU(user);
    communication.m_password = password;
    communication.m_useSsl = 1;
    communication.m_useAlternatePort = 1;
    communication.m_port = port;
}

}  // namespace consoletest
