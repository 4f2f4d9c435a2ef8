// The listener: accepts connections on the server port and gives each a
// thread of its own.
#include <sys/socket.h>

#include <cstdio>
#include <thread>

#include "connhub.h"
#include "installation.h"
#include "worker/worker.h"

namespace connhub::worker {

void serve_connection(cv_net_handle* connection) {
    server_entry(connection);
    clean_glob_thread();
}

}  // namespace connhub::worker

extern "C" int listener(const char* debug_mask) {
    using namespace connhub;
    err_init();
    dbg_init_debug("HUBSERVICE");
    if (debug_mask != nullptr && *debug_mask != '\0') dbg_set_debug_mask_string(debug_mask);
    cv_net_handle* listening = nullptr;
    if (!cv_net_allocate_handle(CV_NET_TCP, &listening)) {
        std::printf("failed to allocate handle \n");
        return 0;
    }
    worker::image_start_lock();
    uint16_t port = 0;
    if (!install::server_port(&port) || !cv_net_bind(listening, nullptr, port)) {
        err_print_error_msg();
        cv_net_free_handle(listening);
        return 0;
    }
    if (!cv_net_listen(listening, SOMAXCONN)) {
        std::printf("failed to listen \n");
        cv_net_free_handle(listening);
        return 0;
    }
    for (;;) {
        cv_net_handle* accepted = nullptr;
        if (!cv_net_accept(listening, &accepted)) {
            cv_net_free_handle(listening);
            return 0;
        }
        try {
            std::thread thread(worker::serve_connection, accepted);
            dbg_str("working thread created - 0x%lX\n",
                    static_cast<unsigned long>(thread.native_handle()));
            thread.detach();
        } catch (const std::system_error&) {
            cv_net_free_handle(accepted);
        }
    }
}
