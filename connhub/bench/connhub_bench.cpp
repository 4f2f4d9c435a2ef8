// The connection server against the plain work it wraps: a hello round
// trip against a raw loopback exchange of the same sizes, files of a
// gibibyte against a socket copy, a 1% correction against a whole put, an
// unchanged job-list refresh of 2,000 jobs against the first full list and
// against reading the job files directly, the details of a 200-edge
// distribution against reading its edge files, a full ring of performance
// samples against reading the ring file, a files list of a 100,000-entry
// tree against find, and a 200-file container stored and fetched against
// cp -r.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "baselib.h"
#include "connhub.h"
#include "keytables.h"
#include "scheduler_stub.h"

namespace {

namespace fs = std::filesystem;

// An installation of the benchmark's own and a server on a loopback port.
struct Rig {
    std::string root;
    int listening = -1;
    uint16_t port = 0;
    std::thread acceptor;

    Rig() {
        char pattern[] = "/tmp/connhub-bench-XXXXXX";
        root = mkdtemp(pattern);
        for (const char* part : {"registry", "run", "config/SSL", "logs", "temp", "controller"})
            fs::create_directories(root + "/" + part);
        setenv("VX_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", (root + "/run").c_str(), 1);
        new_reg_set_key_value("SOFTWARE\\Vantorix", "RootDir", REG_SZ, root.c_str(),
                              static_cast<uint32_t>(root.size() + 1), REG_ROOT_LOCAL_MACHINE, 0);
        std::ofstream(root + "/config/server.conf") << "[Vantorix Server]\nUse SSL=1\n";
        listening = listen_on_loopback(&port);
        acceptor = std::thread([this] {
            for (;;) {
                int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) return;
                cv_net_handle* handle = nullptr;
                cv_net_allocate_handle(CV_NET_TCP, &handle);
                cv_net_override_socket(handle, fd);
                std::thread([handle] { server_entry(handle); }).detach();
            }
        });
    }
    ~Rig() {
        shutdown(listening, SHUT_RDWR);
        acceptor.join();
        close(listening);
        fs::remove_all(root);
    }

    static int listen_on_loopback(uint16_t* port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 64);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        *port = ntohs(address.sin_port);
        return fd;
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

uint32_t sent_size = 0;
uint32_t answer_size = 0;

void BM_HelloRoundTrip(benchmark::State& state) {
    cv_net_handle* client = nullptr;
    cv_net_remote_info info{"127.0.0.1", nullptr, rig().port};
    cv_net_allocate_handle(CV_NET_TCP, &client);
    cv_net_set_remote_info(client, 0, &info);
    if (!cv_net_connect(client)) {
        state.SkipWithError("cannot connect");
        return;
    }
    // As the client library does.
    int socket = -1;
    int on = 1;
    cv_net_get_socket(client, &socket);
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    cvm_message* request = nullptr;
    cvm_message* answer = nullptr;
    cvm_allocate_handle(&request);
    cvm_allocate_handle(&answer);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 5);
        cvm_insert_code(request, 52);
        if (!cvm_send(request, client, 1) || !cvm_recv(answer, client)) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    cvm_get_size(request, &sent_size);
    cvm_get_size(answer, &answer_size);
    cvm_free_handle(&request);
    cvm_free_handle(&answer);
    cv_net_free_handle(client);
}
BENCHMARK(BM_HelloRoundTrip);

