// The common start of a run, and the ways programs start one.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "env_internal.h"
#include "runner_internal.h"
#include "trace.h"

using vx::api::Entry;
using vx::api::State;

namespace vx::api {

namespace {

constexpr const char* kHoldVariable = "VX_SERVER_ALLOW_NEW_PROCS";

// A shareable image run in a child for a kind 0 handle: the request, the
// answer, bye; then the child ends.
int converse(State* state, GAhandle handle, Entry& entry) {
    int end = 0;
    if (send_turn(state, entry, kGo) && read_turn(state, entry, &end) &&
        send_message(state, entry, kBye)) {
        check_end(state, handle, entry, true);
        return 1;
    }
    kill_image(state, handle, &entry, 0);
    check_end(state, handle, entry, true);
    return 0;
}

// An administrative hold forbids new processes.
bool on_hold() {
    const char* hold = std::getenv(kHoldVariable);
    return hold != nullptr && std::strcmp(hold, "FALSE") == 0;
}

}  // namespace

}  // namespace vx::api

int api_go(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    if (!api_go_intern(handle)) return 0;
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    if (entry->child) {
        if (entry->kind == API_KIND_SHR_ASYNC || entry->kind == API_KIND_SHR_CHANNEL) {
            entry->image_state = kRunning;
            return send_turn(state, *entry, kGo);
        }
        if (entry->kind >= API_KIND_USER) {
            entry->image_state = kRunning;
            return 1;
        }
        if (!converse(state, handle, *entry)) return 0;
    }
    int ok = take_results(state, *entry);
    // The results are received: a later request sends only what is set after them.
    entry->last_received = static_cast<int32_t>(entry->params.size());
    return ok;
}

int api_wait_shr(GAhandle handle) {
    using namespace vx::api;
    int ok = api_go(handle);
    Entry* entry = active_entry(local_state(), handle);
    if (entry != nullptr && entry->kind != API_KIND_SHR_CHANNEL) close_father_pipes(*entry);
    return ok;
}

namespace {

std::atomic<api_secured_image_check> g_secured_check{nullptr};

}  // namespace

void api_set_secured_image_check(api_secured_image_check check) {
    g_secured_check.store(check);
}

int api_run_user_image(GAhandle handle) {
    using namespace vx::api;
    State* state = local_state();
    if (on_hold()) {
        std::string support =
            vx::env::product_setting("SupportAddress", "your system administrator");
        err_add_error(kErrMoreInfo, support.c_str());
        err_add_error(kErrNoNewProcs);
        record_error(state, nullptr, kErrNoNewProcs, -1);
        return 0;
    }
    Entry* entry = active_entry(state, handle);
    if (entry == nullptr) return 0;
    api_secured_image_check check = g_secured_check.load();
    if ((entry->sec_flags & API_SEC_SECURED_IMAGE) && !entry->user && check != nullptr) {
        std::string image = entry->image_name;
        if (!check(handle, image.c_str())) return 0;
        entry = active_entry(state, handle);
        if (entry == nullptr) return 0;
    }
    int ok = api_go(handle);
    entry = active_entry(state, handle);
    if (entry == nullptr) return ok;
    close_father_pipes(*entry);
    if (ok && entry->kill_list != API_KILL_LIST_NONE) add_to_kill_list(handle);
    return ok;
}

int api_system_command(const char* program, const char* parameters, int* exit_code) {
    using namespace vx::api;
    if (program == nullptr)
        return err_add_error(ERR_GEN_PARAMS, "api_system_command", "program"), 0;
    GAhandle handle = -1;
    if (!api_allocate_handle(&handle, API_KIND_USER)) return 0;
    State* state = local_state();
    bool ran = api_set_user_image_name(handle, program) &&
               (parameters == nullptr || api_set_user_image_params(handle, parameters)) &&
               api_run_user_image(handle);
    Entry* entry = active_entry(state, handle);
    if (ran) ran = check_end(state, handle, *entry, true) != 0;
    int code = ran ? entry->exit_code : -1;
    api_free_handle(handle);
    if (!ran) return 0;
    if (exit_code != nullptr) *exit_code = code;
    if (code == -1) return fail_with(state, nullptr, kErrUnexpectedEnd, program);
    return 1;
}

int api_nt_get_logged_on_user(void) {
    return 0;
}

int api_ping_handle(void) {
    return 0;
}

int api_scan_one(void) {
    return 0;
}
