#include "test_net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <thread>

namespace vxtest {

Listener::Listener() {
    if (!cv_net_allocate_handle(CV_NET_TCP, &handle) || !cv_net_bind(handle, "127.0.0.1", 0) ||
        !cv_net_listen(handle, 16)) {
        throw std::runtime_error("cannot listen on loopback");
    }
    int fd = -1;
    cv_net_get_socket(handle, &fd);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
}

Listener::~Listener() {
    cv_net_free_handle(handle);
}

cv_net_handle* client_for(uint16_t port, const char* host) {
    cv_net_handle* client = nullptr;
    cv_net_remote_info info{host, nullptr, port};
    if (!cv_net_allocate_handle(CV_NET_TCP, &client) || !cv_net_set_remote_info(client, 0, &info)) {
        throw std::runtime_error("cannot make a client handle");
    }
    return client;
}

Connection::Connection() {
    Listener listener;
    client = client_for(listener.port);
    if (!cv_net_connect(client) || !cv_net_accept(listener.handle, &server)) {
        throw std::runtime_error("cannot connect over loopback");
    }
}

Connection::~Connection() {
    cv_net_free_handle(client);
    cv_net_free_handle(server);
}

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key new_key() {
    return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("bad extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `name`, signed by issuer (self when null).
Cert make_cert(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuer_key,
               const char* alt_names) {
    static long serial = 1;
    Cert cert(X509_new(), X509_free);
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (issuer == nullptr) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        if (alt_names != nullptr)
            add_extension(cert.get(), signer, NID_subject_alt_name, alt_names);
    }
    X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256());
    return cert;
}

void write_cert(const std::string& path, X509* cert) {
    FILE* out = std::fopen(path.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
}

void write_key(const std::string& path, EVP_PKEY* key, const char* pass_phrase = nullptr) {
    FILE* out = std::fopen(path.c_str(), "w");
    const EVP_CIPHER* cipher = pass_phrase != nullptr ? EVP_aes_128_cbc() : nullptr;
    auto* phrase = reinterpret_cast<const unsigned char*>(pass_phrase);
    int length =
        pass_phrase != nullptr ? static_cast<int>(std::char_traits<char>::length(pass_phrase)) : 0;
    PEM_write_PrivateKey(out, key, cipher, phrase, length, nullptr, nullptr);
    std::fclose(out);
}

}  // namespace

TestPki::TestPki(const std::string& dir)
    : ca_cert(dir + "/ca.pem"),
      server_cert(dir + "/server.pem"),
      server_key(dir + "/server.key"),
      locked_server_key(dir + "/server-locked.key"),
      client_cert(dir + "/client.pem"),
      client_key(dir + "/client.key"),
      other_host_cert(dir + "/other-host.pem"),
      other_host_key(dir + "/other-host.key"),
      other_ca_cert(dir + "/other-ca.pem") {
    Key ca_key = new_key();
    Cert ca = make_cert(ca_key.get(), "vantorix test CA", nullptr, nullptr, nullptr);
    write_cert(ca_cert, ca.get());

    Key server = new_key();
    write_cert(server_cert, make_cert(server.get(), kServerName, ca.get(), ca_key.get(),
                                      "DNS:localhost,IP:127.0.0.1")
                                .get());
    write_key(server_key, server.get());
    write_key(locked_server_key, server.get(), kPassPhrase);

    Key client = new_key();
    write_cert(
        client_cert,
        make_cert(client.get(), "vantorix test client", ca.get(), ca_key.get(), nullptr).get());
    write_key(client_key, client.get());

    Key other = new_key();
    write_cert(
        other_host_cert,
        make_cert(other.get(), "other.example", ca.get(), ca_key.get(), "DNS:other.example").get());
    write_key(other_host_key, other.get());

    Key other_ca_key = new_key();
    write_cert(other_ca_cert,
               make_cert(other_ca_key.get(), "another CA", nullptr, nullptr, nullptr).get());
}

std::string outside_address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* at = list; at != nullptr && found.empty(); at = at->ifa_next) {
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
        auto* address = reinterpret_cast<sockaddr_in*>(at->ifa_addr);
        if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        found = text;
    }
    freeifaddrs(list);
    return found;
}

