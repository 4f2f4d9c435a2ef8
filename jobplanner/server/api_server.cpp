// The scheduler interface server: the main thread accepts clients and
// keeps house; every client is served by a thread of its own, so a slow or
// stalled client delays no other. The handlers run one at a time under one
// dispatch lock (they share the job-group list, the configuration cache
// and the job store's files); receiving a request and sending its answer
// happen outside that lock.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "daemons/daemons.h"
#include "keytables.h"
#include "platform/heap.h"
#include "server/connect_guard.h"
#include "server/job_file_watch.h"
#include "server/server.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kCacheRows = 5000;
constexpr int kBacklog = 200;
constexpr int kWaitMs = 1000;
// How long a turned-away client has to send its first request.
constexpr int kRefusalReceiveSeconds = 2;
// Accept failures (descriptors or memory exhausted, a connection gone
// before it was taken) wait this long, doubled up to the longest, before
// the listener is tried again.
constexpr auto kLeastAcceptPause = std::chrono::milliseconds(50);
constexpr auto kLongestAcceptPause = std::chrono::milliseconds(2000);
constexpr auto kBindPause = std::chrono::milliseconds(500);
// Connections taken from the backlog in one go before house is kept.
constexpr int kAcceptBurst = 64;
constexpr int kRunningStatusKey = 156;
constexpr int kDebugMaskKey = 152;
constexpr int kDebugFileKey = 153;
constexpr int kCacheFrequencyKey = 155;
constexpr int kRunning = 0;
constexpr int kInitialising = 2;

struct Configuration {
    time_t modified = 0;
    int cache_frequency = 0;
    std::string debug_mask;
    std::string debug_file;
    FILE* debug_output = nullptr;
    // Debug settings are each thread's own: every serving thread applies
    // them anew when this changes. Debug files replaced stay open to the
    // end, since a thread may still write to one.
    int debug_generation = 0;
    std::vector<FILE*> retired_outputs;
};

// Limits of the server, from settings of the installation (HKLM
// SOFTWARE\Vantorix), read at start.
struct ServerLimits {
    int max_clients = 256;
    int max_clients_per_account = 32;
    int receive_timeout_seconds = 30;
    int bind_retry_seconds = 60;
    GuardSettings guard;
};

// A whole number setting: a text of digits or a 4-byte number; the
// default when it is missing or out of range.
int number_setting(FILE* log, const char* name, int fallback, int lowest, int highest) {
    char* data = nullptr;
    uint32_t count = 0;
    if (!new_reg_get_key_value("SOFTWARE\\Vantorix", name, &data, &count,
                               REG_ROOT_LOCAL_MACHINE)) {
        err_clear_error_stack();
        return fallback;
    }
    long value = fallback;
    bool read = false;
    if (data != nullptr && count == 4 && (data[3] != '\0' || (data[0] != '\0' && data[0] < ' '))) {
        uint32_t number = 0;
        std::memcpy(&number, data, sizeof number);
        value = static_cast<long>(number);
        read = true;
    } else if (data != nullptr) {
        char* end = nullptr;
        errno = 0;
        value = std::strtol(data, &end, 10);
        read = end != data && *end == '\0' && errno == 0;
    }
    new_reg_free(&data);
    if (!read || value < lowest || value > highest) {
        write_log_line(log, "setting %s is not a number from %d to %d: %d is used", name, lowest,
                       highest, fallback);
        return fallback;
    }
    return static_cast<int>(value);
}

