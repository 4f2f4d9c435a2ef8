// A scripted connection server for the client library's tests: it listens
// on loopback, speaks the connection server protocol (plain or upgraded to
// TLS by the hello request), records every request it receives, item by
// item, and answers each with what the test scripted for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "baselib.h"

namespace nltest {

// One item of a request, after its family and request codes.
struct Item {
    int code = 0;
    bool bare = false;  // a code with no value
    int type = -1;      // CVM_TYPE_* of an element
    uint32_t number = 0;
    bool null_string = false;
    std::string bytes;     // a string (without NUL), a buffer, an attachment's content
    std::string att_name;  // where the server received an attachment
};

struct Request {
    int family = 0;
    int request = 0;
    int connection = 0;  // the number of the connection it came on, from 1
    bool secured = false;
    // The common name of the client's certificate when it showed one the
    // server verified; empty otherwise.
    std::string client_name;
    std::vector<Item> items;

    std::vector<int> codes() const;
    // The nth item with the code, or null.
    const Item* find(int code, int nth = 0) const;
    int count(int code) const;
};

// What the server sends back for one request.
class Answer {
  public:
    Answer();
    ~Answer();
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    Answer& keep_alives(int count);
    Answer& status(int code);
    Answer& success() { return status(1); }
    Answer& error(const char* text);
    Answer& code(int value);
    Answer& i(int code, int32_t value);
    Answer& b(int code, int value);
    Answer& s(int code, const char* text);
    Answer& v(int code, const std::string& bytes);
    Answer& att(int code, const std::string& file);
    Answer& att_buffer(int code, const std::string& bytes);
    Answer& att_named(int code, const std::string& file, const std::string& target);
    // Closes the connection instead of answering.
    Answer& drop();

    cvm_message* message() const { return message_; }
    int keep_alive_count() const { return keep_alives_; }
    bool dropped() const { return dropped_; }

  private:
    cvm_message* message_ = nullptr;
    int keep_alives_ = 0;
    bool dropped_ = false;
};

using Handler = std::function<void(const Request&, Answer&)>;

class FakeHub {
  public:
    struct Options {
        int major = 2;
        int minor = 27;
        int update = 3;
        int platform = 0;
        bool admin = false;
        std::string product = "Vantorix";
        std::string version_text = "2.027.3";
        std::string os_version = "Linux test host";
        // TLS of the server side (the hello request with use-SSL switches).
        std::string certificate;
        std::string private_key;
        std::string private_key_pass;
        std::string ca;
        // Listen on every address, not only on loopback.
        bool any_address = false;
        // Keep a log of the requests with the content of their attachments;
        // without it received attachments are deleted at once.
        bool record = true;
    };

    explicit FakeHub(Options options);
    FakeHub() : FakeHub(Options{}) {}
    ~FakeHub();
    FakeHub(const FakeHub&) = delete;
    FakeHub& operator=(const FakeHub&) = delete;

    uint16_t port() const { return port_; }
    // Replaces the handler of (family, request).
    void on(int family, int request, Handler handler);
    std::vector<Request> requests() const;
    // The requests other than those of the connect handshake.
    std::vector<Request> commands() const;
    int connections() const { return connections_.load(); }
    // Where received attachments go.
    const std::string& temp_dir() const { return temp_dir_; }

  private:
    void accept_loop();
    void serve(cv_net_handle* net, int number);
    bool answer(cv_net_handle* net, Request& request, bool* start_tls);
    bool start_tls(cv_net_handle* net, cve_ssl_handle** ssl);

    Options options_;
    std::string temp_dir_;
    cv_net_handle* listener_ = nullptr;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::map<std::pair<int, int>, Handler> handlers_;
    std::vector<Request> log_;
    std::vector<int> open_sockets_;
};

// Reads a whole file (empty when missing).
std::string slurp(const std::string& path);

}  // namespace nltest
