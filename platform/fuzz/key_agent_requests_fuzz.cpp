// The key agent's requests come from the processes of a job's account, and
// its answers are read by them: any bytes must parse or be refused, never
// crash, a request that parses comes back unchanged from its wire form, and
// the agent answers whatever it receives on the answer socket alone.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_harness.h"
#include "key_store.h"

namespace {

namespace ka = vx::platform::key_agent;

struct Answers {
    int mine = -1, theirs = -1;
    Answers() {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0) {
            mine = ends[0];
            theirs = ends[1];
        }
    }
};

// A key file of the run's scratch folder, open for reading: what an asker
// hands over with a load.
int key_file(const std::string& dir, const char* name, EVP_PKEY* key) {
    std::string path = dir + "/" + name;
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr ||
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        std::abort();
    std::fclose(file);
    EVP_PKEY_free(key);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    return fd;
}

// The store holds an EC key (number 0) and an RSA key (number 1) from the
// start, so that signing and the RSA operation run their bodies; loads
// carry the EC key's file again.
struct Keys {
    vx::keyagent::KeyStore store;
    int ec_file = -1;
    Keys() {
        std::string dir = vxfuzz::scratch_dir("keyagent");
        ec_file = key_file(dir, "ec.pem", EVP_EC_gen("P-256"));
        int rsa_file = key_file(dir, "rsa.pem", EVP_RSA_gen(1024));
        uint8_t number = 0;
        ka::KeyType type = ka::KeyType::kEc;
        if (store.load(ec_file, &number, &type) != ka::Status::kOk ||
            store.load(rsa_file, &number, &type) != ka::Status::kOk)
            std::abort();
        close(rsa_file);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Answers answers;
    static Keys keys;
    vx::keyagent::KeyStore& store = keys.store;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    ka::Request request;
    bool parsed = ka::parse_request(text, &request);
    if (parsed && ka::encode_request(request) != text) __builtin_trap();
    std::vector<ka::HeldKey> held;
    if (ka::parse_list(text, &held) && ka::encode_list(held) != text) __builtin_trap();
    ka::Status status = ka::Status::kOk;
    std::string payload;
    ka::parse_answer(text, &status, &payload);
    uint8_t number = 0;
    ka::KeyType type = ka::KeyType::kEc;
    ka::parse_loaded(text, &number, &type);

    if (answers.theirs < 0) return 0;
    ka::Received received;
    received.bytes.assign(text.substr(0, ka::kMostRequestBytes));
    received.fds.push_back(dup(answers.theirs));
    if (parsed && request.kind == ka::Kind::kLoad) received.fds.push_back(dup(keys.ec_file));
    store.serve_one(received);
    for (int fd : received.fds) close(fd);
    char drained[ka::kMostAnswerBytes];
    while (recv(answers.mine, drained, sizeof drained, MSG_DONTWAIT) > 0) {
    }
    return 0;
}
