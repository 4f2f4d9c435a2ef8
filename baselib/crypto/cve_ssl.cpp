// The OpenSSL binding. OpenSSL 3 is linked when the library is built, so the
// binding is made by loading the providers: the default one and, for the
// old ciphers that stored formats need, the legacy one.
#include "baselib/cve_ssl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "baselib/checksums.h"
#include "baselib/cv_net.h"
#include "baselib/errors.h"
#include "cv_net_internal.h"
#include "module_list.h"
#include "platform/key_agent.h"
#include "trace.h"

namespace {

std::atomic<bool> g_crypto_loaded{false};
std::atomic<bool> g_ssl_loaded{false};

// The first queued OpenSSL error as CRP INTMSG, then the operation's own
// messages; the queue is emptied so that it never leaks into a later call.
// `fallback` names the cause when OpenSSL queued none (as on a connection
// that its partner dropped).
void ssl_fail(int first, int second = 0, const char* argument = nullptr, int third = 0,
              const char* fallback = nullptr) {
    unsigned long code = ERR_get_error();
    const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
    if (reason == nullptr) reason = fallback;
    err_set_error(CVE_ERR_INTMSG, reason != nullptr ? reason : "*NULL*");
    ERR_clear_error();
    err_add_error(first, argument);
    if (second != 0) err_add_error(second);
    if (third != 0) err_add_error(third);
}

// A failed SSL_read or SSL_write: a partner that went away leaves no
// OpenSSL error, so the connection's own state names the cause.
void ssl_io_fail(SSL* connection, int result, int failure) {
    int saved_errno = errno;
    int kind = SSL_get_error(connection, result);
    std::string cause;
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE ||
        (kind == SSL_ERROR_SYSCALL && (saved_errno == EAGAIN || saved_errno == EWOULDBLOCK)))
        cause = "no answer from the partner within the time-out";
    else if (kind == SSL_ERROR_SYSCALL && saved_errno != 0)
        cause = std::string("connection to the partner failed: ") + std::strerror(saved_errno);
    else if (kind == SSL_ERROR_SYSCALL || kind == SSL_ERROR_ZERO_RETURN)
        cause = "connection closed by the partner (its process ended or the link was cut)";
    ssl_fail(failure, 0, nullptr, 0, cause.empty() ? nullptr : cause.c_str());
}

int bad_parameter(int position, int failure) {
    err_set_error(CVE_ERR_BADPAR, position);
    if (failure != 0) err_add_error(failure);
    return 0;
}

// Optional texts of the handle.
struct Text {
    bool set = false;
    std::string value;
    void assign(const char* text) {
        OPENSSL_cleanse(value.data(), value.size());
        set = text != nullptr;
        value = text != nullptr ? text : "";
    }
    const char* c_str() const { return set ? value.c_str() : nullptr; }
    ~Text() { OPENSSL_cleanse(value.data(), value.size()); }
};

}  // namespace

struct cve_ssl_handle {
    SSL_CTX* context = nullptr;
    Text ca_path;
    Text ca_file;
    Text cipher_list;
    Text certificate_file;
    Text key_file;
    Text pass_phrase;  // never traced
    Text cipher_in_use;
    FILE* stream = stdout;
    BIO* output = nullptr;
    int verify_flags = SSL_VERIFY_PEER;
    bool tls12_only = false;
    SSL* connection = nullptr;
    bool has_digest = false;
    unsigned char digest[16] = {};
    long verify_result = X509_V_OK;
    bool peer_certificate = false;  // the peer showed one
    int socket = -1;

    void drop_connection() {
        SSL_free(connection);
        connection = nullptr;
        has_digest = false;
        peer_certificate = false;
        cipher_in_use.assign(nullptr);
    }
    void drop_context() {
        drop_connection();
        SSL_CTX_free(context);
        context = nullptr;
        BIO_free(output);
        output = nullptr;
    }
    ~cve_ssl_handle() { drop_context(); }
};

// The providers stay loaded for the life of the process; their handles are
// kept so that the process holds them (OpenSSL's own clean-up at exit leaves
// providers that still have holders alone).
namespace {
OSSL_PROVIDER* g_default_provider = nullptr;
OSSL_PROVIDER* g_legacy_provider = nullptr;
}  // namespace

int cve_load_openssl_binding() {
    static std::once_flag once;
    std::call_once(once, [] {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        // Loading one provider by hand stops the default one from loading
        // by itself, so both are named.
        g_default_provider = OSSL_PROVIDER_load(nullptr, "default");
        g_legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
        bool have_default = g_default_provider != nullptr;
        if (g_legacy_provider == nullptr) {
            vx_trace(DBG_BIT_SSL, "cve: legacy provider not available, old ciphers are unknown\n");
        }
        ERR_clear_error();
        g_crypto_loaded = have_default;
        g_ssl_loaded = have_default;
    });
    return g_ssl_loaded ? 1 : 0;
}

// A BIO over the connected socket. Records are gathered until a flush (or
// 64 KiB), so that a 32 KiB chunk costs one send instead of one per record;
// the context reads ahead for the same reason on the other side (nothing
// but TLS follows on a socket once a session runs on it, so no bytes of
// anyone else are taken). Sends never raise SIGPIPE; a socket time-out
// (SO_RCVTIMEO, SO_SNDTIMEO) ends a blocked read or write.
//
// A large write (cve_send of kOffloadFrom bytes or more) hands the records
// to a thread of the BIO's own in runs of kOffloadRun bytes: the socket's
// system calls, about as costly as the enciphering on a local link, then
// overlap the enciphering of the next run. The write still returns only
// once every byte is on the socket, and a failed send fails it with the
// send's cause.
namespace {

constexpr size_t kBioBuffer = 65536;
constexpr int kOffloadFrom = 1 << 20;
constexpr size_t kOffloadRun = 512u << 10;

bool send_all(int fd, const char* data, size_t size, size_t* sent) {
    *sent = 0;
    while (*sent < size) {
        ssize_t n = ::send(fd, data + *sent, size - *sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        *sent += static_cast<size_t>(n);
    }
    return true;
}

// The thread that sends the runs of a large write, one at a time, in the
// order they came.
class RunSender {
  public:
    explicit RunSender(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~RunSender() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RunSender(const RunSender&) = delete;
    RunSender& operator=(const RunSender&) = delete;

    // Takes the bytes of `run` (left empty, its room kept) once the last
    // run is sent; false, with errno set, when a send failed.
    bool hand(std::vector<char>* run) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        if (error_ != 0) {
            errno = error_;
            return false;
        }
        sending_.swap(*run);
        run->clear();
        busy_ = true;
        lock.unlock();
        changed_.notify_all();
        return true;
    }
    // Waits until every run handed is sent; false, with errno set, when a
    // send failed.
    bool drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        if (error_ == 0) return true;
        errno = error_;
        return false;
    }
    size_t pending() {
        std::lock_guard<std::mutex> lock(mutex_);
        return busy_ ? sending_.size() : 0;
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || busy_; });
            if (!busy_) return;
            lock.unlock();
            size_t sent = 0;
            int error = send_all(fd_, sending_.data(), sending_.size(), &sent) ? 0 : errno;
            lock.lock();
            if (error != 0 && error_ == 0) error_ = error;
            busy_ = false;
            changed_.notify_all();
        }
    }

    const int fd_;
    std::vector<char> sending_;
    bool busy_ = false;
    bool stopping_ = false;
    int error_ = 0;  // the first failed send's; every later write fails too
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

