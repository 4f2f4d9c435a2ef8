#include "engine_env.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>

#include "baselib.h"

extern char** environ;

namespace zltest {

namespace {

constexpr const char* kEngineKey = "SOFTWARE\\Corvalen\\Zephlane\\CurrentVersion";

void set_text(const char* key, const char* name, const std::string& value) {
    new_reg_set_key_value(key, name, REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1),
                          REG_ROOT_LOCAL_MACHINE, 0);
}

std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        out.append(buffer, static_cast<size_t>(got));
    }
    return out;
}

// The iproute2 program.
std::string ip_program() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "ip";
}

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

EngineEnv::EngineEnv(Registry registry) {
    const char* runtime = std::getenv("VX_RUNTIME_DIR");
    if (registry == Registry::kShared && runtime != nullptr) {
        runtime_dir_ = runtime;
    } else {
        setenv("VX_REGISTRY_DIR", dir_.file("registry").c_str(), 1);
        setenv("VX_RUNTIME_DIR", dir_.file("run").c_str(), 1);
        runtime_dir_ = dir_.file("run");
    }
    setenv("VX_SYSTEM_DIR", dir_.file("system").c_str(), 1);
    gf_make_path(runtime_dir_.c_str(), 0700);
    gf_make_path(dir_.file("system/config").c_str(), 0755);
    set_text(kEngineKey, "Binaries Directory", VX_BIN_DIR);
    set_text("SOFTWARE\\Corvalen\\Common", "CommonDir", VX_LIB_DIR);
    set_text("SOFTWARE\\Corvalen\\GlobalInfo\\ProxyFile", "ProxyFileName",
             dir_.file("system/config/corvalen.security"));
    set_rules("requester -user=*\nactions -approved -overwrite -remote_command\n");
    err_clear_error_stack();
}

EngineEnv::~EngineEnv() = default;

void EngineEnv::set_rules(const std::string& text) const {
    vxtest::write_file(dir_.file("system/config/corvalen.security"), text);
    chmod(dir_.file("system/config/corvalen.security").c_str(), 0644);
}

void EngineEnv::set_engine_value(const std::string& name, const std::string& value) const {
    set_text(kEngineKey, name.c_str(), value);
}

void EngineEnv::set_engine_number(const std::string& name, uint32_t value) const {
    new_reg_set_key_value(kEngineKey, name.c_str(), REG_DWORD, &value, sizeof value,
                          REG_ROOT_LOCAL_MACHINE, 0);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input) {
    RunResult result;
    int out[2];
    int err[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    close(in[0]);
    if (rc == 0 && !input.empty()) {
        ssize_t ignored = write(in[1], input.data(), input.size());
        (void)ignored;
    }
    close(in[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }
    std::thread reader([&] { result.err = read_all(err[0]); });
    result.out = read_all(out[0]);
    reader.join();
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                    const std::string& output_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::pair<std::string, std::vector<std::string>> in_namespace(const std::string& ns,
                                                              const std::string& program,
                                                              std::vector<std::string> args) {
    if (ns.empty()) return {program, std::move(args)};
    args.insert(args.begin(), {"netns", "exec", ns, program});
    return {ip_program(), std::move(args)};
}

Daemon::Daemon(const EngineEnv& env, std::vector<std::string> options, const std::string& ns)
    : env_(env) {
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        port_ = free_port();
        std::vector<std::string> args = options;
        args.push_back("-port=" + std::to_string(port_));
        args.push_back("-interval=1");
        // The daemon keeps the host's output: a file, not a pipe.
        std::string log = env.file("zlaned.out");
        auto [program, argv] = in_namespace(ns, VX_ZLANED, args);
        pid_t host = start_program(program, argv, log);
        int status = 0;
        if (host > 0) waitpid(host, &status, 0);
        std::string out = vxtest::read_file(log);
        const char* marker = "zlaned started (pid ";
        size_t at = out.rfind(marker);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos)
            pid_ = std::atoi(out.c_str() + at + std::strlen(marker));
    }
}

Daemon::~Daemon() {
    stop();
}

bool Daemon::running() const {
    return pid_ > 0 && kill(pid_, 0) == 0;
}

std::string Daemon::kill_file() const {
    return env_.runtime_dir() + "/zlaned_" + std::to_string(static_cast<int16_t>(port_)) + ".kill";
}

namespace {

// Field 22 of /proc/<pid>/stat, or "" when the process is gone.
std::string start_time(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
    }
    return field;
}

}  // namespace

bool Daemon::stop() {
    if (pid_ <= 0) return true;
    // The children with their start times: a number the system gave to a
    // new process meanwhile is left alone.
    std::vector<std::pair<pid_t, std::string>> children;
    for (pid_t child : descendants(pid_)) children.emplace_back(child, start_time(child));
    vxtest::write_file(kill_file(), "");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool ended = !running();
    if (!ended) kill(pid_, SIGKILL);
    for (const auto& [child, started] : children)
        if (!started.empty() && start_time(child) == started) kill(child, SIGKILL);
    pid_ = -1;
    return ended;
}