ServerLimits read_limits(FILE* log) {
    ServerLimits limits;
    limits.max_clients = number_setting(log, "SchedulerMaxClients", 256, 1, 4096);
    limits.max_clients_per_account =
        number_setting(log, "SchedulerMaxClientsPerUser", 32, 1, 4096);
    limits.receive_timeout_seconds = number_setting(log, "SchedulerReceiveTimeout", 30, 1, 3600);
    limits.bind_retry_seconds = number_setting(log, "SchedulerBindRetry", 60, 0, 3600);
    limits.guard.failures_per_session =
        number_setting(log, "SchedulerConnectFailuresPerSession", 3, 1, 1000);
    limits.guard.failures_before_lockout =
        number_setting(log, "SchedulerConnectFailuresBeforeLockout", 5, 1, 1000);
    limits.guard.lockout_seconds = number_setting(log, "SchedulerLockoutSeconds", 30, 1, 86400);
    return limits;
}

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool conf_modified(time_t* when) {
    const char* name = sched_get_conf_file_name();
    struct stat info {};
    if (name == nullptr || stat(name, &info) != 0) return false;
    *when = info.st_mtime;
    return true;
}

int set_running_status(int status) {
    const char* name = sched_get_conf_file_name();
    conf_handle* handle = nullptr;
    int ok = name != nullptr && conf_allocate_handle(&handle) &&
             conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
             conf_set_lock_use_on_handle(handle, 1) && conf_read_file_to_handle(handle, name) &&
             conf_set_int_field_by_const(handle, kRunningStatusKey, status) &&
             conf_write(handle, name);
    conf_free_handle(&handle);
    return ok;
}

void read_configuration(Configuration* config) {
    conf_modified(&config->modified);
    const char* name = sched_get_conf_file_name();
    conf_handle* handle = nullptr;
    int32_t frequency = 0;
    char* mask = nullptr;
    char* file = nullptr;
    bool read = name != nullptr && conf_allocate_handle(&handle) &&
                conf_set_table(handle, get_ServerConfFileTable(), get_Num_ServerConfFile()) &&
                conf_set_lock_use_on_handle(handle, 1) && conf_read_file_to_handle(handle, name) &&
                conf_get_int_field_by_const(handle, kCacheFrequencyKey, &frequency);
    if (read) {
        config->cache_frequency = frequency;
        conf_get_string_field_by_const(handle, kDebugMaskKey, &mask);
        conf_get_string_field_by_const(handle, kDebugFileKey, &file);
        if (mask != nullptr && *mask != '\0' && config->debug_mask != mask) {
            config->debug_mask = mask;
            ++config->debug_generation;
            dbg_clear_debug_mask();
            dbg_set_debug_mask_string(mask);
            if (file != nullptr && *file != '\0' && config->debug_file != file) {
                // The setting names a file of the logs folder, never a place.
                FILE* opened = dbg_open_trace_file(keytables_get_logs_dir(), file, nullptr, 0);
                if (opened == nullptr) {
                    new_dbg_str(kTrace, "debug file <%s> not opened: %s", file,
                                err_get_error_msg());
                    err_clear_error_stack();
                } else {
                    if (config->debug_output != nullptr)
                        config->retired_outputs.push_back(config->debug_output);
                    config->debug_output = opened;
                    config->debug_file = file;
                    dbg_set_debug_output(opened);
                }
            }
        }
    } else {
        new_dbg_str(kTrace, "cannot read the server configuration: %s", err_get_error_msg());
    }
    conf_free_handle(&handle);
}

void build_group_list(ServerState* server) {
    const char* dir = sched_get_private_dir();
    DIR* stream = dir != nullptr ? opendir(dir) : nullptr;
    if (stream == nullptr) return;
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "filter") continue;
        if (name.size() >= 5 && (name.compare(name.size() - 5, 5, ".lock") == 0 ||
                                 name.compare(name.size() - 5, 5, ".temp") == 0))
            continue;
        if (name.size() >= 6 && name.compare(0, 4, "tmp_") == 0) continue;
        std::string id = name.substr(0, name.rfind('.'));
        if (!is_plain_job_id(id.c_str())) continue;
        if (!add_job_to_group(&server->groups, id.c_str(), false))
            new_dbg_str(kTrace, "cannot add job %s to its group: %s", id.c_str(),
                        err_get_error_msg());
        err_clear_error_stack();
    }
    closedir(stream);
}

void apply_debug_settings(const Configuration& config, int* applied) {
    if (*applied == config.debug_generation) return;
    *applied = config.debug_generation;
    dbg_clear_debug_mask();
    dbg_set_debug_mask_string(config.debug_mask.c_str());
    if (config.debug_output != nullptr) dbg_set_debug_output(config.debug_output);
}