// The same bytes each way over a plain socket, echoed by a thread.
void BM_RawRoundTrip(benchmark::State& state) {
    // The message layer sends a 10-byte chunk header before each body.
    size_t out = sent_size != 0 ? sent_size + 10 : 24;
    size_t back = answer_size != 0 ? answer_size + 10 : 20;
    uint16_t port = 0;
    int listening = Rig::listen_on_loopback(&port);
    std::thread echo([&] {
        int fd = accept(listening, nullptr, nullptr);
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> in(out);
        std::vector<char> reply(back, 'a');
        for (;;) {
            size_t got = 0;
            while (got < out) {
                ssize_t n = recv(fd, in.data() + got, out - got, 0);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            send(fd, reply.data(), back, MSG_NOSIGNAL);
        }
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> request(out, 'q');
    std::vector<char> reply(back);
    for (auto _ : state) {
        send(fd, request.data(), out, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < back) got += static_cast<size_t>(recv(fd, reply.data() + got, back - got, 0));
    }
    close(fd);
    echo.join();
    close(listening);
}
BENCHMARK(BM_RawRoundTrip);

// ---- files of a gibibyte ------------------------------------------------

constexpr int64_t kBigFile = int64_t{1} << 30;

std::string big_file() {
    static std::string path = [] {
        std::string name = rig().root + "/big.bin";
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
        FILE* file = std::fopen(name.c_str(), "wb");
        for (int64_t written = 0; written < kBigFile; written += block.size()) {
            block[0] = static_cast<char>(written >> 20);
            std::fwrite(block.data(), 1, block.size(), file);
        }
        std::fclose(file);
        return name;
    }();
    return path;
}

// A connected, logged-on client of the rig's server.
cv_net_handle* logged_on_client() {
    cv_net_handle* client = nullptr;
    cv_net_remote_info info{"127.0.0.1", nullptr, rig().port};
    cv_net_allocate_handle(CV_NET_TCP, &client);
    cv_net_set_remote_info(client, 0, &info);
    if (!cv_net_connect(client)) return nullptr;
    int socket = -1;
    int on = 1;
    cv_net_get_socket(client, &socket);
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    cvm_message* message = nullptr;
    cvm_allocate_handle(&message);
    cvm_insert_code(message, 5);
    cvm_insert_code(message, 50);
    cvm_set_int(message, 120, 128);
    cvm_set_string(message, 100, "root");
    // A client of this version: its trees come whole.
    cvm_set_int(message, 98, 2);
    cvm_set_int(message, 99, 27);
    bool ok = cvm_send(message, client, 1) && cvm_recv(message, client);
    cvm_free_handle(&message);
    return ok ? client : nullptr;
}

bool exchange(cv_net_handle* client, cvm_message* request, const std::string& answers_in) {
    cvm_set_temp_dir(request, answers_in.c_str());
    if (!cvm_send(request, client, 1) || !cvm_recv(request, client)) return false;
    int16_t code = 0;
    if (cvm_get_code(request, &code) && code == 1) return true;
    char* reason = nullptr;
    if (code == 0 && cvm_get_code(request, &code) && cvm_get_string(request, &reason)) {
        fprintf(stderr, "the server failed the request: %s\n", reason);
        cv_free(&reason);
    }
    return false;
}

void BM_PutAndGetGibibyte(benchmark::State& state) {
    std::string source = big_file();
    std::string remote = rig().root + "/remote.bin";
    std::string back_dir = rig().root + "/back";
    fs::create_directories(back_dir);
    cv_net_handle* client = logged_on_client();
    if (client == nullptr) {
        state.SkipWithError("cannot log on");
        return;
    }
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 13);
        cvm_insert_code(request, 185);
        cvm_set_string(request, 186, remote.c_str());
        cvm_set_att(request, 187, source.c_str(), 1);
        bool put = exchange(client, request, back_dir);
        cvm_init_handle(request);
        cvm_insert_code(request, 13);
        cvm_insert_code(request, 182);
        cvm_set_string(request, 183, remote.c_str());
        cvm_set_int(request, 184, 1);
        if (!put || !exchange(client, request, back_dir)) {
            state.SkipWithError("exchange failed");
            break;
        }
        state.PauseTiming();
        fs::remove_all(back_dir);
        fs::create_directories(back_dir);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * 2 * kBigFile);
    cvm_free_handle(&request);
    cv_net_free_handle(client);
    fs::remove(remote);
}
BENCHMARK(BM_PutAndGetGibibyte)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes from a file over a plain loopback socket into a file,
// there and back.
void copy_over_tcp(const std::string& from, const std::string& to) {
    uint16_t port = 0;
    int listening = Rig::listen_on_loopback(&port);
    std::thread receiver([&] {
        int fd = accept(listening, nullptr, nullptr);
        FILE* out = std::fopen(to.c_str(), "wb");
        std::vector<char> buffer(1 << 16);
        ssize_t n = 0;
        while ((n = recv(fd, buffer.data(), buffer.size(), 0)) > 0)
            std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out);
        std::fclose(out);
        close(fd);
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    FILE* in = std::fopen(from.c_str(), "rb");
    std::vector<char> buffer(1 << 16);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        send(fd, buffer.data(), n, MSG_NOSIGNAL);
    std::fclose(in);
    close(fd);
    receiver.join();
    close(listening);
}

void BM_RawCopyGibibyte(benchmark::State& state) {
    std::string source = big_file();
    std::string there = rig().root + "/there.bin";
    std::string back = rig().root + "/back.bin";
    for (auto _ : state) {
        copy_over_tcp(source, there);
        copy_over_tcp(there, back);
    }
    state.SetBytesProcessed(state.iterations() * 2 * kBigFile);
    fs::remove(there);
    fs::remove(back);
}
BENCHMARK(BM_RawCopyGibibyte)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Correcting 1% of a gibibyte's 64 KiB blocks against putting it whole.
void BM_CorrectOnePercent(benchmark::State& state) {
    constexpr int kBlock = 64 * 1024;
    std::string source = big_file();
    std::string remote = rig().root + "/corrected.bin";
    std::string answers = rig().root + "/answers";
    fs::create_directories(answers);
    cv_net_handle* client = logged_on_client();
    if (client == nullptr) {
        state.SkipWithError("cannot log on");
        return;
    }
    fs::copy_file(source, remote, fs::copy_options::overwrite_existing);
    gf_handle file = 0;
    int32_t crc = 0;
    gf_allocate_handle(&file);
    gf_set_file_name(file, source.c_str());
    gf_calc_file_crc(file, &crc);
    gf_free_handle(file);
    int blocks = static_cast<int>(kBigFile / kBlock);
    std::vector<char> data(kBlock);
    FILE* in = std::fopen(source.c_str(), "rb");
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 13);
        cvm_insert_code(request, 940);
        cvm_set_string(request, 941, remote.c_str());
        cvm_set_int(request, 944, kBlock);
        cvm_set_int(request, 943, static_cast<uint32_t>(crc));
        for (int block = 0; block < blocks; block += 100) {
            int64_t offset = int64_t{block} * kBlock;
            fseeko(in, offset, SEEK_SET);
            size_t n = std::fread(data.data(), 1, data.size(), in);
            cvm_set_int(request, 945, static_cast<uint32_t>(offset));
            cvm_set_void(request, 946, data.data(), static_cast<uint32_t>(n));
        }
        if (!exchange(client, request, answers)) state.SkipWithError("exchange failed");
    }
    std::fclose(in);
    cvm_free_handle(&request);
    cv_net_free_handle(client);
    fs::remove(remote);
}
BENCHMARK(BM_CorrectOnePercent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PutGibibyteWhole(benchmark::State& state) {
    std::string source = big_file();
    std::string remote = rig().root + "/whole.bin";
    std::string answers = rig().root + "/answers";
    fs::create_directories(answers);
    cv_net_handle* client = logged_on_client();
    if (client == nullptr) {
        state.SkipWithError("cannot log on");
        return;
    }
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 13);
        cvm_insert_code(request, 185);
        cvm_set_string(request, 186, remote.c_str());
        cvm_set_att(request, 187, source.c_str(), 1);
        if (!exchange(client, request, answers)) state.SkipWithError("exchange failed");
    }
    cvm_free_handle(&request);
    cv_net_free_handle(client);
    fs::remove(remote);
}
BENCHMARK(BM_PutGibibyteWhole)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the job list of 2,000 jobs --------------------------------------------

