// The express engine through the real connection server and lanxfer's
// server mode. The nodelink cases put one large file, plain against TLS:
// under TLS the connection server keeps the session and relays the plain
// bytes to lanxfer's server mode; the TLS session of a client the server
// serves itself (no hand-over) shows what the relay adds to TLS alone.
// The client cases run the lanxfer client as the job engine does, on a
// list of small files and on one large file, plain and TLS, beside
// `rsync -a` to a local folder and a raw TCP copy over loopback for the
// same data (also flushed at its end, the bound of a durable copy). Sizes: VX_BENCH_SMALL_FILES
// (10000) of 4 KB, VX_BENCH_LARGE_MB (1024).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <keytables.h>
#include <netinet/in.h>
#include <nodelink.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "hub_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = 64u << 20;
constexpr size_t kSmallBytes = 4096;
constexpr int kExpress = 16;
constexpr int kCore = 128;

void write_pattern(const std::string& path, size_t bytes, unsigned seed) {
    std::string block(std::min<size_t>(bytes, 1 << 20), '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 7 + seed);
    FILE* out = fopen(path.c_str(), "wb");
    for (size_t written = 0; written < bytes; written += block.size())
        fwrite(block.data(), 1, std::min(block.size(), bytes - written), out);
    fclose(out);
}

struct Bench {
    hubtest::Installation install;
    std::unique_ptr<hubtest::Server> server;
    vxtest::TempDir files;
    std::string source;

    Bench() {
        keytables_names_clean();
        const char* image = keytables_get_express_image_name();
        fs::create_directories(fs::path(image).parent_path());
        fs::create_symlink(LANXFER_PROGRAM, image);
        server = std::make_unique<hubtest::Server>();
        source = files.path() + "/large.bin";
        write_pattern(source, kFileBytes, 0);
    }
    static Bench& get() {
        static Bench bench;
        return bench;
    }
};

void put_large_file(benchmark::State& state, int application, bool tls) {
    Bench& bench = Bench::get();
    std::string target = bench.files.path() + "/copy.bin";
    for (auto _ : state) {
        nodelink_session* session = nodelink_allocate_session(application);
        nodelink_set_session_connect_info(session, "127.0.0.1", bench.server->port());
        nodelink_set_session_credentials(session, "root", nullptr, nullptr);
        nodelink_set_session_temp_dir(session, bench.files.path().c_str());
        if (tls)
            nodelink_set_session_ssl(session, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
        if (!nodelink_connect(session) ||
            !nodelink_put_file_in_place(session, bench.source.c_str(), target.c_str(), 1)) {
            state.SkipWithError(err_get_error_msg());
        }
        nodelink_disconnect(session);
        nodelink_free_session(session);
        nodelink_free_session_handle(session);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_ExpressPlain(benchmark::State& state) {
    put_large_file(state, kExpress, false);
}
void BM_ExpressTlsRelayed(benchmark::State& state) {
    put_large_file(state, kExpress, true);
}
void BM_CoreTlsServedInPlace(benchmark::State& state) {
    put_large_file(state, kCore, true);
}

BENCHMARK(BM_ExpressPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpressTlsRelayed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoreTlsServedInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The lanxfer client on a stream list --------------------------------

// A source tree for the client cases, made once: small files in folders of
// 100, and one large file.
struct Trees {
    std::string small, large, job;
    size_t small_count = 0, small_bytes = 0, large_bytes = 0;
    Trees() {
        Bench& bench = Bench::get();
        small = bench.files.path() + "/small";
        large = bench.files.path() + "/large";
        job = bench.files.path() + "/job";
        small_count = static_cast<size_t>(vxbench::setting("VX_BENCH_SMALL_FILES", 10000));
        large_bytes = static_cast<size_t>(vxbench::setting("VX_BENCH_LARGE_MB", 1024)) << 20;
        fs::create_directories(job);
        fs::create_directories(large);
        write_pattern(large + "/one.bin", large_bytes, 3);
        std::string list;
        for (size_t i = 0; i < small_count; ++i) {
            std::string dir = small + "/d" + std::to_string(i / 100);
            if (i % 100 == 0) fs::create_directories(dir);
            std::string name = dir + "/f" + std::to_string(i);
            write_pattern(name, kSmallBytes, static_cast<unsigned>(i));
            list += name + "\n";
            small_bytes += kSmallBytes;
        }
        FILE* out = fopen((job + "/small.rpl").c_str(), "w");
        fputs(list.c_str(), out);
        fclose(out);
        out = fopen((job + "/large.rpl").c_str(), "w");
        fprintf(out, "%s/one.bin\n", large.c_str());
        fclose(out);
    }
    static Trees& get() {
        static Trees trees;
        return trees;
    }
};

int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    std::vector<std::string> variables = extra_env;
    for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp, args;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    for (std::string& arg : copy) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run of the client: the list from `root` to a fresh target folder.
int run_client(const std::string& list, const std::string& root, const std::string& target,
               bool tls) {
    Bench& bench = Bench::get();
    Trees& trees = Trees::get();
    conf_handle* params = nullptr;
    conf_allocate_handle(&params);
    conf_set_table(params, vxe_get_cf_table(), vxe_get_cf_keys_number());
    auto text = [&](int32_t key, const std::string& value) {
        conf_set_string_field_by_const(params, key, value.c_str());
    };
    text(3, "127.0.0.1");
    text(4, "root");
    text(11, trees.job + "/1_job.cf");
    text(12, list);
    text(13, root);
    text(14, target);
    text(15, trees.job + "/express_ack.rpl");
    text(16, trees.job + "/express_nack.rpl");
    conf_set_int_field_by_const(params, 2, 1);
    conf_set_int_field_by_const(params, 40, bench.server->port());
    conf_set_bool_field_by_const(params, 24, 1);
    if (tls) conf_set_bool_field_by_const(params, 35, 1);
    std::string config = trees.job + "/express.cf";
    conf_write(params, config.c_str());
    conf_free_handle(&params);
    return run_program({LANXFER_PROGRAM}, {"VXE_MODE=VXE_CLIENT", "VXE_CONFIG_FILE=" + config});
}

// What the last case left unwritten goes to the disk before the clock
// starts, so no case pays for the one before it.
void settle_disk() {
    int folder = open(Bench::get().files.path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        syncfs(folder);
        close(folder);
    }
}

void fresh_target(const std::string& target) {
    Trees& trees = Trees::get();
    fs::remove_all(target);
    settle_disk();
    fs::create_directories(target);
    fs::remove(trees.job + "/express_ack.rpl");
    fs::remove(trees.job + "/express_nack.rpl");
    fs::remove(trees.job + "/1_job.cf");
}

void client_case(benchmark::State& state, bool small, bool tls) {
    Trees& trees = Trees::get();
    std::string target = Bench::get().files.path() + "/target";
    std::string list = trees.job + (small ? "/small.rpl" : "/large.rpl");
    for (auto _ : state) {
        state.PauseTiming();
        fresh_target(target);
        state.ResumeTiming();
        if (run_client(list, small ? trees.small : trees.large, target, tls) != 0)
            state.SkipWithError("the lanxfer client failed");
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * (small ? trees.small_bytes : trees.large_bytes)));
    if (small)
        state.counters["files/s"] =
            benchmark::Counter(static_cast<double>(state.iterations() * trees.small_count),
                               benchmark::Counter::kIsRate);
}

void BM_ClientSmallFiles(benchmark::State& state) {
    client_case(state, true, false);
}
void BM_ClientSmallFilesTls(benchmark::State& state) {
    client_case(state, true, true);
}
void BM_ClientLargeFile(benchmark::State& state) {
    client_case(state, false, false);
}
void BM_ClientLargeFileTls(benchmark::State& state) {
    client_case(state, false, true);
}

// The same trees with `rsync -a` to a local folder.
void rsync_case(benchmark::State& state, bool small) {
    Trees& trees = Trees::get();
    std::string target = Bench::get().files.path() + "/rsync";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(target);
        settle_disk();
        state.ResumeTiming();
        if (run_program({"rsync", "-a", (small ? trees.small : trees.large) + "/", target + "/"},
                        {}) != 0)
            state.SkipWithError("rsync failed (is it installed?)");
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * (small ? trees.small_bytes : trees.large_bytes)));
}
void BM_RsyncSmallFiles(benchmark::State& state) {
    rsync_case(state, true);
}
void BM_RsyncLargeFile(benchmark::State& state) {
    rsync_case(state, false);
}

// A raw copy of the large file over loopback TCP into a file: the rate the
// express engine's large file is held against. The durable form flushes
// the copy at its end, as the express engine must before it acknowledges
// the file: on a slow disk that, not the network, sets the rate.
void raw_tcp_copy(benchmark::State& state, bool durable) {
    Trees& trees = Trees::get();
    std::string target = Bench::get().files.path() + "/raw.bin";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target);
        settle_disk();
        state.ResumeTiming();
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        std::thread receiver([&] {
            int connection = accept(listener, nullptr, nullptr);
            int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::vector<char> buffer(1 << 20);
            for (ssize_t got; (got = read(connection, buffer.data(), buffer.size())) > 0;)
                if (write(out, buffer.data(), static_cast<size_t>(got)) != got) break;
            if (durable) fdatasync(out);
            close(out);
            close(connection);
        });
        int sender = socket(AF_INET, SOCK_STREAM, 0);
        connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int in = open((trees.large + "/one.bin").c_str(), O_RDONLY);
        std::vector<char> buffer(1 << 20);
        for (ssize_t got; (got = read(in, buffer.data(), buffer.size())) > 0;)
            if (write(sender, buffer.data(), static_cast<size_t>(got)) != got) break;
        close(in);
        close(sender);
        receiver.join();
        close(listener);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * trees.large_bytes));
}
void BM_RawTcpCopy(benchmark::State& state) {
    raw_tcp_copy(state, false);
}
void BM_RawTcpCopyDurable(benchmark::State& state) {
    raw_tcp_copy(state, true);
}

BENCHMARK(BM_RsyncSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientSmallFilesTls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawTcpCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawTcpCopyDurable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RsyncLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientLargeFileTls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
