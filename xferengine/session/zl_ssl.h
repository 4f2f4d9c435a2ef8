// SSL sessions: two TLS 1.2 handshakes on the one socket (the master side
// first as client, then as server), the server's verification, and the
// send and receive calls the network layer uses under SSL.
#pragma once

#include <string>

namespace zl {

void zl_ssl_set_cipher(const char* list);
void zl_ssl_set_ca_dir(const char* dir);
void zl_ssl_set_ca_file(const char* file);
void zl_ssl_set_certificate(const char* file);
void zl_ssl_set_key(const char* file);
void zl_ssl_set_key_phrase(const char* phrase);
void zl_ssl_set_in_use(int flag);
int zl_ssl_in_use();
void zl_ssl_set_policy(int policy);
int zl_ssl_policy();
int zl_ssl_allowed();
void zl_ssl_set_session_digest(const unsigned char* digest, int length);
const unsigned char* zl_ssl_get_session_digest();
int zl_ssl_get_session_digest_length();
int zl_ssl_go_value();
const char* zl_ssl_cipher_in_use();
int zl_ssl_verified();
std::string zl_ssl_peer_common_name();

// The command side's settings from its qualifiers and the local rule;
// result: SSL in use. A cipher keyword that TLS 1.2 no longer offers fails
// the run (BADCIPHER).
int zl_ssl_get_quals();
int zl_ssl_get_rule_quals();
void zl_ssl_set_rule_params();

int zl_ssl_connect_to_remote();
int zl_ssl_reconnect_to_server();
int zl_ssl_server_connect_1();
int zl_ssl_reconnect_to_remote(int drop_certificate);
int zl_ssl_verify_server(const unsigned char* digest, int length);
int zl_ssl_send(const unsigned char* buffer, int length);
// Whether the session holds bytes already read from the socket.
bool zl_ssl_has_pending();
int zl_ssl_recv(unsigned char* buffer, int length);
void zl_ssl_close();
void zl_ssl_clean(int all);

}  // namespace zl
