// Process handles and their typed parameters.
//
// Each thread keeps its own table of handles; entry 0 is a placeholder, so
// handle numbers start at 1. The table grows by five entries when every
// entry is taken and is dropped when its last handle goes. Entries live on
// the heap, so texts handed out of one stay put while the table grows.
#include "baselib/general_api.h"

#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <new>
#include <vector>

#include "baselib/errors.h"
#include "baselib/scrambler.h"
#include "general_api_internal.h"
#include "module_frame.h"
#include "module_list.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::Param;
using vx::api::State;

namespace {

constexpr const char* kModule = "general_api";
constexpr int kTableStep = 5;
constexpr size_t kParamStep = 10;
constexpr int kPlaceholderKind = 1000;

// Attributes of the runner's own parameters.
enum : uint8_t {
    kNotToChild = 1,  // never packed for a child image
    kSecret = 2,      // wiped before its memory is freed
};

struct RunnerParam {
    int32_t id;
    int32_t type;
    uint8_t flags;
};

constexpr RunnerParam kRunnerParams[] = {
    {API_PAR_MAJOR, API_PARAM_INT, 0},
    {API_PAR_MINOR, API_PARAM_INT, 0},
    {API_PAR_IMAGE_MAJOR, API_PARAM_INT, 0},
    {API_PAR_IMAGE_MINOR, API_PARAM_INT, 0},
    {API_PAR_FUNCTION, API_PARAM_INT, 0},
    {API_PAR_ERR_CODE, API_PARAM_INT, 0},
    {API_PAR_SYS_ERR_CODE, API_PARAM_INT, 0},
    {API_PAR_STATUS, API_PARAM_INT, 0},
    {API_PAR_ERR_STACK, API_PARAM_VOID, 0},
    {API_PAR_ERR_STACK_LEN, API_PARAM_INT, 0},
    {API_PAR_USER, API_PARAM_STR, 0},
    {API_PAR_DIRECTORY, API_PARAM_STR, 0},
    {API_PAR_USER_PARAMS, API_PARAM_STR, 0},
    {API_PAR_LOG, API_PARAM_STR, 0},
    {API_PAR_ERRLOG, API_PARAM_STR, 0},
    {API_PAR_LOG_APPEND, API_PARAM_INT, 0},
    {API_PAR_ERRLOG_APPEND, API_PARAM_INT, 0},
    {API_PAR_EXIT_CODE, API_PARAM_INT, 0},
    {API_PAR_PID, API_PARAM_INT, 0},
    {API_PAR_KILL_MODE, API_PARAM_INT, 0},
    {API_PAR_ENDED_CHILD, API_PARAM_INT, 0},
    {API_PAR_KILL_ON_FREE, API_PARAM_INT, 0},
    {API_PAR_PROCESS_NAME, API_PARAM_STR, 0},
    {API_PAR_LOG_VERSIONS, API_PARAM_INT, 0},
    {API_PAR_PASSWORD, API_PARAM_VOID, kNotToChild | kSecret},
    {API_PAR_STARTER_KEY, API_PARAM_STR, 0},
    {API_PAR_QUEUE, API_PARAM_STR, 0},
    {API_PAR_SHOW_WINDOW, API_PARAM_INT, 0},
    {API_PAR_PASSWORD_LEN, API_PARAM_INT, 0},
    {API_PAR_PIPE1, API_PARAM_VOID, 0},
    {API_PAR_PIPE2, API_PARAM_VOID, 0},
    {API_PAR_DESKTOP, API_PARAM_STR, 0},
    {API_PAR_DOMAIN, API_PARAM_STR, 0},
    {API_PAR_CLEAR_PASSWORD, API_PARAM_STR, kNotToChild | kSecret},
    {API_PAR_INHERIT_FD, API_PARAM_INT, kNotToChild},
    {API_PAR_LOGON_PROVED, API_PARAM_INT, kNotToChild},
    {API_PAR_INHERIT_FD_2, API_PARAM_INT, kNotToChild},
    {API_PAR_IMAGE_FD, API_PARAM_INT, kNotToChild},
};

bool is_runner_id(int32_t id) {
    return id >= API_PAR_FIRST && id <= API_PAR_LAST;
}

uint8_t param_flags(int32_t id) {
    if (!is_runner_id(id)) return 0;
    for (const RunnerParam& param : kRunnerParams) {
        if (param.id == id) return param.flags;
    }
    return 0;
}

// Closes one of the entry's descriptors. A failure is reported under the
// system's own text and the clean-up goes on.
void close_descriptor(State* state, Entry& entry, int& fd, bool report) {
    if (fd < 0) return;
    // On Linux the descriptor is gone even when close says EINTR.
    if (close(fd) != 0 && errno != EINTR && report) {
        int code = errno;
        err_add_system_error(0);
        err_add_error(API_ERR_CLSHDL);
        vx::api::record_error(state, &entry, API_ERR_CLSHDL, code);
    }
    fd = -1;
}

// Releases everything an entry holds and marks it free.
void clean_entry(State* state, Entry& entry, bool report) {
    vx::api::leave_running(entry);
    entry.params.clear();  // secret values are wiped on the way
    explicit_bzero(entry.standard_input.data(), entry.standard_input.size());
    for (int* fd :
         {&entry.pipe1[0], &entry.pipe1[1], &entry.pipe2[0], &entry.pipe2[1], &entry.log_out,
          &entry.log_err, &entry.saved_out, &entry.saved_err, &entry.process_fd}) {
        close_descriptor(state, entry, *fd, report);
    }
    if (entry.library != nullptr) dlclose(entry.library);
    bool placeholder = entry.kind == kPlaceholderKind;
    entry = Entry{};
    if (placeholder) {
        entry.kind = kPlaceholderKind;
        entry.in_use = true;
    }
}

void reset_table(State* state, bool report) {
    for (size_t i = 1; i < state->table.size(); ++i) clean_entry(state, *state->table[i], report);
    state->table.clear();
    state->in_use = 1;
    state->initialised = false;
    state->iter_handle = -1;
    state->iter_pos = 0;
}

}  // namespace