std::vector<std::string> addresses(const std::string& prefix, int first, int count) {
    std::vector<std::string> made;
    for (int i = 0; i < count; ++i) made.push_back(prefix + std::to_string(first + i));
    return made;
}

ManyAddressFloods many_address_floods() {
    ManyAddressFloods floods;
    for (const char* network : {"10.213.1.", "10.213.2.", "10.213.3."}) {
        for (const std::string& address : addresses(network, 2, 100))
            floods.three_networks.push_back(address);
    }
    floods.one_network = addresses("10.213.4.", 2, 128);
    floods.all = floods.three_networks;
    floods.all.insert(floods.all.end(), floods.one_network.begin(), floods.one_network.end());
    return floods;
}

bool add_loopback_addresses(const std::vector<std::string>& addresses) {
    FILE* ip = popen("ip -batch -", "w");
    if (ip == nullptr) return false;
    std::fprintf(ip, "link set lo up\n");
    for (const std::string& address : addresses)
        std::fprintf(ip, "addr add %s/32 dev lo\n", address.c_str());
    return pclose(ip) == 0;
}

IdleFlood::IdleFlood(const std::vector<std::string>& sources, const char* destination,
                     uint16_t port) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    inet_pton(AF_INET, destination, &server.sin_addr);
    for (const std::string& source : sources) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            close(fd);
            continue;
        }
        sockets_.push_back(fd);
    }
}

IdleFlood::~IdleFlood() {
    for (int fd : sockets_) close(fd);
}

size_t IdleFlood::still_open() const {
    size_t open = 0;
    for (int fd : sockets_) {
        pollfd watched{fd, POLLIN, 0};
        char byte = 0;
        // Nothing to read, or bytes of the server's: not closed.
        if (poll(&watched, 1, 0) == 0 || recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0) ++open;
    }
    return open;
}

size_t IdleFlood::settle(std::chrono::milliseconds quiet, std::chrono::seconds limit) const {
    using Clock = std::chrono::steady_clock;
    auto until = Clock::now() + limit;
    size_t last = still_open();
    auto changed = Clock::now();
    while (Clock::now() - changed < quiet && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        size_t now = still_open();
        if (now != last) changed = Clock::now();
        last = now;
    }
    return last;
}

namespace {

sockaddr_in address_of(const char* text, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// A connection from `source` to `server`; -1 when it cannot be made.
int connect_from_address(const sockaddr_in& source, const sockaddr_in& server) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

using Clock = std::chrono::steady_clock;

}  // namespace

ReopeningFlood::ReopeningFlood(const std::vector<std::string>& sources, const char* destination,
                               uint16_t port, std::chrono::milliseconds pause)
    : sources_(sources), server_(address_of(destination, port)), pause_(pause) {
    thread_ = std::thread([this] { run(); });
}

ReopeningFlood::~ReopeningFlood() {
    stop_ = true;
    thread_.join();
}

void ReopeningFlood::run() {
    std::vector<pollfd> watched(sources_.size(), pollfd{-1, POLLIN, 0});
    std::vector<Clock::time_point> again(sources_.size(), Clock::now());
    while (!stop_) {
        Clock::time_point now = Clock::now();
        for (size_t i = 0; i < sources_.size(); ++i) {
            if (watched[i].fd >= 0 || now < again[i]) continue;
            watched[i].fd = connect_from_address(address_of(sources_[i].c_str(), 0), server_);
            // A refused connect is tried again after the pause too.
            if (watched[i].fd < 0) again[i] = now + std::max(pause_, std::chrono::milliseconds(10));
        }
        if (poll(watched.data(), watched.size(), 10) <= 0) continue;
        for (size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].fd < 0 || watched[i].revents == 0) continue;
            char byte = 0;
            // Bytes of the server's are not a close.
            if (recv(watched[i].fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0) continue;
            close(watched[i].fd);
            watched[i].fd = -1;
            watched[i].revents = 0;
            again[i] = Clock::now() + pause_;
            ++closed_;
        }
    }
    for (const pollfd& one : watched)
        if (one.fd >= 0) close(one.fd);
}

