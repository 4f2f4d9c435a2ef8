// The interface server's dispatch on arbitrary messages. The first byte
// chooses whether the session has connected (as the caller's own user)
// and may write on a root-owned socket; the rest, sealed with a correct
// checksum, is the request the peer has already sent.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_harness.h"
#include "keytables.h"
#include "server/server.h"

namespace {

// An installation of the fuzzer's own, removed when the run ends.
void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string base = vxfuzz::scratch_dir("sched");
    setenv("VX_REGISTRY_DIR", (base + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (base + "/run").c_str(), 1);
    for (const char* dir : {"/registry", "/run", "/config", "/logs", "/controller",
                            "/controller/scheduler", "/controller/scheduler/private",
                            "/controller/scheduler/active", "/controller/scheduler/archive",
                            "/controller/scheduler/submit", "/controller/scheduler/tmp"})
        mkdir((base + dir).c_str(), 0700);
    new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, base.c_str(),
                          static_cast<uint32_t>(base.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
    keytables_names_clean();
    cconf_init(100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > 16384) return 0;
    set_up_once();
    uint32_t reg = 0;
    buffer_crc(&reg, nullptr, 0);
    uint32_t crc = buffer_crc(&reg, bytes + 1, static_cast<unsigned int>(size - 1));
    std::vector<unsigned char> body = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    body.insert(body.end(), bytes + 1, bytes + size);

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    cv_net_handle* peer = nullptr;
    cvm_message* request = nullptr;
    cv_net_allocate_handle(CV_NET_TCP, &peer);
    cv_net_override_socket(peer, ends[1]);
    cv_net_set_send_timeout(peer, vxfuzz::kIoTimeoutSeconds);
    jobplanner::Session session;
    cv_net_allocate_handle(CV_NET_TCP, &session.connection);
    cv_net_override_socket(session.connection, ends[0]);
    // As the server sets them on a real session: a request that waits for
    // more from the peer, or an answer the peer does not take, times out.
    cv_net_set_recv_timeout(session.connection, vxfuzz::kIoTimeoutSeconds);
    cv_net_set_send_timeout(session.connection, vxfuzz::kIoTimeoutSeconds);
    session.fd = ends[0];
    cvm_allocate_handle(&session.message);
    session.connected = (bytes[0] & 1) != 0;
    session.root_peer = (bytes[0] & 2) != 0;
    session.user.name = "root";
    session.user.has_name = true;
    jobplanner::ServerState server;
    if (cvm_read_message_to_handle(&request, body.data(), static_cast<uint32_t>(body.size())) &&
        cvm_send(request, peer, 0)) {
        // The request is all the peer sends; what the server answers, of
        // any size, is read and dropped.
        shutdown(ends[1], SHUT_WR);
        vxfuzz::Drain answers(ends[1]);
        jobplanner::sas_dispatch(&server, &session);
        answers.stop();
    }
    cvm_free_handle(&request);
    jobplanner::free_session(&session);
    cv_net_free_handle(peer);
    err_clear_error_stack();
    return 0;
}