namespace vx::api {

bool param_goes_to_child(int32_t id) {
    return (param_flags(id) & kNotToChild) == 0;
}
bool param_is_secret(int32_t id) {
    return (param_flags(id) & kSecret) != 0;
}

void Param::release() {
    if (value != nullptr && param_is_secret(id)) explicit_bzero(value.get(), size);
    value.reset();
    size = 0;
}

Param& Param::operator=(Param&& other) noexcept {
    if (this != &other) {
        release();
        id = other.id;
        type = other.type;
        value = std::move(other.value);
        size = other.size;
        other.size = 0;
    }
    return *this;
}

Param::~Param() {
    release();
}

// The thread is ending: its images are not killed, and nothing goes to an
// error stack that may already be gone.
State::~State() {
    reset_table(this, false);
}

}  // namespace vx::api

VX_MODULE_FRAME(api, State, vx::kSlotApi)

namespace vx::api {

State* local_state() {
    return api_local_vars();
}

void record_error(State* state, Entry* entry, int code, int system_error) {
    if (entry != nullptr) {
        entry->error_code = code;
        entry->system_error = system_error;
        entry->status = 0;
    }
    if (state != nullptr) {
        state->last_error = code;
        state->last_system_error = system_error;
        state->last_status = 0;
    }
}

Entry* active_entry(State* state, GAhandle handle) {
    if (state == nullptr) return nullptr;
    if (state->initialised && handle >= 1 && static_cast<size_t>(handle) < state->table.size() &&
        state->table[handle]->in_use) {
        return state->table[handle].get();
    }
    vx_trace(DBG_BIT_API, "api - handle %d is not active\n", handle);
    err_add_error(API_ERR_NOTACTIVE);
    record_error(state, nullptr, API_ERR_NOTACTIVE, -1);
    return nullptr;
}

uint64_t handle_serial(GAhandle handle) {
    State* state = local_state();
    if (state == nullptr || !state->initialised || handle < 1 ||
        static_cast<size_t>(handle) >= state->table.size() || !state->table[handle]->in_use) {
        return 0;
    }
    return state->table[handle]->serial;
}

}  // namespace vx::api

using vx::api::active_entry;
using vx::api::record_error;