// Listens on the loopback address only: every client is a program of this
// host that connects to "localhost". A port still held (an earlier server
// that has not yet ended) is tried again for a bounded time.
int open_listener(FILE* log, int retry_seconds, int* listen_fd) {
    uint16_t port = 0;
    if (!keytables_get_sched_port_number(&port)) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(retry_seconds);
    for (bool told = false;; told = true) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            err_add_system_error(0);
            return 0;
        }
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(fd, kBacklog) == 0) {
            if (told) write_log_line(log, "port %u is free again", port);
            *listen_fd = fd;
            return 1;
        }
        int error = errno;
        close(fd);
        int stop = 0;
        if (error != EADDRINUSE || std::chrono::steady_clock::now() >= deadline ||
            (raise_stop(SCHED_DAEMON_API_SERVER, &stop), stop != 0)) {
            errno = error;
            err_add_system_error(0);
            err_add_text_error(("cannot listen on port " + std::to_string(port)).c_str());
            return 0;
        }
        if (!told)
            write_log_line(log, "port %u is in use: trying again for up to %d s", port,
                           retry_seconds);
        std::this_thread::sleep_for(kBindPause);
    }
}

// The sessions being served: the caps on their number, and the means to
// cut a session off (a receive that takes too long, the server's stop).
class Clients {
    static constexpr int kMostRefusing = 8;
    // Turned-away clients that wait for a refusing thread to tell them
    // why; only a flood beyond these is closed unanswered.
    static constexpr size_t kMostWaitingRefusals = 256;

  public:
    Clients(const ServerLimits& limits, FILE* log) : limits_(limits), log_(log) {}

    // Whether the session may be served; it then counts until finished().
    // When not, *refusal says which cap turned it away and the setting
    // that raises it.
    bool admit(Session* session, std::string* refusal) {
        std::lock_guard<std::mutex> lock(mutex_);
        int& of_account = per_account_[session->peer_uid];
        bool root = session->peer_uid == 0;
        bool server_full = static_cast<int>(sessions_.size()) >= limits_.max_clients;
        if (server_full || (!root && of_account >= limits_.max_clients_per_account)) {
            if (of_account == 0) per_account_.erase(session->peer_uid);
            if (!turning_away_)
                write_log_line(log_, "too many clients (%zu): new ones are turned away",
                               sessions_.size());
            turning_away_ = true;
            *refusal = server_full
                           ? "the scheduler serves at most " + std::to_string(limits_.max_clients) +
                                 " clients at once: the setting SchedulerMaxClients raises "
                                 "this cap"
                           : "this account holds its most sessions of the scheduler (" +
                                 std::to_string(limits_.max_clients_per_account) +
                                 ", a cap per user): the setting SchedulerMaxClientsPerUser "
                                 "raises it";
            return false;
        }
        if (turning_away_) write_log_line(log_, "taking clients again");
        turning_away_ = false;
        ++of_account;
        sessions_[session] = 0;
        ++threads_;
        return true;
    }

    enum class Refusal { kOwnThread, kWaits, kUnanswered };

