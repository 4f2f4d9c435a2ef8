// The key agent's keys and the loop that serves them.
#include "key_store.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fd.h"
#include "platform/path_open.h"

// The RSA private operation on a block is the legacy call: the provider
// interface has no padding-free private "encrypt" a TLS peer's PSS needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace vx::keyagent {

namespace {

// Both ways in, add_file and load, hold a file to this size, which bounds the buffer it is read
// into and keeps the length within the int that read_key hands to OpenSSL.
constexpr off_t kMostKeyFileBytes = 64 * 1024;

// PEM password callback: data is the std::string that read_key passes along. At most size - 1
// bytes are copied, to leave room for the terminator, which the returned length does not count.
int phrase_routine(char* buffer, int size, int, void* data) {
    const auto* phrase = static_cast<const std::string*>(data);
    if (size <= 0 || phrase == nullptr || phrase->empty()) return 0;
    size_t count = std::min(phrase->size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, phrase->data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

// A PEM private key from its text; never asks a terminal for a phrase.
EVP_PKEY* read_key(std::string_view text, const std::string& phrase) {
    // The BIO reads text in place without copying it, so text must outlive the BIO. The parsed key
    // keeps no pointer into it, which lets callers wipe the text as soon as this returns.
    BIO* memory = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (memory == nullptr) return nullptr;
    EVP_PKEY* key =
        PEM_read_bio_PrivateKey(memory, nullptr, phrase_routine, const_cast<std::string*>(&phrase));
    BIO_free(memory);
    // A failed parse leaves entries in the thread's OpenSSL error queue; they are dropped here
    // because callers judge by the null key alone.
    ERR_clear_error();
    return key;
}

// Decides which operation a key may serve: EC keys go to sign, RSA keys to rsa. For another kind,
// such as Ed25519, it returns false and leaves type untouched.
bool type_of(const EVP_PKEY* key, ka::KeyType* type) {
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_EC:
            *type = ka::KeyType::kEc;
            return true;
        case EVP_PKEY_RSA:
            *type = ka::KeyType::kRsa;
            return true;
        default:
            return false;
    }
}

// Only the length is judged, since the bytes of a digest say nothing of the hash that made them:
// 32 passes, 33 does not.
bool digest_size(size_t size) {
    return size == 20 || size == 28 || size == 32 || size == 48 || size == 64;
}

void wipe(std::string* text) {
    // Must come before clear, which sets the size to 0 and would leave nothing to cleanse.
    // OPENSSL_cleanse is used because a plain memset of a dying buffer may be optimized away.
    OPENSSL_cleanse(text->data(), text->size());
    text->clear();
}

}  // namespace

// The store owns each key in entries_. It cannot be copied, so each is freed once.
KeyStore::~KeyStore() {
    for (Entry& entry : entries_) EVP_PKEY_free(entry.key);
    wipe(&load_phrase_);
}

// Takes ownership of key whatever the outcome: a refused key is freed here, so the caller must not
// touch it after the call. A null key, as a failed read_key gives, counts as a refusal, and number
// is then left unwritten.
bool KeyStore::hold(EVP_PKEY* key, ka::HeldKey facts, bool listed, uint8_t* number) {
    if (key == nullptr || !type_of(key, &facts.type) || entries_.size() >= ka::kMostKeys) {
        EVP_PKEY_free(key);
        return false;
    }
    entries_.push_back(Entry{key, std::move(facts), listed});
    // The number is the index in entries_: with three keys held, the next one gets 3. Entries are
    // only ever appended, so a number handed out stays good for the store's life.
    if (number != nullptr) *number = static_cast<uint8_t>(entries_.size() - 1);
    return true;
}

const KeyStore::Entry* KeyStore::entry(uint8_t number) const {
    // The pointer is into the vector and holds only until the next push_back, so use it within one
    // operation and do not keep it.
    return number < entries_.size() ? &entries_[number] : nullptr;
}

bool KeyStore::add_file(const std::string& file, const std::string& phrase) {
    // A host key is root's own file, reached by no link another account
    // could have placed: the agent signs with nothing else.
    platform::UniqueFd fd(platform::open_path_safely(file, O_RDONLY | O_NOCTTY));
    // The facts come from the open descriptor rather than the path, so they describe the very file
    // that is read below. Only write bits for group and others matter: 0644 passes, 0664 does not.
    struct stat facts {};
    if (!fd.valid() || fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        facts.st_uid != 0 || (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        facts.st_size > kMostKeyFileBytes)
        return false;
    std::string text(static_cast<size_t>(facts.st_size), '\0');
    ssize_t got = platform::read_full(fd.get(), text.data(), text.size());
    // A count that differs from the size, as when the file shrank meanwhile, is not parsed; the
    // null key then makes hold return false.
    EVP_PKEY* key = got == facts.st_size ? read_key(text, phrase) : nullptr;
    wipe(&text);
    ka::HeldKey held;
    held.device = facts.st_dev;
    held.inode = facts.st_ino;
    held.file = file;
    return hold(key, std::move(held), true, nullptr);
}

ka::Status KeyStore::load(int fd, uint8_t* number, ka::KeyType* type) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size <= 0 ||
        facts.st_size > kMostKeyFileBytes)
        return ka::Status::kRefused;
    // A file loaded before is known by device and inode, so asking again neither parses it nor
    // uses up another slot. Listed keys are passed over: a host key's file loaded this way gets an
    // entry of its own.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& known = entries_[i];
        if (!known.listed && known.facts.device == static_cast<uint64_t>(facts.st_dev) &&
            known.facts.inode == static_cast<uint64_t>(facts.st_ino)) {
            *number = static_cast<uint8_t>(i);
            *type = known.facts.type;
            return ka::Status::kOk;
        }
    }
    std::string text(static_cast<size_t>(facts.st_size), '\0');
    ssize_t got = platform::pread_full(fd, text.data(), text.size(), 0);
    EVP_PKEY* key = got == facts.st_size ? read_key(text, load_phrase_) : nullptr;
    wipe(&text);
    // kFailed means the text gave no key, for instance under a wrong phrase; kRefused further down
    // means hold turned a readable key away.
    if (key == nullptr) return ka::Status::kFailed;
    ka::HeldKey held;
    held.device = facts.st_dev;
    held.inode = facts.st_ino;
    if (!hold(key, std::move(held), false, number)) return ka::Status::kRefused;
    *type = entries_[*number].facts.type;
    return ka::Status::kOk;
}