namespace {

int fail(State* state, Entry* entry, int code) {
    err_add_error(code);
    record_error(state, entry, code, -1);
    return 0;
}

int fail_memory(State* state, Entry* entry, const char* operation, int line) {
    err_add_error(ERR_GEN_MEMORY, operation, kModule, line);
    record_error(state, entry, ERR_GEN_MEMORY, -1);
    return 0;
}

int fail_badpar(State* state, Entry* entry, const char* what) {
    err_add_error(API_ERR_BADPAR, what);
    record_error(state, entry, API_ERR_BADPAR, -1);
    return 0;
}

int fail_params(const char* function, const char* what) {
    err_add_error(ERR_GEN_PARAMS, function, what);
    return 0;
}

// Removes every parameter of one id (secret ones are wiped on the way).
void drop_params(Entry& entry, int32_t id) {
    for (size_t i = entry.params.size(); i-- > 0;) {
        if (entry.params[i].id != id) continue;
        entry.params.erase(entry.params.begin() + static_cast<ptrdiff_t>(i));
        if (static_cast<int32_t>(i) < entry.last_received) --entry.last_received;
    }
}

// Bytes a value of the type takes; -1 for an unknown type.
int value_size(int type, const void* value, int size) {
    switch (type) {
        case API_PARAM_INT:
        case API_PARAM_LONG:
            return 4;
        case API_PARAM_SHORT:
            return 2;
        case API_PARAM_CHAR:
            return 1;
        case API_PARAM_STR:
            return value != nullptr
                       ? static_cast<int>(std::strlen(static_cast<const char*>(value))) + 1
                       : 0;
        case API_PARAM_VOID:
            return size;
        default:
            return -1;
    }
}

// Appends a parameter; a secret one replaces (and wipes) the earlier ones
// of its id rather than leaving them behind.
int add_param(State* state, Entry& entry, int id, int type, const void* value, int size) {
    int bytes = value_size(type, value, size);
    if (bytes < 0) return fail_badpar(state, &entry, "parameter type or size");
    if (value == nullptr) bytes = 0;
    if (vx::api::param_is_secret(id)) drop_params(entry, id);
    try {
        if (entry.params.size() == entry.params.capacity()) {
            entry.params.reserve(std::max(kParamStep, 2 * entry.params.capacity()));
            entry.params_allocated = true;
        }
        Param param;
        param.id = id;
        param.type = type;
        if (bytes > 0) {
            param.value.reset(new uint8_t[static_cast<size_t>(bytes)]);
            std::memcpy(param.value.get(), value, static_cast<size_t>(bytes));
            param.size = bytes;
        }
        entry.params.push_back(std::move(param));
    } catch (const std::bad_alloc&) {
        return fail_memory(state, &entry, "api_set_param", __LINE__);
    }
    return 1;
}

const Param* find_param(const Entry& entry, int id) {
    for (size_t i = entry.params.size(); i-- > 0;) {
        if (entry.params[i].id == id) return &entry.params[i];
    }
    return nullptr;
}

// A number read at the width it was stored with, so a one-byte value never
// makes a four-byte read.
int32_t stored_number(const Param& param) {
    const uint8_t* bytes = param.value.get();
    if (bytes == nullptr) return 0;
    if (param.size >= 4) {
        int32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    }
    if (param.size >= 2) {
        int16_t value;
        std::memcpy(&value, bytes, 2);
        return value;
    }
    return static_cast<int8_t>(bytes[0]);
}

int add_int(State* state, Entry& entry, int id, int32_t value) {
    return add_param(state, entry, id, API_PARAM_INT, &value, 0);
}

bool known_kind(int kind) {
    switch (kind) {
        case API_KIND_SHR:
        case API_KIND_SHR_SIDE:
        case API_KIND_SHR_ASYNC:
        case API_KIND_SHR_CHANNEL:
        case API_KIND_CHANNEL:
        case 10:
        case 11:
        case 12:
        case 13:
            return true;
        default:
            return false;
    }
}

// Sets up a free entry for its kind: defaults, presets and image mode.
int setup_entry(State* state, Entry& entry, int kind) {
    entry = Entry{};
    entry.kind = kind;
    entry.in_use = true;
    entry.serial = state->next_serial++;
    switch (kind) {
        case API_KIND_SHR:
            return add_int(state, entry, API_PAR_MAJOR, 1) &&
                   add_int(state, entry, API_PAR_MINOR, 1);
        case API_KIND_SHR_SIDE:
            return add_int(state, entry, API_PAR_IMAGE_MAJOR, 1) &&
                   add_int(state, entry, API_PAR_IMAGE_MINOR, 1);
        case API_KIND_SHR_ASYNC:
        case API_KIND_SHR_CHANNEL:
            entry.child = true;
            entry.image_mode = 1;
            return add_int(state, entry, API_PAR_MAJOR, 1) &&
                   add_int(state, entry, API_PAR_MINOR, 1);
        case 10:
        case 11:
            entry.child = true;
            entry.image_mode = 0;
            return 1;
        case 12:
        case 13:
            entry.child = true;
            entry.image_mode = 2;
            return 1;
        default:  // a channel: nothing preset
            return 1;
    }
}

// Grows the table by one step; the first new entry is given back, -1 when
// memory is short.
GAhandle grow_table(State* state) {
    GAhandle first = static_cast<GAhandle>(state->table.size());
    try {
        state->table.reserve(state->table.size() + kTableStep);
        for (int i = 0; i < kTableStep; ++i) state->table.push_back(std::make_unique<Entry>());
    } catch (const std::bad_alloc&) {
        fail_memory(state, nullptr, "api_allocate_handle", __LINE__);
        return -1;
    }
    return first;
}

GAhandle lowest_free_entry(State* state) {
    for (size_t i = 1; i < state->table.size(); ++i) {
        if (!state->table[i]->in_use) return static_cast<GAhandle>(i);
    }
    return -1;
}

int set_image_name(GAhandle handle, const char* name, const char* function) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (name == nullptr) return fail_params(function, "name");
    entry->image_name.assign(name, strnlen(name, API_IMAGE_NAME_MAX));
    return 1;
}