DelayingRelay::DelayingRelay(const char* listen_address, const char* source,
                             const char* destination, uint16_t port,
                             std::chrono::milliseconds delay)
    : source_(address_of(source, 0)), target_(address_of(destination, port)), delay_(delay) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = address_of(listen_address, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listener_, 64) != 0) {
        throw std::runtime_error("the relay cannot listen");
    }
    socklen_t length = sizeof local;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    acceptor_ = std::thread([this] { accept_connections(); });
}

DelayingRelay::~DelayingRelay() {
    stop_ = true;
    acceptor_.join();
    // No thread starts another once it sees the stop under the lock.
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> hold(lock_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
    for (int fd : sockets_) close(fd);
    close(listener_);
}

void DelayingRelay::accept_connections() {
    while (!stop_) {
        pollfd watched{listener_, POLLIN, 0};
        if (poll(&watched, 1, 100) <= 0) continue;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard<std::mutex> hold(lock_);
        sockets_.push_back(client);
        Clock::time_point arrives = Clock::now() + delay_;
        threads_.emplace_back([this, client, arrives] { pass_on(client, -1, arrives); });
    }
}

// One direction: what `from` sends reaches `to` after the delay; its end
// (or a failure) as late, as the end of `to`'s writing, or of both. With
// no `to` yet (the client's side), the server sees the connection at
// `connect_at`, as it would once the client's handshake crossed the link,
// with the client's first bytes; the other direction starts then.
void DelayingRelay::pass_on(int from, int to, Clock::time_point connect_at) {
    struct Chunk {
        Clock::time_point due;
        std::string bytes;  // empty: the end
        bool failed = false;
    };
    std::deque<Chunk> pending;
    bool ended = false;
    while (!stop_) {
        if (to < 0 && Clock::now() >= connect_at) {
            to = connect_from_address(source_, target_);
            std::lock_guard<std::mutex> hold(lock_);
            if (to < 0 || stop_) {
                if (to >= 0) close(to);
                shutdown(from, SHUT_RDWR);
                return;
            }
            sockets_.push_back(to);
            threads_.emplace_back([this, from, to] { pass_on(to, from, {}); });
        }
        auto wait = std::chrono::milliseconds(100);
        Clock::time_point next = to < 0 ? connect_at : Clock::time_point::max();
        if (!pending.empty()) next = std::min(next, pending.front().due);
        if (next != Clock::time_point::max()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            wait =
                std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), wait);
        }
        pollfd watched{ended ? -1 : from, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(wait.count())) > 0) {
            char buffer[65536];
            ssize_t got = recv(from, buffer, sizeof buffer, 0);
            if (got > 0) {
                pending.push_back({Clock::now() + delay_, std::string(buffer, got)});
            } else if (got == 0 || errno != EINTR) {
                pending.push_back({Clock::now() + delay_, {}, got < 0});
                ended = true;
            }
        }
        while (to >= 0 && !pending.empty() && pending.front().due <= Clock::now()) {
            Chunk chunk = std::move(pending.front());
            pending.pop_front();
            if (chunk.bytes.empty()) {
                shutdown(to, chunk.failed ? SHUT_RDWR : SHUT_WR);
                return;
            }
            for (size_t sent = 0; sent < chunk.bytes.size();) {
                ssize_t put =
                    send(to, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) {
                    // The other side is gone: so is this one.
                    shutdown(from, SHUT_RDWR);
                    shutdown(to, SHUT_RDWR);
                    return;
                }
                sent += static_cast<size_t>(put);
            }
        }
    }
}

}  // namespace vxtest
