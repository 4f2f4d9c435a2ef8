/* The OpenSSL binding: TLS connections over socket handles (cv_net.h),
 * encryption with a cipher chosen by name, Diffie-Hellman key agreement and
 * random bytes.
 *
 * Contexts speak TLS 1.2 or later and verify the peer by default; a client
 * whose connection handle names the server's host checks that name against
 * the server's certificate. Pass phrases are never logged. */
#ifndef BASELIB_CVE_SSL_H
#define BASELIB_CVE_SSL_H

#include <baselib/base.h>
#include <stdio.h>

BASELIB_EXTERN_C_BEGIN

typedef struct cve_ssl_handle cve_ssl_handle;
typedef struct cve_dh_handle cve_dh_handle;
struct cv_net_handle;

/* CRP messages of the catalog. */
enum {
    CVE_ERR_INTRN = 0x1801,
    CVE_ERR_BAD_CIPHER = 0x1802, /* "Bad cipher name <%s>" */
    CVE_ERR_INTMSG = 0x1803,     /* "%s" */
    CVE_ERR_NOTLOAD = 0x1804,
    CVE_ERR_ENCFAIL = 0x1805,
    CVE_ERR_DECFAIL = 0x1806,
    CVE_ERR_RANDFAIL = 0x1807,
    CVE_ERR_DHALLOC = 0x1808,
    CVE_ERR_BADPAR = 0x1809, /* "bad parameter %d" */
    CVE_ERR_DHGEN = 0x180A,
    CVE_ERR_DHP = 0x180B,
    CVE_ERR_DHG = 0x180C,
    CVE_ERR_DHCOMP = 0x180D,
    CVE_ERR_SNOTLOAD = 0x180E,
    CVE_ERR_SSLALLOC = 0x180F,
    CVE_ERR_SSLINIT = 0x1810,
    CVE_ERR_CAPATHF = 0x1811,
    CVE_ERR_CERT = 0x1812, /* "failed to load certificate from file %s" */
    CVE_ERR_PKEY = 0x1813, /* "failed to load private key from file %s" */
    CVE_ERR_CONN = 0x1814,
    CVE_ERR_ACCONN = 0x1815,
    CVE_ERR_SEND = 0x1816,
    CVE_ERR_RECV = 0x1817
};

/* Verify modes of cve_set_verify_mode. */
enum { CVE_VERIFY_NONE = 0, CVE_VERIFY_PEER = 1, CVE_VERIFY_REQUIRE_CERT = 2 };

/* Secured connections: allocate, set, init, then connect or accept. */
BASELIB_API int cve_allocate_ssl_handle(cve_ssl_handle** handle);
BASELIB_API void cve_free_ssl_handle(cve_ssl_handle* handle);
BASELIB_API void cve_set_ca_path(cve_ssl_handle* handle, const char* path);
BASELIB_API void cve_set_ca_file(cve_ssl_handle* handle, const char* file);
BASELIB_API void cve_set_cipher_list(cve_ssl_handle* handle, const char* ciphers);
BASELIB_API void cve_set_certificate_file(cve_ssl_handle* handle, const char* file);
BASELIB_API void cve_set_private_key(cve_ssl_handle* handle, const char* key_file,
                                     const char* pass_phrase);
BASELIB_API void cve_set_verify_mode(cve_ssl_handle* handle, int mode);
/* Key files a root process reads as another account: it reads the key
 * itself (cve_read_key_file) and holds the text, and every handle that
 * names the file takes the held text instead of opening it. A key held
 * again replaces the text before; an empty text forgets it. 1 or 0. */
BASELIB_API int cve_hold_key_file(const char* key_file, const char* text, int length);
/* 1 when the process holds the text of the key file, or its key agent
 * holds the key (by name or by the file it names). */
BASELIB_API int cve_key_file_held(const char* key_file);
/* The key agent of a job's processes, which may not read the host's keys:
 * a root process that holds them and signs the handshakes. Its socket is
 * the descriptor the variable names; it is taken once (the variable
 * removed, the descriptor kept close-on-exec for the process's life), and
 * from then on every handle whose key file the agent holds has the agent
 * sign for it. A key file the process reads but cannot decipher (no pass
 * phrase given, or the wrong one) is handed to the agent as an opened
 * descriptor, which the agent reads under the phrase it keeps for such
 * keys. 1 when an agent's socket was taken. */
BASELIB_API int cve_take_key_agent(const char* variable);
/* The agent's socket, to pass on to a child that presents the host's
 * certificate; -1 without one. */
BASELIB_API int cve_key_agent_descriptor(void);
/* A key file read under its pass phrase (none: an unenciphered key), as
 * unenciphered PEM text for cve_hold_key_file; free it with
 * cve_free_key_text, which wipes it. 1 or 0 with the reason on the stack. */
BASELIB_API int cve_read_key_file(const char* key_file, const char* pass_phrase, char** text,
                                  int* length);