// Sets a parameter on an active handle.
int set_on_handle(GAhandle handle, int id, int type, const void* value, int size) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    return add_param(state, *entry, id, type, value, size);
}

int set_log_file(GAhandle handle, int file_id, const char* file, int append_id, int append) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    return add_param(state, *entry, file_id, API_PARAM_STR, file, 0) &&
           add_int(state, *entry, append_id, append);
}

// Copies the parameters that `from` received last, or all of the
// application's own.
int copy_params(GAhandle from, GAhandle to, bool app_only) {
    State* state = vx::api::local_state();
    Entry* source = active_entry(state, from);
    if (source == nullptr) return 0;
    Entry* target = active_entry(state, to);
    if (target == nullptr) return 0;
    if (source == target) return 1;  // the parameters are there already
    size_t first = app_only ? 0 : static_cast<size_t>(source->last_received);
    for (size_t i = first; i < source->params.size(); ++i) {
        const Param& param = source->params[i];
        if (app_only && is_runner_id(param.id)) continue;
        if (!add_param(state, *target, param.id, param.type, param.value.get(), param.size)) {
            return fail(state, target, API_ERR_INTERR);
        }
    }
    return 1;
}

int store_pipe(State* state, Entry& target, int id, const int (&ends)[2]) {
    int32_t bytes[2] = {ends[0], ends[1]};
    return add_param(state, target, id, API_PARAM_VOID, bytes, sizeof bytes);
}

bool load_pipe(const Entry& entry, int id, int (&ends)[2]) {
    const Param* param = find_param(entry, id);
    if (param == nullptr || param->size != 2 * static_cast<int>(sizeof(int32_t))) return false;
    int32_t bytes[2];
    std::memcpy(bytes, param->value.get(), sizeof bytes);
    ends[0] = bytes[0];
    ends[1] = bytes[1];
    return true;
}

