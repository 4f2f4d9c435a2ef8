// What the modules of the client library share: the session record, the
// message handle, the exchange, answer reading, version gates and errors.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "baselib.h"
#include "nodelink.h"
#include "nodelink_codes.h"

// A text that may be absent (NULL) or empty, as the setters receive it.
using OptText = std::optional<std::string>;

// A text that holds a secret: its bytes are wiped whenever it is replaced
// or dropped, so no copy outlives its use in the session.
class SecretText {
  public:
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { reset(); }

    void assign(const char* text);
    void reset();
    bool has_value() const { return value_.has_value(); }
    const char* c_str() const { return value_ ? value_->c_str() : nullptr; }
    size_t size() const { return value_ ? value_->size() : 0; }

  private:
    std::optional<std::string> value_;
};

struct nodelink_session {
    cv_net_handle* net = nullptr;
    OptText node;
    uint32_t port = 0;
    int application_id = 0;
    char server_name[NODELINK_SERVER_NAME_SIZE] = {};
    int major = 0;
    int minor = 0;
    int update = 0;
    char version_text[NODELINK_VERSION_TEXT_SIZE] = {};
    OptText user;
    SecretText password;
    OptText domain;
    int deployment_mode = 0;
    OptText deployment_user;
    OptText deployment_domain;
    int connected = 0;
    int socket_open = 0;
    int server_platform = -1;
    int use_ssl = 0;
    int verify_peer = 0;
    OptText certificate_file;
    OptText private_key_file;
    SecretText key_password;
    OptText ca_path;
    OptText ca_file;
    OptText cipher_list;
    OptText expected_peer_name;
    int check_peer_name = 0;
    cve_ssl_handle* ssl = nullptr;
    OptText temp_dir;
    int connect_timeout = 0;
    int send_timeout = 0;
    int recv_timeout = 0;
    int administrator = 0;
    SecretText controller_srv_pass;
    SecretText controller_client_pass;
    SecretText satellite_srv_pass;
    SecretText console_client_pass;
    char target_description[NODELINK_TARGET_DESCRIPTION_SIZE] = {};
    char os_version[NODELINK_OS_VERSION_SIZE] = {};
    char remote_temp_dir[NODELINK_REMOTE_TEMP_DIR_SIZE] = {};
    std::recursive_mutex lock;
};

namespace nodelink {

inline constexpr uint32_t kTraceMask = 0x20000;
inline constexpr int kDefaultPort = 2837;

// Catalog codes the library pushes.
enum Error : int {
    ERR_SYS_TEXT = 0x203,
    ERR_MEMORY = 0x1001,
    ERR_GENERAL = 0x1002,
    ERR_PARAMS = 0x100E,
    ERR_UNSUPPORTED = 0x1025,
    ERR_GETJOBR = 0x6201,
    ERR_MISPARAM = 0x6202,
    ERR_MISSVR = 0x6203,
    ERR_EXECUTE = 0x6204,
    ERR_OBJPROC = 0x6205,
    ERR_NAMEPREF = 0x6206,
    ERR_OBJKND = 0x6207,
    ERR_CONEX = 0x6209,
    ERR_UL = 0x620A,
    ERR_CONTROL = 0x620D,
    ERR_NOKEYPASS = 0x620E,
    ERR_COMMNAME = 0x620F,
    ERR_KEYDEC = 0x6210,
    ERR_NOSSLFILE = 0x6211,
    ERR_BADCAPATH = 0x6212,
    ERR_SSLINITFAIL = 0x6213,
    ERR_CAFILEISDIR = 0x6214,
    ERR_LOCAL = 0x6215,
    ERR_NOJOB = 0x6216,
    ERR_DPLYMERR = 0x6217,
    ERR_ERNDPLYU = 0x6218,
    ERR_MSGKND = 0x6603,
};

#define NL_TRACE(...) new_dbg_str(nodelink::kTraceMask, __VA_ARGS__)

// Error helpers: each pushes its entry and returns 0.
int param_error(const char* function, const char* argument);
int memory_error(const char* function, int line);
// 4133: the action cannot be served by the server's version.
int refuse_action(const char* action);
// 25109 "Unexpected protocol message".
int protocol_error();

// A network message that is freed when it goes out of scope.
class Message {
  public:
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() { cvm_free_handle(&handle_); }

