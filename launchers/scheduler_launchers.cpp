// The scheduler's daemon launchers: each runs one function of
// <scheduler root>/bin/libjobplanner.so in its own process and lives as
// long as that daemon does.
//
// Exit status: 0 the daemon returned (never for planapilauncher, whose
// server is not meant to return), 1 a set-up or the process runner failed
// (its error text printed), 2 no scheduler root, 3 out of memory.
//
// The scheduler's service starts every daemon but the performance sampler:
// perflauncher is a service of its own ("Vantorix Performance Server",
// "-install" and "-uninstall" as planservice has them). Run without an
// argument it records itself in the sampler's pid file, runs the sampler,
// and stops it through its kill file when the service is stopped.
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <thread>

#include "baselib.h"
#include "keytables.h"
#include "launchers.h"
#include "platform/event.h"
#include "platform/process.h"
#include "platform/rewrite.h"
#include "service_module.h"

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

namespace service = launchers::service;

constexpr service::Host kPerformHost{"Vantorix Performance Server",
                                     "SOFTWARE\\Vantorix\\Services\\Performance Server",
                                     "VX_PERFORM_SERVER_EXIT_EVENT", "Vantorix Performance Server"};

// The sampler runs only while its pid file names its process: this one,
// since the sampler runs in it. Written whole, so that it never reads a
// half-written file.
bool record_sampler_pid(const std::string& config_dir) {
    std::string id;
    if (!vx::platform::process::unique_id_of(getpid(), &id)) return false;
    id += "\n";
    return vx::platform::rewrite_file(config_dir + "/perform.pid", id.data(), id.size());
}

// Waits for the service's stop and hands it to the sampler as its kill
// file; ends without one once the sampler has ended by itself.
void relay_stop(const std::string& config_dir, const std::atomic<bool>* sampler_ended) {
    vx::platform::event::NamedEvent stop;
    if (!stop.open(kPerformHost.exit_event)) return;
    while (!sampler_ended->load()) {
        if (stop.wait(500) != vx::platform::event::WaitResult::kSignalled) continue;
        std::string kill_file = config_dir + "/perform.kill";
        vx::platform::rewrite_file(kill_file, "", 0);
        return;
    }
}

void perform_application() {
    const char* config = keytables_get_config_dir();
    if (config == nullptr || !record_sampler_pid(config)) {
        service::log("failed to record the sampler's pid file - error is %s\n",
                     err_get_error_msg());
        return;
    }
    std::string config_dir = config;
    std::atomic<bool> sampler_ended{false};
    std::thread relay(relay_stop, config_dir, &sampler_ended);
    int status = run(kPerform);
    sampler_ended.store(true);
    relay.join();
    if (status != 0) service::log("the sampler ended with status %d\n", status);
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

int perflauncher_run(int argc, char** argv) {
    if (!err_init()) return 1;
    if (!service::initialise(argc, argv, kPerformHost)) return 1;
    if (argc <= 1) return service::run_dispatcher(perform_application);
    if (strcasecmp(argv[1], "-install") == 0) {
        service::install();
        return 0;
    }
    if (strcasecmp(argv[1], "-uninstall") == 0) {
        service::uninstall();
        return 0;
    }
    return 1;
}

}  // extern "C"