void dump_param(const Param& param) {
    const void* value = param.value.get();
    switch (param.type) {
        case API_PARAM_INT:
        case API_PARAM_SHORT:
        case API_PARAM_LONG:
            vx_trace(DBG_BIT_API_DUMP, "\tparam_id - %d , param_value - %d\n", param.id,
                     stored_number(param));
            break;
        case API_PARAM_STR:
            if (value == nullptr) {
                vx_trace(DBG_BIT_API_DUMP, "\tparam_id - %d , param_value - NULL\n", param.id);
            } else {
                vx_trace(DBG_BIT_API_DUMP, "\tparam_id - %d , param_value - %s\n", param.id,
                         static_cast<const char*>(value));
            }
            break;
        case API_PARAM_VOID:
            if (value == nullptr) {
                vx_trace(DBG_BIT_API_DUMP, "\tparam_id - %d , param_address - NULL\n", param.id);
            } else {
                vx_trace(DBG_BIT_API_DUMP, "\tparam_id - %d , param_address - %" PRIdPTR "\n",
                         param.id, reinterpret_cast<intptr_t>(value));
            }
            break;
        default:  // chars are not traced
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Table and handles

int api_init() {
    State* state = vx::api::local_state();
    if (state == nullptr) return 0;
    if (state->initialised) {
        vx_trace(DBG_BIT_API, "api_init() - already initialized...\n");
        return 1;
    }
    try {
        state->table.clear();
        state->table.push_back(std::make_unique<Entry>());
    } catch (const std::bad_alloc&) {
        return fail_memory(state, nullptr, "api_init", __LINE__);
    }
    state->table[0]->kind = kPlaceholderKind;
    state->table[0]->in_use = true;
    state->in_use = 1;
    state->last_error = -1;
    state->last_system_error = -1;
    state->last_status = 1;
    state->initialised = true;
    return 1;
}

int api_clean() {
    State* state = vx::api::local_state();
    if (state == nullptr) return 0;
    if (state->initialised) reset_table(state, true);
    return 1;
}

int api_allocate_handle(GAhandle* handle, int kind) {
    if (handle == nullptr) return fail_params("api_allocate_handle", "handle");
    *handle = -1;
    State* state = vx::api::local_state();
    if (state == nullptr || (!state->initialised && !api_init())) return 0;
    if (!known_kind(kind)) return fail_badpar(state, nullptr, "unknown handle kind");
    GAhandle slot;
    if (state->in_use == static_cast<int32_t>(state->table.size())) {
        slot = grow_table(state);
    } else {
        slot = lowest_free_entry(state);
        if (slot < 0) fail(state, nullptr, API_ERR_INCNSNCY);
    }
    if (slot < 0) return 0;
    Entry& entry = *state->table[slot];
    if (!setup_entry(state, entry, kind)) {
        clean_entry(state, entry, true);
        return 0;
    }
    ++state->in_use;
    *handle = slot;
    vx_trace(DBG_BIT_API, "api_allocate_handle() - handle %d of kind %d\n", slot, kind);
    return 1;
}

int api_free_handle(GAhandle handle) {
    State* state = vx::api::local_state();
    if (state == nullptr || !state->initialised || handle <= 0 ||
        static_cast<size_t>(handle) >= state->table.size()) {
        vx_trace(DBG_BIT_API, "api_free_handle() - handle %d ignored\n", handle);
        return 0;
    }
    Entry& entry = *state->table[handle];
    if (entry.process_id != 0 && entry.image_mode != 2) {
        const Param* kill = find_param(entry, API_PAR_KILL_ON_FREE);
        if ((kill == nullptr || stored_number(*kill) != 0) &&
            !vx::api::kill_image(state, handle, &entry, 0)) {
            return 0;  // a later free tries again
        }
    }
    if (entry.process_id != 0 && entry.kill_list != 0 &&
        !vx::api::remove_from_kill_list(state, handle, &entry)) {
        vx_trace(DBG_BIT_API, "api_free_handle() - kill list not updated for handle %d\n", handle);
    }
    bool was_in_use = entry.in_use;
    clean_entry(state, entry, true);
    if (was_in_use) --state->in_use;
    if (state->iter_handle == handle) state->iter_handle = -1;
    if (state->in_use <= 1) reset_table(state, true);
    return 1;
}

int api_allocate_channel(GAhandle* channel, GAhandle handle) {
    if (channel == nullptr) return fail_params("api_allocate_channel", "channel");
    *channel = -1;
    State* state = vx::api::local_state();
    if (active_entry(state, handle) == nullptr) return 0;
    GAhandle made;
    if (!api_allocate_handle(&made, API_KIND_CHANNEL)) return 0;
    const Entry& owner = *state->table[handle];
    Entry& entry = *state->table[made];
    entry.pipe1[1] = owner.pipe1[1];
    entry.pipe2[0] = owner.pipe2[0];
    *channel = made;
    return 1;
}

int api_free_channel(GAhandle channel) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, channel);
    if (entry == nullptr) return 0;
    if (entry->kind != API_KIND_CHANNEL) return fail_badpar(state, entry, "not a channel");
    // The pipe ends belong to the handle the channel was made from.
    entry->pipe1[1] = -1;
    entry->pipe2[0] = -1;
    return api_free_handle(channel);
}

