// The express session after its hand-over, served inside the express host
// program (server mode) on the connection it was given. That program runs
// as the connected user, so the connect already happened: what the express
// client still sends are file requests, answered by this server's own
// handlers (the internal functions limited to a file's modification time),
// a symbolic link sent as a link, the pace of its sends, a file's time to
// the nanosecond, and under TLS the peer-name check that follows its
// connect.
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <string>
#include <thread>

#include "baselib.h"
#include "commands/command_codes.h"
#include "commands/commands.h"
#include "connect/connect_family.h"
#include "connection/envelope.h"
#include "connection/message_io.h"
#include "connection/protocol.h"
#include "connection/thread_data.h"
#include "connhub.h"

namespace connhub {

namespace {

struct ExpressRequest {
    int16_t sub_code;
    CommandHandler handler;
};

// Exactly what the express client asks for; anything else is refused.
constexpr ExpressRequest kExpressRequests[] = {
    {API_REQUEST_PUT_FILE_IN_PLACE, handle_put_file_in_place},
    {API_REQUEST_GET_FILE_IN_PLACE, handle_get_file_in_place},
    {API_REQUEST_EXIST_REMOTE_FILE, handle_exist_file},
    {API_REQUEST_MKDIR, handle_mkdir},
};

// The internal functions of a put or got file: its modification time set
// (4) and read (15).
constexpr int32_t kExpressFunctions[] = {4, 15};

int refuse(int16_t code) {
    err_add_error(QMTSVR_MSGKND, static_cast<int>(code));
    return 0;
}

// The function number is read from a copy of the request: the handler
// reads the call from the original.
int serve_internal_function(thread_data* state, cvm_message* request, cvm_message* answer) {
    const void* data = nullptr;
    uint32_t size = 0;
    cvm_message* copy = nullptr;
    int16_t code = 0;
    int32_t function = -1;
    bool read = cvm_get_message_ptr(request, &data) && cvm_get_size(request, &size) &&
                cvm_read_message_to_handle(&copy, data, size) && read_code(copy, &code) &&
                read_code(copy, &code) && decode_internal_function(copy, &function);
    if (copy != nullptr) cvm_free_handle(&copy);
    if (!read) return 0;
    for (int32_t allowed : kExpressFunctions) {
        if (function == allowed) return handle_run_internal_function(state, request, answer);
    }
    err_add_error(QMTSVR_SRVGEN, "an express session runs no other internal function");
    return 0;
}

// The link is made under a name of its own beside its place and renamed
// over what is there, so nothing is ever written through an older link.
int handle_make_link(thread_data*, cvm_message* request, cvm_message* answer) {
    static std::atomic<unsigned> made{0};
    std::string name;
    std::string text;
    if (!read_string_field(request, CONNHUB_EXPRESS_LINK_NAME, &name) ||
        !read_string_field(request, CONNHUB_EXPRESS_LINK_TEXT, &text)) {
        return 0;
    }
    if (name.empty() || text.empty()) {
        err_add_error(GEN_PARAMS, "handle_make_link", "link");
        return 0;
    }
    struct stat facts {};
    if (lstat(name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
        err_add_error(QMTSVR_SRVGEN, ("a directory is in the place of the link " + name).c_str());
        return 0;
    }
    std::string temporary =
        name + ".vxlink." + std::to_string(getpid()) + "." + std::to_string(made++);
    if (symlink(text.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), name.c_str()) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        errno = error;
        err_add_system_error(0);
        err_add_error(QMTSVR_SRVGEN, ("failed to make the link " + name).c_str());
        return 0;
    }
    return start_ok_answer(answer);
}

int handle_read_link(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    if (!read_string_field(request, CONNHUB_EXPRESS_LINK_NAME, &name)) return 0;
    struct stat facts {};
    std::string text;
    if (!name.empty() && lstat(name.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode)) {
        std::string buffer(static_cast<size_t>(facts.st_size) + 1, '\0');
        ssize_t length = readlink(name.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<size_t>(length) >= buffer.size()) {
            err_add_system_error(0);
            err_add_error(QMTSVR_SRVGEN, ("failed to read the link " + name).c_str());
            return 0;
        }
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    return start_ok_answer(answer) && put_string(answer, CONNHUB_EXPRESS_LINK_TEXT, text);
}

// A time to the nanosecond: its seconds travel as a decimal string, since
// the message's numbers hold 32 bits.
bool read_time(cvm_message* request, timespec* when) {
    std::string seconds;
    int32_t nanoseconds = -1;
    if (!read_string_field(request, CONNHUB_EXPRESS_TIME_SECONDS, &seconds) ||
        !read_int_field(request, CONNHUB_EXPRESS_TIME_NANOSECONDS, &nanoseconds))
        return false;
    int64_t whole = 0;
    const char* end = seconds.data() + seconds.size();
    auto [stop, error] = std::from_chars(seconds.data(), end, whole);
    if (seconds.empty() || error != std::errc() || stop != end || nanoseconds < 0 ||
        nanoseconds > 999999999) {
        err_add_error(GEN_PARAMS, "read_time", "time");
        return false;
    }
    when->tv_sec = static_cast<time_t>(whole);
    when->tv_nsec = nanoseconds;
    return true;
}

int file_failure(const std::string& text) {
    err_add_system_error(0);
    err_add_error(QMTSVR_SRVGEN, text.c_str());
    return 0;
}

// The put file takes its source's time, the access time as well (as the
// whole-second internal function does).
int handle_set_time(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    timespec when{};
    if (!read_string_field(request, CONNHUB_EXPRESS_FILE_NAME, &name) || !read_time(request, &when))
        return 0;
    const timespec times[2] = {when, when};
    if (name.empty() || utimensat(AT_FDCWD, name.c_str(), times, 0) != 0)
        return file_failure("failed to set the modification time of " + name);
    return start_ok_answer(answer);
}

int handle_get_time(thread_data*, cvm_message* request, cvm_message* answer) {
    std::string name;
    if (!read_string_field(request, CONNHUB_EXPRESS_FILE_NAME, &name)) return 0;
    struct stat facts {};
    if (name.empty() || stat(name.c_str(), &facts) != 0)
        return file_failure("failed to read the modification time of " + name);
    return start_ok_answer(answer) &&
           put_string(answer, CONNHUB_EXPRESS_TIME_SECONDS,
                      std::to_string(static_cast<int64_t>(facts.st_mtim.tv_sec))) &&
           put_int(answer, CONNHUB_EXPRESS_TIME_NANOSECONDS, facts.st_mtim.tv_nsec);
}

// The job's bandwidth limit on what this side sends. The session's sends
// go out in slices of a twentieth of a second's worth, each when the
// average allows it; a pause (the client busy between files) earns no
// burst beyond half a second.
struct SendPace {
    double bytes_a_second = 0;
    std::chrono::steady_clock::time_point start;
    double sent = 0;
};

SendPace& send_pace() {
    static SendPace pace;  // one session per express program
    return pace;
}

void wait_for_room(SendPace& pace, int bytes) {
    using namespace std::chrono;
    auto now = steady_clock::now();
    auto due = pace.start + duration_cast<steady_clock::duration>(
                                duration<double>(pace.sent / pace.bytes_a_second));
    if (now - due > milliseconds(500)) {
        pace.start = now;
        pace.sent = 0;
    }
    pace.sent += bytes;
    std::this_thread::sleep_until(
        pace.start +
        duration_cast<steady_clock::duration>(duration<double>(pace.sent / pace.bytes_a_second)));
}

int paced_send(cv_net_handle* handle, void* data, int size, int* count) {
    SendPace& pace = send_pace();
    int slice = std::max(1, static_cast<int>(pace.bytes_a_second / 20));
    const char* bytes = static_cast<const char*>(data);
    int done = 0;
    while (done < size) {
        int piece = std::min(size - done, slice);
        wait_for_room(pace, piece);
        int moved = 0;
        if (!cv_net_send_sync(handle, bytes + done, piece, &moved)) {
            if (count != nullptr) *count = done + moved;
            return 0;
        }
        done += piece;
    }
    if (count != nullptr) *count = done;
    return 1;
}

int handle_pace_sends(thread_data* state, cvm_message* request, cvm_message* answer) {
    int32_t rate = 0;
    if (!read_int_field(request, CONNHUB_EXPRESS_PACE_RATE, &rate)) return 0;
    if (rate <= 0) {
        err_add_error(GEN_PARAMS, "handle_pace_sends", "rate");
        return 0;
    }
    SendPace& pace = send_pace();
    pace.bytes_a_second = rate;
    pace.start = std::chrono::steady_clock::now();
    pace.sent = 0;
    if (!cv_net_set_hook_routine(state->tcp, CV_NET_HOOK_SEND, paced_send) ||
        !cv_net_set_hook_state(state->tcp, 1))
        return 0;
    return start_ok_answer(answer);
}

int serve_request(thread_data* state, cvm_message* request, cvm_message* answer) {
    int16_t family = 0;
    int16_t sub_code = 0;
    if (!read_code(request, &family) || !read_code(request, &sub_code)) return 0;
    if (family == kFamilyConnect) {
        // The connection server handed the session over only once the
        // client's certificate passed its name check; no name is expected
        // here, so the check answers clean.
        return sub_code == kSslAdditionalCheck ? handle_ssl_additional_check(state, answer)
                                               : refuse(sub_code);
    }
    if (family != kFamilyCommands) return refuse(family);
    for (const ExpressRequest& entry : kExpressRequests) {
        if (entry.sub_code == sub_code) return entry.handler(state, request, answer);
    }
    if (sub_code == API_REQUEST_INTERNAL_FUNCTION) {
        return serve_internal_function(state, request, answer);
    }
    if (sub_code == CONNHUB_EXPRESS_MAKE_LINK) return handle_make_link(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_READ_LINK) return handle_read_link(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_PACE_SENDS) return handle_pace_sends(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_SET_TIME) return handle_set_time(state, request, answer);
    if (sub_code == CONNHUB_EXPRESS_GET_TIME) return handle_get_time(state, request, answer);
    return refuse(sub_code);
}

// Whether the peer ended the session between two requests: an orderly
// close, or a reset of a client that went away.
bool peer_gone(int socket) {
    char byte = 0;
    for (;;) {
        ssize_t peeked = recv(socket, &byte, 1, MSG_PEEK);
        if (peeked > 0) return false;
        if (peeked == 0) return true;
        if (errno == EINTR) continue;
        return errno == ECONNRESET || errno == EPIPE;
    }
}

bool fill_state(thread_data* state, cv_net_handle* connection) {
    passwd entry{};
    passwd* found = nullptr;
    char text[4096];
    if (getpwuid_r(getuid(), &entry, text, sizeof text, &found) != 0 || found == nullptr) {
        err_add_system_error(0);
        err_add_error(QMTSVR_SRVGEN, "the express session's user is unknown");
        return false;
    }
    state->user = found->pw_name;
    state->uid = getuid();
    state->gid = getgid();
    state->appl_id = kApplExpress;
    state->tcp = connection;
    state->connected = true;
    return true;
}

int serve_session(thread_data* state, cvm_message* request, cvm_message* answer) {
    int socket = -1;
    if (!cv_net_get_socket(state->tcp, &socket) || socket < 0) return 0;
    for (;;) {
        if (peer_gone(socket)) return 1;
        if (!cvm_recv(request, state->tcp)) return 0;
        cvm_init_handle(answer);
        if (!serve_request(state, request, answer)) set_error_in_buf(answer);
        err_clear_error_stack();
        if (!cvm_send(answer, state->tcp, 1)) return 0;
    }
}

}  // namespace

}  // namespace connhub

extern "C" int serve_express_session(cv_net_handle* connection, const char* attachment_dir) {
    using namespace connhub;
    if (connection == nullptr) {
        err_add_error(GEN_PARAMS, "serve_express_session", "connection");
        return 0;
    }
    if (attachment_dir == nullptr || *attachment_dir == '\0') {
        err_add_error(GEN_PARAMS, "serve_express_session", "attachment_dir");
        return 0;
    }
    thread_data state;
    cvm_message* request = nullptr;
    cvm_message* answer = nullptr;
    // The names the client gives are taken as they stand (no base
    // directory): the kernel checks each access as this process's user.
    int result = fill_state(&state, connection) && cvm_allocate_handle(&request) &&
                 cvm_set_temp_dir(request, attachment_dir) && cvm_allocate_handle(&answer) &&
                 serve_session(&state, request, answer);
    if (request != nullptr) cvm_free_handle(&request);
    if (answer != nullptr) cvm_free_handle(&answer);
    state.tcp = nullptr;  // the caller's
    return result;
}
