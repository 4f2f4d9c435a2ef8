// The listener: accepts connections on the server port and gives each a
// thread of its own.
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "baselib/accept_backoff.h"
#include "connection/admission.h"
#include "connhub.h"
#include "installation.h"
#include "platform/heap.h"
#include "service/service_log.h"
#include "worker/worker.h"

namespace connhub::worker {

void serve_connection(cv_net_handle* connection) {
    server_entry(connection);
    clean_glob_thread();
    // What the connection took is free now: its pages go back.
    vx::platform::heap_work_ended();
}

namespace {

void report_accept_trouble(const std::string& line) {
    service::write_service_log("Listener: %s\n", line.c_str());
}

void* connection_thread(void* accepted) {
    serve_connection(static_cast<cv_net_handle*>(accepted));
    return nullptr;
}

// Gives the connection a thread of its own; false when none could be had.
// The thread is made by pthread_create rather than std::thread: a failure
// to start one (likely when descriptors or memory run short) is a return
// code here, not an exception thrown through the thread's own state.
bool start_connection_thread(cv_net_handle* accepted) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        cv_net_free_handle(accepted);
        return false;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    int error = pthread_create(&thread, &attributes, connection_thread, accepted);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        cv_net_free_handle(accepted);
        return false;
    }
    dbg_str("working thread created - 0x%lX\n", static_cast<unsigned long>(thread));
    return true;
}

// Accepts until the listening socket itself fails. Connections beyond the
// server's caps wait in the backlog, and so does the connection at hand
// while descriptors, buffers, memory or threads run short: the listener
// pauses and takes it once resources return.
void serve_accepted(cv_net_handle* listening) {
    vx::net::AcceptBackoff backoff(report_accept_trouble);
    for (;;) {
        wait_for_room_to_accept();
        cv_net_handle* accepted = nullptr;
        if (!cv_net_accept(listening, &accepted)) {
            int error = errno;
            err_clear_error_stack();
            if (backoff.wait_after_failure(error)) continue;
            service::write_service_log("Listener: accept failed (%s); the listener stops\n",
                                       std::strerror(error));
            return;
        }
        if (!start_connection_thread(accepted)) {
            // No thread to be had is a shortage like the others.
            backoff.wait_after_failure(ENOMEM);
            continue;
        }
        backoff.accepted();
    }
}

}  // namespace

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
    // Known now, while descriptors are at hand: a shortage later must
    // still find the log.
    service::start_service_log();
    if (!cv_net_listen(listening, SOMAXCONN)) {
        std::printf("failed to listen \n");
        cv_net_free_handle(listening);
        return 0;
    }
    worker::serve_accepted(listening);
    cv_net_free_handle(listening);
    return 0;
}
