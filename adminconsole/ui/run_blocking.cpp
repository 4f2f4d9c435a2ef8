#include "ui/run_blocking.h"

#include <wx/app.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "baselib.h"
#include "ui/threads.h"
#include "ui/window_thread.h"

namespace ui {

namespace {

// The per-thread state the helper takes over from its caller, and the
// error stack it hands back.
struct ThreadState {
    std::optional<std::string> registryKey;
    unsigned char mask[DBG_MASK_BYTES] = {};
    int debugFlag = 0;
    std::vector<err_stack_entry> errors;

    void Capture() {
        if (const char* key = new_reg_get_key()) registryKey = key;
        if (const unsigned char* current = dbg_get_debug_mask()) {
            std::memcpy(mask, current, sizeof(mask));
        }
        debugFlag = dbg_get_debug_flag();
        CaptureErrors();
    }
    void Apply() const {
        if (registryKey) new_reg_set_key(registryKey->c_str());
        dbg_set_debug_mask_value(mask);
        dbg_set_debug(debugFlag);
        ApplyErrors();
    }
    void CaptureErrors() {
        const err_stack_entry* entries = nullptr;
        int bytes = 0;
        int count = 0;
        errors.clear();
        if (err_get_stack_desc(&entries, &bytes, &count) && entries != nullptr) {
            errors.assign(entries, entries + count);
        }
    }
    void ApplyErrors() const {
        err_set_stack_desc(errors.data(), static_cast<int>(errors.size() * sizeof(err_stack_entry)),
                           static_cast<int>(errors.size()));
    }
};

}  // namespace

void RunBlocking(const std::function<void()>& call, WhileBlocked mode) {
    // Off the GUI thread nothing else waits for the caller.
    if (!IsMainThread()) {
        call();
        return;
    }
    ThreadState state;
    state.Capture();
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::optional<std::thread> helper;
    try {
        helper.emplace([&] {
            state.Apply();
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
            state.CaptureErrors();
            done = true;
            // Wakes the GUI's wait at once instead of at its next turn.
            if (wxTheApp != nullptr) wxTheApp->WakeUpIdle();
        });
    } catch (const std::system_error&) {
        call();
        return;
    }
    {
        std::optional<ThreadWindowsDisabler> disabler;
        if (mode == WhileBlocked::kDisableWindows) disabler.emplace(CurrentWindowThread());
        ServeEventsUntil([&] { return done.load(); }, std::nullopt);
    }
    helper->join();
    state.ApplyErrors();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ui
