// hubservice: runs the connection server's supervisor (function 1 of
// libconnhub.so in the installation's common directory) in this process as
// the service "Vantorix Server".
#include <strings.h>

#include <cstdio>
#include <string>

#include "baselib.h"
#include "binding.h"
#include "keytables.h"
#include "launchers.h"
#include "service_module.h"

namespace {

namespace service = launchers::service;

constexpr service::Host kHost{"Vantorix Server", "SOFTWARE\\Vantorix\\Services\\Vantorix Server",
                              "CONNHUB_EXIT_EVENT", "Vantorix Connection Service"};
constexpr const char* kDebugComponent = "CONNHUB";
constexpr const char* kLibrary = "libconnhub.so";
constexpr int kSupervisorFunction = 1;

std::string common_dir() {
    const char* dir = keytables_get_common_dir();
    std::string text = dir != nullptr ? dir : "";
    err_clear_error_stack();
    return text;
}

// The supervisor runs until the stop sets the exit event. It keeps its own
// logs: a failure here skips the rest without a message of ours.
void run_supervisor() {
    GAhandle handle = 0;
    std::string library = common_dir() + "/" + kLibrary;
    if (api_allocate_handle(&handle, API_KIND_SHR)) {
        std::printf("image name %s\n", library.c_str());
        if (api_set_shr_image_name(handle, library.c_str()) &&
            api_set_shr_function(handle, kSupervisorFunction) &&
            api_set_int_param(handle, API_PAR_KILL_ON_FREE, 0)) {
            std::printf("api_wait_shr\n");
            std::fflush(stdout);
            api_wait_shr(handle);
        }
        api_free_handle(handle);
    }
}

void application() {
    dbg_init_debug(kDebugComponent);
    if (!err_init()) return;
    // A host without sockets cannot serve: that is a failure, not a success.
    if (!cv_net_init()) std::exit(1);
    cli_init();
    gf_init();
    run_supervisor();
    std::printf("before wait for exit event \n");
    std::fflush(stdout);
    err_shutdown();
}

bool is(const char* argument, const char* word) {
    return strcasecmp(argument, word) == 0;
}

int act_on(int argc, char** argv) {
    if (argc > 1 && is(argv[1], "install")) {
        service::install();
        return 0;
    }
    if (argc > 1 && is(argv[1], "uninstall")) {
        service::uninstall();
        return 0;
    }
    if (argc > 1 && is(argv[1], "stop")) {
        service::control(true);
        return 0;
    }
    // No argument, "start" or any other word: the service itself.
    return service::run_dispatcher(application);
}

}  // namespace

extern "C" int hubservice_run(int argc, char** argv) {
    std::string common = common_dir();
    // Two exports are bound so that a library that cannot serve shows
    // before the service runs; they are never called from here.
    if (!launchers::bind_library(kLibrary, common.empty() ? nullptr : common.c_str(),
                                 {"listener", "vxs_get_connected_applications"}, true)) {
        return launchers::kUnboundStatus;
    }
    if (!cv_net_init()) return 1;
    dbg_init_debug(kDebugComponent);
    if (!err_init()) return 1;
    if (!service::initialise(argc, argv, kHost)) {
        service::close_log();
        return 1;
    }
    int status = act_on(argc, argv);
    cv_net_clean();
    err_shutdown();
    return status;
}
