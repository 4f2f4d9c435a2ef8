#include "fake_hub.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nltest {

namespace {

constexpr int kConnect = 5;
constexpr int kLogon = 50;
constexpr int kHello = 52;
constexpr int kSslError = 53;
constexpr int kSslCheck = 54;

// Codes that stand alone inside requests.
bool is_bare(int code) {
    return code == 10 || code == 30 || code == 85 || code == 1515;
}

bool read_item(cvm_message* m, Item* item, bool record) {
    uint32_t number = 0;
    int flag = 0;
    uint16_t half = 0;
    char* text = nullptr;
    void* data = nullptr;
    if (cvm_get_int(m, &number)) {
        item->type = CVM_TYPE_INT;
        item->number = number;
        return true;
    }
    if (cvm_get_bool(m, &flag)) {
        item->type = CVM_TYPE_BOOL;
        item->number = static_cast<uint32_t>(flag);
        return true;
    }
    if (cvm_get_short(m, &half)) {
        item->type = CVM_TYPE_SHORT;
        item->number = half;
        return true;
    }
    if (cvm_get_string(m, &text)) {
        item->type = CVM_TYPE_STRING;
        item->null_string = text == nullptr;
        item->bytes = text != nullptr ? text : "";
        cv_free(&text);
        return true;
    }
    if (cvm_get_void(m, &data, &number)) {
        item->type = CVM_TYPE_VOID;
        item->bytes.assign(static_cast<const char*>(data), number);
        cv_free(&data);
        return true;
    }
    uint32_t mode = 0;
    uint32_t status = 0;
    char* status_text = nullptr;
    if (cvm_get_att_and_status(m, &text, &mode, &status, &status_text)) {
        item->type = CVM_TYPE_TEXT_ATT;
        item->att_name = text != nullptr ? text : "";
        if (record)
            item->bytes = slurp(item->att_name);
        else
            std::filesystem::remove(item->att_name);
        cv_free(&text);
        cv_free(&status_text);
        return true;
    }
    return false;
}

bool decode(cvm_message* m, Request* request, bool record) {
    int16_t family = 0;
    int16_t code = 0;
    if (!cvm_get_code(m, &family) || !cvm_get_code(m, &code)) return false;
    request->family = family;
    request->request = code;
    while (cvm_get_code(m, &code) && code != CVM_END_CODE) {
        Item item;
        item.code = code;
        item.bare = is_bare(code);
        if (!item.bare && !read_item(m, &item, record)) return false;
        request->items.push_back(std::move(item));
    }
    return true;
}

bool send_status_only(cv_net_handle* net, int status) {
    cvm_message* m = nullptr;
    bool ok = cvm_allocate_handle(&m) && cvm_insert_code(m, static_cast<int16_t>(status)) &&
              cvm_send(m, net, 1);
    cvm_free_handle(&m);
    return ok;
}

}  // namespace

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<int> Request::codes() const {
    std::vector<int> result;
    for (const Item& item : items) result.push_back(item.code);
    return result;
}

const Item* Request::find(int code, int nth) const {
    for (const Item& item : items) {
        if (item.code == code && nth-- == 0) return &item;
    }
    return nullptr;
}

int Request::count(int code) const {
    int n = 0;
    for (const Item& item : items) n += item.code == code;
    return n;
}

Answer::Answer() {
    if (!cvm_allocate_handle(&message_)) throw std::runtime_error("no message");
}

Answer::~Answer() {
    cvm_free_handle(&message_);
}

Answer& Answer::keep_alives(int count) {
    keep_alives_ = count;
    return *this;
}

Answer& Answer::status(int code) {
    return this->code(code);
}

// A failed answer is one element: code 0 with the text.
Answer& Answer::error(const char* text) {
    cvm_set_string(message_, 0, text);
    return *this;
}

Answer& Answer::code(int value) {
    cvm_insert_code(message_, static_cast<int16_t>(value));
    return *this;
}

Answer& Answer::i(int code, int32_t value) {
    cvm_set_int(message_, static_cast<int16_t>(code), static_cast<uint32_t>(value));
    return *this;
}

Answer& Answer::b(int code, int value) {
    cvm_set_bool(message_, static_cast<int16_t>(code), value);
    return *this;
}

Answer& Answer::s(int code, const char* text) {
    cvm_set_string(message_, static_cast<int16_t>(code), text);
    return *this;
}

Answer& Answer::v(int code, const std::string& bytes) {
    cvm_set_void(message_, static_cast<int16_t>(code), bytes.data(),
                 static_cast<uint32_t>(bytes.size()));
    return *this;
}

Answer& Answer::att(int code, const std::string& file) {
    cvm_set_att(message_, static_cast<int16_t>(code), file.c_str(), 1);
    return *this;
}

Answer& Answer::att_buffer(int code, const std::string& bytes) {
    cvm_set_buffer_as_att(message_, static_cast<int16_t>(code), bytes.data(),
                          static_cast<uint32_t>(bytes.size()), 1);
    return *this;
}

Answer& Answer::att_named(int code, const std::string& file, const std::string& target) {
    cvm_set_att_with_target_fn(message_, static_cast<int16_t>(code), file.c_str(), target.c_str(),
                               0, 0, 0, 0, 0, 1);
    return *this;
}

Answer& Answer::drop() {
    dropped_ = true;
    return *this;
}