    // How a turned-away session is told why: by a thread of its own,
    // which then counts until finished(); beyond a few threads at once,
    // by one of those once it is free (a burst of clients costs no more
    // threads); only when that line is full too, not at all.
    Refusal take_refusal(Session* session, const std::string& refusal) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (refusing_ < kMostRefusing) {
            ++refusing_;
            ++threads_;
            return Refusal::kOwnThread;
        }
        if (waiting_.size() >= kMostWaitingRefusals) return Refusal::kUnanswered;
        waiting_.emplace_back(session, refusal);
        return Refusal::kWaits;
    }

    // The next waiting turned-away session for a refusing thread; when
    // none waits, false, and the thread refuses no more.
    bool next_refusal(Session** session, std::string* refusal) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_.empty()) {
            --refusing_;
            return false;
        }
        *session = waiting_.front().first;
        *refusal = std::move(waiting_.front().second);
        waiting_.pop_front();
        return true;
    }

    void refused() {
        std::lock_guard<std::mutex> lock(mutex_);
        --refusing_;
    }

    // When the receive of the session's current request began (steady
    // clock, ms); 0 while it waits between requests.
    void receiving(Session* session, int64_t since_ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        sessions_[session] = since_ms;
    }

    // The session is no longer served: nothing cuts its socket any more.
    void leave(Session* session) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sessions_.erase(session) == 0) return;
        if (--per_account_[session->peer_uid] <= 0) per_account_.erase(session->peer_uid);
    }

    // The session's thread touches nothing of the server after this.
    void finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        --threads_;
        all_finished_.notify_all();
    }

    // Sessions whose current request has been arriving for longer than
    // the receive time-out are cut off, however slowly the bytes come.
    void cut_overdue(int64_t now_ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        int64_t longest = int64_t{limits_.receive_timeout_seconds} * 1000;
        for (const auto& [session, since] : sessions_)
            if (since != 0 && now_ms - since > longest) shutdown(session->fd, SHUT_RDWR);
    }

    void cut_all_and_wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (const auto& entry : sessions_) shutdown(entry.first->fd, SHUT_RDWR);
        for (const auto& entry : waiting_) shutdown(entry.first->fd, SHUT_RDWR);
        all_finished_.wait(lock, [this] { return threads_ == 0; });
    }

  private:
    const ServerLimits& limits_;
    FILE* log_;
    std::mutex mutex_;
    std::condition_variable all_finished_;
    std::map<Session*, int64_t> sessions_;
    std::map<uid_t, int> per_account_;
    std::deque<std::pair<Session*, std::string>> waiting_;
    int threads_ = 0;
    int refusing_ = 0;
    bool turning_away_ = false;
};

// What the serving threads share.
struct Shared {
    ServerState* server;
    Configuration* config;
    const ServerLimits& limits;
    Clients clients;
    std::mutex dispatch;
    std::atomic<bool> stopping{false};
};

