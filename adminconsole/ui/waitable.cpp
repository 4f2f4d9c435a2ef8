#include "ui/waitable.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Debian 12's header declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <mutex>
#include <unordered_set>

extern char** environ;

namespace ui {

namespace {

std::mutex g_liveLock;

std::unordered_set<const void*>& LiveObjects() {
    static auto* objects = new std::unordered_set<const void*>();
    return *objects;
}

}  // namespace

void RegisterLiveObject(const void* object) {
    std::lock_guard lock(g_liveLock);
    LiveObjects().insert(object);
}

void UnregisterLiveObject(const void* object) {
    std::lock_guard lock(g_liveLock);
    LiveObjects().erase(object);
}

bool IsLiveObject(const void* object) {
    if (object == nullptr) return false;
    std::lock_guard lock(g_liveLock);
    return LiveObjects().count(object) != 0;
}

Waitable::Waitable() {
    RegisterLiveObject(this);
}

Waitable::~Waitable() {
    UnregisterLiveObject(this);
}

std::shared_ptr<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int status = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (status != 0) {
        errno = status;
        return nullptr;
    }
    // The process is ours to reap, so its id cannot be reused before the
    // pidfd is made.
    int pidfd = pidfd_open(pid, 0);
    if (pidfd < 0) {
        int saved = errno;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        errno = saved;
        return nullptr;
    }
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidfd));
}

ChildProcess::~ChildProcess() {
    close(pidfd_);
    // A process still running is left to run (a viewer the operator keeps
    // open); one that has ended is reaped so no zombie stays.
    if (!reaped_) waitpid(pid_, nullptr, WNOHANG);
}

Waitable::State ChildProcess::GetState() {
    if (reaped_) return State::kEnded;
    pid_t ended = waitpid(pid_, nullptr, WNOHANG);
    if (ended == pid_) {
        reaped_ = true;
        return State::kEnded;
    }
    return ended == 0 ? State::kActive : State::kUnknown;
}

bool ChildProcess::EndByForce() {
    if (reaped_) return true;
    if (pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0) != 0 && errno != ESRCH) return false;
    if (waitpid(pid_, nullptr, 0) == pid_) reaped_ = true;
    return reaped_;
}

}  // namespace ui