FakeHub::FakeHub(Options options) : options_(std::move(options)) {
    char pattern[] = "/tmp/nodelink-hub-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temp dir");
    temp_dir_ = pattern;
    if (!cv_net_allocate_handle(CV_NET_TCP, &listener_) ||
        !cv_net_bind(listener_, options_.any_address ? "0.0.0.0" : "127.0.0.1", 0) ||
        !cv_net_listen(listener_, 16))
        throw std::runtime_error("cannot listen on loopback");
    int fd = -1;
    cv_net_get_socket(listener_, &fd);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);

    on(kConnect, kLogon, [this](const Request&, Answer& a) {
        a.success()
            .i(290, 1)
            .i(291, options_.platform)
            .s(292, options_.product.c_str())
            .i(293, options_.major)
            .i(294, options_.minor)
            .i(295, options_.update)
            .s(296, options_.version_text.c_str())
            .b(297, options_.admin)
            .s(298, options_.os_version.c_str());
    });
    on(kConnect, kHello, [](const Request&, Answer& a) { a.success(); });
    on(kConnect, kSslCheck, [](const Request&, Answer& a) { a.success(); });
    on(kConnect, kSslError, [](const Request&, Answer& a) {
        a.success().s(252, "the server refused the SSL handshake");
    });
    acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHub::~FakeHub() {
    stop_ = true;
    acceptor_.join();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (int fd : open_sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : workers_) worker.join();
    cv_net_free_handle(listener_);
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir_, ignored);
}

void FakeHub::on(int family, int request, Handler handler) {
    std::lock_guard<std::mutex> hold(mutex_);
    handlers_[{family, request}] = std::move(handler);
}

std::vector<Request> FakeHub::requests() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return log_;
}

std::vector<Request> FakeHub::commands() const {
    std::vector<Request> result;
    for (Request& r : requests()) {
        if (r.family != kConnect) result.push_back(std::move(r));
    }
    return result;
}

void FakeHub::accept_loop() {
    int fd = -1;
    cv_net_get_socket(listener_, &fd);
    while (!stop_) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        cv_net_handle* net = nullptr;
        if (!cv_net_accept(listener_, &net)) continue;
        int number = ++connections_;
        int socket = -1;
        cv_net_get_socket(net, &socket);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            open_sockets_.push_back(socket);
        }
        workers_.emplace_back([this, net, number] { serve(net, number); });
    }
}

bool FakeHub::start_tls(cv_net_handle* net, cve_ssl_handle** ssl) {
    if (!cve_allocate_ssl_handle(ssl)) return false;
    cve_set_certificate_file(*ssl, options_.certificate.c_str());
    cve_set_private_key(
        *ssl, options_.private_key.c_str(),
        options_.private_key_pass.empty() ? nullptr : options_.private_key_pass.c_str());
    cve_set_ca_file(*ssl, options_.ca.c_str());
    // A client may show a certificate (the server asks for one) or not.
    cve_set_verify_mode(*ssl, CVE_VERIFY_PEER);
    if (!cve_init_ssl_handle(*ssl) || !cve_accept(*ssl, net)) return false;
    cv_net_set_hook_data(net, *ssl);
    cv_net_set_hook_routine(net, 0, cve_hook_send);
    cv_net_set_hook_routine(net, 1, cve_hook_recv);
    cv_net_set_hook_state(net, 1);
    return true;
}

bool FakeHub::answer(cv_net_handle* net, Request& request, bool* start_tls) {
    Handler handler;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (options_.record) log_.push_back(request);
        auto found = handlers_.find({request.family, request.request});
        if (found != handlers_.end()) handler = found->second;
    }
    Answer reply;
    if (handler) {
        handler(request, reply);
    } else {
        reply.error("no scripted answer");
    }
    if (reply.dropped()) return false;
    for (int i = 0; i < reply.keep_alive_count(); ++i) {
        if (!send_status_only(net, 1600)) return false;
    }
    // The answer leaves whole, as one packet where it fits.
    int fd = -1;
    int on = 1;
    int off = 0;
    cv_net_get_socket(net, &fd);
    setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    bool sent = cvm_send(reply.message(), net, 1);
    setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    if (!sent) return false;
    const Item* use_ssl = request.find(103);
    *start_tls = request.family == kConnect && request.request == kHello && use_ssl != nullptr &&
                 use_ssl->number != 0;
    return true;
}

void FakeHub::serve(cv_net_handle* net, int number) {
    int fd = -1;
    cv_net_get_socket(net, &fd);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    cve_ssl_handle* ssl = nullptr;
    // No poll on the socket: the TLS layer reads ahead and may already hold
    // the next request. The destructor shuts the socket down instead.
    while (!stop_) {
        cvm_message* m = nullptr;
        cvm_allocate_handle(&m);
        cvm_set_temp_dir(m, temp_dir_.c_str());
        Request request;
        request.connection = number;
        request.secured = ssl != nullptr;
        char client_name[256] = {};
        if (ssl != nullptr && cve_get_verify_result(ssl) == 1 &&
            cve_get_peer_common_name(ssl, client_name, sizeof client_name))
            request.client_name = client_name;
        err_clear_error_stack();
        bool ok = cvm_recv(m, net) && decode(m, &request, options_.record);
        cvm_free_handle(&m);
        bool tls = false;
        if (!ok || !answer(net, request, &tls)) break;
        if (tls && !start_tls(net, &ssl)) break;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        open_sockets_.erase(std::find(open_sockets_.begin(), open_sockets_.end(), fd));
    }
    if (ssl != nullptr) cve_free_ssl_handle(ssl);
    cv_net_free_handle(net);
}

}  // namespace nltest
