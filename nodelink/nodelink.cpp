// The request and answer exchange with a connection server, and the small
// helpers every request family shares: errors, answer reading, received
// files and the rule on secrets over plain connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "nodelink_internal.h"

namespace nodelink {

int param_error(const char* function, const char* argument) {
    err_set_error(ERR_PARAMS, function, argument);
    return 0;
}

int memory_error(const char* function, int line) {
    err_add_error(ERR_MEMORY, function, "nodelink", line);
    return 0;
}

int refuse_action(const char* action) {
    err_set_error(ERR_UNSUPPORTED, action, "center");
    return 0;
}

int protocol_error() {
    err_add_error(ERR_LOCAL, "Unexpected protocol message");
    return 0;
}

bool prepare_query(Message& message, int family, int request) {
    if (!cvm_allocate_handle(message.address()) || !cvm_init_handle(message.get())) {
        NL_TRACE("prepare_query : cannot allocate a message\n");
        return false;
    }
    return cvm_insert_code(message.get(), static_cast<int16_t>(family)) &&
           cvm_insert_code(message.get(), static_cast<int16_t>(request));
}

namespace {

// The directory received attachments go to, and beneath which any name a
// peer gives its attachment must stay.
std::string receive_dir(const nodelink_session* session) {
    if (session->temp_dir && !session->temp_dir->empty()) return *session->temp_dir;
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Holds the small writes of one message (chunk headers, then data) until
// the message is out, so that a request leaves in as few packets as it
// can; a TLS session flushes its records by itself.
void cork(nodelink_session* session, int on) {
    int socket = -1;
    if (session->ssl == nullptr && cv_net_get_socket(session->net, &socket) && socket >= 0)
        setsockopt(socket, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
}

bool receive_status(nodelink_session* session, cvm_message* message, int16_t* status) {
    if (!cvm_recv(message, session->net)) {
        if (!cv_net_is_active(session->net)) session->connected = 0;
        return false;
    }
    return cvm_get_code(message, status) != 0;
}

}  // namespace

bool read_status(cvm_message* message, int status) {
    if (status == API_SUCCESS) return true;
    if (status == API_ERROR) {
        std::string text;
        get_string(message, &text);
        err_clear_error_stack();
        err_add_text_error(text.c_str());
        return false;
    }
    err_clear_error_stack();
    return protocol_error();
}

bool exchange(nodelink_session* session, cvm_message* message) {
    if (session == nullptr) return param_error("nodelink_exchange_message", "session");
    if (session->net == nullptr) {
        err_set_error(ERR_GENERAL, "the session is not connected");
        return false;
    }
    // A message that carries directories set by its caller keeps them.
    if (cvm_get_base_dir(message) == nullptr) {
        std::string dir = receive_dir(session);
        if (!cvm_set_base_dir(message, dir.c_str())) return false;
    }
    if (session->temp_dir && cvm_get_temp_dir(message) == nullptr &&
        !cvm_set_temp_dir(message, session->temp_dir->c_str()))
        return false;
    if (session->connected) cvm_set_remote_version(message, server_version(session));

    std::unique_lock<std::recursive_mutex> hold(session->lock);
    cork(session, 1);
    bool sent = cvm_send(message, session->net, 1);
    cork(session, 0);
    if (!sent) {
        hold.unlock();
        nodelink_disconnect(session);
        return false;
    }
    int16_t status = 0;
    do {
        if (!receive_status(session, message, &status)) return false;
    } while (status == API_KEEP_ALIVE);
    hold.unlock();
    return read_status(message, status);
}

double server_version(const nodelink_session* session) {
    return session->major + session->minor / 1000.0;
}

bool version_at_least(const nodelink_session* session, int thousandths) {
    return session->major * 1000 + session->minor >= thousandths;
}

bool is_console_kind(int application_id) {
    switch (application_id) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 32:
        case 256:
        case 2048:
        case 4096:
        case 8192:
        case 0x4000:
            return true;
        default:
            return false;
    }
}

bool expect_code(cvm_message* message, int code) {
    if (cvm_verify_type(message, code)) return true;
    NL_TRACE("answer : code %d expected\n", code);
    return protocol_error();
}

bool get_int(cvm_message* message, int32_t* value) {
    uint32_t raw = 0;
    if (!cvm_get_int(message, &raw)) return false;
    *value = static_cast<int32_t>(raw);
    return true;
}

bool get_string(cvm_message* message, std::string* value, bool* present) {
    char* text = nullptr;
    if (!cvm_get_string(message, &text)) return false;
    if (present != nullptr) *present = text != nullptr;
    value->assign(text != nullptr ? text : "");
    cv_free(&text);
    return true;
}

bool get_void(cvm_message* message, std::string* value) {
    void* data = nullptr;
    uint32_t length = 0;
    if (!cvm_get_void(message, &data, &length)) return false;
    value->assign(static_cast<const char*>(data), length);
    cv_free(&data);
    return true;
}

bool get_att(cvm_message* message, std::string* local_name) {
    char* name = nullptr;
    uint32_t mode = 0;
    if (!cvm_get_att(message, &name, &mode)) return false;
    local_name->assign(name != nullptr ? name : "");
    cv_free(&name);
    return true;
}

bool read_int(cvm_message* message, int code, int32_t* value) {
    return expect_code(message, code) && get_int(message, value);
}

bool read_bool(cvm_message* message, int code, int* value) {
    return expect_code(message, code) && cvm_get_bool(message, value);
}

bool read_string(cvm_message* message, int code, std::string* value, bool* present) {
    return expect_code(message, code) && get_string(message, value, present);
}

bool read_void(cvm_message* message, int code, std::string* value) {
    return expect_code(message, code) && get_void(message, value);
}

bool read_att(cvm_message* message, int code, std::string* local_name) {
    return expect_code(message, code) && get_att(message, local_name);
}

bool next_code(cvm_message* message, int16_t* code) {
    if (!cvm_get_code(message, code)) {
        err_clear_error_stack();  // the end of the message reads as code 0
        *code = 0;
    }
    return *code != API_END_CODE && *code != 0;
}

bool skip_unknown(cvm_message* message, int code) {
    if (cvm_skip_element(message)) return true;
    err_set_error(ERR_MSGKND, code);
    return false;
}

bool copy_out(const std::string& text, char* buffer, size_t size, const char* function,
              const char* argument) {
    if (buffer == nullptr || text.size() >= size) return param_error(function, argument);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool dup_out(const std::string& text, char** out, const char* function) {
    *out = static_cast<char*>(std::malloc(text.size() + 1));
    if (*out == nullptr) return memory_error(function, __LINE__);
    std::memcpy(*out, text.c_str(), text.size() + 1);
    return true;
}

bool terminated_copy(const std::string& data, char** out, const char* function) {
    *out = static_cast<char*>(std::calloc(data.size() + 1, 1));
    if (*out == nullptr) return memory_error(function, __LINE__);
    std::memcpy(*out, data.data(), data.size());
    return true;
}

bool plausible_count(cvm_message* message, int32_t count) {
    uint32_t size = 0;
    if (count >= 0 && cvm_get_size(message, &size) && static_cast<uint32_t>(count) <= size)
        return true;
    NL_TRACE("answer : an impossible count of %d records\n", count);
    return protocol_error();
}

bool move_received(const std::string& received, const char* target) {
    return gf_rename_plain_file(received.c_str(), target) != 0;
}

bool replace_local_file(const std::string& received, const char* target) {
    if (gf_file_exist_no_error(target) && !gf_delete_plain_file(target)) return false;
    return move_received(received, target);
}

bool peer_is_loopback(nodelink_session* session) {
    int socket = -1;
    if (session->net == nullptr || !cv_net_get_socket(session->net, &socket) || socket < 0)
        return false;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_INET) {
        auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) != 0;
    }
    return false;
}

bool may_send_secrets(nodelink_session* session) {
    if (session->ssl != nullptr) return true;
    return peer_is_loopback(session) || allow_plain_logon();
}

int refuse_plain_secret(const char* what) {
    std::string text = std::string(what) +
                       " is sent only over SSL or to a server on this host; set the registry "
                       "value AllowPlainLogon to 1 to send it over a plain connection";
    err_set_error(ERR_GENERAL, text.c_str());
    return 0;
}

namespace {

// A setting's raw bytes; a missing value leaves the caller's error stack
// as it was.
bool read_setting(const char* name, std::string* bytes) {
    const err_stack_entry* entries = nullptr;
    int size = 0;
    int count = 0;
    err_get_stack_desc(&entries, &size, &count);
    std::string saved(reinterpret_cast<const char*>(entries), static_cast<size_t>(size));
    char* value = nullptr;
    uint32_t length = 0;
    bool found =
        new_reg_get_key_value("SOFTWARE\\Vantorix", name, &value, &length, 0) && value != nullptr;
    if (found) bytes->assign(value, length);
    new_reg_free(&value);
    err_set_stack_desc(reinterpret_cast<const err_stack_entry*>(saved.data()), size, count);
    return found;
}

}  // namespace

std::string product_setting(const char* name, const char* fallback) {
    std::string bytes;
    if (!read_setting(name, &bytes)) return fallback;
    std::string text = bytes.substr(0, bytes.find('\0'));
    return text.empty() ? fallback : text;
}

bool allow_plain_logon() {
    std::string bytes;
    if (!read_setting("AllowPlainLogon", &bytes)) return false;
    // A number value holds its 4 bytes; a string value its digits.
    if (bytes.size() == 4 && static_cast<unsigned char>(bytes[0]) < ' ') {
        uint32_t number = 0;
        std::memcpy(&number, bytes.data(), 4);
        return number == 1;
    }
    return std::strtol(bytes.c_str(), nullptr, 10) == 1;
}

std::string connect_key() {
    return product_setting("ConnectKey", "vesk");
}

}  // namespace nodelink

using namespace nodelink;

void SecretText::assign(const char* text) {
    reset();
    if (text != nullptr) value_.emplace(text);
}

void SecretText::reset() {
    if (value_) {
        explicit_bzero(value_->data(), value_->size());
        value_.reset();
    }
}

void nodelink_free_buffer(void* buffer) {
    std::free(buffer);
}

void nodelink_free_object_buf(void* buffer) {
    std::free(buffer);
}
