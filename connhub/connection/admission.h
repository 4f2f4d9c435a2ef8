// Which connections the server takes, and for how long one may stay
// without a logon. Before a logon a peer is a stranger: its connections are
// counted per server, per peer address or local account and per network,
// each must log on within the logon time-out, and what it may send is
// small. A flood gives up its oldest idle places to newcomers.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "baselib.h"

namespace connhub {

struct thread_data;

// The registry values under the server's settings, with their defaults.
struct AdmissionLimits {
    int max_connections = 1000;                 // MaxConnections: all, logged on or not
    int max_before_logon = 256;                 // MaxConnectionsBeforeLogon
    int max_peer_before_logon = 32;             // MaxPeerConnectionsBeforeLogon: per address
                                                // or local account
    int max_network_before_logon = 128;         // MaxNetworkConnectionsBeforeLogon: per /24
    int logon_timeout_seconds = 60;             // LogonTimeout
    uint32_t max_message_before_logon = 65536;  // MaxMessageBeforeLogon: bytes of a body
};

// The limits as the registry gave them within the last second.
AdmissionLimits admission_limits();

// One connection's place in the server's count, from its acceptance until
// it ends. Must end before its socket is closed: the logon time-out shuts
// the socket down from another thread.
class AdmissionTicket {
  public:
    // Counts the accepted socket, not yet logged on. Waits for its turn
    // while the peer's address or account has its most connections before
    // a logon, or while the places it needs are taken and no stranger has
    // held one long enough to make way, at most until its logon time is
    // up; admitted() tells whether it got one.
    explicit AdmissionTicket(int socket);
    ~AdmissionTicket();
    AdmissionTicket(const AdmissionTicket&) = delete;
    AdmissionTicket& operator=(const AdmissionTicket&) = delete;

    bool admitted() const { return id_ != 0; }
    // A logon lifts the logon time-out and the count before a logon; a
    // connection that loses its user (a failed second connect) is a
    // stranger again, with a new time-out.
    void set_logged_on(bool logged_on);
    // The connection came a step further in its logon (a request received,
    // one of the logon answered, the client's first bytes of TLS, TLS set
    // up): a stranger at work on its logon makes
    // no way for newcomers until it stalls. Only the first few steps count.
    void note_progress();

  private:
    uint64_t id_ = 0;
};

// For a listener: returns once the server has room for another
// connection, so that those beyond its caps wait in the system's backlog.
void wait_for_room_to_accept();

// Sets the connection's receive limits by whether a user is logged on:
// before, no attachment and a small body; after, the full limits.
bool apply_receive_limits(cvm_message* request, bool logged_on);

// Called by the connect request once it decided: the connection's ticket
// follows the thread's logon state.
void follow_logon(thread_data* state);

// A step further in the logon of the thread's connection, while it has
// none (see AdmissionTicket::note_progress).
void note_progress(thread_data* state);

}  // namespace connhub
