// The client's answer readers on arbitrary answers. The first byte chooses
// the call; the rest, sealed with a correct checksum, is the answer that
// the "scheduler" has already queued on the session's connection.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "fuzz_harness.h"
#include "plantables_internal.h"

namespace {

// The remainder spreads all 256 byte values over twelve calls: 0 to 10 have their own case and 11
// takes the default, so byte 23 reaches sa_is_bp_set and byte 24 sa_submit again.
void call(sa_session* session, uint8_t selector) {
    char buffer[64];
    int32_t number = 0;
    char* text = nullptr;
    int32_t length = 0;
    switch (selector % 12) {
        case 0:
            sa_submit(session, "x", 1, nullptr, buffer, sizeof buffer, 0);
            break;
        case 1:
            sa_control(session, "x", 1, &text);
            break;
        case 2:
            sa_get_job_state(session, "j", &number);
            break;
        case 3:
            sa_job_exists(session, "j", &number);
            break;
        case 4:
            sa_get_job_dir(session, "j", buffer, sizeof buffer);
            break;
        case 5:
            sa_sanity_check(session, 1, 3, 1, "v", 1, ".submit", buffer, sizeof buffer, &number);
            break;
        case 6:
            sa_create_group(session, "a", "b", buffer, sizeof buffer);
            break;
        case 7: {
            // The name starts as null, so the release below has a defined value even when the call
            // stores nothing.
            sa_last_bp record{nullptr, 0};
            sa_get_job_last_reported_bp(session, "j", &record);
            sa_free(&record.name);
            break;
        }
        case 8: {
            sa_enum_context* context = nullptr;
            if (sa_init_enum_jobs(session, 4095, nullptr, nullptr, -1, nullptr, 0, &context) &&
                context != nullptr) {
                sa_job_entry entry{};
                // The bound of 64 entries keeps a run short when an answer holds many sections.
                for (int i = 0; i < 64 && sa_get_next_job(context, &entry); ++i) {
                }
            }
            sa_free_enum_context(context);
            break;
        }
        case 9:
            sa_get_sched_details(session, "j", nullptr, 1, &number, &text, &length);
            break;
        case 10: {
            int32_t low = 0, high = 0;
            sa_query_perform_data(session, "q", &low, &high, &text, &number);
            break;
        }
        default:
            sa_is_bp_set(session, "j", "b", &number);
            break;
    }
    // Releases the text that the control, details and performance calls may have stored; for the
    // other cases it is still null.
    sa_free(&text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // One byte is needed for the selector. An input of just that byte is valid and gives an answer
    // made of the checksum alone.
    if (size < 1 || size > 16384) return 0;
    uint32_t reg = 0;
    // The call on no bytes prepares the register; the next one runs over the answer, leaving out
    // the selector byte.
    buffer_crc(&reg, nullptr, 0);
    uint32_t crc = buffer_crc(&reg, bytes + 1, static_cast<unsigned int>(size - 1));
    // The checksum goes first, high byte first: 0x11223344 becomes 11 22 33 44, followed by the
    // answer's bytes.
    std::vector<unsigned char> body = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    body.insert(body.end(), bytes + 1, bytes + size);

    int ends[2];
    // A connected pair stands in for the TCP connection: the session gets ends[0] and the
    // scheduler's side ends[1].
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    cv_net_handle* scheduler_end = nullptr;
    cvm_message* answer = nullptr;
    // The session is put together by hand on the stack, so no connect exchange takes place and its
    // parts are released one by one at the end.
    sa_session session;
    cv_net_allocate_handle(CV_NET_TCP, &scheduler_end);
    cv_net_override_socket(scheduler_end, ends[1]);
    cv_net_allocate_handle(CV_NET_TCP, &session.connection);
    cv_net_override_socket(session.connection, ends[0]);
    cv_net_set_recv_timeout(session.connection, vxfuzz::kIoTimeoutSeconds);
    cv_net_set_send_timeout(session.connection, vxfuzz::kIoTimeoutSeconds);
    cvm_allocate_handle(&session.message);
    // Input that cannot be read as a message or sent skips the call and goes straight to the
    // clean-up. Queuing the answer before the request is made means no scheduler thread has to
    // reply.
    if (cvm_read_message_to_handle(&answer, body.data(), static_cast<uint32_t>(body.size())) &&
        cvm_send(answer, scheduler_end, 0)) {
        // Only the sending direction is closed: a client that reads past the answer sees the end
        // of the stream instead of waiting for its timeout, while ends[1] can still receive
        // requests.
        shutdown(ends[1], SHUT_WR);       // the answer is all there is
        vxfuzz::Drain requests(ends[1]);  // what the calls send is read and dropped
        call(&session, bytes[0]);
        // The drain works on ends[1], so it is stopped before the handle holding that socket is
        // freed.
        requests.stop();
    }
    cvm_free_handle(&answer);
    cvm_free_handle(&session.message);
    std::free(session.last_error);
    cv_net_free_handle(session.connection);
    cv_net_free_handle(scheduler_end);
    return 0;
}