// One client's thread: wait for a request, receive it whole (bounded by
// the receive time-out), handle it under the dispatch lock, answer it.
void serve_session(Shared* shared, Session* session) {
    int applied_debug = 0;
    {
        std::lock_guard<std::mutex> lock(shared->dispatch);
        apply_debug_settings(*shared->config, &applied_debug);
    }
    session->defer_answer = true;
    while (!shared->stopping.load()) {
        pollfd waiting{session->fd, POLLIN, 0};
        int ready = poll(&waiting, 1, kWaitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;
        shared->clients.receiving(session, steady_ms());
        bool received = sas_receive(session) != 0;
        shared->clients.receiving(session, 0);
        if (!received) break;
        int keep = 0;
        {
            std::lock_guard<std::mutex> lock(shared->dispatch);
            apply_debug_settings(*shared->config, &applied_debug);
            keep = sas_handle_request(shared->server, session);
        }
        int sent = sas_send_pending(session);
        err_clear_error_stack();
        if (keep == 0 || sent == 0) break;
    }
    shared->clients.leave(session);
    {
        // The session's lock on a job file is released among the handlers.
        std::lock_guard<std::mutex> lock(shared->dispatch);
        free_session(session);
    }
    delete session;
    err_clear_error_stack();
    // What the session took is free now: its pages go back.
    vx::platform::heap_work_ended();
    shared->clients.finished();
}

std::unique_ptr<Session> make_session(int fd, const ServerLimits& limits) {
    auto session = std::make_unique<Session>();
    if (!cv_net_allocate_handle(CV_NET_TCP, &session->connection)) {
        close(fd);
        return nullptr;
    }
    cv_net_override_socket(session->connection, fd);
    session->fd = fd;
    if (!cvm_allocate_handle(&session->message)) {
        free_session(session.get());
        return nullptr;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    cv_net_set_recv_timeout(session->connection, limits.receive_timeout_seconds);
    cv_net_set_send_timeout(session->connection, limits.receive_timeout_seconds);
    cv_net_set_user_flags(session->connection, 1);
    uid_t owner = 0;
    if (peer_socket_owner(fd, &owner)) {
        session->peer_uid = owner;
        session->root_peer = owner == 0;
    }
    return session;
}

// A turned-away session's first request is answered with the refusal, so
// that the client can tell a cap from a server that is not there; it is
// closed after.
void answer_refusal(Session* session, const std::string& refusal) {
    cv_net_set_recv_timeout(session->connection, kRefusalReceiveSeconds);
    int16_t code = 0;
    if (sas_receive(session) && cvm_get_code(session->message, &code)) {
        err_clear_error_stack();
        err_add_text_error(refusal.c_str());
        sas_send_failure(session, code);
    }
    free_session(session);
    delete session;
    err_clear_error_stack();
}

// A refusing thread: its own session, then those that wait.
void refuse_sessions(Shared* shared, Session* session, std::string refusal) {
    do {
        answer_refusal(session, refusal);
    } while (shared->clients.next_refusal(&session, &refusal));
    shared->clients.finished();
}

void start_session(Shared* shared, int fd) {
    std::unique_ptr<Session> session = make_session(fd, shared->limits);
    if (session == nullptr) return;
    std::string refusal;
    if (!shared->clients.admit(session.get(), &refusal)) {
        switch (shared->clients.take_refusal(session.get(), refusal)) {
            case Clients::Refusal::kUnanswered:
                free_session(session.get());
                return;
            case Clients::Refusal::kWaits:
                session.release();
                return;
            case Clients::Refusal::kOwnThread:
                break;
        }
        try {
            std::thread(refuse_sessions, shared, session.get(), refusal).detach();
            session.release();
        } catch (const std::system_error&) {
            free_session(session.get());
            shared->clients.refused();
            shared->clients.finished();
        }
        return;
    }
    try {
        std::thread(serve_session, shared, session.get()).detach();
        session.release();
    } catch (const std::system_error& error) {
        write_log_line(shared->server->log, "cannot start a client's thread: %s", error.what());
        shared->clients.leave(session.get());
        free_session(session.get());
        shared->clients.finished();
    }
}

// A listener never gives up: when accepting fails it pauses, longer each
// time, and tries again; the condition is logged once until it passes.
class AcceptPause {
  public:
    using Clock = std::chrono::steady_clock;
    explicit AcceptPause(FILE* log) : log_(log) {}

    bool paused(Clock::time_point now) const { return now < resume_; }
    Clock::time_point resume_at() const { return resume_; }

    void failed(int error) {
        pause_ = failing_ ? std::min(pause_ * 2, std::chrono::milliseconds(kLongestAcceptPause))
                          : std::chrono::milliseconds(kLeastAcceptPause);
        if (!failing_)
            write_log_line(log_, "cannot accept connections: %s; trying again until it passes",
                           std::strerror(error));
        failing_ = true;
        resume_ = Clock::now() + pause_;
    }

    void succeeded() {
        if (failing_) write_log_line(log_, "accepting connections again");
        failing_ = false;
    }

  private:
    FILE* log_;
    bool failing_ = false;
    std::chrono::milliseconds pause_{0};
    Clock::time_point resume_;
};

void accept_clients(Shared* shared, int listen_fd, AcceptPause* pause) {
    for (int taken = 0; taken < kAcceptBurst; ++taken) {
        int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) pause->failed(errno);
            return;
        }
        // A client taken with the last descriptor could not be served (its
        // owner's look-up and its thread need one more): it is let go, and
        // the listener pauses as for a failed accept.
        int spare = dup(fd);
        if (spare < 0) {
            int error = errno;
            close(fd);
            pause->failed(error);
            return;
        }
        close(spare);
        pause->succeeded();
        start_session(shared, fd);
    }
}