int api_clean_channel(GAhandle handle) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    std::vector<Param>().swap(entry->params);
    entry->params_allocated = false;
    entry->last_received = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Settings

int api_set_shr_image_name(GAhandle handle, const char* name) {
    return set_image_name(handle, name, "api_set_shr_image_name");
}

int api_get_shr_image_name(GAhandle handle, const char** name) {
    State* state = vx::api::local_state();
    if (state == nullptr) return fail_params("api_get_shr_image_name", "state");
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (name == nullptr || entry->image_name.empty()) {
        return fail_params("api_get_shr_image_name", "image name");
    }
    *name = entry->image_name.c_str();
    return 1;
}

int api_set_shr_function(GAhandle handle, int function) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    entry->function = function;
    return add_int(state, *entry, API_PAR_FUNCTION, function);
}

int api_set_process_name(GAhandle handle, const char* name) {
    return set_on_handle(handle, API_PAR_PROCESS_NAME, API_PARAM_STR, name, 0);
}

int api_set_user_image_name(GAhandle handle, const char* program) {
    return set_image_name(handle, program, "api_set_user_image_name");
}

int api_set_user_image_params(GAhandle handle, const char* text) {
    return set_on_handle(handle, API_PAR_USER_PARAMS, API_PARAM_STR, text, 0);
}

int api_set_user_image_input(GAhandle handle, const void* data, int size) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (data != nullptr && (size < 0 || size > API_STANDARD_INPUT_MAX)) {
        err_set_error(ERR_GEN_PARAMS, "api_set_user_image_input", "size");
        return 0;
    }
    explicit_bzero(entry->standard_input.data(), entry->standard_input.size());
    entry->standard_input.clear();
    entry->has_standard_input = data != nullptr;
    try {
        if (data != nullptr)
            entry->standard_input.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        entry->has_standard_input = false;
        err_set_error(ERR_GEN_MEMORY, "api_set_user_image_input", "general_api", __LINE__);
        return 0;
    }
    return 1;
}

int api_set_user_image_queue(GAhandle handle, const char* text) {
    return set_on_handle(handle, API_PAR_QUEUE, API_PARAM_STR, text, 0);
}

int api_set_creation_flags(GAhandle handle, uint32_t flags) {
    Entry* entry = active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    entry->creation_flags = flags;
    return 1;
}

int api_set_group_id(GAhandle handle, int group) {
    Entry* entry = active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    entry->group = group;
    return 1;
}

int api_set_user_image_mode(GAhandle handle, int mode) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (mode < 0 || mode > 2) return fail_badpar(state, entry, "image mode");
    entry->image_mode = mode;
    return 1;
}

int api_set_image_sec_flags(GAhandle handle, uint32_t bits) {
    Entry* entry = active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    entry->sec_flags |= bits;
    return 1;
}

int api_set_log_filename(GAhandle handle, const char* file, int append) {
    return set_log_file(handle, API_PAR_LOG, file, API_PAR_LOG_APPEND, append);
}

int api_set_errlog_filename(GAhandle handle, const char* file, int append) {
    return set_log_file(handle, API_PAR_ERRLOG, file, API_PAR_ERRLOG_APPEND, append);
}

int api_set_password(GAhandle handle, const char* password) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (password == nullptr) {
        return add_param(state, *entry, API_PAR_PASSWORD, API_PARAM_VOID, nullptr, 0) &&
               add_int(state, *entry, API_PAR_PASSWORD_LEN, 0);
    }
    size_t length = std::strlen(password);
    std::vector<char> copy;
    try {
        copy.assign(password, password + length + 1);
    } catch (const std::bad_alloc&) {
        return fail_memory(state, entry, "api_set_password", __LINE__);
    }
    // Kept scrambled until the logon; texts of 0 and 1 characters stay as they are.
    my_encrypt(copy.data(), static_cast<int>(length), SCRAMBLER_RUNNER_KEY,
               SCRAMBLER_RUNNER_KEY_LENGTH);
    int ok = add_param(state, *entry, API_PAR_PASSWORD, API_PARAM_VOID, copy.data(),
                       static_cast<int>(copy.size())) &&
             add_int(state, *entry, API_PAR_PASSWORD_LEN, static_cast<int32_t>(length));
    explicit_bzero(copy.data(), copy.size());
    return ok;
}