// Reads the peer's bytes ahead on a thread of its own (cve_read_ahead),
// for a relay that also deciphers: the socket's system calls then overlap
// the deciphering. At most kAheadRoom bytes wait; `wake()` turns readable
// when more came or the socket ended. Once stopped, what was read ahead is
// still read first.
constexpr size_t kAheadChunk = 256u << 10;
constexpr size_t kAheadRoom = 1u << 20;

class AheadReader {
  public:
    explicit AheadReader(int fd) : fd_(fd) {
        timeval limit{};
        socklen_t length = sizeof limit;
        if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, &length) == 0)
            timeout_ = std::chrono::milliseconds(limit.tv_sec * 1000 + limit.tv_usec / 1000);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~AheadReader() {
        stop();
        if (wake_ >= 0) close(wake_);
        if (stop_ >= 0) close(stop_);
    }
    AheadReader(const AheadReader&) = delete;
    AheadReader& operator=(const AheadReader&) = delete;

    // False when no thread could be started.
    bool start() {
        if (wake_ < 0 || stop_ < 0) return false;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;  // a thread waiting for room
        }
        changed_.notify_all();
        uint64_t one = 1;
        if (write(stop_, &one, sizeof one) < 0) one = 0;  // a thread waiting for the socket
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    int wake() const { return wake_; }

    // Bytes, the socket's end or its failure wait here.
    bool pending() {
        std::lock_guard<std::mutex> lock(mutex_);
        return available_ > 0 || ended_;
    }

    // As recv: bytes read ahead (waiting for some while the thread runs),
    // 0 at the end, -1 with errno on failure or at the receive time-out;
    // -2 once stopped with nothing left, so the caller reads the socket.
    int read(char* buffer, int size) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] { return available_ > 0 || ended_ || stopped_; };
        if (timeout_.count() > 0) {
            if (!changed_.wait_for(lock, timeout_, ready)) {
                errno = EAGAIN;
                return -1;
            }
        } else {
            changed_.wait(lock, ready);
        }
        if (available_ == 0) {
            if (!ended_) return -2;
            errno = error_;
            return error_ != 0 ? -1 : 0;
        }
        size_t given = 0;
        while (given < static_cast<size_t>(size) && !chunks_.empty()) {
            std::vector<char>& front = chunks_.front();
            size_t take = std::min(front.size() - taken_, static_cast<size_t>(size) - given);
            std::memcpy(buffer + given, front.data() + taken_, take);
            given += take;
            taken_ += take;
            if (taken_ == front.size()) {
                spare_.push_back(std::move(front));
                chunks_.pop_front();
                taken_ = 0;
            }
        }
        available_ -= given;
        changed_.notify_all();
        return static_cast<int>(given);
    }

  private:
    void run() {
        for (;;) {
            std::vector<char> chunk;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return available_ < kAheadRoom || quit_; });
                if (quit_) return;
                if (!spare_.empty()) {
                    chunk = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            pollfd watch[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            int ready = poll(watch, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || watch[1].revents != 0) return;
            try {
                chunk.resize(kAheadChunk);
            } catch (const std::bad_alloc&) {
                end_with(ENOMEM);
                return;
            }
            ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) {
                end_with(n < 0 ? errno : 0);
                return;
            }
            chunk.resize(static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                available_ += chunk.size();
                chunks_.push_back(std::move(chunk));
                changed_.notify_all();
            }
            signal();
        }
    }
    void end_with(int error) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            error_ = error;
            changed_.notify_all();
        }
        signal();
    }
    void signal() {
        uint64_t one = 1;
        if (write(wake_, &one, sizeof one) < 0) one = 0;
    }

    const int fd_;
    int wake_ = -1;
    int stop_ = -1;
    std::chrono::milliseconds timeout_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> chunks_;
    std::vector<std::vector<char>> spare_;
    size_t taken_ = 0;  // of the front chunk
    size_t available_ = 0;
    bool ended_ = false;
    int error_ = 0;
    bool stopped_ = false;
    bool quit_ = false;
    std::thread thread_;
};

struct SocketBio {
    int fd = -1;
    std::vector<char> out;
    bool offload = false;                 // in a large write
    std::unique_ptr<RunSender> sender;    // made by the first large write
    std::unique_ptr<AheadReader> reader;  // while a relay reads ahead
};

SocketBio* state_of(BIO* bio) {
    return static_cast<SocketBio*>(BIO_get_data(bio));
}

// Everything gathered and handed is on the socket.
bool flush_out(SocketBio* state) {
    if (state->sender != nullptr) {
        if (!state->out.empty() && !state->sender->hand(&state->out)) return false;
        return state->sender->drain();
    }
    size_t sent = 0;
    bool ok = send_all(state->fd, state->out.data(), state->out.size(), &sent);
    state->out.erase(state->out.begin(), state->out.begin() + static_cast<long>(sent));
    return ok;
}

