// The connection handle as the socket module's sources and the secured
// layer share it.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/cv_net.h"

struct cv_net_handle {
    int state = 0;  // 0 closed, 1 open
    int io_mode = CV_NET_IO_SYNC;
    int protocol = CV_NET_TCP;
    uint16_t port = 0;
    uint32_t remote_address = 0;  // network order
    uint32_t local_address = 0;
    uint32_t peer_address = 0;
    bool has_remote_host = false;
    std::string remote_host;
    bool has_local_host = false;
    std::string local_host;
    int socket = -1;           // -1 when there is none
    bool handed_over = false;  // another process holds the connection now
    uint32_t flags = CV_NET_FLAG_DEFAULT;
    uintptr_t user_context = 0;
    uint32_t user_flags = 0;
    uint32_t interest = 0;
    bool has_service_name = false;
    std::string service_name;
    int hook_state = 0;
    void* hook_data = nullptr;
    cv_net_hook_routine send_hook = nullptr;
    cv_net_hook_routine recv_hook = nullptr;
    int connect_timeout = 0;
    int send_timeout = 0;
    int recv_timeout = 0;
    int send_size = 0;  // kept for the caller; the socket's own buffers are not touched
    int recv_size = 0;
};

namespace vx::net {

// Pushes the system text of `code` (an errno value) as SYS ERRMSG, first
// clearing the stack when `set`.
void push_errno(int code, bool set);
// Shuts the socket down and closes it; the handle keeps no socket.
void close_socket(cv_net_handle* handle);

}  // namespace vx::net
