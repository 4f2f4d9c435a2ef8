// Helpers of the network tests: loopback connections and a small test PKI.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/cv_net.h"

namespace vxtest {

// A listening handle on 127.0.0.1 with a port of the system's choice.
struct Listener {
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    cv_net_handle* handle = nullptr;
    uint16_t port = 0;
};

// A connected pair over loopback TCP: client and the accepted server side.
struct Connection {
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    cv_net_handle* client = nullptr;
    cv_net_handle* server = nullptr;
};

// A client handle aimed at 127.0.0.1:port, not yet connected.
cv_net_handle* client_for(uint16_t port, const char* host = "127.0.0.1");

// The first IPv4 address of this host that is not a loopback address, for
// tests of what a server allows only from this host; empty when there is
// none (the test then skips).
std::string outside_address();

// `count` addresses of one network: prefix "10.213.1." and first 2 give
// 10.213.1.2, 10.213.1.3, ...
std::vector<std::string> addresses(const std::string& prefix, int first, int count);

// The many-address floods: 300 addresses of three /24 networks (100 each,
// 10.213.1-3.x) and 128 of one (10.213.4.x); `all` is both.
struct ManyAddressFloods {
    std::vector<std::string> three_networks;
    std::vector<std::string> one_network;
    std::vector<std::string> all;
};
ManyAddressFloods many_address_floods();

// Brings up the loopback device of the process's network namespace and
// gives it each address (/32), all at once; false when `ip` fails.
bool add_loopback_addresses(const std::vector<std::string>& addresses);

// A flood of idle strangers: one connection from each source address to a
// server, sending nothing. Closed when the object goes.
class IdleFlood {
  public:
    IdleFlood(const std::vector<std::string>& sources, const char* destination, uint16_t port);
    ~IdleFlood();
    IdleFlood(const IdleFlood&) = delete;
    IdleFlood& operator=(const IdleFlood&) = delete;

    size_t made() const { return sockets_.size(); }
    // The connections the server has not closed.
    size_t still_open() const;
    // Waits until still_open() has not changed for `quiet` (at most
    // `limit`): the server then took, kept or refused every connection.
    // Its value then.
    size_t settle(std::chrono::milliseconds quiet = std::chrono::seconds(1),
                  std::chrono::seconds limit = std::chrono::seconds(30)) const;

  private:
    std::vector<int> sockets_;
};

// A flood of idle strangers that comes back: one connection from each
// source address, sending nothing, opened again from the same address
// `pause` after the server closed it, until the object goes.
class ReopeningFlood {
  public:
    ReopeningFlood(const std::vector<std::string>& sources, const char* destination, uint16_t port,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    ~ReopeningFlood();
    ReopeningFlood(const ReopeningFlood&) = delete;
    ReopeningFlood& operator=(const ReopeningFlood&) = delete;

    // How many of its connections the server closed so far.
    size_t closed() const { return closed_.load(); }

  private:
    void run();

    std::vector<std::string> sources_;
    sockaddr_in server_{};
    std::chrono::milliseconds pause_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> closed_{0};
    std::thread thread_;
};

// A wide-area link for one test: a relay listening on `listen_address`
// (a port of the kernel's choice) that forwards each connection to
// destination:port from the address `source`, every chunk read on either
// side passed on `delay` later, in order. A close on either side reaches
// the other as late. The server sees each connection when the client's
// handshake would have crossed the link, with its first bytes.
class DelayingRelay {
  public:
    DelayingRelay(const char* listen_address, const char* source, const char* destination,
                  uint16_t port, std::chrono::milliseconds delay);
    ~DelayingRelay();
    DelayingRelay(const DelayingRelay&) = delete;
    DelayingRelay& operator=(const DelayingRelay&) = delete;

    uint16_t port() const { return port_; }

  private:
    void accept_connections();
    void pass_on(int from, int to, std::chrono::steady_clock::time_point connect_at);

    sockaddr_in source_{};
    sockaddr_in target_{};
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// Keys and certificates made for one test in a directory: a CA, a server
// certificate for localhost and 127.0.0.1, a client certificate, the
// server key again under a pass phrase, a certificate that names another
// host, and a second CA that signed none of them. PEM files.
struct TestPki {
    explicit TestPki(const std::string& dir);

    std::string ca_cert;
    std::string server_cert;
    std::string server_key;
    std::string locked_server_key;  // pass phrase: kPassPhrase
    std::string client_cert;
    std::string client_key;
    std::string other_host_cert;  // signed by the CA, names "other.example"
    std::string other_host_key;
    std::string other_ca_cert;

    static constexpr const char* kPassPhrase = "correct horse";
    static constexpr const char* kServerName = "vantorix test server";
};

}  // namespace vxtest
