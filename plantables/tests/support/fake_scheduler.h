// A scheduler interface server for the client's tests: it records every
// request with its elements, as they lie in the message, and answers from
// a script.
#pragma once

#include <baselib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"

namespace vxtest {

// One element of a request; an end mark inside or at the end of the
// message is recorded as code -2 with no type.
struct Element {
    int16_t code = 0;
    int type = -1;
    int64_t number = 0;   // int, bool, short
    std::string bytes;    // string (without its NUL) or binary data
    bool absent = false;  // a string sent as none
};

struct Request {
    int16_t code = 0;
    std::vector<Element> elements;
    // The elements' codes in order ("1 2 3 -2").
    std::string codes() const;
    const Element* find(int16_t code) const;
};

// Decodes a whole message body (after the checksum).
bool decode_message(const unsigned char* data, size_t size, Request* request);

// Builds answers.
class Answer {
  public:
    explicit Answer(cvm_message* message) : message_(message) {}
    Answer& boolean(int16_t code, bool value);
    Answer& integer(int16_t code, int32_t value);
    Answer& text(int16_t code, const char* value);
    Answer& binary(int16_t code, const std::string& value);

  private:
    cvm_message* message_;
};

// Writes the answer for a request into the message: the handler puts the
// answer code first. Returning false closes the connection unanswered.
using Handler = std::function<bool(const Request&, cvm_message*)>;

class FakeScheduler {
  public:
    // Listens on 127.0.0.1 and points the client at it through a registry
    // of its own (VX_REGISTRY_DIR); the destructor points VX_REGISTRY_DIR
    // back at the registry that was set before, if one was.
    FakeScheduler();
    ~FakeScheduler();

    void on(int16_t request, Handler handler);
    std::vector<Request> requests();
    // The last request of a code; fails the test when none came.
    Request last(int16_t code);
    uint16_t port() const { return port_; }

    static bool status(cvm_message* answer, bool ok, const char* text = nullptr);

  private:
    void serve();
    void serve_connection(cv_net_handle* connection);

    TempDir registry_;
    std::optional<std::string> registry_before_;
    cv_net_handle* listener_ = nullptr;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::map<int16_t, Handler> handlers_;
    std::vector<Request> requests_;
    std::thread thread_;
    std::vector<std::thread> connections_;
};

// Points the client at a port (VX_REGISTRY_DIR must be set).
void set_scheduler_port(uint16_t port);

}  // namespace vxtest
