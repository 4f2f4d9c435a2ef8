// The image dispatch: the function numbers of the process runner's
// requests mapped onto the engine's four images. The entries themselves
// (general_shr_main, ga_load_shr_main, ga_real_shr_main) are the
// foundation's, shared by every shareable library.
#include <dlfcn.h>

#include <string>

#include "baselib.h"
#include "baselib/shr_entry.h"
#include "core/error_h.h"
#include "images/images.h"
#include "xferengine.h"

namespace {

int no_function(GAhandle) {
    zl::zl_name_facility();
    err_add_error(zl::kZlNoFunc);
    return 0;
}

int transfer_command(GAhandle handle) {
    xferengine_register_command(handle);
    return 1;
}

int go_ahead(GAhandle handle) {
    xferengine_go_ahead(handle);
    return 1;
}

int daemon_image(GAhandle handle) {
    zlanedshr_main(handle);
    return 1;
}

int daemon_child_image(GAhandle handle) {
    nizlane_2(handle);
    return 1;
}

}  // namespace

// Every number the runner can name that is not one of the four images is
// answered with NOFUNC.
#define ZL_NOFUNC_8                                                                            \
    no_function, no_function, no_function, no_function, no_function, no_function, no_function, \
        no_function
extern "C" const shr_image_function shr_functions[] = {
    no_function, transfer_command, go_ahead,    daemon_image, daemon_child_image,
    no_function, no_function,      no_function, ZL_NOFUNC_8,  ZL_NOFUNC_8,
    ZL_NOFUNC_8, ZL_NOFUNC_8,      ZL_NOFUNC_8, ZL_NOFUNC_8,  ZL_NOFUNC_8};
#undef ZL_NOFUNC_8
extern "C" const int shr_function_count =
    static_cast<int>(sizeof shr_functions / sizeof shr_functions[0]);

namespace zl {

// The engine library's own file: the name "zephlaneshr" of the daemon
// child's phase 2 means this library.
std::string zl_library_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&no_function), &info) == 0 || info.dli_fname == nullptr)
        return "libxferengine.so";
    return info.dli_fname;
}

}  // namespace zl
