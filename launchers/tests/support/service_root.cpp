/*
 * Builds a private installation under a temporary directory and runs programs against it. Both
 * constructors end in lay_out(), which copies the programs in and writes the registry values
 * naming the root and common directories. The registry, runtime and unit directories are passed on
 * through environment variables of the test process, which start() copies into each child; because
 * they are process-wide, two installations with directories of their own cannot be used side by
 * side. start() sends a child's output to files, finish() waits and reads them back, and run()
 * joins the two. The destructor stops leftover services before it unsets the variables.
 */
#include "service_root.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "baselib.h"
#include "keytables.h"
#include "platform/registry.h"
#include "platform/service.h"

extern char** environ;

namespace launchtest {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProduct = "SOFTWARE\\Vantorix";
constexpr const char* kSchedulerPrograms[] = {"planservice",     "intakelauncher",
                                              "runnerlauncher",  "historylauncher",
                                              "planapilauncher", "perflauncher"};
constexpr const char* kSystemLibraries[] = {"libbaselib.so", "libkeytables.so", "liblaunchers.so"};

// copy_file() throws when the destination exists, so the old file goes first; remove() accepts a
// missing one.
void replace_with_copy(const std::string& from, const std::string& to) {
    fs::remove(to);
    fs::copy_file(from, to);
}

// remove() deletes the link itself and not the library it points to, so a test can swap libraries
// without touching the build's files.
void replace_with_link(const std::string& target, const std::string& link) {
    fs::remove(link);
    fs::create_symlink(target, link);
}

}  // namespace

// root_ is built from temp_, so temp_ has to stay declared before it. The variables must be set
// before lay_out(), which already writes to the registry.
ServiceRoot::ServiceRoot() : root_(temp_.file("root")) {
    fs::create_directories(root_);
    fs::create_directories(temp_.file("registry"));
    setenv("VX_REGISTRY_DIR", temp_.file("registry").c_str(), 1);
    setenv("VX_RUNTIME_DIR", temp_.file("run").c_str(), 1);
    own_environment_ = true;
    lay_out();
}

// own_environment_ stays false, so the destructor leaves the registry and runtime variables to the
// fixture that set them.
ServiceRoot::ServiceRoot(const std::string& root) : root_(root) {
    lay_out();
}

void ServiceRoot::lay_out() {
    for (const char* dir : {"common", "config", "logs", "temp", "controller/scheduler/bin"}) {
        fs::create_directories(path(dir));
    }
    fs::create_directories(unit_dir());
    setenv("VX_SYSTEMD_UNIT_DIR", unit_dir().c_str(), 1);
    replace_with_copy(LAUNCHERS_BIN_DIR "/hubservice", hubservice());
    for (const char* name : kSchedulerPrograms) {
        replace_with_copy(std::string(LAUNCHERS_BIN_DIR "/") + name, program(name));
    }
    set_text(kProduct, "RootDir", root_);
    set_text(kProduct, "CommonDir", common());
    keytables_names_clean();
}

ServiceRoot::~ServiceRoot() {
    stop_leftovers();
    unsetenv("VX_SYSTEMD_UNIT_DIR");
    if (own_environment_) {
        unsetenv("VX_REGISTRY_DIR");
        unsetenv("VX_RUNTIME_DIR");
    }
    keytables_names_clean();
}

// A test that failed half-way leaves nothing running.
void ServiceRoot::stop_leftovers() {
    for (const char* name : {kHubService, kScheduler, kPerformance}) {
        pid_t pid = daemon(name);
        // Without this check a failed stop would reach kill(0, SIGKILL), which signals the test's
        // own process group.
        if (pid == 0) continue;
        if (vx::platform::service::stop(name, 5000) != vx::platform::service::Status::kOk) {
            kill(pid, SIGKILL);
        }
    }
}

void ServiceRoot::put_system_libraries() {
    for (const char* name : kSystemLibraries) {
        replace_with_link(std::string(LAUNCHERS_LIB_DIR "/") + name, common() + "/" + name);
    }
}

void ServiceRoot::put_connhub(const std::string& library) {
    replace_with_link(library, common() + "/libconnhub.so");
}

void ServiceRoot::put_jobplanner(const std::string& library) {
    replace_with_link(library, sched_bin() + "/libjobplanner.so");
}

