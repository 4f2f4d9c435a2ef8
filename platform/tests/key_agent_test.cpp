// The key agent: its requests are bounded and checked, it signs only with
// the keys it holds and only what a handshake needs, answers several askers
// at once each on its own socket, and ends with its stage.
#include "platform/key_agent.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "key_store.h"

namespace {

namespace ka = vx::platform::key_agent;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Builds a binary message byte by byte, so zero bytes stay in it; a string made from a plain
// literal would end at the first one.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out.push_back(static_cast<char>(value));
    return out;
}

TEST(KeyAgentRequest, OnlyWellFormedBoundedRequestsParse) {
    ka::Request sign;
    sign.kind = ka::Kind::kSign;
    sign.key = 3;
    sign.data = std::string(32, 'd');
    ka::Request rsa;
    rsa.kind = ka::Kind::kRsa;
    rsa.key = 1;
    rsa.padding = ka::kNoPadding;
    rsa.data = std::string(ka::kMostRsaBytes, 'r');
    ka::Request parsed;
    // A default-constructed Request is the list request, which the later tests use as their
    // simplest question.
    for (const ka::Request& request : {ka::Request{}, sign, rsa}) {
        ASSERT_TRUE(ka::parse_request(ka::encode_request(request), &parsed));
        EXPECT_EQ(parsed.kind, request.kind);
        EXPECT_EQ(parsed.key, request.key);
        EXPECT_EQ(parsed.padding, request.padding);
        EXPECT_EQ(parsed.data, request.data);
    }
    std::string good_sign = ka::encode_request(sign);
    // As the cases show, a request is a version byte 1 and a kind letter, then for 'S' a key
    // number, a length byte and the digest, and for 'R' a key number, a padding and a length of
    // two bytes, high byte first. {1, 'R', 0, 3, 2, 1} thus announces 2 * 256 + 1 = 513 bytes. The
    // oversized cases carry as many bytes as they announce, so it is the bound that refuses them,
    // not a wrong length.
    struct Case {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"empty", ""},
        {"another version", bytes({2, 'L'})},
        {"unknown kind", bytes({1, 'X'})},
        {"a list with a body", bytes({1, 'L', 0})},
        {"a load with a body", bytes({1, 'K', 0})},
        {"an empty digest", bytes({1, 'S', 0, 0})},
        {"a digest too long", bytes({1, 'S', 0, 65}) + std::string(65, 'd')},
        {"a digest cut short", good_sign.substr(0, good_sign.size() - 1)},
        {"bytes after the digest", good_sign + "x"},
        {"a key beyond the table", bytes({1, 'S', 16, 1, 'd'})},
        {"an RSA padding not offered", bytes({1, 'R', 0, 2, 0, 1, 'r'})},
        {"an RSA block too long", bytes({1, 'R', 0, 3, 2, 1}) + std::string(513, 'r')},
        {"an empty RSA block", bytes({1, 'R', 0, 3, 0, 0})},
    };
    for (const Case& c : refused) EXPECT_FALSE(ka::parse_request(c.bytes, &parsed)) << c.what;
}

