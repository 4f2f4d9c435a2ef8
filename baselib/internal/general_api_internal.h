// The process runner's per-thread state, shared by the parts of the runner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "baselib/general_api.h"

namespace vx::api {

// One typed parameter. The value is a heap copy owned by the parameter;
// secret ones are wiped before their memory goes back.
struct Param {
    int32_t id = -1;
    int32_t type = 0;
    std::unique_ptr<uint8_t[]> value;  // null when the value was null or empty
    int32_t size = 0;

    Param() = default;
    Param(Param&&) noexcept = default;
    Param& operator=(Param&& other) noexcept;
    ~Param();
    void release();  // wipes a secret value and frees it
};

// Event routine of a running image (event type, its data).
using MonitorFn = void (*)(int event, void* data);

struct Entry {
    bool in_use = false;
    uint64_t serial = 0;  // tells a handle apart from a later one of the same number
    std::string image_name;
    int32_t function = 0;
    int32_t kind = -1;
    std::vector<Param> params;
    bool params_allocated = false;
    bool child = false;
    int pipe1[2] = {-1, -1};  // read end, write end; -1 when none
    int pipe2[2] = {-1, -1};
    int log_out = -1;  // standard output and error log files of the child
    int log_err = -1;
    int saved_out = -1;  // the caller's descriptors while the logs stand in
    int saved_err = -1;
    void* library = nullptr;                            // an in-process shareable image
    std::vector<std::optional<std::string>> saved_env;  // none: the variable was not set
    uint32_t creation_flags = 0;
    int32_t last_received = 0;  // parameters from this slot on are new
    std::optional<std::string> user;
    std::optional<std::string> directory;
    bool context_set = false;
    int32_t error_code = -1;
    int32_t system_error = -1;
    int32_t status = 1;
    int32_t image_mode = -1;  // -1 unset, 0 waited for, 1 not waited for, 2 left running
    pid_t process_id = 0;     // of the running image; 0 when none
    int process_fd = -1;      // pidfd of the running image
    bool own_child = false;   // started by this process, so its exit status can be read
    int32_t exit_code = -1;
    int32_t image_state = -1;  // -1 never started, 0 running, 1 ended, 2 abnormal, 3 processed,
                               // 4 killed through the runner
    int32_t group = 0;
    uint32_t sec_flags = 0;
    std::vector<std::pair<std::string, std::string>> environment;
    int32_t kill_list = 0;  // 0 none, 1 regular, 2 not recovered
    std::string kill_list_dir;
    std::string unique_id;  // of the process, once it went on a kill list
    MonitorFn monitor = nullptr;
    bool inherit_handles = true;
    bool no_fault_dialog = true;
    std::string standard_input;  // what the next child reads on its descriptor 0
    bool has_standard_input = false;
};

struct State {
    std::vector<std::unique_ptr<Entry>> table;  // entry 0 is the placeholder
    int32_t in_use = 1;
    bool initialised = false;
    int32_t last_error = -1;
    int32_t last_system_error = -1;
    int32_t last_status = 1;
    uint64_t next_serial = 1;
    std::vector<uint8_t> error_stack_buffer;  // sized when an image's answer comes
    GAhandle iter_handle = -1;
    size_t iter_pos = 0;
    std::string saved_directory;
    bool keep_context = false;
    void* kept_token = nullptr;  // logon the thread still acts under (keep_context)
    int saved_stdout = -1;
    int saved_stderr = -1;
    int32_t ended_cursor = 0;
    int32_t active_cursor = 0;
    int32_t active_group = 0;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();
};

// The calling thread's state; nullptr when the library is not started.
State* local_state();

// The entry of an active handle; otherwise records and pushes NOTACTIVE
// and gives nullptr.
Entry* active_entry(State* state, GAhandle handle);

// The serial of an active handle, 0 for any other (and nothing recorded).
uint64_t handle_serial(GAhandle handle);

// Records a failure in the entry (when there is one) and the thread.
void record_error(State* state, Entry* entry, int code, int system_error);

// Whether a parameter may travel to a child image. Passwords never do:
// the runner logs the user on itself before the child starts.
bool param_goes_to_child(int32_t id);
bool param_is_secret(int32_t id);

// Stops the image that a handle runs (kill mode as the runner knows it).
int kill_image(State* state, GAhandle handle, Entry* entry, int mode);
// Forgets the handle's process; a child of ours that still runs is
// reaped when it ends.
void leave_running(Entry& entry);
// Takes a handle's image off its kill list.
int remove_from_kill_list(State* state, GAhandle handle, Entry* entry);

// Parameters for the runner's other sources: the newest of an id (nullptr
// when there is none), a number at its stored width, appending (with the
// failure recorded), and removing every parameter of an id.
const Param* find_runner_param(const Entry& entry, int id);
int32_t param_number(const Param& param);
int put_param(State* state, Entry& entry, int id, int type, const void* value, int size);
void remove_params(Entry& entry, int id);

}  // namespace vx::api
