// The key agent's requests come from the processes of a job's account, and
// its answers are read by them: any bytes must parse or be refused, never
// crash, a request that parses comes back unchanged from its wire form, and
// the agent answers whatever it receives on the answer socket alone.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Answers answers;
    static vx::keyagent::KeyStore store;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    ka::Request request;
    if (ka::parse_request(text, &request) && ka::encode_request(request) != text) __builtin_trap();
    std::vector<ka::HeldKey> keys;
    if (ka::parse_list(text, &keys) && ka::encode_list(keys) != text) __builtin_trap();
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
    store.serve_one(received);
    for (int fd : received.fds) close(fd);
    char drained[ka::kMostAnswerBytes];
    while (recv(answers.mine, drained, sizeof drained, MSG_DONTWAIT) > 0) {
    }
    return 0;
}