TEST(KeyAgentAnswer, ListsAndLoadsComeBackAndMalformedOnesDoNot) {
    std::vector<ka::HeldKey> keys(2);
    keys[0] = {0, ka::KeyType::kEc, 11, 12, "/a/qmt_client_key.pem"};
    // This device number needs 40 bits, so an encoding that kept only 32 would fail the comparison
    // below.
    keys[1] = {1, ka::KeyType::kRsa, 0xFFFFFFFFFFull, 7, "/b/zl_client_key.pem"};
    std::vector<ka::HeldKey> back;
    ASSERT_TRUE(ka::parse_list(ka::encode_list(keys), &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].number, 1);
    EXPECT_EQ(back[1].type, ka::KeyType::kRsa);
    EXPECT_EQ(back[1].device, 0xFFFFFFFFFFull);
    EXPECT_EQ(back[1].file, "/b/zl_client_key.pem");
    std::string one = ka::encode_list({keys[0]});
    // The bad lists in turn: no count, a count of 17 with no entries, a byte too many, a byte too
    // few, an unknown key type 9, an empty file name, and a file name with a zero byte in it. In
    // the handmade ones the 16 zero bytes fill the two 64-bit numbers between the type and the
    // name's length.
    for (const std::string& bad :
         {std::string(), bytes({17}), one + "x", one.substr(0, one.size() - 1),
          bytes({1, 0, 9}) + std::string(16, '\0') + bytes({0, 1, 'a'}),
          bytes({1, 0, 1}) + std::string(16, '\0') + bytes({0, 0}),
          bytes({1, 0, 1}) + std::string(16, '\0') + bytes({0, 2, 'a', 0})})
        EXPECT_FALSE(ka::parse_list(bad, &back)) << bad.size();
    uint8_t number = 0;
    ka::KeyType type = ka::KeyType::kEc;
    ASSERT_TRUE(ka::parse_loaded(ka::encode_loaded(5, ka::KeyType::kRsa), &number, &type));
    EXPECT_EQ(number, 5);
    EXPECT_EQ(type, ka::KeyType::kRsa);
    // Key numbers end at 15 here too: 16 is refused just as it is in a signing request.
    EXPECT_FALSE(ka::parse_loaded(bytes({16, 1}), &number, &type));
    ka::Status status = ka::Status::kOk;
    std::string payload;
    EXPECT_FALSE(ka::parse_answer(bytes({1, 9}), &status, &payload));
    ASSERT_TRUE(ka::parse_answer(ka::encode_answer(ka::Status::kRefused, "p"), &status, &payload));
    EXPECT_EQ(status, ka::Status::kRefused);
    EXPECT_EQ(payload, "p");
}

// Runs the agent's serve loop on a thread of the test process. The store belongs to the fixture
// and the agent gets a pointer to it, so the tests fill it before start() and the thread must be
// joined before the fixture goes away.
class KeyAgent : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vx-key-agent-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ec_file_ = dir_ + "/ec.pem";
        rsa_file_ = dir_ + "/rsa.pem";
        write(ec_file_, ec_.get(), "host-phrase");
        write(rsa_file_, rsa_.get(), nullptr);
    }
    void TearDown() override {
        // The agent must be gone first: it uses store_, and destroying a std::thread that is still
        // joinable ends the whole process.
        stop();
        std::system(("rm -rf " + dir_).c_str());
    }

    // Writes the key as PEM, encrypted under the phrase, or in the clear when phrase is null. The
    // EC file has a phrase and the RSA file none, so the store meets both forms.
    static void write(const std::string& file, EVP_PKEY* key, const char* phrase) {
        FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        auto* text = reinterpret_cast<const unsigned char*>(phrase);
        int length =
            phrase != nullptr ? static_cast<int>(std::char_traits<char>::length(phrase)) : 0;
        PEM_write_PrivateKey(out, key, phrase != nullptr ? EVP_aes_128_cbc() : nullptr, text,
                             length, nullptr, nullptr);
        std::fclose(out);
    }

    // The agent in a thread, over a socket pair whose other end the test
    // asks on; control is the scheduler's end of the control socket.
    void start() {
        // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one request and needs no
        // framing.
        int ends[2], control[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control), 0);
        asker_ = ends[1];
        control_ = control[0];
        // The descriptors are captured by value because the arrays are gone once start() returns.
        // served_ is written by the agent's thread, so read it only after joining agent_.
        agent_ = std::thread([this, serve = ends[0], watched = control[1]] {
            served_ = vx::keyagent::serve(serve, watched, &store_);
            close(serve);
        });
    }
    // Closing the control socket comes before the join because that is what makes an agent without
    // a stage end; the other way round the join could wait forever. Closed descriptors become -1
    // and a joined thread is no longer joinable, so a second call does nothing.
    void stop() {
        if (control_ >= 0) close(control_);
        control_ = -1;
        if (agent_.joinable()) agent_.join();
        if (asker_ >= 0) close(asker_);
        asker_ = -1;
    }

    // Asks one question and waits up to 10 seconds. If no answer comes, the expectation fails and
    // the caller sees kFailed, the value set beforehand.
    ka::Status ask(const ka::Request& request, std::string* payload, int extra_fd = -1) {
        ka::Status status = ka::Status::kFailed;
        EXPECT_TRUE(ka::ask(asker_, request, extra_fd, 10000, &status, payload)) << errno;
        return status;
    }

    // EVP_PKEY_verify takes the digest itself and does no hashing, so the strings of repeated
    // bytes in these tests serve as digests directly.
    static bool verifies(EVP_PKEY* key, const std::string& digest, const std::string& signature) {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
        bool ok =
            context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
            EVP_PKEY_verify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                            digest.size()) == 1;
        EVP_PKEY_CTX_free(context);
        return ok;
    }

    std::string dir_, ec_file_, rsa_file_;
    Key ec_{EVP_EC_gen("P-256"), EVP_PKEY_free};
    Key rsa_{EVP_RSA_gen(2048), EVP_PKEY_free};
    vx::keyagent::KeyStore store_;
    std::thread agent_;
    int asker_ = -1;
    int control_ = -1;
    int served_ = -1;
};