constexpr int kJobs = 2000;

// A job file of the size a replication job's has.
std::string job_file_text(int id) {
    std::string text = "[Replication]\nRemote node=target" + std::to_string(id % 40) +
                       ".example\nSource dir=/data/source/" + std::to_string(id) +
                       "\nTarget dir=/data/target/" + std::to_string(id) + "\n";
    text += "[ID]\nReplication Name=job " + std::to_string(id) + "\n[Statistics]\n";
    for (int i = 0; i < 40; ++i)
        text += "Counter " + std::to_string(i) + "=" + std::to_string(i * id) + "\n";
    return text;
}

// Written as the console writes it: every key of the job file's table.
void write_job_file(const std::string& name, const std::string& text) {
    conf_handle* handle = nullptr;
    conf_allocate_handle(&handle);
    conf_set_table(handle, keytables_get_job_cf_table(), keytables_get_job_cf_keys_number());
    conf_read_buffer_to_handle(handle, text.c_str());
    conf_write(handle, name.c_str());
    conf_free_handle(&handle);
}

struct JobRig {
    std::vector<std::pair<std::string, std::string>> jobs;
    hubstub::Scheduler scheduler;

    JobRig() {
        rig();
        cconf_init(kJobs * 2);
        cconf_set_lock_critical_section(1);
        cconf_use_only_table(1);
        for (int id = 1; id <= kJobs; ++id) {
            std::string dir = rig().root + "/store/" + std::to_string(id);
            fs::create_directories(dir);
            write_job_file(dir + "/job.cf", job_file_text(id));
            jobs.emplace_back(std::to_string(id), dir);
        }
        scheduler.start();
        scheduler.set_jobs(jobs);
    }
};