std::vector<ka::HeldKey> KeyStore::list() const {
    std::vector<ka::HeldKey> keys;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].listed) continue;
        keys.push_back(entries_[i].facts);
        // The index in entries_, not the place in this list: entries listed, unlisted and listed
        // come out as 0 and 2.
        keys.back().number = static_cast<uint8_t>(i);
    }
    return keys;
}

ka::Status KeyStore::sign(uint8_t number, std::string_view digest, std::string* signature) const {
    const Entry* known = entry(number);
    if (known == nullptr) return ka::Status::kNoSuchKey;
    if (known->facts.type != ka::KeyType::kEc || !digest_size(digest.size()))
        return ka::Status::kRefused;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(known->key, nullptr);
    size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(digest.data());
    // The first EVP_PKEY_sign, with no buffer, only asks for the greatest length a signature can
    // have.
    bool ok = context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
              EVP_PKEY_sign(context, nullptr, &length, data, digest.size()) == 1;
    if (ok) {
        signature->assign(length, '\0');
        ok = EVP_PKEY_sign(context, reinterpret_cast<unsigned char*>(signature->data()), &length,
                           data, digest.size()) == 1;
        // An ECDSA signature is DER and varies in length: a P-256 key may announce 72 bytes and
        // write 71, so the spare ones are cut off. On failure the result is left empty.
        signature->resize(ok ? length : 0);
    }
    EVP_PKEY_CTX_free(context);
    ERR_clear_error();
    return ok ? ka::Status::kOk : ka::Status::kFailed;
}