// The agent lists the files it holds and signs with them what a handshake
// needs: ECDSA over a digest of a digest's size, the RSA operation on one
// block of the key's size; nothing else, and no key that it does not hold.
TEST_F(KeyAgent, SignsWithTheKeysItHoldsOnlyWhatAHandshakeNeeds) {
    EXPECT_FALSE(store_.add_file(ec_file_, "wrong phrase"));
    // Only root's own key files, which no other account may write.
    std::string foreign = dir_ + "/foreign.pem";
    write(foreign, ec_.get(), "host-phrase");
    // Changing a file's owner needs root, so this part is skipped for other users.
    if (getuid() == 0) {
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(store_.add_file(foreign, "host-phrase")) << "another account's file";
        // With the owner put back, the refusal that follows can come only from the file's mode.
        ASSERT_EQ(chown(foreign.c_str(), 0, 0), 0);
    }
    // 0620 lets the group write to the file.
    ASSERT_EQ(chmod(foreign.c_str(), 0620), 0);
    EXPECT_FALSE(store_.add_file(foreign, "host-phrase")) << "a file others may write";
    ASSERT_TRUE(store_.add_file(ec_file_, "host-phrase"));
    ASSERT_TRUE(store_.add_file(rsa_file_, ""));
    start();
    std::string payload;
    ASSERT_EQ(ask(ka::Request{}, &payload), ka::Status::kOk);
    std::vector<ka::HeldKey> keys;
    ASSERT_TRUE(ka::parse_list(payload, &keys));
    // The refused add_file calls left no entry behind: just the two accepted files are listed, in
    // the order they were added.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].file, ec_file_);
    EXPECT_EQ(keys[0].type, ka::KeyType::kEc);
    EXPECT_EQ(keys[1].type, ka::KeyType::kRsa);

    ka::Request sign;
    sign.kind = ka::Kind::kSign;
    sign.key = keys[0].number;
    // These are the lengths of SHA-1, SHA-256, SHA-384 and SHA-512 digests. ECDSA on P-256 uses
    // the leftmost 32 bytes of a longer one, so the last two also work with this key.
    for (size_t size : {20u, 32u, 48u, 64u}) {
        sign.data = std::string(size, '\x11');
        ASSERT_EQ(ask(sign, &payload), ka::Status::kOk) << size;
        EXPECT_TRUE(verifies(ec_.get(), sign.data, payload)) << size;
    }
    sign.data = std::string(33, '\x11');
    EXPECT_EQ(ask(sign, &payload), ka::Status::kRefused) << "no digest has 33 bytes";
    sign.data = std::string(32, '\x11');
    sign.key = keys[1].number;
    EXPECT_EQ(ask(sign, &payload), ka::Status::kRefused) << "ECDSA with an RSA key";
    // 9 is within the range a request may name, but no key has that number, so the answer differs
    // from a refusal.
    sign.key = 9;
    EXPECT_EQ(ask(sign, &payload), ka::Status::kNoSuchKey);

    // PKCS #1 over a DigestInfo, then the raw operation on a PSS block.
    ka::Request rsa;
    rsa.kind = ka::Kind::kRsa;
    rsa.key = keys[1].number;
    rsa.padding = ka::kPkcs1Padding;
    // 51 bytes is the size of a SHA-256 DigestInfo: a 19-byte prefix and the 32-byte digest. The
    // signature has the size of the modulus, 2048 / 8 = 256 bytes.
    rsa.data = std::string(51, '\x22');
    ASSERT_EQ(ask(rsa, &payload), ka::Status::kOk);
    EXPECT_EQ(payload.size(), 256u);
    rsa.padding = ka::kNoPadding;
    EXPECT_EQ(ask(rsa, &payload), ka::Status::kRefused) << "a raw block is the modulus' size";
    // Raw RSA needs a block that, read as a big-endian number, is below the modulus. Zeros with a
    // final 7 make the number 7, which has the right size and is small enough.
    rsa.data = std::string(256, '\0');
    rsa.data[255] = 7;
    ASSERT_EQ(ask(rsa, &payload), ka::Status::kOk);
    // The block is still the valid one from above, so the key's type is the reason for this
    // refusal.
    rsa.key = keys[0].number;
    EXPECT_EQ(ask(rsa, &payload), ka::Status::kRefused) << "RSA with an EC key";

    // Bad requests get their answer; one without an answer socket none,
    // and the agent goes on.
    EXPECT_EQ(send(asker_, "\x01L", 2, 0), 2);
    ASSERT_EQ(ask(ka::Request{}, &payload), ka::Status::kOk);
    ka::Request load;
    load.kind = ka::Kind::kLoad;
    EXPECT_EQ(ask(load, &payload), ka::Status::kBadRequest) << "a load without its file";
}

