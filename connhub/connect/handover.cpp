// Express and file-sync clients say nothing more to this server after
// their connect: the connection's socket goes to the program that serves
// their session, the express host program (server mode) or the file-sync
// program, started as the connected user. The socket is kept open across
// the start for that child only (or, with "DuplicateSocket", also
// described in a file named after the child's process id in the
// attachment directory). A TLS session cannot follow its socket into
// another process: under TLS the program gets one end of a socket pair
// instead, and this thread relays the plain bytes between that end and the
// session until the program closes it (a second thread writes the client's
// bytes to the program, and a third reads the client's records ahead, so
// that deciphering overlaps both copies). The thread waits for the program;
// an express session that failed has its error file sent to the client as
// element 23 (through the session, under TLS) before the connection ends.
#include "connect/handover.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connect/connect_family.h"
#include "connect/identity.h"
#include "connection/protocol.h"
#include "installation.h"
#include "keytables.h"
#include "worker/worker.h"

namespace connhub {

namespace {

constexpr int16_t kExpressError = 23;
constexpr int kExpressFailed = 1;
constexpr uint32_t kStartSuspended = 4;
constexpr int kPollPauseMs = 100;  // the longest wait; the program's end ends it
constexpr auto kReadTime = std::chrono::milliseconds(1000);

std::string text_of(const char* value) {
    return value != nullptr ? value : "";
}

// A process-runner handle freed on every path.
class Program {
  public:
    ~Program() {
        if (handle_ > 0) api_free_handle(handle_);
    }
    bool allocate(const std::string& image) {
        return api_allocate_handle(&handle_, API_KIND_USER) &&
               api_set_user_image_name(handle_, image.c_str());
    }
    bool variable(const char* name, const std::string& value) {
        return api_add_env_var_to_handle(handle_, name, value.c_str()) != 0;
    }
    GAhandle get() const { return handle_; }
    // The runner frees a handle whose start failed.
    void forget() { handle_ = 0; }

  private:
    GAhandle handle_ = 0;
};

// A large file's stream crosses the relay: large writes to the program,
// through a socket pair whose buffers hold several of them, keep the
// relay's wake-ups few.
constexpr size_t kRelayBuffer = 1u << 20;
constexpr int kPairBuffer = 4 << 20;

// Whether more of the client's bytes wait on the socket now.
bool readable_now(int socket) {
    pollfd watch{socket, POLLIN, 0};
    return poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN) != 0;
}

bool write_all(int socket, const char* data, size_t size) {
    while (size > 0) {
        ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Writes the client's bytes to the program from a thread of its own, in
// the order they came, from a few buffers that go round: the relay fills
// a free one while the last one is being written. The relay's poll sees
// `wake()` readable when a buffer comes free. A write the program refused
// drops what follows (the program has gone; its end ends the relay).
class ProgramWriter {
  public:
    static constexpr int kBuffers = 2;

    explicit ProgramWriter(int program) : program_(program) {
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        for (auto& buffer : buffers_) {
            buffer.resize(kRelayBuffer);
            free_.push_back(&buffer);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~ProgramWriter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        // A write still blocked on the program ends too.
        shutdown(program_, SHUT_WR);
        ready_.notify_one();
        thread_.join();
        if (wake_ >= 0) close(wake_);
    }
    ProgramWriter(const ProgramWriter&) = delete;
    ProgramWriter& operator=(const ProgramWriter&) = delete;

    bool usable() const { return wake_ >= 0; }
    int wake() const { return wake_; }
    // Clears the wake-up once the relay has seen it.
    void woken() {
        uint64_t count = 0;
        if (read(wake_, &count, sizeof count) < 0) count = 0;
    }
    // A buffer to fill, or nullptr while all are queued.
    std::vector<char>* take_free() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) return nullptr;
        std::vector<char>* buffer = free_.front();
        free_.pop_front();
        return buffer;
    }
    // FILLED bytes of BUFFER (one take_free gave) go to the program.
    void queue(std::vector<char>* buffer, size_t filled) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queued_.push_back({buffer, filled});
        }
        ready_.notify_one();
    }
    // Once what is queued is written, the program sees the end of its input.
    void queue_end() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queued_.push_back({nullptr, 0});
        }
        ready_.notify_one();
    }

  private:
    struct Piece {
        std::vector<char>* buffer;
        size_t filled;
    };

    void run() {
        bool failed = false;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (queued_.empty()) return;
            Piece piece = queued_.front();
            queued_.pop_front();
            lock.unlock();
            if (piece.buffer == nullptr) {
                shutdown(program_, SHUT_WR);
            } else if (!failed) {
                failed = !write_all(program_, piece.buffer->data(), piece.filled);
            }
            lock.lock();
            if (piece.buffer != nullptr) {
                free_.push_back(piece.buffer);
                uint64_t one = 1;
                if (write(wake_, &one, sizeof one) < 0) one = 0;
            }
        }
    }

    int program_;
    int wake_ = -1;
    std::vector<char> buffers_[kBuffers];
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::vector<char>*> free_;
    std::deque<Piece> queued_;
    bool stopping_ = false;
    std::thread thread_;
};

