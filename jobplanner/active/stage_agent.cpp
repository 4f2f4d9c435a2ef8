// The key agent of a stage that presents the host's client certificate:
// a program of the installation, root's along its whole path, that the
// daemon starts as itself beside the stage. The agent reads the host's
// keys itself and signs for the stage's processes, which never hold a key
// or its phrase; it ends with the stage's process.
#include <fcntl.h>
#include <keytables.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "active/active.h"
#include "platform/key_agent.h"
#include "platform/path_open.h"

extern char** environ;

namespace jobplanner {

namespace {

namespace ka = vx::platform::key_agent;

// Agents started and not yet reaped: they are the daemon's children.
std::mutex g_agents_mutex;
std::vector<pid_t>& started_agents() {
    static auto* agents = new std::vector<pid_t>();
    return *agents;
}

// The installation's agent, when it is root's alone (the daemon runs it
// as root).
std::string agent_program() {
    const char* root = keytables_get_root_dir();
    err_clear_error_stack();
    if (root == nullptr) return std::string();
    std::string path = std::string(root) + "/controller/bin/" + ka::kProgramName;
    char* resolved = realpath(path.c_str(), nullptr);
    std::string program = resolved != nullptr ? resolved : "";
    free(resolved);
    if (program.empty() || !vx::platform::is_root_owned_path(program)) return std::string();
    return program;
}

// A socket pair's end moved above the numbers the agent is given, so that
// placing one end never overwrites the other.
int above_the_agents_numbers(int fd) {
    if (fd > ka::kControlFd) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, ka::kControlFd + 1);
    close(fd);
    return moved;
}

bool socket_pair(vx::platform::UniqueFd* first, vx::platform::UniqueFd* second) {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    first->reset(above_the_agents_numbers(ends[0]));
    second->reset(above_the_agents_numbers(ends[1]));
    return first->valid() && second->valid();
}

bool spawn_agent(const std::string& program, int serve, int control, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int rc = posix_spawn_file_actions_adddup2(&actions, serve, ka::kServeFd);
    rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions, control, ka::kControlFd);
    char* argv[] = {const_cast<char*>(ka::kProgramName), nullptr};
    rc = rc ? rc : posix_spawn(pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    errno = rc;
    return rc == 0;
}

}  // namespace

StageKeyAgent::~StageKeyAgent() = default;

bool StageKeyAgent::start() {
    reap_key_agents();
    std::string program = agent_program();
    if (program.empty()) {
        new_dbg_str(kTrace, "run_image - no key agent of root's to start");
        return false;
    }
    vx::platform::UniqueFd serve, control;
    pid_t pid = 0;
    if (!socket_pair(&serve, &stage_) || !socket_pair(&control, &control_) ||
        !spawn_agent(program, serve.get(), control.get(), &pid)) {
        new_dbg_str(kTrace, "run_image - the key agent cannot start: <%s>", std::strerror(errno));
        stage_.reset();
        control_.reset();
        return false;
    }
    std::lock_guard<std::mutex> lock(g_agents_mutex);
    started_agents().push_back(pid);
    return true;
}

void StageKeyAgent::stage_started(pid_t pid) {
    // The stage has not been reaped yet, so its pid still names it.
    int pidfd = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (pidfd >= 0 && control_.valid()) {
        if (!ka::tell_stage(control_.get(), pidfd))
            new_dbg_str(kTrace, "run_image - the key agent is not told the stage: <%s>",
                        std::strerror(errno));
    }
    if (pidfd >= 0) close(pidfd);
    // Without the stage's process the agent ends at once; with it, when the
    // stage ends. Only the stage holds the askers' end from now on.
    control_.reset();
    stage_.reset();
}

void reap_key_agents() {
    std::lock_guard<std::mutex> lock(g_agents_mutex);
    std::vector<pid_t>& agents = started_agents();
    agents.erase(std::remove_if(agents.begin(), agents.end(),
                                [](pid_t pid) {
                                    pid_t got = waitpid(pid, nullptr, WNOHANG);
                                    return got == pid || (got < 0 && errno == ECHILD);
                                }),
                 agents.end());
}

}  // namespace jobplanner