// Askers that share the agent's socket each get their own answers.
TEST_F(KeyAgent, AskersAtOnceGetTheirOwnAnswers) {
    ASSERT_TRUE(store_.add_file(ec_file_, "host-phrase"));
    start();
    std::vector<std::thread> askers;
    // Each thread writes its own element and the test reads them after the joins, so no lock is
    // needed.
    std::vector<int> good(8, 0);
    for (int i = 0; i < 8; ++i) {
        askers.emplace_back([this, i, &good] {
            ka::Request sign;
            sign.kind = ka::Kind::kSign;
            for (int round = 0; round < 25; ++round) {
                // Every request gets its own fill byte, since round stays below 32: asker 2 in
                // round 3 signs 2 * 32 + 3 = 67, and the highest is 7 * 32 + 24 = 248. A signature
                // delivered to the wrong asker would therefore not verify.
                sign.data = std::string(32, static_cast<char>(i * 32 + round));
                ka::Status status = ka::Status::kFailed;
                std::string signature;
                if (ka::ask(asker_, sign, -1, 10000, &status, &signature) &&
                    status == ka::Status::kOk && verifies(ec_.get(), sign.data, signature))
                    ++good[i];
            }
        });
    }
    for (std::thread& asker : askers) asker.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(good[i], 25) << i;
}