int bio_write(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    SocketBio* state = state_of(bio);
    try {
        state->out.insert(state->out.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (state->offload) {
        if (state->out.size() < kOffloadRun) return size;
        try {
            if (state->sender == nullptr) state->sender = std::make_unique<RunSender>(state->fd);
        } catch (const std::exception&) {
            state->offload = false;  // no thread to spare: the caller sends
        }
        if (state->sender != nullptr) {
            if (!state->sender->hand(&state->out)) return -1;
            state->out.reserve(kOffloadRun + kBioBuffer);
            return size;
        }
    }
    if (state->out.size() >= kBioBuffer && !flush_out(state)) return -1;
    return size;
}

int bio_read(BIO* bio, char* buffer, int size) {
    BIO_clear_retry_flags(bio);
    SocketBio* state = state_of(bio);
    if ((!state->out.empty() || state->sender != nullptr) && !flush_out(state)) return -1;
    if (state->reader != nullptr) {
        int given = state->reader->read(buffer, size);
        if (given == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
        if (given != -2) return given;
    }
    ssize_t n = 0;
    do {
        n = ::recv(state->fd, buffer, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long bio_ctrl(BIO* bio, int command, long, void*) {
    SocketBio* state = state_of(bio);
    switch (command) {
        case BIO_CTRL_FLUSH:
            return state == nullptr || flush_out(state) ? 1 : 0;
        case BIO_CTRL_WPENDING:
            return state == nullptr
                       ? 0
                       : static_cast<long>(state->out.size() + (state->sender != nullptr
                                                                    ? state->sender->pending()
                                                                    : 0));
        default:
            return 0;
    }
}

int bio_create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

int bio_destroy(BIO* bio) {
    delete state_of(bio);
    BIO_set_data(bio, nullptr);
    return 1;
}

// A BIO for the socket; nullptr when memory is short.
BIO* new_socket_bio(int fd);

BIO_METHOD* socket_method() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(
            BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "vantorix socket");
        if (made != nullptr) {
            BIO_meth_set_write(made, bio_write);
            BIO_meth_set_read(made, bio_read);
            BIO_meth_set_ctrl(made, bio_ctrl);
            BIO_meth_set_create(made, bio_create);
            BIO_meth_set_destroy(made, bio_destroy);
        }
        return made;
    }();
    return method;
}

BIO* new_socket_bio(int fd) {
    auto* state = new (std::nothrow) SocketBio();
    BIO* bio = state != nullptr && socket_method() != nullptr ? BIO_new(socket_method()) : nullptr;
    if (bio == nullptr) {
        delete state;
        return nullptr;
    }
    state->fd = fd;
    BIO_set_data(bio, state);
    return bio;
}

// The key files the process holds the text of (cve_hold_key_file). A
// handle finds its key here by the name it was given or, when the name
// differs, by the file it names (device and inode at the time of the hold).
struct HeldKey {
    std::string file;
    dev_t device = 0;
    ino_t inode = 0;
    bool identified = false;
    std::string text;
};

std::mutex g_held_mutex;

std::vector<HeldKey>& held_keys() {
    static auto* keys = new std::vector<HeldKey>();  // outlives every handle
    return *keys;
}

void wipe_text(std::string* text) {
    OPENSSL_cleanse(text->data(), text->size());
    text->clear();
}

// The held key a file name stands for; null when none. The caller holds
// the mutex.
const HeldKey* find_held(const char* key_file) {
    std::vector<HeldKey>& keys = held_keys();
    for (const HeldKey& key : keys)
        if (key.file == key_file) return &key;
    struct stat facts {};
    if (keys.empty() || stat(key_file, &facts) != 0) return nullptr;
    for (const HeldKey& key : keys)
        if (key.identified && key.device == facts.st_dev && key.inode == facts.st_ino) return &key;
    return nullptr;
}

// The key agent of this process (cve_take_key_agent): its socket and the
// keys it holds, asked once when it is taken.
namespace ka = vx::platform::key_agent;

constexpr int kAgentTimeoutMs = 20000;

struct AgentState {
    int fd = -1;
    std::vector<ka::HeldKey> keys;
};

std::mutex g_agent_mutex;

AgentState& agent_state() {
    static auto* state = new AgentState();  // outlives every handle
    return *state;
}

int agent_fd() {
    std::lock_guard<std::mutex> lock(g_agent_mutex);
    return agent_state().fd;
}

// The agent's key a file name stands for (by name, or by the file it
// names); false when the agent holds none.
bool find_agent_key(const char* key_file, ka::HeldKey* found) {
    std::lock_guard<std::mutex> lock(g_agent_mutex);
    const std::vector<ka::HeldKey>& keys = agent_state().keys;
    for (const ka::HeldKey& key : keys) {
        if (key.file != key_file) continue;
        *found = key;
        return true;
    }
    struct stat facts {};
    if (keys.empty() || stat(key_file, &facts) != 0) return false;
    for (const ka::HeldKey& key : keys) {
        if (key.device != static_cast<uint64_t>(facts.st_dev) ||
            key.inode != static_cast<uint64_t>(facts.st_ino))
            continue;
        *found = key;
        return true;
    }
    return false;
}

bool ask_agent(const ka::Request& request, int extra_fd, std::string* payload) {
    int fd = agent_fd();
    ka::Status status = ka::Status::kFailed;
    if (fd < 0) return false;
    if (!ka::ask(fd, request, extra_fd, kAgentTimeoutMs, &status, payload)) {
        vx_trace(DBG_BIT_SSL, "cve: the key agent gives no answer: %s\n", std::strerror(errno));
        return false;
    }
    if (status != ka::Status::kOk) {
        vx_trace(DBG_BIT_SSL, "cve: the key agent refuses (status %d)\n", static_cast<int>(status));
        payload->clear();
        return false;
    }
    return true;
}

// Keys whose private operation goes to the agent: OpenSSL 3 keeps a key
// with a method of its own on its legacy path, which libssl signs through
// in TLS 1.2 and 1.3. These are the deprecated interfaces of that path.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int ec_agent_slot() {
    static const int slot = EC_KEY_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

int rsa_agent_slot() {
    static const int slot = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

// The agent's number of a key, kept one above it (zero is no number).
void* number_data(uint8_t number) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(number) + 1);
}

bool number_of(void* data, uint8_t* number) {
    intptr_t kept = reinterpret_cast<intptr_t>(data);
    if (kept < 1 || kept > static_cast<intptr_t>(ka::kMostKeys)) return false;
    *number = static_cast<uint8_t>(kept - 1);
    return true;
}

int agent_ec_sign(int, const unsigned char* digest, int digest_length, unsigned char* signature,
                  unsigned int* signature_length, const BIGNUM*, const BIGNUM*, EC_KEY* key) {
    ka::Request request;
    request.kind = ka::Kind::kSign;
    std::string answer;
    if (digest_length <= 0 || static_cast<size_t>(digest_length) > ka::kMostDigestBytes ||
        !number_of(EC_KEY_get_ex_data(key, ec_agent_slot()), &request.key))
        return 0;
    request.data.assign(reinterpret_cast<const char*>(digest), static_cast<size_t>(digest_length));
    if (!ask_agent(request, -1, &answer) || answer.empty() ||
        answer.size() > static_cast<size_t>(ECDSA_size(key)))
        return 0;
    std::memcpy(signature, answer.data(), answer.size());
    *signature_length = static_cast<unsigned int>(answer.size());
    return 1;
}

ECDSA_SIG* agent_ec_sign_sig(const unsigned char* digest, int digest_length, const BIGNUM*,
                             const BIGNUM*, EC_KEY* key) {
    std::vector<unsigned char> signature(static_cast<size_t>(ECDSA_size(key)));
    unsigned int length = 0;
    if (signature.empty() ||
        !agent_ec_sign(0, digest, digest_length, signature.data(), &length, nullptr, nullptr, key))
        return nullptr;
    const unsigned char* at = signature.data();
    return d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(length));
}

// Nothing is computed ahead: the private key is not here.
int agent_ec_sign_setup(EC_KEY*, BN_CTX*, BIGNUM**, BIGNUM**) {
    return 0;
}

const EC_KEY_METHOD* agent_ec_method() {
    static EC_KEY_METHOD* method = [] {
        EC_KEY_METHOD* made = EC_KEY_METHOD_new(EC_KEY_OpenSSL());
        if (made != nullptr)
            EC_KEY_METHOD_set_sign(made, agent_ec_sign, agent_ec_sign_setup, agent_ec_sign_sig);
        return made;
    }();
    return method;
}

int agent_rsa_private_encrypt(int length, const unsigned char* from, unsigned char* to, RSA* key,
                              int padding) {
    ka::Request request;
    request.kind = ka::Kind::kRsa;
    request.padding = static_cast<uint8_t>(padding);
    std::string answer;
    if (length <= 0 || static_cast<size_t>(length) > ka::kMostRsaBytes ||
        !number_of(RSA_get_ex_data(key, rsa_agent_slot()), &request.key))
        return -1;
    request.data.assign(reinterpret_cast<const char*>(from), static_cast<size_t>(length));
    if (!ask_agent(request, -1, &answer) || answer.empty() ||
        answer.size() > static_cast<size_t>(RSA_size(key)))
        return -1;
    std::memcpy(to, answer.data(), answer.size());
    return static_cast<int>(answer.size());
}

// A client key only signs: the agent deciphers nothing.
int agent_rsa_private_decrypt(int, const unsigned char*, unsigned char*, RSA*, int) {
    return -1;
}

const RSA_METHOD* agent_rsa_method() {
    static RSA_METHOD* method = [] {
        RSA_METHOD* made = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        if (made != nullptr) {
            RSA_meth_set1_name(made, "vantorix key agent");
            RSA_meth_set_priv_enc(made, agent_rsa_private_encrypt);
            RSA_meth_set_priv_dec(made, agent_rsa_private_decrypt);
        }
        return made;
    }();
    return method;
}

// The agent's key as OpenSSL sees it: the certificate's public key, with
// the private operation sent to the agent under the key's number.
EVP_PKEY* agent_key(const X509* certificate, uint8_t number, ka::KeyType type) {
    EVP_PKEY* public_key = certificate != nullptr ? X509_get0_pubkey(certificate) : nullptr;
    if (public_key == nullptr) return nullptr;
    EVP_PKEY* key = EVP_PKEY_new();
    if (key == nullptr) return nullptr;
    bool made = false;
    if (type == ka::KeyType::kEc && EVP_PKEY_get_base_id(public_key) == EVP_PKEY_EC) {
        const EC_KEY* known = EVP_PKEY_get0_EC_KEY(public_key);
        EC_KEY* ec = known != nullptr && agent_ec_method() != nullptr ? EC_KEY_new() : nullptr;
        made = ec != nullptr && EC_KEY_set_method(ec, agent_ec_method()) == 1 &&
               EC_KEY_set_group(ec, EC_KEY_get0_group(known)) == 1 &&
               EC_KEY_set_public_key(ec, EC_KEY_get0_public_key(known)) == 1 &&
               EC_KEY_set_ex_data(ec, ec_agent_slot(), number_data(number)) == 1 &&
               EVP_PKEY_assign_EC_KEY(key, ec) == 1;
        if (!made) EC_KEY_free(ec);
    } else if (type == ka::KeyType::kRsa && EVP_PKEY_get_base_id(public_key) == EVP_PKEY_RSA) {
        const RSA* known = EVP_PKEY_get0_RSA(public_key);
        RSA* rsa = known != nullptr && agent_rsa_method() != nullptr ? RSA_new() : nullptr;
        BIGNUM* modulus = rsa != nullptr ? BN_dup(RSA_get0_n(known)) : nullptr;
        BIGNUM* exponent = rsa != nullptr ? BN_dup(RSA_get0_e(known)) : nullptr;
        made = modulus != nullptr && exponent != nullptr &&
               RSA_set_method(rsa, agent_rsa_method()) == 1 &&
               RSA_set0_key(rsa, modulus, exponent, nullptr) == 1;
        if (!made) {
            BN_free(modulus);
            BN_free(exponent);
        }
        made = made && RSA_set_ex_data(rsa, rsa_agent_slot(), number_data(number)) == 1 &&
               EVP_PKEY_assign_RSA(key, rsa) == 1;
        if (!made) RSA_free(rsa);
    }
    if (!made) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

#pragma GCC diagnostic pop

// A key file of the process's own that it cannot decipher, handed to the
// agent as a descriptor it opened itself: the agent reads it under the
// phrase it keeps for such keys and gives its number.
bool load_into_agent(const char* key_file, uint8_t* number, ka::KeyType* type) {
    int fd = open(key_file, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ka::Request request;
    request.kind = ka::Kind::kLoad;
    std::string answer;
    bool loaded = ask_agent(request, fd, &answer) && ka::parse_loaded(answer, number, type);
    close(fd);
    return loaded;
}

int no_pass_phrase(char*, int, int, void*) {
    return 0;
}

int pass_phrase_routine(char* buffer, int size, int, void* data) {
    const auto* handle = static_cast<const cve_ssl_handle*>(data);
    if (handle == nullptr || !handle->pass_phrase.set || size <= 0) return 0;
    size_t length = std::min(handle->pass_phrase.value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, handle->pass_phrase.value.data(), length);
    buffer[length] = '\0';
    buffer[size - 1] = '\0';
    return static_cast<int>(length);
}

int verify_routine(int preverify_ok, X509_STORE_CTX* store) {
    if (!preverify_ok) {
        int error = X509_STORE_CTX_get_error(store);
        vx_trace(DBG_BIT_SSL, "cve: peer certificate not verified (depth %d): %s\n",
                 X509_STORE_CTX_get_error_depth(store), X509_verify_cert_error_string(error));
    }
    return preverify_ok;
}

constexpr const char kTls13Suites[] =
    "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256";

int make_context(cve_ssl_handle* handle) {
    handle->context = SSL_CTX_new(TLS_method());
    if (handle->context == nullptr) {
        ssl_fail(CVE_ERR_SSLINIT);
        return 0;
    }
    SSL_CTX_set_min_proto_version(handle->context, TLS1_2_VERSION);
    // A TLS 1.2 client that gets a ticket names its session after the
    // ticket, and the two ends' session digests would differ.
    SSL_CTX_set_options(handle->context, SSL_OP_NO_TICKET);
    SSL_CTX_set_read_ahead(handle->context, 1);
    SSL_CTX_set_default_read_buffer_len(handle->context, kBioBuffer);
    if (handle->tls12_only) SSL_CTX_set_max_proto_version(handle->context, TLS1_2_VERSION);
    // The TLS 1.3 suites are OpenSSL's three, ChaCha20-Poly1305 first: as
    // strong as AES-256-GCM (a 256-bit key, an AEAD), and without a vector
    // AES path (OpenSSL 3.0 has none for GCM) about one and a half times as
    // fast at each end. The server picks by its own order, so that a peer
    // that still lists AES first gets the faster suite as well.
    if (SSL_CTX_set_ciphersuites(handle->context, kTls13Suites) != 1) {
        ssl_fail(CVE_ERR_SSLINIT);
        return 0;
    }
    SSL_CTX_set_options(handle->context, SSL_OP_CIPHER_SERVER_PREFERENCE);
    if (handle->cipher_list.set &&
        SSL_CTX_set_cipher_list(handle->context, handle->cipher_list.c_str()) != 1) {
        ssl_fail(CVE_ERR_SSLINIT);
        return 0;
    }
    handle->output = BIO_new_fp(handle->stream, BIO_NOCLOSE);
    return 1;
}

int use_agent_key(SSL_CTX* context, uint8_t number, ka::KeyType type) {
    EVP_PKEY* key = agent_key(SSL_CTX_get0_certificate(context), number, type);
    int used = key != nullptr ? SSL_CTX_use_PrivateKey(context, key) : 0;
    EVP_PKEY_free(key);
    return used;
}

// The handle's private key: the text the process holds, the agent's key,
// the file itself, or (with an agent) the file deciphered by the agent.
int load_private_key(cve_ssl_handle* handle) {
    SSL_CTX* context = handle->context;
    const char* file = handle->key_file.c_str();
    std::unique_lock<std::mutex> lock(g_held_mutex);
    if (const HeldKey* key = find_held(file)) {
        BIO* memory = BIO_new_mem_buf(key->text.data(), static_cast<int>(key->text.size()));
        EVP_PKEY* private_key =
            memory != nullptr
                ? PEM_read_bio_PrivateKey(memory, nullptr, pass_phrase_routine, handle)
                : nullptr;
        BIO_free(memory);
        lock.unlock();
        int loaded = private_key != nullptr ? SSL_CTX_use_PrivateKey(context, private_key) : 0;
        EVP_PKEY_free(private_key);
        return loaded;
    }
    lock.unlock();
    bool agent = agent_fd() >= 0;
    ka::HeldKey held;
    if (agent && find_agent_key(file, &held)) return use_agent_key(context, held.number, held.type);
    // With an agent a key without its phrase is never asked for at a
    // terminal: the agent is asked instead.
    if (agent && !handle->pass_phrase.set) SSL_CTX_set_default_passwd_cb(context, no_pass_phrase);
    if (SSL_CTX_use_PrivateKey_file(context, file, SSL_FILETYPE_PEM) == 1) return 1;
    uint8_t number = 0;
    ka::KeyType type = ka::KeyType::kEc;
    if (!agent || !load_into_agent(file, &number, &type)) return 0;
    ERR_clear_error();
    return use_agent_key(context, number, type);
}

int load_credentials(cve_ssl_handle* handle) {
    SSL_CTX* context = handle->context;
    if (SSL_CTX_load_verify_locations(context, handle->ca_file.c_str(), handle->ca_path.c_str()) !=
        1) {
        ssl_fail(CVE_ERR_CAPATHF, CVE_ERR_SSLINIT);
        return 0;
    }
    if (handle->certificate_file.set &&
        SSL_CTX_use_certificate_chain_file(context, handle->certificate_file.c_str()) != 1) {
        ssl_fail(CVE_ERR_CERT, CVE_ERR_SSLINIT, handle->certificate_file.c_str());
        return 0;
    }
    if (handle->key_file.set) {
        if (handle->pass_phrase.set) {
            SSL_CTX_set_default_passwd_cb(context, pass_phrase_routine);
            SSL_CTX_set_default_passwd_cb_userdata(context, handle);
        }
        int loaded = load_private_key(handle);
        SSL_CTX_set_default_passwd_cb(context, nullptr);
        SSL_CTX_set_default_passwd_cb_userdata(context, nullptr);
        if (loaded != 1) {
            ssl_fail(CVE_ERR_PKEY, CVE_ERR_SSLINIT, handle->key_file.c_str());
            return 0;
        }
    }
    return 1;
}

// The server's name as the client's connection handle knows it: checked
// against the certificate's names (an address against its IP entries).
int expect_host(SSL* connection, const cv_net_handle* net) {
    if (net == nullptr || !net->has_remote_host || net->remote_host.empty()) return 1;
    const char* host = net->remote_host.c_str();
    in_addr ipv4{};
    if (inet_pton(AF_INET, host, &ipv4) == 1) {
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection), host);
    }
    SSL_set_tlsext_host_name(connection, host);
    return SSL_set1_host(connection, host);
}

void keep_session_facts(cve_ssl_handle* handle) {
    SSL* connection = handle->connection;
    const SSL_CIPHER* cipher = SSL_get_current_cipher(connection);
    handle->cipher_in_use.assign(cipher != nullptr ? SSL_CIPHER_get_name(cipher) : nullptr);
    handle->verify_result = SSL_get_verify_result(connection);
    handle->peer_certificate = SSL_get0_peer_certificate(connection) != nullptr;
    SSL_SESSION* session = SSL_get_session(connection);
    // Only a TLS 1.2 session has a master key that both ends share.
    if (session != nullptr && SSL_version(connection) == TLS1_2_VERSION) {
        unsigned char master[SSL_MAX_MASTER_KEY_LENGTH];
        size_t master_length = SSL_SESSION_get_master_key(session, master, sizeof master);
        unsigned int id_length = 0;
        const unsigned char* id = SSL_SESSION_get_id(session, &id_length);
        md5_context md5;
        MD5Init(&md5);
        MD5Update(&md5, master, static_cast<unsigned int>(master_length));
        MD5Update(&md5, id, id_length);
        MD5Final(&md5);
        std::memcpy(handle->digest, md5.digest, sizeof handle->digest);
        OPENSSL_cleanse(master, sizeof master);
        OPENSSL_cleanse(&md5, sizeof md5);
        handle->has_digest = true;
    }
    // The cipher's description and the peer's certificate go to the debug
    // stream when the SSL mask is on.
    if (handle->output != nullptr && vx_trace_enabled(DBG_BIT_SSL)) {
        char description[256];
        if (cipher != nullptr) {
            BIO_puts(handle->output,
                     SSL_CIPHER_description(cipher, description, sizeof description));
        }
        X509* peer = SSL_get0_peer_certificate(connection);
        if (peer != nullptr) X509_print(handle->output, peer);
        BIO_flush(handle->output);
    }
    vx_trace(DBG_BIT_SSL, "cve: secured with %s, %s, verify result %ld\n",
             SSL_get_version(connection),
             handle->cipher_in_use.set ? handle->cipher_in_use.value.c_str() : "-",
             handle->verify_result);
}

int handshake(cve_ssl_handle* handle, cv_net_handle* net, bool server) {
    int failure = server ? CVE_ERR_ACCONN : CVE_ERR_CONN;
    if (handle == nullptr || handle->context == nullptr) return bad_parameter(1, failure);
    if (net != nullptr && !cv_net_get_socket(net, &handle->socket))
        return bad_parameter(2, failure);
    handle->drop_connection();
    handle->connection = SSL_new(handle->context);
    BIO* bio = handle->connection != nullptr ? new_socket_bio(handle->socket) : nullptr;
    if (bio == nullptr) {
        ssl_fail(failure);
        return 0;
    }
    SSL_set_bio(handle->connection, bio, bio);
    if (!server && handle->verify_flags != SSL_VERIFY_NONE &&
        expect_host(handle->connection, net) != 1) {
        ssl_fail(failure);
        return 0;
    }
    int result = server ? SSL_accept(handle->connection) : SSL_connect(handle->connection);
    if (result != 1) {
        handle->verify_result = SSL_get_verify_result(handle->connection);
        ssl_fail(failure);
        BIO_flush(SSL_get_wbio(handle->connection));  // the alert, when there is one
        return 0;
    }
    keep_session_facts(handle);
    return 1;
}

void replace_text(cve_ssl_handle* handle, Text cve_ssl_handle::*field, const char* text) {
    if (handle != nullptr) (handle->*field).assign(text);
}

}  // namespace

int cve_allocate_ssl_handle(cve_ssl_handle** handle) {
    if (handle == nullptr) return bad_parameter(1, CVE_ERR_SSLALLOC);
    *handle = nullptr;
    if (!g_ssl_loaded) {
        err_set_error(CVE_ERR_SNOTLOAD);
        err_add_error(CVE_ERR_SSLALLOC);
        return 0;
    }
    *handle = new (std::nothrow) cve_ssl_handle();
    if (*handle == nullptr) {
        err_set_error(ERR_SYS_ERRMSG, "error allocating dynamic memory\n");
        err_add_error(CVE_ERR_SSLALLOC);
        return 0;
    }
    return 1;
}

void cve_free_ssl_handle(cve_ssl_handle* handle) {
    delete handle;
}

void cve_set_ca_path(cve_ssl_handle* handle, const char* path) {
    replace_text(handle, &cve_ssl_handle::ca_path, path);
}

void cve_set_ca_file(cve_ssl_handle* handle, const char* file) {
    replace_text(handle, &cve_ssl_handle::ca_file, file);
}

void cve_set_cipher_list(cve_ssl_handle* handle, const char* ciphers) {
    replace_text(handle, &cve_ssl_handle::cipher_list, ciphers);
}

void cve_set_certificate_file(cve_ssl_handle* handle, const char* file) {
    replace_text(handle, &cve_ssl_handle::certificate_file, file);
}

void cve_set_private_key(cve_ssl_handle* handle, const char* key_file, const char* pass_phrase) {
    replace_text(handle, &cve_ssl_handle::key_file, key_file);
    replace_text(handle, &cve_ssl_handle::pass_phrase, pass_phrase);
}

int cve_hold_key_file(const char* key_file, const char* text, int length) {
    if (key_file == nullptr || *key_file == '\0') return bad_parameter(1, 0);
    if (length < 0 || (text == nullptr && length > 0)) return bad_parameter(2, 0);
    std::lock_guard<std::mutex> lock(g_held_mutex);
    std::vector<HeldKey>& keys = held_keys();
    for (auto at = keys.begin(); at != keys.end(); ++at) {
        if (at->file != key_file) continue;
        wipe_text(&at->text);
        keys.erase(at);
        break;
    }
    if (length == 0) return 1;
    HeldKey key;
    key.file = key_file;
    struct stat facts {};
    if (stat(key_file, &facts) == 0) {
        key.device = facts.st_dev;
        key.inode = facts.st_ino;
        key.identified = true;
    }
    key.text.assign(text, static_cast<size_t>(length));
    keys.push_back(std::move(key));
    return 1;
}

int cve_key_file_held(const char* key_file) {
    if (key_file == nullptr) return 0;
    {
        std::lock_guard<std::mutex> lock(g_held_mutex);
        if (find_held(key_file) != nullptr) return 1;
    }
    ka::HeldKey held;
    return find_agent_key(key_file, &held) ? 1 : 0;
}

namespace {

// The socket goes before the sanitizers' leak check at exit, which makes the
// process dumpable while it stops the threads.
void close_agent_at_exit() {
    std::lock_guard<std::mutex> lock(g_agent_mutex);
    AgentState& state = agent_state();
    if (state.fd >= 0) close(state.fd);
    state.fd = -1;
}

}  // namespace

int cve_take_key_agent(const char* variable) {
    if (variable == nullptr) return bad_parameter(1, 0);
    const char* number = std::getenv(variable);
    if (number == nullptr) return 0;
    char* end = nullptr;
    long fd = std::strtol(number, &end, 10);
    bool named = *number != '\0' && *end == '\0' && fd > 2 && fd < 1 << 20;
    unsetenv(variable);
    if (!named || !ka::is_agent_socket(static_cast<int>(fd))) return 0;
    // A process of another account's that other processes of that account
    // may trace (one that runs a program they may read) would lend them
    // the socket: it gives it up.
    if (getuid() != 0 && prctl(PR_GET_DUMPABLE) != 0) {
        close(static_cast<int>(fd));
        err_add_text_error("the key agent is not taken: this process is open to its account");
        return 0;
    }
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { std::atexit(close_agent_at_exit); });
    {
        std::lock_guard<std::mutex> lock(g_agent_mutex);
        AgentState& state = agent_state();
        if (state.fd >= 0 && state.fd != fd) close(state.fd);
        state.fd = static_cast<int>(fd);
        state.keys.clear();
    }
    ka::Request request;
    request.kind = ka::Kind::kList;
    std::string answer;
    std::vector<ka::HeldKey> keys;
    if (ask_agent(request, -1, &answer) && ka::parse_list(answer, &keys)) {
        std::lock_guard<std::mutex> lock(g_agent_mutex);
        agent_state().keys = std::move(keys);
    }
    return 1;
}

