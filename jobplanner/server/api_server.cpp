// The scheduler interface server: one thread and one poll over the
// listening socket and every session.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "daemons/daemons.h"
#include "keytables.h"
#include "server/server.h"
#include "store/store.h"

namespace jobplanner {

namespace {

constexpr int kCacheRows = 5000;
constexpr int kBacklog = 200;
constexpr int kWaitMs = 1000;
// Nothing a peer sends may hold the one thread longer than this.
constexpr int kSessionTimeoutSeconds = 30;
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
};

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
            dbg_clear_debug_mask();
            dbg_set_debug_mask_string(mask);
            if (file != nullptr && *file != '\0' && config->debug_file != file) {
                FILE* opened = std::fopen(file, "we");
                if (opened != nullptr) {
                    if (config->debug_output != nullptr) std::fclose(config->debug_output);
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

// Listens on the loopback address only: every client is a program of this
// host that connects to "localhost".
int open_listener(cv_net_handle** listener, int* fd) {
    uint16_t port = 0;
    if (!keytables_get_sched_port_number(&port)) return 0;
    if (!cv_net_allocate_handle(CV_NET_TCP, listener)) return 0;
    cv_net_set_reuseaddr(*listener);
    if (!cv_net_bind(*listener, "127.0.0.1", port) || !cv_net_listen(*listener, kBacklog)) return 0;
    return cv_net_get_socket(*listener, fd);
}

std::unique_ptr<Session> accept_session(cv_net_handle* listener) {
    cv_net_handle* connection = nullptr;
    if (!cv_net_accept(listener, &connection)) return nullptr;
    auto session = std::make_unique<Session>();
    session->connection = connection;
    if (!cv_net_get_socket(connection, &session->fd) || !cvm_allocate_handle(&session->message)) {
        free_session(session.get());
        return nullptr;
    }
    int on = 1;
    setsockopt(session->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    cv_net_set_recv_timeout(connection, kSessionTimeoutSeconds);
    cv_net_set_send_timeout(connection, kSessionTimeoutSeconds);
    cv_net_set_user_flags(connection, 1);
    uid_t owner = 0;
    if (peer_socket_owner(session->fd, &owner)) {
        session->peer_uid = owner;
        session->root_peer = owner == 0;
    }
    return session;
}

void wait_for_pid_file() {
    std::string pid_file = config_file("api_server.pid");
    for (int check = 0; check < 10; ++check) {
        if (is_pid_in_pid_file(pid_file.c_str())) return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void serve(ServerState* server, cv_net_handle* listener, int listen_fd, Configuration* config) {
    std::map<int, std::unique_ptr<Session>> sessions;
    time_t last_clean = 0;
    // Stop requests, configuration changes and the cache clean-up are
    // looked at about once a second, not between every two requests.
    auto last_housekeeping = std::chrono::steady_clock::time_point();
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now - last_housekeeping >= std::chrono::seconds(1)) {
            last_housekeeping = now;
            if (config->cache_frequency > 0 || std::time(nullptr) - last_clean >= 1)
                cvs_start_cache_garbage_collector_by_time_dependency(config->cache_frequency,
                                                                     &last_clean);
            int stop = 0;
            raise_stop(SCHED_DAEMON_API_SERVER, &stop);
            if (stop) break;
            time_t modified = 0;
            if (conf_modified(&modified) && modified > config->modified) read_configuration(config);
        }
        std::vector<pollfd> waiting{{listen_fd, POLLIN, 0}};
        for (const auto& [fd, session] : sessions) waiting.push_back({fd, POLLIN, 0});
        int ready = poll(waiting.data(), waiting.size(), kWaitMs);
        if (ready < 0 && errno != EINTR) break;
        for (const pollfd& entry : waiting) {
            if (entry.revents == 0) continue;
            if (entry.fd == listen_fd) {
                if (auto session = accept_session(listener)) {
                    int fd = session->fd;
                    sessions[fd] = std::move(session);
                }
            } else if (auto found = sessions.find(entry.fd); found != sessions.end()) {
                if (!sas_dispatch(server, found->second.get())) {
                    free_session(found->second.get());
                    sessions.erase(found);
                }
            }
            err_clear_error_stack();
        }
    }
    for (auto& [fd, session] : sessions) free_session(session.get());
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
    cv_net_handle* listener = nullptr;
    int listen_fd = -1;
    bool ready = sched_check_updates() && set_running_status(kInitialising);
    if (ready) build_group_list(&server);
    if (ready && !open_listener(&listener, &listen_fd)) {
        write_log_line(log, "cannot listen: %s", err_get_error_msg());
        ready = false;
    }
    if (ready) {
        wait_for_pid_file();
        ready = set_running_status(kRunning);
    }
    if (ready) {
        write_log_line(log, "scheduler interface server ready");
        serve(&server, listener, listen_fd, &config);
    } else {
        write_log_line(log, "scheduler interface server cannot start: %s", err_get_error_msg());
    }
    if (listener != nullptr) cv_net_free_handle(listener);
    update_log = nullptr;
    cvs_shutdown(SCHED_DAEMON_API_SERVER, log);
    if (config.debug_output != nullptr) std::fclose(config.debug_output);
    return ready ? 1 : 0;
}

}  // namespace jobplanner
