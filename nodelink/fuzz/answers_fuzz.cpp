// The answer readers of the client library on arbitrary answers. The first
// byte chooses the operation; the rest is the answer's body, sealed with a
// correct checksum, which a peer thread sends back over a socket pair for
// every request the operation makes.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_harness.h"
#include "keytables.h"
#include "nodelink_internal.h"

namespace {

constexpr size_t kMaxBody = 30000;

// The peer thread outlives main(): what it reads is never destroyed, so
// the exit's destructors cannot pull it from under a request in flight.
std::mutex& g_mutex = *new std::mutex;
std::vector<unsigned char>& g_answer =
    *new std::vector<unsigned char>;  // sealed: checksum and body
std::string& g_dir = *new std::string;
// Where the peer receives the attachments of the client's requests.
std::string& g_received = *new std::string;
nodelink_session* g_session = nullptr;

std::vector<unsigned char> seal(const uint8_t* body, size_t size) {
    std::vector<unsigned char> sealed(4 + size);
    if (size > 0) std::memcpy(sealed.data() + 4, body, size);
    uint32_t reg = 0;
    buffer_crc(&reg, nullptr, 0);
    uint32_t crc = buffer_crc(&reg, sealed.data() + 4, static_cast<unsigned>(size));
    for (int i = 0; i < 4; ++i) sealed[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return sealed;
}

bool send_sealed(cv_net_handle* net, const std::vector<unsigned char>& sealed) {
    cvm_message* m = nullptr;
    bool ok = cvm_read_message_to_handle(&m, sealed.data(), static_cast<uint32_t>(sealed.size())) &&
              cvm_send(m, net, 0);
    cvm_free_handle(&m);
    return ok;
}

// The connection server unlinks each attachment a request brought once its
// handler has read it; the peer reads none, so it empties the folder they
// arrive in after every request.
void remove_received_files() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_received, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// Answers every request with the current answer; an answer that begins
// with a keep-alive is followed by a failed answer, so the client stops.
void peer(cv_net_handle* net) {
    static const uint8_t kFailed[] = {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00};
    for (;;) {
        cvm_message* request = nullptr;
        cvm_allocate_handle(&request);
        cvm_set_temp_dir(request, g_received.c_str());
        bool ok = cvm_recv(request, net);
        uint32_t attachments = 0;
        cvm_get_number_of_attachments(request, &attachments);
        cvm_free_handle(&request);
        if (attachments > 0) remove_received_files();
        if (!ok) return;
        std::vector<unsigned char> answer;
        {
            std::lock_guard<std::mutex> hold(g_mutex);
            answer = g_answer;
        }
        if (!send_sealed(net, answer)) return;
        if (answer.size() >= 6 && answer[4] == 0x06 && answer[5] == 0x40)
            send_sealed(net, seal(kFailed, sizeof kFailed));
    }
}

void write_file(const std::string& path, const char* text) {
    std::ofstream(path) << text;
}

void set_up() {
    g_dir = vxfuzz::scratch_dir("nodelink");
    g_received = g_dir + "/received";
    if (mkdir(g_received.c_str(), 0700) != 0) std::abort();
    setenv("VX_REGISTRY_DIR", (g_dir + "/registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", (g_dir + "/run").c_str(), 1);
    nodelink_init();
    keytables_set_alternative_root_dir(g_dir.c_str());
    write_file(g_dir + "/list", "ignore_all_delete_errors\n/a\n");
    write_file(g_dir + "/ask", "I os_type\n");

    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    cv_net_handle* client = nullptr;
    cv_net_handle* server = nullptr;
    cv_net_allocate_handle(CV_NET_TCP, &client);
    cv_net_allocate_handle(CV_NET_TCP, &server);
    cv_net_override_socket(client, pair[0]);
    cv_net_override_socket(server, pair[1]);
    // An operation that waits for more answers than the peer gives, or a
    // peer whose answers are not read, fails on a time-out instead of
    // hanging; the peer itself waits for requests as long as the run lasts.
    cv_net_set_recv_timeout(client, vxfuzz::kIoTimeoutSeconds);
    cv_net_set_send_timeout(client, vxfuzz::kIoTimeoutSeconds);
    cv_net_set_send_timeout(server, vxfuzz::kIoTimeoutSeconds);
    std::thread(peer, server).detach();

    g_session = nodelink_allocate_session(1);
    if (g_session == nullptr) std::abort();
    nodelink_set_session_temp_dir(g_session, g_dir.c_str());
    g_session->net = client;
    g_session->socket_open = 1;
}

// Keeps the session usable whatever the answer did to it.
void reset_session() {
    g_session->connected = 1;
    g_session->major = 2;
    g_session->minor = 27;
}

void run(int operation) {
    nodelink_session* s = g_session;
    std::string local = g_dir + "/local";
    int flag = 0;
    int state = 0;
    int status = 0;
    char* text = nullptr;
    char buffer[64] = "";  // sent as a text by the calls that take it in and out
    void* data = nullptr;
    switch (operation) {
        case 0: {
            std::vector<unsigned char> sealed;
            {
                std::lock_guard<std::mutex> hold(g_mutex);
                sealed = g_answer;
            }
            cvm_message* m = nullptr;
            if (cvm_read_message_to_handle(&m, sealed.data(),
                                           static_cast<uint32_t>(sealed.size()))) {
                nodelink::read_logon_answer(s, m);
            }
            cvm_free_handle(&m);
            break;
        }
        case 1:
            nodelink_file_exist(s, "/r", &flag);
            break;
        case 2:
            nodelink_get_file(s, "/r", local.c_str(), 1);
            break;
        case 3:
            nodelink_delete_file_list(s, (g_dir + "/list").c_str(), local.c_str(), "/r/report");
            break;
        case 4:
            nodelink_mkdir_list(s, (g_dir + "/list").c_str(), 0, 0, 0, 7, local.c_str());
            break;
        case 5:
            nodelink_inquire(s, (g_dir + "/ask").c_str(), local.c_str());
            break;
        case 6:
            nodelink_execute(s, "/bin/x", nullptr, 1, "/r/log", local.c_str());
            break;
        case 7:
            if (nodelink_execute_internal_image(s, 3, nullptr, 0, nullptr, nullptr, &text))
                nodelink_free_buffer(text);
            break;
        case 8:
            if (nodelink_check_vx_async_execute(s, "id", 3, "/r/exit", &state, &status, &text))
                nodelink_free_buffer(text);
            break;
        case 9: {
            char path[] = "/r/f";
            nodelink_run_internal_function(s, 15, 3, path, 0, 3, buffer, sizeof buffer, 1, &status,
                                           0, 1, &flag, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                                           0);
            break;
        }
        case 10:
            nodelink_get_reg_key_value(s, "K", buffer, sizeof buffer, 0);
            break;
        case 11:
            nodelink_is_allowing_iis_metabase(s, &flag);
            break;
        case 12:
            if (nodelink_get_security(s, "/r/f", "DACL", &data, &status)) cv_free(&data);
            break;
        case 13:
            if (nodelink_check_mc_process(s, "id", "/r", &state, &status, &text))
                nodelink_free_buffer(text);
            break;
        case 14:
            nodelink_get_file_in_place(s, "/r/f", local.c_str(), 0);
            break;
        default: {
            char list[] = "/r/list";
            std::string report = g_dir + "/report";
            nodelink_run_internal_function(s, 9, 3, list, 0, 0, nullptr, 0, 0, nullptr, 0, 0,
                                           nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 3,
                                           report.data(), 0);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    if (size < 1 || size - 1 > kMaxBody) return 0;
    {
        std::lock_guard<std::mutex> hold(g_mutex);
        g_answer = seal(data + 1, size - 1);
    }
    reset_session();
    run(data[0] % 16);
    err_clear_error_stack();
    return 0;
}