int cve_key_agent_descriptor() {
    return agent_fd();
}

int cve_read_key_file(const char* key_file, const char* pass_phrase, char** text, int* length) {
    if (key_file == nullptr) return bad_parameter(1, 0);
    if (text == nullptr) return bad_parameter(3, 0);
    if (length == nullptr) return bad_parameter(4, 0);
    *text = nullptr;
    *length = 0;
    cve_load_openssl_binding();
    BIO* file = BIO_new_file(key_file, "r");
    if (file == nullptr) {
        ssl_fail(CVE_ERR_PKEY, 0, key_file);
        return 0;
    }
    // An unenciphered key is read without a phrase; an empty phrase is one.
    std::string phrase = pass_phrase != nullptr ? pass_phrase : "";
    EVP_PKEY* key = PEM_read_bio_PrivateKey(
        file, nullptr,
        [](char* buffer, int size, int, void* data) {
            const auto* given = static_cast<const std::string*>(data);
            if (size <= 0) return 0;
            size_t count = std::min(given->size(), static_cast<size_t>(size - 1));
            std::memcpy(buffer, given->data(), count);
            buffer[count] = '\0';
            return static_cast<int>(count);
        },
        &phrase);
    BIO_free(file);
    OPENSSL_cleanse(phrase.data(), phrase.size());
    if (key == nullptr) {
        ssl_fail(CVE_ERR_PKEY, 0, key_file);
        return 0;
    }
    BIO* memory = BIO_new(BIO_s_mem());
    bool written = memory != nullptr && PEM_write_bio_PKCS8PrivateKey(memory, key, nullptr, nullptr,
                                                                      0, nullptr, nullptr) == 1;
    EVP_PKEY_free(key);
    char* data = nullptr;
    long size = written ? BIO_get_mem_data(memory, &data) : 0;
    char* copy =
        size > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1)) : nullptr;
    if (copy != nullptr) {
        std::memcpy(copy, data, static_cast<size_t>(size));
        copy[size] = '\0';
    }
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, static_cast<size_t>(size));
    BIO_free(memory);
    if (copy == nullptr) {
        ssl_fail(CVE_ERR_PKEY, 0, key_file);
        return 0;
    }
    *text = copy;
    *length = static_cast<int>(size);
    return 1;
}

