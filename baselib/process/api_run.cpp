// Starting what a handle describes: a shareable image in the caller's
// process, or a child process (a user program, or the starter of a
// shareable image) with the run's user, directory, environment and logs.
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api_cmdline.h"
#include "baselib/gen_files.h"
#include "baselib/gm_messages.h"
#include "baselib/registry.h"
#include "env_internal.h"
#include "platform/imagestarter.h"
#include "platform/path_open.h"
#include "runner_internal.h"
#include "trace.h"

namespace starter = vx::platform::imagestarter;
using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

constexpr int kBinariesDirMax = 7800;

bool is_user_program(const Entry& entry) {
    return entry.kind >= API_KIND_USER;
}

// A relative name is taken in the run's working directory, where the child
// starts.
std::string in_directory(const std::string& name, const char* directory) {
    if (name.empty() || name[0] == '/' || directory == nullptr || *directory == '\0') return name;
    std::string path = directory;
    if (path.back() != '/') path += '/';
    return path + name;
}

// The directory of the system's programs that the key of parameter 10028
// names ("Binaries Directory"), or empty.
std::string binaries_directory(const Entry& entry) {
    const char* key = text_param(entry, API_PAR_STARTER_KEY);
    if (key == nullptr) return "";
    std::vector<char> value(kBinariesDirMax + 1, '\0');
    uint32_t count = 0;
    if (!reg_get_key_value(key, "Binaries Directory", value.data(), kBinariesDirMax, &count, 0)) {
        err_clear_error_stack();
        return "";
    }
    return std::string(value.data(), strnlen(value.data(), value.size()));
}

// Finds the program to start: a name with a directory as it stands (in the
// run's directory when relative), a bare one in the binaries directory or
// along the program's own directory and the search path.
bool find_program(State* state, Entry& entry, const char* directory, std::string* path) {
    std::string name = entry.image_name;
    const char* found = nullptr;
    if (name.find('/') != std::string::npos) {
        found = gf_find_image(nullptr, in_directory(name, directory).c_str(), 0);
    } else {
        std::string bin = binaries_directory(entry);
        found = gf_find_image(bin.empty() ? nullptr : bin.c_str(), name.c_str(), 0);
    }
    if (found != nullptr) {
        *path = found;
        return true;
    }
    errno = ENOENT;
    fail_system(state, &entry, is_user_program(entry) ? kErrExecUser : kErrExecShr,
                entry.image_name.c_str());
    return false;
}

// A program the caller opened itself (API_PAR_IMAGE_FD) runs from that
// descriptor; its name, absolute, is only its argv[0] and is never looked
// up, neither here nor from the run's directory.
bool given_program(State* state, Entry& entry, std::string* path) {
    if (entry.image_name.empty() || entry.image_name[0] != '/') {
        errno = EINVAL;
        fail_system(state, &entry, kErrExecUser, entry.image_name.c_str());
        return false;
    }
    *path = entry.image_name;
    return true;
}

