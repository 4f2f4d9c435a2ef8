// dirwatch: the directory scanner, run with the name of its parameter file.
// "Computer Type" 1 is its delete mode; otherwise it watches the job's
// source for the job engine's continuous update.
#include <cstdio>

#include "delete_mode.h"
#include "scanner_file.h"
#include "watch_mode.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dirwatch <parameter file>\n");
        return 2;
    }
    conf_handle* handle = dirwatch::read_scanner_file(argv[1]);
    if (handle == nullptr) {
        std::fprintf(stderr, "dirwatch: %s\n", err_get_error_msg());
        return 1;
    }
    int32_t computer_type = 0;
    conf_get_int_field_by_const(handle, dirwatch::kComputerType, &computer_type);
    conf_free_handle(&handle);
    if (computer_type == 1) return dirwatch::run_delete_mode(argv[1]) ? 0 : 1;
    return dirwatch::run_watch_mode(argv[1]);
}
