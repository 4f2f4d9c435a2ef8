// A shareable image that stands in for the servers the hosts run. Built
// twice: as the connection server (STANDIN_HUB: function 1 runs until
// "CONNHUB_EXIT_EVENT" is set; the two exports the host binds) and as the
// scheduler (function 0 runs until "VX_SCHEDULER_EXIT_EVENT" is set;
// functions 1 to 4 are the daemons and return at once).
//
// Each function appends "entered <n> <process name>" and, on its way out,
// "returned <n>" to the file VX_STANDIN_MARKER names (with VX_STANDIN_CLOCK
// set, first "clock <monotonic ns>" of its entry). VX_STANDIN_MODE "return"
// makes every function return at once, "fail" makes it fail. A service's
// function takes VX_STANDIN_STOP_MS to stop once its event is set.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "baselib.h"
#include "baselib/shr_entry.h"
#include "platform/event.h"

namespace {

void mark(const std::string& line) {
    const char* path = std::getenv("VX_STANDIN_MARKER");
    if (path == nullptr) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    ssize_t written = write(fd, text.data(), text.size());
    (void)written;
    close(fd);
}

std::string clock_text() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

std::string mode() {
    const char* text = std::getenv("VX_STANDIN_MODE");
    return text != nullptr ? text : "";
}

int run(GAhandle handle, int function, const char* exit_event) {
    if (std::getenv("VX_STANDIN_CLOCK") != nullptr) mark("clock " + clock_text());
    const char* process_name = nullptr;
    if (!api_get_str_param(handle, API_PAR_PROCESS_NAME, &process_name)) process_name = nullptr;
    err_clear_error_stack();
    mark("entered " + std::to_string(function) + " " + (process_name ? process_name : "-"));
    new_dbg_str(0xFFFFFFFF, "stand-in function %d running\n", function);
    int result = 1;
    if (mode() == "fail") {
        err_add_error(ERR_GEN_GENERAL, "the stand-in was told to fail");
        result = 0;
    } else if (mode() != "return" && exit_event != nullptr) {
        vx::platform::event::NamedEvent event;
        if (event.open(exit_event) &&
            event.wait(-1) == vx::platform::event::WaitResult::kSignalled) {
            const char* stop_ms = std::getenv("VX_STANDIN_STOP_MS");
            if (stop_ms != nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(stop_ms)));
            }
        }
    }
    mark("returned " + std::to_string(function));
    return result;
}

#ifdef STANDIN_HUB
int no_function(GAhandle) {
    return 0;
}
int supervisor(GAhandle handle) {
    return run(handle, 1, "CONNHUB_EXIT_EVENT");
}
#else
int service(GAhandle handle) {
    return run(handle, 0, "VX_SCHEDULER_EXIT_EVENT");
}
template <int kFunction>
int daemon(GAhandle handle) {
    return run(handle, kFunction, nullptr);
}
#endif

}  // namespace

extern "C" {

#ifdef STANDIN_HUB
const shr_image_function shr_functions[] = {no_function, supervisor};
const int shr_function_count = 2;

__attribute__((visibility("default"))) int listener(const char*) {
    return 1;
}
__attribute__((visibility("default"))) int vxs_get_connected_applications(void) {
    return 1;
}
#else
const shr_image_function shr_functions[] = {service, daemon<1>, daemon<2>, daemon<3>, daemon<4>};
const int shr_function_count = 5;
#endif

}  // extern "C"