int api_unset_inherit_handles_ind(GAhandle handle) {
    // No check of the handle, and so nothing on the error stack.
    State* state = vx::api::local_state();
    if (state != nullptr && handle >= 1 && static_cast<size_t>(handle) < state->table.size()) {
        state->table[handle]->inherit_handles = false;
    }
    return 1;
}

int api_get_pid(GAhandle handle, int* pid) {
    Entry* entry = active_entry(vx::api::local_state(), handle);
    if (entry == nullptr || pid == nullptr) return 0;
    *pid = entry->process_id;
    return 1;
}

int api_get_context(GAhandle handle, const char** user, const char** directory) {
    Entry* entry = active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    const Param* found = find_param(*entry, API_PAR_USER);
    if (user != nullptr)
        *user = found ? reinterpret_cast<const char*>(found->value.get()) : nullptr;
    found = find_param(*entry, API_PAR_DIRECTORY);
    if (directory != nullptr) {
        *directory = found ? reinterpret_cast<const char*>(found->value.get()) : nullptr;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Parameters

int api_set_param(GAhandle handle, int id, int type, const void* value, int size) {
    return set_on_handle(handle, id, type, value, size);
}

int api_set_char_param(GAhandle handle, int id, char value) {
    return set_on_handle(handle, id, API_PARAM_CHAR, &value, 0);
}

int api_set_short_param(GAhandle handle, int id, int16_t value) {
    return set_on_handle(handle, id, API_PARAM_SHORT, &value, 0);
}

int api_set_int_param(GAhandle handle, int id, int32_t value) {
    return set_on_handle(handle, id, API_PARAM_INT, &value, 0);
}

int api_set_long_param(GAhandle handle, int id, int32_t value) {
    return set_on_handle(handle, id, API_PARAM_LONG, &value, 0);
}

int api_set_str_param(GAhandle handle, int id, const char* text) {
    return set_on_handle(handle, id, API_PARAM_STR, text, 0);
}

int api_set_void_param(GAhandle handle, int id, const void* value, int size) {
    return set_on_handle(handle, id, API_PARAM_VOID, value, size);
}

int api_get_param(GAhandle handle, int id, int type, void* value, int* size) {
    if (size != nullptr) *size = 0;
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (value_size(type, nullptr, 0) < 0) return fail_badpar(state, entry, "parameter type");
    const Param* param = find_param(*entry, id);
    if (param == nullptr) return 0;
    if (param->type != type) {
        vx_trace(DBG_BIT_API, "api_get_param() - parameter %d has type %d, read as %d\n", id,
                 param->type, type);
    }
    if (value != nullptr) {
        switch (type) {
            case API_PARAM_INT:
            case API_PARAM_LONG: {
                int32_t number = stored_number(*param);
                std::memcpy(value, &number, sizeof number);
                break;
            }
            case API_PARAM_SHORT: {
                auto number = static_cast<int16_t>(stored_number(*param));
                std::memcpy(value, &number, sizeof number);
                break;
            }
            case API_PARAM_CHAR:
                *static_cast<char*>(value) = static_cast<char>(stored_number(*param));
                break;
            default:
                *static_cast<const void**>(value) = param->value.get();
                break;
        }
    }
    if (size != nullptr) *size = param->size;
    return 1;
}

int api_get_char_param(GAhandle handle, int id, char* value) {
    return api_get_param(handle, id, API_PARAM_CHAR, value, nullptr);
}

int api_get_short_param(GAhandle handle, int id, int16_t* value) {
    return api_get_param(handle, id, API_PARAM_SHORT, value, nullptr);
}

int api_get_int_param(GAhandle handle, int id, int32_t* value) {
    return api_get_param(handle, id, API_PARAM_INT, value, nullptr);
}

int api_get_long_param(GAhandle handle, int id, int32_t* value) {
    return api_get_param(handle, id, API_PARAM_LONG, value, nullptr);
}

int api_get_str_param(GAhandle handle, int id, const char** value) {
    return api_get_param(handle, id, API_PARAM_STR, value, nullptr);
}

int api_get_void_param(GAhandle handle, int id, const void** value) {
    return api_get_param(handle, id, API_PARAM_VOID, value, nullptr);
}

int api_remove_param(GAhandle handle, int id) {
    Entry* entry = active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    for (size_t i = entry->params.size(); i-- > 0;) {
        if (entry->params[i].id != id) continue;
        // Erasing keeps the order, so the newest of an id stays the last.
        entry->params.erase(entry->params.begin() + static_cast<ptrdiff_t>(i));
        if (static_cast<int32_t>(i) < entry->last_received) --entry->last_received;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Iterator

int api_param_iterator_init(GAhandle handle) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    state->iter_handle = handle;
    state->iter_pos = static_cast<size_t>(entry->last_received);
    return 1;
}

int api_param_iterator_init_reset(GAhandle handle) {
    State* state = vx::api::local_state();
    if (active_entry(state, handle) == nullptr) return 0;
    state->iter_handle = handle;
    state->iter_pos = 0;
    return 1;
}

int api_param_iterator_next(api_param_record* record) {
    State* state = vx::api::local_state();
    if (state == nullptr || record == nullptr || state->iter_handle < 1 || !state->initialised ||
        static_cast<size_t>(state->iter_handle) >= state->table.size()) {
        return 0;
    }
    const Entry& entry = *state->table[state->iter_handle];
    if (!entry.in_use || state->iter_pos >= entry.params.size()) return 0;
    const Param& param = entry.params[state->iter_pos++];
    *record = api_param_record{param.id, param.type, param.value.get(), param.size};
    return 1;
}

// ---------------------------------------------------------------------------
// Copies

int api_copy_handle(GAhandle from, GAhandle to) {
    return copy_params(from, to, false);
}

int api_copy_handle_app_params(GAhandle from, GAhandle to) {
    return copy_params(from, to, true);
}

int api_copy_pipes_to_handle(GAhandle from, GAhandle to) {
    State* state = vx::api::local_state();
    Entry* source = active_entry(state, from);
    if (source == nullptr) return 0;
    Entry* target = active_entry(state, to);
    if (target == nullptr) return 0;
    return store_pipe(state, *target, API_PAR_PIPE1, source->pipe1) &&
           store_pipe(state, *target, API_PAR_PIPE2, source->pipe2);
}

int api_copy_pipes_from_handle(GAhandle handle) {
    State* state = vx::api::local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    int pipe1[2];
    int pipe2[2];
    if (!load_pipe(*entry, API_PAR_PIPE1, pipe1) || !load_pipe(*entry, API_PAR_PIPE2, pipe2)) {
        return fail(state, entry, API_ERR_INTERR);
    }
    std::memcpy(entry->pipe1, pipe1, sizeof pipe1);
    std::memcpy(entry->pipe2, pipe2, sizeof pipe2);
    entry->child = true;
    return 1;
}

int ga_dump(GAhandle handle) {
    Entry* entry = active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    if (!vx_trace_enabled(DBG_BIT_API_DUMP)) return 1;
    for (const Param& param : entry->params) {
        if (param.id == API_PAR_CLEAR_PASSWORD) continue;  // never in a log
        dump_param(param);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Parameters for the rest of the runner

namespace vx::api {

const Param* find_runner_param(const Entry& entry, int id) {
    return find_param(entry, id);
}

int32_t param_number(const Param& param) {
    return stored_number(param);
}

int put_param(State* state, Entry& entry, int id, int type, const void* value, int size) {
    return add_param(state, entry, id, type, value, size);
}

void remove_params(Entry& entry, int id) {
    drop_params(entry, id);
}

}  // namespace vx::api

// ---------------------------------------------------------------------------
// Errors of a handle

int api_get_last_error_code(GAhandle handle) {
    State* state = vx::api::local_state();
    if (state == nullptr) return -1;
    Entry* entry = active_entry(state, handle);
    return entry != nullptr ? entry->error_code : state->last_error;
}

int api_get_last_system_error_code(GAhandle handle) {
    State* state = vx::api::local_state();
    if (state == nullptr) return -1;
    Entry* entry = active_entry(state, handle);
    return entry != nullptr ? entry->system_error : state->last_system_error;
}

const char* api_get_last_error_msg(GAhandle) {
    return "";
}

const char* api_get_last_system_error_msg(GAhandle) {
    return "";
}