void cve_free_key_text(char** text, int length) {
    if (text == nullptr || *text == nullptr) return;
    if (length > 0) OPENSSL_cleanse(*text, static_cast<size_t>(length));
    std::free(*text);
    *text = nullptr;
}

void cve_set_verify_mode(cve_ssl_handle* handle, int mode) {
    if (handle == nullptr) return;
    switch (mode) {
        case CVE_VERIFY_NONE:
            handle->verify_flags = SSL_VERIFY_NONE;
            break;
        case CVE_VERIFY_REQUIRE_CERT:
            handle->verify_flags = SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
            break;
        default:
            handle->verify_flags = SSL_VERIFY_PEER;
            break;
    }
}

void cve_set_bio_output(cve_ssl_handle* handle, FILE* stream) {
    if (handle != nullptr) handle->stream = stream;
}

void cve_set_connected_fd(cve_ssl_handle* handle, int socket) {
    if (handle != nullptr) handle->socket = socket;
}

void cve_set_tls12_only(cve_ssl_handle* handle, int flag) {
    if (handle != nullptr) handle->tls12_only = flag != 0;
}

int cve_init_ssl_handle(cve_ssl_handle* handle) {
    if (handle == nullptr) return bad_parameter(1, CVE_ERR_SSLINIT);
    handle->drop_context();
    if (!make_context(handle) || !load_credentials(handle)) {
        handle->drop_context();
        return 0;
    }
    SSL_CTX_set_verify(handle->context, handle->verify_flags, verify_routine);
    return 1;
}

