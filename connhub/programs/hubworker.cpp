// hubworker: the host process of the connection server's worker. Takes no
// arguments; loads the connection server library and runs its function 2
// (the worker) until the worker stops.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "baselib.h"
#include "platform/heap.h"
#include "platform/path_open.h"

namespace {

constexpr const char* kLibrary = "libconnhub.so";
constexpr int kWorkerFunction = 2;

std::string own_directory() {
    char path[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.rfind('/'));
}

// A candidate this process may load: readable and, since the worker runs as
// root, root's alone whatever the registry names. A refused one is said on
// standard error and passed over.
bool loadable(const std::string& candidate) {
    if (candidate.empty() || access(candidate.c_str(), R_OK) != 0) return false;
    if (vx::platform::may_take_code_from(candidate)) return true;
    std::fprintf(stderr, "hubworker: <%s> is not loaded: %s\n", candidate.c_str(),
                 errno == EPERM ? "another account owns or may write a part of its path"
                                : std::strerror(errno));
    return false;
}

// The installation's common folder first, then beside this program.
std::string find_library() {
    char* common = nullptr;
    uint32_t count = 0;
    std::string candidates[3];
    if (new_reg_get_key_value("SOFTWARE\\Vantorix", "CommonDir", &common, &count,
                              REG_ROOT_LOCAL_MACHINE)) {
        candidates[0] = std::string(common) + "/" + kLibrary;
        new_reg_free(&common);
    }
    err_clear_error_stack();
    std::string own = own_directory();
    candidates[1] = own + "/../lib/" + kLibrary;
    candidates[2] = own + "/" + kLibrary;
    for (const std::string& candidate : candidates)
        if (loadable(candidate)) return candidate;
    return {};
}

}  // namespace

int main() {
    // Before any thread: the worker serves each connection on a thread of
    // its own for weeks.
    vx::platform::bound_heap();
    err_init();
    api_init();
    std::string library = find_library();
    GAhandle handle = 0;
    int ran = !library.empty() && api_allocate_handle(&handle, API_KIND_SHR) &&
              api_set_shr_image_name(handle, library.c_str()) &&
              api_set_shr_function(handle, kWorkerFunction) && api_go(handle);
    if (!ran) {
        if (library.empty()) err_add_error(ERR_GEN_GENERAL, "libconnhub.so was not found");
        err_print_error_msg();
    }
    api_clean();
    return ran ? 0 : 1;
}