bool make_pipes(State* state, Entry& entry) {
    if (pipe2(entry.pipe1, O_CLOEXEC) == 0 && pipe2(entry.pipe2, O_CLOEXEC) == 0) return true;
    fail_system(state, &entry, kErrPipeCreate);
    for (int* fd : {&entry.pipe1[0], &entry.pipe1[1], &entry.pipe2[0], &entry.pipe2[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    return false;
}

void close_child_ends(Entry& entry) {
    for (int* fd : {&entry.pipe1[0], &entry.pipe2[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// The account a detached run switches to in the child.
bool plan_user(State* state, Entry& entry, const char* user, ChildPlan* plan) {
    vx::env::Account account;
    std::vector<gid_t> groups;
    if (!vx::env::find_account(user, &account) || !vx::env::account_groups(account, &groups)) {
        fail_system(state, &entry, kErrContextChange, user);
        return false;
    }
    plan->change_user = account.uid != geteuid() || account.gid != getegid();
    plan->uid = account.uid;
    plan->gid = account.gid;
    plan->groups = std::move(groups);
    return true;
}

// The descriptors the caller hands on (a connection's socket, say) stay
// open in the child under their own numbers; every other one is
// close-on-exec.
void inherit_named_descriptor(const Entry& entry, ChildPlan* plan) {
    for (int32_t id : {API_PAR_INHERIT_FD, API_PAR_INHERIT_FD_2}) {
        int32_t fd = -1;
        if (int_param(entry, id, &fd) && fd >= 0) plan->inherit.push_back(fd);
    }
}

bool plan_command(State* state, Entry& entry, const std::string& program, const char* directory,
                  ChildPlan* plan) {
    plan->program = program;
    plan->directory = directory;
    plan->env = child_environment(entry);
    plan->stdout_fd = entry.log_out;
    plan->stderr_fd = entry.log_err;
    plan->suspended = (entry.creation_flags & API_CREATE_SUSPENDED) != 0;
    if (!is_user_program(entry)) {
        plan->argv = {starter::kProgramName, std::to_string(entry.pipe1[0]),
                      std::to_string(entry.pipe2[1]), std::to_string(entry.pipe1[1]),
                      std::to_string(entry.pipe2[0])};
        plan->inherit = {entry.pipe1[0], entry.pipe2[1], entry.pipe1[1], entry.pipe2[0]};
        inherit_named_descriptor(entry, plan);
        return true;
    }
    plan->argv = {program};
    const char* parameters = text_param(entry, API_PAR_USER_PARAMS);
    std::vector<std::string> words;
    if (parameters != nullptr && !split_command_line(parameters, &words)) {
        fail_with(state, &entry, kErrBadPar, "unclosed quote in the program's parameters");
        return false;
    }
    plan->argv.insert(plan->argv.end(), words.begin(), words.end());
    inherit_named_descriptor(entry, plan);
    return true;
}

// The bytes a child reads on its standard input: a pipe filled before the
// start and closed behind them, so the child sees them and then the end.
// They are used by one start and wiped.
class StandardInput {
  public:
    StandardInput() = default;
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;
    ~StandardInput() { close_read_end(); }

    bool fill(State* state, Entry& entry, ChildPlan* plan) {
        int ends[2] = {-1, -1};
        // The pipe holds API_STANDARD_INPUT_MAX bytes, so the write never
        // waits for a reader.
        if (pipe2(ends, O_CLOEXEC) != 0) return fail_system(state, &entry, kErrPipeCreate), false;
        fcntl(ends[1], F_SETPIPE_SZ, API_STANDARD_INPUT_MAX);
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string& data = entry.standard_input;
        const size_t size = data.size();
        ssize_t written = size == 0 ? 0 : write(ends[1], data.data(), size);
        int error = errno;
        close(ends[1]);
        explicit_bzero(entry.standard_input.data(), entry.standard_input.size());
        entry.standard_input.clear();
        entry.has_standard_input = false;
        read_end_ = ends[0];
        if (written != static_cast<ssize_t>(size)) {
            errno = written < 0 ? error : EPIPE;
            return fail_system(state, &entry, kErrPipeWrite), false;
        }
        plan->stdin_fd = read_end_;
        return true;
    }
    void close_read_end() {
        if (read_end_ >= 0) close(read_end_);
        read_end_ = -1;
    }

  private:
    int read_end_ = -1;
};

void report_spawn_failure(State* state, Entry& entry, SpawnStage stage, const char* user) {
    if (stage == SpawnStage::kUser) {
        fail_system(state, &entry, kErrContextChange, user);
    } else {
        fail_system(state, &entry, kErrFork, static_cast<int>(getpid()));
    }
}

// Everything of a start from the logs on, while the thread may act as the
// run's user.
bool start_as(State* state, Entry& entry, const char* user, const char* directory, bool detached) {
    if (!open_log_files(state, entry, directory)) return false;
    std::string library;
    if (!is_user_program(entry)) {
        library = in_directory(entry.image_name, directory);
        entry.image_name = starter::kProgramName;
    }
    std::string program;
    ChildPlan plan;
    int32_t image_fd = -1;
    bool by_descriptor = is_user_program(entry) && int_param(entry, API_PAR_IMAGE_FD, &image_fd) &&
                         image_fd >= 0;
    if (!(by_descriptor ? given_program(state, entry, &program)
                        : find_program(state, entry, directory, &program)) ||
        !plan_command(state, entry, program, directory, &plan) ||
        (detached && !plan_user(state, entry, user, &plan))) {
        return false;
    }
    if (by_descriptor) plan.program_fd = image_fd;
    if (!library.empty())
        plan.env.push_back(std::string(starter::kLibraryVariable) + "=" + library);
    StandardInput input;
    if (entry.has_standard_input && !input.fill(state, entry, &plan)) return false;
    SpawnStage stage = SpawnStage::kNone;
    pid_t pid = 0;
    int pidfd = -1;
    bool spawned = spawn_child(plan, &pid, &pidfd, &stage);
    input.close_read_end();
    if (!spawned) {
        report_spawn_failure(state, entry, stage, user);
        return false;
    }
    entry.process_id = pid;
    entry.process_fd = pidfd;
    entry.own_child = true;
    entry.exit_code = -1;
    entry.image_state = kRunning;
    vx_trace(DBG_BIT_API, "api_go_intern() - started <%s> as pid %d\n", program.c_str(),
             static_cast<int>(pid));
    return set_int(state, entry, API_PAR_PID, pid) != 0;
}

int start_child(State* state, Entry& entry) {
    const char* directory = text_param(entry, API_PAR_DIRECTORY);
    if (directory == nullptr) return fail_with(state, &entry, kErrInternal);
    const char* user = text_param(entry, API_PAR_USER);
    if (user == nullptr) return fail_with(state, &entry, kErrProtocol);
    bool detached = find_runner_param(entry, API_PAR_CLEAR_PASSWORD) != nullptr;
    // Without a requested user the context named the current user already.
    if (!detached && entry.user.has_value()) {
        std::string me = current_user();
        if (me.empty()) return fail_with(state, &entry, kErrGetUser);
        detached = me != user;
    }
    if (!is_user_program(entry) && !make_pipes(state, entry)) return 0;
    void* token = nullptr;
    // A thread that impersonates acts as its user only through its
    // file-system ids, which the child's exec drops: the child takes the
    // user's ids explicitly.
    bool as_user = detached || vx::env::is_impersonating();
    bool started = (!detached || change_context(state, entry, &token)) &&
                   start_as(state, entry, user, directory, as_user);
    restore_context(state, entry, &token);
    close_log_files(entry);  // the child holds its own
    close_child_ends(entry);
    if (!started) close_father_pipes(entry);
    return started ? 1 : 0;
}

int run_in_process(State* state, GAhandle handle, Entry& entry) {
    const char* name = entry.image_name.c_str();
    // Root runs no image that another account could have placed or replaced
    // (a bare name is the dynamic linker's own search).
    if (std::strchr(name, '/') != nullptr && !vx::platform::may_take_code_from(name)) {
        err_add_error(ERR_SYS_ERRMSG, errno == EPERM
                                          ? "the image is not root's alone: another "
                                            "account owns or may write a part of its path"
                                          : strerror(errno));
        return fail_with(state, &entry, kErrExecShr, name);
    }
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    using LoadEntry = int (*)(GAhandle, int, int);
    LoadEntry load = nullptr;
    if (library != nullptr) load = reinterpret_cast<LoadEntry>(dlsym(library, "ga_load_shr_main"));
    if (load == nullptr) {
        const char* why = dlerror();
        err_add_error(ERR_SYS_ERRMSG, why != nullptr ? why : "no ga_load_shr_main");
        if (library != nullptr) dlclose(library);
        return fail_with(state, &entry, kErrExecShr, name);
    }
    // The handle keeps one reference until it is freed.
    if (entry.library != nullptr) dlclose(entry.library);
    entry.library = library;
    // The image starts with an empty stack, as it would in a child; what
    // it reports comes back with its results.
    vx::env::ErrorStackSnapshot callers;
    err_clear_error_stack();
    int ran = load(handle, 1, 1);
    vx::env::ErrorStackSnapshot images;
    callers.restore();
    if (!ran) images.append();
    return ran;
}

}  // namespace

int take_results(State* state, Entry& entry) {
    int32_t status = 0;
    int32_t code = 0;
    int32_t system_code = 0;
    int32_t length = 0;
    const Param* stack = find_runner_param(entry, API_PAR_ERR_STACK);
    if (!int_param(entry, API_PAR_STATUS, &status) || !int_param(entry, API_PAR_ERR_CODE, &code) ||
        !int_param(entry, API_PAR_SYS_ERR_CODE, &system_code) ||
        !int_param(entry, API_PAR_ERR_STACK_LEN, &length) || stack == nullptr) {
        return fail_with(state, &entry, kErrInternal);
    }
    if (stack->value != nullptr && length > 0 && length <= stack->size) {
        gm_unpack_error_stack(stack->value.get(), length);
    }
    entry.error_code = code;
    entry.system_error = system_code;
    entry.status = status;
    if (status != 1) record_error(state, &entry, code, system_code);
    return status == 1 ? 1 : 0;
}

}  // namespace vx::api

int api_go_intern(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (!entry->context_set && !api_set_context(handle, nullptr, nullptr)) return 0;
    if (entry->kind == 12 || entry->kind == 13) return 0;  // not started on this platform
    if (!entry->child) return run_in_process(state, handle, *entry);
    try {
        return start_child(state, *entry);
    } catch (const std::bad_alloc&) {
        return fail_with(state, entry, ERR_GEN_MEMORY, "api_go_intern", "api_run", __LINE__);
    }
}