JobRig& job_rig() {
    static JobRig instance;
    return instance;
}

// A job-list request, with the client's cache when it has one.
void list_request(cvm_message* request,
                  const std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>>& cache) {
    static const std::string definition = "[Query]\nState=(x|2047)\n\xFF";
    cvm_init_handle(request);
    cvm_insert_code(request, 2);
    cvm_insert_code(request, 20);
    cvm_set_int(request, 90, 1);
    cvm_set_void(request, 91, definition.data(), static_cast<uint32_t>(definition.size()));
    for (const auto& [id, stamps] : cache) {
        cvm_insert_code(request, 30);
        cvm_set_string(request, 65, id.c_str());
        cvm_set_int(request, 125, stamps.first);
        cvm_set_int(request, 126, stamps.second);
        cvm_insert_code(request, 10);
    }
}

// The jobs of a list answer with their stamps, as a console keeps them.
std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> cache_of(cvm_message* answer) {
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> cache;
    for (;;) {
        int16_t code = 0;
        if (!cvm_get_code(answer, &code) || code == -2) break;
        uint32_t number = 0;
        char* text = nullptr;
        void* data = nullptr;
        uint32_t size = 0;
        switch (code) {
            case 300:
                cvm_get_string(answer, &text);
                cache.push_back({text, {0, 0}});
                cv_free(&text);
                break;
            case 302:
            case 305:
                cvm_get_int(answer, &number);
                if (!cache.empty()) {
                    (code == 305 ? cache.back().second.first : cache.back().second.second) = number;
                }
                break;
            case 301:
            case 304:
            case 308:
            case 313:
                cvm_get_int(answer, &number);
                break;
            case 314:
                cvm_get_bool(answer, reinterpret_cast<int*>(&number));
                break;
            case 303:
            case 306:
                cvm_get_void(answer, &data, &size);
                cv_free(&data);
                break;
            default:
                break;  // record marks
        }
    }
    return cache;
}

