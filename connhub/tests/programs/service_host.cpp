// Stands in for the connection service's host: runs the connection
// server library's function 1 (the supervisor) in this process.
#include <string>

#include "baselib.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    err_init();
    api_init();
    GAhandle handle = 0;
    int ran = api_allocate_handle(&handle, API_KIND_SHR) &&
              api_set_shr_image_name(handle, argv[1]) && api_set_shr_function(handle, 1) &&
              api_go(handle);
    if (!ran) err_print_error_msg();
    api_clean();
    return ran ? 0 : 1;
}
