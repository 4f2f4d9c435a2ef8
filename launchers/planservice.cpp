// planservice: runs the scheduler's service function (function 0 of
// <scheduler root>/bin/libjobplanner.so) in this process as the service
// "Vantorix Scheduler". Each failing step is written to the service log.
#include <strings.h>

#include <cstdio>
#include <new>
#include <string>

#include "baselib.h"
#include "keytables.h"
#include "launchers.h"
#include "service_module.h"

namespace {

namespace service = launchers::service;

constexpr service::Host kHost{"Vantorix Scheduler", "SOFTWARE\\Vantorix\\Services\\Scheduler",
                              "VX_SCHEDULER_EXIT_EVENT", "Vantorix Scheduler Service"};
constexpr const char* kDebugComponent = "CV_SCHEDULER";
constexpr const char* kProcessName = "CV_SCHEDULER";
constexpr int kServiceFunction = 0;
constexpr int kCommandLineParameter = 0;

bool failed(const char* format) {
    service::log(format, err_get_error_msg());
    return false;
}

bool prepare(GAhandle handle) {
    const char* root = keytables_get_scheduler_root();
    if (root == nullptr) return failed("failed to get common dir - error is %s\n");
    std::string library;
    try {
        library = std::string(root) + "/bin/libjobplanner.so";
    } catch (const std::bad_alloc&) {
        service::log("failed to allocate dynamic memory at line %d\n", __LINE__);
        return false;
    }
    if (!api_set_shr_image_name(handle, library.c_str()) ||
        !api_set_shr_function(handle, kServiceFunction)) {
        return failed("failed to set shr function - error is %s\n");
    }
    if (!api_set_process_name(handle, kProcessName)) {
        return failed("failed to set process name parameter - error is %s\n");
    }
    api_set_int_param(handle, API_PAR_KILL_ON_FREE, 0);
    if (!api_set_str_param(handle, kCommandLineParameter, nullptr)) {
        return failed("failed to set command line parameter - error is %s\n");
    }
    return true;
}

void application() {
    dbg_init_debug(kDebugComponent);
    // The scheduler's debug output joins the service's own lines.
    if (service::log_is_on()) dbg_set_debug_output(service::log_stream());
    GAhandle handle = 0;
    if (!api_allocate_handle(&handle, API_KIND_SHR)) {
        failed("failed to allocate api handle - error is %s\n");
        return;
    }
    if (prepare(handle) && !api_wait_shr(handle)) {
        failed("failed to run sched_service_main in jobplanner - error is %s\n");
    }
    api_free_handle(handle);
}

bool is(const char* argument, const char* word) {
    return strcasecmp(argument, word) == 0;
}

}  // namespace

extern "C" int planservice_run(int argc, char** argv) {
    // A host that cannot set up ends with a failure, never with 0, which
    // would tell the service manager that all went well.
    if (!err_init()) return 1;
    if (!service::initialise(argc, argv, kHost)) return 1;
    if (argc <= 1) return service::run_dispatcher(application);
    if (is(argv[1], "-install")) {
        service::install();
        return 0;
    }
    if (is(argv[1], "-uninstall")) {
        service::uninstall();
        return 0;
    }
    return 1;
}