// A console's first list, from a server that has read every job before
// (the first list after a start reads each file once more, slower still).
void BM_JobListFirst(benchmark::State& state) {
    job_rig();
    cv_net_handle* client = logged_on_client();
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    list_request(request, {});
    if (client != nullptr) exchange(client, request, rig().root);
    size_t listed = 0;
    for (auto _ : state) {
        list_request(request, {});
        if (client == nullptr || !exchange(client, request, rig().root)) {
            state.SkipWithError("list failed");
            break;
        }
        state.PauseTiming();
        listed = cache_of(request).size();
        state.ResumeTiming();
    }
    if (listed != kJobs) state.SkipWithError("not every job was listed");
    cvm_free_handle(&request);
    if (client != nullptr) cv_net_free_handle(client);
}
BENCHMARK(BM_JobListFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JobListUnchanged(benchmark::State& state) {
    job_rig();
    cv_net_handle* client = logged_on_client();
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    list_request(request, {});
    if (client == nullptr || !exchange(client, request, rig().root)) {
        state.SkipWithError("list failed");
        return;
    }
    auto cache = cache_of(request);
    for (auto _ : state) {
        list_request(request, cache);
        if (!exchange(client, request, rig().root)) {
            state.SkipWithError("list failed");
            break;
        }
    }
    cvm_free_handle(&request);
    cv_net_free_handle(client);
}
BENCHMARK(BM_JobListUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the list replaces: reading every job file.
void BM_ReadJobFiles(benchmark::State& state) {
    job_rig();
    for (auto _ : state) {
        for (const auto& [id, dir] : job_rig().jobs) {
            conf_handle* handle = nullptr;
            conf_allocate_handle(&handle);
            conf_set_table(handle, keytables_get_job_cf_table(),
                           keytables_get_job_cf_keys_number());
            conf_read_file_to_handle(handle, (dir + "/job.cf").c_str());
            conf_free_handle(&handle);
        }
    }
}
BENCHMARK(BM_ReadJobFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- details of a 200-edge distribution -----------------------------------

constexpr int kEdges = 200;

// A distribution that ran: its job file, its core and each edge's file as
// the coordinator leaves it.
struct DistributionRig {
    std::string dir;
    std::vector<std::string> edge_files;

    DistributionRig() {
        dir = rig().root + "/distribution";
        fs::create_directories(dir);
        std::string list = "Distribution list=_ml_END\n";
        for (int i = 0; i < kEdges; ++i) {
            std::string edge = "shop" + std::to_string(i);
            list += edge + "\n";
            edge_files.push_back(dir + "/" + edge + ".cf");
            write_job_file(edge_files.back(), job_file_text(i) +
                                                  "[Job State]\nState=256\n[Application]\n"
                                                  "Application Exit Code=3\n");
        }
        std::ofstream(dir + "/job.cf") << "[Submit Information]\n"
                                       << list << "_ml_END\n[Id]\nDistribution name=shops\n";
        write_job_file(dir + "/core.cf", job_file_text(0));
    }
};

DistributionRig& distribution_rig() {
    static DistributionRig instance;
    return instance;
}

// What a console asks: the distribution with every edge from its file.
void BM_DistributionDetails(benchmark::State& state) {
    job_rig().scheduler.set_job("[Job State]\nState=256\n[Application]\nApplication Type=2\n",
                                distribution_rig().dir);
    cv_net_handle* client = logged_on_client();
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    int edges = 0;
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 2);
        cvm_insert_code(request, 1020);
        cvm_set_string(request, 65, "4712");
        cvm_set_int(request, 90, 5);
        if (client == nullptr || !exchange(client, request, rig().root)) {
            state.SkipWithError("details failed");
            break;
        }
        state.PauseTiming();
        edges = 0;
        for (int16_t code = 0; cvm_get_code(request, &code) && code != -2;) {
            void* data = nullptr;
            uint32_t size = 0;
            if (code == 1033) ++edges;
            if (code == 1031 || code == 1033 || code == 1034) {
                cvm_get_void(request, &data, &size);
                cv_free(&data);
            } else if (code == 1032) {
                cvm_get_int(request, &size);
            }
        }
        state.ResumeTiming();
    }
    if (edges != kEdges) state.SkipWithError("not every edge was shown");
    cvm_free_handle(&request);
    if (client != nullptr) cv_net_free_handle(client);
    job_rig().scheduler.set_job("[Job State]\nState=4\n", "");
}
BENCHMARK(BM_DistributionDetails)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the details replace: reading the 200 edge files.
void BM_ReadEdgeFiles(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& file : distribution_rig().edge_files) {
            conf_handle* handle = nullptr;
            conf_allocate_handle(&handle);
            conf_set_table(handle, get_plantables_file_table(), get_Num_PlantablesFile());
            conf_read_file_to_handle(handle, file.c_str());
            conf_free_handle(&handle);
        }
    }
}
BENCHMARK(BM_ReadEdgeFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a full ring of performance samples --------------------------------------

// A ring of an hour sampled every second, as the sampler keeps it.
constexpr int kRingRecords = 3601;
constexpr int kRecordWidth = 30;

std::string full_ring() {
    static std::string path = [] {
        std::string ring = rig().root + "/config/cpu.perf";
        fifo_handle* queue = fifo_create(kRingRecords + 1, kRecordWidth, ring.c_str());
        for (int i = 0; i < kRingRecords; ++i) {
            char record[kRecordWidth] = {};
            snprintf(record, sizeof record, " %d,%g ", 1700000000 + i, (i % 100) / 3.0);
            fifo_add(queue, record);
        }
        fifo_destroy(queue, 0);
        std::ofstream(rig().root + "/config/performance.cf")
            << "[Performance Information]\nPerformance Paths=_ml_END\n\\Processor(_Total)\\% "
               "Processor Time\n_ml_END\n[Performance Sampling]\nPerformance File Names=_ml_END\n"
            << ring << "\n_ml_END\n";
        return ring;
    }();
    return path;
}

// What a console asks for a chart: every sample of the ring.
void BM_FullRingQuery(benchmark::State& state) {
    full_ring();
    cv_net_handle* client = logged_on_client();
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 2);
        cvm_insert_code(request, 1085);
        cvm_set_string(request, 1086, "\\Processor(_Total)\\% Processor Time");
        cvm_set_int(request, 1087, 0);
        cvm_set_int(request, 1088, 0);
        if (client == nullptr || !exchange(client, request, rig().root)) {
            state.SkipWithError("query failed");
            break;
        }
    }
    cvm_free_handle(&request);
    if (client != nullptr) cv_net_free_handle(client);
}
BENCHMARK(BM_FullRingQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the query replaces: reading the ring file's records.
void BM_ReadRingFile(benchmark::State& state) {
    std::string ring = full_ring();
    for (auto _ : state) {
        fifo_handle* queue = fifo_create_from_file(ring.c_str());
        char record[kRecordWidth + 1] = {};
        int read = 0;
        for (int slot = fifo_last(queue); slot != -1; slot = fifo_prev(queue, slot)) {
            read += fifo_elt(queue, slot, record);
        }
        benchmark::DoNotOptimize(read);
        fifo_destroy(queue, 0);
    }
}
BENCHMARK(BM_ReadRingFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- a tree of 100,000 entries and a container of 200 files ------------------

// 100 directories of 999 files each, made once.
std::string big_tree() {
    static std::string root = [] {
        std::string made = rig().root + "/tree";
        for (int d = 0; d < 100; ++d) {
            std::string dir = made + "/d" + std::to_string(d);
            fs::create_directories(dir);
            for (int f = 0; f < 999; ++f) std::ofstream(dir + "/f" + std::to_string(f)) << "x";
        }
        return made;
    }();
    return root;
}

void BM_FilesListOfATree(benchmark::State& state) {
    std::string root = big_tree();
    cv_net_handle* client = logged_on_client();
    if (client == nullptr) {
        state.SkipWithError("cannot log on");
        return;
    }
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 2);
        cvm_insert_code(request, 24);
        cvm_set_string(request, 105, root.c_str());
        cvm_set_int(request, 106, 3);
        cvm_set_int(request, 107, 1);
        cvm_set_int(request, 108, 0);
        if (!exchange(client, request, rig().root)) {
            state.SkipWithError("list failed");
            break;
        }
    }
    cvm_free_handle(&request);
    cv_net_free_handle(client);
}
BENCHMARK(BM_FilesListOfATree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindOfATree(benchmark::State& state) {
    std::string command = "find " + big_tree() + " -mindepth 1";
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        FILE* found = popen(command.c_str(), "r");
        while (std::fread(buffer.data(), 1, buffer.size(), found) > 0) {
        }
        pclose(found);
    }
}
BENCHMARK(BM_FindOfATree)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 job files of 8 KiB, made once.
std::string container_source() {
    static std::string source = [] {
        std::string made = rig().root + "/box";
        fs::create_directories(made);
        std::string text = "[Replication]\n" + std::string(8192, 'a') + "\n";
        for (int i = 0; i < 200; ++i)
            std::ofstream(made + "/job" + std::to_string(i) + ".cf") << text;
        return made;
    }();
    return source;
}

