// Network messages: encoding and decoding a 1,000-element message, and a
// file attachment over loopback, plain and under TLS, against a plain TCP
// copy of the same file (goals: plain within 10% of the copy, TLS within
// 25%). Every transfer reads the file and writes the received bytes to a
// file, as the attachment path does.
//
// A stream under TLS, as the connection server's relay reads an express
// client's large file (4 MiB writes, reads of up to 1 MiB), counts the
// CPU time each end spends on a GiB: on a loaded machine those stay put
// while the rates move.
//
// Files live in /dev/shm where it exists, so that the disk is not what is
// measured. The attachment is 1 GiB; VX_BENCH_ATTACHMENT_MB sets another size:
//   VX_BENCH_ATTACHMENT_MB=64 build/bench/net_bench --benchmark_min_time=0.1
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"

namespace {

namespace fs = std::filesystem;

// Times encoding and decoding of a message in memory, then moves one source file over loopback as
// a raw copy, as a message attachment and as an attachment under TLS; a further benchmark streams
// generated blocks under TLS. A shared workspace supplies the file, certificate and key. Each
// transfer opens its own connection, sends from a second thread and receives on the benchmark's
// thread. The thread is needed because a sender blocks once the socket buffers are full, so one
// thread doing both ends in turn would hang.
constexpr int kElements = 1000;

void build_message(cvm_message* message) {
    static const unsigned char blob[64] = {};
    for (int i = 0; i < kElements; ++i) {
        auto code = static_cast<int16_t>(i);
        // Four types take turns, 250 elements each. BM_DecodeMessage repeats this pattern, so the
        // two switches must change together.
        switch (i % 4) {
            case 0:
                cvm_set_int(message, code, static_cast<uint32_t>(i));
                break;
            case 1:
                cvm_set_string(message, code, "a file name of ordinary length.txt");
                break;
            case 2:
                cvm_set_void(message, code, blob, sizeof blob);
                break;
            default:
                // Only odd i reach this case, so the flag is always 1.
                cvm_set_bool(message, code, i & 1);
                break;
        }
    }
    cvm_insert_code(message, CVM_END_CODE);
    // Signing comes last, after the end code, when the content is complete.
    cvm_sign_message(message);
}

void BM_EncodeMessage(benchmark::State& state) {
    cvm_message* message = nullptr;
    cvm_allocate_handle(&message);
    for (auto _ : state) {
        // Starts the message over, so each pass builds the same 1,000 elements instead of
        // appending to the last ones.
        cvm_init_handle(message);
        build_message(message);
    }
    uint32_t size = 0;
    // Every pass builds the same message, so the size of the last one holds for all of them.
    cvm_get_size(message, &size);
    state.SetBytesProcessed(state.iterations() * int64_t{size});
    cvm_free_handle(&message);
}
BENCHMARK(BM_EncodeMessage);

void BM_DecodeMessage(benchmark::State& state) {
    cvm_message* built = nullptr;
    cvm_allocate_handle(&built);
    build_message(built);
    const void* body = nullptr;
    uint32_t size = 0;
    // The body is read through this pointer in every pass, so the built message is freed only
    // after the loop.
    cvm_get_message_ptr(built, &body);
    cvm_get_size(built, &size);
    for (auto _ : state) {
        cvm_message* message = nullptr;
        cvm_read_message_to_handle(&message, body, size);
        uint32_t value = 0;
        int flag = 0;
        char text[64];
        void* data = nullptr;
        for (int i = 0; i < kElements; ++i) {
            int16_t code = 0;
            // Elements are read in the order they were written: first the code, then the value
            // with the getter of the matching type.
            cvm_get_code(message, &code);
            switch (i % 4) {
                case 0:
                    cvm_get_int(message, &value);
                    break;
                case 1:
                    // The text has 34 characters and fits the 64-byte buffer with its terminator.
                    cvm_get_string_noalloc(message, text, sizeof text);
                    break;
                case 2:
                    cvm_get_void(message, &data, &value);
                    // The getter hands over an allocation that the caller frees, so its cost
                    // counts as part of decoding.
                    cv_free(&data);
                    break;
                default:
                    cvm_get_bool(message, &flag);
                    break;
            }
        }
        benchmark::DoNotOptimize(value);
        cvm_free_handle(&message);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{size});
    cvm_free_handle(&built);
}
BENCHMARK(BM_DecodeMessage);

// ---- transfers over loopback ------------------------------------------------

struct Workspace {
    std::string dir;
    std::string source;
    std::string cert;
    std::string key;
    // Size of the source file, which is also the amount each transfer moves and the base of the
    // reported rates.
    uint64_t bytes = 0;
};

// Makes a self-signed certificate with a fresh P-256 key and writes both as PEM files, because the
// TLS handles take file names.
void make_certificate(const Workspace& space) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until a day from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
    // The issuer equals the subject, which makes it self-signed. This must precede X509_sign, as
    // the signature covers the names.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen(space.cert.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(space.key.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// One work directory for the run, with the source file and a certificate.
const Workspace& workspace() {
    static const Workspace& space = *[] {
        auto* made = new Workspace();
        const char* mb = std::getenv("VX_BENCH_ATTACHMENT_MB");
        // Megabytes to bytes: a setting of 64 gives 64 << 20 = 67108864.
        made->bytes = (mb != nullptr ? std::strtoull(mb, nullptr, 10) : 1024) << 20;
        // Memory-backed when there is such a place: the disk is not measured.
        fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "vxnetbench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable string and not a
        // constant.
        made->dir = mkdtemp(pattern.data());
        made->source = made->dir + "/source";
        made->cert = made->dir + "/cert.pem";
        made->key = made->dir + "/key.pem";
        std::vector<unsigned char> block(1 << 20);
        // The multiplication comes before the shift, so bytes are taken from the middle of the
        // product: 0 for i = 0, 239 for i = 1.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 2654435761u >> 11);
        FILE* out = std::fopen(made->source.c_str(), "w");
        for (uint64_t written = 0; written < made->bytes; written += block.size()) {
            std::fwrite(block.data(), 1, std::min<uint64_t>(block.size(), made->bytes - written),
                        out);
        }
        std::fclose(out);
        make_certificate(*made);
        // The workspace object is never deleted, so its path can still be read when this handler
        // runs at exit.
        std::atexit([] { fs::remove_all(workspace().dir); });
        return made;
    }();
    return space;
}

// A connected pair of TCP handles within this process. It owns both and frees them when it goes
// out of scope, so it is passed by reference; a copy would free the same handles again.
struct Link {
    cv_net_handle* client = nullptr;
    cv_net_handle* server = nullptr;
    Link() {
        cv_net_handle* listener = nullptr;
        cv_net_allocate_handle(CV_NET_TCP, &listener);
        // Port 0 lets the system choose a free port; getsockname then tells which one, in network
        // byte order.
        cv_net_bind(listener, "127.0.0.1", 0);
        cv_net_listen(listener, 1);
        int fd = -1;
        cv_net_get_socket(listener, &fd);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        cv_net_remote_info info{"127.0.0.1", nullptr, ntohs(address.sin_port)};
        cv_net_allocate_handle(CV_NET_TCP, &client);
        cv_net_set_remote_info(client, 0, &info);
        // Connecting before accepting works on one thread because the kernel completes the
        // connection into the listener's backlog.
        cv_net_connect(client);
        cv_net_accept(listener, &server);
        cv_net_free_handle(listener);
    }
    ~Link() {
        cv_net_free_handle(client);
        cv_net_free_handle(server);
    }
};

void BM_RawTcpCopy(benchmark::State& state) {
    const Workspace& space = workspace();
    std::string target = space.dir + "/raw";
    for (auto _ : state) {
        Link link;
        int out_fd = -1;
        int in_fd = -1;
        // Takes the bare sockets out of the handles, so the copy uses plain system calls while the
        // connection is made as in the other benchmarks.
        cv_net_get_socket(link.client, &out_fd);
        cv_net_get_socket(link.server, &in_fd);
        std::thread sender([&] {
            std::vector<char> block(32768);
            int file = open(space.source.c_str(), O_RDONLY | O_CLOEXEC);
            ssize_t n = 0;
            while ((n = read(file, block.data(), block.size())) > 0)
                send(out_fd, block.data(), static_cast<size_t>(n), MSG_NOSIGNAL);
            close(file);
            // Closing the sending direction makes recv return 0 at the end of the data; without it
            // the loop below would wait forever.
            shutdown(out_fd, SHUT_WR);
        });
        std::vector<char> block(32768);
        int file = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ssize_t n = 0;
        while ((n = recv(in_fd, block.data(), block.size(), 0)) > 0) {
            if (write(file, block.data(), static_cast<size_t>(n)) != n)
                state.SkipWithError("write failed");
        }
        close(file);
        // The thread uses the link's socket, so it must finish before the link is destroyed at the
        // end of the pass.
        sender.join();
        std::remove(target.c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(space.bytes));
}
// Real time is used as the sending half runs on another thread, which this thread's CPU time would
// miss.
BENCHMARK(BM_RawTcpCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void send_and_receive(benchmark::State& state, Link& link) {
    const Workspace& space = workspace();
    cvm_message* out = nullptr;
    cvm_message* in = nullptr;
    cvm_allocate_handle(&out);
    cvm_allocate_handle(&in);
    // Puts the received file in the workspace, next to the source, so both are on the same file
    // system.
    cvm_set_temp_dir(in, space.dir.c_str());
    cvm_set_att(out, 1, space.source.c_str(), 1);
    int sent = 0;
    // The thread writes sent, which is read only after the join.
    std::thread sender([&] { sent = cvm_send(out, link.client, 1); });
    int received = cvm_recv(in, link.server);
    sender.join();
    if (!sent || !received) state.SkipWithError(err_get_error_msg());
    int16_t code = 0;
    char* name = nullptr;
    // The code is read first to move on to the attachment element, as in decoding.
    cvm_get_code(in, &code);
    // Deletes the received file at once, so repeated passes do not pile up copies of up to the
    // full size.
    if (cvm_get_att(in, &name, nullptr)) std::remove(name);
    cv_free(&name);
    cvm_free_handle(&out);
    cvm_free_handle(&in);
}

void BM_AttachmentPlain(benchmark::State& state) {
    for (auto _ : state) {
        Link link;
        send_and_receive(state, link);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(workspace().bytes));
}
BENCHMARK(BM_AttachmentPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

// A TLS session on the link: ends[0] the client's, ends[1] the server's.
bool start_tls(const Workspace& space, Link& link, cve_ssl_handle* ends[2]) {
    for (int i = 0; i < 2; ++i) {
        cve_allocate_ssl_handle(&ends[i]);
        cve_set_ca_file(ends[i], space.cert.c_str());
    }
    // The client does not check the server's certificate; only the server's end gets a certificate
    // and key.
    cve_set_verify_mode(ends[0], CVE_VERIFY_NONE);
    cve_set_certificate_file(ends[1], space.cert.c_str());
    cve_set_private_key(ends[1], space.key.c_str(), nullptr);
    cve_init_ssl_handle(ends[0]);
    cve_init_ssl_handle(ends[1]);
    // A handshake needs both ends to answer each other, so the server's half runs on its own
    // thread.
    std::thread server([&] { cve_accept(ends[1], link.server); });
    int connected = cve_connect(ends[0], link.client);
    server.join();
    return connected != 0;
}

// CPU time used by the calling thread alone. Only differences are meaningful, and both readings
// must come from the thread being measured.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_TlsStream(benchmark::State& state) {
    const Workspace& space = workspace();
    double sender_cpu = 0, receiver_cpu = 0;
    for (auto _ : state) {
        Link link;
        cve_ssl_handle* ends[2] = {};
        if (!start_tls(space, link, ends)) state.SkipWithError(err_get_error_msg());
        std::thread sender([&] {
            std::vector<unsigned char> block(4u << 20);
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 131);
            // Read after the block is filled, so that neither preparation nor the handshake counts
            // as sending cost.
            double started = thread_seconds();
            for (uint64_t sent = 0; sent < space.bytes; sent += block.size()) {
                int size = static_cast<int>(std::min<uint64_t>(block.size(), space.bytes - sent));
                if (!cve_send(ends[0], block.data(), size, nullptr)) break;
            }
            // Written on the sender thread and read after the loop; the join in each pass makes
            // that orderly.
            sender_cpu += thread_seconds() - started;
        });
        std::vector<char> buffer(1u << 20);
        double started = thread_seconds();
        for (uint64_t received = 0; received < space.bytes;) {
            int count = 0;
            // A read may return less than the buffer holds, so the loop adds up the counts until
            // the full size has arrived.
            if (!cve_recv_some(ends[1], buffer.data(), static_cast<int>(buffer.size()), &count) ||
                count <= 0) {
                state.SkipWithError("the stream ended early");
                break;
            }
            received += static_cast<uint64_t>(count);
        }
        receiver_cpu += thread_seconds() - started;
        sender.join();
        for (auto* end : ends) cve_free_ssl_handle(end);
    }
    // GiB moved over all passes, as the CPU sums cover all passes too: 64 MiB is 0.0625, and ten
    // passes make 0.625.
    double gib = static_cast<double>(space.bytes) / (1u << 30) * static_cast<double>(state.iterations());
    state.counters["sender_cpu_s_per_GiB"] = sender_cpu / gib;
    state.counters["receiver_cpu_s_per_GiB"] = receiver_cpu / gib;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(space.bytes));
}
BENCHMARK(BM_TlsStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AttachmentTls(benchmark::State& state) {
    const Workspace& space = workspace();
    for (auto _ : state) {
        Link link;
        cve_ssl_handle* ends[2] = {};
        if (!start_tls(space, link, ends)) state.SkipWithError(err_get_error_msg());
        // Same order as ends, so index i pairs each connection with its own TLS session.
        cv_net_handle* nets[2] = {link.client, link.server};
        for (int i = 0; i < 2; ++i) {
            cv_net_set_hook_data(nets[i], ends[i]);
            cv_net_set_hook_routine(nets[i], CV_NET_HOOK_SEND, cve_hook_send);
            cv_net_set_hook_routine(nets[i], CV_NET_HOOK_RECV, cve_hook_recv);
            // Hooks are switched on after the handshake, which ran on the bare link, and once
            // their data and routines are in place. From here cvm_send and cvm_recv go through TLS
            // with no change to send_and_receive.
            cv_net_set_hook_state(nets[i], 1);
        }
        send_and_receive(state, link);
        // The sessions go before the link, whose destructor frees the connections at the end of
        // the pass.
        for (auto* end : ends) cve_free_ssl_handle(end);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(space.bytes));
}
BENCHMARK(BM_AttachmentTls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
