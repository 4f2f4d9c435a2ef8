// The image's functions and the empty daemons that later families fill.
#include "active/active.h"
#include "archive/archive.h"
#include "baselib/shr_entry.h"
#include "daemons/daemons.h"
#include "server/server.h"
#include "submit/submit.h"

namespace jobplanner {

namespace {}  // namespace

}  // namespace jobplanner

// Function n of a request to the image; 5 is not used.
extern "C" const shr_image_function shr_functions[] = {
    jobplanner::sched_service_main,  jobplanner::intakelauncher_main,
    jobplanner::runnerlauncher_main, jobplanner::historylauncher_main,
    jobplanner::api_server_main,     nullptr,
    jobplanner::perform_server_main};
extern "C" const int shr_function_count = 7;

extern "C" int general_shr_dispatch(GAhandle handle, int function) {
    new_dbg_str(jobplanner::kTrace, "jobplanner() - entered general_shr_dispatch");
    if (function < 0 || function >= shr_function_count || shr_functions[function] == nullptr) {
        err_add_error(jobplanner::kErrNoSuchFunc, function);
        return 0;
    }
    return shr_functions[function](handle);
}