void ServiceRoot::set_text(const std::string& key, const std::string& name,
                           const std::string& text) {
    // The size counts the terminating null: "12345" is stored with size 6.
    if (!new_reg_set_key_value(key.c_str(), name.c_str(), REG_SZ, text.c_str(),
                               static_cast<uint32_t>(text.size() + 1), REG_ROOT_LOCAL_MACHINE, 0)) {
        throw std::runtime_error("cannot set the registry value " + name);
    }
}

void ServiceRoot::set_number(const std::string& key, const std::string& name, uint32_t number) {
    if (!new_reg_set_key_value(key.c_str(), name.c_str(), REG_DWORD, &number, sizeof number,
                               REG_ROOT_LOCAL_MACHINE, 0)) {
        throw std::runtime_error("cannot set the registry value " + name);
    }
}

void ServiceRoot::set_image_name(const std::string& service_key, const std::string& command) {
    set_text(service_key, "ServiceImageName", command);
}

Outcome ServiceRoot::run(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, int timeout_ms) {
    return finish(start(program, arguments, environment), timeout_ms);
}

Process ServiceRoot::start(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only after words is complete, because growing the vector could move
    // the strings.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings(environment);
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(setting.data());
    // The inherited variables follow the extra settings. A name may then occur twice, and getenv()
    // finds the first, so the test's setting wins.
    for (char** at = environ; *at != nullptr; ++at) envp.push_back(*at);
    envp.push_back(nullptr);

    Process process;
    std::string name = "process." + std::to_string(++started_);
    process.out_path = temp_.file(name + ".out");
    process.err_path = temp_.file(name + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files rather than pipes: large output cannot block the child, and a daemon that inherits the
    // descriptors cannot keep finish() waiting for an end of file.
    posix_spawn_file_actions_addopen(&actions, 1, process.out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, process.err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&process.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
        0) {
        // Marks a failed spawn, for which finish() returns status -1 and no output.
        process.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return process;
}

Outcome ServiceRoot::finish(const Process& process, int timeout_ms) {
    Outcome result;
    // A pid of -1 must not go further: waitpid() would take it as any child, and kill() as every
    // process it may signal.
    if (process.pid <= 0) return result;
    int status = 0;
    // waitpid() gives 0 while the child runs and its pid once it is reaped, so call finish() once
    // per process. After a timeout the child is killed and reaped; then, as after death by a
    // signal, status stays -1, but the output so far is still read.
    if (!eventually([&] { return waitpid(process.pid, &status, WNOHANG) == process.pid; },
                    timeout_ms)) {
        kill(process.pid, SIGKILL);
        waitpid(process.pid, &status, 0);
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    result.out = vxtest::read_file(process.out_path);
    result.err = vxtest::read_file(process.err_path);
    return result;
}

pid_t ServiceRoot::daemon(const std::string& service) const {
    pid_t pid = 0;
    return vx::platform::service::is_running(service, &pid) ? pid : 0;
}

bool eventually(const std::function<bool()>& condition, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look after the deadline catches a change during the final sleep, and gives a timeout
    // of 0 one check.
    return condition();
}

namespace {

int first_ephemeral_port() {
    int low = 0;
    FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r");
    if (range != nullptr) {
        if (std::fscanf(range, "%d", &low) != 1) low = 0;
        std::fclose(range);
    }
    // Falls back to 32768 when the range is unreadable or starts too low to leave room above
    // 10000. With 32768, free_port() draws from 10000 to 32767.
    return low > 10001 ? low : 32768;
}

}  // namespace

uint16_t free_port() {
    std::random_device seed;
    std::mt19937 draw(seed());
    std::uniform_int_distribution<int> ports(10000, first_ephemeral_port() - 1);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(ports(draw)));
        // Binding fails if the port is in use. The socket never listens or connects, so closing it
        // frees the port at once for the service under test.
        bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (bound) return ntohs(address.sin_port);
    }
    throw std::runtime_error("no free port");
}

// A pidfd also works for processes that are not the test's children, such as a service's daemon,
// where waitpid() would fail. It becomes readable when the process terminates. ESRCH means the
// process is already gone and counts as ended; other errors, such as the one for pid 0, and a
// timeout give false.
bool ended(pid_t pid, int timeout_ms) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd item{fd, POLLIN, 0};
    int ready = poll(&item, 1, timeout_ms);
    close(fd);
    return ready > 0;
}

}  // namespace launchtest