int cve_connect(cve_ssl_handle* handle, cv_net_handle* connection) {
    return handshake(handle, connection, false);
}

int cve_accept(cve_ssl_handle* handle, cv_net_handle* connection) {
    return handshake(handle, connection, true);
}

int cve_send(cve_ssl_handle* handle, const void* data, int size, int* count) {
    if (count != nullptr) *count = 0;
    if (handle == nullptr || handle->connection == nullptr) return bad_parameter(1, CVE_ERR_SEND);
    if (size < 0 || (data == nullptr && size > 0)) return bad_parameter(2, CVE_ERR_SEND);
    const auto* bytes = static_cast<const char*>(data);
    BIO* socket = SSL_get_wbio(handle->connection);
    SocketBio* state = size >= kOffloadFrom ? state_of(socket) : nullptr;
    if (state != nullptr) state->offload = true;
    int sent = 0;
    while (sent < size) {
        errno = 0;
        int n = SSL_write(handle->connection, bytes + sent, size - sent);
        if (n <= 0) {
            if (state != nullptr) state->offload = false;
            ssl_io_fail(handle->connection, n, CVE_ERR_SEND);
            return 0;
        }
        sent += n;
        if (count != nullptr) *count = sent;
    }
    if (state != nullptr) state->offload = false;
    // The records wait in the socket's BIO until here.
    if (BIO_flush(socket) != 1) {
        err_set_system_error(0);
        err_add_error(CVE_ERR_SEND);
        return 0;
    }
    return 1;
}

