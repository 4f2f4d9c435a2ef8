// Daemon channels: a hello naming the channel, then one-way messages.
#include "daemons/channel.h"

#include <memory>

#include "keytables.h"

namespace jobplanner {

namespace {

std::unique_ptr<DaemonChannel> process_channel;

}  // namespace

bool DaemonChannel::establish() {
    if (connection_ != nullptr) return true;
    uint16_t port = 0;
    if (!keytables_get_sched_port_number(&port)) {
        new_dbg_str(kTrace, "failed to resolve port number, error was %s", err_get_error_msg());
        return false;
    }
    cv_net_remote_info info{"localhost", nullptr, port};
    if (!cv_net_allocate_handle(CV_NET_TCP, &connection_) ||
        !cv_net_set_remote_info(connection_, 0, &info) ||
        !cv_net_set_svc_name(connection_, "QMT scheduler") || !cv_net_connect(connection_)) {
        new_dbg_str(kTrace, "failed to connect to api server, error was %s", err_get_error_msg());
        close();
        return false;
    }
    if (!cvm_allocate_handle(&message_) || !cvm_insert_code(message_, code_) ||
        !cvm_send(message_, connection_, 1)) {
        new_dbg_str(kTrace, "failed to send hello message, error was %s", err_get_error_msg());
        close();
        return false;
    }
    return true;
}

bool DaemonChannel::send(int16_t request, const std::string& first, const std::string* second) {
    if (!establish()) return false;
    bool ok = cvm_init_handle(message_) && cvm_insert_code(message_, request) &&
              cvm_set_string(message_, 0, first.c_str()) &&
              (second == nullptr || cvm_set_string(message_, 1, second->c_str())) &&
              cvm_send(message_, connection_, 1);
    if (!ok) {
        new_dbg_str(kTrace, "failed to send answer to api server , error was %s",
                    err_get_error_msg());
        close();
    }
    err_clear_error_stack();
    return ok;
}

void DaemonChannel::close() {
    if (message_ != nullptr) cvm_free_handle(&message_);
    if (connection_ != nullptr) cv_net_free_handle(connection_);
    connection_ = nullptr;
}

DaemonChannel& daemon_channel() {
    if (!process_channel) process_channel = std::make_unique<DaemonChannel>(0);
    return *process_channel;
}

void set_daemon_channel_code(int16_t code) {
    process_channel = std::make_unique<DaemonChannel>(code);
}

}  // namespace jobplanner