// The session's read-ahead for the length of a relay: stopped before the
// relay ends, while the socket is still open.
class ReadAhead {
  public:
    explicit ReadAhead(cve_ssl_handle* session)
        : session_(session), descriptor_(cve_read_ahead(session, 1)) {}
    ~ReadAhead() {
        if (descriptor_ >= 0) cve_read_ahead(session_, 0);
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    int descriptor() const { return descriptor_; }
    void woken() {
        uint64_t count = 0;
        if (read(descriptor_, &count, sizeof count) < 0) count = 0;
    }

  private:
    cve_ssl_handle* session_;
    int descriptor_;
};

// What the program is given: the connection's own socket, or under TLS one
// end of a socket pair whose other end stays here for the relay.
class Channel {
  public:
    ~Channel() {
        for (int& end : pair_)
            if (end >= 0) close(end);
    }
    bool open(thread_data* state) {
        state_ = state;
        if (state->ssl_handle == nullptr) {
            return cv_net_get_socket(state->tcp, &plain_) && plain_ >= 0;
        }
        // Close-on-exec: only the program, through the runner, keeps its end.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_) != 0) {
            err_add_system_error(0);
            err_add_error(QMTSVR_SRVGEN, "no socket pair for the session's relay");
            return false;
        }
        for (int end : pair_) {
            setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kPairBuffer, sizeof kPairBuffer);
            setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kPairBuffer, sizeof kPairBuffer);
        }
        return true;
    }
    int for_program() const { return relayed() ? pair_[1] : plain_; }
    bool relayed() const { return pair_[0] >= 0; }

    // The duplication's hand-over file for the started program.
    bool save_for(int pid, const std::string& file) {
        if (!relayed()) return cv_net_save_socket_for_process(state_->tcp, pid, file.c_str()) != 0;
        cv_net_handle* end = nullptr;
        int copy = fcntl(pair_[1], F_DUPFD_CLOEXEC, 0);  // no other child may inherit it
        if (copy < 0 || !cv_net_allocate_handle(CV_NET_TCP, &end)) {
            if (copy >= 0) close(copy);
            err_add_system_error(0);
            return false;
        }
        cv_net_override_socket(end, copy);
        bool saved = cv_net_save_socket_for_process(end, pid, file.c_str()) != 0;
        cv_net_free_handle(end);
        return saved;
    }

    // Once the program holds its end, this process lets go of it, so that
    // the program's exit shows as the end of the relay.
    void started() {
        if (!relayed()) return;
        close(pair_[1]);
        pair_[1] = -1;
    }

    void relay() {
        if (relayed()) relay_session(state_->ssl_handle, state_->tcp, pair_[0]);
    }

  private:
    // What the client sent, the records the session holds read ahead and
    // those already on the socket together, into one buffer for the
    // program; false once the client has gone. A request and its answer
    // alternate, so this never waits for bytes the client has not sent.
    static bool from_client(cve_ssl_handle* session, int client, bool ahead,
                            std::vector<char>* buffer, size_t* filled) {
        *filled = 0;
        bool open = true;
        do {
            int count = 0;
            open = cve_recv_some(session, buffer->data() + *filled,
                                 static_cast<int>(buffer->size() - *filled), &count) != 0 &&
                   count >= 0;
            if (open) *filled += static_cast<size_t>(count);
        } while (open && *filled < buffer->size() &&
                 (cve_has_pending(session) != 0 || (!ahead && readable_now(client))));
        return open;
    }

    // Copies the plain bytes both ways until the program closes its end.
    // The client's bytes are read while buffers are free, and written to
    // the program by the writer; the program's are read here and sent at
    // once, so an answer never waits behind a write to the program. Once
    // the client has gone, the program sees the end of its input (after
    // what came before) and ends too.
    static void relay_session(cve_ssl_handle* session, cv_net_handle* tcp, int program) {
        int client = -1;
        cv_net_get_socket(tcp, &client);
        ProgramWriter writer(program);
        if (!writer.usable()) {
            err_add_system_error(0);
            dbg_str("no wake-up for the session's relay: %s\n", err_get_error_msg());
            err_clear_error_stack();
            return;
        }
        // The client's records are read ahead on a thread of the session's
        // own, so that the socket's system calls overlap the deciphering;
        // its descriptor then stands for the socket in the poll.
        ReadAhead ahead(session);
        int arrivals = ahead.descriptor() >= 0 ? ahead.descriptor() : client;
        std::vector<char> answers(kRelayBuffer);
        bool client_open = client >= 0;
        std::vector<char>* filling = nullptr;
        for (;;) {
            if (client_open && filling == nullptr) filling = writer.take_free();
            bool reading = client_open && filling != nullptr;
            // Bytes the session read ahead are not seen by a poll.
            bool waiting = reading && cve_has_pending(session) != 0;
            pollfd watch[3] = {{program, POLLIN, 0},
                               {reading ? arrivals : -1, POLLIN, 0},
                               {writer.wake(), POLLIN, 0}};
            if (poll(watch, 3, waiting ? 0 : -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (watch[2].revents != 0) writer.woken();
            // A wake-up of the read-ahead may stand for bytes already read:
            // only what waits is read, so the relay never blocks on the client.
            bool arrived = watch[1].revents != 0;
            if (arrived && arrivals != client) {
                ahead.woken();
                arrived = cve_has_pending(session) != 0;
            }
            if (reading && (waiting || arrived)) {
                size_t filled = 0;
                bool open = from_client(session, client, arrivals != client, filling, &filled);
                writer.queue(filling, filled);
                filling = nullptr;
                if (!open) {
                    err_clear_error_stack();
                    client_open = false;
                    writer.queue_end();
                }
            }
            if (watch[0].revents == 0) continue;
            ssize_t count = read(program, answers.data(), answers.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return;
            if (client_open &&
                !cve_send(session, answers.data(), static_cast<int>(count), nullptr)) {
                err_clear_error_stack();
                client_open = false;
                writer.queue_end();
            }
        }
    }

    thread_data* state_ = nullptr;
    int plain_ = -1;
    int pair_[2] = {-1, -1};
};

bool wait_for_end(Program* program, int* exit_code) {
    for (;;) {
        int image_state = 0;
        if (!api_get_image_state_and_exit_code(program->get(), &image_state, exit_code)) {
            return false;
        }
        if (image_state != 0) return true;
        api_wait_image_end(program->get(), kPollPauseMs);
    }
}

// Starts the program with its descriptor kept for it alone, relays its
// session under TLS, and waits for its end.
bool run_with_socket(Program* program, Channel* channel, const std::string& user, bool duplicate,
                     const std::string& attachments, int* exit_code) {
    int socket = channel->for_program();
    if (!program->variable("VX_SESSION_DESCRIPTOR", std::to_string(socket)) ||
        !api_set_int_param(program->get(), API_PAR_INHERIT_FD, socket) ||
        !api_set_user_image_mode(program->get(), 1) ||
        !api_set_context(program->get(), user.empty() ? nullptr : user.c_str(), nullptr) ||
        (duplicate && !api_set_creation_flags(program->get(), kStartSuspended))) {
        return false;
    }
    cs_enter_critical_section(worker::image_start_lock());
    bool started = api_run_user_image(program->get()) != 0;
    cs_leave_critical_section(worker::image_start_lock());
    if (!started) {
        program->forget();
        return false;
    }
    if (duplicate) {
        int pid = 0;
        if (!api_get_pid(program->get(), &pid) ||
            !channel->save_for(pid, attachments + "/" + std::to_string(pid)) ||
            !api_resume(program->get())) {
            return false;
        }
    }
    channel->started();
    channel->relay();
    return wait_for_end(program, exit_code);
}

// The express error file, made in the logs directory (which is the
// service's) for the program, which runs as the connected user, to write.
std::string make_error_file(const thread_data& state, const char* logs) {
    identity::AsService service;
    char* unique = keytables_get_private_unique_name_in_dir(logs, "express_init_dbg.log");
    if (unique == nullptr) return "";
    std::string file = unique;
    keytables_free(&unique);
    if (state.uid != static_cast<uid_t>(-1) && chown(file.c_str(), state.uid, state.gid) != 0) {
        err_add_system_error(0);
        unlink(file.c_str());
        return "";
    }
    return file;
}

void remove_error_file(const std::string& file) {
    identity::AsService service;
    unlink(file.c_str());
}

// An error file the program left empty tells nothing: it goes.
void remove_if_empty(const std::string& file) {
    struct stat facts {};
    if (!file.empty() && stat(file.c_str(), &facts) == 0 && facts.st_size == 0) {
        remove_error_file(file);
    }
}

}  // namespace

std::string read_express_errors(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        text += line + "\n";
    }
    if (!text.empty()) text.pop_back();
    return text;
}