int cve_has_pending(const cve_ssl_handle* handle) {
    if (handle == nullptr || handle->connection == nullptr) return 0;
    if (SSL_has_pending(handle->connection)) return 1;
    SocketBio* state = state_of(SSL_get_rbio(handle->connection));
    return state != nullptr && state->reader != nullptr && state->reader->pending() ? 1 : 0;
}

int cve_read_ahead(cve_ssl_handle* handle, int on) {
    if (handle == nullptr || handle->connection == nullptr) return -1;
    SocketBio* state = state_of(SSL_get_rbio(handle->connection));
    if (state == nullptr) return -1;
    if (!on) {
        if (state->reader != nullptr) state->reader->stop();
        return -1;
    }
    if (state->reader != nullptr) state->reader->stop();
    auto reader = std::make_unique<AheadReader>(state->fd);
    // Bytes an earlier reader took and nobody read yet stay first: a
    // reader starts only once they are gone.
    if (state->reader != nullptr && state->reader->pending()) return -1;
    if (!reader->start()) return -1;
    state->reader = std::move(reader);
    return state->reader->wake();
}

int cve_recv(cve_ssl_handle* handle, void* buffer, int size, int* count) {
    if (count != nullptr) *count = 0;
    if (handle == nullptr || handle->connection == nullptr) return bad_parameter(1, CVE_ERR_RECV);
    if (size < 0 || (buffer == nullptr && size > 0)) return bad_parameter(2, CVE_ERR_RECV);
    auto* bytes = static_cast<char*>(buffer);
    int received = 0;
    while (received < size) {
        errno = 0;
        int n = SSL_read(handle->connection, bytes + received, size - received);
        if (n > 0) {
            received += n;
            if (count != nullptr) *count = received;
            continue;
        }
        if (SSL_get_error(handle->connection, n) == SSL_ERROR_ZERO_RETURN) {
            if (count != nullptr) *count = -1;
            return 1;
        }
        ssl_io_fail(handle->connection, n, CVE_ERR_RECV);
        return 0;
    }
    return 1;
}

int cve_recv_some(cve_ssl_handle* handle, void* buffer, int size, int* count) {
    if (count != nullptr) *count = 0;
    if (handle == nullptr || handle->connection == nullptr) return bad_parameter(1, CVE_ERR_RECV);
    if (size <= 0 || buffer == nullptr) return bad_parameter(2, CVE_ERR_RECV);
    // Records without data (tickets, key updates) are passed over inside
    // the read: the sessions are made in OpenSSL's auto-retry mode.
    errno = 0;
    int n = SSL_read(handle->connection, buffer, size);
    if (n > 0) {
        if (count != nullptr) *count = n;
        return 1;
    }
    if (SSL_get_error(handle->connection, n) == SSL_ERROR_ZERO_RETURN) {
        if (count != nullptr) *count = -1;
        return 1;
    }
    ssl_io_fail(handle->connection, n, CVE_ERR_RECV);
    return 0;
}

int cve_hook_send(cv_net_handle* connection, void* data, int size, int* count) {
    void* ssl = nullptr;
    if (connection == nullptr || !cv_net_get_hook_data(connection, &ssl))
        return bad_parameter(1, CVE_ERR_SEND);
    return cve_send(static_cast<cve_ssl_handle*>(ssl), data, size, count);
}

int cve_hook_recv(cv_net_handle* connection, void* buffer, int size, int* count) {
    void* ssl = nullptr;
    if (connection == nullptr || !cv_net_get_hook_data(connection, &ssl))
        return bad_parameter(1, CVE_ERR_RECV);
    return cve_recv(static_cast<cve_ssl_handle*>(ssl), buffer, size, count);
}

const char* cve_get_cipher_in_use(const cve_ssl_handle* handle) {
    return handle != nullptr ? handle->cipher_in_use.c_str() : nullptr;
}

const unsigned char* cve_get_session_digest(const cve_ssl_handle* handle) {
    return handle != nullptr && handle->has_digest ? handle->digest : nullptr;
}

int cve_get_verify_result(const cve_ssl_handle* handle) {
    // OpenSSL reports success when the peer showed no certificate at all.
    return handle != nullptr && handle->peer_certificate && handle->verify_result == X509_V_OK ? 1
                                                                                               : 0;
}

int cve_get_peer_common_name(const cve_ssl_handle* handle, char* buffer, int buffer_size) {
    if (buffer == nullptr || buffer_size <= 0) return 0;
    std::memset(buffer, 0, static_cast<size_t>(buffer_size));
    if (handle == nullptr || handle->connection == nullptr) return 0;
    X509* peer = SSL_get1_peer_certificate(handle->connection);
    if (peer == nullptr) return 0;
    int length =
        X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, buffer, buffer_size);
    X509_free(peer);
    return length;
}

// Ciphers by name.
namespace {

int run_cipher(bool encrypt, const unsigned char* input, int input_length, unsigned char* output,
               int* output_length, const char* name, const unsigned char* key_data,
               int key_length) {
    int failure = encrypt ? CVE_ERR_ENCFAIL : CVE_ERR_DECFAIL;
    if (input == nullptr && input_length != 0) return bad_parameter(1, failure);
    if (output == nullptr || output_length == nullptr || name == nullptr || key_length < 0 ||
        (key_data == nullptr && key_length > 0) || input_length < 0) {
        return bad_parameter(2, failure);
    }
    *output_length = 0;
    if (!g_crypto_loaded) {
        err_set_error(CVE_ERR_NOTLOAD);
        err_add_error(failure);
        return 0;
    }
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (cipher == nullptr) {
        ERR_clear_error();
        err_set_error(CVE_ERR_BAD_CIPHER, name);
        err_add_error(failure);
        return 0;
    }
    unsigned char key[EVP_MAX_KEY_LENGTH];
    unsigned char iv[EVP_MAX_IV_LENGTH];
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int first = 0;
    int last = 0;
    bool ok = context != nullptr &&
              EVP_BytesToKey(cipher, EVP_md5(), nullptr, key_data, key_length, 1, key, iv) > 0 &&
              EVP_CipherInit_ex2(context, cipher, key, iv, encrypt ? 1 : 0, nullptr) == 1 &&
              EVP_CipherUpdate(context, output, &first, input, input_length) == 1 &&
              EVP_CipherFinal_ex(context, output + first, &last) == 1;
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(iv, sizeof iv);
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
    if (!ok) {
        ssl_fail(failure);
        return 0;
    }
    *output_length = first + last;
    return 1;
}

}  // namespace

int cve_encrypt(const unsigned char* input, int input_length, unsigned char* output,
                int* output_length, const char* cipher_name, const unsigned char* key_data,
                int key_length) {
    return run_cipher(true, input, input_length, output, output_length, cipher_name, key_data,
                      key_length);
}

