// The scheduler's daemon launchers: each runs one function of
// <scheduler root>/bin/libjobplanner.so in its own process and lives as
// long as that daemon does.
//
// Exit status: 0 the daemon returned (never for planapilauncher, whose
// server is not meant to return), 1 a set-up or the process runner failed
// (its error text printed), 2 no scheduler root, 3 out of memory.
#include <cstdint>
#include <new>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "launchers.h"

namespace {

struct Launcher {
    const char* component;     // debug settings
    int function;              // of the scheduler's image
    const char* process_name;  // given to the runner
    uint32_t debug_mask;       // of the launcher's own lines
    bool return_is_failure;
};

constexpr Launcher kIntake{"INTAKELAUNCHER", 1, "Vantorix Submit Server", 0x100, false};
constexpr Launcher kRunner{"RUNNERLAUNCHER", 2, "Vantorix Active Server", 0x200, false};
constexpr Launcher kHistory{"HISTORYLAUNCHER", 3, "Vantorix Archive Server", 0x200, false};
constexpr Launcher kPlanApi{"PLANAPILAUNCHER", 4, "Vantorix Scheduler API Server", 0x100, true};
constexpr Launcher kPerform{"PERFLAUNCHER", 6, "Vantorix Performance Server", 0x200, false};

constexpr int kFailed = 1;
constexpr int kNoRoot = 2;
constexpr int kNoMemory = 3;

int print_failure(GAhandle handle) {
    err_print_error_msg();
    if (handle >= 0) api_free_handle(handle);
    return kFailed;
}

int run(const Launcher& launcher) {
    dbg_init_debug(launcher.component);
    if (!err_init()) return kFailed;
    GAhandle handle = 0;
    if (!api_allocate_handle(&handle, API_KIND_SHR)) return print_failure(-1);
    const char* root = keytables_get_scheduler_root();
    if (root == nullptr) {
        new_dbg_str(launcher.debug_mask, "could not find vantorix common dir\n");
        return kNoRoot;
    }
    std::string library;
    try {
        library = std::string(root) + "/bin/libjobplanner.so";
    } catch (const std::bad_alloc&) {
        new_dbg_str(launcher.debug_mask, "error allocating dynamic memory\n");
        return kNoMemory;
    }
    if (!api_set_shr_image_name(handle, library.c_str()) ||
        !api_set_shr_function(handle, launcher.function) ||
        !api_set_process_name(handle, launcher.process_name)) {
        return print_failure(handle);
    }
    api_set_int_param(handle, API_PAR_KILL_ON_FREE, 0);
    if (!api_wait_shr(handle)) return print_failure(handle);
    api_free_handle(handle);
    if (launcher.return_is_failure) {
        err_print_error_msg();
        return kFailed;
    }
    return 0;
}

}  // namespace

extern "C" {

int intakelauncher_run(int, char**) {
    return run(kIntake);
}

int runnerlauncher_run(int, char**) {
    return run(kRunner);
}

int historylauncher_run(int, char**) {
    return run(kHistory);
}

int planapilauncher_run(int, char**) {
    return run(kPlanApi);
}

int perflauncher_run(int, char**) {
    return run(kPerform);
}

}  // extern "C"