std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> found;
    std::vector<pid_t> pending = {pid};
    while (!pending.empty()) {
        pid_t parent = pending.back();
        pending.pop_back();
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                               std::to_string(parent) + "/children");
        pid_t child = 0;
        while (children >> child) {
            found.push_back(child);
            pending.push_back(child);
        }
    }
    return found;
}

RunResult zlane(const Daemon& daemon, std::vector<std::string> args) {
    args.push_back("-port=" + std::to_string(daemon.port()));
    args.push_back("-user=tester");
    args.push_back("-password=any");
    return run_program(VX_ZLANE, args);
}

std::string remote(const std::string& path) {
    return "\\\\localhost\\" + path;
}

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

bool receive_all(int fd, unsigned char* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t got = recv(fd, out + done, length - done, 0);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool send_all(int fd, const unsigned char* data, size_t length) {
    return send(fd, data, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

}  // namespace

ForwardingProxy::ForwardingProxy(int target_port, ByteWatch watch)
    : target_(target_port), watch_(std::move(watch)) {
    start();
}

ForwardingProxy::ForwardingProxy(int target_port, FrameHook hook)
    : target_(target_port), hook_(std::move(hook)) {
    start();
}

void ForwardingProxy::start() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener_, 4);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ForwardingProxy::~ForwardingProxy() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
}

void ForwardingProxy::serve() {
    for (;;) {
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Frames are passed on as they come, as the engine sends them.
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address = loopback(target_);
        if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::thread back([=, this] { pump(server, client); });
            if (hook_) {
                forward_frames(client, server);
            } else {
                pump(client, server, true);
            }
            back.join();
        }
        close(client);
        close(server);
    }
}

void ForwardingProxy::pump(int from, int to, bool upstream) {
    std::vector<unsigned char> buffer(65536);
    int64_t forwarded = 0;
    for (;;) {
        ssize_t got = recv(from, buffer.data(), buffer.size(), 0);
        if (got <= 0) break;
        if (upstream && watch_.on_forward) watch_.on_forward(forwarded);
        forwarded += got;
        bytes_ += got;
        if (!send_all(to, buffer.data(), static_cast<size_t>(got))) break;
    }
    shutdown(to, SHUT_WR);
}

void ForwardingProxy::forward_frames(int from, int to) {
    std::vector<unsigned char> frame(70000);
    while (receive_all(from, frame.data(), 8)) {
        uint32_t length =
            (uint32_t{frame[0]} << 24) | (frame[1] << 16) | (frame[2] << 8) | frame[3];
        if (length < 8 || length > frame.size() || !receive_all(from, frame.data() + 8, length - 8))
            break;
        hook_(frame.data(), length);
        bytes_ += length;
        if (!send_all(to, frame.data(), length)) break;
    }
    shutdown(to, SHUT_WR);
}

namespace {

bool run_ip(const std::vector<std::string>& args) {
    return run_program(ip_program(), args).exit_code == 0;
}

// Reads the emulator's first line, bounded in time.
std::string first_line(int fd, std::chrono::seconds bound) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 200) <= 0) continue;
        char buffer[256];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<size_t>(got));
    }
    return line;
}

}  // namespace

NamespaceLink::NamespaceLink(int delay_ms, int loss_per_mille, unsigned seed) {
    if (geteuid() != 0) {
        why_not_ = "the namespace link needs root";
        return;
    }
    if (access("/dev/net/tun", R_OK | W_OK) != 0) {
        why_not_ = "no /dev/net/tun";
        return;
    }
    // Names of this process and object only: tests run side by side.
    static std::atomic<int> counter{0};
    std::string stem = "vxl" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    command_ns_ = stem + "c";
    daemon_ns_ = stem + "d";
    for (const std::string& ns : {command_ns_, daemon_ns_}) {
        if (!run_ip({"netns", "add", ns})) {
            why_not_ = "ip netns add " + ns + " failed";
            return;
        }
        made_.push_back(ns);
    }
    if (!start_emulator(delay_ms, loss_per_mille, seed) && why_not_.empty())
        why_not_ = "the link emulator did not start";
}

bool NamespaceLink::start_emulator(int delay_ms, int loss_per_mille, unsigned seed) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(VX_LINK_EMULATOR,
                                      {command_ns_, daemon_ns_, std::to_string(delay_ms),
                                       std::to_string(loss_per_mille), std::to_string(seed)},
                                      storage);
    int rc = posix_spawn(&emulator_, VX_LINK_EMULATOR, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) emulator_ = -1;
    std::string line = rc == 0 ? first_line(out[0], std::chrono::seconds(60)) : std::string();
    close(out[0]);
    return line.rfind("ready", 0) == 0;
}

void NamespaceLink::drop_everything() const {
    if (emulator_ > 0) kill(emulator_, SIGUSR1);
}

NamespaceLink::~NamespaceLink() {
    if (emulator_ > 0) {
        kill(emulator_, SIGTERM);
        waitpid(emulator_, nullptr, 0);
    }
    for (const std::string& ns : made_) run_ip({"netns", "delete", ns});
}

std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator() & 0xFF);
    return out;
}

bool same_file(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::stringstream sa;
    std::stringstream sb;
    sa << fa.rdbuf();
    sb << fb.rdbuf();
    return sa.str() == sb.str();
}

}  // namespace zltest