void BM_ContainerStoreAndFetch(benchmark::State& state) {
    std::string source = container_source();
    std::string answers = rig().root + "/fetched";
    cv_net_handle* client = logged_on_client();
    if (client == nullptr) {
        state.SkipWithError("cannot log on");
        return;
    }
    cvm_message* request = nullptr;
    cvm_allocate_handle(&request);
    for (auto _ : state) {
        cvm_init_handle(request);
        cvm_insert_code(request, 6);
        cvm_insert_code(request, 56);
        cvm_set_int(request, 81, 8);
        cvm_set_string(request, 82, "box");
        for (int i = 0; i < 200; ++i) {
            std::string name = "job" + std::to_string(i) + ".cf";
            cvm_insert_code(request, 85);
            cvm_set_string(request, 86, name.c_str());
            cvm_set_att(request, 87, (source + "/" + name).c_str(), 0);
            cvm_insert_code(request, 10);
        }
        fs::create_directories(answers);
        bool stored = exchange(client, request, answers);
        cvm_init_handle(request);
        cvm_insert_code(request, 2);
        cvm_insert_code(request, 27);
        cvm_set_int(request, 81, 8);
        cvm_set_string(request, 82, "box");
        if (!stored || !exchange(client, request, answers)) {
            state.SkipWithError(stored ? "fetch failed" : "store failed");
            break;
        }
        state.PauseTiming();
        fs::remove_all(answers);
        state.ResumeTiming();
    }
    cvm_free_handle(&request);
    cv_net_free_handle(client);
}
BENCHMARK(BM_ContainerStoreAndFetch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyTheFilesWithCp(benchmark::State& state) {
    std::string source = container_source();
    std::string there = rig().root + "/cp_there";
    std::string back = rig().root + "/cp_back";
    std::string command = "cp -r " + source + " " + there + " && cp -r " + there + " " + back;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        state.PauseTiming();
        fs::remove_all(there);
        fs::remove_all(back);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyTheFilesWithCp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