// A key file an asker opened itself is read under the phrase the agent was
// given for such keys; what is not a regular key file is refused.
TEST_F(KeyAgent, LoadsAKeyFileTheAskerOpened) {
    std::string locked = dir_ + "/alternative.pem";
    write(locked, rsa_.get(), "alternative-phrase");
    // Set before start(), as the agent's thread uses the store from then on.
    store_.set_load_phrase("alternative-phrase");
    start();
    ka::Request load;
    load.kind = ka::Kind::kLoad;
    std::string payload;
    int file = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(ask(load, &payload, file), ka::Status::kOk);
    uint8_t number = 0, again = 0;
    ka::KeyType type = ka::KeyType::kEc;
    ASSERT_TRUE(ka::parse_loaded(payload, &number, &type));
    EXPECT_EQ(type, ka::KeyType::kRsa);
    // The second request passes the same open file, whose read position is shared with the first,
    // so this load must succeed wherever the first one left that position.
    ASSERT_EQ(ask(load, &payload, file), ka::Status::kOk);
    ASSERT_TRUE(ka::parse_loaded(payload, &again, &type));
    EXPECT_EQ(again, number) << "the same file keeps its number";
    close(file);
    ASSERT_EQ(ask(ka::Request{}, &payload), ka::Status::kOk);
    std::vector<ka::HeldKey> keys;
    ASSERT_TRUE(ka::parse_list(payload, &keys));
    EXPECT_TRUE(keys.empty()) << "a loaded key is not listed";

    std::string other = dir_ + "/other.pem";
    write(other, ec_.get(), "another phrase");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    int wrong = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    // A regular file whose key cannot be read gives kFailed; something that is no regular file
    // gives kRefused.
    EXPECT_EQ(ask(load, &payload, wrong), ka::Status::kFailed) << "not under the agent's phrase";
    // Nothing is written to the pipe and its write end stays open, so a read would block. The
    // refusal has to come from the file's type.
    EXPECT_EQ(ask(load, &payload, pipe_ends[0]), ka::Status::kRefused) << "not a regular file";
    close(wrong);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

// The agent ends when the process the scheduler names ends, when the
// scheduler closes its control socket without naming one, and when every
// asker has closed its end.
TEST_F(KeyAgent, EndsWithItsStage) {
    start();
    pid_t child = fork();
    if (child == 0) {
        // After a fork in a process with several threads the child may call only async-signal-safe
        // functions; pause and _exit both are.
        pause();
        _exit(0);
    }
    // A pidfd becomes readable when its process ends and, unlike a process number, cannot come to
    // mean another process.
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    ASSERT_TRUE(ka::tell_stage(control_, pidfd));
    // The agent received its own copy of the descriptor, so closing this one does not end its
    // watch.
    close(pidfd);
    close(control_);
    control_ = -1;
    std::string payload;
    EXPECT_EQ(ask(ka::Request{}, &payload), ka::Status::kOk) << "serves while the stage runs";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Returns only if the agent noticed the child's death. The join must also come before the next
    // start(), because assigning to a std::thread that is still joinable ends the process.
    agent_.join();
    EXPECT_EQ(served_, 0);
    ka::Status status = ka::Status::kOk;
    // The agent's thread closed its end after serve returned, so asking now fails instead of
    // bringing an answer.
    EXPECT_FALSE(ka::ask(asker_, ka::Request{}, -1, 2000, &status, &payload));

    // No stage named: ends at once.
    close(asker_);
    start();
    close(control_);
    control_ = -1;
    agent_.join();
    EXPECT_EQ(served_, 0);

    // Every asker gone.
    close(asker_);
    // Marks the socket as closed, so that TearDown does not close the same number again after it
    // may have been reused.
    asker_ = -1;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    close(ends[1]);
    // Here serve runs on the test's own thread with no control socket, so the closed peer alone
    // must make it return. A clean end gives 0 in all three cases.
    EXPECT_EQ(vx::keyagent::serve(ends[0], -1, &store_), 0);
    close(ends[0]);
}

}  // namespace
