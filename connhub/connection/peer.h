// Facts about the client's end of a connection: its address and, for a
// client on this host, the user its socket belongs to.
#pragma once

#include "connection/thread_data.h"

namespace connhub {

// Reads the facts of an accepted socket; unknown facts stay unset.
PeerFacts examine_peer(int socket);

// The owner of a local TCP socket, asked of the kernel's socket diagnostics
// by the socket's two ends (addresses in network order, ports in host
// order). False when no such socket is found.
bool local_socket_owner(uint32_t source_address, uint16_t source_port, uint32_t destination_address,
                        uint16_t destination_port, uid_t* owner);

// Whether a user id is an administrator: root or a member of the
// administrators' group setting.
bool is_admin_uid(uid_t uid);
// Whether the connection's user administers the host: root or a member of
// the administrators' group.
bool is_host_administrator(const thread_data& state);

}  // namespace connhub
