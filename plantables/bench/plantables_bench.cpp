// Scheduler interface client: a job-exists round trip against a raw TCP
// ping-pong of the same bytes on loopback (goal: within 1.5x), and walking
// an enumeration of 10,000 jobs against reading the same text with the cf
// engine alone (goal: within 1.3x).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "baselib.h"
#include "bench_support.h"
#include "plantables.h"

namespace {

// A scheduler that answers the connect and then every request with the
// job-exists answer, until its client goes.
class MiniScheduler {
  public:
    // Order matters here: the environment variable points the registry at the scratch directory
    // before the port is stored, so the value lands there. The thread starts last, when each
    // member it uses is set. Since the socket is already listening, a client may connect before
    // serve() reaches its accept.
    explicit MiniScheduler(std::string enumeration = "")
        : registry_("plantables"), enumeration_(std::move(enumeration)) {
        setenv("VX_REGISTRY_DIR", registry_.path().c_str(), 1);
        cv_net_allocate_handle(CV_NET_TCP, &listener_);
        // Port 0 lets the system pick a free port, so runs do not collide; local_port() reads back
        // the number chosen.
        cv_net_bind(listener_, "127.0.0.1", 0);
        cv_net_listen(listener_, 4);
        port_ = local_port(listener_);
        std::string digits = std::to_string(port_);
        // The size counts the terminating zero of the text: port 40000 is stored as "40000" with
        // size 6.
        new_reg_set_key_value("SOFTWARE\\Vantorix", "ScdServiceName", REG_SZ, digits.c_str(),
                              static_cast<uint32_t>(digits.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        thread_ = std::thread([this] { serve(); });
    }
    // The join returns only after serve() has ended, which normally happens when the client closes
    // its connection. A benchmark must therefore free its session before the scheduler leaves
    // scope. The listener is freed after the join because the thread accepts on it.
    ~MiniScheduler() {
        thread_.join();
        cv_net_free_handle(listener_);
    }

    // The port comes back in network byte order, high byte first: the bytes 0x1F 0x90 become 8080
    // through ntohs.
    static uint16_t local_port(cv_net_handle* handle) {
        int fd = -1;
        cv_net_get_socket(handle, &fd);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

  private:
    // Serves exactly one connection, one request at a time; a second client would wait in the
    // listen queue and never be answered.
    void serve() {
        cv_net_handle* connection = nullptr;
        if (!cv_net_accept(listener_, &connection)) return;
        int fd = -1;
        int on = 1;
        cv_net_get_socket(connection, &fd);
        // Without this, small answers could be held back to be merged with later ones, and the
        // delay would be measured as round-trip time.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        cvm_message* message = nullptr;
        cvm_allocate_handle(&message);
        // One message serves for both directions: it is reset before each receive and again before
        // the answer is built.
        while (cvm_init_handle(message) && cvm_recv(message, connection)) {
            int16_t code = 0;
            // The code is copied out before the reset below, since the choice of answer depends on
            // it.
            cvm_get_code(message, &code);
            cvm_init_handle(message);
            if (code == SA_REQ_CONNECT) {
                cvm_insert_code(message, SA_ANS_STATUS);
                cvm_set_bool(message, 0, 1);
            } else if (code == SA_REQ_ENUM) {
                cvm_insert_code(message, SA_ANS_ENUM);
                cvm_set_bool(message, 1, 1);
                // The text goes out with its explicit length and no terminating zero counted.
                cvm_set_void(message, 2, enumeration_.data(),
                             static_cast<uint32_t>(enumeration_.size()));
            } else {
                // Each code other than connect and enumeration ends up here, so no request is left
                // without an answer.
                cvm_insert_code(message, SA_ANS_JOB_EXISTS);
                cvm_set_bool(message, 1, 1);
                cvm_set_int(message, 2, 1);
            }
            if (!cvm_send(message, connection, 1)) break;
        }
        cvm_free_handle(&message);
        cv_net_free_handle(connection);
    }

    vxbench::ScratchDir registry_;
    std::string enumeration_;
    cv_net_handle* listener_ = nullptr;
    uint16_t port_ = 0;
    std::thread thread_;
};

void BM_JobExistsRoundTrip(benchmark::State& state) {
    // Declared before the session and destroyed at the end of the function, after sa_free_handle
    // has let the serving thread finish. Connecting also happens outside the timed loop, so only
    // the exchange is measured.
    MiniScheduler scheduler;
    sa_session* session = nullptr;
    if (!sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0,
                            nullptr, nullptr, nullptr, nullptr)) {
        state.SkipWithError(err_get_error_msg());
        return;
    }
    int32_t exists = 0;
    for (auto _ : state) {
        if (!sa_job_exists(session, "job_0000000001", &exists)) state.SkipWithError("failed");
    }
    sa_free_handle(&session);
}
BENCHMARK(BM_JobExistsRoundTrip);

// The same exchange as bytes: the request and answer sizes of a job-exists
// round trip (chunk header, checksum, codes and elements).
void BM_RawPingPong(benchmark::State& state) {
    // The sums are 40 bytes for the request and 29 for the answer, both within the 64-byte buffers
    // used below. They have to follow the message layout if that changes, or the comparison loses
    // its meaning.
    constexpr size_t kRequest = 10 + 4 + 2 + 7 + 15 + 2;
    constexpr size_t kAnswer = 10 + 4 + 2 + 4 + 7 + 2;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t length = sizeof address;
    // The address was bound with port 0; the call overwrites it with the port actually given,
    // which the client's connect below needs.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server([&] {
        int peer = accept(listener, nullptr, nullptr);
        char buffer[64] = {};
        for (;;) {
            size_t got = 0;
            // TCP keeps no message boundaries: a 40-byte request may arrive as 25 and then 15
            // bytes, so the loop counts until all of it is in. Each piece overwrites the start of
            // the buffer, as only the number of bytes matters.
            while (got < kRequest) {
                ssize_t n = recv(peer, buffer, kRequest - got, 0);
                // A result of 0 means that the client has closed its end, which is the normal way
                // out of the thread.
                if (n <= 0) {
                    close(peer);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            send(peer, buffer, kAnswer, 0);
        }
    });
    int client = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    char buffer[64] = {};
    for (auto _ : state) {
        send(client, buffer, kRequest, 0);
        size_t got = 0;
        while (got < kAnswer) got += static_cast<size_t>(recv(client, buffer, kAnswer - got, 0));
    }
    // Closing the client ends the server's recv and lets the join return; the listener stays open
    // until then because the thread accepts on it.
    close(client);
    server.join();
    close(listener);
}
BENCHMARK(BM_RawPingPong);

// Builds one section per job, closed by an empty line. For i = 7 it is [enum_ans_7] with "Job
// Id=job_7" and "Job Dir=/var/store/active/job_7"; the other fields are the same for each job.
// Both enumeration benchmarks use the same text, so their times can be compared.
std::string enum_text(int jobs) {
    std::string text;
    for (int i = 0; i < jobs; ++i) {
        std::string n = std::to_string(i);
        text += "[enum_ans_" + n + "]\nJob Id=job_" + n + "\nJob Dir=/var/store/active/job_" + n +
                "\nJob State=100\nJob Retries=0\nJob Location=active\nJob Modification=1700000000"
                "\nJob Type=1\n\n";
    }
    return text;
}

// The outcome is seen in the handle alone, which starts as null; the caller tests it before use.
sa_session* open_session() {
    sa_session* session = nullptr;
    sa_allocate_handle(&session, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, 0, 0, 0,
                       nullptr, nullptr, nullptr, nullptr);
    return session;
}

// The whole client path: the request, the answer's 10,000 sections read
// with hashed look-up, and every entry taken.
void BM_EnumerationWalk(benchmark::State& state) {
    MiniScheduler scheduler(enum_text(10000));
    sa_session* session = open_session();
    if (session == nullptr) {
        state.SkipWithError(err_get_error_msg());
        return;
    }
    for (auto _ : state) {
        // A new context per pass makes each pass pay for the request, the transfer, the reading
        // and the walk.
        sa_enum_context* context = nullptr;
        // The mask 4095 has its twelve low bits set and -1 has all bits set; job id, name and
        // group are left null.
        if (!sa_init_enum_jobs(session, 4095, nullptr, nullptr, -1, nullptr, 0, &context)) {
            state.SkipWithError(err_get_error_msg());
            break;
        }
        sa_job_entry entry{};
        int count = 0;
        while (sa_get_next_job(context, &entry)) ++count;
        if (count != 10000) state.SkipWithError("short enumeration");
        // The texts an entry points to live in the enumeration, so it is released only after the
        // walk.
        sa_free_enum_context(context);
    }
    sa_free_handle(&session);
}
BENCHMARK(BM_EnumerationWalk)->Unit(benchmark::kMillisecond);

// The anchor: the same text read with the cf engine and every field of every
// section read by name.
void BM_EnumerationCfAlone(benchmark::State& state) {
    std::string text = enum_text(10000);
    for (auto _ : state) {
        // A new handle per pass keeps the cost of reading the text inside the measurement.
        conf_handle* handle = nullptr;
        conf_allocate_handle(&handle);
        // Hashing is switched on before the text is read. Fields are looked up by section name, 7
        // for each of 10,000 sections, so a pass makes 70,000 look-ups.
        conf_use_hash_table(handle, 1, 2000);
        conf_read_buffer_to_handle(handle, text.c_str());
        conf_search_context* search = nullptr;
        conf_init_section_search_context(handle, &search);
        const char* section = nullptr;
        int count = 0;
        // Both tests are needed: the call can succeed and still hand back a null section, which
        // ends the walk.
        while (conf_get_next_section(search, &section) && section != nullptr) {
            char* value = nullptr;
            int32_t number = 0;
            // Three texts here and four numbers below match the seven members of sa_job_entry, so
            // the anchor reads the same fields as the client's walk.
            for (const char* name : {"Job Id", "Job Dir", "Job Location"})
                conf_get_string_field(handle, section, name, &value);
            for (const char* name : {"Job State", "Job Retries", "Job Modification", "Job Type"})
                conf_get_int_field(handle, section, name, &number);
            ++count;
        }
        benchmark::DoNotOptimize(count);
        conf_free_search_context(search);
        conf_free_handle(&handle);
    }
}
BENCHMARK(BM_EnumerationCfAlone)->Unit(benchmark::kMillisecond);

}  // namespace
