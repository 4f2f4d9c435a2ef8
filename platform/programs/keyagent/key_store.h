// The key agent's keys and its service: what it holds, the operations it
// performs with them for the processes of one job stage, and the loop that
// answers them until the stage is over.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_agent.h"

namespace vx::keyagent {

namespace ka = vx::platform::key_agent;

class KeyStore {
  public:
    KeyStore() = default;
    KeyStore(const KeyStore&) = delete;
    KeyStore& operator=(const KeyStore&) = delete;
    ~KeyStore();

    // Reads a PEM private key file under its phrase and holds it under the
    // file's name (listed); false when it cannot be read, is not root's
    // alone (owner, writers, the links on its way), is of a kind the agent
    // does not sign with, or the store is full.
    bool add_file(const std::string& file, const std::string& phrase);
    // A key file an asker opened itself (the descriptor of a regular file
    // of at most 64 KiB), read under the phrase the agent was given for
    // such keys; not listed. The same file again gets its first number.
    ka::Status load(int fd, uint8_t* number, ka::KeyType* type);
    void set_load_phrase(const std::string& phrase) { load_phrase_ = phrase; }

    std::vector<ka::HeldKey> list() const;
    // ECDSA over a digest of one of the digests' sizes (SHA-1 to SHA-512).
    ka::Status sign(uint8_t number, std::string_view digest, std::string* signature) const;
    // The RSA private operation with PKCS #1 or no padding, on one block.
    ka::Status rsa(uint8_t number, uint8_t padding, std::string_view block,
                   std::string* result) const;

    // Answers one request as received; the answer goes on the socket the
    // request carried.
    void serve_one(const ka::Received& received);

  private:
    struct Entry {
        EVP_PKEY* key = nullptr;
        ka::HeldKey facts;
        bool listed = false;
    };
    bool hold(EVP_PKEY* key, ka::HeldKey facts, bool listed, uint8_t* number);
    const Entry* entry(uint8_t number) const;

    std::vector<Entry> entries_;
    std::string load_phrase_;
};

// Serves the requests of serve_fd until the stage ends: every asker has
// closed its end, or the process the scheduler names on control_fd (a
// pidfd sent there) has ended, or the scheduler closed control_fd without
// naming one (the stage never started). control_fd may be -1.
int serve(int serve_fd, int control_fd, KeyStore* store);

}  // namespace vx::keyagent
