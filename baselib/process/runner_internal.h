// What the parts of the process runner share: failure recording, parameter
// access, the child start, pipe turns and the end of a run.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "baselib/api_runner.h"
#include "baselib/errors.h"
#include "general_api_internal.h"

namespace vx::api {

// Catalog codes of facility EXE that the runner pushes.
enum RunnerError : int {
    kErrGeneral = 0x1201,
    kErrPipeCreate = 0x1202,
    kErrFork = 0x1203,
    kErrExecShr = 0x1204,
    kErrPipeRead = 0x1205,
    kErrPipeWrite = 0x1206,
    kErrUnknownMessage = 0x1207,
    kErrNotCompatible = 0x1208,
    kErrInternal = 0x120A,
    kErrProtocol = 0x120B,
    kErrContextChange = 0x120C,
    kErrWait = 0x120D,
    kErrGetCwd = 0x1210,
    kErrGetUser = 0x1212,
    kErrLogFile = 0x1213,
    kErrErrLogFile = 0x1214,
    kErrDup = 0x1215,
    kErrExecUser = 0x1216,
    kErrGetHome = 0x1218,
    kErrUnexpectedEnd = 0x121F,
    kErrImageFailed = 0x1220,
    kErrEnvSet = 0x1221,
    kErrBadPar = 0x1222,
    kErrTimeout = 0x1223,
    kErrCloseHandle = 0x1224,
    kErrTerminate = 0x1225,
    kErrMoreInfo = 0x1011,   // GEN: "For more information, please refer to [%s]"
    kErrNoNewProcs = 0x1016  // GEN: administrative hold
};

// Image states of a handle.
enum ImageState : int32_t {
    kNeverStarted = -1,
    kRunning = 0,
    kEnded = 1,
    kEndedAbnormally = 2,
    kProcessed = 3,
    kKilled = 4
};

// Pushes the message (with its arguments) and records it on the handle.
template <typename... Args>
int fail_with(State* state, Entry* entry, int code, Args... args) {
    err_add_error(code, args...);
    record_error(state, entry, code, -1);
    return 0;
}

// The same after the system's text for errno.
template <typename... Args>
int fail_system(State* state, Entry* entry, int code, Args... args) {
    int system_error = errno;
    err_add_system_error(0);
    err_add_error(code, args...);
    record_error(state, entry, code, system_error);
    return 0;
}

// Parameter values of a handle; nullptr or false when absent.
const char* text_param(const Entry& entry, int id);
bool int_param(const Entry& entry, int id, int32_t* value);
int set_int(State* state, Entry& entry, int id, int32_t value);
int set_text(State* state, Entry& entry, int id, const char* text);

// The name the calling thread acts as (empty when unknown).
std::string current_user();

// ---- context, environment and log files --------------------------------

// Logs the handle's user on and impersonates it on the calling thread;
// the token goes back through restore_context.
int change_context(State* state, Entry& entry, void** token);
int restore_context(State* state, Entry& entry, void** token);
// Opens the handle's log files into entry.log_out and entry.log_err.
int open_log_files(State* state, Entry& entry, const char* directory);
void close_log_files(Entry& entry);
// "NAME=value" for the process environment with the handle's variables
// set (a variable without value as the empty text).
std::vector<std::string> child_environment(const Entry& entry);

// ---- starting a child -----------------------------------------------------

struct ChildPlan {
    std::string program;  // full path
    int program_fd = -1;  // when >= 0 the file the child runs (program is then its argv[0] alone)
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string directory;     // the child's current directory; empty keeps the caller's
    int stdin_fd = -1;         // made the child's descriptor 0 when >= 0
    int stdout_fd = -1;        // made the child's descriptor 1 when >= 0
    int stderr_fd = -1;        // made the child's descriptor 2 when >= 0
    std::vector<int> inherit;  // further descriptors the child keeps
    bool change_user = false;  // switch to uid/gid/groups before the exec
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    bool suspended = false;  // stops itself before the exec, until resumed
};

enum class SpawnStage { kNone, kFork, kUser, kDirectory, kExec };

// Starts the child; pid and a pidfd for it. On failure the stage and errno
// tell what went wrong; nothing is left running.
bool spawn_child(const ChildPlan& plan, pid_t* pid, int* pidfd, SpawnStage* stage);

// ---- pipe turns --------------------------------------------------------------

// A request (ends with go) or an answer (ends with bye): hello, the
// handle's parameters from its last-received mark, the end message.
int send_turn(State* state, Entry& entry, int end_kind);
int send_message(State* state, Entry& entry, int kind);
// Reads one turn into the handle: up to go or bye.
int read_turn(State* state, Entry& entry, int* end_kind);
void close_father_pipes(Entry& entry);

// Pipe message kinds.
enum PipeMessage : int32_t { kHello = 0, kParam = 1, kGo = 2, kBye = 3, kCallback = 4 };

// ---- the end of a run ------------------------------------------------------

// Checks whether the image ended (waiting when wait is set) and makes the
// exit record when it did. 0 with WAIT on the stack when the check failed.
int check_end(State* state, GAhandle handle, Entry& entry, bool wait);
// Reads the results 10005 to 10009 of a shareable image into the caller's
// stack and the handle; 1 exactly when the image succeeded.
int take_results(State* state, Entry& entry);

// ---- kill lists --------------------------------------------------------------

// Adds a started image to its kill list (indicator 1 or 2); traced only.
void add_to_kill_list(GAhandle handle);

// The program a process runs, as the kernel names it ("" when it cannot be
// read: kernel threads, ended processes, other users' processes).
std::string program_of(pid_t pid);

}  // namespace vx::api
