// The image's side of a run: the handshake, the answer with the results
// and the end of the conversation.
#include <cstring>
#include <new>

#include "baselib/env.h"
#include "baselib/gm_messages.h"
#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

// Versions, the request's parameters and the user's home directory.
int accept_request(State* state, Entry& entry, int32_t major, int32_t minor, int* function) {
    if (major < 1 || minor > 1) return fail_with(state, &entry, kErrNotCompatible);
    int32_t number = 0;
    const char* user = text_param(entry, API_PAR_USER);
    const char* directory = text_param(entry, API_PAR_DIRECTORY);
    if (!int_param(entry, API_PAR_FUNCTION, &number) || user == nullptr || directory == nullptr) {
        return fail_with(state, &entry, kErrProtocol);
    }
    if (!env_reset_home_dir(user)) {
        record_error(state, &entry, kErrGetHome, -1);
        return 0;
    }
    env_only_set_user_name(user);
    env_set_cwd(directory);
    entry.function = number;
    if (function != nullptr) *function = number;
    return 1;
}

// The image's own status: a failure recorded on its handle, or set by the
// image as parameter 10007 = 0.
int32_t image_status(const Entry& entry) {
    int32_t status = entry.status;
    int32_t said = 1;
    if (int_param(entry, API_PAR_STATUS, &said) && said == 0) status = 0;
    return status;
}

}  // namespace

}  // namespace vx::api

int api_shr_handshake(GAhandle handle, int input, int output, int* function) {
    using namespace vx::api;
    State* state = local_state();
    if (!api_set_pipes(handle, input, output)) return 0;
    Entry* entry = active_entry(state, handle);
    if (!read_turn(state, *entry, nullptr)) return 0;
    int32_t major = 0;
    int32_t minor = 0;
    int_param(*entry, API_PAR_MAJOR, &major);
    int_param(*entry, API_PAR_MINOR, &minor);
    if (accept_request(state, *entry, major, minor, function)) return 1;
    // The father waits for an answer: it gets the failure at once.
    api_shr_go(handle);
    api_shr_wait_for_end(handle);
    return 0;
}

int api_real_shr_handshake(GAhandle handle, GAhandle father, int major, int minor, int, int,
                           int* function) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr || !api_copy_handle(father, handle)) return 0;
    entry->last_received = static_cast<int32_t>(entry->params.size());
    return accept_request(state, *entry, major, minor, function);
}

int api_shr_go(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    int32_t status = image_status(*entry);
    int32_t code = entry->error_code;
    if (status != 1 && code == -1 && err_get_stack_depth() > 0) code = err_get_error_code(0);
    void* packed = nullptr;
    int length = 0;
    if (!shr_copy_error_stack(&packed, &length)) length = 0;
    if (!set_int(state, *entry, API_PAR_STATUS, status) ||
        !set_int(state, *entry, API_PAR_ERR_CODE, code) ||
        !set_int(state, *entry, API_PAR_SYS_ERR_CODE, entry->system_error) ||
        !put_param(state, *entry, API_PAR_ERR_STACK, API_PARAM_VOID, length > 0 ? packed : nullptr,
                   length) ||
        !set_int(state, *entry, API_PAR_ERR_STACK_LEN, length)) {
        return 0;
    }
    if (entry->pipe2[1] < 0) return 1;  // in the father's process: the results stay here
    return send_turn(state, *entry, kBye);
}

int api_shr_wait_for_end(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    int ok = read_turn(state, *entry, nullptr);
    api_close_pipes(handle);
    return ok;
}

int shr_copy_error_stack(void** buffer, int* length) {
    using namespace vx::api;
    State* state = local_state();
    if (state == nullptr || buffer == nullptr || length == nullptr) return 0;
    try {
        state->error_stack_buffer.assign(GM_PACKED_ERROR_STACK_MAX, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int packed = gm_pack_error_stack(state->error_stack_buffer.data(), 1);
    if (packed < 0) return 0;
    *buffer = state->error_stack_buffer.data();
    *length = packed;
    return 1;
}
