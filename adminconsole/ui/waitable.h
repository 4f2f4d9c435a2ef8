// What the console waits for and ends: a window thread, a worker thread or
// a child process, held by shared ownership so that a list, a wait and the
// thing itself can each drop it in any order.
//
// Every Waitable is entered in a registry of live objects while it exists;
// IsLiveObject answers from there, so checking a pointer never reads memory
// that is not the caller's.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "core/shell/console_api.h"

namespace ui {

class ADMINCONSOLE_API Waitable {
  public:
    enum class Kind { kWindowThread, kWorker, kProcess, kOther };
    enum class State { kActive, kEnded, kUnknown };

    Waitable();
    virtual ~Waitable();
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    virtual Kind GetKind() const = 0;
    // kUnknown when the state cannot be read (errno says why).
    virtual State GetState() = 0;
    // Ends it without its consent: a window thread's windows are destroyed
    // and its exit runs; a worker is asked to stop and forgotten; a process
    // is killed and reaped. True when it is ended (or, for a worker, let go).
    virtual bool EndByForce() = 0;
};

// The registry of live records and thread objects.
ADMINCONSOLE_API void RegisterLiveObject(const void* object);
ADMINCONSOLE_API void UnregisterLiveObject(const void* object);
ADMINCONSOLE_API bool IsLiveObject(const void* object);

// A child process started by argument vector (no shell) and held by a
// pidfd, so that ending it never signals a process that reused its id.
class ADMINCONSOLE_API ChildProcess : public Waitable {
  public:
    ~ChildProcess() override;

    // Starts argv[0] (looked up in PATH) with the arguments; null with
    // errno when it cannot start.
    static std::shared_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv);

    Kind GetKind() const override { return Kind::kProcess; }
    // kActive until the process has ended and been reaped here.
    State GetState() override;
    // SIGKILL through the pidfd, then the process is reaped.
    bool EndByForce() override;
    pid_t GetPid() const { return pid_; }

  private:
    ChildProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

    pid_t pid_;
    int pidfd_;
    bool reaped_ = false;
};

}  // namespace ui
