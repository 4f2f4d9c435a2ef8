// The state of one connection, shared by every handler that serves it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib.h"

struct sa_session;

namespace connhub {

class AdmissionTicket;

// What the kernel tells about the client's end of the connection.
struct PeerFacts {
    bool known = false;
    bool loopback = false;  // both ends on this host's loopback
    uint32_t address = 0;   // network order
    uint16_t port = 0;      // host order
    bool owner_known = false;
    uid_t owner = static_cast<uid_t>(-1);  // owner of the client's socket (loopback only)
};

// TLS settings of the connection, read from the SSL configuration.
struct SslBlock {
    int use_ssl = 0;      // the client asked for TLS on this connection
    int verify_mode = 0;  // 1 verify the peer, 0 none
    std::string certificate_file;
    std::string private_key_file;
    std::string private_key_pass;
    std::string ca_dir;
    std::string ca_file;
    std::string cipher_list;  // never set
    std::string expected_peer_name;
    int check_peer_name = 0;

    void clear();
};

// The four SSL key pass phrases a hello may carry, by element 700 to 703.
enum { kPassPhraseCount = 4 };

struct thread_data {
    // The connected user.
    std::string user;
    std::string password;
    std::string domain;
    uid_t uid = static_cast<uid_t>(-1);  // once impersonated
    gid_t gid = static_cast<gid_t>(-1);
    // Deployment user mode.
    std::string deployment_user;
    std::string deployment_domain;
    std::string deployment_groups;
    bool deployment_mode = false;

    int32_t appl_id = 0;
    FILE* debug_file = nullptr;
    cvm_message* spare_message = nullptr;
    sa_session* sa = nullptr;
    cv_net_handle* tcp = nullptr;
    PeerFacts peer;
    // The connection's place in the server's count (server_entry's).
    AdmissionTicket* admission = nullptr;

    SslBlock ssl;
    // Policy values of server.conf, read when the connection starts.
    int32_t global_ssl = 1;
    int32_t console_ssl = 1;
    int32_t core_ssl = 1;
    int32_t express_ssl = 0;
    int32_t fs_ssl = 1;
    cve_ssl_handle* ssl_handle = nullptr;
    std::string pass_phrases[kPassPhraseCount];

    bool connected = false;
    int virtual_user = 0;
    int admin = 0;
    int privileged = 0;
    // The trusted token's text for the scheduler (SA_TRUSTED_TOKEN_SIZE).
    unsigned char digest[33] = {};
    double requester_version = 0;

    // Files a handler made for its answer only, removed once it went.
    std::vector<std::string> files_after_answer;

    // The IIS metabase tools check, made once per connection.
    bool iis_checked = false;
    bool iis_available = false;
    std::string iis_error;

    thread_data() = default;
    thread_data(const thread_data&) = delete;
    thread_data& operator=(const thread_data&) = delete;
    ~thread_data();

    // Drops the user data of an earlier connect (a second connect replaces
    // them); the password is wiped first.
    void forget_user();
};

// The client's version in thousandths (2.027 is 2027), for comparisons
// that floating point would blur.
inline int client_version(const thread_data& state) {
    return static_cast<int>(state.requester_version * 1000 + 0.5);
}

// Creates the state of a new connection: server.conf's SSL policy and
// debug settings. nullptr with the reason on the error stack.
thread_data* thread_init1();
void thread_free(thread_data* state);

// Wipes a secret before its memory is given back.
void wipe(std::string& secret);

}  // namespace connhub