    cvm_message* get() const { return handle_; }
    cvm_message** address() { return &handle_; }

  private:
    cvm_message* handle_ = nullptr;
};

// Allocates the message and writes the request's two codes.
bool prepare_query(Message& message, int family, int request);
// Sends the request and reads the answer's status into the same message,
// under the session's lock; true for API_SUCCESS, the message then being
// positioned after the status.
bool exchange(nodelink_session* session, cvm_message* message);
// Reads the status of a received answer (keep-alives excluded): true for
// API_SUCCESS, else false with the server's text or 25109 on the stack.
bool read_status(cvm_message* message, int status);

// The server's version as major + minor / 1000, and the gate on it in
// thousandths (2023 for 2.023).
double server_version(const nodelink_session* session);
bool version_at_least(const nodelink_session* session, int thousandths);

// The console and tool kinds of callers.
bool is_console_kind(int application_id);

// Answer readers. A missing code fails with a trace and 25109.
bool expect_code(cvm_message* message, int code);
bool read_int(cvm_message* message, int code, int32_t* value);
bool read_bool(cvm_message* message, int code, int* value);
// A string element; *present tells a null string from an empty one.
bool read_string(cvm_message* message, int code, std::string* value, bool* present = nullptr);
bool read_void(cvm_message* message, int code, std::string* value);
// The local name of the attachment that the element names.
bool read_att(cvm_message* message, int code, std::string* local_name);
// Values of the element at the position (its code already read).
bool get_int(cvm_message* message, int32_t* value);
bool get_string(cvm_message* message, std::string* value, bool* present = nullptr);
bool get_void(cvm_message* message, std::string* value);
bool get_att(cvm_message* message, std::string* local_name);
// The next code of an open part: false at the end of the message.
bool next_code(cvm_message* message, int16_t* code);
// Skips the value of a code the reader does not know; 26115 when it cannot.
bool skip_unknown(cvm_message* message, int code);

// Copies text into a buffer of size bytes; 4110 naming argument when it
// does not fit.
bool copy_out(const std::string& text, char* buffer, size_t size, const char* function,
              const char* argument);
// A heap copy for the caller (freed with nodelink_free_buffer).
bool dup_out(const std::string& text, char** out, const char* function);
// A new buffer of the data's bytes and a terminator behind them.
bool terminated_copy(const std::string& data, char** out, const char* function);
// A count the answer announces: it cannot exceed the answer's own size
// (every record takes bytes); 25109 when it does.
bool plausible_count(cvm_message* message, int32_t count);

// Moves a received file to the caller's path; a failure leaves it where
// the message layer wrote it.
bool move_received(const std::string& received, const char* target);
// Deletes an existing local file first (a failed delete fails).
bool replace_local_file(const std::string& received, const char* target);

// Credentials and pass phrases travel only under TLS or to a server on
// this host, unless the AllowPlainLogon setting is 1.
bool may_send_secrets(nodelink_session* session);
int refuse_plain_secret(const char* what);
bool peer_is_loopback(nodelink_session* session);

// Settings: string values under HKEY_LOCAL_MACHINE SOFTWARE\Vantorix.
std::string product_setting(const char* name, const char* fallback);
bool allow_plain_logon();
std::string connect_key();

// Adds the satellite session's credentials (1502) to a request.
bool add_satellite_credentials(nodelink_session* session, nodelink_session* satellite,
                               cvm_message* message);

// Opening and closing the connection (session module).
bool open_tcp(nodelink_session* session, bool apply_timeouts);
void close_connection(nodelink_session* session);

// Reads the logon answer into the session's server fields.
bool read_logon_answer(nodelink_session* session, cvm_message* message);

// The TLS part of a connect (ssl module).
bool prepare_ssl_handle(nodelink_session* session);
// The SSL hint line added after TLS failures.
int add_ssl_hint();

}  // namespace nodelink
