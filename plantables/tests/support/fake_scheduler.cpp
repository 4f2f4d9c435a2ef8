/*
 * Serves the client over a real loopback socket: one thread accepts, and each connection gets its
 * own thread, which receives a message, decodes and records it, and sends what the handler for its
 * code built. Tests and connection threads share the handlers and the recorded requests under one
 * mutex, while an atomic flag tells the threads to stop. Requests are decoded here by hand from
 * the raw bytes, whereas answers are built with the library's own message calls. The client finds
 * the port through a registry folder that belongs to the fake.
 */
#include "fake_scheduler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "plantables.h"

namespace vxtest {

namespace {

// Numbers travel with the high byte first: 0x03 0xE8 gives 3 * 256 + 232 = 1000.
uint16_t get16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
// The bytes are widened to uint32_t before the shift; as plain int, a first byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t get32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::string Request::codes() const {
    std::string text;
    for (const Element& element : elements) {
        if (!text.empty()) text += " ";
        text += std::to_string(element.code);
    }
    return text;
}

// Returns the first element with the code, or null. End marks keep type -1 and are passed over, so
// find(-2) does not return one. The pointer leads into this request, so the request must be kept
// in a variable while the element is in use.
const Element* Request::find(int16_t code) const {
    for (const Element& element : elements)
        if (element.code == code && element.type >= 0) return &element;
    return nullptr;
}

// Appends to the request's elements, so it expects a fresh one; after a false result the request
// may hold the elements read so far.
bool decode_message(const unsigned char* data, size_t size, Request* request) {
    size_t at = 0;
    if (size < 2) return false;
    request->code = static_cast<int16_t>(get16(data));
    at = 2;
    while (at + 2 <= size) {
        Element element;
        element.code = static_cast<int16_t>(get16(data + at));
        at += 2;
        // An end mark has no type byte or value. Reading goes on after it because a message may
        // also hold end marks inside.
        if (element.code == CVM_END_CODE) {
            request->elements.push_back(element);
            continue;
        }
        if (at >= size) return false;
        element.type = data[at++];
        switch (element.type) {
            case CVM_TYPE_INT:
                if (at + 4 > size) return false;
                element.number = static_cast<int32_t>(get32(data + at));
                at += 4;
                break;
            case CVM_TYPE_BOOL:
                element.number = data[at++];
                break;
            case CVM_TYPE_SHORT:
                if (at + 2 > size) return false;
                // Stays unsigned, so 0xFFFF reads as 65535; the element codes, by contrast, are
                // turned into signed values, which is how the end mark becomes -2.
                element.number = get16(data + at);
                at += 2;
                break;
            case CVM_TYPE_STRING:
            case CVM_TYPE_VOID: {
                if (at + 4 > size) return false;
                uint32_t length = get32(data + at);
                at += 4;
                if (at + length > size) return false;
                element.bytes.assign(reinterpret_cast<const char*>(data + at), length);
                at += length;
                if (element.type == CVM_TYPE_STRING) {
                    // Length 0 means no string was sent. Length 1 with only the NUL gives empty
                    // bytes too, but absent stays false, so the two can be told apart.
                    element.absent = length == 0;
                    if (!element.bytes.empty() && element.bytes.back() == '\0')
                        element.bytes.pop_back();
                }
                break;
            }
            default:
                return false;
        }
        request->elements.push_back(element);
    }
    // A single byte left over is too short for a code and ends the loop, and this comparison then
    // rejects the message.
    return at == size;
}

Answer& Answer::boolean(int16_t code, bool value) {
    cvm_set_bool(message_, code, value ? 1 : 0);
    return *this;
}
Answer& Answer::integer(int16_t code, int32_t value) {
    cvm_set_int(message_, code, static_cast<uint32_t>(value));
    return *this;
}
Answer& Answer::text(int16_t code, const char* value) {
    cvm_set_string(message_, code, value);
    return *this;
}
Answer& Answer::binary(int16_t code, const std::string& value) {
    cvm_set_void(message_, code, value.data(), static_cast<uint32_t>(value.size()));
    return *this;
}

// The answer code has to go in before the elements. Without a text, element 1 is left out rather
// than sent empty. The result is always true, so that a handler can return this call directly.
bool FakeScheduler::status(cvm_message* answer, bool ok, const char* text) {
    cvm_insert_code(answer, SA_ANS_STATUS);
    Answer(answer).boolean(0, ok);
    if (text != nullptr) Answer(answer).text(1, text);
    return true;
}

void set_scheduler_port(uint16_t port) {
    std::string digits = std::to_string(port);
    // The port is stored as text and the size counts the closing NUL: 2837 takes 5 bytes.
    if (!new_reg_set_key_value("SOFTWARE\\Vantorix", "ScdServiceName", REG_SZ, digits.c_str(),
                               static_cast<uint32_t>(digits.size() + 1), REG_ROOT_LOCAL_MACHINE,
                               0)) {
        throw std::runtime_error("cannot set the scheduler port");
    }
}

// The order matters: the registry variable is set before the port is written, the port is known
// only after the bind, and the thread starts last, when the connect handler is already in place.
FakeScheduler::FakeScheduler() {
    if (const char* before = std::getenv("VX_REGISTRY_DIR")) registry_before_ = before;
    setenv("VX_REGISTRY_DIR", registry_.path().c_str(), 1);
    if (!cv_net_allocate_handle(CV_NET_TCP, &listener_) ||
        !cv_net_bind(listener_, "127.0.0.1", 0) || !cv_net_listen(listener_, 64)) {
        throw std::runtime_error("cannot listen on loopback");
    }
    int fd = -1;
    cv_net_get_socket(listener_, &fd);
    // Binding to port 0 lets the system pick a free port, and getsockname then tells which, in
    // network byte order.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    set_scheduler_port(port_);
    on(SA_REQ_CONNECT, [](const Request&, cvm_message* answer) { return status(answer, true); });
    thread_ = std::thread([this] { serve(); });
}

// The accepting thread is joined first, because it alone adds to connections_; after that the list
// can be walked without a lock. The listener is freed once no thread uses it.
FakeScheduler::~FakeScheduler() {
    stopping_ = true;
    thread_.join();
    for (auto& connection : connections_) connection.join();
    cv_net_free_handle(listener_);
    // The registry goes with this object: a registry write after it would
    // make the folder again, left behind in the temporary directory. With
    // no registry before it the variable stays, so that a late write can
    // never reach the machine's own registry.
    if (registry_before_) setenv("VX_REGISTRY_DIR", registry_before_->c_str(), 1);
}

void FakeScheduler::on(int16_t request, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_[request] = std::move(handler);
}

std::vector<Request> FakeScheduler::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Searches from the newest request back and returns a copy, which stays valid while further
// requests arrive.
Request FakeScheduler::last(int16_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
        if (it->code == code) return *it;
    throw std::runtime_error("no request " + std::to_string(code));
}

void FakeScheduler::serve() {
    int fd = -1;
    cv_net_get_socket(listener_, &fd);
    while (!stopping_) {
        pollfd waiting{fd, POLLIN, 0};
        // The 50 ms limit brings the loop back to the stop flag; waiting in accept without one
        // would leave the destructor's join hanging.
        if (poll(&waiting, 1, 50) <= 0) continue;
        cv_net_handle* accepted = nullptr;
        if (!cv_net_accept(listener_, &accepted)) continue;
        connections_.emplace_back([this, accepted] { serve_connection(accepted); });
    }
}

// Owns the accepted connection and frees it at the end, whichever way the loop is left. One
// message handle serves for both the request and its answer.
void FakeScheduler::serve_connection(cv_net_handle* connection) {
    cvm_message* message = nullptr;
    cvm_allocate_handle(&message);
    int fd = -1;
    cv_net_get_socket(connection, &fd);
    while (!stopping_) {
        pollfd waiting{fd, POLLIN, 0};
        int ready = poll(&waiting, 1, 50);
        if (ready == 0) continue;
        if (ready < 0 || !cvm_init_handle(message) || !cvm_recv(message, connection)) break;
        const void* data = nullptr;
        uint32_t size = 0;
        cvm_get_message_ptr(message, &data);
        cvm_get_size(message, &size);
        Request request;
        // The first 4 bytes are the checksum, which decode_message does not expect. A message that
        // fails to decode closes the connection and is not recorded.
        if (!decode_message(static_cast<const unsigned char*>(data) + 4, size - 4, &request)) break;
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            auto found = handlers_.find(request.code);
            // The handler is copied under the lock but called after its release, so it may itself
            // call on() or requests(), which take the same mutex.
            if (found != handlers_.end()) handler = found->second;
        }
        // Empties the message for the answer. The request keeps its own copies of the bytes, so
        // the handler can still read it.
        cvm_init_handle(message);
        bool answer = true;
        if (handler) {
            answer = handler(request, message);
        } else {
            cvm_insert_code(message, JOBPLANNER_UNSUPPORTED);
        }
        if (!answer || !cvm_send(message, connection, 1)) break;
    }
    cvm_free_handle(&message);
    cv_net_free_handle(connection);
}

}  // namespace vxtest
