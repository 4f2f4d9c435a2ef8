// Waiting for runs and reading how they ended; the poll-style interface
// over the calling thread's handles.
#include <poll.h>

#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

constexpr int kPollIntervalMs = 500;

bool ended(const Entry& entry) {
    return entry.image_state != kRunning;
}

// Sleeps until the image may have ended, at most the interval.
void wait_a_while(const Entry& entry, int interval_ms) {
    if (entry.process_fd >= 0) {
        pollfd item{entry.process_fd, POLLIN, 0};
        poll(&item, 1, interval_ms);
    } else {
        poll(nullptr, 0, interval_ms);
    }
}

Entry* entry_in_use(State* state, GAhandle handle) {
    if (state == nullptr || !state->initialised || handle < 1 ||
        static_cast<size_t>(handle) >= state->table.size() || !state->table[handle]->in_use) {
        return nullptr;
    }
    return state->table[handle].get();
}

}  // namespace

}  // namespace vx::api

int api_check_user_image(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr || !check_end(state, handle, *entry, entry->image_mode == 0)) return 0;
    const char* name = entry->image_name.c_str();
    if (entry->image_state == kRunning) {
        vx_trace(DBG_BIT_API, "api_check_user_image() - <%s> still runs\n", name);
        return 0;
    }
    if (entry->exit_code == 0) return 1;
    if (entry->exit_code == -1) return fail_with(state, entry, kErrUnexpectedEnd, name);
    return fail_with(state, entry, kErrImageFailed, name, entry->exit_code);
}

int api_get_image_state_and_exit_code(GAhandle handle, int* image_state, int* exit_code) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (image_state == nullptr || exit_code == nullptr) {
        return fail_with(state, entry, kErrBadPar, "api_get_image_state_and_exit_code");
    }
    if (entry->image_state == kRunning &&
        !check_end(state, handle, *entry, entry->image_mode == 0)) {
        return 0;
    }
    *image_state = entry->image_state;
    *exit_code = entry->exit_code;
    return 1;
}

int api_check_async_image_status(GAhandle handle, int* status, int once) {
    using namespace vx::api;
    if (status == nullptr) {
        return err_add_error(ERR_GEN_PARAMS, "api_check_async_image_status", "image_status"), 0;
    }
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    for (;;) {
        if (!check_end(state, handle, *entry, false)) return 0;
        if (ended(*entry)) break;
        if (once != 0) {
            *status = API_IMAGE_RUNNING;
            return 1;
        }
        wait_a_while(*entry, kPollIntervalMs);
    }
    bool succeeded = entry->image_state == kEnded && entry->exit_code == 0;
    *status = succeeded ? API_IMAGE_SUCCEEDED : API_IMAGE_FAILED;
    return 1;
}

int api_wait_image_end(GAhandle handle, int timeout_ms) {
    using namespace vx::api;
    State* state = local_state();
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (!ended(*entry) && timeout_ms > 0) wait_a_while(*entry, timeout_ms);
    return 1;
}

int api_scan_for_ended_child(void) {
    using namespace vx::api;
    State* state = local_state();
    // Ended-child records would come as parameters of entry 0; nothing
    // writes them here.
    if (state == nullptr || !state->initialised || state->table.empty() ||
        state->table[0]->params.empty()) {
        return 0;
    }
    bool any = false;
    for (size_t i = 1; i < state->table.size(); ++i) {
        auto handle = static_cast<GAhandle>(i);
        Entry* entry = entry_in_use(state, handle);
        if (entry == nullptr || entry->image_state != kRunning) continue;
        check_end(state, handle, *entry, false);
        if (!ended(*entry)) continue;
        if (entry->image_mode == 2) {
            api_free_handle(handle);
        } else {
            any = true;
        }
    }
    return any ? 1 : 0;
}

int api_init_search(int group) {
    using namespace vx::api;
    State* state = local_state();
    if (state == nullptr) return 0;
    state->ended_cursor = 0;
    for (size_t i = 1; i < state->table.size(); ++i) {
        Entry* entry = entry_in_use(state, static_cast<GAhandle>(i));
        if (entry != nullptr && entry->group == group && entry->image_state > kRunning) {
            state->ended_cursor = static_cast<int32_t>(i);
            break;
        }
    }
    return 1;
}

int api_get_next_ended_child(GAhandle* handle) {
    using namespace vx::api;
    State* state = local_state();
    if (state == nullptr || handle == nullptr) return 0;
    Entry* entry = entry_in_use(state, state->ended_cursor);
    GAhandle found = state->ended_cursor;
    state->ended_cursor = 0;  // the search yields at most one handle
    if (entry == nullptr || entry->image_state == kProcessed) return 0;
    *handle = found;
    return 1;
}

int api_init_active_search(int group) {
    using namespace vx::api;
    State* state = local_state();
    if (state == nullptr) return 0;
    state->active_group = group;
    state->active_cursor = 1;
    return 1;
}

int api_get_next_active_child(GAhandle* handle) {
    using namespace vx::api;
    State* state = local_state();
    if (state == nullptr || handle == nullptr) return 0;
    for (; state->active_cursor > 0 &&
           static_cast<size_t>(state->active_cursor) < state->table.size();
         ++state->active_cursor) {
        Entry* entry = entry_in_use(state, state->active_cursor);
        if (entry != nullptr && entry->group == state->active_group &&
            entry->image_state == kRunning) {
            *handle = state->active_cursor++;
            return 1;
        }
    }
    return 0;
}

int api_set_handle_processed(GAhandle handle) {
    vx::api::Entry* entry = vx::api::active_entry(vx::api::local_state(), handle);
    if (entry == nullptr) return 0;
    entry->image_state = vx::api::kProcessed;
    return 1;
}

int api_get_child_exit_status(GAhandle handle, int* exit_code) {
    using namespace vx::api;
    Entry* entry = active_entry(local_state(), handle);
    if (entry == nullptr || exit_code == nullptr) return 0;
    if (entry->image_state != kEnded && entry->image_state != kEndedAbnormally &&
        entry->image_state != kProcessed) {
        return 0;
    }
    *exit_code = entry->exit_code;
    return 1;
}

int api_change_handle_to_shr(GAhandle from, GAhandle to) {
    using namespace vx::api;
    State* state = local_state();
    Entry* source = active_entry(state, from);
    if (source == nullptr) return 0;
    Entry* target = active_entry(state, to);
    if (target == nullptr) return 0;
    if (source == target) return 1;
    target->process_id = source->process_id;
    target->process_fd = source->process_fd;
    target->own_child = source->own_child;
    target->image_state = kRunning;
    source->process_id = 0;
    source->process_fd = -1;
    source->own_child = false;
    return set_int(state, *target, API_PAR_PID, target->process_id);
}
