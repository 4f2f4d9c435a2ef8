// Kill lists: the processes a job started, so that they can be stopped
// with the job.
#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

void add_to_kill_list(GAhandle handle) {
    vx_trace(DBG_BIT_API, "add_to_kill_list() - handle %d: kill lists not available\n", handle);
}

int remove_from_kill_list(State*, GAhandle handle, Entry*) {
    vx_trace(DBG_BIT_API, "remove_from_kill_list() - handle %d: kill lists not available\n",
             handle);
    return 1;
}

}  // namespace vx::api

int api_set_kill_list_ind(GAhandle handle, const char* job_directory, int indicator) {
    State* state = vx::api::local_state();
    if (state == nullptr || !state->initialised || handle < 1 ||
        static_cast<size_t>(handle) >= state->table.size()) {
        return 1;  // no check of the handle
    }
    Entry& entry = *state->table[handle];
    entry.kill_list = indicator;
    if (indicator != 0 && job_directory != nullptr) entry.kill_list_dir = job_directory;
    return 1;
}

int api_handle_kill_list(GAhandle, int) {
    return 0;
}

int api_handle_kill_list_without_handle(int, const char*, const char*, int) {
    return 0;
}
