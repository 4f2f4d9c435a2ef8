// Outside frames through the network layer and the message readers: the
// bytes arrive on a socket the engine reads as its connection.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "baselib.h"
#include "core/error_h.h"
#include "core/m_type.h"
#include "fuzz_harness.h"
#include "wire/buffers.h"
#include "wire/messages.h"
#include "wire/network.h"
#include "xferengine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = xferengine_startup() != 0;
    (void)started;
    if (size > 60000) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    int buffer = 256 * 1024;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ssize_t sent = send(fds[1], data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(fds[1], SHUT_WR);
    // Whatever the engine answers is read and dropped: an answer larger
    // than the socket's buffer must not block the run.
    vxfuzz::Drain answers(fds[1]);
    vxfuzz::set_io_timeouts(fds[0]);
    init_error_handler(-1);
    // The first byte chooses the side: the slave reads any request, the
    // master waits for answers.
    m_set_mode(size > 0 && (data[0] & 1) ? zl::kModeSlave : zl::kModeMaster);
    zl::zl_msg_init_layer();
    try {
        zl::net_adopt_socket(fds[0], nullptr);
        if (sent > 0) {
            for (int i = 0; i < 8; ++i)
                zl::get_protocol_msg(zl::kMsgAnyCode, zl::bu_net_buf(nullptr));
        }
    } catch (const zl::RunEnded&) {
    }
    zl::close_connection();
    zl::err_leave_run();
    answers.stop();
    close(fds[1]);
    err_clear_error_stack();
    return 0;
}