ka::Status KeyStore::rsa(uint8_t number, uint8_t padding, std::string_view block,
                         std::string* result) const {
    const Entry* known = entry(number);
    if (known == nullptr) return ka::Status::kNoSuchKey;
    if (known->facts.type != ka::KeyType::kRsa) return ka::Status::kRefused;
    // A borrowed pointer: the RSA object still belongs to the entry's key and must not be freed
    // here.
    RSA* key = const_cast<RSA*>(EVP_PKEY_get0_RSA(known->key));
    if (key == nullptr) return ka::Status::kFailed;
    // The modulus in bytes. For a 2048-bit key it is 256: an unpadded block must be exactly 256
    // bytes, a PKCS #1 block at most 245.
    int size = RSA_size(key);
    // Without padding the block is the whole modulus; PKCS #1 leaves room
    // for its own bytes.
    if (size <= 0 || static_cast<size_t>(size) > ka::kMostRsaBytes ||
        (padding == ka::kNoPadding && block.size() != static_cast<size_t>(size)) ||
        (padding == ka::kPkcs1Padding && block.size() + 11 > static_cast<size_t>(size)))
        return ka::Status::kRefused;
    result->assign(static_cast<size_t>(size), '\0');
    int made = RSA_private_encrypt(static_cast<int>(block.size()),
                                   reinterpret_cast<const unsigned char*>(block.data()),
                                   reinterpret_cast<unsigned char*>(result->data()), key, padding);
    ERR_clear_error();
    if (made <= 0) {
        result->clear();
        return ka::Status::kFailed;
    }
    result->resize(static_cast<size_t>(made));
    return ka::Status::kOk;
}

void KeyStore::serve_one(const ka::Received& received) {
    // The first descriptor is the answer's socket; without one nobody waits.
    struct stat facts {};
    if (received.fds.empty() || fstat(received.fds[0], &facts) != 0 || !S_ISSOCK(facts.st_mode))
        return;
    int reply = received.fds[0];
    ka::Request request;
    // A load carries two descriptors, the answer's socket and the key file; other requests carry
    // just the socket. The descriptors are not closed here on any path, as serve does that
    // afterwards.
    if (received.truncated || !ka::parse_request(received.bytes, &request) ||
        received.fds.size() != (request.kind == ka::Kind::kLoad ? 2u : 1u)) {
        ka::answer(reply, ka::Status::kBadRequest, {});
        return;
    }
    std::string payload;
    ka::Status status = ka::Status::kOk;
    switch (request.kind) {
        case ka::Kind::kList:
            payload = ka::encode_list(list());
            break;
        case ka::Kind::kSign:
            status = sign(request.key, request.data, &payload);
            break;
        case ka::Kind::kRsa:
            status = rsa(request.key, request.padding, request.data, &payload);
            break;
        case ka::Kind::kLoad: {
            uint8_t number = 0;
            ka::KeyType type = ka::KeyType::kEc;
            status = load(received.fds[1], &number, &type);
            if (status == ka::Status::kOk) payload = ka::encode_loaded(number, type);
            break;
        }
    }
    ka::answer(reply, status, payload);
    OPENSSL_cleanse(request.data.data(), request.data.size());
}

int serve(int serve_fd, int control_fd, KeyStore* store) {
    // Takes over control_fd, while serve_fd stays the caller's to close.
    platform::UniqueFd control(control_fd);
    platform::UniqueFd watched;
    ka::Received received;
    auto drop = [&received] {
        for (int fd : received.fds) close(fd);
        received.fds.clear();
    };
    for (;;) {
        // Rebuilt on each turn because control and watched change. poll ignores a negative
        // descriptor and reports 0 for it, so a control_fd of -1 needs no special case.
        pollfd waits[3] = {
            {serve_fd, POLLIN, 0}, {control.get(), POLLIN, 0}, {watched.get(), POLLIN, 0}};
        int ready = poll(waits, 3, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return 1;
        // A pidfd turns readable when its process exits. This is tested first, so a request
        // arriving in the same wakeup is not served.
        if (waits[2].revents != 0) return 0;  // the stage has ended
        if (waits[1].revents != 0) {
            // The scheduler names the stage's process once, or closes the
            // control socket when the stage never started.
            bool named = ka::receive(control.get(), &received) && received.fds.size() == 1;
            if (!named) {
                drop();
                return 0;
            }
            watched.reset(received.fds[0]);
            // watched owns the descriptor now; left in the list, it would be closed by the next
            // drop.
            received.fds.clear();
            // Without this, the scheduler closing its end later would wake the loop and be taken
            // for a stage that never started.
            control.reset();
        }
        // POLLIN is tested before the hang-up, so requests still queued when the last asker closes
        // are answered first.
        if ((waits[0].revents & POLLIN) != 0) {
            if (!ka::receive(serve_fd, &received)) return errno == 0 ? 0 : 1;
            store->serve_one(received);
            drop();
        } else if (waits[0].revents != 0) {
            return 0;  // every asker has closed its end
        }
    }
}

}  // namespace vx::keyagent

#pragma GCC diagnostic pop
