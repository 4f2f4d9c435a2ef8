// The key agent: a small root process that holds the host's client keys
// for one job stage and signs its TLS handshakes, so that no process of
// the job's account ever holds a private key or a key's pass phrase.
//
// The scheduler starts the agent with one end of a socket pair
// (SOCK_SEQPACKET) as kServeFd and its own control socket as kControlFd;
// the stage inherits the other end under the number kVariable names and
// passes it on to the programs it starts. Any process that holds that end
// may ask; every request is one datagram that carries, by SCM_RIGHTS, a
// fresh socket on which the agent answers that request alone, so that
// processes sharing the descriptor never get each other's answers. The
// agent answers only lists of the files it holds (names are not secret)
// and results of private-key operations: never key material, never a
// phrase.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::platform::key_agent {

inline constexpr const char* kVariable = "VX_JOB_KEY_AGENT_FD";
inline constexpr const char* kProgramName = "keyagent";
inline constexpr int kServeFd = 3;
inline constexpr int kControlFd = 4;

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kMostKeys = 16;
inline constexpr size_t kMostNameBytes = 4096;
// ECDSA signs a digest (SHA-512 at most).
inline constexpr size_t kMostDigestBytes = 64;
// An RSA private operation takes at most one block of a 4096-bit key.
inline constexpr size_t kMostRsaBytes = 512;
// No request is longer than an RSA one; an answer no longer than a list.
inline constexpr size_t kMostRequestBytes = 8 + kMostRsaBytes;
inline constexpr size_t kMostAnswerBytes = 2 + 1 + kMostKeys * (2 + 16 + 2 + kMostNameBytes);

enum class Kind : uint8_t {
    kList = 'L',  // the keys held: no body
    kSign = 'S',  // ECDSA over a digest: key, length, digest
    kRsa = 'R',   // an RSA private operation: key, padding, length (2 bytes), block
    kLoad = 'K',  // a key file the asker opened itself, as a second descriptor: no body
};

enum class Status : uint8_t {
    kOk = 0,
    kBadRequest = 1,
    kNoSuchKey = 2,
    kRefused = 3,
    kFailed = 4,
};

enum class KeyType : uint8_t { kEc = 1, kRsa = 2 };

// RSA paddings as OpenSSL numbers them (the only two the agent applies).
inline constexpr uint8_t kPkcs1Padding = 1;
inline constexpr uint8_t kNoPadding = 3;

struct Request {
    Kind kind = Kind::kList;
    uint8_t key = 0;
    uint8_t padding = 0;
    std::string data;  // the digest or the RSA block
};

// The wire form of a request; parse_request takes only a form within the
// bounds above (and the right length for its kind).
std::string encode_request(const Request& request);
bool parse_request(std::string_view bytes, Request* request);

// A key the agent holds: its file as the agent opened it, and the file's
// device and inode then, so that a file named another way is known.
struct HeldKey {
    uint8_t number = 0;  // what a request names it by
    KeyType type = KeyType::kEc;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string file;
};

std::string encode_answer(Status status, std::string_view payload);
bool parse_answer(std::string_view bytes, Status* status, std::string* payload);
std::string encode_list(const std::vector<HeldKey>& keys);
bool parse_list(std::string_view payload, std::vector<HeldKey>* keys);
// The answer to a load: the key's number and its type.
std::string encode_loaded(uint8_t key, KeyType type);
bool parse_loaded(std::string_view payload, uint8_t* key, KeyType* type);

// Whether a descriptor is an agent's socket (AF_UNIX, SOCK_SEQPACKET).
bool is_agent_socket(int fd);

// Asks the agent once: the request goes with a fresh answer socket (and
// `extra_fd` as a second descriptor when it is not -1), and the answer is
// awaited at most `timeout_ms`. False with errno set when the agent cannot
// be asked or gives no well-formed answer (ETIMEDOUT, EPIPE, EPROTO).
bool ask(int agent, const Request& request, int extra_fd, int timeout_ms, Status* status,
         std::string* payload);

// Sends one datagram of `bytes` with `count` descriptors (SCM_RIGHTS);
// false with errno set when it does not go whole.
bool send_with_descriptors(int socket, std::string_view bytes, const int* fds, size_t count);
// Tells the agent on its control socket the stage it serves, as a pidfd:
// the agent ends with that process.
bool tell_stage(int control, int pidfd);

// One request as the agent receives it: its bytes and the descriptors it
// carried (close-on-exec, owned by the caller). False at the end of the
// stream (errno 0) or on an error of the socket.
struct Received {
    std::string bytes;
    std::vector<int> fds;
    bool truncated = false;
};
bool receive(int agent, Received* received);
// Sends an answer on the socket a request carried; never waits.
bool answer(int fd, Status status, std::string_view payload);

}  // namespace vx::platform::key_agent