void keep_house(Shared* shared, time_t* last_clean, JobFileWatch* job_files) {
    std::lock_guard<std::mutex> lock(shared->dispatch);
    Configuration* config = shared->config;
    job_files->forget_gone_job_files();
    if (config->cache_frequency > 0 || std::time(nullptr) - *last_clean >= 1)
        cvs_start_cache_garbage_collector_by_time_dependency(config->cache_frequency, last_clean);
    time_t modified = 0;
    if (conf_modified(&modified) && modified > config->modified) read_configuration(config);
    err_clear_error_stack();
}

void serve(ServerState* server, int listen_fd, Configuration* config, const ServerLimits& limits) {
    Shared shared{server, config, limits, Clients(limits, server->log), {}, {false}};
    AcceptPause pause(server->log);
    time_t last_clean = 0;
    JobFileWatch job_files(sched_get_private_dir() != nullptr ? sched_get_private_dir() : "");
    if (!job_files.watching())
        write_log_line(server->log, "the job files are not watched: %s",
                       std::strerror(job_files.error()));
    // Stop requests, configuration changes and the cache clean-up are
    // looked at about once a second, not between every two requests.
    auto last_housekeeping = std::chrono::steady_clock::time_point();
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now - last_housekeeping >= std::chrono::seconds(1)) {
            last_housekeeping = now;
            keep_house(&shared, &last_clean, &job_files);
            int stop = 0;
            raise_stop(SCHED_DAEMON_API_SERVER, &stop);
            if (stop) break;
            shared.clients.cut_overdue(steady_ms());
        }
        if (pause.paused(now)) {
            auto rest = std::min(pause.resume_at() - now,
                                 std::chrono::steady_clock::duration(std::chrono::seconds(1)));
            std::this_thread::sleep_for(rest);
            continue;
        }
        pollfd waiting{listen_fd, POLLIN, 0};
        int ready = poll(&waiting, 1, kWaitMs);
        if (ready < 0 && errno != EINTR && errno != ENOMEM) {
            write_log_line(server->log, "cannot wait for clients: %s", std::strerror(errno));
            break;
        }
        if (ready > 0) accept_clients(&shared, listen_fd, &pause);
        err_clear_error_stack();
    }
    shared.stopping.store(true);
    shared.clients.cut_all_and_wait();
}

}  // namespace

void free_session(Session* session) {
    if (session->held_lock != nullptr)
        set_lock_on_private_file(nullptr, false, &session->held_lock, nullptr);
    if (session->message != nullptr) cvm_free_handle(&session->message);
    if (session->connection != nullptr) cv_net_free_handle(session->connection);
    session->connection = nullptr;
    explicit_bzero(session->user.password.data(), session->user.password.size());
}

int api_server_main(GAhandle) {
    if (!cv_net_init()) return 0;
    FILE* log = nullptr;
    if (!cvs_startup(SCHED_DAEMON_API_SERVER, &log)) return 0;
    ServerState server;
    server.log = log;
    update_log = log;
    cconf_init(kCacheRows);
    Configuration config;
    read_configuration(&config);
    ServerLimits limits = read_limits(log);
    ConnectGuard guard(limits.guard, log);
    server.guard = &guard;
    int listen_fd = -1;
    bool ready = sched_check_updates() && set_running_status(kInitialising);
    if (ready) build_group_list(&server);
    if (ready && !open_listener(log, limits.bind_retry_seconds, &listen_fd)) {
        write_log_line(log, "cannot listen: %s", err_get_error_msg());
        ready = false;
    }
    if (ready) {
        wait_for_pid_file_naming_us("api_server.pid");
        ready = set_running_status(kRunning);
    }
    if (ready) {
        write_log_line(log, "scheduler interface server ready");
        serve(&server, listen_fd, &config, limits);
    } else {
        write_log_line(log, "scheduler interface server cannot start: %s", err_get_error_msg());
    }
    if (listen_fd >= 0) close(listen_fd);
    update_log = nullptr;
    cvs_shutdown(SCHED_DAEMON_API_SERVER, log);
    if (config.debug_output != nullptr) std::fclose(config.debug_output);
    for (FILE* retired : config.retired_outputs) std::fclose(retired);
    return ready ? 1 : 0;
}

}  // namespace jobplanner
