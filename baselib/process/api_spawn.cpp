// Starting a child process as a plan describes it.
//
// Without a change of user the child is started with posix_spawn; with
// one (or when it is to start suspended) it is forked, and the child
// switches user, directory and standard handles itself before its exec.
// A program given as a descriptor is always forked and run by that
// descriptor. Either way only the child changes: the caller's identity, directory,
// environment and descriptors stay as they are. Descriptors the child is
// not meant to have are close-on-exec.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runner_internal.h"

namespace vx::api {

namespace {

std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
    out.push_back(nullptr);
    return out;
}

// posix_spawn's own set-up of the child, from the plan.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    int build(const ChildPlan& plan) {
        int rc = 0;
        if (plan.stdin_fd >= 0)
            rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions_, plan.stdin_fd, 0);
        if (plan.stdout_fd >= 0)
            rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions_, plan.stdout_fd, 1);
        if (plan.stderr_fd >= 0)
            rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions_, plan.stderr_fd, 2);
        // A descriptor duplicated onto itself loses its close-on-exec flag.
        for (int fd : plan.inherit)
            rc = rc ? rc : posix_spawn_file_actions_adddup2(&actions_, fd, fd);
        if (!plan.directory.empty()) {
            rc = rc ? rc : posix_spawn_file_actions_addchdir_np(&actions_, plan.directory.c_str());
        }
        sigset_t none;
        sigset_t defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        rc = rc ? rc : posix_spawnattr_setsigmask(&attributes_, &none);
        rc = rc ? rc : posix_spawnattr_setsigdefault(&attributes_, &defaults);
        rc = rc ? rc
                : posix_spawnattr_setflags(&attributes_,
                                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        return rc;
    }

    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

bool spawn_plain(const ChildPlan& plan, pid_t* pid) {
    SpawnSetup setup;
    int rc = setup.build(plan);
    if (rc == 0) {
        std::vector<char*> argv = pointers(plan.argv);
        std::vector<char*> envp = pointers(plan.env);
        rc = posix_spawn(pid, plan.program.c_str(), setup.actions(), setup.attributes(),
                         argv.data(), envp.data());
    }
    errno = rc;
    return rc == 0;
}

struct Failure {
    int stage;
    int error;
};

[[noreturn]] void child_fails(int report, SpawnStage stage) {
    Failure failure{static_cast<int>(stage), errno};
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

// Runs in the forked child: only calls that are safe after a fork.
[[noreturn]] void become_child(const ChildPlan& plan, char* const* argv, char* const* envp,
                               int report) {
    if (plan.change_user && (syscall(SYS_setgroups, plan.groups.size(), plan.groups.data()) != 0 ||
                             setgid(plan.gid) != 0 || setuid(plan.uid) != 0)) {
        child_fails(report, SpawnStage::kUser);
    }
    if (!plan.directory.empty() && chdir(plan.directory.c_str()) != 0) {
        child_fails(report, SpawnStage::kDirectory);
    }
    if ((plan.stdin_fd >= 0 && dup2(plan.stdin_fd, 0) < 0) ||
        (plan.stdout_fd >= 0 && dup2(plan.stdout_fd, 1) < 0) ||
        (plan.stderr_fd >= 0 && dup2(plan.stderr_fd, 2) < 0)) {
        child_fails(report, SpawnStage::kExec);
    }
    for (int fd : plan.inherit) fcntl(fd, F_SETFD, 0);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (plan.suspended) raise(SIGSTOP);
    if (plan.program_fd >= 0) {
        // The very file the caller opened and checked: no name is looked up
        // again, from this directory or after a link changed.
        syscall(SYS_execveat, plan.program_fd, "", argv, envp, AT_EMPTY_PATH);
    } else {
        execve(plan.program.c_str(), argv, envp);
    }
    child_fails(report, SpawnStage::kExec);
}

// Waits until the child stops (true) or ends (false; its report tells why).
bool stopped_or_failed(pid_t child) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) return false;
    }
    return info.si_code == CLD_STOPPED;
}

bool spawn_forked(const ChildPlan& plan, pid_t* pid, SpawnStage* stage) {
    std::vector<char*> argv = pointers(plan.argv);
    std::vector<char*> envp = pointers(plan.env);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        become_child(plan, argv.data(), envp.data(), report[1]);
    }
    int code = errno;
    close(report[1]);
    Failure failure{0, 0};
    ssize_t got = 0;
    // A suspended child stops before its exec: its stop, not the closing
    // report pipe, says it got that far.
    if (child > 0 && plan.suspended && stopped_or_failed(child)) {
        close(report[0]);
        *pid = child;
        return true;
    }
    if (child > 0) {
        while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
    }
    close(report[0]);
    if (child < 0) {
        errno = code;
        return false;
    }
    if (got == 0) {  // the report pipe closed with the exec
        *pid = child;
        return true;
    }
    waitpid(child, nullptr, 0);
    *stage = got == static_cast<ssize_t>(sizeof failure) ? static_cast<SpawnStage>(failure.stage)
                                                         : SpawnStage::kExec;
    errno = got == static_cast<ssize_t>(sizeof failure) ? failure.error : EIO;
    return false;
}

}  // namespace

bool spawn_child(const ChildPlan& plan, pid_t* pid, int* pidfd, SpawnStage* stage) {
    *stage = SpawnStage::kFork;
    bool started = plan.change_user || plan.suspended || plan.program_fd >= 0
                       ? spawn_forked(plan, pid, stage)
                       : spawn_plain(plan, pid);
    if (!started) return false;
    // The child is not reaped before its end is checked, so its pid cannot
    // pass to another process before the pidfd holds it.
    *pidfd = static_cast<int>(syscall(SYS_pidfd_open, *pid, 0));
    *stage = SpawnStage::kNone;
    return true;
}

}  // namespace vx::api
