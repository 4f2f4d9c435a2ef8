// The library's image functions and its small exports.
#include <cstdio>
#include <string>

#include "baselib.h"
#include "baselib/shr_entry.h"
#include "connection/protocol.h"
#include "connhub.h"
#include "installation.h"
#include "service/supervisor.h"
#include "worker/worker.h"

namespace {

int not_an_image_function(GAhandle) {
    err_add_error(connhub::EXE_NOSUCHFUNC, 0);
    return 0;
}

int run_supervisor(GAhandle) {
    return connhub::service::hubservice_main();
}

int run_worker(GAhandle) {
    return connhub::worker::listener_handler();
}

}  // namespace

extern "C" {

const shr_image_function shr_functions[] = {not_an_image_function, run_supervisor, run_worker};
const int shr_function_count = 3;

int vxs_get_connected_applications(void) {
    return 1;
}

int stop_connhub(void) {
    std::string directory = connhub::install::config_dir();
    if (directory.empty()) return 0;
    std::string path = directory + "/" + connhub::worker::kKillFile;
    FILE* file = gf_noninheritfopen(path.c_str(), "w");
    if (file == nullptr) {
        err_add_error(connhub::SYS_ERRMSG, "failed to create the kill file");
        return 1;
    }
    gf_fclose(file);
    return 1;
}

}  // extern "C"