bool send_error_msgs_to_express_client(thread_data* state, const std::string& error_file) {
    if (error_file.empty() || access(error_file.c_str(), F_OK) != 0) return true;
    std::string text = read_express_errors(error_file);
    remove_error_file(error_file);
    cvm_message* message = nullptr;
    bool sent = cvm_allocate_handle(&message) &&
                cvm_set_string(message, kExpressError, text.c_str()) &&
                cvm_send(message, state->tcp, 1);
    if (message != nullptr) cvm_free_handle(&message);
    if (!sent) {
        dbg_str("express errors not sent: %s\n", err_get_error_msg());
        return false;
    }
    std::this_thread::sleep_for(kReadTime);  // the client reads it before the socket closes
    return true;
}

bool create_express_process(thread_data* state, cvm_message* request) {
    // The session goes on as it came: its kind's TLS policy holds here too.
    if (!session_transport_allowed(*state)) return false;
    std::string image = text_of(keytables_get_express_image_name());
    Channel channel;
    if (image.empty() || !install::may_run_as_root(image, state->uid == 0) || !channel.open(state))
        return false;
    Program program;
    if (!program.allocate(image) || !program.variable("VXE_MODE", "VXE_SERVER")) return false;
    const char* logs = keytables_get_logs_dir();
    if (logs == nullptr) return false;
    std::string error_file = make_error_file(*state, logs);
    if (!error_file.empty() && !program.variable("VX_EXPRESS_DBG_FN", error_file)) {
        dbg_str("express error file not given: %s\n", err_get_error_msg());
        remove_error_file(error_file);
        error_file.clear();
    }
    err_clear_error_stack();
    std::string attachments = text_of(cvm_get_temp_dir(request));
    if (!attachments.empty() && !program.variable("VX_EXPRESS_SESSION_DIR", attachments)) {
        err_clear_error_stack();
    }
    int exit_code = 0;
    bool duplicate = new_reg_should_work_advance_socket() == 1;
    if (!run_with_socket(&program, &channel, state->user, duplicate, attachments, &exit_code)) {
        return false;
    }
    if (exit_code == kExpressFailed) return send_error_msgs_to_express_client(state, error_file);
    remove_if_empty(error_file);
    return true;
}

bool create_filesync_process(thread_data* state) {
    if (!session_transport_allowed(*state)) return false;
    std::string image = text_of(keytables_get_filesync_image_name());
    Channel channel;
    if (image.empty() || !install::may_run_as_root(image, state->uid == 0) || !channel.open(state))
        return false;
    Program program;
    int exit_code = 0;
    return program.allocate(image) && api_set_user_image_params(program.get(), "1") &&
           run_with_socket(&program, &channel, state->user, false, "", &exit_code);
}

}  // namespace connhub