BASELIB_API void cve_free_key_text(char** text, int length);
BASELIB_API void cve_set_bio_output(cve_ssl_handle* handle, FILE* stream);
BASELIB_API void cve_set_connected_fd(cve_ssl_handle* handle, int socket);
/* Holds the handshake to TLS 1.2, whose sessions have the master key that
 * the session digest is made from; both ends then compute the same digest. */
BASELIB_API void cve_set_tls12_only(cve_ssl_handle* handle, int flag);
BASELIB_API int cve_init_ssl_handle(cve_ssl_handle* handle);
BASELIB_API int cve_connect(cve_ssl_handle* handle, struct cv_net_handle* connection);
BASELIB_API int cve_accept(cve_ssl_handle* handle, struct cv_net_handle* connection);
BASELIB_API int cve_send(cve_ssl_handle* handle, const void* data, int size, int* count);
/* Reads exactly size bytes; the peer's orderly close ends it with 1 and a
 * count of -1. */
BASELIB_API int cve_recv(cve_ssl_handle* handle, void* buffer, int size, int* count);
/* Reads what one record of the peer holds, at most size bytes, waiting for
 * the first one (a relay's read): count is the number read, -1 at the
 * peer's orderly close. */
BASELIB_API int cve_recv_some(cve_ssl_handle* handle, void* buffer, int size, int* count);
/* 1 when bytes of the peer wait inside the session (read ahead from the
 * socket), where a poll of the socket does not see them. */
BASELIB_API int cve_has_pending(const cve_ssl_handle* handle);
/* With on set, reads the peer's bytes ahead on a thread of the session's
 * own, for a relay that also deciphers: the descriptor returned turns
 * readable when more came or the socket ended (cve_has_pending is then 1;
 * read the descriptor to clear it); -1 when no thread could start, and
 * reads stay the caller's. With on 0 the thread stops (the socket must
 * outlive it); what it read ahead is still read first. */
BASELIB_API int cve_read_ahead(cve_ssl_handle* handle, int on);
BASELIB_API int cve_hook_send(struct cv_net_handle* connection, void* data, int size, int* count);
BASELIB_API int cve_hook_recv(struct cv_net_handle* connection, void* buffer, int size, int* count);
BASELIB_API const char* cve_get_cipher_in_use(const cve_ssl_handle* handle);
/* The 16-byte MD5 of the session's master key and id; NULL when there is
 * no handle or no TLS 1.2 session. */
BASELIB_API const unsigned char* cve_get_session_digest(const cve_ssl_handle* handle);
BASELIB_API int cve_get_verify_result(const cve_ssl_handle* handle);
BASELIB_API int cve_get_peer_common_name(const cve_ssl_handle* handle, char* buffer,
                                         int buffer_size);

/* Ciphers by name (old ones through the legacy provider): key and IV are
 * derived from key_data with MD5, no salt, one round. The output holds the
 * input length plus one cipher block. */
typedef int (*cve_cipher_routine)(const unsigned char* input, int input_length,
                                  unsigned char* output, int* output_length,
                                  const char* cipher_name, const unsigned char* key_data,
                                  int key_length);
BASELIB_API int cve_encrypt(const unsigned char* input, int input_length, unsigned char* output,
                            int* output_length, const char* cipher_name,
                            const unsigned char* key_data, int key_length);
BASELIB_API int cve_decrypt(const unsigned char* input, int input_length, unsigned char* output,
                            int* output_length, const char* cipher_name,
                            const unsigned char* key_data, int key_length);
BASELIB_API cve_cipher_routine cve_get_encrypt_routine(void);
BASELIB_API cve_cipher_routine cve_get_decrypt_routine(void);

/* Diffie-Hellman with p and g given as hexadecimal text. */
BASELIB_API int cve_allocate_dh_handle(cve_dh_handle** handle);
BASELIB_API int cve_free_dh_handle(cve_dh_handle* handle);
BASELIB_API int cve_set_dh_p(cve_dh_handle* handle, const char* hex);
BASELIB_API int cve_set_dh_g(cve_dh_handle* handle, const char* hex);
BASELIB_API int cve_generate_dh_pub_key(cve_dh_handle* handle);
BASELIB_API int cve_get_dh_bn_pub_key_size(cve_dh_handle* handle, int* size);
BASELIB_API int cve_get_dh_pub_key(cve_dh_handle* handle, unsigned char* buffer);
BASELIB_API int cve_compute_dh_session_key(cve_dh_handle* handle, const unsigned char* peer_key,
                                           int length);
BASELIB_API int cve_get_dh_session_key(cve_dh_handle* handle, const unsigned char** key,
                                       int* length);

/* Random bytes from the system's generator; 0 with CRP RANDFAIL when it
 * cannot give them. */
BASELIB_API int cve_get_random_bytes(unsigned char* buffer, int count);

BASELIB_EXTERN_C_END

#endif
