// The entries of a shareable image, shared by every shareable library.
#include "baselib/shr_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "baselib/api_runner.h"
#include "baselib/debug.h"
#include "baselib/errors.h"

namespace {

constexpr int kBadFunction = 0x1222;  // EXE BADPAR: "got bad parameter (%s)"

// A descriptor number from the command line: decimal digits only.
bool descriptor_argument(const char* text, int* fd) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < 0 || value > 65535) return false;
    *fd = static_cast<int>(value);
    return true;
}

// Runs function `number` on the image's handle; a failure makes the
// image's status 0.
void run_function(GAhandle handle, int number) {
    bool ok = false;
    if (number >= 0 && number < shr_function_count && shr_functions[number] != nullptr) {
        ok = shr_functions[number](handle) != 0;
    } else {
        err_add_error(kBadFunction, "image function number");
    }
    if (!ok) api_set_int_param(handle, API_PAR_STATUS, 0);
}

}  // namespace

int general_shr_main(int argc, char** argv) {
    int input = -1;
    int output = -1;
    int father_write = -1;
    int father_read = -1;
    if (argc < 5 || !descriptor_argument(argv[1], &input) ||
        !descriptor_argument(argv[2], &output) || !descriptor_argument(argv[3], &father_write) ||
        !descriptor_argument(argv[4], &father_read)) {
        return 0;
    }
    // The father's ends: only the father may hold them.
    close(father_write);
    close(father_read);
    err_init();
    dbg_init_debug("GA_SHR_TRACE");
    api_init();
    GAhandle handle = -1;
    int function = 0;
    if (!api_allocate_handle(&handle, API_KIND_SHR_SIDE) ||
        !api_shr_handshake(handle, input, output, &function)) {
        api_clean();
        return 0;
    }
    run_function(handle, function);
    api_shr_go(handle);
    api_shr_wait_for_end(handle);
    api_clean();
    err_shutdown();
    std::exit(0);
}

int ga_load_shr_main(GAhandle father, int major, int minor) {
    GAhandle handle = -1;
    int function = 0;
    if (!api_allocate_handle(&handle, API_KIND_SHR_SIDE)) return 0;
    if (!api_real_shr_handshake(handle, father, major, minor, 0, 0, &function) ||
        !api_redirect_dll_output(handle)) {
        api_free_handle(handle);
        return 0;
    }
    run_function(handle, function);
    api_shr_go(handle);
    api_restore_dll_output(handle);
    api_copy_handle(handle, father);
    api_free_handle(handle);
    return 1;
}

int ga_real_shr_main(GAhandle father, int major, int minor, GAhandle* image, void** error_stack,
                     int* error_length) {
    GAhandle handle = -1;
    int function = 0;
    if (api_allocate_handle(&handle, API_KIND_SHR_SIDE) &&
        api_real_shr_handshake(handle, father, major, minor, 0, 0, &function)) {
        run_function(handle, function);
        api_shr_go(handle);
        if (image != nullptr) *image = handle;
        return 1;
    }
    if (handle > 0) api_free_handle(handle);
    shr_copy_error_stack(error_stack, error_length);
    return 0;
}