int cve_decrypt(const unsigned char* input, int input_length, unsigned char* output,
                int* output_length, const char* cipher_name, const unsigned char* key_data,
                int key_length) {
    return run_cipher(false, input, input_length, output, output_length, cipher_name, key_data,
                      key_length);
}

cve_cipher_routine cve_get_encrypt_routine() {
    return cve_encrypt;
}

cve_cipher_routine cve_get_decrypt_routine() {
    return cve_decrypt;
}

// Diffie-Hellman through the EVP interface: the domain (p, g) and the key
// pair are EVP keys of type DH.
struct cve_dh_handle {
    BIGNUM* p = nullptr;
    BIGNUM* g = nullptr;
    EVP_PKEY* key = nullptr;
    std::vector<unsigned char> session_key;
    ~cve_dh_handle() {
        BN_free(p);
        BN_free(g);
        EVP_PKEY_free(key);
        OPENSSL_cleanse(session_key.data(), session_key.size());
    }
};

namespace {

// A DH key of the handle's domain, with a public value when `pub` is given.
EVP_PKEY* dh_key_from(const cve_dh_handle* handle, const BIGNUM* pub) {
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY* made = nullptr;
    bool ok =
        builder != nullptr && context != nullptr &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_P, handle->p) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_FFC_G, handle->g) == 1 &&
        (pub == nullptr || OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PUB_KEY, pub) == 1) &&
        (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
        EVP_PKEY_fromdata_init(context) == 1;
    if (ok) {
        int selection = pub != nullptr ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEY_PARAMETERS;
        EVP_PKEY_fromdata(context, &made, selection, params);
    }
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    EVP_PKEY_CTX_free(context);
    return made;
}

BIGNUM* dh_public(const cve_dh_handle* handle) {
    BIGNUM* pub = nullptr;
    if (handle->key != nullptr) EVP_PKEY_get_bn_param(handle->key, OSSL_PKEY_PARAM_PUB_KEY, &pub);
    return pub;
}

int set_dh_number(cve_dh_handle* handle, const char* hex, BIGNUM* cve_dh_handle::*field,
                  int failure) {
    if (handle == nullptr) return bad_parameter(1, failure);
    if (hex == nullptr) return bad_parameter(2, failure);
    if (BN_hex2bn(&(handle->*field), hex) == 0) {
        ssl_fail(failure);
        return 0;
    }
    return 1;
}

}  // namespace

int cve_allocate_dh_handle(cve_dh_handle** handle) {
    if (handle == nullptr) return bad_parameter(1, CVE_ERR_DHALLOC);
    *handle = nullptr;
    if (!g_crypto_loaded) {
        err_set_error(CVE_ERR_NOTLOAD);
        err_add_error(CVE_ERR_DHALLOC);
        return 0;
    }
    auto* made = new (std::nothrow) cve_dh_handle();
    if (made != nullptr) {
        made->p = BN_new();
        made->g = BN_new();
    }
    if (made == nullptr || made->p == nullptr || made->g == nullptr) {
        delete made;
        err_set_error(ERR_SYS_ERRMSG, "failed to allocate dynamic memory");
        err_add_error(CVE_ERR_DHALLOC);
        return 0;
    }
    *handle = made;
    return 1;
}

int cve_free_dh_handle(cve_dh_handle* handle) {
    delete handle;
    return 1;
}

int cve_set_dh_p(cve_dh_handle* handle, const char* hex) {
    return set_dh_number(handle, hex, &cve_dh_handle::p, CVE_ERR_DHP);
}

int cve_set_dh_g(cve_dh_handle* handle, const char* hex) {
    return set_dh_number(handle, hex, &cve_dh_handle::g, CVE_ERR_DHG);
}

int cve_generate_dh_pub_key(cve_dh_handle* handle) {
    if (handle == nullptr) return bad_parameter(1, CVE_ERR_DHGEN);
    EVP_PKEY* domain = dh_key_from(handle, nullptr);
    EVP_PKEY_CTX* context =
        domain != nullptr ? EVP_PKEY_CTX_new_from_pkey(nullptr, domain, nullptr) : nullptr;
    EVP_PKEY* key = nullptr;
    bool ok = context != nullptr && EVP_PKEY_keygen_init(context) == 1 &&
              EVP_PKEY_generate(context, &key) == 1;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(domain);
    if (!ok) {
        ssl_fail(CVE_ERR_DHGEN);
        return 0;
    }
    EVP_PKEY_free(handle->key);
    handle->key = key;
    return 1;
}

int cve_get_dh_bn_pub_key_size(cve_dh_handle* handle, int* size) {
    if (handle == nullptr) return bad_parameter(1, 0);
    if (size == nullptr) return bad_parameter(2, 0);
    BIGNUM* pub = dh_public(handle);
    if (pub == nullptr) return bad_parameter(1, CVE_ERR_DHGEN);
    *size = (BN_num_bits(pub) + 7) / 8;
    BN_free(pub);
    return 1;
}

int cve_get_dh_pub_key(cve_dh_handle* handle, unsigned char* buffer) {
    if (handle == nullptr) return bad_parameter(1, 0);
    if (buffer == nullptr) return bad_parameter(2, 0);
    BIGNUM* pub = dh_public(handle);
    if (pub == nullptr) return bad_parameter(1, CVE_ERR_DHGEN);
    BN_bn2bin(pub, buffer);
    BN_free(pub);
    return 1;
}

int cve_compute_dh_session_key(cve_dh_handle* handle, const unsigned char* peer_key, int length) {
    if (handle == nullptr || handle->key == nullptr) return bad_parameter(1, CVE_ERR_DHCOMP);
    if (peer_key == nullptr || length <= 0) return bad_parameter(2, CVE_ERR_DHCOMP);
    BIGNUM* pub = BN_bin2bn(peer_key, length, nullptr);
    EVP_PKEY* peer = pub != nullptr ? dh_key_from(handle, pub) : nullptr;
    EVP_PKEY_CTX* context =
        peer != nullptr ? EVP_PKEY_CTX_new_from_pkey(nullptr, handle->key, nullptr) : nullptr;
    std::vector<unsigned char> secret(static_cast<size_t>(BN_num_bytes(handle->p)));
    size_t secret_length = secret.size();
    bool ok = context != nullptr && EVP_PKEY_derive_init(context) == 1 &&
              EVP_PKEY_derive_set_peer(context, peer) == 1 &&
              EVP_PKEY_derive(context, secret.data(), &secret_length) == 1;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(peer);
    BN_free(pub);
    if (!ok) {
        OPENSSL_cleanse(secret.data(), secret.size());
        ssl_fail(CVE_ERR_DHCOMP);
        return 0;
    }
    secret.resize(secret_length);
    OPENSSL_cleanse(handle->session_key.data(), handle->session_key.size());
    handle->session_key.swap(secret);
    return 1;
}

int cve_get_dh_session_key(cve_dh_handle* handle, const unsigned char** key, int* length) {
    if (handle == nullptr) return bad_parameter(1, 0);
    if (key != nullptr) *key = handle->session_key.empty() ? nullptr : handle->session_key.data();
    if (length != nullptr) *length = static_cast<int>(handle->session_key.size());
    return 1;
}

int cve_get_random_bytes(unsigned char* buffer, int count) {
    if (count == 0) return 1;
    if (buffer == nullptr || count < 0) return bad_parameter(1, CVE_ERR_RANDFAIL);
    if (RAND_bytes(buffer, count) != 1) {
        ssl_fail(CVE_ERR_RANDFAIL);
        return 0;
    }
    return 1;
}
